#pragma once
// Which system this build runs on, for the few decisions above the platform layer that depend on
// it (path style, script kind, how a Windows program is started) without a preprocessor branch.

namespace platform {

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

} // namespace platform
