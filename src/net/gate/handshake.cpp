/*
 * Computes the reply to the gate's handshake token. The token is read as Base64-variant text,
 * deciphered under the first key and turned into ANSI bytes. These are hashed twice with MD5, the
 * second time over the first hash's hex text, then enciphered under the second key and encoded
 * back.
 */
#include "net/gate/handshake.h"

#include "base/cipher.h"
#include "net/gate/messagecoder.h"
#include "net/gate/netconstants.h"
#include "platform/codepage.h"

#include <QCryptographicHash>

namespace vantor::net {

QString HandshakeKey1()
{
    return DecipherStringFixed(QString::fromLatin1(kHandshakeKey1Text));
}
QString HandshakeKey2()
{
    return DecipherStringFixed(QString::fromLatin1(kHandshakeKey2Text));
}

QByteArray Md5UpperHex(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper();
}

TTokenReply ReplyToken(QByteArrayView token)
{
    try {
        const QString u = DecodeText(token); // a Base64 text, so ASCII in any code page
        const QByteArray p = platform::ToAnsi(DecipherString(u, HandshakeKey1()));
        const QByteArray d2 = Md5UpperHex(Md5UpperHex(p));
        const QString c = EncipherString(QString::fromLatin1(d2), HandshakeKey2());
        return {EncodeText(c), QString()};
    } catch (const CipherError &e) {
        return {QByteArray(), QString::fromUtf8(e.what())};
    }
}

} // namespace vantor::net
