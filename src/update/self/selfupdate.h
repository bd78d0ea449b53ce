#pragma once
// The launcher's self-update: when the catalogue names a launcher whose digest differs from the
// running one's, it is downloaded with an update tool, checked against that digest, and a script
// started that replaces the launcher once it has ended and starts the new one.
#include "base/longwork.h"
#include "base/status.h"
#include "base/updateentry.h"
#include "update/self/replacescript.h"
#include "update/tools/outsideservices.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace vantor {

class TUpdateTool;

// Whether the launcher at `runningExe` must be replaced: its MD5 differs from `code` (letter
// case aside). An unreadable launcher file counts as different.
bool NeedSelfUpdate(const QString &code, const QString &runningExe);

// The start time of this process as /proc/self/stat counts it; empty where that is not known.
QString CurrentProcessStartTime();

// What a killed launcher or an interrupted replacement script leaves behind, removed at the next
// start. Only names the launcher makes, and only those untouched since `before` (a younger one
// may belong to a script still at work, or to another launcher sharing the folder):
//   in `tempFolder`: replacement scripts ("<32 hex digits>.sh" or ".bat") and unpack folders
//   ("<32 hex digits>"); when `ownTempFolder` (no other program writes there), also the
//   temporary files "tmp" + six letters or digits (downloads);
//   in `homeFolder` (not below it): files staged by a script, "<name>.new-<32 hex digits>".
// Links are never followed or removed. Returns the paths removed.
QStringList CleanLeftOvers(const QString &tempFolder, bool ownTempFolder, const QString &homeFolder,
                           const QDateTime &before);
// The same at start-up: platform::TempFolder(), which is the launcher's own unless it is the
// system's shared temporary folder, and what is older than an hour.
void CleanLeftOvers(const QString &homeFolder);

struct TSelfUpdateContext {
    TSelfUpdateEntry Entry; // TServerInfo::SelfUpdateEntry()
    QString HomePath;       // uHomePath
    QString RunningExe;     // the running launcher's full path (platform::ExecutablePath())
    qint64 Pid = 0;         // the running launcher's process id
    QNetworkAccessManager *Network = nullptr;
    // The status line (normal messages) and the current-file bar.
    std::function<void(TMessageType, const QString &)> Print;
    std::function<void(qint64 AllSize, qint64 APosition)> Progress;
    TOutsideServices Services = TOutsideServices::FromSettings();
    // Starts the script; tests replace it to look at the plan. Default: RunReplaceScript.
    std::function<TScriptStart(const TReplacePlan &plan)> RunScript;
};

// UpdateMySelf as long work. Start() runs the check and, when needed, the download and the script
// start; Finished follows once, from the event loop:
//   - succeeded with Replaced() true: the script runs and the application must end now
//     (ReplacementStarted came just before);
//   - succeeded with Replaced() false: nothing to do (the catalogue names no launcher, or the
//     running one matches its digest);
//   - failed, with the reason, when the kind has no tool, the download fails, the digest is
//     missing or the download does not match it, the file name is not a plain name, an archive
//     holds folders or files whose destination folder is missing, or the script cannot start.
// Whenever no script runs, everything downloaded is removed again. Progress is the download's.
class TSelfUpdate : public TLongWork {
    Q_OBJECT
public:
    explicit TSelfUpdate(TSelfUpdateContext context, QObject *parent = nullptr);
    ~TSelfUpdate() override;

    // The replacement script runs: the application must end.
    bool Replaced() const { return FReplaced; }
    // The plan handed to the script (valid once it runs).
    const TReplacePlan &Plan() const { return FPlan; }
    QString ScriptPath() const { return FScriptPath; }

signals:
    // The script runs; Finished follows.
    void ReplacementStarted();

protected:
    void Run() override;
    void StopWork() override;

private:
    void AfterDownload(bool ok, const QString &raised);
    void Install();
    // Ends the run: replaced, or not with the result (a success when there was nothing to do).
    void End(bool replaced, const TWorkResult &result);
    void Print(const QString &text);
    void DropTool(bool removeDownload);

    TSelfUpdateContext FContext;
    TUpdateEntry FEntry; // the stand-alone entry the tool works on
    std::unique_ptr<TUpdateTool> FTool;
    TReplacePlan FPlan;
    QString FScriptPath;
    bool FReplaced = false;
};

} // namespace vantor
