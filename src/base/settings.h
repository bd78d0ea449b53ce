#pragma once
// The per-user settings file: "<temp folder>/<title>.ini", section "客户端".
#include "base/values.h"

#include <QString>

namespace vantor {

inline constexpr char16_t kSettingsSection[] = u"客户端";
inline constexpr char16_t kKeyAccount[] = u"默认账号";
inline constexpr char16_t kKeyServer[] = u"默认服务器";
inline constexpr char16_t kKeyResolution[] = u"分辨率";
inline constexpr char16_t kKeyFullScreen[] = u"窗口化"; // holds the full-screen flag despite its name
inline constexpr char16_t kKeyVBlank[] = u"垂直同步";

// Composed anew on every call. The title is an operator's text: separators and other characters
// that would lead the path out of the temp folder are replaced by '_'. A file of that name that an
// earlier version left in the system's shared temporary folder is moved here (or, when one is
// here already, removed there) on the first call.
QString SettingsFileName(const QString &title);

// Reads the five keys into `state` when the file exists; unreadable values fall back to their
// defaults. Returns whether the file existed.
bool LoadSettingsFrom(const QString &path, TAppState &state);
// Writes the five keys; other content of the file stays; the file is readable by the user alone.
// Failures are not reported (false).
bool SaveSettingsTo(const QString &path, const TAppState &state);

} // namespace vantor
