#pragma once
// The firewall exception for the launcher. Windows registers the executable as an authorised
// application; on POSIX there is no per-program firewall to ask, so the call only leaves a trace
// line.
#include <QString>

namespace vantor {

inline constexpr char kFirewallName[] = "VantorLogin";

// Never fails and never shows anything.
void AddFirewallException(const QString &Name, const QString &ExePath);

} // namespace vantor
