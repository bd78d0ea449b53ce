#include "install/firewall.h"

#include "base/trace.h"

namespace vantor {

void AddFirewallException(const QString &Name, const QString &ExePath)
{
    Trace(QStringLiteral("防火墙例外 %1 %2: 此系统无需设置").arg(Name, ExePath));
}

} // namespace vantor
