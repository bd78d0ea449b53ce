#include "base/trace.h"
#include "common/testutil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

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
