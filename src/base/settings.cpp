/*
 * Locates, reads and writes the per-user settings file through TIniFile. SettingsFileName builds
 * the path and adopts a file from the older temp folder. LoadSettingsFrom fills TAppState, and
 * SaveSettingsTo writes it back and narrows the permissions. Section and key names come from the
 * header's UTF-16 constants.
 */
#include "base/settings.h"

#include "base/inifile.h"
#include "base/trace.h"
#include "platform/paths.h"

#include <QFile>

namespace vantor {
namespace {
QString Sec()
{
    return QString::fromUtf16(kSettingsSection);
}

QString SafeFileStem(const QString &title)
{
    QString s = title;
    // Replaces '/', '\\', ':' and control characters, so "a/b:c" becomes "a_b_c".
    for (QChar &c : s)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c == QLatin1Char(':'))
            c = QLatin1Char('_');
    // A bare "." or ".." would name the folder or its parent, so it becomes "_" or "__".
    if (s == QLatin1String(".") || s == QLatin1String(".."))
        s.fill(QLatin1Char('_'));
    return s;
}
} // namespace

QString SettingsFileName(const QString &title)
{
    const QString folder = platform::TempFolder();
    const QString stem = SafeFileStem(title) + QStringLiteral(".ini");
    // The temp folder already ends in a separator; the doubled one is harmless.
    const QString path = folder + QLatin1Char('/') + stem;
    // Earlier versions kept the file in the system's shared temporary folder: it moves here once.
    const QString legacy = platform::LegacyTempFolder();
    // The move is tried only when both folders are known and differ; only a successful adoption is
    // traced.
    if (!folder.isEmpty() && !legacy.isEmpty() && legacy != folder && platform::AdoptLegacyFile(legacy + stem, path))
        Trace(QStringLiteral("配置文件已移至 %1").arg(path));
    return path;
}

bool LoadSettingsFrom(const QString &path, TAppState &state)
{
    TIniFile ini(path);
    // A missing file leaves `state` untouched.
    if (!ini.Exists()) {
        Trace(QStringLiteral("读取配置文件失败 %1").arg(path));
        return false;
    }
    Trace(QStringLiteral("读取配置文件成功 %1").arg(path));
    state.Login.DefaultAccount = ini.ReadString(Sec(), QString::fromUtf16(kKeyAccount), QString());
    state.Server.SelectedServerId = ini.ReadInteger(Sec(), QString::fromUtf16(kKeyServer), 0);
    // Defaults used when a key is absent or unreadable: resolution index 8, full screen on,
    // vertical sync on, server 0.
    state.Display.ResolutionIndex = ini.ReadInteger(Sec(), QString::fromUtf16(kKeyResolution), 8);
    state.Display.DispFullScreen = ini.ReadBool(Sec(), QString::fromUtf16(kKeyFullScreen), true);
    state.Display.DispVBlank = ini.ReadBool(Sec(), QString::fromUtf16(kKeyVBlank), true);
    return true;
}

bool SaveSettingsTo(const QString &path, const TAppState &state)
{
    Trace(QStringLiteral("保存配置文件 %1").arg(path));
    TIniFile ini(path);
    ini.WriteString(Sec(), QString::fromUtf16(kKeyAccount), state.Login.DefaultAccount);
    ini.WriteInteger(Sec(), QString::fromUtf16(kKeyServer), state.Server.SelectedServerId);
    ini.WriteInteger(Sec(), QString::fromUtf16(kKeyResolution), state.Display.ResolutionIndex);
    ini.WriteBool(Sec(), QString::fromUtf16(kKeyFullScreen), state.Display.DispFullScreen);
    ini.WriteBool(Sec(), QString::fromUtf16(kKeyVBlank), state.Display.DispVBlank);
    // Permissions are narrowed only after a successful flush; their own result is not checked.
    if (!ini.Flush())
        return false;
    // It holds the remembered account: for the user alone.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

} // namespace vantor
