/*
 * Runs simulated login gates. Each TGateServer owns a loopback listening socket and one thread
 * whose poll loop accepts clients, sends each an enciphered token, checks the launcher's proof
 * reply and answers recovery requests. Other threads reach the loop only through Post, which
 * queues a closure under lock_ and writes a byte to a wake pipe. As a result, clients_ is touched
 * only by the loop thread, and by Stop after that thread has joined. The fault in force when a
 * client connects decides whether that client is closed, gets no token, gets garbage or a flood,
 * or gets a delayed token. TGateService reads the command-line options, starts one gate per server
 * id, publishes each port as "gate.<id>" and installs /_control/gate HTTP routes that drive the
 * gates.
 */
#include "gate.h"

#include "account/accountreply.h"
#include "base/cipher.h"
#include "net/gate/handshake.h"
#include "net/gate/netconstants.h"
#include "platform/codepage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

// Read keeps only the newest this-many bytes per client, so a client that never sends '!' cannot
// grow its buffer without bound.
constexpr size_t kMaxClientInput = 64 * 1024;

std::string RandomHex(size_t digits)
{
    // Each thread seeds its own generator once, so calls from different threads share no state.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static const char hex[] = "0123456789abcdef";
    std::string s(digits, '0');
    for (char &c : s)
        c = hex[rng() % 16];
    return s;
}

std::string Garbage(size_t n)
{
    static thread_local std::mt19937 rng{std::random_device{}()};
    std::string s(n, '\0');
    for (char &c : s)
        c = char(rng() % 256);
    return s;
}

// The token: the secret enciphered under the first key, in the coder's Base64 variant, framed.
std::string MakeToken(const std::string &secret)
{
    const QString u = vantor::EncipherString(QString::fromStdString(secret), vantor::net::HandshakeKey1());
    // The token is framed as "#...!", the same framing CheckFrames looks for in client input.
    return "#" + vantor::net::EncodeText(u).toStdString() + "!";
}

// The launcher proves the keys: MD5(MD5(secret)) in upper-case hex, under the second key.
bool ReplyMatches(const std::string &secret, const std::string &reply)
{
    // Any exception from decoding or deciphering counts as a wrong reply instead of escaping into
    // the poll loop.
    try {
        const QString c = vantor::net::DecodeText(QByteArray::fromStdString(reply));
        const QString digest = vantor::DecipherString(c, vantor::net::HandshakeKey2());
        return digest.toLatin1() ==
               vantor::net::Md5UpperHex(vantor::net::Md5UpperHex(platform::ToAnsi(QString::fromStdString(secret))));
    } catch (const std::exception &) {
        return false;
    }
}

void SetNonBlocking(int fd)
{
    // The existing flags are kept and O_NONBLOCK is added, so the accept4 loop in Accept stops at
    // EAGAIN instead of blocking.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
}

} // namespace

// Unknown names yield nullopt, which TakeOption turns into an error and the fault route into a 400
// answer.
std::optional<TGateFault> ParseGateFault(const std::string &name)
{
    if (name == "none")
        return TGateFault::None;
    if (name == "close")
        return TGateFault::CloseAtOnce;
    if (name == "notoken")
        return TGateFault::NoToken;
    if (name == "garbage")
        return TGateFault::Garbage;
    if (name == "flood")
        return TGateFault::Flood;
    if (name == "slow")
        return TGateFault::Slow;
    return std::nullopt;
}

std::string GateFaultName(TGateFault fault)
{
    switch (fault) {
    case TGateFault::None:
        return "none";
    case TGateFault::CloseAtOnce:
        return "close";
    case TGateFault::NoToken:
        return "notoken";
    case TGateFault::Garbage:
        return "garbage";
    case TGateFault::Flood:
        return "flood";
    case TGateFault::Slow:
        return "slow";
    }
    // Reached only for a value outside the enumerators.
    return "none";
}

// Pushed replies and recovery answers use the coder's default password until SetCoderPassword
// replaces it.
TGateServer::TGateServer(std::string name) : name_(std::move(name)), password_(vantor::net::kCoderDefaultPassword) {}

TGateServer::~TGateServer()
{
    Stop();
}

// Port 0 lets the system choose, and getsockname reads the chosen port back into port_. On any
// failure Stop closes whatever was opened, and error is left set.
bool TGateServer::Start(int port, std::string &error)
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The pipe is non-blocking, so writes from Post and Stop do not block and the loop can drain
    // it until it is empty.
    if (listenFd_ < 0 || ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("gate socket: ") + std::strerror(errno);
        Stop();
        return false;
    }
    const int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Binds to loopback only, so the gate is reachable from this machine alone.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        error = "gate " + name_ + ": cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        Stop();
        return false;
    }
    SetNonBlocking(listenFd_);
    port_ = ntohs(addr.sin_port);
    Log("listening " + std::to_string(port_));
    // stop_ must be false before the thread starts, or Run would return at once.
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void TGateServer::Stop()
{
    // Setting stop_ and then writing to the pipe wakes a waiting poll, so the loop notices stop_
    // promptly. The thread is joined before the clients and descriptors are closed, so the loop is
    // no longer running when they go.
    stop_ = true;
    if (wake_[1] >= 0)
        (void)!::write(wake_[1], "x", 1);
    if (thread_.joinable())
        thread_.join();
    for (Client &c : clients_)
        ::close(c.fd);
    clients_.clear();
    clientCount_ = 0;
    // Each descriptor is reset to -1, so a later Stop, such as the destructor's, closes nothing
    // twice.
    for (int *fd : {&listenFd_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// Only clients accepted afterwards are affected, since Accept reads the fault once per connection.
void TGateServer::SetFault(TGateFault fault, int delayMs)
{
    std::lock_guard<std::mutex> l(lock_);
    fault_ = fault;
    slowDelayMs_ = delayMs;
}

TGateFault TGateServer::Fault() const
{
    std::lock_guard<std::mutex> l(lock_);
    return fault_;
}

void TGateServer::SetCoderPassword(const QByteArray &password)
{
    std::lock_guard<std::mutex> l(lock_);
    password_ = password;
}

// Commands run on the loop thread at its next pass. The byte written to the pipe ends a poll wait
// that could otherwise last up to 200 ms.
void TGateServer::Post(std::function<void()> command)
{
    {
        std::lock_guard<std::mutex> l(lock_);
        commands_.push_back(std::move(command));
    }
    if (wake_[1] >= 0)
        (void)!::write(wake_[1], "x", 1);
}

// The password is copied under lock_, and the frame is encoded on the caller's thread; only the
// appending to client output runs on the loop. The returned count is the number of clients at the
// loop's last pass, not the number this command will reach.
int TGateServer::PushReply(const vantor::net::TDefaultMessage &msg, const std::string &rest)
{
    QByteArray password;
    {
        std::lock_guard<std::mutex> l(lock_);
        password = password_;
    }
    vantor::net::TMessageCoder coder;
    coder.SetPassWord(password);
    // rest is appended raw after the encoded message, inside the same '#...!' frame.
    const std::string frame = "#" + coder.EncodeMessage(msg).toStdString() + rest + "!";
    const std::string what = "pushed-reply " + std::to_string(msg.Ident) + " " + std::to_string(msg.Recog);
    Post([this, frame, what] {
        for (Client &c : clients_)
            c.out += frame;
        Log(what);
    });
    return clientCount_;
}

int TGateServer::PushRaw(const std::string &bytes)
{
    Post([this, bytes] {
        for (Client &c : clients_)
            c.out += bytes;
        Log("pushed-raw " + std::to_string(bytes.size()));
    });
    return clientCount_;
}

// The count is taken before posting, so it reports the clients present at that moment.
int TGateServer::DisconnectAll()
{
    const int n = clientCount_;
    Post([this] {
        for (Client &c : clients_)
            CloseClient(c, "closed-by-command");
    });
    return n;
}

int TGateServer::SendToken()
{
    // Each client gets a new secret and must prove the keys again. A tokenDue of now makes the
    // next loop pass send the token.
    Post([this] {
        for (Client &c : clients_) {
            c.secret = RandomHex(16);
            c.replied = false;
            c.tokenPending = true;
            c.tokenDue = Clock::now();
        }
    });
    return clientCount_;
}

std::vector<std::string> TGateServer::Events() const
{
    std::lock_guard<std::mutex> l(lock_);
    return events_;
}

// An event counts when it equals the name or starts with the name plus a space. For example,
// Count("recovery") matches "recovery 12 0" but not "recovery-x".
int TGateServer::Count(const std::string &event) const
{
    std::lock_guard<std::mutex> l(lock_);
    int n = 0;
    for (const std::string &e : events_)
        n += (e == event || e.rfind(event + " ", 0) == 0);
    return n;
}

// The event is stored under lock_, but OnEvent is called after the lock is released, so a handler
// may call Events or Count without deadlocking.
void TGateServer::Log(const std::string &line)
{
    {
        std::lock_guard<std::mutex> l(lock_);
        events_.push_back(line);
    }
    if (OnEvent)
        OnEvent("gate " + name_ + ": " + line);
}

// Only marks the client closed with fd -1; Run erases such clients at its next pass, so references
// held during the current pass stay valid.
void TGateServer::CloseClient(Client &c, const char *event)
{
    if (c.fd < 0)
        return;
    ::close(c.fd);
    c.fd = -1;
    Log(event);
}

// The queue is swapped out under lock_ and run unlocked, because the commands call Log, which
// takes lock_ itself.
void TGateServer::RunCommands()
{
    std::vector<std::function<void()>> commands;
    {
        std::lock_guard<std::mutex> l(lock_);
        commands.swap(commands_);
    }
    for (auto &command : commands)
        command();
}

void TGateServer::Accept()
{
    // Accepts until accept4 fails, which on the non-blocking socket means the queue is empty
    // (EAGAIN) or an error occurred.
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        // The fault and delay are read once per connection, so changing the fault later leaves
        // existing clients as they are.
        TGateFault fault;
        int delay;
        {
            std::lock_guard<std::mutex> l(lock_);
            fault = fault_;
            delay = slowDelayMs_;
        }
        Log("connected");
        if (fault == TGateFault::CloseAtOnce) {
            ::close(fd);
            Log("closed-at-once");
            continue;
        }
        Client c;
        c.fd = fd;
        c.secret = RandomHex(16);
        // NoToken falls into the default case: the client is kept with a secret but has no token
        // pending and nothing to send.
        switch (fault) {
        case TGateFault::None:
            c.tokenPending = true;
            c.tokenDue = Clock::now();
            break;
        case TGateFault::Slow:
            c.tokenPending = true;
            c.tokenDue = Clock::now() + std::chrono::milliseconds(delay);
            break;
        case TGateFault::Garbage:
            c.out = Garbage(64);
            Log("garbage-sent");
            break;
        case TGateFault::Flood:
            // kGateFloodBytes bytes of 'A' are queued at once. The flooding flag lets Flush log
            // "flood-done" when they have all been sent.
            c.out.assign(kGateFloodBytes, 'A');
            c.flooding = true;
            Log("flood-sent");
            break;
        default:
            break;
        }
        clients_.push_back(std::move(c));
    }
}

// Reads until the socket would block. Returns false once the client has been closed, whether by an
// orderly shutdown (recv returns 0) or by an error.
bool TGateServer::Read(Client &c)
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
            c.in.append(buf, size_t(n));
            // Keeps only the newest bytes; for example, 70000 bytes held leaves the last 65536.
            if (c.in.size() > kMaxClientInput)
                c.in.erase(0, c.in.size() - kMaxClientInput);
            continue;
        }
        if (n == 0) {
            CloseClient(c, "closed");
            return false;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        CloseClient(c, "closed");
        return false;
    }
}

// Sends from outPos onward, and after a partial send keeps the rest for a later POLLOUT. Returns
// false after closing the client when send fails for any reason other than EAGAIN, or sends
// nothing.
bool TGateServer::Flush(Client &c)
{
    while (c.outPos < c.out.size()) {
        const ssize_t n = ::send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL);
        if (n > 0) {
            c.outPos += size_t(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        CloseClient(c, "closed");
        return false;
    }
    c.out.clear();
    c.outPos = 0;
    if (c.flooding) {
        c.flooding = false;
        Log("flood-done");
    }
    return true;
}

void TGateServer::CheckFrames(Client &c)
{
    // Takes each complete '#...!' frame. Bytes before a '#' are dropped, and a '#' still waiting
    // for its '!' is kept for the next read.
    for (;;) {
        const size_t start = c.in.find('#');
        if (start == std::string::npos) {
            c.in.clear();
            return;
        }
        const size_t end = c.in.find('!', start);
        if (end == std::string::npos) {
            c.in.erase(0, start);
            return;
        }
        const std::string body = c.in.substr(start + 1, end - start - 1);
        c.in.erase(0, end + 1);
        // The first non-empty frame after a token is checked as the proof of the keys. Later
        // frames are tried as recovery requests, and when they are not one, the first 80 bytes of
        // the body are logged as "frame". Empty frames are always logged as "frame".
        if (!c.replied && !c.secret.empty() && !body.empty()) {
            c.replied = true;
            // The first digit is the launcher's frame counter.
            Log(ReplyMatches(c.secret, body.substr(1)) ? "reply-ok" : "reply-bad");
        } else if (body.empty() || !AnswerRecovery(c, body.substr(1))) {
            Log("frame " + body.substr(0, 80));
        }
    }
}

// Returns false when the body does not decode as a recovery request, so CheckFrames logs it as a
// plain frame. Without an OnRecovery handler, the answer carries the failure ident.
bool TGateServer::AnswerRecovery(Client &c, const std::string &body)
{
    QByteArray password;
    {
        std::lock_guard<std::mutex> l(lock_);
        password = password_;
    }
    vantor::net::TMessageCoder coder;
    coder.SetPassWord(password);
    const auto request = vantor::DecodeRecoveryRequest(QByteArray::fromStdString(body), coder);
    if (!request)
        return false;
    vantor::net::TDefaultMessage answer;
    answer.Ident = vantor::kIdentGetBackPwdFail;
    if (OnRecovery)
        answer = OnRecovery(*request);
    // The answer is queued in the client's output and goes out when Run next flushes.
    c.out += "#" + coder.EncodeMessage(answer).toStdString() + "!";
    // The values stay out of the log: they hold a password and the answers.
    Log("recovery " + std::to_string(answer.Ident) + " " + std::to_string(answer.Recog));
    return true;
}

// Each pass accepts new clients, runs posted commands, sends tokens that are due and flushes
// output, drops closed clients, and then polls the listener, the wake pipe and every client.
void TGateServer::Run()
{
    while (!stop_) {
        // Connections waiting in the listen queue join first, so a command posted right after a
        // client connected reaches it.
        Accept();
        RunCommands();
        const auto now = Clock::now();
        // poll waits at most 200 ms, or less when a delayed token falls due sooner. The +1 rounds
        // up: a token 350.4 ms away truncates to 350 and waits 351, so the wait does not end just
        // before tokenDue.
        int timeoutMs = 200;
        for (Client &c : clients_) {
            if (c.fd >= 0 && c.tokenPending) {
                if (c.tokenDue <= now) {
                    c.out += MakeToken(c.secret);
                    c.tokenPending = false;
                    Log("token-sent");
                } else {
                    const auto wait =
                        std::chrono::duration_cast<std::chrono::milliseconds>(c.tokenDue - now).count() + 1;
                    timeoutMs = std::min<int>(timeoutMs, int(wait));
                }
            }
            if (c.fd >= 0 && !c.out.empty())
                Flush(c);
        }
        // Closed clients are removed before the pollfd list is built, so fds[i + 2] lines up with
        // clients_[i] in the loop below.
        std::erase_if(clients_, [](const Client &c) { return c.fd < 0; });
        clientCount_ = int(clients_.size());

        std::vector<pollfd> fds;
        fds.push_back({listenFd_, POLLIN, 0});
        fds.push_back({wake_[0], POLLIN, 0});
        for (const Client &c : clients_)
            fds.push_back({c.fd, short(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
        // A poll interrupted by a signal moves on to the next pass; any other poll error ends the
        // thread.
        if (::poll(fds.data(), nfds_t(fds.size()), timeoutMs) < 0 && errno != EINTR)
            break;
        // The wake bytes are drained, or the pipe would stay readable and make every later poll
        // return at once.
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        for (size_t i = 0; i < clients_.size(); ++i) {
            Client &c = clients_[i];
            const short ev = fds[i + 2].revents;
            // POLLHUP and POLLERR also go through Read, so recv reports the close or the error and
            // the client is closed.
            if (ev & (POLLIN | POLLHUP | POLLERR)) {
                if (Read(c))
                    CheckFrames(c);
            }
            if (c.fd >= 0 && (ev & POLLOUT))
                Flush(c);
        }
        // New connections are accepted here as well as at the start of the next pass.
        if (fds[0].revents & POLLIN)
            Accept();
    }
}

// --- the simulator service ---

bool TGateService::TakeOption(const std::string &name, const std::string &value, std::string &error)
{
    // A refused value: error set and false, as the host expects.
    auto number = [](const std::string &text, int low, int high) -> std::optional<int> {
        // strtol must consume the whole text, and the result must lie within [low, high]; for
        // example, "65001" as a port base is refused.
        char *end = nullptr;
        const long v = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end || v < low || v > high)
            return std::nullopt;
        return int(v);
    };
    if (name == "--gates") {
        // --gates replaces the whole list; empty ids, such as the one in "101,,102", are skipped.
        srvids_.clear();
        size_t from = 0;
        for (;;) {
            const size_t comma = value.find(',', from);
            const std::string id = value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            if (!id.empty())
                srvids_.push_back(id);
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
        return true;
    }
    if (name == "--gate-port-base") {
        const auto base = number(value, 0, 65000);
        if (!base) {
            error = "bad gate port base '" + value + "'";
            return false;
        }
        portBase_ = *base;
        return true;
    }
    if (name == "--gate-fault") {
        const size_t colon = value.find(':');
        const auto fault = ParseGateFault(value.substr(0, colon));
        // Without ":MS" the previous delay is kept. For example, "slow:2500" sets Slow with 2500
        // ms, while "slow" keeps delayMs_.
        const auto delay =
            colon == std::string::npos ? std::optional<int>(delayMs_) : number(value.substr(colon + 1), 0, 600000);
        if (!fault || !delay) {
            error = "bad gate fault '" + value + "' (none|close|notoken|garbage|flood|slow[:MS])";
            return false;
        }
        fault_ = *fault;
        delayMs_ = *delay;
        return true;
    }
    if (name == "--gate-password") {
        password_ = value;
        return true;
    }
    // Options of other services return false without setting error.
    return false;
}

std::string TGateService::Usage() const
{
    return "  --gates ID,ID,...        simulated login gates, one per server id (default "
           "101,102,103,201,202,203),\n"
           "                           published as gate.<id>\n"
           "  --gate-port-base N       gate i listens on N+i (default: ports chosen by the system)\n"
           "  --gate-fault MODE[:MS]   none|close|notoken|garbage|flood|slow (slow: token after MS ms)\n"
           "  --gate-password TEXT     coder password of pushed replies (default: the launcher's default)\n"
           "  POST /_control/gate/<id>/reply?ident=N&recog=N[&param=&tag=&series=&rest=]\n"
           "  POST /_control/gate/<id>/raw              request body sent to every client as it stands\n"
           "  POST /_control/gate/<id>/fault?mode=M[&delay=MS]\n"
           "  POST /_control/gate/<id>/disconnect\n"
           "  POST /_control/gate/<id>/token            a fresh token to every client\n"
           "  GET  /_control/gate/<id>/log              events of that gate\n";
}

// Linear search by server id. An unknown id gives nullptr, which the control routes answer with
// 404.
TGateServer *TGateService::Gate(const std::string &srvid) const
{
    for (const auto &[id, gate] : gates_) {
        if (id == srvid)
            return gate.get();
    }
    return nullptr;
}

// Gate i in --gates order gets port portBase_ + i, or a system-chosen port when the base is 0. A
// gate that fails to start ends Start, while gates already started stay in gates_.
bool TGateService::Start(TSimHost &host, std::string &error)
{
    int index = 0;
    for (const std::string &id : srvids_) {
        auto gate = std::make_unique<TGateServer>(id);
        // Every event of the gate is written to stderr, prefixed with the gate's name.
        gate->OnEvent = [](const std::string &line) {
            std::fprintf(stderr, "vantor-operator-sim: %s\n", line.c_str());
        };
        gate->SetFault(fault_, delayMs_);
        gate->OnRecovery = recovery_;
        if (!password_.empty())
            gate->SetCoderPassword(QByteArray::fromStdString(password_));
        if (!gate->Start(portBase_ ? portBase_ + index : 0, error))
            return false;
        host.PublishPort("gate." + id, gate->Port());
        gates_.emplace_back(id, std::move(gate));
        ++index;
    }
    InstallControl(host);
    return true;
}

void TGateService::Stop()
{
    for (auto &[id, gate] : gates_)
        gate->Stop();
}

void TGateService::InstallControl(TSimHost &host)
{
    using httplib::Request;
    using httplib::Response;
    // The gate id is captured from the path. An unknown id gets 404 before the action runs.
    auto withGate = [this](const Request &req, Response &res, const std::function<void(TGateServer &)> &f) {
        TGateServer *gate = Gate(req.matches[1].str());
        if (!gate) {
            res.status = 404;
            res.set_content("{\"error\":\"no such gate\"}", "application/json");
            return;
        }
        f(*gate);
    };
    auto intParam = [](const Request &req, const char *name, long long fallback) {
        // atoll gives 0 for non-numeric text. The values are then cut to the message field widths,
        // so ident=65537 becomes 1.
        return req.has_param(name) ? std::atoll(req.get_param_value(name).c_str()) : fallback;
    };
    auto reached = [](Response &res, int clients) {
        res.set_content("{\"clients\":" + std::to_string(clients) + "}", "application/json");
    };

    host.Http().Post(R"(/_control/gate/([^/]+)/reply)", [=](const Request &req, Response &res) {
        withGate(req, res, [&](TGateServer &gate) {
            // ident must be present, while the other fields default to 0.
            if (!req.has_param("ident")) {
                res.status = 400;
                res.set_content("{\"error\":\"ident missing\"}", "application/json");
                return;
            }
            vantor::net::TDefaultMessage m;
            m.Ident = uint16_t(intParam(req, "ident", 0));
            m.Recog = int32_t(intParam(req, "recog", 0));
            m.Param = uint16_t(intParam(req, "param", 0));
            m.Tag = uint16_t(intParam(req, "tag", 0));
            m.Series = uint16_t(intParam(req, "series", 0));
            reached(res, gate.PushReply(m, req.has_param("rest") ? req.get_param_value("rest") : std::string()));
        });
    });
    host.Http().Post(R"(/_control/gate/([^/]+)/raw)", [=](const Request &req, Response &res) {
        withGate(req, res, [&](TGateServer &gate) { reached(res, gate.PushRaw(req.body)); });
    });
    host.Http().Post(R"(/_control/gate/([^/]+)/fault)", [=](const Request &req, Response &res) {
        withGate(req, res, [&](TGateServer &gate) {
            // A missing mode parses as "" and is refused with 400.
            const auto fault = ParseGateFault(req.has_param("mode") ? req.get_param_value("mode") : "");
            if (!fault) {
                res.status = 400;
                res.set_content("{\"error\":\"unknown mode\"}", "application/json");
                return;
            }
            // delay defaults to 1500 ms and matters only for the slow mode.
            gate.SetFault(*fault, int(intParam(req, "delay", 1500)));
            res.set_content("{\"fault\":\"" + GateFaultName(*fault) + "\"}", "application/json");
        });
    });
    host.Http().Post(R"(/_control/gate/([^/]+)/disconnect)", [=](const Request &req, Response &res) {
        withGate(req, res, [&](TGateServer &gate) { reached(res, gate.DisconnectAll()); });
    });
    host.Http().Post(R"(/_control/gate/([^/]+)/token)", [=](const Request &req, Response &res) {
        withGate(req, res, [&](TGateServer &gate) { reached(res, gate.SendToken()); });
    });
    host.Http().Get(R"(/_control/gate/([^/]+)/log)", [=](const Request &req, Response &res) {
        withGate(req, res, [&](TGateServer &gate) {
            QJsonArray events;
            for (const std::string &e : gate.Events())
                events.append(QString::fromStdString(e));
            // clients is the count from the loop's last pass, not a live count.
            const QJsonObject o{{QStringLiteral("port"), gate.Port()},
                                {QStringLiteral("clients"), gate.Clients()},
                                {QStringLiteral("fault"), QString::fromStdString(GateFaultName(gate.Fault()))},
                                {QStringLiteral("events"), events}};
            res.set_content(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(), "application/json");
        });
    });
}

} // namespace sim
