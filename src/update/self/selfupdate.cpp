/*
 * Drives the launcher's self-update as one piece of long work, and cleans up what earlier runs
 * left behind. Run checks the catalogue entry, builds a stand-alone update entry and a tool for
 * it, and asks the tool whether the running launcher's digest differs. If it does, Prepare and
 * DoDownload chain into AfterDownload and then Install. Install unpacks the download, maps each
 * source to a path under the home folder, checks the launcher's digest, fills FPlan and starts the
 * replacement script. Every way out goes through End, which drops the tool, emits
 * ReplacementStarted when replaced and finishes later.
 */
#include "update/self/selfupdate.h"

#include "base/trace.h"
#include "platform/paths.h"
#include "update/tools/md5file.h"
#include "update/tools/updatetool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace vantor {
namespace {

QString WithSlash(QString path)
{
    // Appends '/' only when it is missing, so 'C:/game' and 'C:/game/' both become 'C:/game/'
    // before file names are joined to it.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// LoginVerFile names a file beside the launcher, nothing else.
bool PlainFileName(const QString &name)
{
    // Rejects empty names, '.', '..' and anything holding either slash, so home + name cannot
    // point outside the home folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

} // namespace

QStringList CleanLeftOvers(const QString &tempFolder, bool ownTempFolder, const QString &homeFolder,
                           const QDateTime &before)
{
    QStringList removed;
    // Each sweep lists one folder, hidden and system entries included, and removes the entries
    // whose name matches and whose last change is before the cutoff; an empty folder path sweeps
    // nothing.
    const auto sweep = [&](const QString &folder, QDir::Filters filter, const QRegularExpression &name) {
        if (folder.isEmpty())
            return;
        const QFileInfoList list = QDir(folder).entryInfoList(filter | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &info : list) {
            // Links are skipped rather than followed, so a removal cannot reach through one; an
            // entry changed exactly at the cutoff still counts as too young.
            if (info.isSymLink() || !name.match(info.fileName()).hasMatch() || info.lastModified() >= before)
                continue;
            const QString path = info.absoluteFilePath();
            // Folders go with all their content; a failed removal is traced but left out of the
            // returned list.
            const bool gone = info.isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
            if (gone)
                removed << path;
            Trace(QStringLiteral("%1 left by an earlier run: %2").arg(gone ? QStringLiteral("removed") : QStringLiteral("cannot remove"), path));
        }
    };
    // The patterns take upper-case hex digits only, so names with lower-case hex digits are kept.
    sweep(tempFolder, QDir::Files, QRegularExpression(QStringLiteral("^[0-9A-F]{32}\\.(sh|bat)$")));
    sweep(tempFolder, QDir::Dirs, QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")));
    // The six-character temporary names are too generic to remove from a folder other programs
    // share.
    if (ownTempFolder)
        sweep(tempFolder, QDir::Files, QRegularExpression(QStringLiteral("^tmp[0-9A-Za-z]{6}$")));
    // Staged files directly in the home folder, such as a launcher name followed by '.new-' and 32
    // hex digits; subfolders are not searched.
    sweep(homeFolder, QDir::Files, QRegularExpression(QStringLiteral("^.+\\.new-[0-9A-F]{32}$")));
    return removed;
}

void CleanLeftOvers(const QString &homeFolder)
{
    const QString temp = platform::TempFolder();
    if (temp.isEmpty())
        return;
    // Compared as canonical paths, so a link to the system folder, or another spelling of it,
    // still counts as shared.
    const QString shared = QFileInfo(QDir::tempPath()).canonicalFilePath();
    const bool own = QFileInfo(temp).canonicalFilePath() != shared;
    // Anything changed within the last hour is kept, as it may belong to a script still at work.
    CleanLeftOvers(temp, own, homeFolder, QDateTime::currentDateTimeUtc().addSecs(-3600));
}

bool NeedSelfUpdate(const QString &code, const QString &runningExe)
{
    // Any mismatch between the expected digest and the running file's MD5 means the launcher must
    // be replaced.
    return !SameDigest(code, FileMD5(runningExe));
}

QString CurrentProcessStartTime()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    // When /proc/self/stat cannot be opened, the start time is unknown and comes back empty.
    if (!stat.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray line = stat.read(4096);
    // The command name in parentheses may hold blanks and parentheses; the fields after its last
    // closing parenthesis start with field 3, so the start time (field 22) is the 20th of them.
    const qsizetype close = line.lastIndexOf(") ");
    if (close < 0)
        return QString();
    // simplified also drops the trailing newline and any doubled blanks, so the split yields clean
    // fields; in 'pid (a) b) S 1 ...' the cut falls after 'b) ', and 'S' (field 3) becomes index
    // 0.
    const QList<QByteArray> fields = line.mid(close + 2).simplified().split(' ');
    return fields.size() >= 20 ? QString::fromLatin1(fields[19]) : QString();
}

TSelfUpdate::TSelfUpdate(TSelfUpdateContext context, QObject *parent) : TLongWork(parent), FContext(std::move(context))
{
}

TSelfUpdate::~TSelfUpdate()
{
    // A work destroyed while still running removes its download, as no script will move it.
    if (IsRunning())
        DropTool(true);
}

void TSelfUpdate::Print(const QString &text)
{
    // The text goes to the work's status line, and also out as a normal message when a printer is
    // set.
    SetStatusText(text);
    if (FContext.Print)
        FContext.Print(mtNormal, text);
}

void TSelfUpdate::Run()
{
    // Clears the previous run's outcome, so Replaced, Plan and ScriptPath never report an older
    // run.
    FReplaced = false;
    FPlan = TReplacePlan();
    FScriptPath.clear();
    const TSelfUpdateEntry &e = FContext.Entry;
    // With no launcher address there is nothing to do; this counts as success without replacement.
    if (e.LoginVerURL.isEmpty()) {
        End(false, TWorkResult::Success());
        Trace(QStringLiteral("self-update: no launcher address in the catalogue"));
        return;
    }
    Print(QStringLiteral("检查登陆器版本..."));
    // Without a digest the download could not be checked, and every start would update again.
    if (e.LoginVerMD5.isEmpty()) {
        End(false, TWorkResult::Failure(QStringLiteral("LoginVerMD5 is empty: a download could not be checked")));
        return;
    }
    if (!PlainFileName(e.LoginVerFile)) {
        End(false, TWorkResult::Failure(QStringLiteral("LoginVerFile \"%1\" is not a plain file name").arg(e.LoginVerFile)));
        return;
    }
    // The tool works on its own entry, filled from the catalogue's launcher fields; its Code is
    // the digest used both by the need check and after the download.
    FEntry = TUpdateEntry();
    FEntry.Url = e.LoginVerURL;
    FEntry.Zip = e.LoginVerZip;
    FEntry.UPKind = e.LoginVerKind;
    FEntry.FileName = e.LoginVerFile;
    FEntry.Code = e.LoginVerMD5;
    TToolMade made = TUpdateTool::CreateTool(FEntry, FContext.Network, FContext.Services);
    if (!made.Tool) {
        End(false, TWorkResult::Failure(made.Reason.isEmpty()
                                            ? QStringLiteral("no update tool for kind %1").arg(int(e.LoginVerKind))
                                            : made.Reason));
        return;
    }
    FTool = std::move(made.Tool);
    FTool->SetHomePath(FContext.HomePath);
    // The script moves the download later; what is not moved is removed in End.
    FTool->SetDeleteTempFile(false);
    connect(FTool.get(), &TUpdateTool::Progress, this, [this](const TUpdateEntry &, qint64 all, qint64 position) {
        // A total of zero or below is unknown and is passed on as -1.
        SetProgress(position, all > 0 ? all : -1);
        if (FContext.Progress)
            FContext.Progress(all, position);
    });
    connect(FTool.get(), &TUpdateTool::PrintText, this, [this](const TUpdateEntry &, const QString &t) { Print(t); });
    const QString running = FContext.RunningExe;
    // The tool's need check compares the entry's digest with the running launcher file. The path
    // is captured by value, so the callback does not read the context.
    FTool->SetCheckUpdateEvent(
        [running](const TUpdateEntry &entry, bool &need) { need = NeedSelfUpdate(entry.Code, running); });
    if (!FTool->CheckNeedUpdate()) {
        Trace(QStringLiteral("self-update: the running launcher matches LoginVerMD5"));
        End(false, TWorkResult::Success());
        return;
    }
    Print(QStringLiteral("开始下载登陆器..."));
    // Prepare runs first; when it completes it starts the download, whose result goes to
    // AfterDownload.
    FTool->Prepare(
        [this] { FTool->DoDownload([this](bool ok, const QString &raised) { AfterDownload(ok, raised); }); });
}

void TSelfUpdate::StopWork()
{
    DropTool(true);
}

void TSelfUpdate::AfterDownload(bool ok, const QString &raised)
{
    // A raised message wins over the flag, so a failure that comes with text keeps that text.
    if (!raised.isEmpty() || !ok) {
        End(false, TWorkResult::Failure(raised.isEmpty() ? QStringLiteral("the download failed") : raised));
        return;
    }
    Install();
}

void TSelfUpdate::Install()
{
    QStringList sources;
    // Unpacking fills sources with the files to be moved; if it fails, the run ends and the
    // download is removed.
    if (const TWorkResult extracted = FTool->ExtractFiles(sources); !extracted.Ok()) {
        End(false, extracted);
        return;
    }
    const QString home = WithSlash(FContext.HomePath);
    const QString extract = FTool->ExtractPath();
    QStringList destinations;
    if (FEntry.Zip) {
        // The script cannot put a folder in place, nor a file into a folder that does not exist:
        // such an archive is refused before anything is replaced.
        const std::vector<bool> &folders = FTool->FileIsFolder();
        for (qsizetype i = 0; i < sources.size(); ++i) {
            // Only indices covered by the tool's folder list are checked; a source beyond that
            // list is taken as a file.
            if (std::size_t(i) < folders.size() && folders[std::size_t(i)]) {
                End(false, TWorkResult::Failure(QStringLiteral("the launcher archive holds the folder %1").arg(sources[i])));
                return;
            }
            QString relative = sources[i];
            // Strips the first occurrence of the unpack folder from the source path: with extract
            // '/t/u/' and source '/t/u/bin/a.so', the destination becomes home + 'bin/a.so'.
            const qsizetype at = relative.indexOf(extract);
            if (at >= 0)
                relative.remove(at, extract.size());
            const QString destination = home + relative;
            // Refused when the destination's parent is not an existing folder, or when the
            // destination itself is a folder.
            if (!QFileInfo(QFileInfo(destination).absolutePath()).isDir() || QFileInfo(destination).isDir()) {
                End(false, TWorkResult::Failure(QStringLiteral("no folder for %1 from the launcher archive").arg(destination)));
                return;
            }
            destinations << destination;
        }
    } else {
        // A single download goes straight to home + the entry's file name.
        destinations << home + FEntry.FileName;
    }
    const QString newExe = home + FEntry.FileName;
    // Both lists are built in the same order, so the launcher's index in destinations is also its
    // index in sources.
    const qsizetype launcher = destinations.indexOf(newExe);
    if (launcher < 0) {
        End(false, TWorkResult::Failure(QStringLiteral("the launcher archive has no %1").arg(FEntry.FileName)));
        return;
    }
    // The digest is checked again on the unpacked launcher itself, so wrong archive content stops
    // the run before any script starts.
    const QString digest = FileMD5(sources[launcher]);
    if (!SameDigest(digest, FEntry.Code)) {
        End(false, TWorkResult::Failure(
                       QStringLiteral("the downloaded launcher's MD5 %1 is not LoginVerMD5 %2").arg(digest, FEntry.Code)));
        return;
    }
    Print(QStringLiteral("登陆器更新完成，请重新打开登陆器"));

    // The plan starts empty, so StagingSuffix stays unset and WriteReplaceScript falls back to its
    // GUID.
    FPlan = TReplacePlan();
    FPlan.OldExe = FContext.RunningExe;
    // The running launcher's file name inside the home folder; the script removes that file when
    // it is neither the new launcher's path nor a destination.
    FPlan.OldHomeExe = home + QFileInfo(FContext.RunningExe).fileName();
    FPlan.NewExe = newExe;
    FPlan.Destinations = destinations;
    FPlan.Sources = sources;
    FPlan.ExtractPath = extract;
    FPlan.TempFolder = platform::TempFolder();
    FPlan.Pid = FContext.Pid;
    // An empty start time tells the script that it is not known.
    FPlan.PidStartTime = CurrentProcessStartTime();
    FPlan.ExpectedMD5 = FEntry.Code;
    // A RunScript set by a test receives the plan in place of RunReplaceScript.
    const TScriptStart started = FContext.RunScript ? FContext.RunScript(FPlan) : RunReplaceScript(FPlan);
    if (!started.Ok()) {
        End(false, TWorkResult::Failure(started.Reason));
        return;
    }
    FScriptPath = started.ScriptPath;
    // Only this path ends the run as replaced, so the download stays for the script to move.
    End(true, TWorkResult::Success());
}

void TSelfUpdate::DropTool(bool removeDownload)
{
    if (!FTool)
        return;
    if (removeDownload) {
        // Nothing will move the download: it goes now.
        FTool->DeleteFile();
        const QString extract = FTool->ExtractPath();
        // The unpack folder is removed only for archives, and never when, with a trailing slash
        // added, it equals the temporary folder itself.
        if (FEntry.Zip && !extract.isEmpty() && WithSlash(extract) != platform::TempFolder())
            QDir(extract).removeRecursively();
    }
    // Disconnecting first keeps any late Progress or PrintText from reaching this object.
    FTool->disconnect(this);
    // This may run inside the tool's own callback: the tool goes once control is back in the loop.
    FTool.release()->deleteLater();
}

void TSelfUpdate::End(bool replaced, const TWorkResult &result)
{
    FReplaced = replaced;
    if (!result.Ok())
        Trace(QStringLiteral("self-update: %1").arg(result.Reason));
    // The download is removed unless a script now owns it.
    DropTool(!replaced);
    if (replaced)
        emit ReplacementStarted();
    // Finished is delivered later from the event loop, not from inside this call.
    FinishLater(result);
}

} // namespace vantor
