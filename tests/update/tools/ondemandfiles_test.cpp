// The bookkeeping of files fetched on demand.
#include "update/tools/ondemandfiles.h"

#include <gtest/gtest.h>

using namespace vantor;

namespace {

// Names are compared without regard to case, so the second AddFile adds no item and FindFile finds
// "data.Pak". The url, state and path are those of the first registration.
TEST(FileDownManager, FirstRegistrationOfANameWins)
{
    TFileDownManager m;
    m.AddFile(QStringLiteral("Data.pak"), QStringLiteral("http://a/"), 0, false, false, QStringLiteral("x\\"));
    m.AddFile(QStringLiteral("DATA.PAK"), QStringLiteral("http://b/"), 3, true, true, QStringLiteral("y\\"));
    EXPECT_EQ(m.Count(), 1);
    const TFileItem *item = m.FindFile(QStringLiteral("data.Pak"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->FileName, QStringLiteral("DATA.PAK"));
    EXPECT_EQ(item->Url, QStringLiteral("http://a/"));
    EXPECT_EQ(item->State, ftNormal);
    EXPECT_EQ(item->Path, QStringLiteral("x\\"));
    EXPECT_EQ(m.FindFile(QStringLiteral("other")), nullptr);
}

} // namespace
