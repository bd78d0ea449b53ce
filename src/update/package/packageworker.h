#pragma once
// TDownLoads: the package run's worker. It lives on its own thread with its own network manager
// and event loop: it decides which packages are needed (main package when the client has no
// Game.exe, patch when the version document announces a newer version), downloads and unpacks them
// one after the other and rewrites the client's environment file. It publishes its progress in a
// TUpgradeProgress and emits Done when its steps have ended (state 5).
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
    // `progress` must outlive the worker. Repair: take the main package even when Game.exe is there.
    TDownLoads(const TDownContext &context, TUpgradeProgress *progress, bool Repair = false);
    ~TDownLoads() override;

    // Runs the steps from the current state on the worker's own thread (call it there, e.g. through
    // a queued call once the thread runs). States other than 1 to 3 do nothing.
    void Execute();
    // Asks every package to stop (any thread).
    void Stop();

    // The queued packages (worker thread, or after the worker's thread has ended).
    const std::vector<std::unique_ptr<TDownLoadFile>> &Files() const { return FFileList; }

signals:
    // The steps have ended (state 5).
    void Done();

private:
    void DoStep();
    void GetUpgrade();
    void OnVersionFetched(bool ok);
    void QueuePatchAndGo(bool need);
    void DownLoadFiles(int from);
    void DoFinish();
    void Queue(const QString &fileName, bool traceVersion);
    void ToState(int state);

    TDownContext ctx_;
    TUpgradeProgress *progress_;
    bool FRepair;
    std::unique_ptr<QNetworkAccessManager> nam_;
    mutable QMutex listLock_; // the list grows on the worker's thread while Stop() may walk it
    std::vector<std::unique_ptr<TDownLoadFile>> FFileList;
    QPointer<http::THttpJob> versionJob_;
    QHash<QString, QString> digests_; // package file name -> SHA-256, from the version document
    std::atomic<bool> stop_{false};
};

} // namespace vantor
