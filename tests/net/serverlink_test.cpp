// The gate link against simulated gates on 127.0.0.1: selections, the host lookup and its cache,
// the handshake, the receive path and the connection's status; no widgets.
#include "base/cipher.h"
#include "gate.h"
#include "net/gate/messagecoder.h"
#include "net/gate/netconstants.h"
#include "net/gate/serverconnectlist.h"
#include "net/gate/serverlink.h"

#include <QEventLoop>
#include <QHostInfo>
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

// Waits with gtest's own checks: Qt's QTRY_* macros report to QTest, which gtest never hears from,
// so a wait that timed out there would pass.
#define WAIT_TRUE(cond, ms) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); }, ms)) << #cond
#define WAIT_EQ(actual, expected, ms)                                                               \
    ASSERT_TRUE(QTest::qWaitFor([&] { return (actual) == (expected); }, ms))                       \
        << #actual " == " #expected
using namespace vantor::net;

namespace {

constexpr int kWaitMs = 10000;
const QString kLoopback = QStringLiteral("127.0.0.1");
// A name the resolver refuses before asking anyone (it has an empty label): no query leaves the
// machine, unlike a plain name under .invalid, which would go to the configured name server.
const QString kUnresolvable = QStringLiteral("nothing..invalid");

struct Status {
    TMessageType type;
    QString text;
};

struct Selection {
    QString address;
    int port;
};

// A link with two simulated gates and recorders for everything the link reports.
class ServerLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 2; ++i) {
            auto gate = std::make_unique<sim::TGateServer>("test" + std::to_string(i));
            std::string error;
            ASSERT_TRUE(gate->Start(0, error)) << error;
            gates.push_back(std::move(gate));
        }
        link = std::make_unique<TServerLink>();
        QObject::connect(link.get(), &TServerLink::Status, link.get(),
                         [this](TMessageType t, const QString &s) { statuses.push_back({t, s}); });
        QObject::connect(link.get(), &TServerLink::AccountButtonsEnabled, link.get(),
                         [this](bool on) { buttons.push_back(on); });
        QObject::connect(link.get(), &TServerLink::Resolved, link.get(),
                         [this](const QString &host, const QString &address) {
                             resolved.push_back(host + QLatin1Char('=') + address);
                         });
        QObject::connect(link.get(), &TServerLink::ServerSelected, link.get(),
                         [this](const QString &address, int port) { selections.push_back({address, port}); });
        QObject::connect(link.get(), &TServerLink::MessageReceived, link.get(), [this](const QString &m) {
            replies.push_back(m);
            maxPending = std::max(maxPending, link->BufferStr().size());
            if (onReply)
                onReply(m);
        });
    }

    void TearDown() override
    {
        link.reset();
        for (auto &g : gates)
            g->Stop();
    }

    int GatePort(int i) const { return gates[i]->Port(); }
    TSelectOutcome Connect(int i, const QString &host = kLoopback, const QString &key = QString())
    {
        return link->ConnectServer(host, GatePort(i), key);
    }
    QString LastText() const { return statuses.empty() ? QString() : statuses.back().text; }
    bool ButtonsOn() const { return !buttons.empty() && buttons.back(); }
    QTcpSocket *Socket() const { return link->findChild<QTcpSocket *>(); }

    // Connects to gate i and waits for the gate to accept the handshake reply.
    void ConnectAndHandshake(int i, const QString &host = kLoopback)
    {
        const int ok = gates[i]->Count("reply-ok");
        Connect(i, host);
        WAIT_TRUE(link->Connected(), kWaitMs);
        WAIT_EQ(gates[i]->Count("reply-ok"), ok + 1, kWaitMs);
        WAIT_TRUE(!link->NeedTokenID(), kWaitMs);
    }

    std::vector<std::unique_ptr<sim::TGateServer>> gates;
    std::vector<Status> statuses;
    std::vector<bool> buttons;
    std::vector<QString> resolved;
    std::vector<Selection> selections;
    std::vector<QString> replies;
    qsizetype maxPending = 0;
    std::function<void(const QString &)> onReply; // runs inside the handler, like a message box
    std::unique_ptr<TServerLink> link;
};

TEST_F(ServerLinkTest, ConnectHandshakeAndGateClose)
{
    // An address needs no lookup: the selection goes through inside the call.
    EXPECT_EQ(Connect(0), TSelectOutcome::Selected);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].type, mtWarning);
    EXPECT_EQ(statuses[0].text, QStringLiteral("正在连接服务器"));
    EXPECT_FALSE(ButtonsOn());
    EXPECT_TRUE(link->TryConnecting());
    EXPECT_FALSE(link->Resolving());
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].address, kLoopback);
    EXPECT_EQ(selections[0].port, GatePort(0));
    EXPECT_TRUE(resolved.empty());
    ASSERT_EQ(link->ConnectList().Count(), 1);
    EXPECT_EQ(link->ConnectList().GetServer(kLoopback)->FIP, kLoopback);

    WAIT_TRUE(link->Connected(), kWaitMs);
    EXPECT_FALSE(link->TryConnecting());
    EXPECT_EQ(statuses.back().type, mtNormal);
    EXPECT_EQ(LastText(), QStringLiteral("服务器状态良好"));
    EXPECT_TRUE(ButtonsOn()); // awaiting the token already counts

    // The gate checks the reply with its own keys; the reply was the first frame (counter 0).
    WAIT_EQ(gates[0]->Count("reply-ok"), 1, kWaitMs);
    EXPECT_EQ(gates[0]->Count("reply-bad"), 0);
    WAIT_TRUE(!link->NeedTokenID(), kWaitMs);
    EXPECT_EQ(link->FrameCode(), 1);

    gates[0]->DisconnectAll();
    WAIT_TRUE(!link->Connected(), kWaitMs);
    EXPECT_EQ(statuses.back().type, mtError);
    EXPECT_EQ(LastText(), QStringLiteral("服务器连接断开"));
    EXPECT_FALSE(ButtonsOn());
    EXPECT_TRUE(link->NeedTokenID());
}

TEST_F(ServerLinkTest, SwitchingServersShowsClosedThenConnecting)
{
    ConnectAndHandshake(0);
    const size_t before = statuses.size();
    Connect(1);
    ASSERT_EQ(statuses.size(), before + 2);
    EXPECT_EQ(statuses[before].text, QStringLiteral("服务器已关闭"));
    EXPECT_EQ(statuses[before].type, mtError);
    EXPECT_EQ(statuses[before + 1].text, QStringLiteral("正在连接服务器"));
    EXPECT_EQ(selections.back().port, GatePort(1));

    WAIT_EQ(gates[1]->Count("reply-ok"), 1, kWaitMs);
    WAIT_EQ(gates[0]->Count("closed"), 1, kWaitMs);
    // The counter runs on over reconnections.
    WAIT_EQ(link->FrameCode(), 2, kWaitMs);
}

TEST_F(ServerLinkTest, SameServerAgainChangesNothing)
{
    ConnectAndHandshake(0);
    const size_t before = statuses.size();
    EXPECT_EQ(Connect(0), TSelectOutcome::AlreadyConnected);
    EXPECT_EQ(statuses.size(), before);
    EXPECT_EQ(selections.size(), 1u);
    EXPECT_TRUE(ButtonsOn());
    EXPECT_TRUE(link->Connected());
    EXPECT_EQ(gates[0]->Count("connected"), 1);
}

TEST_F(ServerLinkTest, NoServerDisablesButtonsButKeepsTheConnection)
{
    ConnectAndHandshake(0);
    // No host (a group node), or a port the socket cannot use.
    const struct {
        QString host;
        int port;
    } cases[] = {{QString(), GatePort(1)}, {kLoopback, 0}, {kLoopback, -1}, {kLoopback, 65536 + GatePort(1)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1:%2").arg(c.host).arg(c.port).toStdString());
        statuses.clear();
        for (bool viaTree : {true, false}) {
            const TSelectOutcome outcome = viaTree ? link->ConnectServer(c.host, c.port, QString())
                                                   : link->ServerComboboxChange(c.host, c.port, QString());
            EXPECT_EQ(outcome, TSelectOutcome::NoServer);
            EXPECT_EQ(statuses.back().type, mtWarning);
            EXPECT_EQ(LastText(), QStringLiteral("请选择服务器..."));
            EXPECT_FALSE(ButtonsOn());
            EXPECT_TRUE(link->Connected());
        }
        EXPECT_EQ(statuses.size(), 2u);
    }
    EXPECT_EQ(selections.size(), 1u);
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
    link->ConnectServer(kLoopback, freePort, QString());
    WAIT_EQ(LastText(), QStringLiteral("无法连接服务器"), kWaitMs);
    EXPECT_EQ(statuses.back().type, mtError);
    EXPECT_FALSE(link->TryConnecting());
    EXPECT_FALSE(link->Connected());
    EXPECT_FALSE(ButtonsOn());
}

TEST_F(ServerLinkTest, GateClosingAtOnce)
{
    gates[0]->SetFault(sim::TGateFault::CloseAtOnce);
    Connect(0);
    WAIT_EQ(gates[0]->Count("closed-at-once"), 1, kWaitMs);
    WAIT_TRUE(LastText() == QStringLiteral("服务器连接断开") || LastText() == QStringLiteral("服务器已关闭"), kWaitMs);
    EXPECT_FALSE(link->Connected());
    EXPECT_FALSE(link->TryConnecting());
    EXPECT_FALSE(ButtonsOn());
}

TEST_F(ServerLinkTest, SlowTokenIsAnsweredWhenItComes)
{
    gates[0]->SetFault(sim::TGateFault::Slow, 300);
    Connect(0);
    WAIT_TRUE(link->Connected(), kWaitMs);
    EXPECT_TRUE(link->NeedTokenID());
    EXPECT_TRUE(ButtonsOn());
    WAIT_EQ(gates[0]->Count("reply-ok"), 1, kWaitMs);
}

TEST_F(ServerLinkTest, GarbageTokenLeavesTheNextDataAsToken)
{
    gates[0]->SetFault(sim::TGateFault::Garbage);
    Connect(0);
    WAIT_TRUE(link->Connected(), kWaitMs);
    int reads = 0;
    QTcpSocket *socket = Socket();
    ASSERT_NE(socket, nullptr);
    // Connected after the link's own handler, so it runs once the read was handled.
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [&] { ++reads; });
    WAIT_TRUE(reads > 0 && socket->bytesAvailable() == 0, kWaitMs);
    EXPECT_TRUE(link->NeedTokenID());
    EXPECT_EQ(link->FrameCode(), 0); // nothing was sent
    EXPECT_TRUE(link->Connected());

    gates[0]->SendToken();
    WAIT_EQ(gates[0]->Count("reply-ok"), 1, kWaitMs);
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
    WAIT_EQ(replies.size(), size_t(2), kWaitMs);
    EXPECT_EQ(replies[0], QStringLiteral("+ignored by the handler"));
    ASSERT_EQ(replies[1].size(), kHeaderTextSize + 4);
    const TDefaultMessage back = link->Coder().DecodeMessage(replies[1].left(kHeaderTextSize).toLatin1());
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
    WAIT_EQ(replies.size(), size_t(1), 30000);
    EXPECT_EQ(link->Coder().DecodeMessage(replies[0].left(kHeaderTextSize).toLatin1()).Ident, 504);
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
    WAIT_EQ(replies.size(), size_t(1), kWaitMs);
    EXPECT_GT(maxUnread, 0) << "the flood arrived while the box was open";
    EXPECT_LE(maxUnread, kReceiveBufferLimit);
    WAIT_TRUE(gates[0]->Count("flood-done") == 0 || Socket()->bytesAvailable() == 0, 30000);
    EXPECT_TRUE(link->Connected());
}

TEST_F(ServerLinkTest, FloodInsteadOfTokenKeepsTheLinkUsable)
{
    gates[0]->SetFault(sim::TGateFault::Flood);
    Connect(0);
    WAIT_TRUE(link->Connected(), kWaitMs);
    QTcpSocket *socket = Socket();
    WAIT_TRUE(gates[0]->Count("flood-done") == 1 && socket->bytesAvailable() == 0, 30000);
    EXPECT_TRUE(link->NeedTokenID());
    EXPECT_TRUE(link->Connected());
    EXPECT_EQ(link->FrameCode(), 0);
    gates[0]->DisconnectAll();
    WAIT_EQ(LastText(), QStringLiteral("服务器连接断开"), kWaitMs);
}

TEST_F(ServerLinkTest, SendFrameNeedsAnOpenConnection)
{
    EXPECT_FALSE(link->SendFrame("body"));
    EXPECT_EQ(link->FrameCode(), 0);
    ConnectAndHandshake(0);
    EXPECT_TRUE(link->SendFrame("x"));
    EXPECT_EQ(link->FrameCode(), 2);
    WAIT_EQ(gates[0]->Count("frame 1x"), 1, kWaitMs);
}

TEST_F(ServerLinkTest, ComboBoxPath)
{
    EXPECT_EQ(link->ServerComboboxChange(kLoopback, GatePort(1), QString()), TSelectOutcome::Selected);
    EXPECT_EQ(LastText(), QStringLiteral("正在连接服务器"));
    EXPECT_EQ(link->ConnectList().Count(), 0); // this path does not use the address cache
    WAIT_EQ(gates[1]->Count("reply-ok"), 1, kWaitMs);

    // Every change reconnects, even to the same server.
    EXPECT_EQ(link->ServerComboboxChange(kLoopback, GatePort(1), QString()), TSelectOutcome::Selected);
    WAIT_EQ(gates[1]->Count("reply-ok"), 2, kWaitMs);
    EXPECT_EQ(selections.size(), 2u);

    // A host name is looked up here too, still without the cache.
    EXPECT_EQ(link->ServerComboboxChange(QStringLiteral("localhost"), GatePort(0), QString()),
              TSelectOutcome::Resolving);
    WAIT_EQ(gates[0]->Count("reply-ok"), 1, kWaitMs);
    EXPECT_EQ(resolved, std::vector<QString>{QStringLiteral("localhost=127.0.0.1")});
    EXPECT_EQ(link->ConnectList().Count(), 0);
}

// A host name is looked up without blocking: nothing is selected until the answer comes, and the
// answer is kept for the next selection of that host.
TEST_F(ServerLinkTest, HostNameIsLookedUpThenCached)
{
    const QString host = QStringLiteral("localhost");
    EXPECT_EQ(Connect(0, host), TSelectOutcome::Resolving);
    EXPECT_TRUE(link->Resolving());
    EXPECT_TRUE(selections.empty());
    EXPECT_FALSE(link->TryConnecting());
    EXPECT_FALSE(ButtonsOn());

    WAIT_EQ(gates[0]->Count("reply-ok"), 1, kWaitMs);
    EXPECT_FALSE(link->Resolving());
    EXPECT_EQ(resolved, std::vector<QString>{QStringLiteral("localhost=127.0.0.1")});
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].address, kLoopback);
    EXPECT_EQ(selections[0].port, GatePort(0));
    ASSERT_NE(link->ConnectList().GetServer(host), nullptr);
    EXPECT_EQ(link->ConnectList().GetServer(host)->FIP, kLoopback);
    EXPECT_TRUE(link->ConnectList().GetServer(host)->FConnect);

    // The cache answers at once: no second lookup, the selection goes through inside the call.
    EXPECT_EQ(Connect(1, host), TSelectOutcome::Selected);
    EXPECT_FALSE(link->Resolving());
    ASSERT_EQ(selections.size(), 2u);
    EXPECT_EQ(selections[1].address, kLoopback);
    EXPECT_EQ(selections[1].port, GatePort(1));
    WAIT_EQ(gates[1]->Count("reply-ok"), 1, kWaitMs);
    EXPECT_EQ(resolved.size(), 1u);
    // The entry is found by its address too, so the dotted form shares it.
    EXPECT_EQ(Connect(1), TSelectOutcome::AlreadyConnected);
    EXPECT_EQ(link->ConnectList().Count(), 1);
}

TEST_F(ServerLinkTest, HostThatDoesNotResolve)
{
    EXPECT_EQ(Connect(0, kUnresolvable), TSelectOutcome::Resolving);
    WAIT_TRUE(!link->Resolving(), kWaitMs);
    EXPECT_EQ(resolved, std::vector<QString>{kUnresolvable + QLatin1Char('=')});
    // Selected without an address, and failed at once like any connection that cannot be made.
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_TRUE(selections[0].address.isEmpty());
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[statuses.size() - 2].text, QStringLiteral("正在连接服务器"));
    EXPECT_EQ(statuses.back().type, mtError);
    EXPECT_EQ(LastText(), QStringLiteral("服务器连接异常"));
    EXPECT_FALSE(link->TryConnecting());
    EXPECT_FALSE(link->Connected());
    EXPECT_FALSE(ButtonsOn());
    ASSERT_NE(link->ConnectList().GetServer(kUnresolvable), nullptr);
    EXPECT_TRUE(link->ConnectList().GetServer(kUnresolvable)->FIP.isEmpty());

    // The next selection of that host asks again.
    EXPECT_EQ(Connect(0, kUnresolvable), TSelectOutcome::Resolving);
    WAIT_TRUE(!link->Resolving(), kWaitMs);
    EXPECT_EQ(resolved.size(), 2u);
    EXPECT_EQ(link->ConnectList().Count(), 1);
}

// A lookup under way when another server is chosen is dropped: its answer, should it still come,
// neither connects nor sets that server's key. A selection that is no server does not replace it.
enum class Then { LookUpAgain, Address, NoServer, Close };

std::string ThenName(Then then)
{
    switch (then) {
    case Then::LookUpAgain:
        return "ByAnotherLookup";
    case Then::Address:
        return "ByAnAddress";
    case Then::NoServer:
        return "NotByNoServer";
    case Then::Close:
        return "ByClose";
    }
    return {};
}

class LookupReplaced : public ServerLinkTest, public testing::WithParamInterface<Then> {};

TEST_P(LookupReplaced, OnlyTheLastChoiceConnects)
{
    const QString host = QStringLiteral("localhost");
    ASSERT_EQ(Connect(0, host, EncipherStringFixed(QStringLiteral("first-server-key"))), TSelectOutcome::Resolving);
    int expectedGate = 1;
    switch (GetParam()) {
    case Then::LookUpAgain:
        EXPECT_EQ(Connect(1, host), TSelectOutcome::Resolving);
        break;
    case Then::Address:
        EXPECT_EQ(Connect(1), TSelectOutcome::Selected);
        break;
    case Then::NoServer:
        EXPECT_EQ(link->ConnectServer(QString(), 0, QString()), TSelectOutcome::NoServer);
        EXPECT_TRUE(link->Resolving());
        expectedGate = 0;
        break;
    case Then::Close:
        link->Close();
        EXPECT_FALSE(link->Resolving());
        expectedGate = -1;
        break;
    }
    // A lookup of the same name made now answers after the first one would have: by then every
    // answer of the first lookup has been delivered, if any was going to be.
    bool probed = false;
    QHostInfo::lookupHost(host, link.get(), [&](const QHostInfo &) { probed = true; });
    WAIT_TRUE(probed && !link->Resolving(), kWaitMs);
    if (expectedGate < 0) {
        EXPECT_TRUE(selections.empty());
        EXPECT_TRUE(resolved.empty());
        EXPECT_EQ(link->Coder().PassWord(), QByteArray(kCoderDefaultPassword));
        return;
    }
    WAIT_EQ(gates[expectedGate]->Count("reply-ok"), 1, kWaitMs);
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].port, GatePort(expectedGate));
    EXPECT_EQ(gates[1 - expectedGate]->Count("connected"), 0);
    EXPECT_LE(resolved.size(), 1u);
    EXPECT_EQ(link->Coder().PassWord(),
              expectedGate == 0 ? QByteArray("first-server-key") : QByteArray(kCoderDefaultPassword));
}

INSTANTIATE_TEST_SUITE_P(Table, LookupReplaced,
                         testing::Values(Then::LookUpAgain, Then::Address, Then::NoServer, Then::Close),
                         [](const testing::TestParamInfo<Then> &i) { return ThenName(i.param); });

// The link's coder takes the key of the server it connects to, and the gate's replies coded under
// that key are read with it.
TEST_F(ServerLinkTest, RepliesAreReadUnderTheServersKey)
{
    const QByteArray password = "server-one-key";
    gates[0]->SetCoderPassword(password);
    Connect(0, kLoopback, EncipherStringFixed(QString::fromLatin1(password)));
    EXPECT_EQ(link->Coder().PassWord(), password);
    WAIT_TRUE(link->Connected() && !link->NeedTokenID(), kWaitMs);
    TDefaultMessage m;
    m.Ident = 506;
    m.Recog = 3;
    gates[0]->PushReply(m);
    WAIT_EQ(replies.size(), size_t(1), kWaitMs);
    const TDefaultMessage back = link->Coder().DecodeMessage(replies[0].left(kHeaderTextSize).toLatin1());
    EXPECT_EQ(back.Ident, 506);
    EXPECT_EQ(back.Recog, 3);

    // A server without a key keeps the password in force (the previous server's).
    Connect(1);
    EXPECT_EQ(link->Coder().PassWord(), password);
}

TEST(ServerAddress, IPv4Text)
{
    struct Case {
        const char *text;
        bool ipv4;   // an address anywhere in the text (the combo box path uses it as it is)
        bool dotted; // the text is an address, written as the resolver writes it
    } cases[] = {{"127.0.0.1", true, true},          {"s1.example.com", false, false}, {"host-10.0.0.1x", true, false},
                 {"256.256.256.256", false, false}, {"1.2.3", false, false},          {"127.1", false, false},
                 {"010.0.0.1", true, false},         {" 127.0.0.1", true, false},      {"", false, false}};
    for (const auto &c : cases) {
        EXPECT_EQ(IsIPv4Text(QString::fromLatin1(c.text)), c.ipv4) << c.text;
        EXPECT_EQ(DottedIPv4(QString::fromLatin1(c.text)).isEmpty(), !c.dotted) << c.text;
    }

    TServerConnectList list;
    TServerConnectInfo *a = list.AddDomain(QStringLiteral("localhost"));
    a->FIP = kLoopback;
    list.AddDomain(kLoopback);
    EXPECT_EQ(list.GetServer(kLoopback), a); // first in list order, by address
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
        net.setProxy(QNetworkProxy::NoProxy);
        host.Add(std::make_unique<sim::TGateService>());
        const char *argv[] = {"vantor-operator-sim", "--gates", "101,202"};
        std::string error;
        ASSERT_TRUE(host.ParseArgs(3, const_cast<char **>(argv), error)) << error;
        ASSERT_TRUE(host.Start(error)) << error;
        ASSERT_TRUE(host.Port("gate.101").has_value());
        ASSERT_TRUE(host.Port("gate.202").has_value());
        EXPECT_FALSE(host.Port("gate.102").has_value());

        link = std::make_unique<TServerLink>();
        QObject::connect(link.get(), &TServerLink::Status, link.get(),
                         [this](TMessageType, const QString &s) { statuses.push_back(s); });
        QObject::connect(link.get(), &TServerLink::MessageReceived, link.get(),
                         [this](const QString &m) { replies.push_back(m); });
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

    void ConnectGate() { link->ConnectServer(kLoopback, *host.Port("gate.101"), QString()); }

    sim::TSimHost host;
    QNetworkAccessManager net;
    std::vector<QString> statuses;
    std::vector<QString> replies;
    std::unique_ptr<TServerLink> link;
};

TEST_F(GateServiceTest, ControlEndpoints)
{
    ConnectGate();
    WAIT_TRUE(link->Connected() && !link->NeedTokenID(), kWaitMs);
    WAIT_TRUE(Control("GET", "/_control/gate/101/log").second.contains("\"reply-ok\""), kWaitMs);

    auto [status, body] = Control("POST", "/_control/gate/101/reply", "ident=509&recog=-3&rest=xyz");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, QByteArray("{\"clients\":1}"));
    WAIT_EQ(replies.size(), size_t(1), kWaitMs);
    EXPECT_TRUE(replies[0].endsWith(QStringLiteral("xyz")));
    const TDefaultMessage m = link->Coder().DecodeMessage(replies[0].left(kHeaderTextSize).toLatin1());
    EXPECT_EQ(m.Ident, 509);
    EXPECT_EQ(m.Recog, -3);

    EXPECT_EQ(Control("POST", "/_control/gate/101/raw", "#raw body!").first, 200);
    WAIT_EQ(replies.size(), size_t(2), kWaitMs);
    EXPECT_EQ(replies[1], QStringLiteral("raw body"));

    EXPECT_EQ(Control("POST", "/_control/gate/101/reply", "recog=1").first, 400);
    EXPECT_EQ(Control("POST", "/_control/gate/999/raw", "x").first, 404);
    EXPECT_EQ(Control("POST", "/_control/gate/101/fault", "mode=sideways").first, 400);

    // Close at once from now on: the next connection is refused by the gate right after accept.
    EXPECT_EQ(Control("POST", "/_control/gate/101/fault", "mode=close").first, 200);
    EXPECT_EQ(Control("POST", "/_control/gate/101/disconnect", "").first, 200);
    WAIT_EQ(statuses.back(), QStringLiteral("服务器连接断开"), kWaitMs);
    ConnectGate();
    WAIT_TRUE(Control("GET", "/_control/gate/101/log").second.contains("\"closed-at-once\""), kWaitMs);
    WAIT_TRUE(!link->Connected() && !link->TryConnecting(), kWaitMs);
}

} // namespace
