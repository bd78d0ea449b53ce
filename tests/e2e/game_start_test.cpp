// From the start button to a running client, in process: the controller with a window of the
// skin's controls against the real operator simulator on 127.0.0.1 (catalogue, login gate,
// account service); the client is the stand-in vantor-game-stub in a folder whose path has spaces.
#include "account/accountclient.h"
#include "app/clientapp.h"
#include "gui/prompter.h"
#include "common/simprocess.h"
#include "common/testutil.h"
#include "gui/controls.h"
#include "gui/mainform.h"
#include "gui/treeview.h"
#include "install/clientfolder.h"
#include "launch/clientenv.h"
#include "net/gate/serverlink.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantor;

namespace {

TEST(GameStart, TheStartButtonStartsTheClientWithTheChosenServerDisplayAndLogin)
{
    TSimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({}, &error)) << error.toStdString();
    QTemporaryDir tmp;
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", tmp.filePath(QStringLiteral("cache")).toLocal8Bit());

    // The client folder, with the stand-in as its game.
    const QString client = tmp.filePath(QStringLiteral("My Games/客户端 目录")) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(client));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VANTOR_BINARY_DIR "/bin/vantor-game-stub"), client + "Game.exe"));
    // The player's own places: the folder remembered for channel 7 is this client folder, and the
    // desktop entry goes to a desktop of the test's own.
    qputenv("XDG_CONFIG_HOME", tmp.filePath(QStringLiteral("config")).toLocal8Bit());
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("config"))));
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("Desktop"))));
    ASSERT_TRUE(testutil::WriteFile(tmp.filePath(QStringLiteral("config/user-dirs.dirs")),
                                    "XDG_DESKTOP_DIR=\"" + tmp.filePath(QStringLiteral("Desktop")).toUtf8() + "\"\n"));
    ASSERT_TRUE(WriteRegPath(QString::fromLatin1(clientfolder::kRegistryKey), QStringLiteral("Path7"), client));
    const QString report = tmp.filePath(QStringLiteral("report.json"));
    qputenv("VANTOR_GAME_REPORT", report.toLocal8Bit());

    TExecutableStructure record;
    record.sTitle = QStringLiteral("game-start");
    record.ServerListURL = sim.Url(QStringLiteral("/modinfo.json"));
    record.nGMChannel = 7;
    struct TBoxes : TBoxPrompter {
        QStringList texts;
        void Tell(QWidget *, QMessageBox::Icon, const QString &, const QString &text) override { texts << text; }
    } prompter;
    QStringList &boxes = prompter.texts;
    auto app = std::make_unique<TuClientApp>(record, &prompter);
    app->Account()->SetBaseUrl(sim.Base());
    TMainPresenter &presenter = app->Presenter();

    // The start button reaches the presenter through the window, as in the launcher.
    auto *main = new TMainForm(&presenter, nullptr, &app->State());
    main->LoadFromSkinStream(QByteArrayView());
    // The demo's update entries land beside "the launcher": here, the test's own folder.
    app->State().uHomePath = tmp.path() + QLatin1Char('/');
    TBoundControls controls;
    controls.TreeView = new TuTreeView(main);
    controls.ResolutionCombobox = new TuResolutionCombobox(main);
    controls.EditID = new TuIDEdit(main);
    controls.EditPW = new TuPWEdit(main);
    controls.StartBtton = new TuStartBtton(main);
    controls.StartBtton->resize(100, 30);
    controls.LoginExchange = new TLoginExchange(main);
    SetWindowApplication(main, &presenter);
    presenter.AttachMainForm(main, controls);
    controls.LoginExchange->SetCheck(true); // password mode
    presenter.SetLoginPasswd();
    main->show();

    // The start-up flow finds the client folder, fills the tree and, once its package run (which
    // finds no mirror here) has ended, asks for the first connection, which the splash window's
    // timer makes; the player picks a resolution and types the demo account.
    presenter.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->State().AutoConnectPending; }, 30000));
    EXPECT_EQ(app->State().ClientPath, client);
    QTreeWidgetItem *node = controls.TreeView->currentItem();
    ASSERT_NE(node, nullptr);
    const QString serverName = node->text(0);
    presenter.ConnectSelectedServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->Link()->Connected() && !app->Link()->NeedTokenID(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controls.StartBtton->isEnabled(); }, 5000));
    controls.ResolutionCombobox->setCurrentIndex(4); // "1366x768"
    presenter.ResolutionComboboxChange(controls.ResolutionCombobox);
    controls.EditID->setText(QStringLiteral("demo"));
    controls.EditPW->setText(QStringLiteral("demo1234"));

    QTest::mouseClick(controls.StartBtton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->Terminating(); }, 20000))
        << "the launcher ends after the start; boxes: " << boxes.join('|').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(report); }, 20000));
    const QJsonObject got = QJsonDocument::fromJson(testutil::ReadFile(report)).object();
    ASSERT_FALSE(got.contains(QStringLiteral("error"))) << got.value("error").toString().toStdString();

    const QJsonObject start = got.value(QStringLiteral("startRecord")).toObject();
    EXPECT_TRUE(serverName.startsWith(start.value(QStringLiteral("SelectedServerName")).toString()));
    EXPECT_EQ(start.value(QStringLiteral("SelectedServerAddress")).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(start.value(QStringLiteral("SelectedServerPort")).toInt(), app->Link()->Port());
    const QJsonObject env = got.value(QStringLiteral("env")).toObject();
    EXPECT_EQ(env.value(QStringLiteral("resolution")).toString(), QStringLiteral("1366x768"));
    EXPECT_EQ(env.value(QStringLiteral("user_name")).toString(), QStringLiteral("demo"));
    EXPECT_FALSE(env.value(QStringLiteral("token")).toString().isEmpty());
    EXPECT_EQ(env.value(QStringLiteral("channel")).toInt(), 7);
    EXPECT_EQ(got.value(QStringLiteral("workingDirectory")).toString() + QLatin1Char('/'), client);
    // env.json in the client folder says the same.
    const auto written = ReadEnvFile(client + QStringLiteral("env.json"));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->value(QStringLiteral("user_name")).toString(), QStringLiteral("demo"));

    delete main;
    app.reset();
    qunsetenv("VANTOR_GAME_REPORT");
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("TMPDIR");
    qputenv("XDG_CACHE_HOME", savedCache);
}

} // namespace
