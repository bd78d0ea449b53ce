// The launcher process against the operator simulator: a server list it has never seen fills its
// tree, and a main address that is down with no backups ends in the red failure.
#include "common/simprocess.h"
#include "common/testutil.h"
#include "launcherfixture.h"
#include "platform/codepage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

namespace {
const char kModInfo[] = R"({"currVersion": 1, "resURL": "", "resVer": "1",
  "modData": [{"id": "1", "name": "e2e", "srvlist": "${SIM_BASE}/srvlist.json"}]})";

// Duplicate group tag, a hidden server, an unknown tag, a port that is not a number.
const char kServerList[] = R"({"custom": {}, "srvRoot": "e2e.invalid",
  "serverGroup": [{"name": "GroupA", "tag": 1, "hide": 0}, {"name": "GroupA-again", "tag": 1, "hide": 0},
                  {"name": "GroupB", "tag": 2, "hide": 0}],
  "serverData": [
    {"srvid": "11", "srvname": "Alpha", "srvip": "127.0.0.1", "port": "7000", "state": 1, "tag": 1},
    {"srvid": "12", "srvname": "Hidden", "srvip": "127.0.0.1", "port": "7000", "state": 5, "tag": 1},
    {"srvid": "13", "srvname": "Stray", "srvip": "127.0.0.1", "port": "7000", "state": 1, "tag": 9},
    {"srvid": "14", "srvname": "BadPort", "srvip": "127.0.0.1", "port": "70x0", "state": 1, "tag": 2},
    {"srvid": "21", "srvname": "Beta", "srvip": "127.0.0.1", "port": 7000, "state": 2, "tag": 2}]})";

// The least skin with a server tree and a status line.
const char kTreeSkin[] = R"(object MainForm: TuForm
  Width = 400
  Height = 300
  object Servers: TuTreeView
    Left = 10
    Top = 10
    Width = 200
    Height = 250
  end
  object Status: TuInfLable
    Left = 10
    Top = 270
    Width = 380
    Height = 20
  end
end
)";

class SimulatorProcess : public ::testing::Test {
protected:
    // Our own documents, or the simulator's demo (with its gates) when `ownDocs` is false.
    QString StartSim(bool ownDocs = true)
    {
        QStringList args;
        if (ownDocs) {
            const QString docs = fx.Dir() + QStringLiteral("/docs");
            testutil::WriteFile(docs + QStringLiteral("/modinfo.json"), kModInfo);
            testutil::WriteFile(docs + QStringLiteral("/srvlist.json"), kServerList);
            args << QStringLiteral("--docs") << docs;
        }
        QString error;
        if (!sim.Start(args, &error))
            ADD_FAILURE() << error.toStdString();
        return sim.Base();
    }
    QString PackWithTree(const QString &name, const QString &title, const QString &serverList)
    {
        const QString skin = fx.Dir() + QStringLiteral("/tree-skin.txt");
        testutil::WriteFile(skin, kTreeSkin);
        return fx.PackCopy(
            name, QJsonObject{{QStringLiteral("sTitle"), title}, {QStringLiteral("ServerListURL"), serverList}}, skin);
    }
    e2e::LauncherFixture fx;
    TSimProcess sim;
};
} // namespace

TEST_F(SimulatorProcess, UnseenServerListFillsTheTreeWithTheStoredDefault)
{
    const QString base = StartSim();
    ASSERT_FALSE(base.isEmpty());
    const QString title = QStringLiteral("catalogue e2e");
    // the player chose server 21 last time, with a version that kept the file in the shared folder
    const QString legacy = fx.Dir() + QStringLiteral("/tmp/") + title + QStringLiteral(".ini");
    ASSERT_TRUE(testutil::WriteFile(legacy,
                                    platform::ToAnsi(QStringLiteral("[客户端]\r\n默认服务器=21\r\n"))));
    const QString copy = PackWithTree(QStringLiteral("cat"), title, base + QStringLiteral("/modinfo.json"));
    ASSERT_FALSE(copy.isEmpty());
    fx.Start(copy, QStringLiteral("cat"));
    ASSERT_TRUE(fx.WaitForTrace(QStringLiteral("cat"), QStringLiteral("载入游戏列表-完成")))
        << fx.TraceText(QStringLiteral("cat")).toStdString();
    const QString trace = fx.TraceText(QStringLiteral("cat"));
    EXPECT_TRUE(trace.contains(QStringLiteral("LoadServerListFromString End")));
    // The file moved to the user's own folder.
    EXPECT_FALSE(QFileInfo::exists(legacy));
    EXPECT_TRUE(QFileInfo::exists(fx.Dir() + QStringLiteral("/cache/vantor-launcher/") + title + QStringLiteral(".ini")));
    EXPECT_TRUE(trace.contains(QStringLiteral("BadPort"))) << "the skipped entry is traced";
    EXPECT_TRUE(trace.contains(QStringLiteral("设置默认服务器  21")));
    EXPECT_TRUE(trace.contains(QStringLiteral("状态[0] 更新登陆器列表完成...")));
    EXPECT_TRUE(trace.contains(QStringLiteral("状态[0] 服务器列表信息获取完毕")));
}

TEST_F(SimulatorProcess, MainAddressDownAndNoBackupsEndsInTheRedFailure)
{
    const QString copy =
        fx.PackCopy(QStringLiteral("down"),
                    QJsonObject{{QStringLiteral("sTitle"), QStringLiteral("catalogue e2e down")},
                                {QStringLiteral("ServerListURL"),
                                 QStringLiteral("http://127.0.0.1:%1/modinfo.json").arg(ClosedLoopbackPort())}});
    ASSERT_FALSE(copy.isEmpty());
    fx.Start(copy, QStringLiteral("down"));
    ASSERT_TRUE(fx.WaitForTrace(QStringLiteral("down"), QStringLiteral("获取登陆器列表失败")))
        << fx.TraceText(QStringLiteral("down")).toStdString();
    const QString trace = fx.TraceText(QStringLiteral("down"));
    const QStringList expected{
        QStringLiteral("状态[0] 获取主服务器列表信息失败,正在尝试获取1号备用列表"),
        QStringLiteral("状态[0] 获取1号备用服务器列表信息失败,正在尝试获取2号备用列表"),
        QStringLiteral("状态[0] 无法获取服务器列表..."),
        QStringLiteral("状态[1] 获取登陆器列表失败..."),
    };
    qsizetype at = 0;
    for (const QString &line : expected) {
        const qsizetype found = trace.indexOf(line, at);
        EXPECT_GE(found, 0) << line.toStdString();
        at = qMax(at, found);
    }
}

// The first automatic connection reaches the preselected server's gate, which accepts the launcher's
// answer to its token; the gate going away shows on the status line.
TEST_F(SimulatorProcess, ConnectsToTheSimulatedGateAndSeesItGo)
{
    const QString base = StartSim(false);
    ASSERT_FALSE(base.isEmpty());
    const QString copy =
        PackWithTree(QStringLiteral("gate"), QStringLiteral("gate e2e"), base + QStringLiteral("/modinfo.json"));
    ASSERT_FALSE(copy.isEmpty());
    fx.Start(copy, QStringLiteral("gate"));
    ASSERT_TRUE(fx.WaitForTrace(QStringLiteral("gate"), QStringLiteral("状态[0] 服务器状态良好")))
        << fx.TraceText(QStringLiteral("gate")).toStdString();

    // the gate checked the answer to its token
    QString log;
    for (int i = 0; i < 50 && !log.contains(QStringLiteral("reply-ok")); ++i) {
        log = QString::fromUtf8(sim.Control("GET", QStringLiteral("/_control/gate/101/log")));
        QThread::msleep(100);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("reply-ok"))) << log.toStdString();

    sim.Control("POST", QStringLiteral("/_control/gate/101/disconnect"), QByteArray("{}"));
    EXPECT_TRUE(fx.WaitForTrace(QStringLiteral("gate"), QStringLiteral("状态[1] 服务器连接断开")))
        << fx.TraceText(QStringLiteral("gate")).toStdString();
}
