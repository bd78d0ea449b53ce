#pragma once
// The game client folder: recognising one, choosing it at start (the folder the launcher runs in,
// the folder remembered for the channel, or a new "GameClient<channel>" beside the launcher),
// keeping a current launcher copy there, and making sure its "Game.exe" is the game.
#include <QString>
#include <QStringList>

namespace vantor {

namespace clientfolder {
inline constexpr char kRegistryKey[] = "\\SOFTWARE\\RORovero\\ExePath";
inline constexpr char kRegistryValuePrefix[] = "Path";
inline constexpr char kDefaultFolderPrefix[] = "GameClient";
inline constexpr char kGameExe[] = "Game.exe";
inline constexpr int kMaxCopyNameBytes = 24;
} // namespace clientfolder

// The three marks of a client folder: folders "mod_launcher" and "mod_vesk", file "libcocos2d.dll".
// Folder ends with a separator.
bool IsClientFolder(const QString &Folder);

// Dotted versions part by part: 1 when A is newer, -1 when older, 0 when equal, -2 when the part
// counts differ. A part that is not a number counts as -1.
int CompareVersion(const QString &A, const QString &B);

// The plain files matching Pattern (folder + mask such as "*.exe", matched without regard to
// case), in the order the file system returns them; empty when the folder does not exist.
void ListFiles(QStringList &List, const QString &Pattern);

// The machine-wide registry values (the platform's registry stand-in; `registryFile` empty: the
// default file). ReadRegPath is true when the trimmed value is not empty; WriteRegPath when the
// value could be written.
bool ReadRegPath(const QString &Key, const QString &Name, QString &Value, const QString &registryFile = QString());
bool WriteRegPath(const QString &Key, const QString &Name, const QString &Value,
                  const QString &registryFile = QString());

// The launcher copy's name: sAppName + ".exe", at most 24 bytes in the ANSI code page (never
// ending in half a character).
QString LauncherCopyName(const QString &sAppName);

// What the start-up flow knows about the running launcher and where it keeps its values.
struct TInstallContext {
    QString OwnPath;      // the running executable
    QString RegistryFile; // empty: the platform's default
    qint32 Channel = 0;   // nGMChannel of the identity record
    QString AppName;      // sAppName of the identity record
};

struct TOwnFileInfo {
    QString Folder; // with a trailing separator
    QString FileName;
    QString Version;
};
TOwnFileInfo GatherOwnFileInfo(const QString &ownPath);

// The client folder (with a trailing separator): the own folder when it is a client folder
// (*inClient true, nothing else touched), else the folder remembered for the channel, else a new
// "GameClient<channel>" beside the launcher, made and remembered.
QString DecideClientFolder(const TInstallContext &ctx, const TOwnFileInfo &own, bool *inClient);

// Copies the running launcher into the client folder under its copy name when the copy is
// missing, is not a launcher, or is older. Failures are traced only.
void PlaceLauncher(const TInstallContext &ctx, const TOwnFileInfo &own, const QString &ClientPath);

// When ClientPath + "Game.exe" is not the game, the first executable of the folder described as
// the game is copied over it.
void EnsureGameExe(const QString &ClientPath);

} // namespace vantor
