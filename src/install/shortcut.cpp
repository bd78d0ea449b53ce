#include "install/shortcut.h"

#include "base/trace.h"
#include "install/desktoplink.h"
#include "platform/system.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace vantor {

namespace {
// A desktop entry string value: backslash, line breaks and tabs escaped.
QString EntryString(const QString &s)
{
    QString out;
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One quoted argument of an Exec line: inside double quotes, '"', '`', '$' and '\' take a
// backslash, and '%' is doubled (field codes); then the whole value is escaped as a string.
QString ExecArgument(const QString &arg)
{
    QString quoted;
    for (QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
} // namespace

QString GetShellFolder(const QString &Name)
{
    if (Name.compare(QLatin1String("Desktop"), Qt::CaseInsensitive) != 0)
        return QString();
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString ShortcutFileName(const QString &Title)
{
    QString name = Title;
    for (QChar &c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_") + name;
    return name + QStringLiteral(".desktop");
}

QByteArray DesktopEntryText(const QString &Target, const QString &Title)
{
    const QString folder = QFileInfo(Target).absolutePath();
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Version=1.0\n"
                                        "Name=%1\n"
                                        "Comment=%1\n"
                                        "Exec=%2\n"
                                        "Path=%3\n"
                                        "Icon=applications-games\n"
                                        "Terminal=false\n")
                             .arg(EntryString(Title), EntryString(ExecArgument(Target)), EntryString(folder));
    return text.toUtf8();
}

bool CreateDesktopShortcut(const QString &Target, const QString &Title, const QString &desktopFolder)
{
    if (platform::kWindows)
        return CreateDesktopLink(Target, Title, desktopFolder);
    const QString folder = desktopFolder.isEmpty() ? GetShellFolder(QStringLiteral("Desktop")) : desktopFolder;
    if (folder.isEmpty())
        return false;
    const QString link = QDir(folder).filePath(ShortcutFileName(Title));
    if (QFileInfo::exists(link) || QFileInfo(link).isSymLink())
        return false; // left as it is, whatever it points to
    QDir().mkpath(folder);
    QSaveFile f(link);
    if (!f.open(QIODevice::WriteOnly)) {
        Trace(QStringLiteral("创建快捷方式失败 %1 %2").arg(link, f.errorString()));
        return false;
    }
    f.write(DesktopEntryText(Target, Title));
    // Desktops start only entries that are marked executable.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                     QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    if (!f.commit()) {
        Trace(QStringLiteral("创建快捷方式失败 %1 %2").arg(link, f.errorString()));
        return false;
    }
    return true;
}

} // namespace vantor
