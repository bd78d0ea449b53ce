#pragma once
// Per-path fault switches for tests: an error status, a delay before the answer, a body that is
// not JSON or empty, padding that makes a body large, a body sent in an encoding nobody asked for,
// an answer that trickles or stops short of its length, and (on the raw port, see rawfaults.h)
// answers whose header is cut off, endless or no HTTP at all. Thread-safe.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace sim {

struct TFault {
    // What "encoding" makes of the body, always labelled "Content-Encoding: br".
    enum class TEncoding {
        None,
        Brotli,        // the body as a valid brotli stream (stored blocks); padding follows the stream
        BrotliInvalid, // 100 bytes that are no brotli stream
    };
    // What "header" makes of the whole answer (raw port only).
    enum class THeader {
        None,
        Cut,   // a status line and `headerBytes` of header lines, then the connection closes
        Lines, // a status line, `headerBytes` header lines, then the document
        Junk,  // a few bytes that are no HTTP answer, then the connection closes
    };

    int status = 0;       // answer with this HTTP status instead (0: no)
    int delayMs = 0;      // wait this long before answering
    bool notJson = false; // replace the body by text that is not JSON
    bool empty = false;   // replace the body by nothing
    int64_t padBytes = 0; // append this many blanks to the body (still valid JSON unless encoded)
    TEncoding encoding = TEncoding::None;
    int trickleMs = 0;     // send the body, then one blank every trickleMs ms, never reaching the
                           // Content-Length (1 MB more than the body), until the client goes
    int64_t cutAfter = -1; // send this many bytes of the body, then close (Content-Length says all)
    THeader header = THeader::None;
    int64_t headerBytes = 0; // Cut: bytes of header lines; Lines: number of lines

    bool Any() const
    {
        return status || delayMs || notJson || empty || padBytes || encoding != TEncoding::None || trickleMs ||
               cutAfter >= 0 || header != THeader::None;
    }
};

// "status=500,delay=2000,body=notjson|empty,pad=N,encoding=br|br-invalid,trickle=MS,cut=N,
// header=cut:N|lines:N|junk"; nullopt on a malformed rule.
std::optional<TFault> ParseFaultRule(const std::string &rule, std::string *error);
std::string DescribeFault(const TFault &fault);

// The body as a brotli stream of stored (uncompressed) meta-blocks: valid for any decoder, built
// without a brotli library.
std::string BrotliStored(const std::string &body);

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
