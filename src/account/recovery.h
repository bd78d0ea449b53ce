#pragma once
// Password recovery goes to the login gate of the connected server as one framed request; its
// outcome comes back later as the gate's account reply 508 (recovered) or 509 (refused, with the
// reason in Recog).
//
// The request's frame body (inside the link's "#" counter ... "!"):
//   header  44 characters: the coder's header with Ident kIdentGetBackPwdRequest, every other
//           field 0, enciphered and written as every gate header is;
//   values  the seven values as a compact JSON array of strings, in the order account, new
//           password, question 1, answer 1, question 2, answer 2, birthday, as UTF-8, enciphered
//           with the codec of base/cipher.h under the coder's password (the selected server's
//           key), written in the coder's Base64 variant.
// Neither part contains "#" or "!". A body longer than kMaxRecoveryBody is never sent.
#include "net/gate/messagecoder.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantor {

namespace net {
class TServerLink;
}

inline constexpr int kIdentGetBackPwdRequest = 510;
inline constexpr qsizetype kMaxRecoveryBody = 4096;

struct TRecoveryRequest {
    QString Account;
    QString NewPassword;
    QString Question1;
    QString Answer1;
    QString Question2;
    QString Answer2;
    QString Birthday;
    bool operator==(const TRecoveryRequest &) const = default;
};

QByteArray EncodeRecoveryRequest(const TRecoveryRequest &request, const net::TMessageCoder &coder);
// The gate's side: a frame body (without the launcher's counter digit) -> the request; nullopt when
// it is no recovery request or does not decipher under the coder's password.
std::optional<TRecoveryRequest> DecodeRecoveryRequest(QByteArrayView body, const net::TMessageCoder &coder);

enum class TRecoverySend {
    Sent,
    NotConnected, // no connection, or the gate's token not answered yet
    TooLong,      // the values make a body longer than kMaxRecoveryBody
};
// Sends the request over the link, coded with the link's coder (the connected server's key).
TRecoverySend SendGetBackPassWord(net::TServerLink &link, const TRecoveryRequest &request);

} // namespace vantor
