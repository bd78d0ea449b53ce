#pragma once
// What the package worker publishes for the display: the run's state, the status text, the
// package being processed and the counts of its current step. The worker writes, the GUI thread
// reads a snapshot every 30 ms; the counts are single atomic words, the texts sit behind a mutex.
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>

namespace vantor {

// The run's states. 4 is never produced; 5 ends the worker; 6 is set by the display.
enum TUpgradeState {
    usGetUpgrade = 1, // fetch the upgrade information
    usDownLoad = 2,   // download the queued packages
    usFinish = 3,     // finish
    usWorkerDone = 5, // the worker's steps have ended
    usClosed = 6,     // the display has shown the end and freed the worker
};

enum TDownLoadStep { dDownLoad, dMoveFile, dUnZipFile, dInOne };

struct TUpgradeSnapshot {
    int State = usGetUpgrade;
    QString Status;
    bool HasCurrent = false; // a package is being processed
    int CurrentIndex = 0;
    QString FileName; // of the current package
    TDownLoadStep Step = dDownLoad;
    qint64 WorkCountCur = 0; // bytes while downloading, percent while unpacking
    qint64 WorkCountMax = 0;
    int FileCount = 0; // packages queued
    // Packages the run could not put in place, each "<file name>: <why>", in queue order.
    QStringList Failures;
};

class TUpgradeProgress {
public:
    TUpgradeProgress() = default;
    TUpgradeProgress(const TUpgradeProgress &) = delete;
    TUpgradeProgress &operator=(const TUpgradeProgress &) = delete;

    int State() const { return state_.load(); }
    void SetState(int s) { state_.store(s); }

    void SetStatus(const QString &text)
    {
        QMutexLocker l(&lock_);
        status_ = text;
    }
    QString Status() const
    {
        QMutexLocker l(&lock_);
        return status_;
    }

    // The package being processed; cleared before the run moves on to its finish.
    void SetCurrent(int index, const QString &fileName)
    {
        QMutexLocker l(&lock_);
        hasCurrent_ = true;
        currentIndex_ = index;
        fileName_ = fileName;
    }
    void ClearCurrent()
    {
        QMutexLocker l(&lock_);
        hasCurrent_ = false;
    }

    void SetStep(TDownLoadStep step) { step_.store(step); }
    void SetCounts(qint64 cur, qint64 max)
    {
        max_.store(max);
        cur_.store(cur);
    }
    void SetCur(qint64 cur) { cur_.store(cur); }
    void SetFileCount(int n) { fileCount_.store(n); }
    void AddFailure(const QString &fileName, const QString &why)
    {
        QMutexLocker l(&lock_);
        failures_ << QStringLiteral("%1: %2").arg(fileName, why);
    }

    TUpgradeSnapshot Snapshot() const
    {
        TUpgradeSnapshot s;
        s.State = state_.load();
        {
            QMutexLocker l(&lock_);
            s.Status = status_;
            s.HasCurrent = hasCurrent_;
            s.CurrentIndex = currentIndex_;
            s.FileName = fileName_;
            s.Failures = failures_;
        }
        s.Step = TDownLoadStep(step_.load());
        s.WorkCountCur = cur_.load();
        s.WorkCountMax = max_.load();
        s.FileCount = fileCount_.load();
        return s;
    }

private:
    std::atomic<int> state_{usGetUpgrade};
    mutable QMutex lock_;
    QString status_;
    bool hasCurrent_ = false;
    int currentIndex_ = 0;
    QString fileName_;
    QStringList failures_;
    std::atomic<int> step_{dDownLoad};
    std::atomic<qint64> cur_{0};
    std::atomic<qint64> max_{0};
    std::atomic<int> fileCount_{0};
};

} // namespace vantor
