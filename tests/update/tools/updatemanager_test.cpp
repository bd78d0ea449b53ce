// The update manager's walk and the two flows, against the simulator's hostings on 127.0.0.1.
#include "updatefixture.h"

#include "common/testutil.h"
#include "update/tools/updatemanager.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSignalSpy>

using namespace vantor;

namespace {

// The full-width colon (U+FF1A) that separates an action from a file name in the flows' texts.
const QChar kColon(0xFF1A);
// The closing texts carry the "N:" or "E:" prefix that Context's Print adds, so they compare
// directly with messages_.
const QString kSysDone = QStringLiteral("N:关键更新已完成,可以进入游戏了");
const QString kBgDone = QStringLiteral("N:所有后台文件更新完成...");
const QString kBroken = QStringLiteral("E:更新异常...");

// Builds a notice as the flows print it. For example, Text("正在检查", "a.dat") is "N:正在检查" + U+FF1A +
// "a.dat".
QString Text(const char *what, const QString &name)
{
    return QStringLiteral("N:") + QString::fromUtf8(what) + kColon + name;
}

// Records what the flows show; progress only as a count.
class TFakeBars : public IUpdateBars {
public:
    void ResetOverall(int maximum) override
    {
        calls << QStringLiteral("reset %1").arg(maximum);
        overallMax = maximum;
        overall = 0;
    }
    void FileBegin() override { calls << QStringLiteral("file begin"); }
    // Progress is only counted, because its values depend on transfer chunking.
    void Progress(qint64, qint64) override { ++progress; }
    void ItemBegin(qint64 all) override { calls << QStringLiteral("item begin %1").arg(all); }
    // Both an item end and a file end advance overall, so an album with one item adds two.
    void ItemEnd() override
    {
        calls << QStringLiteral("item end");
        ++overall;
    }
    void FileEnd() override
    {
        calls << QStringLiteral("file end");
        ++overall;
    }

    QStringList calls;
    int progress = 0;
    // -1 means ResetOverall was never called, which is how a flow that showed nothing can be
    // recognised.
    int overallMax = -1;
    int overall = 0;
};

class UpdateFlows : public UpdateFixture {
protected:
    TUpdateFlowContext Context(std::vector<TUpdateEntry> entries)
    {
        TUpdateFlowContext c;
        c.Entries = std::move(entries);
        c.ResFolder = QStringLiteral("Res\\");
        c.HomePath = home_.path();
        c.Network = &nam_;
        c.Services = services_;
        c.Bars = &bars_;
        // Errors are prefixed "E:" and every other message type "N:", so one list keeps both kinds
        // in order.
        c.Print = [this](TMessageType t, const QString &text) {
            messages_ << (t == mtError ? QStringLiteral("E:") : QStringLiteral("N:")) + text;
        };
        return c;
    }
    // Runs a flow (or a sequence of them) to its end.
    TWorkResult RunFlow(TLongWork &flow)
    {
        QSignalSpy done(&flow, &TLongWork::Finished);
        flow.Start();
        EXPECT_TRUE(done.wait(60000)) << "the flow did not end";
        EXPECT_FALSE(flow.IsRunning());
        EXPECT_EQ(done.size(), 1);
        return flow.Result();
    }
    // Takes the entry by value, so one Entry(...) call can be reused with different types without
    // changing the original.
    TUpdateEntry With(TUpdateEntry e, TutDownType type, bool enable = true)
    {
        e.DownType = type;
        e.Enable = enable;
        return e;
    }

    TFakeBars bars_;
    QStringList messages_;
};

TEST_F(UpdateFlows, SystemWalkSkipsDisabledEntriesAndSurvivesFtpAndUnknownKinds)
{
    TUpdateEntry unknown = Entry(TupDownKind(7), QStringLiteral("/updates/files/a.dat"), "k.dat", "");
    TUpdateFlow flow(Context({
                         With(Entry(dkHttp, QStringLiteral("/updates/files/a.dat"), "a.dat", "Data"), dtSystem),
                         With(Entry(dkHttp, QStringLiteral("/updates/files/a.dat"), "off.dat", "Data"), dtSystem, false),
                         With(Entry(dkFtp, QStringLiteral("ftp://127.0.0.1/f.dat"), "f.dat", ""), dtSystem),
                         With(unknown, dtSystem),
                         With(Entry(dkHttp, QStringLiteral("/updates/files/a.dat"), "bg.dat", ""), dtBackground),
                         With(Entry(dkAlbum, QStringLiteral("/album/album.bin"), "album.bin", "$\\Pics"), dtSystem),
                     }),
                     dtSystem);
    // CountOf counts the disabled entry too: a.dat, off.dat, ftp, kind 7 and album make 5. The
    // background entry is not counted.
    EXPECT_EQ(flow.CountOf(dtSystem), 5);
    EXPECT_TRUE(RunFlow(flow).Ok());
    // Progress counts the enabled entries of the flow's type.
    EXPECT_EQ(flow.Done(), 4);
    EXPECT_EQ(flow.Total(), 4);

    // The disabled entry never gets a file begin. The kind 7 entry gets a begin and an end but
    // prints no text.
    EXPECT_EQ(bars_.calls, (QStringList{"reset 5", "file begin", "file end",                     // a.dat
                                        "file begin", "file end",                                // ftp
                                        "file begin", "file end",                                // kind 7
                                        "file begin", "item begin 3", "item end", "file end"})); // album
    // The disabled entry counts for the maximum but is never processed; the album advances twice.
    EXPECT_EQ(bars_.overallMax, 5);
    // One each for a.dat, ftp and kind 7, plus two for the album's item and file, makes 5, which
    // matches the maximum.
    EXPECT_EQ(bars_.overall, 5);
    EXPECT_GT(bars_.progress, 0);
    EXPECT_EQ(messages_, (QStringList{Text("正在检查", "a.dat"), Text("正在更新", "a.dat"), Text("更新完成", "a.dat"),
                                      Text("正在检查", "f.dat"), Text("正在更新", "f.dat"), Text("更新失败", "f.dat"),
                                      Text("正在检查", "album.bin"), Text("正在更新", "album.bin"),
                                      Text("更新完成", "album.bin"), kSysDone}));
    EXPECT_EQ(testutil::ReadFile(Home("Data/a.dat")), File("a.dat"));
    // The album's path "$\\Pics" is resolved under the resource folder "Res\\", giving Res/Pics.
    EXPECT_EQ(testutil::ReadFile(Home("Res/Pics/album.bin")), File("album.bin"));
    EXPECT_FALSE(QFileInfo::exists(Home("Data/off.dat")));
    // The background entry belongs to the other flow, so this walk never fetched it.
    EXPECT_FALSE(QFileInfo::exists(Home("bg.dat")));
}

TEST_F(UpdateFlows, AFailingEntryDoesNotStopTheWalk)
{
    // The simulator answers 404 for the album's first picture, so the album fails partway through.
    ASSERT_TRUE(sim_->SetFault(QStringLiteral("/album/pictures/album.bin/0.bmp"), {{"status", 404}}));
    TUpdateFlow flow(Context({
                         With(Entry(dkAlbum, QStringLiteral("/album/album.bin"), "album.bin", ""), dtBackground),
                         With(Entry(dkHttp, QStringLiteral("/updates/files/missing.dat"), "m.dat", ""), dtBackground),
                         With(Entry(dkHttp, QStringLiteral("/updates/files/a.dat"), "a.dat", ""), dtBackground),
                     }),
                     dtBackground);
    EXPECT_TRUE(RunFlow(flow).Ok()) << "an entry's failure is not the flow's";
    // The album raised (no closing text of its own), the missing file failed, the last one came.
    EXPECT_EQ(messages_,
              (QStringList{Text("正在检查", "album.bin"), Text("正在更新", "album.bin"), Text("正在检查", "m.dat"),
                           Text("正在更新", "m.dat"), Text("更新失败", "m.dat"), Text("正在检查", "a.dat"),
                           Text("正在更新", "a.dat"), Text("更新完成", "a.dat"), kBgDone}));
    // The three file ends are album.bin, m.dat and a.dat. The album's missing item end is why the
    // count stops at 3.
    EXPECT_EQ(bars_.overall, 3) << "three file ends; the album began its item but never ended it";
    EXPECT_EQ(testutil::ReadFile(Home("a.dat")), File("a.dat"));
}

TEST_F(UpdateFlows, AnEntryThatClimbsOutEndsWithItsErrorAndTheWalkGoesOn)
{
    // Its target is a device that never ends: looked at before the folder rule, the need test
    // would digest it for ever. Other names outside the folder must not be probed either.
    const QString code = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    // The climb out goes through the file name. viaFolder reaches the same device through the path
    // instead.
    TUpdateEntry zero = Entry(dkHttp, QStringLiteral("/updates/files/a.dat"), "../../../../../../../../dev/zero", "");
    zero.Code = code;
    TUpdateEntry viaFolder = Entry(dkHttp, QStringLiteral("/updates/files/a.dat"), "zero", "..\\..\\..\\..\\..\\..\\dev");
    viaFolder.Code = code;
    // A file beside the home folder (named after it, so parallel runs do not meet).
    const QByteArray beside = "../" + QFileInfo(home_.path()).fileName().toUtf8() + "-outside.dat";
    TUpdateEntry outsideFile = Entry(dkHttp, QStringLiteral("/updates/files/a.dat"), beside.constData(), "");
    ASSERT_TRUE(testutil::WriteFile(Home(beside.constData()), "not ours"));
    // Whether a file outside exists must not show in what the launcher fetches.
    const QByteArray missing = "../" + QFileInfo(home_.path()).fileName().toUtf8() + "-missing.dat";
    TUpdateEntry missingFile = Entry(dkHttp, QStringLiteral("/updates/files/a.dat"), missing.constData(), "");
    // Each of the four entries outside the home folder prints only its checking line. It ends
    // without a failure text, without a fetch and without touching the file it names.
    TUpdateFlow flow(Context({
                         With(zero, dtSystem),
                         With(viaFolder, dtSystem),
                         With(outsideFile, dtSystem),
                         With(missingFile, dtSystem),
                         With(Entry(dkHttp, QStringLiteral("/updates/files/a.dat"), "a.dat", "Data"), dtSystem),
                     }),
                     dtSystem);
    RunFlow(flow);
    // The file beside the home folder is removed before the checks, so it is gone even if an
    // expectation fails.
    QFile::remove(Home(beside.constData()));
    EXPECT_EQ(messages_, (QStringList{Text("正在检查", zero.FileName), Text("正在检查", "zero"),
                                      Text("正在检查", outsideFile.FileName), Text("正在检查", missingFile.FileName),
                                      Text("正在检查", "a.dat"),
                                      Text("正在更新", "a.dat"), Text("更新完成", "a.dat"), kSysDone}));
    // All five entries still end their file, so the walk goes on to a.dat after the rejected ones.
    EXPECT_EQ(bars_.overall, 5);
    EXPECT_EQ(testutil::ReadFile(Home("Data/a.dat")), File("a.dat"));
    EXPECT_FALSE(QFileInfo::exists(Home(missing.constData())));
    // The single hit is a.dat's own fetch. The hit count would show it if any entry outside had
    // fetched anything.
    EXPECT_EQ(sim_->HitsOf(QStringLiteral("/updates/files/a.dat")), 1) << "nothing fetched for the entries outside";
}

// The start-up's two flows as steps of one sequence.
TEST_F(UpdateFlows, StartupStepsRunOnlyTheFlowsThatHaveEntries)
{
    // types lists the entries' download types in order. closing lists the flows' closing texts
    // expected in the order printed.
    struct Case {
        const char *name;
        std::vector<TutDownType> types;
        QStringList closing;
    };
    // Entries of type dtDownIfNeed belong to neither flow. In "both, system first", the entries
    // are listed background first, yet the system flow closes first.
    const Case cases[] = {
        {"no entries", {}, {}},
        {"only fetched when needed", {dtDownIfNeed}, {}},
        {"system only", {dtSystem}, {kSysDone}},
        {"background only", {dtBackground}, {kBgDone}},
        {"both, system first", {dtBackground, dtSystem}, {kSysDone, kBgDone}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TUpdateEntry> entries;
        for (TutDownType t : c.types)
            entries.push_back(With(Entry(dkFtp, QStringLiteral("ftp://127.0.0.1/x"), "x", ""), t));
        messages_.clear();
        // The bars and messages are reset for each case, so the "nothing shown" check sees only
        // that case's calls.
        bars_ = TFakeBars();
        TWorkSequence flows(TUpdateFlow::StartupSteps(Context(entries)));
        EXPECT_TRUE(RunFlow(flows).Ok());
        // Both steps report a result even when a flow has no entries. Such a step ends at once and
        // shows nothing.
        EXPECT_EQ(flows.StepResults().size(), 2u);
        QStringList closing;
        for (const QString &m : std::as_const(messages_))
            if (m == kSysDone || m == kBgDone)
                closing << m;
        EXPECT_EQ(closing, c.closing);
        if (c.closing.isEmpty()) {
            EXPECT_TRUE(messages_.isEmpty());
            EXPECT_TRUE(bars_.calls.isEmpty());
        }
    }
}

TEST_F(UpdateFlows, NoTemporaryFileBreaksTheWalkOff)
{
    // A file stands where the temporary folder's parent would be made.
    const QByteArray tmp = qgetenv("XDG_CACHE_HOME");
    ASSERT_TRUE(testutil::WriteFile(Home("a-file"), "x"));
    // A regular file stands where the cache folder's parent would be, so the tool cannot create
    // its temporary file.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(Home("a-file/cache")));
    TUpdateFlow flow(Context({
                         With(Entry(dkHttp, QStringLiteral("/updates/files/a.dat"), "a.dat", ""), dtSystem),
                         With(Entry(dkHttp, QStringLiteral("/updates/files/a.dat"), "b.dat", ""), dtSystem),
                     }),
                     dtSystem);
    const TWorkResult result = RunFlow(flow);
    if (tmp.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", tmp);
    EXPECT_EQ(result.State, TWorkState::Failed);
    EXPECT_TRUE(result.Reason.startsWith(QStringLiteral("no temporary file"))) << result.Reason.toStdString();
    EXPECT_EQ(messages_, QStringList{kBroken});
    // The walk stops inside the first entry, right after its file begin, so it neither ends that
    // file nor starts b.dat.
    EXPECT_EQ(bars_.calls, (QStringList{"reset 2", "file begin"})) << "the later entry is not processed";
    // No hit shows that the failure happened before any request was sent.
    EXPECT_EQ(sim_->HitsOf(QStringLiteral("/updates/files/a.dat")), 0);
}

TEST_F(UpdateFlows, TheManagerWorksOnItsOwnCopyAndReleasesEachTool)
{
    std::vector<TUpdateEntry> entries{
        With(Entry(dkBAIDUNetDisk, QStringLiteral("/netdisk/baidu/s/a.dat"), "a.dat", ""), dtSystem)};
    // The manager takes its own copy of entries, which is why the caller's vector still holds the
    // unresolved link at the end.
    TUpdateManager manager(entries, dtSystem, &nam_);
    manager.SetHomePath(home_.path());
    manager.SetServices(services_);
    int begins = 0;
    int ends = 0;
    QObject::connect(&manager, &TUpdateManager::FileBegin, [&] {
        ++begins;
        // ActiveItem is already null when FileBegin is emitted, so a slot cannot reach the tool
        // that is starting.
        EXPECT_EQ(manager.ActiveItem(), nullptr);
    });
    QObject::connect(&manager, &TUpdateManager::FileEnd, [&] { ++ends; });
    QSignalSpy finished(&manager, &TLongWork::Finished);
    manager.Start();
    // Start returns while the work is still running, so the result is read only after Finished.
    EXPECT_TRUE(manager.IsRunning());
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(manager.Result().Ok());
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(manager.ActiveItem(), nullptr);
    EXPECT_FALSE(manager.IsRunning());
    // The resolved link went into the manager's entry, not into the caller's.
    EXPECT_EQ(manager.Entries().at(0).Url, sim_->Url(QStringLiteral("/updates/files/a.dat")));
    EXPECT_EQ(entries.at(0).Url, sim_->Url(QStringLiteral("/netdisk/baidu/s/a.dat")));
}

} // namespace
