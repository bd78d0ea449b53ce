#pragma once
// The version information of a file, as the launcher uses it to recognise the game executable
// ("game Module") and its own copies ("游戏登陆器"): the version resource of a PE file, or the
// version note that our own ELF programs carry (format/versionnote.h).
#include <QString>

#include <optional>

namespace vantor {

inline constexpr char16_t kLauncherFileDescription[] = u"游戏登陆器";
inline constexpr char kGameFileDescription[] = "game Module";

struct TFileVersionInfo {
    QString FileDescription;
    QString FileVersion;
};

// nullopt when the file cannot be read or carries no version information.
std::optional<TFileVersionInfo> ReadFileVersionInfo(const QString &FileName);
// The FileDescription / FileVersion string; empty when there is none.
QString GetFileDescription(const QString &FileName);
QString GetFileVersionStr(const QString &FileName);

} // namespace vantor
