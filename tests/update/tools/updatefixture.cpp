/*
 * Starts one simulator per suite that serves a temporary folder of three generated files, then
 * gives each test a fresh home folder and outside services that point at that simulator.
 * SetUpTestSuite must run before SetUp, because SetUp reads the static sim_. The static members
 * stay shared until TearDownTestSuite deletes them. Run creates a tool from an entry and records
 * every signal it emits into a TToolRun. It then waits for Done and copies out the outcome and the
 * raised text.
 */
#include "updatefixture.h"

#include "common/testutil.h"

#include <QDir>
#include <QSignalSpy>

using namespace vantor;

// Shared by every test of the suite and null outside it, so SetUp's port check is the first thing
// to fail if the simulator could not start.
TSimProcess *UpdateFixture::sim_ = nullptr;
QTemporaryDir *UpdateFixture::files_ = nullptr;

namespace {
// Fills the bytes from a linear congruential sequence, so the same size and seed always give the
// same content and different seeds give different content.
QByteArray Pattern(int size, int seed)
{
    QByteArray b(size, '\0');
    // Mixing the seed before the first step makes seeds 1 and 2 start the sequence from different
    // states.
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // x >> 23 leaves nine bits, and the char conversion keeps the low eight of them (bits 23
        // to 30 of x).
        b[i] = char(x >> 23);
    }
    return b;
}
} // namespace

// The three files are 102400 bytes (100 * 1024), 9192 bytes (2 * 4096 + 1000) and empty. The
// simulator is started only after they are written, so it serves them from its first request.
void UpdateFixture::SetUpTestSuite()
{
    files_ = new QTemporaryDir;
    ASSERT_TRUE(files_->isValid());
    ASSERT_TRUE(testutil::WriteFile(FilePath("a.dat"), Pattern(100 * 1024, 1)));
    ASSERT_TRUE(testutil::WriteFile(FilePath("album.bin"), Pattern(2 * 4096 + 1000, 2)));
    ASSERT_TRUE(testutil::WriteFile(FilePath("empty.dat"), QByteArray()));
    sim_ = StartSuiteSimulator({QStringLiteral("--update-files"), files_->path()});
}

// The simulator is deleted before the folder it serves, and both pointers are reset so a later
// suite starts from null.
void UpdateFixture::TearDownTestSuite()
{
    delete sim_;
    sim_ = nullptr;
    delete files_;
    files_ = nullptr;
}

void UpdateFixture::SetUp()
{
    // A port of zero or less means the simulator is not listening. Stopping here avoids every
    // later request failing with a less clear message.
    ASSERT_GT(sim_->Port(), 0);
    ASSERT_TRUE(sim_->Reset());
    ASSERT_TRUE(home_.isValid());
    services_.NetDisk360Service = sim_->Base();
    services_.AlbumDetailUrl = sim_->Url(QStringLiteral("/picture/detail/"));
}

QString UpdateFixture::Home(const char *relative) const
{
    return QDir(home_.path()).filePath(QString::fromUtf8(relative));
}

QString UpdateFixture::FilePath(const char *name)
{
    return QDir(files_->path()).filePath(QString::fromUtf8(name));
}

QByteArray UpdateFixture::File(const char *name)
{
    return testutil::ReadFile(FilePath(name));
}

TUpdateEntry UpdateFixture::Entry(TupDownKind kind, const QString &url, const char *fileName, const char *path) const
{
    TUpdateEntry e;
    e.UPKind = kind;
    e.Url = url.startsWith(QLatin1Char('/')) ? sim_->Url(url) : url;
    e.FileName = QString::fromUtf8(fileName);
    e.Path = QString::fromUtf8(path);
    return e;
}

TToolRun UpdateFixture::Run(TUpdateEntry &entry, const std::function<void(const QString &text)> &onText)
{
    // The inner block destroys the tool before run is returned, so the lambdas that capture run
    // and onText by reference cannot be called after this function ends.
    TToolRun run;
    {
        std::unique_ptr<TUpdateTool> tool = std::move(TUpdateTool::CreateTool(entry, &nam_, services_).Tool);
        // Without a tool the returned run keeps its defaults: outcome None, no texts and zero
        // begins and ends.
        if (!tool) {
            ADD_FAILURE() << "no tool";
            return run;
        }
        tool->SetHomePath(home_.path());
        tool->SetResourcePath(QStringLiteral("Res\\"));
        // The temporary file name is taken before Download, so a test can later check what became
        // of that file.
        run.tempFile = tool->TempFileName();
        QObject::connect(tool.get(), &TUpdateTool::PrintText, [&run, &onText](const TUpdateEntry &, const QString &t) {
            run.texts << t;
            if (onText)
                onText(t);
        });
        QObject::connect(tool.get(), &TUpdateTool::Begin, [&run](const TUpdateEntry &) { ++run.begins; });
        QObject::connect(tool.get(), &TUpdateTool::End, [&run](const TUpdateEntry &) { ++run.ends; });
        QObject::connect(tool.get(), &TUpdateTool::Progress, [&run](const TUpdateEntry &, qint64 all, qint64 position) {
            run.progress << qMakePair(all, position);
        });
        QSignalSpy done(tool.get(), &TUpdateTool::Done);
        tool->Download();
        // A cycle that never emits Done fails the test after 30 seconds instead of hanging it, and
        // the outcome read after that is whatever the tool holds at that point.
        EXPECT_TRUE(done.wait(30000)) << "the cycle did not end";
        run.outcome = tool->Outcome();
        run.raised = tool->RaisedText();
    }
    return run;
}
