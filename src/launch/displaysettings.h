#pragma once
// Display values: the fixed resolution list of the main window and the texts of the settings
// dialog's screen sizes. No widgets; the lists and the dialog that show them live in gui/.
#include "base/values.h"

#include <QSize>
#include <QStringList>

#include <vector>

namespace vantor {

// The ten fixed entries of the main window's list; index 8 ("1024x768") is the fall-back.
const QStringList &ResolutionTexts();
inline constexpr int kDefaultResolutionIndex = 8;

// The dialog's list from a mode list: modes wider than 640 pixels, each size once, sorted by width
// then height; "800x600" and "1024x768" when none qualifies.
QStringList ScreenSizeTexts(const std::vector<QSize> &modes);

// Takes "WxH" into DispWidth/DispHeight; a part that is not a number changes nothing.
void SetDisplaySize(TDisplayValues &display, const QString &text);

} // namespace vantor
