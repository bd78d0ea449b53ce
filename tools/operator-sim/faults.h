#pragma once
// Per-path fault switches for tests: an error status, a delay before the answer, a body that is
// not JSON or empty, or padding that makes a body large. Thread-safe.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace sim {

struct TFault {
    int status = 0;       // answer with this HTTP status instead (0: no)
    int delayMs = 0;      // wait this long before answering
    bool notJson = false; // replace the body by text that is not JSON
    bool empty = false;   // replace the body by nothing
    int64_t padBytes = 0; // append this many blanks to the body (still valid JSON)

    bool Any() const { return status || delayMs || notJson || empty || padBytes; }
};

// "status=500,delay=2000,body=notjson|empty,pad=N"; nullopt on a malformed spec.
std::optional<TFault> ParseFaultSpec(const std::string &spec, std::string *error);
std::string DescribeFault(const TFault &fault);

class TFaultTable {
public:
    // A fault with nothing set removes the entry.
    void Set(const std::string &path, const TFault &fault);
    std::optional<TFault> Get(const std::string &path) const;
    void Clear();

    void CountHit(const std::string &path);
    std::map<std::string, int> Hits() const;

private:
    mutable std::mutex lock_;
    std::map<std::string, TFault> faults_;
    std::map<std::string, int> hits_;
};

} // namespace sim
