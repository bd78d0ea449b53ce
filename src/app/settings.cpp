/*
 * Moves five settings (account, server id, resolution index, full-screen, vertical blank) between
 * the process-wide values and an INI file in the temp folder named after the title.
 */
#include "app/settings.h"

#include "app/globals.h"
#include "app/inifile.h"
#include "app/trace.h"
#include "platform/paths.h"

namespace vantor {
namespace {
QString Sec()
{
    return QString::fromUtf16(kSettingsSection);
}

// Slashes, backslashes, colons and control characters become "_". A title of "." or ".." becomes
// "_" or "__". An empty title gives the file name ".ini".
QString SafeFileStem(const QString &title)
{
    QString s = title;
    for (QChar &c : s)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c == QLatin1Char(':'))
            c = QLatin1Char('_');
    if (s == QLatin1String(".") || s == QLatin1String(".."))
        s.fill(QLatin1Char('_'));
    return s;
}
} // namespace

QString SettingsFileName(const QString &title)
{
    // The temp folder already ends in a separator; the doubled one is harmless.
    return platform::TempFolder() + QLatin1Char('/') + SafeFileStem(title) + QStringLiteral(".ini");
}

bool LoadSettingsFrom(const QString &path)
{
    TIniFile ini(path);
    // A missing file changes no value. For missing keys, resolution defaults to 8, and full-screen
    // and vertical blank to on.
    if (!ini.Exists()) {
        Trace(QStringLiteral("读取配置文件失败 %1").arg(path));
        return false;
    }
    Trace(QStringLiteral("读取配置文件成功 %1").arg(path));
    DefaultAccount = ini.ReadString(Sec(), QString::fromUtf16(kKeyAccount), QString());
    SelectedServerId = ini.ReadInteger(Sec(), QString::fromUtf16(kKeyServer), 0);
    ResolutionIndex = ini.ReadInteger(Sec(), QString::fromUtf16(kKeyResolution), 8);
    DispFullScreen = ini.ReadBool(Sec(), QString::fromUtf16(kKeyFullScreen), true);
    DispVBlank = ini.ReadBool(Sec(), QString::fromUtf16(kKeyVBlank), true);
    return true;
}

bool SaveSettingsTo(const QString &path)
{
    Trace(QStringLiteral("保存配置文件 %1").arg(path));
    TIniFile ini(path);
    ini.WriteString(Sec(), QString::fromUtf16(kKeyAccount), DefaultAccount);
    ini.WriteInteger(Sec(), QString::fromUtf16(kKeyServer), SelectedServerId);
    ini.WriteInteger(Sec(), QString::fromUtf16(kKeyResolution), ResolutionIndex);
    ini.WriteBool(Sec(), QString::fromUtf16(kKeyFullScreen), DispFullScreen);
    ini.WriteBool(Sec(), QString::fromUtf16(kKeyVBlank), DispVBlank);
    // Writes the same five keys that LoadSettingsFrom reads; success is whatever Flush reports.
    return ini.Flush();
}

} // namespace vantor
