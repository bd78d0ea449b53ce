#include "faults.h"

#include <charconv>
#include <sstream>

namespace sim {
namespace {
bool ToInt64(const std::string &text, int64_t min, int64_t max, int64_t &out)
{
    const char *end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && out >= min && out <= max;
}
} // namespace

std::optional<TFault> ParseFaultSpec(const std::string &spec, std::string *error)
{
    TFault f;
    std::stringstream parts(spec);
    std::string part;
    while (std::getline(parts, part, ',')) {
        if (part.empty())
            continue;
        const size_t eq = part.find('=');
        const std::string key = part.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : part.substr(eq + 1);
        int64_t n = 0;
        if (key == "status" && ToInt64(value, 100, 599, n)) {
            f.status = int(n);
        } else if (key == "delay" && ToInt64(value, 0, 600000, n)) {
            f.delayMs = int(n);
        } else if (key == "pad" && ToInt64(value, 0, int64_t(1) << 30, n)) {
            f.padBytes = n;
        } else if ((key == "body" && value == "notjson") || key == "notjson") {
            f.notJson = true;
        } else if ((key == "body" && value == "empty") || key == "empty") {
            f.empty = true;
        } else {
            if (error)
                *error = "bad fault setting '" + part + "'";
            return std::nullopt;
        }
    }
    return f;
}

std::string DescribeFault(const TFault &f)
{
    std::string s;
    auto add = [&](const std::string &p) { s += (s.empty() ? "" : ",") + p; };
    if (f.status)
        add("status=" + std::to_string(f.status));
    if (f.delayMs)
        add("delay=" + std::to_string(f.delayMs));
    if (f.notJson)
        add("body=notjson");
    if (f.empty)
        add("body=empty");
    if (f.padBytes)
        add("pad=" + std::to_string(f.padBytes));
    return s;
}

void TFaultTable::Set(const std::string &path, const TFault &fault)
{
    std::lock_guard<std::mutex> l(lock_);
    if (fault.Any())
        faults_[path] = fault;
    else
        faults_.erase(path);
}

std::optional<TFault> TFaultTable::Get(const std::string &path) const
{
    std::lock_guard<std::mutex> l(lock_);
    const auto it = faults_.find(path);
    if (it == faults_.end())
        return std::nullopt;
    return it->second;
}

void TFaultTable::Clear()
{
    std::lock_guard<std::mutex> l(lock_);
    faults_.clear();
    hits_.clear();
}

void TFaultTable::CountHit(const std::string &path)
{
    std::lock_guard<std::mutex> l(lock_);
    ++hits_[path];
}

std::map<std::string, int> TFaultTable::Hits() const
{
    std::lock_guard<std::mutex> l(lock_);
    return hits_;
}

} // namespace sim
