#include "platform/display.h"

#include <windows.h>

namespace platform {

int ScreenColorDepth()
{
    HDC dc = ::CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    if (!dc)
        return 0;
    const int bits = ::GetDeviceCaps(dc, BITSPIXEL);
    ::DeleteDC(dc);
    return bits;
}

int ChangeScreenColorDepth(int bits)
{
    // The primary device by its flag; when none carries it, the current display is meant.
    wchar_t device[32] = {};
    bool named = false;
    DISPLAY_DEVICEW dd{};
    dd.cb = sizeof dd;
    for (DWORD i = 0; ::EnumDisplayDevicesW(nullptr, i, &dd, 0); ++i) {
        if (dd.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) {
            wcsncpy(device, dd.DeviceName, 31);
            named = true;
        }
        dd = DISPLAY_DEVICEW{};
        dd.cb = sizeof dd;
    }
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmDriverExtra = 0;
    if (!::EnumDisplaySettingsW(named ? device : nullptr, ENUM_CURRENT_SETTINGS, &mode))
        return 0; // an unreadable mode is left alone, and nothing is reported
    if (int(mode.dmBitsPerPel) == bits)
        return 0;
    mode.dmBitsPerPel = DWORD(bits);
    mode.dmFields |= DM_BITSPERPEL;
    // Flags 0: for this session only, never stored.
    return int(::ChangeDisplaySettingsW(&mode, 0));
}

} // namespace platform
