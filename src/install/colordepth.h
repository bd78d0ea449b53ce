#pragma once
// The display colour-depth check made before any window exists.
#include <QString>

#include <functional>

namespace vantor {

// Bits per pixel of the display.
int GetColorDepth();

// Shows the message when the display is not at 32 bits per pixel and cannot be switched. The depth
// reader and the changer are replaceable for tests; the message is shown by whoever sets
// showMessage (the window layer).
struct ColorDepthCheck {
    std::function<int()> currentDepth;        // 0: query failed
    std::function<int(int bits)> changeDepth; // 0 on success, else the result code
    std::function<void(const QString &)> showMessage;
};
// The screen's own reader and changer; no showMessage.
ColorDepthCheck DefaultColorDepthCheck();

// Returns the text shown, empty when nothing was shown. Start-up goes on in every case.
QString CheckColorDepth(const ColorDepthCheck &check = DefaultColorDepthCheck());

} // namespace vantor
