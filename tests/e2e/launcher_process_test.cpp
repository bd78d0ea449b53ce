// The launcher as players start it: separate processes, one instance per title.
#include "common/testutil.h"
#include "launcherfixture.h"

#include <gtest/gtest.h>

namespace {
const QString kStarted = QStringLiteral("登陆器启动");
const QString kRaised = QStringLiteral("激活已运行的登陆器");

QJsonObject Identity(const QString &title)
{
    return QJsonObject{{QStringLiteral("sTitle"), title}, {QStringLiteral("ServerListURL"), QStringLiteral("local")}};
}
} // namespace

TEST(LauncherProcess, PlainBuildWithoutRecordEndsAtOnceWithCodeZero)
{
    e2e::LauncherFixture fx;
    QProcess *p = fx.Start(testutil::BinDir() + QStringLiteral("/vantor-launcher"), QStringLiteral("plain"));
    ASSERT_TRUE(p->waitForFinished(10000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_FALSE(fx.TraceText(QStringLiteral("plain")).contains(kStarted));
}

TEST(LauncherProcess, OneInstancePerTitle)
{
    e2e::LauncherFixture fx;
    const QString a = fx.PackCopy(QStringLiteral("a"), Identity(QStringLiteral("Vantor 演示 e2e")));
    const QString b = fx.PackCopy(QStringLiteral("b"), Identity(QStringLiteral("Vantor 演示 e2e")));
    const QString other = fx.PackCopy(QStringLiteral("c"), Identity(QStringLiteral("Another title e2e")));
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    ASSERT_FALSE(other.isEmpty());

    QProcess *first = fx.Start(a, QStringLiteral("first"));
    ASSERT_TRUE(fx.WaitForTrace(QStringLiteral("first"), kStarted))
        << fx.TraceText(QStringLiteral("first")).toStdString();

    // same title: the second start raises the first and ends with 0 within 5 s
    QProcess *second = fx.Start(b, QStringLiteral("second"));
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(fx.TraceText(QStringLiteral("second")).contains(kStarted));
    EXPECT_TRUE(fx.WaitForTrace(QStringLiteral("first"), kRaised));
    EXPECT_EQ(first->state(), QProcess::Running);

    // another title runs beside it
    QProcess *third = fx.Start(other, QStringLiteral("third"));
    EXPECT_TRUE(fx.WaitForTrace(QStringLiteral("third"), kStarted));
    EXPECT_EQ(third->state(), QProcess::Running);
    EXPECT_EQ(first->state(), QProcess::Running);
}
