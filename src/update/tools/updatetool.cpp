/*
 * Implements the update tools, one per catalogue entry and chosen by its kind; each fetches into
 * its own temporary file and installs under the home folder. Download drives every tool the same
 * way. It runs the need test, taking the MD5 of a large existing target on the thread pool. Then
 * comes Prepare, where the share-page and album tools scrape pages for the real address, then
 * DoDownload. Last, Setup copies the file or unpacks an archive into place. Finish records the
 * outcome and emits Done from the event loop. Paths from the catalogue and from archives are
 * checked against the home folder before use.
 */
#include "update/tools/updatetool.h"

#include "archive/unpack.h"
#include "base/trace.h"
#include "net/http/httpjob.h"
#include "platform/paths.h"
#include "platform/wholefile.h"
#include "update/tools/filepicconverter.h"
#include "update/tools/htmltext.h"
#include "update/tools/md5file.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace vantor {

namespace {

const QChar kColon(0xFF1A); // the full-width colon of the update texts

// More pictures than any album of ours carries; a page naming more is not believed.
constexpr int kMaxAlbumPictures = 10000;

QString WithDelimiter(QString path, QChar delimiter)
{
    // The delimiter is appended only when missing, so "a" and "a/" both become "a/".
    if (!path.endsWith(delimiter))
        path += delimiter;
    return path;
}

// True when `path` names `folder` itself or something below it, after "." and ".." are resolved.
bool Inside(const QString &folder, const QString &path)
{
    // cleanPath resolves ".." first, so "/g/../etc" is compared as "/etc". The '/' added to the
    // folder keeps "/g2" from counting as inside "/g".
    const QString f = QDir::cleanPath(folder);
    const QString p = QDir::cleanPath(path);
    // A folder that cleans to "/" already ends with '/', and adding another would make it match
    // nothing.
    return p == f || p.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
}

// Puts a copy of `source` in the place of `target` in one step, and only a whole one: a copy cut
// short (a full disk) or, when `code` is set, one whose MD5 is not `code` leaves the old target.
TWorkResult ReplaceFile(const QString &source, const QString &target, const QString &code = QString())
{
    platform::TCopyCheck check;
    check.Md5 = code;
    QString error;
    if (!platform::CopyFileWhole(source, target, check, &error))
        return TWorkResult::Failure(error);
    return TWorkResult::Success();
}

TWorkResult NoFolder(const QString &folder)
{
    return TWorkResult::Failure(QStringLiteral("cannot create the folder %1").arg(folder));
}

} // namespace

QString GetTargetPath(const QString &HomePath, const QString &ResourcePath, const QString &Path, TPathStyle style)
{
    const bool posix = style == TPathStyle::Posix;
    const QChar d = posix ? QLatin1Char('/') : QLatin1Char('\\');
    // Catalogues are written for Windows clients: on POSIX their backslashes are delimiters too.
    const auto native = [posix](QString s) { return posix ? s.replace(QLatin1Char('\\'), QLatin1Char('/')) : s; };

    QString p = WithDelimiter(native(Path), d);
    if (p.startsWith(QLatin1Char('$')))
        p = WithDelimiter(native(ResourcePath), d) + p.mid(1);
    else if (p.size() >= 2 && p[0] == QLatin1Char('.') && p[1] == d)
        p = p.mid(2);
    QString result = WithDelimiter(native(HomePath), d) + p;
    // Joining leaves doubled delimiters, and each pair becomes one. Example: home "/g", resource
    // "res" and Path "$\data" give "/g/" + "res/" + "/data/", which ends as "/g/res/data/".
    result.replace(QString(2, d), QString(d));
    return result;
}

// ---- TUpdateTool

TToolMade TUpdateTool::CreateTool(TUpdateEntry &AUpdateItem, QNetworkAccessManager *nam,
                                  const TOutsideServices &services)
{
    TToolMade made;
    // A kind with no case here leaves Tool null and Reason empty, which the manager reports and
    // skips.
    switch (AUpdateItem.UPKind) {
    case dkHttp:
        made.Tool = std::make_unique<THttpUpdateTool>(AUpdateItem, nam, services);
        break;
    case dkBAIDUNetDisk:
        made.Tool = std::make_unique<TBAIDUStoreUpdateTool>(AUpdateItem, nam, services);
        break;
    case dt360NetDisk:
        made.Tool = std::make_unique<T360StoreUpdateTool>(AUpdateItem, nam, services);
        break;
    case dkFtp:
        made.Tool = std::make_unique<TFtpUpdateTool>(AUpdateItem, nam, services);
        break;
    case dkAlbum:
        made.Tool = std::make_unique<TAlbumUpdateTool>(AUpdateItem, nam, services);
        break;
    }
    // Each tool makes its temporary file in the constructor. An empty name means none could be
    // made, and that is the only case that sets Reason.
    if (made.Tool && made.Tool->TempFileName().isEmpty()) {
        made.Tool.reset();
        made.Reason = NoTempFile();
    }
    return made;
}

TUpdateTool::TUpdateTool(TUpdateEntry &AUpdateItem, QNetworkAccessManager *nam, const TOutsideServices &services)
    : FNam(nam), FServices(services), FUpdateItem(AUpdateItem), FTempFileName(NewTempFile())
{
}

TUpdateTool::~TUpdateTool()
{
    if (FDeleteTempFile)
        DeleteFile();
}

QString TUpdateTool::NewTempFile()
{
    return platform::MakeTempFile();
}

QString TUpdateTool::NoTempFile()
{
    return QStringLiteral("no temporary file in %1").arg(QDir::tempPath());
}

void TUpdateTool::SetHomePath(const QString &path)
{
    FHomePath = path.isEmpty() ? path : WithDelimiter(path, QLatin1Char('/'));
}

void TUpdateTool::SetResourcePath(const QString &path)
{
    FResourcePath = path;
}

QString TUpdateTool::GetTargetPath() const
{
    return vantor::GetTargetPath(FHomePath, FResourcePath, FUpdateItem.Path);
}

QString TUpdateTool::GetTargetName() const
{
    QString name = FUpdateItem.FileName;
    // Catalogue file names may hold Windows subfolders such as "sub\a.dat"; on POSIX these become
    // "sub/a.dat" below the target folder.
    if (kNativePathStyle == TPathStyle::Posix)
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return GetTargetPath() + name;
}

void TUpdateTool::DeleteFile()
{
    if (!FTempFileName.isEmpty() && QFileInfo::exists(FTempFileName))
        QFile::remove(FTempFileName);
}

QString TUpdateTool::TargetOutsideHome() const
{
    const QString target = GetTargetPath();
    // There are two checks: first the folder against home, then the full name against that folder.
    // So a name like "..\x" is caught even when the folder itself lies inside.
    if (!Inside(FHomePath, target))
        return QStringLiteral("target folder %1 is outside %2").arg(target, FHomePath);
    const QString name = GetTargetName();
    if (!Inside(target, name))
        return QStringLiteral("file name \"%1\" leaves %2").arg(FUpdateItem.FileName, target);
    return QString();
}

bool TUpdateTool::CheckNeedUpdate()
{
    // A check event installed on the tool replaces the whole test, including the containment check
    // and the printed text.
    if (FCheckUpdateEvent) {
        bool need = false;
        FCheckUpdateEvent(FUpdateItem, need);
        return need;
    }
    DoPrint(QStringLiteral("正在检查") + kColon + FUpdateItem.FileName);
    // A name that leaves the home folder is never looked at: it could name a device that never
    // ends, and the answer would tell whether a file outside exists. Nothing would be installed.
    if (const QString outside = TargetOutsideHome(); !outside.isEmpty()) {
        Trace(QStringLiteral("[Error] %1: %2").arg(FUpdateItem.FileName, outside));
        return false;
    }
    const QString target = GetTargetName();
    // A missing target always needs the file. An existing one with no code in the catalogue is
    // kept as it is.
    if (!QFileInfo::exists(target))
        return true;
    if (FUpdateItem.Code.isEmpty())
        return false;
    // When the target cannot be read, its digest comes back empty. SameDigest never matches an
    // empty digest, so the file is fetched again.
    return !SameDigest(FileMD5(target), FUpdateItem.Code);
}

void TUpdateTool::NeedUpdateThen(std::function<void(bool need)> next)
{
    // The same test as CheckNeedUpdate, with the digest of a large file computed off this thread
    // so the window keeps painting.
    const QString target = GetTargetName();
    // Only the containment check is made here first. When it fails, the tool finishes as Raised
    // rather than as up to date, and next is never called.
    if (!FCheckUpdateEvent) {
        if (const QString outside = TargetOutsideHome(); !outside.isEmpty()) {
            DoPrint(QStringLiteral("正在检查") + kColon + FUpdateItem.FileName);
            Finish(TToolOutcome::Raised, outside);
            return;
        }
    }
    // Any check event, and every case with no digest to take, goes straight through
    // CheckNeedUpdate on this thread.
    if (FCheckUpdateEvent || !QFileInfo::exists(target) || FUpdateItem.Code.isEmpty()) {
        next(CheckNeedUpdate());
        return;
    }
    DoPrint(QStringLiteral("正在检查") + kColon + FUpdateItem.FileName);
    // The guarded pointer lets the queued result be dropped when the tool was deleted meanwhile,
    // as happens when the walk is aborted.
    QPointer<TUpdateTool> self(this);
    const QString code = FUpdateItem.Code;
    QThreadPool::globalInstance()->start([self, target, code, next = std::move(next)]() mutable {
        const bool need = !SameDigest(FileMD5(target), code);
        // Back to the tool's thread; dropped when the tool is gone by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, need, next = std::move(next)] {
                if (self)
                    next(need);
            },
            Qt::QueuedConnection);
    });
}

void TUpdateTool::Download()
{
    // Reset so that the outcome and text of an earlier run do not carry over into this one.
    FOutcome = TToolOutcome::None;
    FRaisedText.clear();
    NeedUpdateThen([this](bool need) {
        if (!need) {
            Finish(TToolOutcome::UpToDate);
            return;
        }
        DoPrint(QStringLiteral("正在更新") + kColon + FUpdateItem.FileName);
        // The stages chain through callbacks. Prepare may fetch pages first, and DoDownload starts
        // only once Prepare calls back.
        Prepare([this] { DoDownload([this](bool ok, const QString &raised) { AfterDownload(ok, raised); }); });
    });
}

void TUpdateTool::AfterDownload(bool ok, const QString &raised)
{
    // A raised text takes precedence over ok: it makes the entry an error, while a plain failure
    // only prints the failure text.
    if (!raised.isEmpty()) {
        Finish(TToolOutcome::Raised, raised);
        return;
    }
    if (!ok) {
        DoPrint(QStringLiteral("更新失败") + kColon + FUpdateItem.FileName);
        Finish(TToolOutcome::Failed);
        return;
    }
    DoPrint(QStringLiteral("更新完成") + kColon + FUpdateItem.FileName);
    const TWorkResult installed = Setup();
    if (!installed.Ok()) {
        Finish(TToolOutcome::Raised, installed.Reason);
        return;
    }
    Finish(TToolOutcome::Updated);
}

void TUpdateTool::Finish(TToolOutcome outcome, const QString &raised)
{
    FOutcome = outcome;
    FRaisedText = raised;
    if (!raised.isEmpty())
        Trace(QStringLiteral("[Error] %1: %2").arg(FUpdateItem.FileName, raised));
    // Always from the event loop, so the owner may delete the tool in its handler.
    QMetaObject::invokeMethod(
        this, [this] { emit Done(); }, Qt::QueuedConnection);
}

void TUpdateTool::Prepare(std::function<void()> done)
{
    // The base tool has nothing to prepare and calls back at once; the share-page and album tools
    // fetch pages here first.
    done();
}

void TUpdateTool::Fetch(const QString &url, QFile *sink, std::function<void(http::THttpJob &job)> done,
                        std::function<void(http::THttpJob &job)> progress)
{
    // The job is a child of the tool, so it is deleted with the tool if it has not finished by
    // then.
    auto *job = new http::THttpJob(FNam, this);
    job->SetSink(sink);
    connect(job, &http::THttpJob::Finished, this, [job, done = std::move(done)] {
        // deleteLater rather than delete: the job is still inside its Finished signal, and done
        // still reads it.
        job->deleteLater();
        done(*job);
    });
    if (progress)
        connect(job, &http::THttpJob::ProgressChanged, this, [job, progress = std::move(progress)] { progress(*job); });
    QNetworkRequest request{QUrl(url)};
    // Every file fetch of the tools sends the same user agent that GetHtml's page requests send.
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUpdateUserAgent));
    job->Get(request);
}

TWorkResult TUpdateTool::Setup()
{
    // Nothing to install when the download produced no file or an empty one; this counts as
    // success.
    if (!FFileISOk || !QFileInfo::exists(FTempFileName))
        return TWorkResult::Success();
    const QString target = GetTargetPath();
    // Checked before mkpath, so no folder is created outside home.
    if (!Inside(FHomePath, target))
        return TWorkResult::Failure(QStringLiteral("target folder %1 is outside %2").arg(target, FHomePath));
    if (!QDir().mkpath(target))
        return NoFolder(target);
    if (!FUpdateItem.Zip) {
        if (const QString outside = TargetOutsideHome(); !outside.isEmpty())
            return TWorkResult::Failure(outside);
        const QString name = GetTargetName();
        // A file name that cleans to the folder itself, such as ".", would have the copy aimed at
        // the folder, so it is refused.
        if (QDir::cleanPath(name) == QDir::cleanPath(target))
            return TWorkResult::Failure(QStringLiteral("file name \"%1\" leaves %2").arg(FUpdateItem.FileName, target));
        return ReplaceFile(FTempFileName, name, FUpdateItem.Code);
    }
    if (const TWorkResult unpacked = Unpack(); !unpacked.Ok()) {
        // An archive that cannot be opened installs nothing, and that is all; one that opened
        // but could not be unpacked whole (a lying header, a full disk) is an error of the entry.
        if (!FFileList.isEmpty())
            return unpacked;
        Trace(QStringLiteral("[Error] %1: %2").arg(FUpdateItem.FileName, unpacked.Reason));
        return TWorkResult::Success();
    }
    return InstallArchiveEntries(target);
}

TWorkResult TUpdateTool::Unpack()
{
    // A second call fails: FFileList already holds the names from the first unpack, and
    // FExtractPath may already be removed.
    if (FUnpacked)
        return TWorkResult::Failure(QStringLiteral("the archive was unpacked before"));
    FUnpacked = true;
    // A fresh folder named by a UUID under the temporary folder, so two tools do not unpack into
    // the same place.
    FExtractPath = platform::TempFolder() + QUuid::createUuid().toString(QUuid::Id128).toUpper() + QLatin1Char('/');
    const TUnpackResult unpacked = UnpackArchive(FTempFileName, FExtractPath);
    // Names are recorded even when unpacking fails. This lets Setup tell an archive that opened
    // (some names) from one that did not (none).
    for (const TUnpackedEntry &e : unpacked.Entries) {
        // Archives made on Windows may separate folders with '\'; the reader unpacks them as folders.
        FFileList << (kNativePathStyle == TPathStyle::Posix
                          ? QString(e.Name).replace(QLatin1Char('\\'), QLatin1Char('/'))
                          : e.Name);
        FFileIsFolder.push_back(e.Folder);
    }
    if (!unpacked.Ok()) {
        // A failed unpack leaves nothing behind in the temporary folder.
        QDir(FExtractPath).removeRecursively();
        return TWorkResult::Failure(QStringLiteral("cannot unpack %1: %2").arg(FTempFileName, unpacked.Reason));
    }
    return TWorkResult::Success();
}

TWorkResult TUpdateTool::InstallArchiveEntries(const QString &target)
{
    // The unpack folder goes whatever happens; an entry that cannot be installed ends the
    // installation there.
    struct TRemoveFolder {
        QString path;
        // Removal happens in the destructor, so every return below, early or not, clears the
        // unpack folder.
        ~TRemoveFolder() { QDir(path).removeRecursively(); }
    } cleanup{FExtractPath};

    // The entry the need test looks at must be what the catalogue's code says before any entry
    // of the archive is installed; otherwise every start would fetch it again.
    if (!FUpdateItem.Code.isEmpty()) {
        // Example: target "/g/data/" and FileName "a.dat" give "/g/data/a.dat". Only an archive
        // entry landing on that path has its digest compared, and if none lands there nothing is
        // compared.
        const QString named = QDir::cleanPath(GetTargetName());
        for (qsizetype i = 0; i < FFileList.size(); ++i) {
            if (FFileIsFolder[std::size_t(i)] || QDir::cleanPath(target + FFileList[i]) != named)
                continue;
            QString why;
            const QString digest = FileMD5(FExtractPath + FFileList[i], &why);
            // A digest that could not be taken is empty and fails the comparison; why then holds
            // the read error. trimmed drops the trailing space when why is empty.
            if (!SameDigest(digest, FUpdateItem.Code))
                return TWorkResult::Failure(QStringLiteral("archive entry \"%1\": MD5 %2 is not %3 %4")
                                                .arg(FFileList[i], digest, FUpdateItem.Code, why)
                                                .trimmed());
        }
    }

    for (qsizetype i = 0; i < FFileList.size(); ++i) {
        const QString &name = FFileList[i];
        const QString destination = target + name;
        // Archive names come from the file itself, so each one is checked to stay below the target
        // before anything is written.
        if (!Inside(target, destination))
            return TWorkResult::Failure(QStringLiteral("archive entry \"%1\" leaves %2").arg(name, target));
        // FFileIsFolder runs parallel to FFileList, one flag per name, because Unpack fills both
        // together.
        if (FFileIsFolder[std::size_t(i)]) {
            if (!QDir().mkpath(destination))
                return NoFolder(destination);
            continue;
        }
        const QString folder = QFileInfo(destination).absolutePath();
        if (!QDir().mkpath(folder))
            return NoFolder(folder);
        // No code is passed here: only the entry the catalogue names has one, and it was checked
        // above.
        if (const TWorkResult replaced = ReplaceFile(FExtractPath + name, destination); !replaced.Ok())
            return replaced;
        // Each unpacked copy is removed as soon as it is installed; whatever is left goes with
        // cleanup.
        QFile::remove(FExtractPath + name);
    }
    return TWorkResult::Success();
}

TWorkResult TUpdateTool::ExtractFiles(QStringList &List)
{
    // Without an archive, the list is just the temporary file, and FExtractPath becomes that
    // file's folder.
    if (!FUpdateItem.Zip) {
        FExtractPath = QFileInfo(FTempFileName).absolutePath() + QLatin1Char('/');
        List << FTempFileName;
        return TWorkResult::Success();
    }
    if (const TWorkResult unpacked = Unpack(); !unpacked.Ok())
        return unpacked;
    // Full paths: each name, folders included, joined to the unpack folder.
    for (const QString &name : std::as_const(FFileList))
        List << FExtractPath + name;
    return TWorkResult::Success();
}

// ---- THttpUpdateTool

THttpUpdateTool::THttpUpdateTool(TUpdateEntry &AUpdateItem, QNetworkAccessManager *nam,
                                 const TOutsideServices &services)
    : TUpdateTool(AUpdateItem, nam, services), FDownloadUrl(AUpdateItem.Url)
{
}

void THttpUpdateTool::DoDownload(TDownloadDone done)
{
    FPosition = 0;
    // Shared so that the file stays alive and open until the completion lambda that holds it has
    // run.
    auto file = std::make_shared<QFile>(TempFileName());
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // A temporary file that cannot be written is a plain failure, with no raised text.
        done(false, QString());
        return;
    }
    Fetch(
        FDownloadUrl, file.get(),
        [this, file, done = std::move(done)](http::THttpJob &job) {
            // The last buffered bytes reach the disk here: a full disk shows now or never.
            const bool written = file->flush();
            file->close();
            if (!job.Ok() || !written) {
                Trace(QStringLiteral("%1: %2").arg(FDownloadUrl, written ? job.Result().Reason : file->errorString()));
                done(false, QString());
                return;
            }
            // An empty answer is no file.
            FFileISOk = QFileInfo(TempFileName()).size() > 0;
            done(FFileISOk, QString());
        },
        [this](http::THttpJob &job) {
            // A negative total is shown as 0, which the bars take as unknown.
            FAllSize = qMax<qint64>(job.Total(), 0);
            FPosition = job.Done();
            DoProgress(FAllSize, FPosition);
        });
}

// ---- TBAIDUStoreUpdateTool

bool TBAIDUStoreUpdateTool::ScrapeDlink(const QString &page, QString &link)
{
    // The link sits in JSON that the page carries inside a script string, so its quotes come
    // escaped (\") and its slashes doubly escaped (\\/).
    static const QString kMark = QStringLiteral(R"(\"dlink\":\")");
    const qsizetype at = page.indexOf(kMark);
    if (at < 0)
        return false;
    const qsizetype from = at + kMark.size();
    // Without a closing quote, the link runs to the end of the page.
    const qsizetype quote = page.indexOf(QLatin1Char('"'), from);
    link = page.mid(from, quote < 0 ? -1 : quote - from);
    link.remove(QStringLiteral("\\\\"));
    // The closing quote is escaped like the opening one: its backslash is not part of the link.
    if (quote >= 0 && link.endsWith(QLatin1Char('\\')))
        link.chop(1);
    return true;
}

void TBAIDUStoreUpdateTool::Prepare(std::function<void()> done)
{
    GetHtml(FNam, UpdateItem().Url, this, [this, done = std::move(done)](bool ok, const QString &page) {
        QString link;
        if (ok && ScrapeDlink(page, link)) {
            // The scraped link is written into the entry as well as used for this download.
            UpdateItem().Url = link;
            FDownloadUrl = link;
            FURLChecked = true;
        }
        // done runs whether or not a link was found; without FURLChecked, DoDownload then fails.
        done();
    });
}

void TBAIDUStoreUpdateTool::DoDownload(TDownloadDone done)
{
    if (FURLChecked) {
        THttpUpdateTool::DoDownload(std::move(done));
        return;
    }
    DoPrint(UpdateItem().FileName + QStringLiteral("下载失败"));
    done(false, QString());
}

// ---- T360StoreUpdateTool

void T360StoreUpdateTool::Prepare(std::function<void()> done)
{
    GetHtml(FNam, UpdateItem().Url, this, [this, done = std::move(done)](bool ok, const QString &page) mutable {
        // A failed page yields empty values and is handled like a page without the marks.
        const QString surl = ok ? GetBetween(page, QStringLiteral("surl : '"), QStringLiteral("',")) : QString();
        const QString nid = ok ? GetBetween(page, QStringLiteral("nid : '"), QStringLiteral("',")) : QString();
        if (surl.isEmpty() || nid.isEmpty()) {
            done();
            return;
        }
        // Values from the page go into the query encoded, so they cannot add parameters of their own.
        const QString service = FServices.NetDisk360Service + QStringLiteral("/share/downloadfile?nid=") +
                                QString::fromLatin1(QUrl::toPercentEncoding(nid)) + QStringLiteral("&shorturl=") +
                                QString::fromLatin1(QUrl::toPercentEncoding(surl));
        GetHtml(FNam, service, this, [this, done = std::move(done)](bool ok, const QString &answer) {
            QString link =
                ok ? GetBetween(answer, QStringLiteral("downloadurl\":\""), QStringLiteral("\"")) : QString();
            // The answer's JSON escapes its slashes as \/, so every backslash is removed from the
            // link.
            link.remove(QLatin1Char('\\'));
            if (!link.isEmpty()) {
                FDownloadUrl = link;
                FURLChecked = true;
            }
            done();
        });
    });
}

void T360StoreUpdateTool::DoDownload(TDownloadDone done)
{
    if (FURLChecked) {
        THttpUpdateTool::DoDownload(std::move(done));
        return;
    }
    DoPrint(UpdateItem().FileName + QStringLiteral("下载失败"));
    done(false, QString());
}

// ---- TAlbumUpdateTool

TAlbumItem::~TAlbumItem()
{
    // The stream is closed and freed before its file is removed.
    FileStream.reset();
    if (!FFileName.isEmpty())
        QFile::remove(FFileName);
}

TAlbumUpdateTool::TAlbumUpdateTool(TUpdateEntry &AUpdateItem, QNetworkAccessManager *nam,
                                   const TOutsideServices &services)
    : TUpdateTool(AUpdateItem, nam, services)
{
}

TAlbumUpdateTool::~TAlbumUpdateTool() = default;

TAlbumItem *TAlbumUpdateTool::GetItems(int index) const
{
    // An index out of range, negative included, gives nullptr.
    return index >= 0 && std::size_t(index) < FItems.size() ? FItems[std::size_t(index)].get() : nullptr;
}

bool TAlbumUpdateTool::PictureUrlsFromDetail(const QString &detail, QStringList &List)
{
    static const QString kNameMark = QStringLiteral(R"("picture_name":")");
    static const QString kSourceMark = QStringLiteral(R"("img_src_ac":")");
    static const QString kQuote = QStringLiteral("\"");
    QStringList names;
    QStringList sources;
    qsizetype position = 0;
    // Names and sources are taken in turn, each search starting where the last one ended, so a
    // source belongs to the name before it. A name with no source after it ends the loop with one
    // more name than sources, which fails the size test below.
    for (;;) {
        QString name;
        if (!GetBetweenFrom(detail, kNameMark, kQuote, position, name))
            break;
        names << name;
        QString source;
        if (!GetBetweenFrom(detail, kSourceMark, kQuote, position, source))
            break;
        sources << source.remove(QLatin1Char('\\'));
        // Checked once per pair, so at most kMaxAlbumPictures + 1 names are read before giving up.
        if (names.size() > kMaxAlbumPictures)
            return false;
    }
    if (names.size() != sources.size())
        return false;
    QStringList sorted = names;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // QCollator serves as the comparison. With case ignored and a stable sort, names equal but for
    // case keep their page order, so "b", "A", "a" become "A", "a", "b".
    std::stable_sort(sorted.begin(), sorted.end(), collator);
    for (const QString &name : std::as_const(sorted))
        List << sources[names.indexOf(name)];
    return true;
}

void TAlbumUpdateTool::Prepare(std::function<void()> done)
{
    GetHtml(FNam, UpdateItem().Url, this, [this, done = std::move(done)](bool ok, const QString &page) mutable {
        const QString sign = ok ? GetBetween(page, QStringLiteral("picSign: '"), QStringLiteral("'")) : QString();
        if (sign.isEmpty()) {
            done();
            return;
        }
        // The sign is percent-encoded before it is appended, so characters from the page cannot
        // change the address's query.
        const QString detailUrl = FServices.AlbumDetailUrl + QString::fromLatin1(QUrl::toPercentEncoding(sign));
        GetHtml(FNam, detailUrl, this, [this, done = std::move(done)](bool ok, const QString &detail) {
            QStringList list;
            if (ok && PictureUrlsFromDetail(detail, list))
                for (QString url : std::as_const(list))
                    FItems.push_back(std::make_unique<TAlbumItem>(url.remove(QLatin1Char('\\'))));
            // A page that fails or lists nothing leaves FItems empty. The download then decodes no
            // pictures, and FFileISOk ends false.
            done();
        });
    });
}

void TAlbumUpdateTool::DoDownload(TDownloadDone done)
{
    // DoBegin and DoEnd bracket the fetches, and the progress between them counts pictures, not
    // bytes.
    DoBegin();
    FPosition = 0;
    FetchPicture(0, std::move(done));
}

void TAlbumUpdateTool::FetchPicture(std::size_t index, TDownloadDone done)
{
    // Pictures are fetched one at a time, each completion starting the next. An index equal to the
    // count means all are in.
    if (index == FItems.size()) {
        DoEnd();
        DecodePictures(std::move(done));
        return;
    }
    TAlbumItem &item = *FItems[index];
    // Each picture gets a temporary file of its own, removed when its item is destroyed.
    item.FFileName = NewTempFile();
    if (item.FFileName.isEmpty()) {
        done(false, NoTempFile());
        return;
    }
    item.FileStream = std::make_unique<QFile>(item.FFileName);
    if (!item.FileStream->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        done(false, QStringLiteral("cannot write %1: %2").arg(item.FFileName, item.FileStream->errorString()));
        return;
    }
    Fetch(item.Url, item.FileStream.get(), [this, index, done = std::move(done)](http::THttpJob &job) mutable {
        TAlbumItem &item = *FItems[index];
        item.FileStream->close();
        if (!job.Ok()) {
            done(false, QStringLiteral("picture %1 (%2): %3").arg(index).arg(item.Url, job.Result().Reason));
            return;
        }
        ++FPosition;
        // Example: with 4 pictures, after the second one FPosition is 2 and the bar stands at 2 of
        // 4.
        DoProgress(qint64(FItems.size()), FPosition);
        // The next fetch starts from the completion of this one, which arrives from the event
        // loop, so the stack does not grow with each picture.
        FetchPicture(index + 1, std::move(done));
    });
}

void TAlbumUpdateTool::DecodePictures(TDownloadDone done)
{
    // The pictures are decoded in list order into the tool's single temporary file, which Setup
    // then installs like any download.
    QFile out(TempFileName());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        done(false, QStringLiteral("cannot write %1: %2").arg(TempFileName(), out.errorString()));
        return;
    }
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        QFile &picture = *FItems[i]->FileStream;
        QString error;
        // Each picture file is reopened for reading, and its decoded data goes into out after that
        // of the pictures before it.
        if (!picture.open(QIODevice::ReadOnly) || !PICToFile(picture, out, &error)) {
            done(false, QStringLiteral("picture %1 (%2): %3")
                            .arg(i)
                            .arg(FItems[i]->Url, error.isEmpty() ? picture.errorString() : error));
            return;
        }
        picture.close();
    }
    // Flushing before close is the point where a write that did not fit on the disk shows up.
    if (!out.flush()) {
        done(false, QStringLiteral("cannot write %1: %2").arg(TempFileName(), out.errorString()));
        return;
    }
    out.close();
    // An empty result leaves FFileISOk false, so Setup installs nothing.
    FFileISOk = QFileInfo(TempFileName()).size() > 0;
    done(true, QString());
}

} // namespace vantor
