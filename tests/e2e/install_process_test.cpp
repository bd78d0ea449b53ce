// The first start of a packed launcher outside any client folder, against the simulator's demo
// catalogue and a mirror holding a client package: the client folder of its channel is made and
// remembered, the launcher copies itself there, downloads and unpacks the package (the stand-in
// client becomes Game.exe) and puts its shortcut on the desktop. Started again from the client
// folder, it recognises it and fetches nothing.
#include "archive/archivefixture.h"
#include "common/simprocess.h"
#include "common/testutil.h"
#include "install/fileversion.h"
#include "launcherfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

const char kSkin[] = R"(object MainForm: TuForm
  Width = 400
  Height = 300
  object Servers: TuTreeView
    Left = 10
    Top = 10
    Width = 200
    Height = 200
  end
  object Cur: TuCurProgressBar
    Left = 10
    Top = 220
    Width = 380
    Height = 12
  end
  object All: TuAllProgressBar
    Left = 10
    Top = 240
    Width = 380
    Height = 12
  end
  object Status: TuInfLable
    Left = 10
    Top = 270
    Width = 380
    Height = 20
  end
end
)";

QByteArray ClientPackage()
{
    fixture::ArchiveEntry launcherDir, veskDir, dll, data, exe;
    launcherDir.name = "mod_launcher/";
    launcherDir.kind = fixture::EntryKind::Folder;
    veskDir.name = "mod_vesk/";
    veskDir.kind = fixture::EntryKind::Folder;
    dll.name = "libcocos2d.dll";
    dll.data = "stand-in";
    data.name = "mod_vesk/data.pak";
    data.data = QByteArray(4 << 20, 'd');
    data.deflate = true;
    exe.name = "vesk.exe";
    exe.data = testutil::ReadFile(testutil::BinDir() + QStringLiteral("/vantor-game-stub"));
    exe.mode = 0755;
    return fixture::MakeZip({launcherDir, veskDir, dll, data, exe});
}

TEST(InstallProcess, FirstStartInstallsTheClientThenRunsFromIt)
{
    e2e::LauncherFixture fx;
    const QString mirror = fx.Dir() + QStringLiteral("/mirror");
    // The demo mod info names winURL <base>/client/ and resVer 1.0.0.
    ASSERT_TRUE(testutil::WriteFile(mirror + QStringLiteral("/mod_vesk.zip1.0.0"), ClientPackage()));
    ASSERT_TRUE(testutil::WriteFile(mirror + QStringLiteral("/mod_vesk_version.txt"), R"({"version":"1.0.0"})"));
    TSimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({QStringLiteral("--mirror"), mirror}, &error)) << error.toStdString();

    testutil::WriteFile(fx.Dir() + QStringLiteral("/skin.txt"), kSkin);
    const QString copy =
        fx.PackCopy(QStringLiteral("Vantor-setup"),
                    QJsonObject{{QStringLiteral("sTitle"), QStringLiteral("install e2e")},
                                {QStringLiteral("sAppName"), QStringLiteral("Vantor")},
                                {QStringLiteral("nGMChannel"), 7},
                                {QStringLiteral("ServerListURL"), sim.Url(QStringLiteral("/modinfo.json"))}},
                    fx.Dir() + QStringLiteral("/skin.txt"));
    ASSERT_FALSE(copy.isEmpty());
    // The net-disk share and the album pages come from the simulator too.
    fx.SetEnv(QStringLiteral("VANTOR_NETDISK360_SERVICE"), sim.Base());
    fx.SetEnv(QStringLiteral("VANTOR_ALBUM_DETAIL_URL"), sim.Url(QStringLiteral("/picture/detail/")));
    QProcess *first = fx.Start(copy, QStringLiteral("first"));
    ASSERT_TRUE(fx.WaitForTrace(QStringLiteral("first"), QStringLiteral("更新完成"), 60000))
        << fx.TraceText(QStringLiteral("first")).toStdString();
    // The mod info's update entries: the system files, then the background files, each placed
    // under the launcher's own folder; the FTP entry has no tool and leaves nothing.
    ASSERT_TRUE(fx.WaitForTrace(QStringLiteral("first"), QStringLiteral("所有后台文件更新完成..."), 60000))
        << fx.TraceText(QStringLiteral("first")).toStdString();
    const QString trace = fx.TraceText(QStringLiteral("first"));
    EXPECT_LT(trace.indexOf(QStringLiteral("关键更新已完成,可以进入游戏了")),
              trace.indexOf(QStringLiteral("所有后台文件更新完成...")));
    EXPECT_GE(trace.indexOf(QStringLiteral("关键更新已完成,可以进入游戏了")), 0);
    const QString home = fx.Dir() + QStringLiteral("/");
    for (const char *placed :
         {"VantorDemo/http/demo-http.txt", "VantorDemo/netdisk/demo-baidu.txt", "VantorDemo/netdisk/demo-360.txt"})
        EXPECT_TRUE(QFileInfo(home + QLatin1String(placed)).isFile()) << placed << "\n" << trace.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("VantorDemo/ftp")));

    const QString client = fx.Dir() + QStringLiteral("/GameClient7/");
    EXPECT_TRUE(QFileInfo(client + QStringLiteral("mod_launcher")).isDir());
    EXPECT_TRUE(QFileInfo(client + QStringLiteral("mod_vesk/data.pak")).isFile());
    EXPECT_TRUE(QFileInfo(client + QStringLiteral("Game.exe")).isExecutable());
    EXPECT_EQ(vantor::GetFileDescription(client + QStringLiteral("Game.exe")), QStringLiteral("game Module"));
    EXPECT_EQ(testutil::ReadFile(client + QStringLiteral("Vantor.exe")), testutil::ReadFile(copy));
    EXPECT_TRUE(QFileInfo(client + QStringLiteral("Vantor.exe")).isExecutable());
    EXPECT_EQ(testutil::ReadFile(client + QStringLiteral("mod_vesk_version.txt")), R"({"version":"1.0.0"})");
    // Remembered for channel 7 in the registry stand-in of the user's config folder.
    const QByteArray registry = testutil::ReadFile(fx.Dir() + QStringLiteral("/config/vantor-launcher/registry.ini"));
    EXPECT_TRUE(registry.contains("path7=" + QFile::encodeName(client))) << registry.constData();
    // The shortcut on the user's desktop, and the same entry in the user's applications menu.
    EXPECT_TRUE(
        testutil::ReadFile(fx.Dir() + QStringLiteral("/Desktop/Vantor.desktop")).contains("GameClient7/Vantor.exe"));
    EXPECT_TRUE(testutil::ReadFile(fx.Dir() + QStringLiteral("/data/applications/Vantor.desktop"))
                    .contains("GameClient7/Vantor.exe"));

    // Again, from the copy inside the client folder: it is the client folder; nothing is fetched.
    first->kill();
    first->waitForFinished(10000);
    const int before = sim.HitsOf(QStringLiteral("/client/mod_vesk.zip1.0.0"));
    fx.Start(client + QStringLiteral("Vantor.exe"), QStringLiteral("second"));
    ASSERT_TRUE(fx.WaitForTrace(QStringLiteral("second"), QStringLiteral("更新完成"), 60000))
        << fx.TraceText(QStringLiteral("second")).toStdString();
    EXPECT_TRUE(fx.TraceText(QStringLiteral("second")).contains(QStringLiteral("当前路径是游戏客户端")));
    EXPECT_FALSE(QFileInfo::exists(client + QStringLiteral("GameClient7")));
    EXPECT_EQ(sim.HitsOf(QStringLiteral("/client/mod_vesk.zip1.0.0")), before);
}

} // namespace
