/*
 * Implements the worker as a chain of phases. Execute creates the network manager; DoStep
 * dispatches on FState.Phase; each phase ends in ToPhase, which publishes the state and runs the
 * next step, until Done emits Done. GetUpgrade queues the main package when needed and fetches the
 * version document. OnVersionFetched decides on the patch, records the digests and moves on.
 * DownLoadFiles handles one package at a time and continues from that package's Finished signal.
 * FFileList is shared with Stop on other threads under FListLock, and FStop is the atomic flag
 * checked between steps.
 */
#include "update/package/packageworker.h"

#include "base/trace.h"
#include "platform/wholefile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>

namespace vantor {

namespace {
// Reads of the local copy of the version document are cut off at 1 MiB, the same bound
// DocumentLimits puts on the remote one.
constexpr qint64 kMaxVersionDocument = 1024 * 1024;

// The packages' SHA-256 digests the version document may carry: {"sha256": {"<package file
// name>": "<64 hex digits>", ...}}. Anything else in that member is ignored.
QHash<QString, QString> DigestsOf(const QByteArray &json)
{
    QHash<QString, QString> out;
    // Text that is not JSON gives a null document whose object() is empty, so a malformed document
    // gives an empty map rather than an error.
    const QJsonObject digests = QJsonDocument::fromJson(json).object().value(QLatin1String("sha256")).toObject();
    for (auto it = digests.begin(); it != digests.end(); ++it) {
        const QString hex = it.value().toString();
        static const QRegularExpression kHex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
        // An entry that is not exactly 64 hex digits is dropped, which leaves that package's
        // FSha256 empty and its download unchecked.
        if (kHex.match(hex).hasMatch())
            out.insert(it.key(), hex);
    }
    return out;
}

// The "version" member as text (operators write it as a string, some as a number); nullopt when
// the text is not a JSON object.
std::optional<QString> VersionOf(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonValue v = doc.object().value(QLatin1String("version"));
    if (v.isString())
        return v.toString();
    // QString::number(double) uses six significant digits, so 3 becomes "3" and 1.2345678 becomes
    // "1.23457".
    if (v.isDouble())
        return QString::number(v.toDouble());
    // A JSON object without a usable "version" gives an empty string, not nullopt, so it is
    // compared as a version.
    return QString();
}
} // namespace

TDownLoads::TDownLoads(const TDownContext &context, bool Repair) : FContext(context), FRepair(Repair)
{
    // The registration lets TPackageState travel through the queued connections to the run.
    qRegisterMetaType<TPackageState>();
}

TDownLoads::~TDownLoads()
{
    // The jobs go before the network manager they run on.
    delete FVersionJob.data();
    {
        // The packages are freed under the lock because Stop may be walking the list from another
        // thread; they hold FNam as a raw pointer, so they go before it.
        QMutexLocker l(&FListLock);
        FFileList.clear();
    }
    FNam.reset();
}

void TDownLoads::Execute()
{
    if (FExecuted)
        return;
    FExecuted = true;
    // The manager is created here rather than in the constructor: the constructor runs on the GUI
    // thread before moveToThread, and a manager belongs to the thread it is created on.
    FNam = std::make_unique<QNetworkAccessManager>(); // on the worker's own thread
    PublishState();
    DoStep();
}

void TDownLoads::Stop()
{
    // The flag is set before the list is walked, so Queue, which checks it under the same lock,
    // stops any package added after this point.
    FStop.store(true);
    {
        QMutexLocker l(&FListLock);
        for (const auto &f : FFileList)
            f->Stop();
    }
    // The version job is touched only on the worker's thread; the lambda is queued to this object,
    // which lives there.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (FVersionJob)
                FVersionJob->Abort(QStringLiteral("stopped"));
        },
        Qt::QueuedConnection);
}

void TDownLoads::ToPhase(TPackagePhase phase)
{
    FState.Phase = phase;
    PublishState();
    // When no asynchronous wait is involved, phases follow each other within one call stack
    // through ToPhase and DoStep.
    if (phase == TPackagePhase::Done)
        emit Done();
    else
        DoStep();
}

void TDownLoads::SetCurrent(int index, const QString &fileName)
{
    FState.HasCurrent = true;
    FState.CurrentIndex = index;
    FState.FileName = fileName;
    FState.Step = dDownLoad;
    PublishState();
}

void TDownLoads::ClearCurrent()
{
    FState.HasCurrent = false;
    PublishState();
}

void TDownLoads::DoStep()
{
    // A stop seen between steps goes straight to Done, which skips DoFinish and its environment
    // file.
    if (FStop.load()) {
        ToPhase(TPackagePhase::Done);
        return;
    }
    switch (FState.Phase) {
    case TPackagePhase::GetUpgrade:
        GetUpgrade();
        break;
    case TPackagePhase::DownLoad:
        // Every package is walked from index 0; packages whose FFinish is already set are skipped
        // in the loop.
        DownLoadFiles(0);
        break;
    case TPackagePhase::Finish:
        DoFinish();
        break;
    case TPackagePhase::Done:
        break;
    }
}

void TDownLoads::Queue(const QString &fileName, bool traceVersion)
{
    // FNam exists only after Execute, so packages can be queued only from the steps.
    auto f = std::make_unique<TDownLoadFile>(FContext, FNam.get());
    connect(f.get(), &TDownLoadFile::StepChanged, this, [this](TDownLoadStep step) {
        FState.Step = step;
        PublishState();
    });
    connect(f.get(), &TDownLoadFile::CountsChanged, this, &TDownLoads::CountsChanged);
    f->FFileType = ftZip;
    f->FFileName = fileName;
    f->FFullName = FContext.ClientPath + fileName;
    f->FFilePath = FContext.ClientPath;
    f->FUrl = FContext.WinUrl + fileName + FContext.ResVer;
    Trace(QStringLiteral(" sFileName ") + f->FFileName);
    Trace(QStringLiteral(" sFullName ") + f->FFullName);
    // When the main package is queued, the version document has not arrived yet, so its digest is
    // usually empty here; OnVersionFetched assigns it afterwards.
    f->FSha256 = FDigests.value(fileName);
    if (traceVersion)
        Trace(QStringLiteral(" ver ") + FContext.ResVer);
    Trace(QStringLiteral(" sUrl ") + f->FUrl);
    Trace(QStringLiteral(" sFilePath ") + f->FFilePath);
    QMutexLocker l(&FListLock);
    // Under the lock, a Stop that runs at the same time either finds this package in the list or
    // has already set the flag seen here.
    if (FStop.load())
        f->Stop();
    FFileList.push_back(std::move(f));
    FState.FileCount = int(FFileList.size());
    PublishState();
}

void TDownLoads::GetUpgrade()
{
    emit StatusChanged(QStringLiteral("正在取得更新信息..."));
    // The main package is queued when Game.exe is missing or a repair was asked for; FRepair is
    // cleared so that only this pass forces it.
    if (!QFileInfo::exists(FContext.ClientPath + QLatin1String(package::kGameExe)) || FRepair) {
        FRepair = false;
        // A package left by an earlier run may be of an older version: it is fetched anew.
        const QString full = FContext.ClientPath + QLatin1String(package::kMainPackage);
        if (QFileInfo::exists(full)) {
            Trace(QStringLiteral("删除文件1 ") + full);
            QFile::remove(full);
        }
        Queue(QLatin1String(package::kMainPackage), true);
        Trace(QStringLiteral(" GetUpgrade down main package "));
    }
    const QString url = FContext.WinUrl + QLatin1String(package::kVersionDocument);
    Trace(QStringLiteral(" GetUpgrade ") + url);
    auto *job = new http::THttpJob(FNam.get(), this);
    FVersionJob = job;
    job->SetLimits(FContext.DocumentLimits);
    // The reply is read through FVersionJob in OnVersionFetched, not through the captured result.
    connect(job, &http::THttpJob::Finished, this, [this](const TWorkResult &r) { OnVersionFetched(r.Ok()); });
    job->Get(QNetworkRequest{QUrl(url)});
}

void TDownLoads::OnVersionFetched(bool ok)
{
    http::THttpJob *job = FVersionJob.data();
    // Clearing the pointer first makes the abort queued by Stop find no job once the fetch has
    // ended.
    FVersionJob = nullptr;
    const QByteArray body = job && ok ? job->TakeBody() : QByteArray();
    if (job) {
        if (!ok)
            Trace(QStringLiteral("获取版本信息失败 %1").arg(job->Result().Reason));
        // deleteLater is used because this code runs inside the job's own Finished signal.
        job->deleteLater();
    }
    bool need = false;
    // A failed fetch or an empty body leaves need false: no patch is queued, but a main package
    // already queued still goes ahead.
    if (ok && !body.isEmpty()) {
        const std::optional<QString> remote = VersionOf(body);
        if (!remote) {
            Trace(QStringLiteral("版本信息不是JSON"));
        } else {
            const QString localFile = FContext.ClientPath + QLatin1String(package::kVersionDocument);
            Trace(QStringLiteral(" sFileName ") + localFile);
            QString local;
            QFile f(localFile);
            if (f.exists() && f.open(QIODevice::ReadOnly)) {
                // A copy that cannot be read as a version document counts as no copy, so a damaged
                // copy cannot hold the client back for good.
                const std::optional<QString> v = VersionOf(f.read(kMaxVersionDocument));
                if (v)
                    local = *v;
                else
                    Trace(QStringLiteral("本地版本信息无法读取 %1").arg(localFile));
                f.close();
            }
            // An empty local version always counts as older, so a missing or unreadable copy leads
            // to the patch being queued.
            need = CheckVersionNeedUpate(local, *remote);
            FDigests = DigestsOf(body);
            QMutexLocker l(&FListLock);
            // The digests are applied to the packages queued before the document arrived, such as
            // the main package, under the lock Stop also takes.
            for (const auto &f : FFileList)
                f->FSha256 = FDigests.value(f->FFileName);
            QString why;
            // A failed write is only traced; the decision on the patch stands.
            if (!platform::WriteFileWhole(localFile, body, &why))
                Trace(QStringLiteral("保存版本信息失败 %1 %2").arg(localFile, why));
        }
    }
    if (need) {
        Trace(QStringLiteral(" GetUpgrade down small package "));
        const QString full = FContext.ClientPath + QLatin1String(package::kPatchPackage);
        // A patch left by an earlier run is removed so its download starts from zero rather than
        // resuming an older file.
        if (QFileInfo::exists(full)) {
            Trace(QStringLiteral("删除文件2 ") + full);
            QFile::remove(full);
        }
        Queue(QLatin1String(package::kPatchPackage), false);
    }
    bool empty;
    {
        QMutexLocker l(&FListLock);
        empty = FFileList.empty();
    }
    // With nothing queued, the DownLoad phase is skipped.
    if (empty) {
        ClearCurrent();
        ToPhase(TPackagePhase::Finish);
    } else {
        ToPhase(TPackagePhase::DownLoad);
    }
}

void TDownLoads::DownLoadFiles(int from)
{
    if (from == 0)
        emit StatusChanged(QStringLiteral("正在下载更新软件..."));
    // Only one package is started per call: the loop returns after DownLoad, and the package's
    // Finished continues at i + 1. With two packages where the first is already in place, the
    // first pass skips it and starts the second.
    for (int i = from; i < int(FFileList.size()) && !FStop.load(); ++i) {
        TDownLoadFile *f = FFileList[size_t(i)].get();
        SetCurrent(i, f->FFileName);
        // The progress is reset for each package before its own counts arrive.
        emit CountsChanged(0, 0);
        if (f->FFinish)
            continue;
        connect(
            f, &TDownLoadFile::Finished, this,
            [this, f, i] {
                // The player is told which package is missing and why, not only the trace.
                if (!f->FFinish && !FStop.load())
                    emit PackageFailed(f->FFileName, f->FLastError.isEmpty() ? QStringLiteral("?") : f->FLastError);
                DownLoadFiles(i + 1);
            },
            Qt::SingleShotConnection);
        f->DownLoad();
        return;
    }
    // Reached when every package has been handled or a stop ended the loop.
    ClearCurrent();
    ToPhase(TPackagePhase::Finish);
}

void TDownLoads::DoFinish()
{
    emit StatusChanged(QStringLiteral("更新完成..."));
    Trace(QStringLiteral("更新完成 %1").arg(FContext.ClientPath));
    if (QFileInfo::exists(FContext.ClientPath + QLatin1String(package::kEnvFile))) {
        Trace(QStringLiteral(" StartInOne channel %1").arg(FContext.GMChannel));
        Trace(QStringLiteral(" StartInOne gm %1").arg(FContext.GMNum));
        // The key itself is not written to the trace.
        Trace(QStringLiteral("\t signkey %1").arg(FContext.SignKey.isEmpty() ? QString() : QStringLiteral("***")));
        // WriteReducedEnv is optional in the context and is skipped when it is not set.
        if (FContext.WriteReducedEnv)
            FContext.WriteReducedEnv();
    }
    ToPhase(TPackagePhase::Done);
}

} // namespace vantor
