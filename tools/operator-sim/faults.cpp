/*
 * Turns fault rules, written as comma-separated key=value text, into TFault values and back into
 * text using the same key spellings. Builds brotli streams of stored blocks for the encoding
 * faults, and keeps the per-path fault and hit tables. TFaultTable guards both of its maps with
 * one mutex, so Set, Get, Clear, CountHit and Hits can be called from different threads. Hits
 * returns a copy rather than a view of the live map.
 */
#include "faults.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace sim {
namespace {
// from_chars must consume the whole text and the value must lie in [min, max]. For example, "12x"
// and "" fail, and "700" fails the 100..599 range of status.
bool ToInt64(const std::string &text, int64_t min, int64_t max, int64_t &out)
{
    const char *end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && out >= min && out <= max;
}
} // namespace

// An unknown key, an out-of-range number or a misspelt value rejects the whole rule. Empty pieces,
// such as those from ",,", are skipped, and a key given twice keeps its later value.
std::optional<TFault> ParseFaultRule(const std::string &rule, std::string *error)
{
    TFault f;
    std::stringstream parts(rule);
    std::string part;
    while (std::getline(parts, part, ',')) {
        if (part.empty())
            continue;
        const size_t eq = part.find('=');
        const std::string key = part.substr(0, eq);
        // A piece with no '=' gets an empty value, which is how the bare "notjson" and "empty"
        // forms are matched.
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
        } else if (key == "encoding" && value == "br") {
            f.encoding = TFault::TEncoding::Brotli;
        } else if (key == "encoding" && value == "br-invalid") {
            f.encoding = TFault::TEncoding::BrotliInvalid;
        } else if (key == "trickle" && ToInt64(value, 1, 600000, n)) {
            f.trickleMs = int(n);
        } else if (key == "cut" && ToInt64(value, 0, int64_t(1) << 30, n)) {
            f.cutAfter = n;
        } else if (key == "header" && value == "junk") {
            f.header = TFault::THeader::Junk;
        } else if (key == "header" && value.rfind("cut:", 0) == 0 && ToInt64(value.substr(4), 1, int64_t(1) << 32, n)) {
            f.header = TFault::THeader::Cut;
            f.headerBytes = n;
        } else if (key == "header" && value.rfind("lines:", 0) == 0 &&
                   ToInt64(value.substr(6), 1, int64_t(1) << 28, n)) {
            f.header = TFault::THeader::Lines;
            f.headerBytes = n;
        } else {
            if (error)
                *error = "bad fault setting '" + part + "'";
            return std::nullopt;
        }
    }
    return f;
}

// Emits only the settings that differ from their defaults, in a fixed order, joined by commas; a
// fault with nothing set gives an empty string.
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
    if (f.encoding == TFault::TEncoding::Brotli)
        add("encoding=br");
    if (f.encoding == TFault::TEncoding::BrotliInvalid)
        add("encoding=br-invalid");
    if (f.trickleMs)
        add("trickle=" + std::to_string(f.trickleMs));
    if (f.cutAfter >= 0)
        add("cut=" + std::to_string(f.cutAfter));
    if (f.header == TFault::THeader::Cut)
        add("header=cut:" + std::to_string(f.headerBytes));
    if (f.header == TFault::THeader::Lines)
        add("header=lines:" + std::to_string(f.headerBytes));
    if (f.header == TFault::THeader::Junk)
        add("header=junk");
    return s;
}

std::string BrotliStored(const std::string &body)
{
    // Bits go out least significant first. The stream: WBITS (one 0 bit: a 64 KiB window), then
    // per piece of at most 64 KiB a meta-block header (ISLAST 0, MNIBBLES 0 = four nibbles,
    // MLEN-1 in 16 bits, ISUNCOMPRESSED 1), padding to the byte and the bytes themselves; at the
    // end an empty last meta-block (ISLAST 1, ISLASTEMPTY 1).
    std::string out;
    // acc holds the bits not yet written and bits counts them. put ORs the new value in above them
    // and flushes whole bytes, so at most 7 bits stay pending between calls and a 16-bit value
    // still fits.
    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](uint32_t value, int count) {
        acc |= value << bits;
        bits += count;
        while (bits >= 8) {
            out.push_back(char(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    };
    auto align = [&] {
        if (bits > 0)
            put(0, 8 - bits);
    };
    put(0, 1);
    // An empty body writes no stored block, only WBITS and the closing meta-block. Those 3 bits
    // (0,1,1) are padded to the single byte 0x06.
    for (size_t at = 0; at < body.size(); at += 65536) {
        const size_t n = std::min<size_t>(65536, body.size() - at);
        put(0, 1);
        put(0, 2);
        // A full 65536-byte piece stores 65535 here, which still fits the 16 bits of four nibbles.
        put(uint32_t(n - 1), 16);
        put(1, 1);
        // Stored data must start on a byte boundary. The first piece header ends at bit
        // 1+1+2+16+1=21, so 3 padding bits follow; later headers start aligned, take 20 bits and
        // get 4.
        align();
        out.append(body, at, n);
    }
    put(1, 1);
    put(1, 1);
    align();
    return out;
}

// Removing the entry means Get then returns nullopt rather than a fault that does nothing.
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

// Hit counts are reset together with the faults, so counting starts over.
void TFaultTable::Clear()
{
    std::lock_guard<std::mutex> l(lock_);
    faults_.clear();
    hits_.clear();
}

// operator[] creates a missing entry at zero, so the first hit records 1.
void TFaultTable::CountHit(const std::string &path)
{
    std::lock_guard<std::mutex> l(lock_);
    ++hits_[path];
}

// The copy is taken under the lock, so the caller can read it while hits go on.
std::map<std::string, int> TFaultTable::Hits() const
{
    std::lock_guard<std::mutex> l(lock_);
    return hits_;
}

} // namespace sim
