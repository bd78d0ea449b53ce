#include "catalogue/serverlist.h"
#include "gate.h"
#include "gui/serverselect.h"
#include "gui/treeview.h"
#include "net/gate/messagecoder.h"
#include "net/gate/netconstants.h"
#include "net/gate/serverconnectlist.h"
#include "net/gate/serverlink.h"

#include <QComboBox>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vantor;
using namespace vantor::net;

namespace {

constexpr int kWaitMs = 10000;

struct Status {
    TMessageType type;
    QString text;
};

// A link with two simulated gates, a tree with one node per gate plus a group node, and
// recorders for the status line, the account buttons and the gate's messages.
class ServerLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MessageCoder().SetPassWord(kCoderDefaultPassword);
        for (int i = 0; i < 2; ++i) {
            auto gate = std::make_unique<sim::TGateServer>("test" + std::to_string(i));
            std::string error;
            ASSERT_TRUE(gate->Start(0, error)) << error;
            TServerItem *item = servers.Add();
            item->SetHost(QStringLiteral("127.0.0.1"));
            item->SetPort(gate->Port());
            item->SetDisplayName(QStringLiteral("服务器%1").arg(i));
            item->SetSrvid(QString::number(101 + i));
            item->SetActive(false);
            auto *node = new QTreeWidgetItem(&tree, {item->DisplayName()});
            TuTreeView::SetNodeData(node, item);
            nodes.push_back(node);
            gates.push_back(std::move(gate));
        }
        group = new QTreeWidgetItem(&tree, {QStringLiteral("电信专区")});

        TServerLinkContext ctx;
        ctx.Print = [this](TMessageType t, const QString &s) { statuses.push_back({t, s}); };
        ctx.EnableAccountButtons = [this](bool on) { buttons.push_back(on); };
        ctx.AtCheckVer = [this] { return atCheckVer; };
        ctx.AccountReply = [this](const QString &m) {
            replies.push_back(m);
            maxPending = std::max(maxPending, link->BufferStr().size());
            if (onReply)
                onReply(m);
        };
        ctx.ConnectList = &cache;
        ctx.Selected = &selected;
        ctx.Activated = ActivateServerEntry;
        link = std::make_unique<TServerLink>(ctx);
    }

    void TearDown() override
    {
        link.reset();
        for (auto &g : gates)
            g->Stop();
    }

    QString LastText() const { return statuses.empty() ? QString() : statuses.back().text; }
    bool ButtonsOn() const { return !buttons.empty() && buttons.back(); }
    QTcpSocket *Socket() const { return link->findChild<QTcpSocket *>(); }

    // Connects to gate i and waits for the gate to accept the handshake reply.
    void ConnectAndHandshake(int i)
    {
        const int ok = gates[i]->Count("reply-ok");
        ConnectServerNode(*link, nodes[i]);
        QTRY_VERIFY_WITH_TIMEOUT(link->Connected(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(gates[i]->Count("reply-ok"), ok + 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!link->NeedTokenID(), kWaitMs);
    }

    TServerList servers;
    TuTreeView tree;
    std::vector<QTreeWidgetItem *> nodes;
    QTreeWidgetItem *group = nullptr;
    std::vector<std::unique_ptr<sim::TGateServer>> gates;
    TServerConnectList cache;
    TSelectedServer selected;
    std::vector<Status> statuses;
    std::vector<bool> buttons;
    std::vector<QString> replies;
    qsizetype maxPending = 0;
    std::function<void(const QString &)> onReply; // runs inside the handler, like a message box
    bool atCheckVer = false;
    std::unique_ptr<TServerLink> link;
};

TEST_F(ServerLinkTest, ConnectHandshakeAndGateClose)
{
    ConnectServerNode(*link, nodes[0]);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].type, mtWarning);
    EXPECT_EQ(statuses[0].text, QStringLiteral("正在连接服务器"));
    EXPECT_FALSE(ButtonsOn());
    EXPECT_TRUE(link->TryConnecting());
    EXPECT_EQ(selected.SelectedServerAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(selected.SelectedServerPort, gates[0]->Port());
    EXPECT_EQ(selected.SelectedServerName, QStringLiteral("服务器0"));
    EXPECT_EQ(selected.SelectedServerId, 101);
    EXPECT_TRUE(servers.GetItem(0)->Active());
    ASSERT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.GetServer(QStringLiteral("127.0.0.1"))->FIP, QStringLiteral("127.0.0.1"));

    QTRY_VERIFY_WITH_TIMEOUT(link->Connected(), kWaitMs);
    EXPECT_FALSE(link->TryConnecting());
    EXPECT_EQ(statuses.back().type, mtNormal);
    EXPECT_EQ(LastText(), QStringLiteral("服务器状态良好"));
    EXPECT_TRUE(ButtonsOn()); // awaiting the token already counts

    // The gate checks the reply with its own keys; the reply was the first frame (counter 0).
    QTRY_COMPARE_WITH_TIMEOUT(gates[0]->Count("reply-ok"), 1, kWaitMs);
    EXPECT_EQ(gates[0]->Count("reply-bad"), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!link->NeedTokenID(), kWaitMs);
    EXPECT_EQ(link->FrameCode(), 1);

    gates[0]->DisconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(!link->Connected(), kWaitMs);
    EXPECT_EQ(statuses.back().type, mtError);
    EXPECT_EQ(LastText(), QStringLiteral("服务器连接断开"));
    EXPECT_FALSE(ButtonsOn());
    EXPECT_TRUE(link->NeedTokenID());
}

TEST_F(ServerLinkTest, SwitchingServersShowsClosedThenConnecting)
{
    ConnectAndHandshake(0);
    const size_t before = statuses.size();
    ConnectServerNode(*link, nodes[1]);
    ASSERT_EQ(statuses.size(), before + 2);
    EXPECT_EQ(statuses[before].text, QStringLiteral("服务器已关闭"));
    EXPECT_EQ(statuses[before].type, mtError);
    EXPECT_EQ(statuses[before + 1].text, QStringLiteral("正在连接服务器"));
    EXPECT_EQ(selected.SelectedServerId, 102);

    QTRY_COMPARE_WITH_TIMEOUT(gates[1]->Count("reply-ok"), 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(gates[0]->Count("closed"), 1, kWaitMs);
    // The counter runs on over reconnections.
    QTRY_COMPARE_WITH_TIMEOUT(link->FrameCode(), 2, kWaitMs);
}

TEST_F(ServerLinkTest, SameServerAgainChangesNothing)
{
    ConnectAndHandshake(0);
    const size_t before = statuses.size();
    ConnectServerNode(*link, nodes[0]);
    EXPECT_EQ(statuses.size(), before);
    EXPECT_TRUE(ButtonsOn());
    EXPECT_TRUE(link->Connected());
    EXPECT_EQ(gates[0]->Count("connected"), 1);
}

TEST_F(ServerLinkTest, GroupNodeDisablesButtonsButKeepsTheConnection)
{
    ConnectAndHandshake(0);
    ConnectServerNode(*link, group);
    EXPECT_EQ(statuses.back().type, mtWarning);
    EXPECT_EQ(LastText(), QStringLiteral("请选择服务器..."));
    EXPECT_FALSE(ButtonsOn());
    EXPECT_TRUE(link->Connected());

    const size_t before = statuses.size();
    ConnectServerNode(*link, nullptr);
    EXPECT_EQ(statuses.size(), before);

    // A server without a usable port is no server either.
    for (int port : {0, -1, 65536 + gates[1]->Port()}) {
        servers.GetItem(1)->SetPort(port);
        statuses.clear();
        ConnectServerNode(*link, nodes[1]);
        ASSERT_EQ(statuses.size(), 1u) << port;
        EXPECT_EQ(LastText(), QStringLiteral("请选择服务器...")) << port;
        EXPECT_TRUE(link->Connected());
    }
    EXPECT_EQ(gates[1]->Count("connected"), 0);
}

TEST_F(ServerLinkTest, RefusedConnection)
{
    quint16 freePort;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        freePort = probe.serverPort();
    }
    servers.GetItem(1)->SetPort(freePort);
    ConnectServerNode(*link, nodes[1]);
    QTRY_COMPARE_WITH_TIMEOUT(LastText(), QStringLiteral("无法连接服务器"), kWaitMs);
    EXPECT_EQ(statuses.back().type, mtError);
    EXPECT_FALSE(link->TryConnecting());
    EXPECT_FALSE(link->Connected());
    EXPECT_FALSE(ButtonsOn());
}

TEST_F(ServerLinkTest, GateClosingAtOnce)
{
    gates[0]->SetFault(sim::TGateFault::CloseAtOnce);
    ConnectServerNode(*link, nodes[0]);
    QTRY_COMPARE_WITH_TIMEOUT(gates[0]->Count("closed-at-once"), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        LastText() == QStringLiteral("服务器连接断开") || LastText() == QStringLiteral("服务器已关闭"), kWaitMs);
    EXPECT_FALSE(link->Connected());
    EXPECT_FALSE(link->TryConnecting());
    EXPECT_FALSE(ButtonsOn());
}

TEST_F(ServerLinkTest, SlowTokenIsAnsweredWhenItComes)
{
    gates[0]->SetFault(sim::TGateFault::Slow, 300);
    ConnectServerNode(*link, nodes[0]);
    QTRY_VERIFY_WITH_TIMEOUT(link->Connected(), kWaitMs);
    EXPECT_TRUE(link->NeedTokenID());
    EXPECT_TRUE(ButtonsOn());
    QTRY_COMPARE_WITH_TIMEOUT(gates[0]->Count("reply-ok"), 1, kWaitMs);
}

TEST_F(ServerLinkTest, GarbageTokenLeavesTheNextDataAsToken)
{
    gates[0]->SetFault(sim::TGateFault::Garbage);
    ConnectServerNode(*link, nodes[0]);
    QTRY_VERIFY_WITH_TIMEOUT(link->Connected(), kWaitMs);
    int reads = 0;
    QTcpSocket *socket = Socket();
    ASSERT_NE(socket, nullptr);
    // Connected after the link's own handler, so it runs once the read was handled.
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [&] { ++reads; });
    QTRY_VERIFY_WITH_TIMEOUT(reads > 0 && socket->bytesAvailable() == 0, kWaitMs);
    EXPECT_TRUE(link->NeedTokenID());
    EXPECT_EQ(link->FrameCode(), 0); // nothing was sent
    EXPECT_TRUE(link->Connected());

    gates[0]->SendToken();
    QTRY_COMPARE_WITH_TIMEOUT(gates[0]->Count("reply-ok"), 1, kWaitMs);
    EXPECT_EQ(link->FrameCode(), 1);
}

TEST_F(ServerLinkTest, AccountRepliesReachTheHandler)
{
    ConnectAndHandshake(0);
    TDefaultMessage m;
    m.Ident = 506;
    m.Recog = -1;
    gates[0]->PushRaw("#+ignored by the handler!");
    gates[0]->PushReply(m, "rest");
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), size_t(2), kWaitMs);
    EXPECT_EQ(replies[0], QStringLiteral("+ignored by the handler"));
    ASSERT_EQ(replies[1].size(), kHeaderTextSize + 4);
    const TDefaultMessage back = DecodeDefaultMessage(replies[1].left(kHeaderTextSize).toLatin1());
    EXPECT_EQ(back.Ident, 506);
    EXPECT_EQ(back.Recog, -1);
}

TEST_F(ServerLinkTest, ReceiveBufferStaysBoundedUnderAFlood)
{
    ConnectAndHandshake(0);
    QObject::connect(Socket(), &QTcpSocket::readyRead, link.get(),
                     [this] { maxPending = std::max(maxPending, link->BufferStr().size()); });
    // 10 MB that never end a frame, then a proper reply: memory stays bounded and the link
    // still hears the gate afterwards.
    gates[0]->PushRaw("#" + std::string(sim::kGateFloodBytes, 'A'));
    TDefaultMessage m;
    m.Ident = 504;
    gates[0]->PushReply(m);
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), size_t(1), 30000);
    EXPECT_EQ(DecodeDefaultMessage(replies[0].left(kHeaderTextSize).toLatin1()).Ident, 504);
    EXPECT_LE(maxPending, kReceiveBufferLimit);
    EXPECT_LE(link->BufferStr().size(), kReceiveBufferLimit);
    EXPECT_TRUE(link->Connected());
}

// A reply's message box runs a nested event loop while the link's read handler waits; a gate
// flooding meanwhile must not pile up in the socket.
TEST_F(ServerLinkTest, SocketHoldsBackWhileAReplyIsOnScreen)
{
    ConnectAndHandshake(0);
    qint64 maxUnread = 0;
    onReply = [&](const QString &) {
        if (replies.size() != 1)
            return;
        gates[0]->PushRaw("#" + std::string(sim::kGateFloodBytes, 'A'));
        QEventLoop box;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, &box,
                         [&] { maxUnread = std::max(maxUnread, Socket()->bytesAvailable()); });
        probe.start(5);
        QTimer::singleShot(1500, &box, &QEventLoop::quit);
        box.exec();
    };
    TDefaultMessage m;
    m.Ident = 504;
    gates[0]->PushReply(m);
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), size_t(1), kWaitMs);
    EXPECT_GT(maxUnread, 0) << "the flood arrived while the box was open";
    EXPECT_LE(maxUnread, kReceiveBufferLimit);
    QTRY_VERIFY_WITH_TIMEOUT(gates[0]->Count("flood-done") == 0 || Socket()->bytesAvailable() == 0, 30000);
    EXPECT_TRUE(link->Connected());
}

TEST_F(ServerLinkTest, FloodInsteadOfTokenKeepsTheLinkUsable)
{
    gates[0]->SetFault(sim::TGateFault::Flood);
    ConnectServerNode(*link, nodes[0]);
    QTRY_VERIFY_WITH_TIMEOUT(link->Connected(), kWaitMs);
    QTcpSocket *socket = Socket();
    QTRY_VERIFY_WITH_TIMEOUT(gates[0]->Count("flood-done") == 1 && socket->bytesAvailable() == 0, 30000);
    EXPECT_TRUE(link->NeedTokenID());
    EXPECT_TRUE(link->Connected());
    EXPECT_EQ(link->FrameCode(), 0);
    gates[0]->DisconnectAll();
    QTRY_COMPARE_WITH_TIMEOUT(LastText(), QStringLiteral("服务器连接断开"), kWaitMs);
}

TEST_F(ServerLinkTest, SendFrameNeedsAnOpenConnection)
{
    EXPECT_FALSE(link->SendFrame("body"));
    EXPECT_EQ(link->FrameCode(), 0);
    ConnectAndHandshake(0);
    EXPECT_TRUE(link->SendFrame("x"));
    EXPECT_EQ(link->FrameCode(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(gates[0]->Count("frame 1x"), 1, kWaitMs);
}

TEST_F(ServerLinkTest, ComboBoxPath)
{
    QComboBox combo;
    combo.addItem(QStringLiteral("服务器1"), QVariant::fromValue(quintptr(servers.GetItem(1))));
    combo.setCurrentIndex(0);

    atCheckVer = true;
    vantor::ServerComboboxChange(*link, &combo);
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(buttons.empty());

    atCheckVer = false;
    vantor::ServerComboboxChange(*link, &combo);
    EXPECT_EQ(LastText(), QStringLiteral("正在连接服务器"));
    EXPECT_EQ(selected.SelectedServerId, 102);
    EXPECT_EQ(cache.Count(), 0); // this path does not use the address cache
    QTRY_COMPARE_WITH_TIMEOUT(gates[1]->Count("reply-ok"), 1, kWaitMs);

    // Every change reconnects, even to the same server.
    vantor::ServerComboboxChange(*link, &combo);
    QTRY_COMPARE_WITH_TIMEOUT(gates[1]->Count("reply-ok"), 2, kWaitMs);

    QComboBox empty;
    vantor::ServerComboboxChange(*link, &empty);
    EXPECT_EQ(LastText(), QStringLiteral("请选择服务器..."));
}

TEST_F(ServerLinkTest, TreeClickConnects)
{
    tree.resize(300, 200);
    const QPoint pos = tree.visualItemRect(nodes[0]).center();
    vantor::TreeMouseDown(*link, &tree, pos);
    QTRY_COMPARE_WITH_TIMEOUT(gates[0]->Count("reply-ok"), 1, kWaitMs);

    const size_t before = statuses.size();
    vantor::TreeMouseDown(*link, &tree, QPoint(5, 190)); // below the last node
    EXPECT_EQ(statuses.size(), before);
}

TEST(ServerAddress, IPv4TextAndResolver)
{
    struct Case {
        const char *text;
        bool ipv4;
    } cases[] = {{"127.0.0.1", true},        {"s1.example.com", false}, {"host-10.0.0.1x", true},
                 {"256.256.256.256", false}, {"1.2.3", false},          {"", false}};
    for (const auto &c : cases)
        EXPECT_EQ(IsIPv4Text(QString::fromLatin1(c.text)), c.ipv4) << c.text;

    EXPECT_EQ(ResolveHost(QStringLiteral("127.0.0.1")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ResolveHost(QStringLiteral("localhost")), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(ResolveHost(QString()).isEmpty());

    TServerConnectList list;
    TServerConnectInfo *a = list.AddDomain(QStringLiteral("localhost"));
    a->FIP = QStringLiteral("127.0.0.1");
    list.AddDomain(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(list.GetServer(QStringLiteral("127.0.0.1")), a); // first in list order, by address
    EXPECT_EQ(list.GetServer(QStringLiteral("localhost")), a);
    EXPECT_EQ(list.GetServer(QStringLiteral("LOCALHOST")), nullptr);
}

} // namespace

namespace {

// The gate as the simulator runs it: driven over its HTTP control endpoints.
class GateServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MessageCoder().SetPassWord(kCoderDefaultPassword);
        net.setProxy(QNetworkProxy::NoProxy);
        host.Add(std::make_unique<sim::TGateService>());
        const char *argv[] = {"vantor-operator-sim", "--gates", "101,202"};
        std::string error;
        ASSERT_TRUE(host.ParseArgs(3, const_cast<char **>(argv), error)) << error;
        ASSERT_TRUE(host.Start(error)) << error;
        ASSERT_TRUE(host.Port("gate.101").has_value());
        ASSERT_TRUE(host.Port("gate.202").has_value());
        EXPECT_FALSE(host.Port("gate.102").has_value());

        item = servers.Add();
        item->SetHost(QStringLiteral("127.0.0.1"));
        item->SetPort(*host.Port("gate.101"));
        item->SetSrvid(QStringLiteral("101"));
        node = new QTreeWidgetItem(&tree, {QStringLiteral("s")});
        TuTreeView::SetNodeData(node, item);

        TServerLinkContext ctx;
        ctx.Print = [this](TMessageType, const QString &s) { statuses.push_back(s); };
        ctx.AccountReply = [this](const QString &m) { replies.push_back(m); };
        ctx.ConnectList = &cache;
        ctx.Selected = &selected;
        ctx.Activated = ActivateServerEntry;
        link = std::make_unique<TServerLink>(ctx);
    }
    void TearDown() override
    {
        link.reset();
        host.Stop();
    }

    // status code and body of one control request
    std::pair<int, QByteArray> Control(const QByteArray &verb, const QString &path, const QByteArray &body = {})
    {
        QNetworkRequest req(QUrl(QString::fromStdString(host.BaseUrl()) + path));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *reply = net.sendCustomRequest(req, verb, body);
        QSignalSpy done(reply, &QNetworkReply::finished);
        EXPECT_TRUE(done.wait(kWaitMs));
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray content = reply->readAll();
        reply->deleteLater();
        return {status, content};
    }

    sim::TSimHost host;
    QNetworkAccessManager net;
    TServerList servers;
    TServerItem *item = nullptr;
    TuTreeView tree;
    QTreeWidgetItem *node = nullptr;
    TServerConnectList cache;
    TSelectedServer selected;
    std::vector<QString> statuses;
    std::vector<QString> replies;
    std::unique_ptr<TServerLink> link;
};

TEST_F(GateServiceTest, ControlEndpoints)
{
    ConnectServerNode(*link, node);
    QTRY_VERIFY_WITH_TIMEOUT(link->Connected() && !link->NeedTokenID(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(Control("GET", "/_control/gate/101/log").second.contains("\"reply-ok\""), kWaitMs);

    auto [status, body] = Control("POST", "/_control/gate/101/reply", "ident=509&recog=-3&rest=xyz");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, QByteArray("{\"clients\":1}"));
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), size_t(1), kWaitMs);
    EXPECT_TRUE(replies[0].endsWith(QStringLiteral("xyz")));
    const TDefaultMessage m = DecodeDefaultMessage(replies[0].left(kHeaderTextSize).toLatin1());
    EXPECT_EQ(m.Ident, 509);
    EXPECT_EQ(m.Recog, -3);

    EXPECT_EQ(Control("POST", "/_control/gate/101/raw", "#raw body!").first, 200);
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), size_t(2), kWaitMs);
    EXPECT_EQ(replies[1], QStringLiteral("raw body"));

    EXPECT_EQ(Control("POST", "/_control/gate/101/reply", "recog=1").first, 400);
    EXPECT_EQ(Control("POST", "/_control/gate/999/raw", "x").first, 404);
    EXPECT_EQ(Control("POST", "/_control/gate/101/fault", "mode=sideways").first, 400);

    // Close at once from now on: the next connection is refused by the gate right after accept.
    EXPECT_EQ(Control("POST", "/_control/gate/101/fault", "mode=close").first, 200);
    EXPECT_EQ(Control("POST", "/_control/gate/101/disconnect", "").first, 200);
    QTRY_COMPARE_WITH_TIMEOUT(statuses.back(), QStringLiteral("服务器连接断开"), kWaitMs);
    ConnectServerNode(*link, node);
    QTRY_VERIFY_WITH_TIMEOUT(Control("GET", "/_control/gate/101/log").second.contains("\"closed-at-once\""), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!link->Connected() && !link->TryConnecting(), kWaitMs);
}

} // namespace
