#pragma once
// Fetches the mod info and the server list documents, loads them into the catalogue and fills the
// server tree with a default selection.
//
// The mod info is fetched synchronously on the calling (GUI) thread with a local event loop; the
// server list on a short-lived worker thread that only performs the GET and hands the text back
// through a queued signal. Everything that touches the catalogue, the settings, the tree or the
// status line runs on the thread that owns this object.
#include "app/globals.h"
#include "catalogue/httpget.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QIODevice;
class QThread;

namespace vantor {

class TServerInfo;
class TuTreeView;
struct TExecutableStructure;

// The three server-list addresses of the identity record, main first.
struct TServerListAddresses {
    QString Main;
    QString Backup1;
    QString Backup2;

    static TServerListAddresses FromRecord(const TExecutableStructure &record);
};

// What the retrieval needs from its owner. Only ServerInfo is required.
struct TCatalogueContext {
    TServerInfo *ServerInfo = nullptr;
    // The status line.
    std::function<void(TMessageType, QString)> Print;
    // The server tree; nullptr when the window has none.
    TuTreeView *TreeView = nullptr;
    // The tree's image list; empty when it has none.
    QList<QIcon> TreeImages;
    // Set only when the main window has a web pane: makes it silent, refuses new windows and
    // navigates it to its configured address.
    std::function<void()> OpenWebPane;
    // Reads a fresh copy of the identity record's addresses. Unset: ReadExeInfo of the running
    // executable.
    std::function<TServerListAddresses()> ReadAddresses;
    std::function<void(bool)> EnableAccountButtons;
    // The settings file; empty: SettingsFileName(AppTitle), composed at each read.
    QString SettingsPath;
    // Time-outs and the largest document accepted, for both fetches.
    THttpLimits Limits;
};

class TCatalogueRetrieval : public QObject {
    Q_OBJECT
public:
    static constexpr char kModListUserAgent[] = "Mozilla/5.0 (Windows NT 5.1; rv:8.0) Gecko/20100101 Firefox/8.0";

    explicit TCatalogueRetrieval(TCatalogueContext context, QObject *parent = nullptr);
    // A server-list worker still running is cancelled and waited for (at most its time-outs).
    ~TCatalogueRetrieval() override;

    const TCatalogueContext &Context() const { return ctx_; }
    TCatalogueContext &Context() { return ctx_; }

    // The whole retrieval: the local-test branch, or the main address and two backups. True when
    // the catalogue knows a server-list address afterwards (the local branch is always true).
    bool CheckServerInfo();
    // One attempt to fetch and load the mod info; blocks, keeping the event loop running. False on
    // an empty address, a transport error, an error status or a rejected document.
    bool RequestModList(const QString &address);
    // Clears the catalogue (and the tree, whose nodes point into it), loads the mod info text
    // (decoded with the ANSI code page) and starts the server-list fetch when it names an address.
    // EDocumentError passes through.
    void LoadModInfo(QIODevice &stream);
    // Starts one worker for Url (nothing for an empty Url). Emits ServerListFinished when done.
    void DownLoadSrvList(const QString &Url);
    // Loads a server-list text, applies the display defaults, re-reads the settings and fills the
    // tree. EDocumentError passes through before anything past the catalogue changes.
    void LoadServerList(const QString &text);
    void FillServerTree();

    // True while a server-list worker runs (tests, shutdown).
    bool SrvListFetchRunning() const;

signals:
    // On the owner's thread, after a worker's text was loaded (ok) or its fetch or load failed.
    void ServerListFinished(bool ok);

private:
    void Show(TMessageType type, const QString &message) const;
    QString SettingsPath() const;
    void OnSrvListFetched(const QString &text);
    void OnSrvListFailed(const QString &reason);

    TCatalogueContext ctx_;
    QList<QPointer<QThread>> workers_;
};

} // namespace vantor
