#pragma once
// Simulated login gates: one TCP listener on 127.0.0.1 per simulated server. Right after a
// connection the gate sends its token, checks the launcher's reply with the shared handshake keys
// and logs the result; on command it pushes framed account replies or raw bytes to every client. A
// password-recovery request (account/recovery.h) is answered with 508 or 509 to its sender.
// Fault modes make it close at once, never send the token, send garbage, flood 10 MB without a
// frame end, or answer slowly.
//
// Control (on the simulator's HTTP server; parameters as form fields or in the query, POST always
// with a body, even an empty one), <srvid> names the gate:
//   POST /_control/gate/<srvid>/reply       ident=N&recog=N[&param=N&tag=N&series=N&rest=TEXT]
//   POST /_control/gate/<srvid>/raw         the request body, sent as it stands
//   POST /_control/gate/<srvid>/fault       mode=none|close|notoken|garbage|flood|slow[&delay=MS]
//   POST /_control/gate/<srvid>/disconnect  closes every client connection
//   POST /_control/gate/<srvid>/token       sends every client a fresh token
//   GET  /_control/gate/<srvid>/log         {"port":P,"clients":N,"fault":"...","events":[...]}
#include "simhost.h"

#include "account/recovery.h"
#include "net/gate/messagecoder.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sim {

enum class TGateFault { None, CloseAtOnce, NoToken, Garbage, Flood, Slow };

std::optional<TGateFault> ParseGateFault(const std::string &name);
std::string GateFaultName(TGateFault fault);

// Decides a recovery request: Ident 508 or 509 and Recog. Called on a gate's thread.
using TRecoveryHandler = std::function<vantor::net::TDefaultMessage(const vantor::TRecoveryRequest &request)>;

// Bytes a flooding gate sends without ever ending a frame.
inline constexpr size_t kGateFloodBytes = 10u * 1024 * 1024;

class TGateServer {
public:
    explicit TGateServer(std::string name);
    ~TGateServer();
    TGateServer(const TGateServer &) = delete;
    TGateServer &operator=(const TGateServer &) = delete;

    // Listens on 127.0.0.1:port (0: any free port) and serves on its own thread.
    bool Start(int port, std::string &error);
    void Stop();
    int Port() const { return port_; }

    // Applies to connections accepted from now on. delayMs is the token delay of Slow.
    void SetFault(TGateFault fault, int delayMs = 1500);
    TGateFault Fault() const;
    // Password of the headers of pushed replies (the launcher's coder password for this server).
    void SetCoderPassword(const QByteArray &password);

    // Queue "#" header rest "!" / raw bytes for every connected client; returns the client count.
    int PushReply(const vantor::net::TDefaultMessage &msg, const std::string &rest = std::string());
    int PushRaw(const std::string &bytes);
    int DisconnectAll();
    // Sends every client a fresh token (new secret) and checks the next reply against it.
    int SendToken();

    int Clients() const { return clientCount_; }
    // Event lines in order: "listening", "connected", "token-sent", "reply-ok", "reply-bad",
    // "frame <body>", "closed", "closed-at-once", "garbage-sent", "flood-sent", "flood-done" (all of it handed to the
    // system), "pushed-reply ...", "pushed-raw ...".
    std::vector<std::string> Events() const;
    int Count(const std::string &event) const;

    // Also called for every event line (from the gate's thread); set before Start.
    std::function<void(const std::string &line)> OnEvent;
    // Answers recovery requests; without one every request gets 509 with Recog 0 (no such account).
    // Set before Start.
    TRecoveryHandler OnRecovery;

private:
    struct Client {
        int fd = -1;
        std::string secret;
        std::string in;
        std::string out;
        size_t outPos = 0;
        std::chrono::steady_clock::time_point tokenDue;
        bool tokenPending = false;
        bool replied = false;
        bool flooding = false;
    };

    void Run();
    void Accept();
    bool Read(Client &c);
    bool Flush(Client &c);
    void CheckFrames(Client &c);
    // True when the frame body was a recovery request (answered to `c`).
    bool AnswerRecovery(Client &c, const std::string &body);
    void RunCommands();
    void Post(std::function<void()> command);
    void Log(const std::string &line);
    void CloseClient(Client &c, const char *event);

    std::string name_;
    int listenFd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> clientCount_{0};

    mutable std::mutex lock_; // guards everything below
    TGateFault fault_ = TGateFault::None;
    int slowDelayMs_ = 1500;
    QByteArray password_;
    std::vector<std::function<void()>> commands_;
    std::vector<std::string> events_;

    std::vector<Client> clients_; // gate thread only
};

// The simulator service: gates for the demo servers, published as "gate.<srvid>".
class TGateService : public TSimService {
public:
    std::string Name() const override { return "gate"; }
    bool TakeOption(const std::string &name, const std::string &value, std::string &error) override;
    std::string Usage() const override;
    bool Start(TSimHost &host, std::string &error) override;
    void Stop() override;

    TGateServer *Gate(const std::string &srvid) const;
    // Every gate answers recovery requests with this (set before Start).
    void SetRecoveryHandler(TRecoveryHandler handler) { recovery_ = std::move(handler); }

private:
    void InstallControl(TSimHost &host);

    std::vector<std::string> srvids_{"101", "102", "103", "201", "202", "203"};
    int portBase_ = 0;
    TGateFault fault_ = TGateFault::None;
    int delayMs_ = 1500;
    std::string password_;
    TRecoveryHandler recovery_;
    std::vector<std::pair<std::string, std::unique_ptr<TGateServer>>> gates_;
};

} // namespace sim
