#include "net/gate/serverlink.h"

#include "base/trace.h"
#include "net/gate/handshake.h"
#include "net/gate/netconstants.h"
#include "platform/codepage.h"

#include <QHostInfo>
#include <QSignalBlocker>
#include <QTcpSocket>

namespace vantor::net {
namespace {

// Socket error codes of the status table.
constexpr int kErrNotSocket = 10038;
constexpr int kErrTimedOut = 10060;
constexpr int kErrRefused = 10061;
constexpr int kErrHostNotFound = 11001;
constexpr int kErrOther = 10053;

int ErrorCode(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return kErrRefused;
    case QAbstractSocket::SocketTimeoutError:
        return kErrTimedOut;
    case QAbstractSocket::HostNotFoundError:
        return kErrHostNotFound;
    default:
        return kErrOther;
    }
}

} // namespace

TServerLink::TServerLink(QObject *parent) : QObject(parent), FClientSocket(new QTcpSocket(this))
{
    FCoder.SetPassWord(QByteArray(kCoderDefaultPassword));
    connect(FClientSocket, &QTcpSocket::connected, this, &TServerLink::OnConnect);
    connect(FClientSocket, &QTcpSocket::disconnected, this, &TServerLink::OnDisconnect);
    connect(FClientSocket, &QTcpSocket::errorOccurred, this, &TServerLink::OnSocketError);
    connect(FClientSocket, &QTcpSocket::readyRead, this, &TServerLink::OnRead);
    // The socket stops reading when this much waits unread (say while a reply's message box is
    // open), so a flooding gate cannot grow memory behind the receive buffer's back.
    FClientSocket->setReadBufferSize(kReceiveBufferLimit);
}

TServerLink::~TServerLink()
{
    CancelLookup();
    // No events into an owner that is going away.
    const QSignalBlocker block(FClientSocket);
    FClientSocket->abort();
}

bool TServerLink::ValidServer(const QString &host, int port)
{
    // A port past 65535 would be cut to another port by the socket; such a server is no server.
    return !host.isEmpty() && port > 0 && port <= 65535;
}

bool TServerLink::BeginSelection(const QString &host, int port)
{
    emit AccountButtonsEnabled(false);
    if (!ValidServer(host, port)) {
        emit Status(vantor::mtWarning, QStringLiteral("请选择服务器..."));
        return false;
    }
    CancelLookup(); // the new choice replaces one still waiting for its address
    if (FTryConnecting)
        CloseSocket();
    return true;
}

TSelectOutcome TServerLink::ConnectServer(const QString &host, int port, const QString &key)
{
    if (!BeginSelection(host, port))
        return TSelectOutcome::NoServer;

    TServerConnectInfo *entry = FConnectList.GetServer(host);
    if (!entry) {
        entry = FConnectList.AddDomain(host);
        entry->FPort = port;
    }
    const TTarget target{host, port, key, entry};
    if (!entry->FIP.isEmpty())
        return FinishTreeSelection(target, entry->FIP);

    Trace(QStringLiteral("开始解析服务器IP %1").arg(host));
    if (const QString dotted = DottedIPv4(host); !dotted.isEmpty()) {
        Remember(*entry, dotted);
        return FinishTreeSelection(target, dotted);
    }
    StartLookup(target);
    return TSelectOutcome::Resolving;
}

TSelectOutcome TServerLink::ServerComboboxChange(const QString &host, int port, const QString &key)
{
    if (!BeginSelection(host, port))
        return TSelectOutcome::NoServer;
    const TTarget target{host, port, key, nullptr};
    if (IsIPv4Text(host))
        return Select(target, host);
    StartLookup(target);
    return TSelectOutcome::Resolving;
}

void TServerLink::StartLookup(const TTarget &target)
{
    FLookup = target;
    // Qt answers through the event loop, never inside this call, so the id is known by then.
    FLookupId = QHostInfo::lookupHost(target.Host, this, &TServerLink::OnLookedUp);
}

void TServerLink::CancelLookup()
{
    if (!FLookup)
        return;
    Trace(QStringLiteral("放弃解析服务器IP %1").arg(FLookup->Host));
    // The look-up runs on to its end and its answer is dropped by its id (OnLookedUp). Qt's
    // abortHostLookup() would not stop the resolver either, and it never frees the call-back
    // object of the look-up it aborts (Qt 6.4).
    FLookup.reset();
    FLookupId = -1;
}

void TServerLink::OnLookedUp(const QHostInfo &info)
{
    // An answer that was already under way when its selection was replaced.
    if (!FLookup || info.lookupId() != FLookupId)
        return;
    const TTarget target = *FLookup;
    FLookup.reset();
    FLookupId = -1;
    const QString ip = LastIPv4Address(info);
    if (ip.isEmpty())
        Trace(QStringLiteral("解析服务器IP失败 %1: %2").arg(target.Host, info.errorString()));
    emit Resolved(target.Host, ip);
    if (target.Entry) {
        Remember(*target.Entry, ip);
        FinishTreeSelection(target, ip);
    } else {
        Select(target, ip);
    }
}

void TServerLink::Remember(TServerConnectInfo &entry, const QString &ip)
{
    entry.FIP = ip;
    entry.FConnect = true;
    entry.FLastConnect = TickCount();
    Trace(QStringLiteral("成功解析服务器IP %1").arg(ip));
}

TSelectOutcome TServerLink::FinishTreeSelection(const TTarget &target, const QString &address)
{
    // The selected server's port decides: the cache entry keeps the port of whichever server
    // created it, while the socket always uses the selected one.
    if (FConnected && !FAddress.isEmpty() && FAddress == address && FPort == target.Port) {
        Trace(QStringLiteral("无需重复连接服务器 %1:%2").arg(address).arg(target.Port));
        emit AccountButtonsEnabled(true);
        return TSelectOutcome::AlreadyConnected;
    }
    Trace(QStringLiteral("开始连接服务器 %1:%2").arg(address).arg(target.Port));
    return Select(target, address);
}

TSelectOutcome TServerLink::Select(const TTarget &target, const QString &address)
{
    const TServerKeyResult key = SetServerKey(FCoder, target.Key);
    if (!key.Set && !target.Key.isEmpty())
        Trace(QStringLiteral("服务器密钥未采用: %1").arg(key.Reason));
    emit ServerSelected(address, target.Port);
    StartConnect(address, target.Port);
    return TSelectOutcome::Selected;
}

bool TServerLink::StartConnect(const QString &address, int port)
{
    FTryConnecting = true;
    FConnected = false;
    CloseSocket();
    FAddress = address;
    FPort = port;
    FNeedTokenID = true;
    Trace(QStringLiteral("正在连接服务器 %1:%2").arg(address).arg(port));
    emit Status(vantor::mtWarning, QStringLiteral("正在连接服务器"));
    if (address.isEmpty()) {
        // The host did not resolve: report it like any failed connection instead of opening a
        // socket without an address. The next selection of this host resolves again.
        Trace(QStringLiteral("服务器地址为空, 无法连接"));
        OnErrorCode(kErrHostNotFound);
        return false;
    }
    FClientSocket->connectToHost(address, quint16(port));
    return true;
}

void TServerLink::Close()
{
    CancelLookup();
    CloseSocket();
}

void TServerLink::CloseSocket()
{
    const bool wasOpen = FClientSocket->state() == QAbstractSocket::ConnectedState;
    {
        // Qt would report the close later and partly; the link raises its own event right here.
        const QSignalBlocker block(FClientSocket);
        FClientSocket->abort();
    }
    if (wasOpen)
        OnDisconnect();
}

bool TServerLink::SendFrame(QByteArrayView body)
{
    if (FClientSocket->state() != QAbstractSocket::ConnectedState)
        return false;
    FClientSocket->write(FCounter.Frame(body));
    return true;
}

void TServerLink::OnConnect()
{
    if (FClientSocket->state() != QAbstractSocket::ConnectedState)
        return;
    FConnected = true;
    FTryConnecting = false;
    emit Status(vantor::mtNormal, QStringLiteral("服务器状态良好"));
    emit AccountButtonsEnabled(true);
}

void TServerLink::OnDisconnect()
{
    emit Status(vantor::mtError, FConnected ? QStringLiteral("服务器连接断开") : QStringLiteral("服务器已关闭"));
    FConnected = false;
    FTryConnecting = false;
    FNeedTokenID = true;
    emit AccountButtonsEnabled(false);
}

void TServerLink::OnSocketError(QAbstractSocket::SocketError error)
{
    // The gate closing the connection is reported by the disconnect event alone.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    Trace(QStringLiteral("服务器连接错误 %1: %2").arg(int(error)).arg(FClientSocket->errorString()));
    OnErrorCode(ErrorCode(error));
}

void TServerLink::OnErrorCode(int code)
{
    FTryConnecting = false;
    if (code == kErrTimedOut || code == kErrRefused)
        emit Status(vantor::mtError, QStringLiteral("无法连接服务器"));
    else if (code != kErrNotSocket)
        emit Status(vantor::mtError, QStringLiteral("服务器连接异常"));
    emit AccountButtonsEnabled(false);
}

void TServerLink::OnRead()
{
    // A message box shown for a reply runs a nested event loop; data arriving meanwhile stays in
    // the socket and is taken by the outer call's loop, in order.
    if (FInRead)
        return;
    FInRead = true;
    while (FClientSocket->bytesAvailable() > 0) {
        if (FNeedTokenID)
            ReadToken();
        else
            ReadFrames();
    }
    FInRead = false;
}

void TServerLink::ReadToken()
{
    // The whole read is the token, framing characters included. Beyond the buffer limit it cannot
    // be a token; the excess is dropped so a flood cannot grow memory.
    QByteArray t = FClientSocket->read(kReceiveBufferLimit);
    const qint64 excess = FClientSocket->bytesAvailable();
    if (excess > 0) {
        Trace(QStringLiteral("令牌数据过长, 丢弃 %1 字节").arg(excess));
        FClientSocket->skip(excess);
    }
    t = t.size() >= 2 ? t.sliced(1, t.size() - 2) : QByteArray();
    const TTokenReply reply = ReplyToken(t);
    if (!reply.Ok()) {
        // The next data received is taken as the token again.
        Trace(QStringLiteral("服务器令牌无效: %1").arg(reply.Reason));
        return;
    }
    SendFrame(reply.Body);
    FNeedTokenID = false;
    Trace(QStringLiteral("已应答服务器令牌"));
}

void TServerLink::ReadFrames()
{
    const QByteArray data = FClientSocket->read(kReceiveBufferLimit);
    // A handler may run a nested event loop (a message box); the buffer is consistent before each
    // body goes out.
    FBuffer.Receive(data, [this](const QByteArray &body) { emit MessageReceived(platform::FromAnsi(body)); });
}

} // namespace vantor::net
