/*
 * Runs one client update as a state machine: Execute creates the network manager if absent, and
 * DoStep dispatches on the state held by progress_. GetUpgrade queues the main package when needed
 * and fetches the version document; OnVersionFetched compares versions, records digests, saves the
 * document and may queue the patch package. DownLoadFiles fetches the queued files one after
 * another, and DoFinish writes the reduced environment before Done is emitted. Stop uses an atomic
 * flag, the list lock and a queued call.
 */
#include "update/downloads.h"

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
// Only this much of the saved local version document is read back.
constexpr qint64 kMaxVersionDocument = 1024 * 1024;

// The packages' SHA-256 digests the version document may carry: {"sha256": {"<package file
// name>": "<64 hex digits>", ...}}. Anything else in that member is ignored.
QHash<QString, QString> DigestsOf(const QByteArray &json)
{
    QHash<QString, QString> out;
    // Any failure along this chain (not JSON, no sha256 member, not an object) gives an empty
    // object, so no digests are returned.
    const QJsonObject digests = QJsonDocument::fromJson(json).object().value(QLatin1String("sha256")).toObject();
    for (auto it = digests.begin(); it != digests.end(); ++it) {
        const QString hex = it.value().toString();
        // Entries whose value is not exactly 64 hex digits are dropped; keys keep their case.
        static const QRegularExpression kHex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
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
    // Only isObject decides the outcome; the parse error itself is not used.
    const QJsonValue v = doc.object().value(QLatin1String("version"));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble());
    // An absent or other-typed member gives empty text, not nullopt, so the document is still
    // saved and its digests used.
    return QString();
}
} // namespace

TDownLoads::TDownLoads(const TDownContext &context, TUpgradeProgress *progress, bool Repair)
    : ctx_(context), progress_(progress), FRepair(Repair)
{
}

// Clearing FFileList destroys the file downloads, which hold nam_, before nam_ itself is reset.
TDownLoads::~TDownLoads()
{
    // The jobs go before the network manager they run on.
    delete versionJob_.data();
    {
        QMutexLocker l(&listLock_);
        FFileList.clear();
    }
    nam_.reset();
}

void TDownLoads::Execute()
{
    if (!nam_)
        nam_ = std::make_unique<QNetworkAccessManager>(); // on the worker's own thread
    DoStep();
}

void TDownLoads::Stop()
{
    // Set before anything else, so a file queued from now on is stopped in Queue and the next
    // DoStep ends the run.
    stop_.store(true);
    {
        QMutexLocker l(&listLock_);
        for (const auto &f : FFileList)
            f->Stop();
    }
    // Queued, so the version job is aborted on the thread this object lives in, not the caller's.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (versionJob_)
                versionJob_->Abort(QStringLiteral("stopped"));
        },
        Qt::QueuedConnection);
}

void TDownLoads::ToState(int state)
{
    progress_->SetState(state);
    // Any state other than usWorkerDone continues at once, so steps chain by direct calls.
    if (state == usWorkerDone)
        emit Done();
    else
        DoStep();
}

void TDownLoads::DoStep()
{
    // Relies on usWorkerDone ordering after the working states; a run already at or past it is not
    // ended twice, so Done is not emitted again.
    if (stop_.load() && progress_->State() < usWorkerDone) {
        ToState(usWorkerDone);
        return;
    }
    switch (progress_->State()) {
    case usGetUpgrade:
        GetUpgrade();
        break;
    case usDownLoad:
        DownLoadFiles(0);
        break;
    case usFinish:
        DoFinish();
        break;
    default:
        break; // one run per process: a later start finds the run over and does nothing
    }
}

void TDownLoads::Queue(const QString &fileName, bool traceVersion)
{
    auto f = std::make_unique<TDownLoadFile>(ctx_, nam_.get(), progress_);
    f->FFileType = ftZip;
    f->FFileName = fileName;
    f->FFullName = ctx_.ClientPath + fileName;
    f->FFilePath = ctx_.ClientPath;
    // ResVer is appended to the URL as is, after the file name.
    f->FUrl = ctx_.WinUrl + fileName + ctx_.ResVer;
    Trace(QStringLiteral(" sFileName ") + f->FFileName);
    Trace(QStringLiteral(" sFullName ") + f->FFullName);
    // Empty until the version document arrives; OnVersionFetched refreshes it for files queued
    // earlier.
    f->FSha256 = digests_.value(fileName);
    if (traceVersion)
        Trace(QStringLiteral(" ver ") + ctx_.ResVer);
    Trace(QStringLiteral(" sUrl ") + f->FUrl);
    Trace(QStringLiteral(" sFilePath ") + f->FFilePath);
    QMutexLocker l(&listLock_);
    // Checked under the lock Stop also takes, so a file queued during a stop cannot miss it.
    if (stop_.load())
        f->Stop();
    FFileList.push_back(std::move(f));
    progress_->SetFileCount(int(FFileList.size()));
}

void TDownLoads::GetUpgrade()
{
    progress_->SetStatus(QStringLiteral("正在取得更新信息..."));
    if (!QFileInfo::exists(ctx_.ClientPath + QLatin1String(package::kGameExe)) || FRepair) {
        // Cleared so a repair request queues the main package in this run only.
        FRepair = false;
        // A package left by an earlier run may be of an older version: it is fetched anew.
        const QString full = ctx_.ClientPath + QLatin1String(package::kMainPackage);
        if (QFileInfo::exists(full)) {
            Trace(QStringLiteral("删除文件1 ") + full);
            QFile::remove(full);
        }
        Queue(QLatin1String(package::kMainPackage), true);
        Trace(QStringLiteral(" GetUpgrade down main package "));
    }
    const QString url = ctx_.WinUrl + QLatin1String(package::kVersionDocument);
    Trace(QStringLiteral(" GetUpgrade ") + url);
    auto *job = new http::THttpJob(nam_.get(), this);
    versionJob_ = job;
    job->SetLimits(ctx_.DocumentLimits);
    connect(job, &http::THttpJob::Finished, this, [this](const TWorkResult &r) { OnVersionFetched(r.Ok()); });
    job->Get(QNetworkRequest{QUrl(url)});
}

void TDownLoads::OnVersionFetched(bool ok)
{
    http::THttpJob *job = versionJob_.data();
    // Cleared first so a later Stop finds no job to abort.
    versionJob_ = nullptr;
    const QByteArray body = job && ok ? job->TakeBody() : QByteArray();
    if (job) {
        if (!ok)
            Trace(QStringLiteral("获取版本信息失败 %1").arg(job->Result().Reason));
        job->deleteLater();
    }
    bool need = false;
    // Comparing, digests and saving happen only for a non-empty body that parses as an object;
    // otherwise need stays false and only files already queued are fetched.
    if (ok && !body.isEmpty()) {
        const std::optional<QString> remote = VersionOf(body);
        if (!remote) {
            Trace(QStringLiteral("版本信息不是JSON"));
        } else {
            const QString localFile = ctx_.ClientPath + QLatin1String(package::kVersionDocument);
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
            // For example local 1.2.3 against remote 1.3.0: second parts 2 < 3, so the patch is
            // needed; an empty local version always asks for it.
            need = CheckVersionNeedUpate(local, *remote);
            digests_ = DigestsOf(body);
            QMutexLocker l(&listLock_);
            // Files queued before the document arrived, such as the main package, get their
            // digests here; a name with no entry gets an empty digest.
            for (const auto &f : FFileList)
                f->FSha256 = digests_.value(f->FFileName);
            QString why;
            // Written whether or not a patch is needed.
            if (!platform::WriteFileWhole(localFile, body, &why))
                Trace(QStringLiteral("保存版本信息失败 %1 %2").arg(localFile, why));
        }
    }
    if (need) {
        Trace(QStringLiteral(" GetUpgrade down small package "));
        const QString full = ctx_.ClientPath + QLatin1String(package::kPatchPackage);
        if (QFileInfo::exists(full)) {
            Trace(QStringLiteral("删除文件2 ") + full);
            QFile::remove(full);
        }
        Queue(QLatin1String(package::kPatchPackage), false);
    }
    bool empty;
    {
        QMutexLocker l(&listLock_);
        empty = FFileList.empty();
    }
    // With nothing queued the download state is skipped.
    if (empty) {
        progress_->ClearCurrent();
        ToState(usFinish);
    } else {
        ToState(usDownLoad);
    }
}

void TDownLoads::DownLoadFiles(int from)
{
    if (from == 0)
        progress_->SetStatus(QStringLiteral("正在下载更新软件..."));
    // One file at a time: starting a file returns from here, and its Finished handler resumes the
    // loop at i + 1.
    for (int i = from; i < int(FFileList.size()) && !stop_.load(); ++i) {
        TDownLoadFile *f = FFileList[size_t(i)].get();
        progress_->SetCurrent(i, f->FFileName);
        progress_->SetCounts(0, 0);
        // Files already finished are passed over.
        if (f->FFinish)
            continue;
        connect(
            f, &TDownLoadFile::Finished, this,
            [this, f, i] {
                // The player is told which package is missing and why, not only the trace.
                if (!f->FFinish && !stop_.load())
                    progress_->AddFailure(f->FFileName, f->LastError.isEmpty() ? QStringLiteral("?") : f->LastError);
                DownLoadFiles(i + 1);
            },
            Qt::SingleShotConnection);
        f->DownLoad();
        return;
    }
    progress_->ClearCurrent();
    ToState(usFinish);
}

void TDownLoads::DoFinish()
{
    progress_->SetStatus(QStringLiteral("更新完成..."));
    Trace(QStringLiteral("更新完成 %1").arg(ctx_.ClientPath));
    // The environment steps run only when the env file exists in the client folder; an empty
    // WriteReducedEnv is skipped.
    if (QFileInfo::exists(ctx_.ClientPath + QLatin1String(package::kEnvFile))) {
        Trace(QStringLiteral(" StartInOne channel %1").arg(ctx_.GMChannel));
        Trace(QStringLiteral(" StartInOne gm %1").arg(ctx_.GMNum));
        // The key itself is not written to the trace.
        Trace(QStringLiteral("\t signkey %1").arg(ctx_.SignKey.isEmpty() ? QString() : QStringLiteral("***")));
        if (ctx_.WriteReducedEnv)
            ctx_.WriteReducedEnv();
    }
    ToState(usWorkerDone);
}

} // namespace vantor
