#pragma once

namespace platform {

// Bits per pixel of the primary screen; 0 when there is none.
int ScreenColorDepth();
// Asks the system to run the primary display at `bits`. Returns 0 on success or a negative
// result code. On POSIX the depth is only read, never changed: the call reports -1 ("failed").
int ChangeScreenColorDepth(int bits);

} // namespace platform
