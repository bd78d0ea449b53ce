#pragma once
// One client package of the package run: downloaded with resume into the client folder, then
// unpacked there and its file names repaired.
//
// The package lives on the worker's thread and works through HTTP jobs of that thread's network
// manager; the unpacking runs on the same thread, between jobs. Stop() may come from any thread.
#include "net/http/httpjob.h"
#include "update/package/packagestate.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QFile;
class QNetworkAccessManager;

namespace vantor {

enum TFileType { ftBase, ftSelf, ftZip, ftRar, ft7z };

// What the package run needs from the rest of the launcher, handed over when the run starts.
struct TDownContext {
    QString ClientPath; // the client folder, with a trailing '/'
    QString WinUrl;     // the mirror address of the mod info (winURL)
    QString ResVer;     // the suffix of the package addresses (resVer)
    qint32 GMChannel = 0;
    qint32 GMNum = 0;
    QString SignKey;
    // The FileDescription of a file's version information ("" when it has none).
    std::function<QString(const QString &path)> FileDescription;
    // Rewrites the client's environment file in its reduced form; called only when it exists.
    std::function<void()> WriteReducedEnv;
    // Package downloads: the connect and stall limits only, no deadline (they may take long).
    http::THttpLimits DownloadLimits;
    // The version document: a document's deadline and a small size bound.
    http::THttpLimits DocumentLimits = [] {
        http::THttpLimits l = http::THttpLimits::Document();
        l.MaxBytes = 1024 * 1024;
        return l;
    }();
};

class TDownLoadFile : public QObject {
    Q_OBJECT
public:
    // `nam` must outlive the package.
    TDownLoadFile(const TDownContext &context, QNetworkAccessManager *nam, QObject *parent = nullptr);
    ~TDownLoadFile() override;

    // Download (with resume) and unpack, with retries. Emits Finished once it stops; FFinish tells
    // whether the package is in place. A transfer that fails counts as an attempt and the next one
    // resumes where the file ends; at most two transfers and two unpacks are made.
    void DownLoad();
    // Asks the package to stop (any thread): no further step starts, a running transfer is
    // aborted and a running unpack ends at its next block.
    void Stop();
    bool Stopped() const { return FStop.load(); }

    // Name repair after unpacking: a file name read in the ANSI code page although it was stored as
    // UTF-8 gets its real name back, and an executable described "game Module" becomes "Game.exe"
    // unless that name is taken. The launcher's own copies are left alone.
    static void ModifyExeFileName(const QString &Folder,
                                  const std::function<QString(const QString &)> &FileDescription);
    // The name a file gets back when its ANSI bytes are really UTF-8; the name itself otherwise.
    static QString RepairedName(const QString &name);

    TFileType FFileType = ftZip;
    QString FFileName; // shown in the progress text
    QString FFilePath; // the folder to unpack into, with a trailing '/'
    QString FFullName; // the package's local path
    QString FUrl;
    // The package's SHA-256 (hex) as the version document gives it; when set, a transfer whose
    // file does not match counts as failed and the file starts again from zero. Empty: unchecked.
    QString FSha256;
    bool FFinish = false;
    int FDownLoadCount = 0;
    bool FDownFinish = false;
    qint64 FWorkCountMax = 0;
    qint64 FWorkCountCur = 0;
    TDownLoadStep FDownLoadStep = dDownLoad;
    // The reason of the last failed transfer or unpack (tests, trace).
    QString FLastError;

signals:
    void Finished();
    void StepChanged(vantor::TDownLoadStep step);
    // Bytes of the whole file while downloading (also when a transfer continues a partial one),
    // percent while unpacking.
    void CountsChanged(qint64 cur, qint64 max);

private:
    void Next();
    void End();
    void HttpDownLoad();
    void OnTransferFinished(bool ok);
    bool UnZipFile();
    bool DigestMatches();
    void SetCounts(qint64 cur, qint64 max);

    void SetStep(TDownLoadStep step);

    TDownContext FContext;
    QNetworkAccessManager *FNam;
    std::atomic<bool> FStop{false};
    QPointer<http::THttpJob> FJob;
    std::unique_ptr<QFile> FFile;
    qint64 FResumedFrom = 0;
    bool FEnded = false;
};

// Whether the remote version is newer, part by part; an empty local version always is.
bool CheckVersionNeedUpate(const QString &LocalVersion, const QString &RemoteVersion);

} // namespace vantor
