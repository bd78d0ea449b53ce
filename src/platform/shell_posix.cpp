/*
 * POSIX build of the shell calls: each reports Unsupported or failure and the desktop folder is
 * empty, so callers use their own fallback.
 */
#include "platform/shell.h"

namespace platform {

ShellResult CreateShellLink(const QString &, const ShellLinkInfo &, QString *)
{
    return ShellResult::Unsupported;
}

bool ReadShellLink(const QString &, ShellLinkInfo *)
{
    return false;
}

QString ShellDesktopFolder()
{
    return QString();
}

ShellResult AddFirewallApplication(const QString &, const QString &, QString *)
{
    return ShellResult::Unsupported;
}

} // namespace platform
