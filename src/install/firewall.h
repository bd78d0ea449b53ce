#pragma once
// The firewall exception for the launcher. Windows lets the executable through as a firewall rule
// when the process may change the firewall (elevated); otherwise, and on POSIX, where there is no
// per-program firewall to ask, the call only leaves a trace line.
#include <QString>

namespace vantor {

inline constexpr char kFirewallName[] = "VantorLogin";

// Never fails and never shows anything.
void AddFirewallException(const QString &Name, const QString &ExePath);

} // namespace vantor
