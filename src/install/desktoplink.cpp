#include "install/desktoplink.h"

#include "base/trace.h"
#include "platform/shell.h"

#include <QDir>
#include <QFileInfo>

namespace vantor {

QString DesktopLinkFileName(const QString &Title)
{
    QString name = Title;
    for (QChar &c : name)
        if (c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_") + name;
    return name + QStringLiteral(".lnk");
}

bool CreateDesktopLink(const QString &Target, const QString &Title, const QString &desktopFolder)
{
    // One folder for the test and the save: a link looked for in one place and written to another
    // would be written anew at every start.
    const QString folder = desktopFolder.isEmpty() ? platform::ShellDesktopFolder() : desktopFolder;
    if (folder.isEmpty())
        return false;
    const QString link = QDir(folder).filePath(DesktopLinkFileName(Title));
    if (QFileInfo::exists(link))
        return false;
    platform::ShellLinkInfo info;
    info.target = Target;
    info.workingDirectory = QFileInfo(Target).absolutePath();
    info.description = Title;
    info.iconPath = Target;
    info.iconIndex = 0;
    QString error;
    if (platform::CreateShellLink(link, info, &error) != platform::ShellResult::Done) {
        Trace(QStringLiteral("创建快捷方式失败 %1 %2").arg(link, error));
        return false;
    }
    return true;
}

} // namespace vantor
