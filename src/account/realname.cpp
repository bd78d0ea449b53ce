/*
 * Percent-encodes a name byte by byte from its UTF-8 form, keeping a fixed ASCII set as it stands.
 */
#include "account/realname.h"

namespace vantor {
namespace {
bool KeptAsItStands(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!$'()*-.@_").contains(c);
}
} // namespace

QString TrueNameEncode(const QString &name)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    for (const char c : name.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        // Every byte of a multi-byte UTF-8 character is 0x80 or above and gets escaped, e.g. bytes
        // C3 A9 become "%C3%A9".
        if (b < 0x80 && KeptAsItStands(c)) {
            out += QLatin1Char(c);
        } else if (c == ' ') {
            out += QLatin1Char('+');
        } else {
            out += QLatin1Char('%');
            // The high nibble comes first, then the low one: byte 0x2F gives "%2F".
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        }
    }
    return out;
}

} // namespace vantor
