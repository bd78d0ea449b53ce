#pragma once
// The launcher's one connection to the login gate of the selected server: a selection (host, port
// and the server's key) resolves the host and connects, the gate's token is answered, and incoming
// frames are handed on. Everything the owner shows or keeps comes out as signals: status lines, the
// account buttons' state, the address a selection resolved to, the gate's messages.
//
// Connection states (FTryConnecting, FConnected, FNeedTokenID):
//   idle -> connecting (a selection) -> awaiting token (connect event) -> ready (reply sent);
//   disconnect or error -> idle. The account buttons are on only while awaiting the token or ready.
// A host name is looked up without blocking; while the lookup runs the link is in whatever state it
// was, and a new selection replaces the lookup (its late answer is ignored).
#include "base/status.h"
#include "net/gate/frame.h"
#include "net/gate/messagecoder.h"
#include "net/gate/serverconnectlist.h"

#include <QAbstractSocket>
#include <QObject>
#include <QString>

#include <optional>

class QHostInfo;
class QTcpSocket;

namespace vantor::net {

// How a selection went on the call that made it.
enum class TSelectOutcome {
    NoServer,         // no host or no usable port: a warning, the connection stays as it was
    AlreadyConnected, // the server is the connected one: the buttons are on again, nothing else
    Resolving,        // the host is being looked up; ServerSelected follows with the answer
    Selected,         // ServerSelected was emitted and the connection attempt started
};

class TServerLink : public QObject {
    Q_OBJECT
public:
    explicit TServerLink(QObject *parent = nullptr);
    ~TServerLink() override;

    // A server chosen in the tree (also the first automatic connection): the host is looked up
    // through the address cache, and a server already connected is not connected again.
    TSelectOutcome ConnectServer(const QString &host, int port, const QString &key);
    // A server chosen in the server combo box: reconnects on every change, without the cache; a host
    // with an IPv4 address anywhere in its text is used as it is.
    TSelectOutcome ServerComboboxChange(const QString &host, int port, const QString &key);
    // Sends "#" counter body "!" when the socket is connected; returns false (and the counter
    // stays) otherwise.
    bool SendFrame(QByteArrayView body);

    // Closes the connection (closing the launcher); an open one raises the disconnect event. A
    // lookup under way is dropped.
    void Close();

    bool Connected() const { return FConnected; }
    bool TryConnecting() const { return FTryConnecting; }
    bool NeedTokenID() const { return FNeedTokenID; }
    // A selection waits for its host's lookup.
    bool Resolving() const { return FLookup.has_value(); }
    int FrameCode() const { return FCounter.Code(); }
    // The socket's target, as last set by a selection.
    QString Address() const { return FAddress; }
    int Port() const { return FPort; }
    QByteArray BufferStr() const { return FBuffer.Pending(); }
    // The coder holds the selected server's key (the default password until a key deciphers).
    const TMessageCoder &Coder() const { return FCoder; }
    const TServerConnectList &ConnectList() const { return FConnectList; }

signals:
    // A line for the status line.
    void Status(vantor::TMessageType type, const QString &text);
    // The start, register, change-password and recovery buttons go on or off.
    void AccountButtonsEnabled(bool on);
    // A lookup of host ended with address (dotted IPv4; empty when the host did not resolve).
    void Resolved(const QString &host, const QString &address);
    // The selection is final: the connection to address:port starts right after this signal. An
    // empty address means the host did not resolve; the attempt then fails at once.
    void ServerSelected(const QString &address, int port);
    // A complete message from the gate (the frame's body in the ANSI code page, decoded).
    void MessageReceived(const QString &message);

private:
    struct TTarget {
        QString Host;
        int Port = 0;
        QString Key;
        TServerConnectInfo *Entry = nullptr; // the cache entry (tree path only)
    };

    void OnConnect();
    void OnDisconnect();
    void OnSocketError(QAbstractSocket::SocketError error);
    void OnErrorCode(int code);
    void OnRead();
    void ReadToken();
    void ReadFrames();
    void OnLookedUp(const QHostInfo &info);

    static bool ValidServer(const QString &host, int port);
    // What both selection paths do first: buttons off, the server checked (a warning when it is
    // none), a lookup under way dropped, a pending attempt closed. False: no server.
    bool BeginSelection(const QString &host, int port);
    void StartLookup(const TTarget &target);
    void CancelLookup();
    // The cache entry learns its address (empty when the host did not resolve).
    static void Remember(TServerConnectInfo &entry, const QString &ip);
    // The tree path once the address is known: nothing when already connected there, else select.
    TSelectOutcome FinishTreeSelection(const TTarget &target, const QString &address);
    // Makes the server the selected one: its key to the coder, ServerSelected, then the connection.
    TSelectOutcome Select(const TTarget &target, const QString &address);
    // Closes the socket; an open connection raises the disconnect event at once, inside.
    void CloseSocket();
    // Flags, close, target, status text, open. False when there is no address to open.
    bool StartConnect(const QString &address, int port);

    QTcpSocket *FClientSocket = nullptr;
    TMessageCoder FCoder;
    TServerConnectList FConnectList;
    std::optional<TTarget> FLookup; // the selection waiting for its lookup
    int FLookupId = -1;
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
