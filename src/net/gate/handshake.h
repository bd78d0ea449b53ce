#pragma once
// The gate's token handshake. Right after a connection the gate sends a token; the launcher proves
// that it shares two keys with the gate by answering with a digest of the token's secret,
// enciphered under the second key. The keys exist only at run time, deciphered from netconstants.h.
#include <QByteArray>
#include <QString>

namespace vantor::net {

QString HandshakeKey1();
QString HandshakeKey2();

// MD5 of bytes as 32 upper-case hexadecimal digits.
QByteArray Md5UpperHex(QByteArrayView bytes);

// The answer to a token: the body of the reply frame, or why there is none.
struct TTokenReply {
    QByteArray Body;
    QString Reason; // empty when Body is the answer
    bool Ok() const { return Reason.isEmpty(); }
};

// Token text (its framing characters already dropped) -> the reply. A token that is not what the
// gate sends (it does not decipher) has no reply.
TTokenReply ReplyToken(QByteArrayView token);

} // namespace vantor::net
