/*
 * Builds and reads the password-recovery frame body laid out in recovery.h and sends it over the
 * server link. Encoding writes the coded header, then the enciphered JSON array in the coder's
 * Base64 variant. Decoding undoes each step and returns nullopt at the first mismatch. Sending
 * checks the link state and the body size before framing.
 */
#include "account/recovery.h"

#include "base/cipher.h"
#include "net/gate/serverlink.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vantor {
namespace {

QString Passphrase(const net::TMessageCoder &coder)
{
    // The password bytes are read as Latin-1, so each byte maps to exactly one character.
    return QString::fromLatin1(coder.PassWord());
}

} // namespace

QByteArray EncodeRecoveryRequest(const TRecoveryRequest &r, const net::TMessageCoder &coder)
{
    net::TDefaultMessage header;
    // Only Ident is set; every other header field keeps its default.
    header.Ident = kIdentGetBackPwdRequest;
    const QJsonArray values{r.Account, r.NewPassword, r.Question1, r.Answer1, r.Question2, r.Answer2, r.Birthday};
    const QByteArray plain = QJsonDocument(values).toJson(QJsonDocument::Compact);
    return coder.EncodeMessage(header) + net::EncodeBase64Variant(EncipherBytes(plain, Passphrase(coder)));
}

std::optional<TRecoveryRequest> DecodeRecoveryRequest(QByteArrayView body, const net::TMessageCoder &coder)
{
    // The size is checked before any decoding, which bounds the work; a body of exactly the header
    // size leaves an empty values part.
    if (body.size() < net::kHeaderTextSize || body.size() > kMaxRecoveryBody)
        return std::nullopt;
    if (coder.DecodeMessage(body.first(net::kHeaderTextSize)).Ident != kIdentGetBackPwdRequest)
        return std::nullopt;
    QByteArray plain;
    try {
        // A cipher failure, for example under another server's key, gives nullopt instead of
        // passing the exception to the caller.
        plain = DecipherBytes(net::DecodeBase64Variant(body.sliced(net::kHeaderTextSize)), Passphrase(coder));
    } catch (const CipherError &) {
        return std::nullopt;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(plain);
    const QJsonArray a = doc.array();
    // The array must hold exactly seven values; their positions follow the order used in
    // EncodeRecoveryRequest.
    if (!doc.isArray() || a.size() != 7)
        return std::nullopt;
    for (const QJsonValue &v : a) {
        if (!v.isString())
            return std::nullopt;
    }
    return TRecoveryRequest{a[0].toString(), a[1].toString(), a[2].toString(), a[3].toString(),
                            a[4].toString(), a[5].toString(), a[6].toString()};
}

TRecoverySend SendGetBackPassWord(net::TServerLink &link, const TRecoveryRequest &request)
{
    // Until the token is answered the gate takes the next frame as the answer.
    if (!link.Connected() || link.NeedTokenID())
        return TRecoverySend::NotConnected;
    const QByteArray body = EncodeRecoveryRequest(request, link.Coder());
    // The length is checked only after encoding, because it depends on the UTF-8 size of the
    // values and on the enciphering.
    if (body.size() > kMaxRecoveryBody)
        return TRecoverySend::TooLong;
    // A failed frame send is reported as NotConnected.
    return link.SendFrame(body) ? TRecoverySend::Sent : TRecoverySend::NotConnected;
}

} // namespace vantor
