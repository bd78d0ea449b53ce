#pragma once
// Answers a broken or hostile server sends, as faults of vantor-operator-sim: each must end a
// fetch as failed with a reason, never as an empty success. The HTTP job's test runs every case
// against the job; the catalogue retrieval's tests run them against its addresses, where each
// failure must lead to the next address or to the failure shown on the status line.
#include <QJsonObject>

#include <vector>

namespace httpfaults {

// What ends the fetch when the answer itself never does.
enum class TEnds {
    Answer,   // the answer as it arrives
    Stall,    // the no-progress limit
    Deadline, // the overall deadline, whatever trickles in
};

struct TCase {
    const char *Name;
    QJsonObject Fault;
    bool RawPort = false;         // served on the simulator's raw port (header faults)
    const char *Reason = nullptr; // a part of the job's reason, where a case pins one
    TEnds Ends = TEnds::Answer;
};

inline const std::vector<TCase> &Cases()
{
    static const std::vector<TCase> cases = {
        {"status 500", {{"status", 500}}, false, "HTTP status 500"},
        {"50 MB body", {{"pad", 50 * 1024 * 1024}}, false, "larger than"},
        {"stalled", {{"delay_ms", 40000}}, false, "no progress within", TEnds::Stall},
        // The report's crash: a valid brotli stream followed by hundreds of KB of other bytes.
        // Qt's own decoder is never asked; an encoding we did not ask for is refused.
        {"brotli and 400 KB after it", {{"rule", "encoding=br,pad=400000"}}, false, "encoding"},
        {"brotli", {{"rule", "encoding=br"}}, false, "encoding"},
        {"empty brotli body and 300 KB after it", {{"rule", "encoding=br,body=empty,pad=300000"}}, false, "encoding"},
        {"invalid body labelled brotli", {{"rule", "encoding=br-invalid"}}, false, "encoding"},
        // The report's hang: the document, then a byte now and then, never reaching the length.
        {"trickling past the deadline", {{"rule", "trickle=100"}}, false, "no complete answer within", TEnds::Deadline},
        {"shorter than its length", {{"rule", "cut=10"}}},
        // A header that never ends: the connection closes inside it.
        {"header cut off", {{"rule", "header=cut:100"}}, true},
        {"header cut off after 100 KB", {{"rule", "header=cut:100000"}}, true},
        {"header cut off after 3 MB", {{"rule", "header=cut:3000000"}}, true},
        // A header of very many lines: Qt drops its fields and reads on as if there had been none.
        {"header of 101 lines", {{"rule", "header=lines:101"}}, true, "header"},
        {"header of 2,000 lines", {{"rule", "header=lines:2000"}}, true, "header"},
        {"header of 400,000 lines", {{"rule", "header=lines:400000"}}, true, "header"},
        {"no HTTP at all", {{"rule", "header=junk"}}, true},
    };
    return cases;
}

} // namespace httpfaults
