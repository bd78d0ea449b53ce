#pragma once
// What identifies this computer to the account service, and the system's millisecond tick count.
#include <QString>
#include <QtGlobal>

namespace platform {

// The computer's name as the system reports it, at most 15 characters (the length a Windows
// computer name has); on POSIX the host name cut to 15 characters. Empty when unknown.
QString DeviceName();

// The processor's feature flags: register ECX of CPUID leaf 1 as a signed value; 0 where the
// processor has no CPUID instruction or no leaf 1.
qint32 CpuidLeaf1Ecx();

// Milliseconds since an arbitrary fixed point (system start), wrapping at 2^32 like the Windows
// tick count; monotonic between wraps.
quint32 TickCount();

} // namespace platform
