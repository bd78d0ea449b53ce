#include "base/trace.h"
#include "common/testutil.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace vantor;

TEST(Trace, MasksSecretsInEveryForm)
{
    const struct {
        const char *in;
        const char *mustNotContain;
    } cases[] = {
        {"login account=bob&password=hunter2&server_id=3", "hunter2"},
        {"{\"token\":\"abc123\",\"uid\":5}", "abc123"},
        {"phone code=918273 sent", "918273"},
        {"SetServerKey key: s3cr3t", "s3cr3t"},
        {"sign=9f86d081884c7d65", "9f86d081884c7d65"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        const QString masked = MaskSecrets(QString::fromUtf8(c.in));
        EXPECT_FALSE(masked.contains(QString::fromUtf8(c.mustNotContain))) << masked.toStdString();
        EXPECT_TRUE(masked.contains(QStringLiteral("***")));
    }
    EXPECT_EQ(MaskSecrets(QStringLiteral("读取配置文件成功 /tmp/a.ini")),
              QStringLiteral("读取配置文件成功 /tmp/a.ini"));
}

TEST(Trace, WritesToTheNamedFileOnlyWhenSwitchedOn)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("trace.log"));
    qunsetenv("VANTOR_TRACE");
    ReloadTraceTarget();
    Trace(QStringLiteral("discarded"));
    EXPECT_FALSE(TraceEnabled());
    qputenv("VANTOR_TRACE", file.toLocal8Bit());
    ReloadTraceTarget();
    Trace(QStringLiteral("password=topsecret 第一行"));
    const QString text = QString::fromUtf8(testutil::ReadFile(file));
    EXPECT_TRUE(text.contains(QStringLiteral("第一行")));
    EXPECT_FALSE(text.contains(QStringLiteral("topsecret")));
    EXPECT_FALSE(text.contains(QStringLiteral("discarded")));
    qunsetenv("VANTOR_TRACE");
    ReloadTraceTarget();
}

// Qt's own messages (the web engine's among them) land in the trace with their kind and category.
TEST(Trace, QtMessagesGoIntoTheTrace)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("trace.log"));
    qputenv("VANTOR_TRACE", file.toLocal8Bit());
    ReloadTraceTarget();
    RouteQtMessagesToTrace();
    QLoggingCategory category("vantor.test");
    qCWarning(category) << "warned 第一";
    qInfo("plain info");
    qInstallMessageHandler(nullptr);
    const QString text = QString::fromUtf8(testutil::ReadFile(file));
    EXPECT_TRUE(text.contains(QStringLiteral("Qt[warning] vantor.test: warned 第一"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Qt[info] plain info"))) << text.toStdString();
    qunsetenv("VANTOR_TRACE");
    ReloadTraceTarget();
}

// A library may end the process with exit() while lines are still traced (atexit handlers, other
// statics' destructors): the trace is still there for them.
TEST(TraceDeathTest, LinesTracedWhileTheProcessExitsAreWritten)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this body again from the start: it writes where the parent looks.
    QTemporaryDir dir;
    if (!qEnvironmentVariableIsSet("VANTOR_TEST_EXIT_TRACE"))
        qputenv("VANTOR_TEST_EXIT_TRACE", dir.filePath(QStringLiteral("trace.log")).toLocal8Bit());
    const QString file = qEnvironmentVariable("VANTOR_TEST_EXIT_TRACE");
    EXPECT_EXIT(
        {
            // Registered before the trace is first used, so it runs after the trace's own statics
            // would have been torn down.
            std::atexit([] { Trace(QStringLiteral("退出时的一行")); });
            qputenv("VANTOR_TRACE", file.toLocal8Bit());
            ReloadTraceTarget();
            Trace(QStringLiteral("first"));
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_TRUE(QString::fromUtf8(testutil::ReadFile(file)).contains(QStringLiteral("退出时的一行")));
    qunsetenv("VANTOR_TEST_EXIT_TRACE");
}
