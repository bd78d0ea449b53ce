#pragma once
// The desktop shortcut where the system has shell links (Windows): "<title>.lnk" in the shell's
// desktop folder, pointing at the launcher copy, started in its folder, with its icon.
#include <QString>

namespace vantor {

// The link's file name for a title: characters a Windows file name cannot hold become '_', so a
// title can never name a file in another folder.
QString DesktopLinkFileName(const QString &Title);

// Creates the link in `desktopFolder` (empty: the shell's desktop folder) unless a file of that
// name exists, which is left as it is whatever it points to. True when it was written.
bool CreateDesktopLink(const QString &Target, const QString &Title, const QString &desktopFolder = QString());

} // namespace vantor
