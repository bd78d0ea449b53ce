/*
 * POSIX values identifying the machine: the host name cut to 15 characters, CPUID leaf 1's ECX on
 * x86, and a 32-bit millisecond count from the steady clock.
 */
#include "platform/machine.h"

#include <chrono>
#include <climits>
#include <unistd.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace platform {

QString DeviceName()
{
    char name[HOST_NAME_MAX + 1] = {};
    // Reading one byte less than the zeroed buffer leaves a terminating zero even when the name is
    // truncated.
    if (::gethostname(name, sizeof name - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(name).left(15);
}

qint32 CpuidLeaf1Ecx()
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid checks the highest supported leaf first and fails when leaf 1 is missing.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return qint32(ecx);
#endif
    return 0;
}

quint32 TickCount()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Converting to quint32 keeps the count modulo 2^32. For example, 4294967396 ms becomes 100.
    return quint32(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

} // namespace platform
