#pragma once
// The operator's catalogue documents: the mod info and the server list.
//
// Built-in demo documents, or the files of a folder (--docs DIR). The mod info is answered at
// "/modinfo.json" and at "/<any prefix>/modinfo.json", so a test can give the main and backup
// addresses different paths (and different faults); the same holds for "srvlist.json". From a
// folder, "/<prefix>/modinfo.json" is the file of that relative path when it exists, else the
// folder's own modinfo.json. The demo mod info names "/srvlist.json".
//
// In files of the folder, "${SIM_BASE}" becomes "http://127.0.0.1:<http port>" and
// "${SIM_PORT:<key>}" the port a service published under <key> ("0" when none did).
#include "simhost.h"

#include <functional>
#include <string>

namespace sim {

class TDocsService : public TSimService {
public:
    std::string Name() const override { return "docs"; }
    bool TakeOption(const std::string &name, const std::string &value, std::string &error) override;
    std::string Usage() const override;
    bool Start(TSimHost &host, std::string &error) override;

    // The demo documents for a simulator at `base`. The port of each demo server is the port
    // published as "gate.<srvid>" (a simulated login gate), 7000 when no gate is published.
    static std::string DemoModInfo(const std::string &base);
    static std::string DemoServerList(const std::function<std::optional<int>(const std::string &key)> &port);

private:
    void Serve(const std::string &file, const httplib::Request &req, httplib::Response &res) const;

    TSimHost *host_ = nullptr;
    std::string docsDir_;
};

} // namespace sim
