/*
 * CheckColorDepth is driven entirely through injected callbacks: currentDepth reports the depth,
 * changeDepth records the requested bits and returns a result, and showMessage captures the text.
 * At depth 32 or 0 (a failed query) nothing changes and nothing is shown. Any other depth is
 * switched to 32, and a nonzero change result produces a fixed message ending with that result,
 * which CheckColorDepth also returns.
 */
#include "install/colordepth.h"

#include <gtest/gtest.h>

using namespace vantor;

TEST(ColorDepth, ChangesOnlyWhenNotTrueColourAndReportsAFailedChange)
{
    const struct {
        int depth;
        int changeResult;
        bool expectChange;
        const char *expectTail; // nullptr: no message
    } cases[] = {
        {32, 0, false, nullptr},       {0, 0, false, nullptr}, // the query failed: nothing changes, nothing shown
        {16, 0, true, nullptr},                                // switched successfully
        {16, -1, true, "错误原因:-1"}, {8, -2, true, "错误原因:-2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.depth);
        int changedTo = 0;
        QString shown;
        ColorDepthCheck check;
        check.currentDepth = [&] { return c.depth; };
        check.changeDepth = [&](int bits) {
            changedTo = bits;
            return c.changeResult;
        };
        check.showMessage = [&](const QString &t) { shown = t; };
        const QString text = CheckColorDepth(check);
        // changedTo stays 0 unless changeDepth ran, so 32 here means a switch to true colour was
        // requested.
        EXPECT_EQ(changedTo, c.expectChange ? 32 : 0);
        EXPECT_EQ(text, shown);
        if (!c.expectTail) {
            EXPECT_TRUE(shown.isEmpty());
            continue;
        }
        EXPECT_TRUE(shown.startsWith(QStringLiteral("由于您的显示器颜色位数被非法篡改,且尝试修正失败,游戏无法开启\r\n"
                                                    "请您手动修改颜色位数为32位真彩色!\r\n")));
        EXPECT_TRUE(shown.endsWith(QString::fromUtf8(c.expectTail)));
    }
}
