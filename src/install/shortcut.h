#pragma once
// The desktop shortcut to the launcher copy in the client folder. On POSIX it is a desktop entry
// file ("<title>.desktop") in the user's desktop folder; on Windows a shell link (desktoplink.h).
// An existing one is left as it is.
#include <QString>

namespace vantor {

// The user's folder of that name; only "Desktop" is known here (the desktop folder as the desktop
// environment names it). Empty when there is none.
QString GetShellFolder(const QString &Name);

// The shortcut's file name for a title: characters that cannot be in a file name are replaced, so
// a title can never name a file in another folder.
QString ShortcutFileName(const QString &Title);

// The desktop entry's text: starts Target in its own folder, named Title.
QByteArray DesktopEntryText(const QString &Target, const QString &Title);

// Creates the shortcut in `desktopFolder` (empty: GetShellFolder("Desktop")) unless a file of that
// name exists. True when it was written, false when it existed or could not be written.
bool CreateDesktopShortcut(const QString &Target, const QString &Title, const QString &desktopFolder = QString());

} // namespace vantor
