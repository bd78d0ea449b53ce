// Where an update entry's file goes.
#include "update/tools/updatetool.h"

#include "update/qtprinters.h"

#include <gtest/gtest.h>

using namespace vantor;

namespace {

// One row of the table: the path style, the home folder, the resource folder, the entry's path and
// the folder expected from GetTargetPath.
struct TargetCase {
    TPathStyle style;
    const char *home;
    const char *resource;
    const char *path;
    const char *expected;
};

// A parameterised fixture, so each row below runs and is reported as its own test.
class TargetPath : public testing::TestWithParam<TargetCase> {};

TEST_P(TargetPath, FollowsTheEntryRules)
{
    const TargetCase &c = GetParam();
    EXPECT_EQ(
        GetTargetPath(QString::fromUtf8(c.home), QString::fromUtf8(c.resource), QString::fromUtf8(c.path), c.style),
        QString::fromUtf8(c.expected));
}

// Short names that keep each table row on one line.
constexpr TPathStyle W = TPathStyle::Windows;
constexpr TPathStyle P = TPathStyle::Posix;

// "$" stands for home plus resource folder, so "$\\Data" becomes C:\Game\Res\Data\. A leading ".\"
// means the home folder itself. An empty path gives the home folder. A missing trailing delimiter
// on home or resource is added, and every result ends in a delimiter.
INSTANTIATE_TEST_SUITE_P(Cases, TargetPath,
                         testing::Values(
                             // The Windows form, as catalogues are written.
                             TargetCase{W, "C:\\Game\\", "Res", "$\\Data", "C:\\Game\\Res\\Data\\"},
                             TargetCase{W, "C:\\Game\\", "Res", ".\\Map", "C:\\Game\\Map\\"},
                             TargetCase{W, "C:\\Game\\", "Res", "", "C:\\Game\\"},
                             TargetCase{W, "C:\\Game", "Res\\", "$", "C:\\Game\\Res\\"},
                             TargetCase{W, "C:\\Game\\", "", "Data\\\\Sub", "C:\\Game\\Data\\Sub\\"},
                             // Only ".\" is dropped, and only at the start; "/" is no delimiter there.
                             TargetCase{W, "C:\\Game\\", "", "./Map", "C:\\Game\\./Map\\"},
                             TargetCase{W, "C:\\Game\\", "", "Data\\.\\Map", "C:\\Game\\Data\\.\\Map\\"},
                             // One pass: three delimiters in a row become two.
                             TargetCase{W, "C:\\Game\\", "", "A\\\\\\B", "C:\\Game\\A\\\\B\\"},
                             // On POSIX both delimiters are taken, and '/' is written.
                             TargetCase{P, "/games/x/", "VantorResource\\", "$\\Data", "/games/x/VantorResource/Data/"},
                             TargetCase{P, "/games/x/", "Res", "$/Data/", "/games/x/Res/Data/"},
                             TargetCase{P, "/games/x", "Res", ".\\Map", "/games/x/Map/"},
                             TargetCase{P, "/games/x/", "Res", "./Map", "/games/x/Map/"},
                             TargetCase{P, "/games/x/", "Res", "", "/games/x/"},
                             TargetCase{P, "/games/x/", "Res", "Data\\Sub/Deep", "/games/x/Data/Sub/Deep/"},
                             TargetCase{P, "/games/x/", "Res", "\\Data\\\\Sub", "/games/x/Data/Sub/"}),
                         [](const testing::TestParamInfo<TargetCase> &info) {
                             // Tests are named by style and table index, so the Windows rows are
                             // Windows0 to Windows7 and the POSIX rows Posix8 to Posix14.
                             return (info.param.style == TPathStyle::Windows ? "Windows" : "Posix") +
                                    std::to_string(info.index);
                         });

} // namespace
