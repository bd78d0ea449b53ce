#pragma once
// The simulator's frame: one HTTP server on 127.0.0.1 shared by the services, the fault switches
// and control endpoints that apply to every path, a table of the ports the services bound, and
// the services' start and stop.
//
// A service registers its HTTP routes (and may open its own listeners) in Start(); it publishes
// every port a client needs with PublishPort(), and the start line printed on stdout lists them.
#include "faults.h"
#include "rawfaults.h"

#include <httplib.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class TSimHost;

class TSimService {
public:
    virtual ~TSimService() = default;
    virtual std::string Name() const = 0;
    // Takes one command-line option ("--name value"); false when the service does not know it.
    // Set `error` to refuse a known option's value.
    virtual bool TakeOption(const std::string &name, const std::string &value, std::string &error)
    {
        (void)name;
        (void)value;
        (void)error;
        return false;
    }
    // Usage lines for --help.
    virtual std::string Usage() const { return std::string(); }
    // Registers routes on host.Http() and opens own listeners. Runs before the HTTP server listens.
    virtual bool Start(TSimHost &host, std::string &error) = 0;
    // Closes own listeners and joins own threads. Runs after the HTTP server has stopped.
    virtual void Stop() {}
};

class TSimHost {
public:
    static constexpr const char *kListenHost = "127.0.0.1";

    TSimHost();
    ~TSimHost();

    void Add(std::unique_ptr<TSimService> service);

    // Command line: host options (--port N, --fault PATH:RULE, --exit-with-parent) and then each
    // service's options. False with `error` set on anything unknown or malformed.
    bool ParseArgs(int argc, char **argv, std::string &error);
    std::string Usage() const;

    // Binds the HTTP port and the raw port (published as "raw": header faults, see rawfaults.h),
    // starts every service, then serves. False with `error` set on failure.
    bool Start(std::string &error);
    // Stops serving, then stops the services in reverse order. Safe to call twice.
    void Stop();

    httplib::Server &Http() { return http_; }
    int HttpPort() const { return httpPort_; }
    // "http://127.0.0.1:<port>"
    std::string BaseUrl() const;
    TFaultTable &Faults() { return faults_; }

    void PublishPort(const std::string &key, int port);
    std::optional<int> Port(const std::string &key) const;
    std::map<std::string, int> Ports() const;
    // A text a client needs (a file path, say), listed in the start line beside the ports.
    void PublishText(const std::string &key, const std::string &value);
    // The start line: {"http":P,"base":"http://127.0.0.1:P",...published ports and texts}.
    std::string StartLine() const;

    // Sleeps up to ms, returning early (false) when the host is stopping.
    bool SleepUnlessStopping(int ms) const;
    bool ExitWithParent() const { return exitWithParent_; }

private:
    void InstallControl();

    httplib::Server http_;
    int requestedPort_ = 0;
    int httpPort_ = 0;
    bool exitWithParent_ = false;
    std::thread httpThread_;
    std::atomic<bool> stopping_{false};
    std::vector<std::unique_ptr<TSimService>> services_;
    size_t started_ = 0;
    TFaultTable faults_;
    TRawFaultListener raw_{faults_};
    mutable std::mutex portsLock_;
    std::map<std::string, int> ports_;
    std::map<std::string, std::string> texts_;
};

} // namespace sim
