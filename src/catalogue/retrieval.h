#pragma once
// Fetches the mod info and the server list documents and loads them into the catalogue.
//
// Both fetches are HTTP jobs on the owner's thread: the mod info is tried at the main address and
// then at the two backups, one after the other; its "srvlist" address yields the server list. The
// owner is told through signals; filling the server tree is the window's business (Loaded).
#include "base/status.h"
#include "catalogue/displaydefaults.h"
#include "catalogue/documentresult.h"
#include "net/http/httpjob.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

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

// What the retrieval needs from its owner. ServerInfo is required.
struct TCatalogueContext {
    TServerInfo *ServerInfo = nullptr;
    TServerListAddresses Addresses;
    // The status line.
    std::function<void(TMessageType, QString)> Print;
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

    const TCatalogueContext &Context() const { return FContext; }
    TCatalogueContext &Context() { return FContext; }

    // The whole retrieval: the local-test branch (done at once), or the main address and two
    // backups. Emits CatalogueChecked(ok), ok when the catalogue knows a server-list address.
    void CheckServerInfo();
    // One attempt to fetch and load the mod info. Emits ModListFinished(ok): false on an empty
    // address, a transport error, an error status or a rejected document.
    void RequestModList(const QString &address);
    // Tells the tree to drop its nodes (they point into the catalogue), clears the catalogue, loads
    // the mod info text (decoded with the ANSI code page) and starts the server-list fetch when it
    // names an address. A refused document starts nothing.
    TDocumentResult LoadModInfo(QIODevice &stream);
    // Starts the server-list fetch for Url (nothing for an empty Url). Emits ServerListFinished.
    void DownLoadSrvList(const QString &Url);
    // Loads a server-list text, then emits DisplayDefaultsLoaded and Loaded. A refused document
    // emits neither.
    TDocumentResult LoadServerList(QString text);

    // True while a fetch runs (tests, shutdown).
    bool ModListRunning() const;
    bool SrvListFetchRunning() const;

    // Line breaks become "\n" and the text ends with one, as a line list would give it back.
    static QString NormaliseLineBreaks(QString text);

    // Why a document fetch failed, in the player's words: the server could not be reached, the
    // address does not exist, the server failed, or the job's own reason (its result's).
    static QString FetchCause(const http::THttpJob &job);
    // Which stage failed last (cleared when it is tried again and succeeds).
    enum class TFailedStage { None, ModInfo, ServerList };
    TFailedStage FailedStage() const { return FFailedStage; }

signals:
    void ModListFinished(bool ok);
    void CatalogueChecked(bool ok);
    void ServerListFinished(bool ok);
    // The catalogue is about to be cleared: whatever points into it must let go now.
    void Clearing();
    // A server list was loaded: the display values it brings (see ApplyDisplayDefaults). Emitted
    // before Loaded, so the values are in place when the tree is filled.
    void DisplayDefaultsLoaded(const vantor::TDisplayDefaults &defaults);
    // The catalogue holds servers to show (the built-in ones, or a loaded server list).
    void Loaded();

private:
    void Show(TMessageType type, const QString &message) const;
    void TryAddress(int index);
    void OnModListDone(int index, bool ok);
    void OnSrvListFetched();

    TCatalogueContext FContext;
    std::unique_ptr<QNetworkAccessManager> FOwnNam;
    QNetworkAccessManager *FNam;
    http::THttpJob *FModJob = nullptr;
    http::THttpJob *FListJob = nullptr;
    int FChainIndex = -1; // the address CheckServerInfo tries now; -1: no chain runs
    QString FLastCause;   // why the last mod info attempt failed (empty: it did not, or no address)
    QStringList FCauses;  // the causes of the chain's failed attempts, in order
    TFailedStage FFailedStage = TFailedStage::None;
    int FListFetch = 0; // server-list fetches started so far
    bool FListLoaded = false;
};

} // namespace vantor
