#pragma once
// The launcher's one connection to the login gate of the selected server: selecting a server
// (tree node or combo box) resolves and connects, the gate's token is answered, incoming frames go
// to the account-reply handler, and every state change shows on the status line and in the enabled
// state of the account buttons.
//
// Connection states (FTryConnecting, FConnected, FNeedTokenID):
//   idle -> connecting (a selection) -> awaiting token (connect event) -> ready (reply sent);
//   disconnect or error -> idle. The account buttons are on only while awaiting the token or ready.
#include "base/status.h"
#include "base/values.h"
#include "net/gate/frame.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QTcpSocket;

namespace vantor::net {

class TServerConnectList;

// A server as the link needs it: taken from the catalogue by whoever selects one.
struct TServerEntry {
    QString DisplayName;
    QString Host;
    int Port = 0;
    QString Key;         // the message coder's key for this gate
    QString Srvid;       // the catalogue's id, kept as the selected id when it is a whole number
    void *Tag = nullptr; // the selector's own item, handed back to Activated
};

// What the link needs from its owner. Unset callbacks are skipped.
struct TServerLinkContext {
    // Status line.
    std::function<void(vantor::TMessageType type, const QString &text)> Print;
    // Start, register, change-password and recovery buttons of the main window.
    std::function<void(bool on)> EnableAccountButtons;
    // True while the start-up checks run (the combo box path does nothing then).
    std::function<bool()> AtCheckVer;
    // Every complete message from the gate (the account-reply handler).
    std::function<void(const QString &message)> AccountReply;
    // Address cache; the process-wide ServerConnectList() when null.
    TServerConnectList *ConnectList = nullptr;
    // The selected-server values for the game start; not kept when null.
    vantor::TSelectedServer *Selected = nullptr;
    // A server became the selected one (the catalogue marks it active).
    std::function<void(const TServerEntry &entry)> Activated;
};

class TServerLink : public QObject {
    Q_OBJECT
public:
    explicit TServerLink(TServerLinkContext context, QObject *parent = nullptr);
    ~TServerLink() override;

    // Connect to a selected server (a tree node; null for group nodes). Also used for the first
    // automatic connection.
    void ConnectServer(const TServerEntry *entry);
    // The server combo box changed to `entry` (null: no item). Reconnects on every change.
    void ServerComboboxChange(const TServerEntry *entry);
    // Sends "#" counter body "!" when the socket is connected; returns false (and the counter
    // stays) otherwise.
    bool SendFrame(QByteArrayView body);

    // Closes the connection (closing the launcher); an open one raises the disconnect event.
    void Close() { CloseSocket(); }

    bool Connected() const { return FConnected; }
    bool TryConnecting() const { return FTryConnecting; }
    bool NeedTokenID() const { return FNeedTokenID; }
    int FrameCode() const { return FCounter.Code(); }
    // The socket's target, as last set by a selection.
    QString Address() const { return FAddress; }
    int Port() const { return FPort; }
    QByteArray BufferStr() const { return FBuffer.Pending(); }

private:
    void OnConnect();
    void OnDisconnect();
    void OnSocketError(QAbstractSocket::SocketError error);
    void OnErrorCode(int code);
    void OnRead();
    void ReadToken();
    void ReadFrames();

    static bool ValidServer(const TServerEntry *entry);
    // Steps shared by both selection paths before the address: buttons off, the entry checked
    // (a warning when it is no server), a pending attempt closed. False: no server.
    bool BeginSelection(const TServerEntry *item);
    // Closes the socket; an open connection raises the disconnect event at once, inside.
    void CloseSocket();
    // Marks the item active and makes it the selected server (values for the game start, coder key).
    void Select(const TServerEntry &entry, const QString &address);
    // Steps shared by both selection paths: flags, close, target, status text, open.
    // False when there is no address to open.
    bool StartConnect(const QString &address, int port);
    void SetSelectedServerId(const TServerEntry &entry);
    void Print(vantor::TMessageType type, const QString &text) const;
    void EnableButtons(bool on) const;
    TServerConnectList &ConnectList() const;

    TServerLinkContext FContext;
    QTcpSocket *FClientSocket = nullptr;
    QString FAddress;
    int FPort = 0;
    bool FConnected = false;
    bool FTryConnecting = false;
    bool FNeedTokenID = true;
    bool FInRead = false;
    TFrameCounter FCounter;
    TReceiveBuffer FBuffer;
};

} // namespace vantor::net
