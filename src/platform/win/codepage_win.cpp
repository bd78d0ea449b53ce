#include "platform/codepage.h"

#include <QMutex>
#include <QStringDecoder>

#include <windows.h>

namespace platform {
namespace {
// The names the launcher's settings use, with the Windows code page of each. Qt on Windows has
// no converters for these, so the system's own tables do the work.
struct Named {
    const char *name;
    UINT codePage;
};
constexpr Named kCodePages[] = {
    {"GBK", 936},          {"CP936", 936},         {"GB2312", 936},        {"GB18030", 54936},
    {"Big5", 950},         {"CP950", 950},         {"Shift_JIS", 932},     {"CP932", 932},
    {"EUC-KR", 949},       {"CP949", 949},         {"windows-1250", 1250}, {"windows-1251", 1251},
    {"windows-1252", 1252}, {"windows-1253", 1253}, {"windows-1254", 1254}, {"windows-1255", 1255},
    {"windows-1256", 1256}, {"windows-1257", 1257}, {"windows-1258", 1258}, {"ISO-8859-1", 28591},
    {"UTF-8", CP_UTF8},
};

UINT CodePageOf(const QByteArray &name)
{
    for (const Named &n : kCodePages)
        if (name.compare(n.name, Qt::CaseInsensitive) == 0)
            return n.codePage;
    return 0;
}

QMutex g_lock;
QByteArray g_name = QByteArrayLiteral("GBK");
UINT g_codePage = 936;

UINT CurrentCodePage()
{
    QMutexLocker lock(&g_lock);
    return g_codePage;
}
} // namespace

QByteArray AnsiCodePage()
{
    QMutexLocker lock(&g_lock);
    return g_name;
}

bool SetAnsiCodePage(const QByteArray &name)
{
    const UINT cp = CodePageOf(name);
    if (cp == 0 || !::IsValidCodePage(cp))
        return false;
    QMutexLocker lock(&g_lock);
    g_name = name;
    g_codePage = cp;
    return true;
}

QByteArray ToAnsi(const QString &text)
{
    if (text.isEmpty())
        return QByteArray();
    const UINT cp = CurrentCodePage();
    const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
    // A character the code page lacks becomes '?', not a look-alike ("best fit"), as elsewhere.
    // The default character is a string: a double-byte code page reads up to two bytes of it.
    // UTF-8 takes neither: the call fails when they are given.
    static const char fallback[] = "?";
    const bool utf8 = cp == CP_UTF8;
    const char *defaultChar = utf8 ? nullptr : fallback;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int n = ::WideCharToMultiByte(cp, flags, wide, int(text.size()), nullptr, 0, defaultChar, nullptr);
    if (n <= 0)
        return QByteArray();
    QByteArray out(n, Qt::Uninitialized);
    ::WideCharToMultiByte(cp, flags, wide, int(text.size()), out.data(), n, defaultChar, nullptr);
    return out;
}

namespace {
QString FromCodePage(UINT cp, QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QString();
    const auto convert = [cp](const char *p, int size, DWORD flags, QString *out) {
        const int n = ::MultiByteToWideChar(cp, flags, p, size, nullptr, 0);
        if (n <= 0)
            return false;
        const qsizetype at = out->size();
        out->resize(at + n);
        ::MultiByteToWideChar(cp, flags, p, size, reinterpret_cast<wchar_t *>(out->data() + at), n);
        return true;
    };
    QString out;
    if (convert(bytes.data(), int(bytes.size()), MB_ERR_INVALID_CHARS, &out))
        return out;
    CPINFO info{};
    if (!::GetCPInfo(cp, &info) || info.MaxCharSize != 2) {
        out.clear();
        convert(bytes.data(), int(bytes.size()), 0, &out);
        return out;
    }
    // A double-byte code page with a broken sequence: what cannot be read becomes U+FFFD and the
    // rest stays; a character cut off at the end (a name cut to its capacity) is dropped, as the
    // converters on other systems do.
    out.clear();
    const char *p = bytes.data();
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const bool lead = ::IsDBCSLeadByteEx(cp, BYTE(p[i]));
        if (lead && i + 1 == size)
            break; // a character cut off at the end
        if (lead && i + 1 < size && convert(p + i, 2, MB_ERR_INVALID_CHARS, &out)) {
            i += 2;
        } else if (!lead && convert(p + i, 1, MB_ERR_INVALID_CHARS, &out)) {
            i += 1;
        } else {
            out += QChar(QChar::ReplacementCharacter);
            // An invalid second byte that is itself a character is read again on its own.
            i += (lead && i + 1 < size && BYTE(p[i + 1]) >= 0x40) ? 2 : 1;
        }
    }
    return out;
}

} // namespace

QString FromAnsi(QByteArrayView bytes)
{
    return FromCodePage(CurrentCodePage(), bytes);
}

bool FromCharset(QByteArrayView bytes, const QByteArray &name, QString *text)
{
    // Qt knows the Unicode forms and Latin-1 here; the rest are the system's tables.
    QStringDecoder decoder(name.constData());
    if (decoder.isValid()) {
        *text = decoder.decode(bytes);
        return true;
    }
    const UINT cp = CodePageOf(name);
    if (cp == 0 || !::IsValidCodePage(cp))
        return false;
    *text = FromCodePage(cp, bytes);
    return true;
}

} // namespace platform
