// The Windows half against the system itself (under Wine in the cross build): the registry, shell
// links, the instance window, process starts and the batch script that replaces files.
#include "platform/codepage.h"
#include "platform/machine.h"
#include "platform/movefile.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

using namespace platform;

namespace {
// Wine is slow to start a process on a loaded machine: the deadline is only there so a broken
// start ends the test at all.
constexpr int kProcessMs = 120000;

QString HelperPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/" PLATFORM_HELPER);
}

QStringList ReadLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList Values(const QStringList &lines, const QString &prefix)
{
    QStringList out;
    for (const QString &l : lines)
        if (l.startsWith(prefix))
            out << l.mid(prefix.size());
    return out;
}

// A folder with a space and Chinese characters in its name, as client folders have.
class WinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Copies of the helper program find its libraries beside the tests through the search path.
        const QString here = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
        const QString path = qEnvironmentVariable("PATH");
        if (!path.startsWith(here + QLatin1Char(';')))
            qputenv("PATH", (here + QLatin1Char(';') + path).toLocal8Bit());
        root_ = dir_.filePath(QStringLiteral("游戏 目录"));
        ASSERT_TRUE(QDir().mkpath(root_));
    }
    QString Root(const QString &name = QString()) const { return name.isEmpty() ? root_ : root_ + QLatin1Char('/') + name; }
    QTemporaryDir dir_;
    QString root_;
};
} // namespace

// The client folder's mark as the launcher keeps it, in the real registry, read back both through
// the wrapper and the plain API.
TEST(WinRegistry, ValuesLandInTheSystemRegistry)
{
    const QString key = QStringLiteral("\\SOFTWARE\\VantorTest%1\\ExePath").arg(::GetCurrentProcessId());
    const QString value = QStringLiteral("C:\\游戏 目录\\GameClient3\\");
    for (const RegistryRoot root : {RegistryRoot::CurrentUser, RegistryRoot::LocalMachine}) {
        SCOPED_TRACE(int(root));
        Registry reg(root);
        EXPECT_TRUE(reg.FileName().isEmpty());
        EXPECT_FALSE(reg.KeyExists(key));
        EXPECT_EQ(reg.ReadString(key, QStringLiteral("Path3")), QString());
        ASSERT_TRUE(reg.WriteString(key, QStringLiteral("Path3"), value));
        EXPECT_TRUE(reg.KeyExists(key));
        EXPECT_TRUE(reg.ValueExists(key, QStringLiteral("path3"))); // names ignore case
        EXPECT_EQ(reg.ReadString(key.mid(1).toLower(), QStringLiteral("Path3")), value);

        wchar_t raw[512] = {};
        DWORD size = sizeof raw;
        const std::wstring sub = key.mid(1).toStdWString();
        ASSERT_EQ(::RegGetValueW(root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE,
                                 sub.c_str(), L"Path3", RRF_RT_REG_SZ, nullptr, raw, &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(QString::fromWCharArray(raw), value);

        ASSERT_TRUE(reg.DeleteValue(key, QStringLiteral("Path3")));
        EXPECT_FALSE(reg.ValueExists(key, QStringLiteral("Path3")));
        const std::wstring top = QStringLiteral("SOFTWARE\\VantorTest%1").arg(::GetCurrentProcessId()).toStdWString();
        ::RegDeleteTreeW(root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, top.c_str());
    }
}

TEST_F(WinTest, ShellLinkIsMadeAndReadBack)
{
    const QString link = Root(QStringLiteral("传奇.lnk"));
    ShellLinkInfo made;
    made.target = Root(QStringLiteral("传奇.exe"));
    made.workingDirectory = Root();
    made.description = QStringLiteral("传奇");
    made.iconPath = made.target;
    QString error;
    ASSERT_EQ(CreateShellLink(link, made, &error), ShellResult::Done) << error.toStdString();
    QFile f(link);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(4), QByteArray("\x4C\x00\x00\x00", 4)); // the shell link header size
    f.close();
    ShellLinkInfo read;
    ASSERT_TRUE(ReadShellLink(link, &read));
    EXPECT_EQ(read.target.compare(made.target, Qt::CaseInsensitive), 0) << read.target.toStdString();
    EXPECT_EQ(read.workingDirectory.compare(made.workingDirectory, Qt::CaseInsensitive), 0);
    EXPECT_EQ(read.description, made.description);
    EXPECT_EQ(read.iconIndex, 0);
    EXPECT_FALSE(ReadShellLink(Root(QStringLiteral("missing.lnk")), &read));
}

// A later start, in a process of its own, finds the first one's window by class and title and
// has it raise its splash window; another title finds nothing.
TEST(WinSingleInstance, ALaterStartFindsTheFirstsWindow)
{
    const QString name = QStringLiteral("_Vantor_LOGIN_测试 %1").arg(::GetCurrentProcessId());
    SingleInstance first(name);
    int raised = 0;
    first.SetRaiseHandler([&] { ++raised; });
    ASSERT_TRUE(first.Claim());
    const std::wstring title = name.toStdWString();
    HWND window = ::FindWindowW(L"TSplashForm_Login_Vantorix", title.c_str());
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(::IsWindowVisible(window));

    const struct {
        const char *what;
        QString name;
        int exitCode;
    } cases[] = {{"same title", name, 3}, {"other title", name + QStringLiteral(" 2"), 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QProcess later;
        later.start(HelperPath(), {QStringLiteral("instance"), c.name});
        ASSERT_TRUE(later.waitForStarted(kProcessMs));
        // The first instance answers while the later one runs: keep its messages flowing.
        QTRY_VERIFY_WITH_TIMEOUT(later.state() == QProcess::NotRunning, kProcessMs);
        EXPECT_EQ(later.exitCode(), c.exitCode);
    }
    QTRY_COMPARE_WITH_TIMEOUT(raised, 1, kProcessMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(raised, 1) << "only the start with the same title asks";
}

// The client starts in its folder with one argument; a space and Chinese characters in the path
// change nothing, and the program reads its command line back in the ANSI code page.
TEST_F(WinTest, ProcessStartsWithItsCommandLineAndFolder)
{
    const QString program = Root(QStringLiteral("客户端 Game.exe"));
    ASSERT_TRUE(QFile::copy(HelperPath(), program));
    const QString report = Root(QStringLiteral("报告.txt"));
    const QStringList arguments{QStringLiteral("args"), report, QStringLiteral("中文 参数"),
                                QStringLiteral("say \"hi\"\\"), QStringLiteral("QUJD+/==")};
    qint64 pid = 0;
    ASSERT_EQ(StartDetachedProcess(program, arguments, Root(), &pid), 0);
    EXPECT_GT(pid, 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(report), kProcessMs);
    const QStringList lines = ReadLines(report);
    const QStringList wide = Values(lines, QStringLiteral("w="));
    ASSERT_EQ(wide.size(), arguments.size() + 1);
    EXPECT_EQ(QDir::fromNativeSeparators(wide[0]), program);
    EXPECT_EQ(wide.mid(1), arguments);
    EXPECT_EQ(QDir::fromNativeSeparators(Values(lines, QStringLiteral("cwd=")).value(0)).compare(Root(), Qt::CaseInsensitive),
              0);
    // With the Chinese code page the narrow arguments are the GBK bytes of the text.
    if (Values(lines, QStringLiteral("acp=")).value(0) == QLatin1String("936")) {
        const QStringList narrow = Values(lines, QStringLiteral("a="));
        ASSERT_EQ(narrow.size(), wide.size());
        EXPECT_EQ(QByteArray::fromHex(narrow[3].toLatin1()), ToAnsi(QStringLiteral("中文 参数")));
    }
}

TEST_F(WinTest, AFailedStartGivesTheSystemsErrorNumber)
{
    const QString helper = Root(QStringLiteral("helper.exe"));
    ASSERT_TRUE(QFile::copy(HelperPath(), helper));
    const QString text = Root(QStringLiteral("not a program.exe"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain text, not a program");
    f.close();
    const struct {
        const char *what;
        QString program;
        QString folder;
        int error;
    } cases[] = {
        {"missing program", Root(QStringLiteral("Game.exe")), Root(), ERROR_FILE_NOT_FOUND},
        {"missing folder", helper, Root(QStringLiteral("missing")), ERROR_DIRECTORY},
        {"not a program", text, Root(), ERROR_BAD_EXE_FORMAT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        qint64 pid = 0;
        EXPECT_EQ(StartDetachedProcess(c.program, {QStringLiteral("args"), Root(QStringLiteral("x"))}, c.folder, &pid),
                  c.error);
        EXPECT_FALSE(SystemErrorText(c.error).isEmpty());
    }
}

// The self-update's script in its own form: it waits until the old file can be deleted, moves the
// new one into place, starts the program and deletes itself, all without a window.
TEST_F(WinTest, HiddenBatchScriptReplacesAFileAndDeletesItself)
{
    const QString target = Root(QStringLiteral("登陆器.exe"));
    const QString source = Root(QStringLiteral("tmp下载.tmp"));
    const QString report = Root(QStringLiteral("started.txt"));
    const QString helper = Root(QStringLiteral("helper.exe"));
    ASSERT_TRUE(QFile::copy(HelperPath(), helper));
    for (const auto &[path, bytes] : {std::pair{target, QByteArray("old")}, {source, QByteArray("new")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const auto n = [](const QString &p) { return QLatin1Char('"') + QDir::toNativeSeparators(p) + QLatin1Char('"'); };
    // The script names itself as %0: put in after the paths are.
    const QString text = QStringLiteral(":DeleteDest0\r\ndel %1\r\nif exist %1 goto DeleteDest0\r\n"
                                        ":moveFile0\r\nmove %2 %1\r\nif exist %2 goto moveFile0\r\n"
                                        "%3 args %4\r\n")
                             .arg(n(target), n(source), n(helper), n(report)) +
                         QStringLiteral("del %0\r\n");
    const QString script = Root(QStringLiteral("替换 script.bat"));
    QFile s(script);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write(ToAnsi(text));
    s.close();

    qint64 pid = 0;
    ASSERT_EQ(RunHiddenScript(script, TempFolder(), &pid), 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(report) && !QFileInfo::exists(script), kProcessMs);
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(source));
}

TEST_F(WinTest, MoveReplacesAnExistingFile)
{
    const QString from = Root(QStringLiteral("新.dat"));
    const QString to = Root(QStringLiteral("旧.dat"));
    for (const auto &[path, bytes] : {std::pair{from, QByteArray("new")}, {to, QByteArray("old")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    ASSERT_TRUE(MoveFileReplace(from, to));
    QFile t(to);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(from));
    QString error;
    EXPECT_FALSE(MoveFileReplace(from, to, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(WinSystem, PathsNamesAndTicksComeFromTheSystem)
{
    const QString exe = ExecutablePath();
    EXPECT_TRUE(exe.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive));
    EXPECT_TRUE(QFileInfo(exe).isFile());
    EXPECT_FALSE(exe.contains(QLatin1Char('\\')));
    const QString temp = TempFolder();
    EXPECT_TRUE(temp.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(temp).isDir());
    EXPECT_FALSE(temp.contains(QLatin1Char('~'))) << "the long form";
    const QString device = DeviceName();
    EXPECT_FALSE(device.isEmpty());
    EXPECT_LE(device.size(), 15);
    const quint32 a = TickCount();
    ::Sleep(20);
    EXPECT_NE(TickCount(), a);
}

// The firewall is the system's to refuse (no rights, no service); asking never takes the
// launcher down and always gives one of the answers the caller traces.
TEST(WinFirewall, AskingGivesAnAnswer)
{
    QString detail;
    const ShellResult r = AddFirewallApplication(QStringLiteral("VantorTest"), ExecutablePath(), &detail);
    EXPECT_NE(r, ShellResult::Unsupported);
    if (r == ShellResult::Failed)
        EXPECT_FALSE(detail.isEmpty());
    std::printf("firewall: %d %s\n", int(r), qPrintable(detail));
}
