#pragma once
// The raw port: answers that an HTTP server library cannot be made to send. A request for a path
// whose fault has a "header" setting (see faults.h) gets it written byte by byte: a header cut off
// after N bytes, a header of N lines, or a reply that is no HTTP at all. Any other path gets 404.
// Published as port "raw"; the host starts and stops it with the HTTP server.
#include "faults.h"

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace sim {

class TRawFaultListener {
public:
    explicit TRawFaultListener(TFaultTable &faults) : faults_(faults) {}
    ~TRawFaultListener();

    // Listens on 127.0.0.1 (port 0: chosen by the system). False with `error` set on failure.
    bool Start(std::string &error);
    // Closes the listener and every connection, and joins the threads. Safe to call twice.
    void Stop();
    int Port() const { return port_; }

private:
    void AcceptLoop();
    void Serve(int fd);
    bool Send(int fd, const std::string &bytes) const;

    TFaultTable &faults_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex lock_;
    std::list<std::thread> workers_; // one per connection, joined at Stop
    std::list<int> open_;            // their sockets, shut down at Stop
};

} // namespace sim
