#pragma once
// Faults of the package mirror, per path: a connection cut after N body bytes, a Range header
// ignored (the whole file with 200), a range answered from another byte than asked, a fixed
// status (416 carries the file's size), a stall after N body bytes, each for the next K requests
// or for all; and a bandwidth limit (the demo shows its download that way). Thread-safe.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace sim {

struct TMirrorFault {
    int64_t cutAfter = -1;    // close the connection after this many body bytes (-1: no)
    bool ignoreRange = false; // answer 200 with the whole file whatever Range asks
    int64_t rangeFrom = -1;   // answer a range request with 206 from this byte instead (-1: no)
    int status = 0;           // answer with this status instead (0: no)
    int stallMs = 0;          // pause this long ...
    int64_t stallAfter = 0;   // ... after this many body bytes
    int64_t rate = 0;         // send at most this many body bytes per second (0: no limit)
    int count = 0;            // apply to the next `count` requests, then drop (0: every request)

    bool Any() const { return cutAfter >= 0 || ignoreRange || rangeFrom >= 0 || status || stallMs || rate; }
};

// "cut=N,norange,from=N,status=N,stall=MS,stallafter=N,rate=BYTES_PER_S,count=K"; nullopt on a malformed rule.
std::optional<TMirrorFault> ParseMirrorFault(const std::string &rule, std::string *error);
std::string DescribeMirrorFault(const TMirrorFault &fault);

class TMirrorFaultTable {
public:
    // A fault with nothing set removes the entry.
    void Set(const std::string &path, const TMirrorFault &fault);
    // The fault for one request to `path`, counted against its `count`.
    std::optional<TMirrorFault> Take(const std::string &path);
    void Clear();

private:
    std::mutex lock_;
    std::map<std::string, TMirrorFault> faults_;
};

} // namespace sim
