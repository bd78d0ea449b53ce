// vantor-pack as operators run it: a real process, real files.
#include "common/testutil.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct ToolRun {
    int code = -1;
    QString out, err;
};

ToolRun Pack(const QStringList &args)
{
    QProcess p;
    p.start(testutil::BinDir() + QStringLiteral("/vantor-pack"), args);
    p.waitForFinished(30000);
    return ToolRun{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                   QString::fromUtf8(p.readAllStandardError())};
}

class PackTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        launcher = dir.filePath(QStringLiteral("launcher"));
        QByteArray body(20000, '\0');
        for (int i = 0; i < body.size(); ++i)
            body[i] = char(i * 31);
        ASSERT_TRUE(testutil::WriteFile(launcher, body));
        QFile::setPermissions(launcher, QFile::permissions(launcher) | QFile::ExeOwner);
        const ToolRun t = Pack({QStringLiteral("identity-template")});
        ASSERT_EQ(t.code, 0) << t.err.toStdString();
        identity = QJsonDocument::fromJson(t.out.toUtf8()).object();
        ASSERT_FALSE(identity.isEmpty());
    }
    QString WriteIdentity(const QByteArray &json)
    {
        const QString p = dir.filePath(QStringLiteral("id.json"));
        EXPECT_TRUE(testutil::WriteFile(p, json));
        return p;
    }
    QString WriteIdentity(const QJsonObject &o) { return WriteIdentity(QJsonDocument(o).toJson()); }
    QString Out() const { return dir.filePath(QStringLiteral("out")); }

    QTemporaryDir dir;
    QString launcher;
    QJsonObject identity;
};
} // namespace

TEST_F(PackTool, TemplateHasEveryRecordFieldWithIntegersAsNumbers)
{
    EXPECT_EQ(identity.size(), 21);
    for (const char *n : {"nSkinSize", "nSkinOffset", "nGMNum", "nGMChannel"})
        EXPECT_TRUE(identity.value(QLatin1String(n)).isDouble()) << n;
    for (const char *n : {"sTitle", "ServerListURL", "ServerListURL3", "sPromoteId", "sReserved2"})
        EXPECT_TRUE(identity.value(QLatin1String(n)).isString()) << n;
}

TEST_F(PackTool, PackThenInspectGivesBackTheSameFields)
{
    identity[QStringLiteral("sTitle")] = QStringLiteral("Vantor 演示");
    identity[QStringLiteral("nGMChannel")] = -12;
    identity[QStringLiteral("sAppName")] = QStringLiteral("远古传说");
    const QString skin = dir.filePath(QStringLiteral("skin.bin"));
    ASSERT_TRUE(testutil::WriteFile(skin, QByteArray("TPF0\x06TuForm\x08MainForm\x00\x00", 22)));
    const ToolRun p =
        Pack({QStringLiteral("pack"), QStringLiteral("--launcher"), launcher, QStringLiteral("--identity"),
              WriteIdentity(identity), QStringLiteral("--skin"), skin, QStringLiteral("--out"), Out()});
    ASSERT_EQ(p.code, 0) << p.err.toStdString();
    EXPECT_TRUE(QFileInfo(Out()).isExecutable());

    const ToolRun i = Pack({QStringLiteral("inspect"), Out()});
    ASSERT_EQ(i.code, 0) << i.err.toStdString();
    // standard output is the record alone, in the template's shape
    QJsonObject got = QJsonDocument::fromJson(i.out.toUtf8()).object();
    ASSERT_EQ(got.keys(), identity.keys());
    EXPECT_EQ(got.value(QStringLiteral("nSkinOffset")).toInt(), 20000); // right after the build
    EXPECT_GT(got.value(QStringLiteral("nSkinSize")).toInt(), 0);
    EXPECT_TRUE(i.err.contains(QStringLiteral("skin block: offset 20000")));
    EXPECT_TRUE(i.err.contains(QStringLiteral("MainForm: TuForm"))) << i.err.toStdString();
    QJsonObject inspected = got; // what an operator edits and packs again
    // the packer fills the skin position itself; every other field comes back unchanged
    got.remove(QStringLiteral("nSkinOffset"));
    got.remove(QStringLiteral("nSkinSize"));
    identity.remove(QStringLiteral("nSkinOffset"));
    identity.remove(QStringLiteral("nSkinSize"));
    EXPECT_EQ(got, identity);

    // the copy starts with the launcher as built
    EXPECT_TRUE(testutil::ReadFile(Out()).startsWith(testutil::ReadFile(launcher)));

    // inspect, edit, pack again: the record is replaced instead of a second one stacked on it
    inspected[QStringLiteral("sTitle")] = QStringLiteral("Second");
    const QString again = dir.filePath(QStringLiteral("again"));
    const ToolRun p2 = Pack({QStringLiteral("pack"), QStringLiteral("--launcher"), Out(), QStringLiteral("--identity"),
                             WriteIdentity(inspected), QStringLiteral("--out"), again});
    ASSERT_EQ(p2.code, 0) << p2.err.toStdString();
    // without --skin the copy has no skin block, and its record says so
    const QJsonObject again2 = QJsonDocument::fromJson(Pack({QStringLiteral("inspect"), again}).out.toUtf8()).object();
    EXPECT_EQ(again2.value(QStringLiteral("nSkinSize")).toInt(), 0);
    EXPECT_EQ(again2.value(QStringLiteral("nSkinOffset")).toInt(), 0);
    EXPECT_EQ(QFileInfo(again).size(), 20000 + 1580 + 8);
}

TEST_F(PackTool, RefusesBadInputWithoutWritingOut)
{
    QJsonObject longTitle = identity;
    longTitle[QStringLiteral("sAppName")] = QString(11, QChar(0x4E2D)); // 22 bytes in GBK > 20
    QJsonObject unknown = identity;
    unknown[QStringLiteral("sColour")] = QStringLiteral("red");
    QJsonObject missing = identity;
    missing.remove(QStringLiteral("sSubject"));
    QJsonObject range = identity;
    range[QStringLiteral("nGMNum")] = 4294967296.0;
    QJsonObject fraction = identity;
    fraction[QStringLiteral("nGMNum")] = 1.5;
    QJsonObject wrongType = identity;
    wrongType[QStringLiteral("sTitle")] = 5;

    const struct {
        const char *what;
        QByteArray json;
        QString launcherPath;
        QStringList mustMention;
    } cases[] = {
        {"text too long", QJsonDocument(longTitle).toJson(), launcher, {"sAppName", "22", "20"}},
        {"unknown key", QJsonDocument(unknown).toJson(), launcher, {"sColour"}},
        {"missing key", QJsonDocument(missing).toJson(), launcher, {"sSubject"}},
        {"integer out of range", QJsonDocument(range).toJson(), launcher, {"nGMNum", "range"}},
        {"not an integer", QJsonDocument(fraction).toJson(), launcher, {"nGMNum"}},
        {"text expected", QJsonDocument(wrongType).toJson(), launcher, {"sTitle"}},
        {"malformed JSON", "{\n  \"sTitle\": \"x\",\n  oops\n}", launcher, {"line 3", "column"}},
        {"launcher missing", QJsonDocument(identity).toJson(), dir.filePath(QStringLiteral("nope")), {"nope"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(Out());
        const ToolRun r = Pack({QStringLiteral("pack"), QStringLiteral("--launcher"), c.launcherPath,
                                QStringLiteral("--identity"), WriteIdentity(c.json), QStringLiteral("--out"), Out()});
        EXPECT_EQ(r.code, 2);
        EXPECT_FALSE(QFileInfo::exists(Out()));
        for (const QString &m : c.mustMention)
            EXPECT_TRUE(r.err.contains(m)) << r.err.toStdString();
    }
}

TEST_F(PackTool, InspectOfAPlainBuildSaysThereIsNoRecord)
{
    const ToolRun r = Pack({QStringLiteral("inspect"), launcher});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no identity record")));
}
