#include "update/package/downloadfile.h"

#include "archive/archive.h"
#include "base/trace.h"
#include "platform/codepage.h"
#include "platform/fileops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>

#include <nettle/sha2.h>

namespace vantor {

namespace {
constexpr char kGameExe[] = "Game.exe";
constexpr char16_t kLauncherDescription[] = u"游戏登陆器";
constexpr char kGameDescription[] = "game Module";
constexpr int kMaxRedirects = 5;
} // namespace

TDownLoadFile::TDownLoadFile(const TDownContext &context, QNetworkAccessManager *nam, QObject *parent)
    : QObject(parent), FContext(context), FNam(nam)
{
}

TDownLoadFile::~TDownLoadFile()
{
    delete FJob.data(); // aborts a running transfer without a signal
}

void TDownLoadFile::SetCounts(qint64 cur, qint64 max)
{
    FWorkCountCur = cur;
    FWorkCountMax = max;
    emit CountsChanged(cur, max);
}

void TDownLoadFile::SetStep(TDownLoadStep step)
{
    FDownLoadStep = step;
    emit StepChanged(step);
}

void TDownLoadFile::Stop()
{
    FStop.store(true);
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (FJob)
                FJob->Abort(QStringLiteral("stopped"));
        },
        Qt::QueuedConnection);
}

void TDownLoadFile::DownLoad()
{
    FEnded = false;
    Next();
}

void TDownLoadFile::End()
{
    if (FEnded)
        return;
    FEnded = true;
    // A package that never got a byte leaves no empty file behind to look like one.
    if (!FFinish && !FFullName.isEmpty()) {
        const QFileInfo left(FFullName);
        if (left.isFile() && left.size() == 0)
            QFile::remove(FFullName);
    }
    emit Finished();
}

void TDownLoadFile::Next()
{
    if (FStop.load()) {
        End();
        return;
    }
    if (FDownFinish) {
        if (FFileType != ftZip) {
            End();
            return;
        }
        SetStep(dUnZipFile);
        const QString game = FContext.ClientPath + QLatin1String(kGameExe);
        Trace(QFileInfo::exists(game) ? QStringLiteral("DownLoad 删除 ") + game
                                      : QStringLiteral("DownLoad 删除 ") + game + QStringLiteral("   文件不存在"));
        if (UnZipFile()) {
            Trace(QStringLiteral("解压文件 FFullName ") + FFullName);
            Trace(QStringLiteral("解压文件 FFilePath ") + FFilePath);
            ModifyExeFileName(FFilePath, FContext.FileDescription);
            FFinish = true;
            End();
            return;
        }
        Trace(QStringLiteral("解压失败 %1 %2").arg(FFullName, FLastError));
        if (FDownLoadCount > 1 || FStop.load()) {
            End();
            return;
        }
    } else {
        if (FDownLoadCount > 1 || FStop.load()) {
            End();
            return;
        }
        SetStep(dDownLoad);
        Trace(QStringLiteral("下载文件 FURL ") + FUrl);
        HttpDownLoad(); // goes on in OnTransferFinished
        return;
    }
    ++FDownLoadCount;
    Next();
}

void TDownLoadFile::HttpDownLoad()
{
    // The file is continued where it ends: a transfer that failed earlier in this run left its
    // bytes there.
    QDir().mkpath(QFileInfo(FFullName).absolutePath());
    FFile = std::make_unique<QFile>(FFullName);
    if (!FFile->open(QIODevice::ReadWrite)) {
        FLastError = FFile->errorString();
        Trace(QStringLiteral("下载失败 %1 %2").arg(FFullName, FLastError));
        FFile.reset();
        ++FDownLoadCount;
        Next();
        return;
    }
    FResumedFrom = FFile->size();
    FFile->seek(FResumedFrom);
    SetCounts(FResumedFrom, FResumedFrom);

    auto *job = new http::THttpJob(FNam, this);
    FJob = job;
    job->SetLimits(FContext.DownloadLimits);
    job->SetSink(FFile.get());
    if (FResumedFrom > 0) {
        job->SetResumeFrom(FResumedFrom);
        Trace(QStringLiteral("续传 %1 从 %2").arg(FFileName).arg(FResumedFrom));
    }
    connect(job, &http::THttpJob::ProgressChanged, this, [this, job](qint64 received, qint64 total) {
        // Counted over the whole file, also when the transfer continues a partial one.
        const qint64 cur = job->Offset() + received;
        SetCounts(cur, total >= 0 ? job->Offset() + total : qMax(cur, FWorkCountMax));
    });
    connect(job, &http::THttpJob::Restarted, this, [this] {
        Trace(QStringLiteral("服务器不支持续传, 重新下载 %1").arg(FFileName));
        SetCounts(0, 0);
    });
    connect(job, &http::THttpJob::Finished, this, [this](const TWorkResult &r) { OnTransferFinished(r.Ok()); });
    QNetworkRequest request{QUrl(FUrl)};
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    job->Get(request);
}

void TDownLoadFile::OnTransferFinished(bool ok)
{
    http::THttpJob *job = FJob.data();
    const int status = job ? job->Status() : 0;
    const qint64 resource = job ? job->ResourceSize() : -1;
    QString error = job ? job->Result().Reason : QStringLiteral("no transfer");
    if (job)
        job->deleteLater();
    FJob = nullptr;
    // The last buffered bytes reach the disk here; a transfer whose bytes did not all arrive
    // on disk has failed, whatever the server said.
    if (!FFile->flush()) {
        ok = false;
        error = QStringLiteral("cannot write %1: %2").arg(FFullName, FFile->errorString());
    }
    FFile->close();
    const qint64 size = QFileInfo(FFullName).size();
    FFile.reset();

    const bool complete = status == 416 && FResumedFrom > 0 && (resource < 0 || resource == FResumedFrom);
    if (ok || complete) {
        if (complete) {
            // Nothing is left to fetch: the file is complete as far as the server can tell. The
            // digest (when known) and the unpack are what check it.
            Trace(QStringLiteral("文件已下载完整 %1 (%2)").arg(FFileName).arg(size));
        }
        if (DigestMatches()) {
            FDownFinish = true;
            SetCounts(size, size);
        } else {
            // Not what the operator published: never unpacked, and fetched anew by the next attempt.
            FLastError = QStringLiteral("SHA-256 does not match the version document");
            Trace(QStringLiteral("文件校验失败 %1").arg(FFullName));
            QFile::resize(FFullName, 0);
        }
    } else {
        FLastError = error;
        Trace(QStringLiteral("下载失败 %1 %2").arg(FUrl, error));
        if (status == 416) {
            // The partial file does not belong to what the server has (it is longer): start over.
            QFile::resize(FFullName, 0);
        }
    }
    ++FDownLoadCount;
    Next();
}

bool TDownLoadFile::DigestMatches()
{
    if (FSha256.isEmpty())
        return true;
    QFile f(FFullName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    sha256_ctx hash;
    sha256_init(&hash);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        if (FStop.load())
            return false;
        const qint64 n = f.read(block.data(), block.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        sha256_update(&hash, size_t(n), reinterpret_cast<const uint8_t *>(block.constData()));
    }
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&hash, sizeof digest, digest);
    const QByteArray hex = QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex();
    return QString::fromLatin1(hex).compare(FSha256, Qt::CaseInsensitive) == 0;
}

bool TDownLoadFile::UnZipFile()
{
    TZipReader zip;
    zip.SetZipName(FFullName);
    if (!zip.ReadZip(&FLastError))
        return false;
    zip.SetDestDir(FFilePath);
    zip.Stop = &FStop;
    zip.OnStartUnzip = [this] { SetCounts(0, 100); };
    zip.OnFilePercentDone = [this](const QString &, int percent) { SetCounts(percent, FWorkCountMax); };
    return zip.Unzip(&FLastError);
}

QString TDownLoadFile::RepairedName(const QString &name)
{
    // Only a name whose ANSI form is exact and is valid UTF-8 was misread; any other name
    // (plain ASCII, or a name that was read correctly) stays as it is.
    const QByteArray ansi = platform::ToAnsi(name);
    if (platform::FromAnsi(ansi) != name)
        return name;
    const QString repaired = QString::fromUtf8(ansi);
    if (repaired.isEmpty() || repaired.toUtf8() != ansi) // invalid sequences become U+FFFD
        return name;
    return repaired;
}

void TDownLoadFile::ModifyExeFileName(const QString &Folder,
                                      const std::function<QString(const QString &)> &FileDescription)
{
    Trace(QStringLiteral(" ModifyExeFileName ") + Folder);
    const QString folder = Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
    const QFileInfoList files =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo &info : files) {
        const QString path = info.filePath();
        Trace(QStringLiteral(" ModifyExeFileName oldfn ") + path);
        const QString d = FileDescription ? FileDescription(path) : QString();
        if (d == QStringView(kLauncherDescription) || !QFileInfo::exists(path))
            continue;
        QString current = info.fileName();
        const QString newName = RepairedName(current);
        if (newName != current) {
            if (platform::RenameNoReplace(path, folder + newName)) {
                current = newName;
                Trace(QStringLiteral(" ModifyExeFileName newfn ") + newName);
            } else {
                // Taken: this file keeps its name, and nothing else is renamed in its place.
                Trace(QStringLiteral(" ModifyExeFileName 名称已存在 ") + newName);
            }
        }
        if (current.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) && d == QLatin1String(kGameDescription) &&
            current != QLatin1String(kGameExe)) {
            if (platform::RenameNoReplace(folder + current, folder + QLatin1String(kGameExe)))
                Trace(QStringLiteral(" ModifyExeFileName %1 -> %2").arg(current, QLatin1String(kGameExe)));
        }
    }
}

bool CheckVersionNeedUpate(const QString &LocalVersion, const QString &RemoteVersion)
{
    Trace(QStringLiteral(" CheckVersionNeedUpate ") + LocalVersion + QStringLiteral("  ") + RemoteVersion);
    if (LocalVersion.isEmpty())
        return true;
    const QStringList remote = RemoteVersion.split(QLatin1Char('.'));
    const QStringList local = LocalVersion.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < remote.size(); ++i) {
        if (remote[i].isEmpty())
            continue;
        bool ok = false;
        int r = remote[i].toInt(&ok);
        if (!ok)
            r = 0;
        int l = 0;
        if (i < local.size()) {
            l = local[i].toInt(&ok);
            if (!ok)
                l = 0;
        }
        if (l < r)
            return true;
    }
    return false;
}

} // namespace vantor
