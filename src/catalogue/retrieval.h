#pragma once
// Fetches the mod info and the server list documents and loads them into the catalogue.
//
// Both fetches are HTTP jobs on the owner's thread: the mod info is tried at the main address and
// then at the two backups, one after the other; its "srvlist" address yields the server list. The
// owner is told through signals; filling the server tree is the window's business (Loaded).
#include "base/status.h"
#include "base/values.h"
#include "net/http/httpjob.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;
class QNetworkAccessManager;

namespace vantor {

class TServerInfo;

// The three server-list addresses of the identity record, main first.
struct TServerListAddresses {
    QString Main;
    QString Backup1;
    QString Backup2;
};

// What the retrieval needs from its owner. ServerInfo and State are required.
struct TCatalogueContext {
    TServerInfo *ServerInfo = nullptr;
    // The display defaults of the server list go here; the settings file is read into it after them.
    TAppState *State = nullptr;
    TServerListAddresses Addresses;
    // The status line.
    std::function<void(TMessageType, QString)> Print;
    // The settings file.
    QString SettingsPath;
    // Time-outs and the largest document accepted, for both fetches.
    http::THttpLimits Limits = http::THttpLimits::Document();
    // Follows the cause on the status line when the catalogue could not be had (how to try again).
    QString FailureHint;
};

class TCatalogueRetrieval : public QObject {
    Q_OBJECT
public:
    static constexpr char kModListUserAgent[] = "Mozilla/5.0 (Windows NT 5.1; rv:8.0) Gecko/20100101 Firefox/8.0";

    // `nam` may be null: the retrieval then keeps its own network manager.
    explicit TCatalogueRetrieval(TCatalogueContext context, QNetworkAccessManager *nam = nullptr,
                                 QObject *parent = nullptr);
    // Running fetches are aborted without signals.
    ~TCatalogueRetrieval() override;

    const TCatalogueContext &Context() const { return ctx_; }
    TCatalogueContext &Context() { return ctx_; }

    // The whole retrieval: the local-test branch (done at once), or the main address and two
    // backups. Emits CatalogueChecked(ok), ok when the catalogue knows a server-list address.
    void CheckServerInfo();
    // One attempt to fetch and load the mod info. Emits ModListFinished(ok): false on an empty
    // address, a transport error, an error status or a rejected document.
    void RequestModList(const QString &address);
    // Tells the tree to drop its nodes (they point into the catalogue), clears the catalogue, loads
    // the mod info text (decoded with the ANSI code page) and starts the server-list fetch when it
    // names an address. EDocumentError passes through.
    void LoadModInfo(QIODevice &stream);
    // Starts the server-list fetch for Url (nothing for an empty Url). Emits ServerListFinished.
    void DownLoadSrvList(const QString &Url);
    // Loads a server-list text, applies the display defaults, re-reads the settings and emits
    // Loaded. EDocumentError passes through before anything past the catalogue changes.
    void LoadServerList(QString text);

    // True while a fetch runs (tests, shutdown).
    bool ModListRunning() const;
    bool SrvListFetchRunning() const;

    // Line breaks become "\n" and the text ends with one, as a line list would give it back.
    static QString NormaliseLineBreaks(QString text);

    // Why a document fetch failed, in the player's words: the server could not be reached, the
    // address does not exist, the server failed, or the job's own reason.
    static QString FetchCause(const http::THttpJob &job);
    // Which stage failed last (cleared when it is tried again and succeeds).
    enum class TFailedStage { None, ModInfo, ServerList };
    TFailedStage FailedStage() const { return failedStage_; }

signals:
    void ModListFinished(bool ok);
    void CatalogueChecked(bool ok);
    void ServerListFinished(bool ok);
    // The catalogue is about to be cleared: whatever points into it must let go now.
    void Clearing();
    // The catalogue holds servers to show (the built-in ones, or a loaded server list).
    void Loaded();

private:
    void Show(TMessageType type, const QString &message) const;
    void TryAddress(int index);
    void OnModListDone(int index, bool ok);
    void OnModListFetched(const QString &address);
    void OnSrvListFetched();

    TCatalogueContext ctx_;
    std::unique_ptr<QNetworkAccessManager> ownNam_;
    QNetworkAccessManager *nam_;
    http::THttpJob *modJob_ = nullptr;
    http::THttpJob *listJob_ = nullptr;
    int chainIndex_ = -1; // the address CheckServerInfo tries now; -1: no chain runs
    QString lastCause_;    // why the last mod info attempt failed (empty: it did not, or no address)
    QStringList causes_;   // the causes of the chain's failed attempts, in order
    TFailedStage failedStage_ = TFailedStage::None;
    int listFetch_ = 0;   // server-list fetches started so far
    bool listLoaded_ = false;
};

} // namespace vantor
