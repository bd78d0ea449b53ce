#pragma once
// TDownLoads: the package run's worker. It lives on its own thread with its own network manager
// and event loop: it decides which packages are needed (main package when the client has no
// Game.exe, patch when the version document announces a newer version), downloads and unpacks them
// one after the other and rewrites the client's environment file. Everything it has to say leaves
// it as signals of its own thread; the run (packagerun.h) receives them queued on the GUI thread.
#include "update/package/downloadfile.h"
#include "update/package/packagestate.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>
#include <vector>

class QNetworkAccessManager;

namespace vantor {

namespace package {
inline constexpr char kMainPackage[] = "mod_vesk.zip";
inline constexpr char kPatchPackage[] = "mod_vesk_patch.zip";
inline constexpr char kVersionDocument[] = "mod_vesk_version.txt";
inline constexpr char kGameExe[] = "Game.exe";
inline constexpr char kEnvFile[] = "env.json";
} // namespace package

class TDownLoads : public QObject {
    Q_OBJECT
public:
    // Repair: take the main package even when Game.exe is there.
    explicit TDownLoads(const TDownContext &context, bool Repair = false);
    ~TDownLoads() override;

    // Runs the steps on the worker's own thread (call it there, e.g. through a queued call once
    // the thread runs). A worker runs its steps once; a second call does nothing.
    void Execute();
    // Asks every package to stop (any thread).
    void Stop();

    // The queued packages (worker thread, or after the worker's thread has ended).
    const std::vector<std::unique_ptr<TDownLoadFile>> &Files() const { return FFileList; }

signals:
    void StatusChanged(const QString &text);
    void StateChanged(const vantor::TPackageState &state);
    // Bytes while downloading, percent while unpacking, of the current package.
    void CountsChanged(qint64 cur, qint64 max);
    // A package could not be put in place, and why.
    void PackageFailed(const QString &fileName, const QString &why);
    // The steps have ended.
    void Done();

private:
    void DoStep();
    void GetUpgrade();
    void OnVersionFetched(bool ok);
    void DownLoadFiles(int from);
    void DoFinish();
    void Queue(const QString &fileName, bool traceVersion);
    void ToPhase(TPackagePhase phase);
    void SetCurrent(int index, const QString &fileName);
    void ClearCurrent();
    void PublishState() { emit StateChanged(FState); }

    TDownContext FContext;
    bool FRepair;
    bool FExecuted = false;
    TPackageState FState;
    std::unique_ptr<QNetworkAccessManager> FNam;
    mutable QMutex FListLock; // the list grows on the worker's thread while Stop() may walk it
    std::vector<std::unique_ptr<TDownLoadFile>> FFileList;
    QPointer<http::THttpJob> FVersionJob;
    QHash<QString, QString> FDigests; // package file name -> SHA-256, from the version document
    std::atomic<bool> FStop{false};
};

} // namespace vantor
