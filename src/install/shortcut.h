#pragma once
// The desktop shortcut to the launcher copy in the client folder. On POSIX it is a desktop entry
// file ("<title>.desktop") in the user's desktop folder, and the same entry in the user's
// applications folder ($XDG_DATA_HOME/applications) so the desktop's menu and search find the
// game; an existing one is left as it is. The entries show the application's window icon (the
// skin's emblem), written as a PNG into $XDG_DATA_HOME/icons/hicolor/256x256/apps/.
#include <QString>

namespace vantor {

// The user's folder of that name; only "Desktop" is known here (the desktop folder as the desktop
// environment names it). Empty when there is none.
QString GetShellFolder(const QString &Name);

// The shortcut's file name for a title: characters that cannot be in a file name are replaced, so
// a title can never name a file in another folder.
QString ShortcutFileName(const QString &Title);

// The desktop entry's text: starts Target in its own folder, named Title, with the icon `Icon` (a
// file path or a theme name; empty: the theme's game icon).
QByteArray DesktopEntryText(const QString &Target, const QString &Title, const QString &Icon = QString());

// Creates the shortcut in `desktopFolder` (empty: GetShellFolder("Desktop")) unless a file of that
// name exists, and the applications folder's entry unless that exists. True when the desktop's
// was written, false when it existed or could not be written.
bool CreateDesktopShortcut(const QString &Target, const QString &Title, const QString &desktopFolder = QString());

} // namespace vantor
