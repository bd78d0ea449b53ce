#pragma once
// Shell integration the launcher asks for: a shell link (.lnk) on the desktop and the firewall
// exception. Only Windows has either; elsewhere the calls report Unsupported and the layer above
// does what that system offers (a desktop entry, a trace line).
#include <QString>

namespace platform {

enum class ShellResult { Unsupported, Done, Failed, NotPermitted };

struct ShellLinkInfo {
    QString target;
    QString workingDirectory;
    QString description;
    QString iconPath;
    int iconIndex = 0;
};

// Saves `linkFile` through the shell link object (IShellLinkW + IPersistFile). Failed with the
// reason in `error` when the object cannot be made or the file not saved.
ShellResult CreateShellLink(const QString &linkFile, const ShellLinkInfo &link, QString *error = nullptr);
// Reads a link back through the same object; false when it cannot be loaded (or elsewhere).
bool ReadShellLink(const QString &linkFile, ShellLinkInfo *link);
// The shell's desktop folder (CSIDL_DESKTOPDIRECTORY) with '/' separators; empty elsewhere.
QString ShellDesktopFolder();

// Lets `exePath` through the firewall as the rule `name` (INetFwPolicy2), replacing the rules that
// already name this program. NotPermitted when the process may not change the firewall (not
// elevated); Failed with the reason in `detail` when the firewall refuses.
ShellResult AddFirewallApplication(const QString &name, const QString &exePath, QString *detail = nullptr);

} // namespace platform
