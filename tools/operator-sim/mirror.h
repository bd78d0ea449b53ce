#pragma once
// The operator's package mirror: the files of a folder (--mirror DIR) under "/client/", as a static
// server serves them (Content-Length, single byte ranges with 206 and Content-Range, 416 past the
// end), streamed from disk. Faults per path (mirrorfaults.h) come from --mirror-fault PATH:RULE
// or POST /_control/mirror-fault; GET /_control/mirror-log lists the last requests with the Range
// each asked for and the status it got.
#include "mirrorfaults.h"
#include "simhost.h"

#include <deque>
#include <mutex>
#include <string>

namespace sim {

class TMirrorService : public TSimService {
public:
    static constexpr const char *kPrefix = "/client/";

    std::string Name() const override { return "mirror"; }
    bool TakeOption(const std::string &name, const std::string &value, std::string &error) override;
    std::string Usage() const override;
    bool Start(TSimHost &host, std::string &error) override;

private:
    struct TLogEntry {
        std::string path;
        std::string range;
        int status;
    };
    void Serve(const httplib::Request &req, httplib::Response &res);
    void Log(const std::string &path, const std::string &range, int status);

    TSimHost *host_ = nullptr;
    std::string dir_;
    TMirrorFaultTable faults_;
    std::mutex logLock_;
    std::deque<TLogEntry> log_;
};

} // namespace sim
