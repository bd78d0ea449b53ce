#pragma once
// The display values a server list brings, and how they meet the player's stored choices.
#include "base/values.h"

#include <optional>

namespace vantor {

enum TDisplaySize { dsNormal, ds1024, ds800 };

// The game's display defaults as the catalogue holds them once a server list is loaded.
struct TDisplayDefaults {
    bool ClassicsUI = true;
    bool FullScreen = false;
    bool VBlank = true;
    bool Do3D = true;
    TDisplaySize DisplaySize = ds1024;
};

// The display choices the settings file held when the launcher read it.
struct TStoredDisplay {
    bool FullScreen = true;
    bool VBlank = true;
    int ResolutionIndex = 8;
};

// `display` after a server list arrived: the list's defaults over it, then the stored choices
// (when there was a settings file) over those, so what the player chose is kept.
TDisplayValues ApplyDisplayDefaults(TDisplayValues display, const TDisplayDefaults &defaults,
                                    const std::optional<TStoredDisplay> &stored);

} // namespace vantor
