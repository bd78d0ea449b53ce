/*
 * Asks the platform layer to add a firewall exception for an executable. Each of the four possible
 * outcomes becomes one trace line, and nothing is returned to the caller.
 */
#include "install/firewall.h"

#include "base/trace.h"
#include "platform/shell.h"

namespace vantor {

void AddFirewallException(const QString &Name, const QString &ExePath)
{
    QString detail;
    switch (platform::AddFirewallApplication(Name, ExePath, &detail)) {
    case platform::ShellResult::Done:
        Trace(QStringLiteral("防火墙例外 %1 %2: 已添加").arg(Name, ExePath));
        return;
    case platform::ShellResult::Unsupported:
        Trace(QStringLiteral("防火墙例外 %1 %2: 此系统无需设置").arg(Name, ExePath));
        return;
    case platform::ShellResult::NotPermitted:
        Trace(QStringLiteral("防火墙例外 %1 %2: 无权修改防火墙").arg(Name, ExePath));
        return;
    case platform::ShellResult::Failed:
        // Only the failure case has a detail string from the platform call to report.
        Trace(QStringLiteral("防火墙例外 %1 %2: 失败 %3").arg(Name, ExePath, detail));
        return;
    }
}

} // namespace vantor
