#include "net/gate/serverlink.h"

#include "base/cipher.h"
#include "base/trace.h"
#include "net/gate/handshake.h"
#include "net/gate/messagecoder.h"
#include "net/gate/netconstants.h"
#include "net/gate/serverconnectlist.h"
#include "platform/codepage.h"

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

TServerLink::TServerLink(TServerLinkContext context, QObject *parent)
    : QObject(parent), FContext(std::move(context)), FClientSocket(new QTcpSocket(this))
{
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
    // No events into an owner that is going away.
    const QSignalBlocker block(FClientSocket);
    FClientSocket->abort();
}

void TServerLink::Print(vantor::TMessageType type, const QString &text) const
{
    if (FContext.Print)
        FContext.Print(type, text);
}

void TServerLink::EnableButtons(bool on) const
{
    if (FContext.EnableAccountButtons)
        FContext.EnableAccountButtons(on);
}

TServerConnectList &TServerLink::ConnectList() const
{
    return FContext.ConnectList ? *FContext.ConnectList : ServerConnectList();
}

bool TServerLink::ValidServer(const TServerEntry *entry)
{
    // A port past 65535 would be cut to another port by the socket; such a server is no server.
    return entry && !entry->Host.isEmpty() && entry->Port > 0 && entry->Port <= 65535;
}

bool TServerLink::BeginSelection(const TServerEntry *item)
{
    EnableButtons(false);
    if (!ValidServer(item)) {
        Print(vantor::mtWarning, QStringLiteral("请选择服务器..."));
        return false;
    }
    if (FTryConnecting)
        CloseSocket();
    return true;
}

void TServerLink::ConnectServer(const TServerEntry *item)
{
    if (!BeginSelection(item))
        return;

    const QString host = item->Host;
    const int port = item->Port;
    TServerConnectInfo *info = ConnectList().GetServer(host);
    if (!info) {
        info = ConnectList().AddDomain(host);
        info->FPort = port;
    }
    if (info->FIP.isEmpty()) {
        Trace(QStringLiteral("开始解析服务器IP %1").arg(host));
        info->FIP = ResolveHost(host);
        info->FConnect = true;
        info->FLastConnect = TickCount();
        Trace(QStringLiteral("成功解析服务器IP %1").arg(info->FIP));
    }
    // The selected server's port decides: the cache entry keeps the port of whichever server
    // created it, while the socket always uses the selected one.
    if (FConnected && !FAddress.isEmpty() && FAddress == info->FIP && FPort == port) {
        Trace(QStringLiteral("无需重复连接服务器 %1:%2").arg(info->FIP).arg(port));
        EnableButtons(true);
        return;
    }

    Select(*item, info->FIP);
    Trace(QStringLiteral("开始连接服务器 %1:%2").arg(info->FIP).arg(port));

    if (!StartConnect(info->FIP, port))
        return;
    SetSelectedServerId(*item);
}

void TServerLink::ServerComboboxChange(const TServerEntry *item)
{
    if (FContext.AtCheckVer && FContext.AtCheckVer())
        return;
    if (!BeginSelection(item))
        return;

    QString address = item->Host;
    if (!IsIPv4Text(address))
        address = ResolveHost(address);

    Select(*item, address);

    if (!StartConnect(address, item->Port))
        return;
    SetSelectedServerId(*item);
}

void TServerLink::Select(const TServerEntry &entry, const QString &address)
{
    if (FContext.Activated)
        FContext.Activated(entry);
    SetServerKey(entry.Key);
    if (vantor::TSelectedServer *selected = FContext.Selected) {
        selected->SelectedServerName = entry.DisplayName;
        selected->SelectedServerKey = entry.Key;
        selected->SelectedServerAddress = address;
        selected->SelectedServerPort = entry.Port;
    }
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
    Print(vantor::mtWarning, QStringLiteral("正在连接服务器"));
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

void TServerLink::SetSelectedServerId(const TServerEntry &entry)
{
    bool ok = false;
    const int id = entry.Srvid.trimmed().toInt(&ok, 10);
    if (!ok) {
        Trace(QStringLiteral("服务器编号无效: %1").arg(entry.Srvid));
        return;
    }
    if (FContext.Selected)
        FContext.Selected->SelectedServerId = id;
    Trace(QStringLiteral("选定服务器编号 %1").arg(id));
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
    Print(vantor::mtNormal, QStringLiteral("服务器状态良好"));
    EnableButtons(true);
}

void TServerLink::OnDisconnect()
{
    Print(vantor::mtError, FConnected ? QStringLiteral("服务器连接断开") : QStringLiteral("服务器已关闭"));
    FConnected = false;
    FTryConnecting = false;
    FNeedTokenID = true;
    EnableButtons(false);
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
        Print(vantor::mtError, QStringLiteral("无法连接服务器"));
    else if (code != kErrNotSocket)
        Print(vantor::mtError, QStringLiteral("服务器连接异常"));
    EnableButtons(false);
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
    try {
        t = t.size() >= 2 ? t.sliced(1, t.size() - 2) : QByteArray();
        SendFrame(ReplyToken(t));
        FNeedTokenID = false;
        Trace(QStringLiteral("已应答服务器令牌"));
    } catch (const std::exception &e) {
        // The next data received is taken as the token again.
        Trace(QStringLiteral("服务器令牌无效: %1").arg(QString::fromUtf8(e.what())));
    }
}

void TServerLink::ReadFrames()
{
    const QByteArray data = FClientSocket->read(kReceiveBufferLimit);
    FBuffer.Receive(data, [this](const QByteArray &body) {
        if (!FContext.AccountReply)
            return;
        try {
            FContext.AccountReply(platform::FromAnsi(body));
        } catch (const std::exception &e) {
            Trace(QStringLiteral("处理服务器消息失败: %1").arg(QString::fromUtf8(e.what())));
        }
    });
}

} // namespace vantor::net
