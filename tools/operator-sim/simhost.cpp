/*
 * Hosts the simulator: one cpp-httplib server on a loopback port, the raw listener, a shared fault
 * table, and the added services. ParseArgs handles --port, --fault and --exit-with-parent itself
 * and offers every other option to the services in order. Start binds the HTTP port, starts the
 * raw listener, installs the fault hooks and control routes, and starts each service. It then runs
 * the server on its own thread; Stop undoes this, stopping only the services that started. Pre-
 * and post-routing handlers apply a path's fault around the normal handler. Published ports and
 * texts are reported as one JSON start line.
 */
#include "simhost.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace sim {
namespace {
constexpr const char *kJson = "application/json; charset=utf-8";

std::string JsonLine(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// rfind at position 0 is a prefix test: "/_control/x" matches, "/a/_control/" does not.
bool IsControl(const std::string &path)
{
    return path.rfind("/_control/", 0) == 0;
}
} // namespace

TSimHost::TSimHost()
{
    // Delayed answers hold a worker each; keep enough for a test's parallel requests.
    http_.new_task_queue = [] { return new httplib::ThreadPool(16); };
    // Up to 100 requests are served on one keep-alive connection.
    http_.set_keep_alive_max_count(100);
}

TSimHost::~TSimHost()
{
    Stop();
}

void TSimHost::Add(std::unique_ptr<TSimService> service)
{
    services_.push_back(std::move(service));
}

bool TSimHost::ParseArgs(int argc, char **argv, std::string &error)
{
    // Each option is "--name=value", "--name value", or the bare flag --exit-with-parent; only the
    // bare form sets the flag.
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (name.rfind("--", 0) != 0) {
            error = "unexpected argument '" + name + "'";
            return false;
        }
        std::string value;
        const size_t eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        } else if (name == "--exit-with-parent") {
            exitWithParent_ = true;
            continue;
        } else if (i + 1 < argc) {
            // The next argument becomes the value even if it starts with "--".
            value = argv[++i];
        } else {
            error = "option " + name + " needs a value";
            return false;
        }
        if (name == "--port") {
            char *end = nullptr;
            const long p = std::strtol(value.c_str(), &end, 10);
            // *end rejects trailing text such as "80x"; 0 is allowed and means a system-chosen
            // port.
            if (value.empty() || *end || p < 0 || p > 65535) {
                error = "bad port '" + value + "'";
                return false;
            }
            requestedPort_ = int(p);
            continue;
        }
        if (name == "--fault") {
            const size_t colon = value.find(':');
            // The first colon splits the option, so "/a:header=cut:10" gives path "/a" and rule
            // "header=cut:10"; a path cannot contain a colon.
            if (colon == std::string::npos || value.empty() || value[0] != '/') {
                error = "--fault wants PATH:RULE, e.g. /modinfo.json:status=500";
                return false;
            }
            const auto fault = ParseFaultRule(value.substr(colon + 1), &error);
            if (!fault)
                return false;
            faults_.Set(value.substr(0, colon), *fault);
            continue;
        }
        bool taken = false;
        for (auto &s : services_) {
            // Services are asked in the order they were added, and the first that takes the option
            // wins. One that declines but sets error ends parsing with that error.
            if (s->TakeOption(name, value, error)) {
                taken = true;
                break;
            }
            if (!error.empty())
                return false;
        }
        if (!taken) {
            error = "unknown option " + name;
            return false;
        }
    }
    return true;
}

std::string TSimHost::Usage() const
{
    std::string u =
        "usage: vantor-operator-sim [options]\n"
        "  --port N                 HTTP port on 127.0.0.1 (default 0: chosen by the system)\n"
        "  --fault PATH:RULE        fault for one path; RULE = status=N,delay=MS,body=notjson|empty,pad=N,\n"
        "                           encoding=br|br-invalid,trickle=MS,cut=N, and on the raw port\n"
        "                           header=cut:N|lines:N|junk\n"
        "  --exit-with-parent       end when the starting process ends\n";
    for (const auto &s : services_)
        u += s->Usage();
    u += "control (HTTP, same port):\n"
         "  POST /_control/fault     "
         "{\"path\":\"/x\",\"status\":500,\"delay_ms\":0,\"body\":\"notjson|empty\",\"pad\":0}\n"
         "                           or {\"path\":\"/x\",\"rule\":\"RULE\"} ({\"path\":\"/x\"} alone clears it)\n"
         "  POST /_control/reset     clears all faults and hit counts\n"
         "  GET  /_control/hits      requests per path since start or reset\n"
         "  GET  /_control/ports     the start line again\n";
    return u;
}

void TSimHost::InstallControl()
{
    // Faults and hit counts apply to every path but the control paths.
    http_.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        // Control paths are never counted or faulted.
        if (IsControl(req.path))
            return httplib::Server::HandlerResponse::Unhandled;
        // Every other request is counted, whether or not a fault is set.
        faults_.CountHit(req.path);
        const auto fault = faults_.Get(req.path);
        if (!fault)
            return httplib::Server::HandlerResponse::Unhandled;
        // The delay comes before the status. A stop during the delay answers 503 at once.
        if (fault->delayMs && !SleepUnlessStopping(fault->delayMs)) {
            res.status = 503;
            return httplib::Server::HandlerResponse::Handled;
        }
        if (fault->status) {
            res.status = fault->status;
            res.set_content("simulated failure\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Unhandled lets the normal route run; body faults are applied after it in post-routing.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http_.set_post_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        if (IsControl(req.path))
            return;
        const auto fault = faults_.Get(req.path);
        // A status fault was already answered in pre-routing, so its body is left as set there.
        if (!fault || fault->status)
            return;
        // empty takes precedence over notjson.
        if (fault->empty)
            res.body.clear();
        else if (fault->notJson)
            res.body = "<html><body>this is not a JSON document</body></html>\n";
        // Encoding runs after the body swap, so br wraps the replaced body, while br-invalid
        // replaces it with 100 bytes of 0xFF.
        if (fault->encoding == TFault::TEncoding::Brotli)
            res.body = BrotliStored(res.body);
        else if (fault->encoding == TFault::TEncoding::BrotliInvalid)
            res.body.assign(100, char(0xFF));
        // Padding is appended after encoding, so the spaces lie outside the Brotli data.
        if (fault->padBytes > 0)
            res.body.append(size_t(fault->padBytes), ' ');
        // The length header was computed for the old body; headers is a multimap, so replace.
        res.headers.erase("Content-Length");
        if (fault->notJson) {
            res.headers.erase("Content-Type");
            res.set_header("Content-Type", "text/html");
        }
        if (fault->encoding != TFault::TEncoding::None) {
            // A type the server's own compression leaves alone: the bytes go out as they are.
            res.headers.erase("Content-Type");
            res.set_header("Content-Type", "application/octet-stream");
            res.set_header("Content-Encoding", "br");
        }
        if (fault->trickleMs > 0 || fault->cutAfter >= 0) {
            // The body, then (trickle) a blank now and then that never reaches the length, or (cut)
            // the first bytes only; either way the connection ends short of Content-Length.
            const std::string body = std::move(res.body);
            res.body.clear();
            const TFault f = *fault;
            // Trickle advertises a million bytes more than the body. A 50-byte body with
            // trickle=100 claims 1000050 bytes, sends 50, then one space every 100 ms.
            const size_t length = f.trickleMs > 0 ? body.size() + 1000000 : body.size();
            const std::string type = res.get_header_value("Content-Type");
            res.headers.erase("Content-Type");
            res.set_header("Content-Length", std::to_string(length)); // not written for a provider
            // Body and fault are captured by value, so a change to the table during the transfer
            // does not affect this answer.
            res.set_content_provider(length, type, [this, body, f](size_t offset, size_t, httplib::DataSink &sink) {
                if (offset == 0) {
                    // cut=10 on a 50-byte body writes 10 bytes and returns false. When both are
                    // set, cut wins, because the first call already ends the transfer.
                    const size_t n = f.cutAfter >= 0 ? std::min(body.size(), size_t(f.cutAfter)) : body.size();
                    if (!sink.write(body.data(), n))
                        return false;
                    return f.cutAfter < 0; // cut: the connection ends here
                }
                // Each later call waits trickleMs and writes one space; a stop ends the transfer.
                return SleepUnlessStopping(f.trickleMs) && sink.write(" ", 1);
            });
            return;
        }
        // The length is rewritten for the altered body, e.g. after padding.
        res.set_header("Content-Length", std::to_string(res.body.size()));
    });

    http_.Post("/_control/fault", [this](const httplib::Request &req, httplib::Response &res) {
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
        const QJsonObject o = doc.object();
        const std::string path = o.value(QStringLiteral("path")).toString().toStdString();
        // A body that is not a JSON object gives an empty object, so path is empty and the request
        // is rejected here too.
        if (!doc.isObject() || path.empty() || path[0] != '/') {
            res.status = 400;
            res.set_content(R"({"error":"want {\"path\":\"/...\", ...}"})", kJson);
            return;
        }
        TFault f;
        // With "rule", the other keys in the object are ignored.
        if (o.contains(QStringLiteral("rule"))) {
            // The command-line form: {"path":"/x","rule":"encoding=br,pad=400000"}.
            std::string why;
            const auto parsed = ParseFaultRule(o.value(QStringLiteral("rule")).toString().toStdString(), &why);
            if (!parsed) {
                res.status = 400;
                res.set_content(JsonLine(QJsonObject{{QStringLiteral("error"), QString::fromStdString(why)}}), kJson);
                return;
            }
            f = *parsed;
            faults_.Set(path, f);
            res.set_content(JsonLine(QJsonObject{{QStringLiteral("path"), QString::fromStdString(path)},
                                                 {QStringLiteral("fault"), QString::fromStdString(DescribeFault(f))}}),
                            kJson);
            return;
        }
        // Missing keys read as 0 or an empty string, so an omitted field sets nothing.
        f.status = o.value(QStringLiteral("status")).toInt();
        f.delayMs = o.value(QStringLiteral("delay_ms")).toInt();
        const QString body = o.value(QStringLiteral("body")).toString();
        f.notJson = body == QStringLiteral("notjson");
        f.empty = body == QStringLiteral("empty");
        // Read as a double so that values beyond int range up to 1 << 30 are accepted.
        f.padBytes = qint64(o.value(QStringLiteral("pad")).toDouble());
        // status must be 0 or 100..599, and body must be "", "notjson" or "empty".
        if ((f.status && (f.status < 100 || f.status > 599)) || f.delayMs < 0 || f.padBytes < 0 ||
            f.padBytes > (int64_t(1) << 30) || (!body.isEmpty() && !f.notJson && !f.empty)) {
            res.status = 400;
            res.set_content(R"({"error":"bad fault"})", kJson);
            return;
        }
        faults_.Set(path, f);
        QJsonObject out;
        out.insert(QStringLiteral("path"), QString::fromStdString(path));
        out.insert(QStringLiteral("fault"), QString::fromStdString(DescribeFault(f)));
        res.set_content(JsonLine(out), kJson);
    });
    http_.Post("/_control/reset", [this](const httplib::Request &, httplib::Response &res) {
        faults_.Clear();
        res.set_content("{}", kJson);
    });
    http_.Get("/_control/hits", [this](const httplib::Request &, httplib::Response &res) {
        QJsonObject out;
        for (const auto &[path, n] : faults_.Hits())
            out.insert(QString::fromStdString(path), n);
        res.set_content(JsonLine(out), kJson);
    });
    http_.Get("/_control/ports",
              [this](const httplib::Request &, httplib::Response &res) { res.set_content(StartLine(), kJson); });
}

bool TSimHost::Start(std::string &error)
{
    // With port 0, bind_to_any_port returns the chosen port. A failed bind to a requested port
    // gives -1, caught below.
    httpPort_ = requestedPort_ ? (http_.bind_to_port(kListenHost, requestedPort_) ? requestedPort_ : -1)
                               : http_.bind_to_any_port(kListenHost);
    if (httpPort_ <= 0) {
        error = "cannot listen on " + std::string(kListenHost) + ":" + std::to_string(requestedPort_);
        return false;
    }
    PublishPort("http", httpPort_);
    if (!raw_.Start(error))
        return false;
    PublishPort("raw", raw_.Port());
    InstallControl();
    for (auto &s : services_) {
        if (!s->Start(*this, error)) {
            error = s->Name() + ": " + error;
            // Stop stops only the services counted in started_, so the failing service and those
            // after it are not stopped.
            Stop();
            return false;
        }
        ++started_;
    }
    // listen_after_bind blocks for the server's life, so it gets its own thread and Start returns
    // once that thread is launched.
    httpThread_ = std::thread([this] { http_.listen_after_bind(); });
    return true;
}

void TSimHost::Stop()
{
    // Set first so that delays and trickles waiting in SleepUnlessStopping end within about 20 ms,
    // and the join does not wait out whole delays.
    stopping_ = true;
    http_.stop();
    if (httpThread_.joinable())
        httpThread_.join();
    raw_.Stop();
    // Services stop in the reverse of their start order.
    while (started_ > 0)
        services_[--started_]->Stop();
}

std::string TSimHost::BaseUrl() const
{
    return "http://" + std::string(kListenHost) + ":" + std::to_string(httpPort_);
}

void TSimHost::PublishPort(const std::string &key, int port)
{
    std::lock_guard<std::mutex> l(portsLock_);
    ports_[key] = port;
}

void TSimHost::PublishText(const std::string &key, const std::string &value)
{
    std::lock_guard<std::mutex> l(portsLock_);
    texts_[key] = value;
}

std::optional<int> TSimHost::Port(const std::string &key) const
{
    std::lock_guard<std::mutex> l(portsLock_);
    const auto it = ports_.find(key);
    if (it == ports_.end())
        return std::nullopt;
    return it->second;
}

std::map<std::string, int> TSimHost::Ports() const
{
    std::lock_guard<std::mutex> l(portsLock_);
    return ports_;
}

std::string TSimHost::StartLine() const
{
    QJsonObject o;
    // Ports() takes portsLock_ itself, so the lock for texts_ is taken only afterwards. A text
    // with the same key as a port replaces it, and "base" is inserted last.
    for (const auto &[key, port] : Ports())
        o.insert(QString::fromStdString(key), port);
    {
        std::lock_guard<std::mutex> l(portsLock_);
        for (const auto &[key, text] : texts_)
            o.insert(QString::fromStdString(key), QString::fromStdString(text));
    }
    o.insert(QStringLiteral("base"), QString::fromStdString(BaseUrl()));
    return JsonLine(o);
}

bool TSimHost::SleepUnlessStopping(int ms) const
{
    // Checks stopping_ every 20 ms, so the wait can overrun by up to one step; ms 0 returns true
    // at once.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (stopping_)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace sim
