// A server list's display defaults against what the player chose: the stored choices win.
#include "catalogue/displaydefaults.h"

#include <gtest/gtest.h>

using namespace vantor;

namespace {

TEST(DisplayDefaults, StoredChoicesWinOverTheDefaultsAndTheRestComesFromTheList)
{
    // The same starting values feed every row; g_sResolution is set so the check below can show
    // that fields the list doesn't name pass through unchanged.
    TDisplayValues before;
    before.DispFullScreen = true;
    before.DispVBlank = false;
    before.Disp3D = false;
    before.DispNewUI = true;
    before.DispWidth = 640;
    before.DispHeight = 480;
    before.ResolutionIndex = 3;
    before.g_sResolution = QStringLiteral("640*480");

    const struct {
        const char *name;
        TDisplayDefaults defaults;
        // nullopt means no stored choices; a TStoredDisplay carries full screen, vertical sync and
        // resolution index, and those win over the list.
        std::optional<TStoredDisplay> stored;
        bool fullScreen, vBlank, do3D, newUI;
        // Rows 3 and 4 show the five default fields mapping as follows: the third lands in Disp3D
        // as given, the first, second and fourth come out inverted as full screen, vertical sync
        // and new UI, and the size kind sets width and height (ds800 gives 800 by 600, dsNormal
        // keeps 640 by 480).
        int width, height, resolutionIndex;
    } cases[] = {
        {"no settings file: the list's defaults", {}, std::nullopt, false, true, true, false, 1024, 768, 3},
        {"stored choices win", {}, TStoredDisplay{true, false, 5}, true, false, true, false, 1024, 768, 5},
        {"800 by 600, modern UI kept",
         {false, true, false, false, ds800},
         std::nullopt,
         true,
         false,
         false,
         true,
         800,
         600,
         3},
        {"normal size keeps the size",
         {true, false, true, true, dsNormal},
         std::nullopt,
         false,
         true,
         true,
         false,
         640,
         480,
         3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TDisplayValues after = ApplyDisplayDefaults(before, c.defaults, c.stored);
        EXPECT_EQ(after.DispFullScreen, c.fullScreen);
        EXPECT_EQ(after.DispVBlank, c.vBlank);
        EXPECT_EQ(after.Disp3D, c.do3D);
        EXPECT_EQ(after.DispNewUI, c.newUI);
        EXPECT_EQ(after.DispWidth, c.width);
        EXPECT_EQ(after.DispHeight, c.height);
        // The resolution index stays 3 unless stored choices supply one, as the 5 in the second
        // row shows.
        EXPECT_EQ(after.ResolutionIndex, c.resolutionIndex);
        EXPECT_EQ(after.g_sResolution, before.g_sResolution) << "what the list does not name stays";
    }
}

} // namespace
