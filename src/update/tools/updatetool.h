#pragma once
// Update tools: each fetches one file that the catalogue names, decides first whether the local
// copy is out of date, and installs the fetched file (or the entries of an archive) below the
// home folder. One tool class per way of hosting the file: plain HTTP, two net-disk share pages
// whose real link is scraped first, a photo album whose pictures carry the file's bytes, and FTP,
// which is declared but transfers nothing.
//
// Everything runs on the owner's thread without blocking it: the downloads are HTTP jobs, the
// digest of a large file is computed on a pool thread, and every step reports back through the
// event loop. A tool lives for one entry.
#include "base/longwork.h"
#include "base/updateentry.h"
#include "platform/system.h"
#include "update/tools/outsideservices.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QNetworkAccessManager;

namespace vantor {

namespace http {
class THttpJob;
}

class TUpdateTool;

// What CreateTool made: the tool, or none, with the reason when one should have been made.
struct TToolMade {
    std::unique_ptr<TUpdateTool> Tool;
    QString Reason; // empty when the kind simply has no tool
};

enum class TPathStyle { Posix, Windows };
inline constexpr TPathStyle kNativePathStyle = platform::kWindows ? TPathStyle::Windows : TPathStyle::Posix;

// The target folder of an entry, ending with a delimiter:
//   Path with a trailing delimiter (empty: a lone delimiter); "$..." drops the '$' and puts the
//   resource folder in front; ".\..." drops those two characters; then the home folder in front
//   and every doubled delimiter made single (one pass).
// The POSIX style takes '\' and '/' alike in Path and the resource folder and writes '/'; the
// Windows style works on '\' only.
QString GetTargetPath(const QString &HomePath, const QString &ResourcePath, const QString &Path,
                      TPathStyle style = kNativePathStyle);

// How a download cycle ended.
enum class TToolOutcome {
    None,     // not run (yet)
    UpToDate, // the need test said no: nothing printed beyond "正在检查："
    Updated,  // fetched and installed (or nothing to install, see FileISOk)
    Failed,   // the fetch failed: "更新失败：" was printed
    Raised,   // a step ended with an error that no text reports (RaisedText says which)
};

class TUpdateTool : public QObject {
    Q_OBJECT
public:
    // Replaces the built-in need test when set: gets the entry and Need = false, sets Need.
    using TCheckNeedUpdateEvent = std::function<void(const TUpdateEntry &entry, bool &Need)>;
    // Continuation of DoDownload: ok, or `raised` (not empty) for a failure that leaves the cycle
    // at once without a text.
    using TDownloadDone = std::function<void(bool ok, const QString &raised)>;

    // The tool for the entry's kind; none (and no reason) for a kind outside the five; none with
    // the reason when no temporary file can be made. The entry must outlive the tool (the net-disk
    // tool writes the resolved address back into it). `nam` must outlive it too.
    static TToolMade CreateTool(TUpdateEntry &AUpdateItem, QNetworkAccessManager *nam,
                                const TOutsideServices &services = TOutsideServices::FromSettings());
    // Deletes the temporary file when DeleteTempFile is set; a running fetch is aborted silently.
    ~TUpdateTool() override;

    TUpdateEntry &UpdateItem() const { return FUpdateItem; }
    QString HomePath() const { return FHomePath; }
    void SetHomePath(const QString &path);
    QString ResourcePath() const { return FResourcePath; }
    void SetResourcePath(const QString &path);
    void SetCheckUpdateEvent(TCheckNeedUpdateEvent event) { FCheckUpdateEvent = std::move(event); }
    bool DeleteTempFile() const { return FDeleteTempFile; }
    void SetDeleteTempFile(bool on) { FDeleteTempFile = on; }
    QString TempFileName() const { return FTempFileName; }
    QString ExtractPath() const { return FExtractPath; }
    // Archive entries as listed, folders included ("sub/" style names without the slash).
    const QStringList &FileList() const { return FFileList; }
    // Which of FileList are folders.
    const std::vector<bool> &FileIsFolder() const { return FFileIsFolder; }
    // The download produced a non-empty file.
    bool FileISOk() const { return FFileISOk; }

    // The size shown as the maximum of the per-file progress.
    virtual qint64 GetSize() const = 0;

    QString GetTargetPath() const;
    QString GetTargetName() const;

    // The need test, on the caller's thread: the event when set; else "正在检查：" is printed and
    // the answer is true for a missing target, false for an empty Code, and otherwise whether
    // the target's MD5 differs from Code (letter case aside).
    bool CheckNeedUpdate();

    // The whole cycle: need test, "正在更新：", Prepare, DoDownload, then "更新完成：" and Setup,
    // or "更新失败：". Done() follows once, from the event loop; Outcome() says how it went.
    void Download();
    TToolOutcome Outcome() const { return FOutcome; }
    QString RaisedText() const { return FRaisedText; }

    // Resolves the real download address (the scrapers); `done` follows from the event loop or,
    // when there is nothing to resolve, at once.
    virtual void Prepare(std::function<void()> done);
    // Fetches into the temporary file. `done` follows from the event loop or at once.
    virtual void DoDownload(TDownloadDone done) = 0;

    // Installs the fetched file (only when FileISOk and the temporary file exists): the plain file
    // replaces GetTargetName in one step; an archive is extracted and each of its entries
    // replaces its namesake below the target folder (folders are created). A failure says why;
    // an archive that cannot be opened at all installs nothing and is no failure.
    TWorkResult Setup();
    // Unpacks without installing and appends the full paths of the unpacked entries (folders
    // too) to List; for a plain file ExtractPath becomes the temporary file's folder and List
    // receives the temporary file. Fails, with the reason, when the archive cannot be unpacked.
    TWorkResult ExtractFiles(QStringList &List);
    // Deletes the temporary file when it exists.
    void DeleteFile();

signals:
    void Begin(const TUpdateEntry &entry);
    void End(const TUpdateEntry &entry);
    void PrintText(const TUpdateEntry &entry, const QString &text);
    void Progress(const TUpdateEntry &entry, qint64 AllSize, qint64 APosition);
    // The cycle started by Download is over.
    void Done();

protected:
    TUpdateTool(TUpdateEntry &AUpdateItem, QNetworkAccessManager *nam, const TOutsideServices &services);

    void DoBegin() { emit Begin(FUpdateItem); }
    void DoEnd() { emit End(FUpdateItem); }
    void DoPrint(const QString &text) { emit PrintText(FUpdateItem, text); }
    void DoProgress(qint64 AllSize, qint64 APosition) { emit Progress(FUpdateItem, AllSize, APosition); }
    // A new empty temporary file; empty when none can be made (NoTempFile says why).
    static QString NewTempFile();
    static QString NoTempFile();

    // Fetches `url` into `sink` with a job of the tool (the user agent of the tools); `done` gets
    // the job's result. Progress reaches `progress` when given.
    void Fetch(const QString &url, QFile *sink, std::function<void(http::THttpJob &job)> done,
               std::function<void(http::THttpJob &job)> progress = {});

    QNetworkAccessManager *FNam;
    TOutsideServices FServices;
    bool FFileISOk = false;

private:
    // Why the entry's target folder or file would leave the home folder; empty when it stays inside.
    QString TargetOutsideHome() const;
    void NeedUpdateThen(std::function<void(bool need)> next);
    void AfterDownload(bool ok, const QString &raised);
    void Finish(TToolOutcome outcome, const QString &raised = QString());
    // Extracts the temporary file into a fresh folder below the temp folder (FExtractPath).
    TWorkResult Unpack();
    TWorkResult InstallArchiveEntries(const QString &target);

    TUpdateEntry &FUpdateItem;
    QString FExtractPath;
    QString FTempFileName;
    QStringList FFileList;
    std::vector<bool> FFileIsFolder;
    QString FHomePath;
    TCheckNeedUpdateEvent FCheckUpdateEvent;
    bool FDeleteTempFile = true;
    QString FResourcePath;
    TToolOutcome FOutcome = TToolOutcome::None;
    QString FRaisedText;
    bool FUnpacked = false;
};

class THttpUpdateTool : public TUpdateTool {
    Q_OBJECT
public:
    THttpUpdateTool(TUpdateEntry &AUpdateItem, QNetworkAccessManager *nam, const TOutsideServices &services);
    qint64 GetSize() const override { return FAllSize; }
    // GET of the download address into the temporary file, rewritten from scratch. True when the
    // transfer succeeded with a body of at least one byte.
    void DoDownload(TDownloadDone done) override;

    // The address DoDownload fetches (the entry's Url until a scraper resolves another).
    QString DownloadUrl() const { return FDownloadUrl; }

protected:
    QString FDownloadUrl;
    qint64 FAllSize = 0;
    qint64 FPosition = 0;
};

// A share page of the BAIDU net disk: the link follows the page's "dlink" member.
class TBAIDUStoreUpdateTool : public THttpUpdateTool {
    Q_OBJECT
public:
    using THttpUpdateTool::THttpUpdateTool;
    void Prepare(std::function<void()> done) override;
    void DoDownload(TDownloadDone done) override;

    // The download link of a share page: the text after the page's dlink mark up to the next
    // double quote, unescaped. False when the page has no such mark.
    static bool ScrapeDlink(const QString &page, QString &link);

private:
    bool FURLChecked = false;
};

// A share page of the 360 net disk: its "surl" and "nid" go to the share service, whose answer
// carries the "downloadurl".
class T360StoreUpdateTool : public THttpUpdateTool {
    Q_OBJECT
public:
    using THttpUpdateTool::THttpUpdateTool;
    void Prepare(std::function<void()> done) override;
    void DoDownload(TDownloadDone done) override;

private:
    bool FURLChecked = false;
};

// One picture of an album: its address and its temporary file, deleted with the item.
class TAlbumItem {
public:
    explicit TAlbumItem(QString url) : Url(std::move(url)) {}
    ~TAlbumItem();
    TAlbumItem(const TAlbumItem &) = delete;
    TAlbumItem &operator=(const TAlbumItem &) = delete;

    QString FFileName;
    std::unique_ptr<QFile> FileStream;
    QString Url;
};

// A photo album whose pictures carry the file: the page names the album's picture sign, the
// album service's detail page lists the pictures; they are decoded in the order of their names.
class TAlbumUpdateTool : public TUpdateTool {
    Q_OBJECT
public:
    TAlbumUpdateTool(TUpdateEntry &AUpdateItem, QNetworkAccessManager *nam, const TOutsideServices &services);
    ~TAlbumUpdateTool() override;
    qint64 GetSize() const override { return qint64(FItems.size()); }
    void Prepare(std::function<void()> done) override;
    // Begin; each picture fetched in turn (progress: pictures done of all); End; the payloads
    // decoded into the temporary file. A failed picture fetch or an unreadable picture raises.
    void DoDownload(TDownloadDone done) override;

    TAlbumItem *GetItems(int index) const;
    int ItemCount() const { return int(FItems.size()); }

    // The picture addresses of a detail page, ordered by picture name (letter case aside);
    // false when the page lists a different number of names and addresses.
    static bool PictureUrlsFromDetail(const QString &detail, QStringList &List);

private:
    void FetchPicture(std::size_t index, TDownloadDone done);
    void DecodePictures(TDownloadDone done);

    std::vector<std::unique_ptr<TAlbumItem>> FItems;
    qint64 FPosition = 0;
};

// Declared for catalogues that name FTP hosting; it transfers nothing.
class TFtpUpdateTool : public TUpdateTool {
    Q_OBJECT
public:
    TFtpUpdateTool(TUpdateEntry &AUpdateItem, QNetworkAccessManager *nam, const TOutsideServices &services)
        : TUpdateTool(AUpdateItem, nam, services)
    {
    }
    qint64 GetSize() const override { return 0; }
    void DoDownload(TDownloadDone done) override { done(false, QString()); }
};

} // namespace vantor
