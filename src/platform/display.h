#pragma once

namespace platform {

// Bits per pixel of the primary screen; 0 when there is none. Windows: the device capability of
// a device context for "DISPLAY"; POSIX: the primary QScreen's depth (24-bit visuals count as 32).
int ScreenColorDepth();
// Asks the system to run the primary display at `bits`. Returns 0 on success, when the display
// already runs at `bits` or when its current mode cannot be read (nothing is changed then), else
// the system's result code. Windows: the primary display device's current mode with the new
// depth, changed for this session only (ChangeDisplaySettingsW, flags 0). POSIX: the depth is
// only read, never changed: the call reports -1 ("failed").
int ChangeScreenColorDepth(int bits);

} // namespace platform
