/*
 * Reads three machine facts from Windows: the computer name cut to at most 15 characters, the ECX
 * register of CPUID leaf 1 (0 when that leaf cannot be queried), and the millisecond tick count.
 */
#include "platform/machine.h"

#include <windows.h>

#include <cpuid.h>

namespace platform {

QString DeviceName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &size))
        return QString();
    return QString::fromWCharArray(name, int(size)).left(15);
}

qint32 CpuidLeaf1Ecx()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return qint32(ecx);
    return 0;
}

quint32 TickCount()
{
    // GetTickCount counts milliseconds since system start and wraps to zero after about 49.7 days,
    // so callers comparing ticks should subtract rather than order them.
    return quint32(::GetTickCount());
}

} // namespace platform
