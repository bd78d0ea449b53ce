/*
 * Parses the comma-separated mirror fault rule into a TMirrorFault, turns one back into rule text,
 * and keeps a per-path table of faults behind one mutex. Set stores an entry or removes it. Take
 * hands out a copy for one request and counts it against the entry's count, dropping the entry
 * once the count runs out. Clear empties the table.
 */
#include "mirrorfaults.h"

#include <charconv>
#include <sstream>

namespace sim {
namespace {
// Succeeds only when the whole text is one base-10 integer within [min, max]; "12x", "", or "-1"
// against a minimum of 0 all fail.
bool ToInt64(const std::string &text, int64_t min, int64_t max, int64_t &out)
{
    const char *end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && out >= min && out <= max;
}
} // namespace

std::optional<TMirrorFault> ParseMirrorFault(const std::string &rule, std::string *error)
{
    TMirrorFault f;
    std::stringstream parts(rule);
    std::string part;
    // Empty parts, as in "cut=10,,norange" or a trailing comma, are skipped, so an empty rule
    // parses to a fault with nothing set.
    while (std::getline(parts, part, ',')) {
        if (part.empty())
            continue;
        const size_t eq = part.find('=');
        const std::string key = part.substr(0, eq);
        // A part without '=' gets an empty value, which only "norange" accepts; "norange=1" is
        // rejected.
        const std::string value = eq == std::string::npos ? std::string() : part.substr(eq + 1);
        int64_t n = 0;
        if (key == "cut" && ToInt64(value, 0, INT64_MAX, n)) {
            f.cutAfter = n;
        } else if (key == "norange" && value.empty()) {
            f.ignoreRange = true;
        } else if (key == "from" && ToInt64(value, 0, INT64_MAX, n)) {
            f.rangeFrom = n;
        } else if (key == "status" && ToInt64(value, 100, 599, n)) {
            f.status = int(n);
        } else if (key == "stall" && ToInt64(value, 1, 600000, n)) {
            f.stallMs = int(n);
        } else if (key == "stallafter" && ToInt64(value, 0, INT64_MAX, n)) {
            f.stallAfter = n;
        } else if (key == "rate" && ToInt64(value, 1, INT64_MAX, n)) {
            f.rate = n;
        } else if (key == "count" && ToInt64(value, 0, 1000000, n)) {
            f.count = int(n);
        } else {
            // An unknown key or an out-of-range value rejects the whole rule, e.g. "status=600" or
            // "stall=0".
            if (error)
                *error = "bad mirror fault setting '" + part + "'";
            return std::nullopt;
        }
    }
    return f;
}

std::string DescribeMirrorFault(const TMirrorFault &f)
{
    std::string s;
    auto add = [&](const std::string &p) { s += (s.empty() ? "" : ",") + p; };
    if (f.cutAfter >= 0)
        add("cut=" + std::to_string(f.cutAfter));
    if (f.ignoreRange)
        add("norange");
    if (f.rangeFrom >= 0)
        add("from=" + std::to_string(f.rangeFrom));
    if (f.status)
        add("status=" + std::to_string(f.status));
    if (f.stallMs)
        add("stall=" + std::to_string(f.stallMs) + ",stallafter=" + std::to_string(f.stallAfter));
    if (f.rate)
        add("rate=" + std::to_string(f.rate));
    if (f.count)
        add("count=" + std::to_string(f.count));
    return s;
}

void TMirrorFaultTable::Set(const std::string &path, const TMirrorFault &fault)
{
    std::lock_guard<std::mutex> l(lock_);
    // Any() ignores count and stallAfter, so a rule of only "count=3" removes the path's entry.
    if (fault.Any())
        faults_[path] = fault;
    else
        faults_.erase(path);
}

std::optional<TMirrorFault> TMirrorFaultTable::Take(const std::string &path)
{
    std::lock_guard<std::mutex> l(lock_);
    const auto it = faults_.find(path);
    if (it == faults_.end())
        return std::nullopt;
    TMirrorFault f = it->second;
    // Example: with count 2, the first Take returns the fault and leaves 1, and the second returns
    // it and erases the entry. Count 0 is never decremented, so that fault stays for every
    // request. The copy returned carries the count from before the decrement.
    if (it->second.count > 0 && --it->second.count == 0)
        faults_.erase(it);
    return f;
}

void TMirrorFaultTable::Clear()
{
    std::lock_guard<std::mutex> l(lock_);
    faults_.clear();
}

} // namespace sim
