/*
 * Lays a server list's display defaults over the current display values, then restores the
 * player's stored full-screen, vertical-blank and resolution choices when a settings file was
 * read.
 */
#include "catalogue/displaydefaults.h"

namespace vantor {

TDisplayValues ApplyDisplayDefaults(TDisplayValues display, const TDisplayDefaults &defaults,
                                    const std::optional<TStoredDisplay> &stored)
{
    display.DispFullScreen = defaults.FullScreen;
    display.DispVBlank = defaults.VBlank;
    display.Disp3D = defaults.Do3D;
    if (defaults.ClassicsUI)
        display.DispNewUI = false;
    // dsNormal leaves width and height as they came in.
    if (defaults.DisplaySize == ds1024) {
        display.DispWidth = 1024;
        display.DispHeight = 768;
    } else if (defaults.DisplaySize == ds800) {
        display.DispWidth = 800;
        display.DispHeight = 600;
    }
    // Stored values go last so they win, while Disp3D, DispNewUI and the size always keep the
    // list's values.
    if (stored) {
        display.DispFullScreen = stored->FullScreen;
        display.DispVBlank = stored->VBlank;
        display.ResolutionIndex = stored->ResolutionIndex;
    }
    return display;
}

} // namespace vantor
