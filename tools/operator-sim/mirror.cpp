/*
 * Serves the files of one folder under the client prefix and can make each answer fail in a chosen
 * way, for testing downloads. The --mirror and --mirror-fault options or POST
 * /_control/mirror-fault store a TMirrorFault per path in faults_. Serve takes the fault for the
 * request path, if there is one, and either answers with the fault's status or sends the whole
 * file or one byte range. A content provider streams that body in chunks that a cut, a stall or a
 * rate limit can shorten or delay. Every answer is logged as path, Range header and status, and
 * GET /_control/mirror-log reads the log back.
 */
#include "mirror.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace sim {
namespace {
// Largest read per provider call; a cut, a stall point or a rate limit can make a chunk smaller.
constexpr size_t kChunk = 256 * 1024;
// Log entries kept; beyond this the oldest are dropped first.
constexpr size_t kMaxLog = 1000;
constexpr const char *kJson = "application/json; charset=utf-8";

struct TRange {
    int64_t start = 0;
    int64_t end = -1; // inclusive; -1: to the end
};

// One range of "bytes=S-", "bytes=S-E" or "bytes=-N"; nullopt for anything else (several ranges
// included), which is answered with the whole file, as static servers do.
std::optional<TRange> ParseRange(const std::string &header, int64_t size)
{
    const std::string prefix = "bytes=";
    // rfind at position 0 is a prefix test; a comma means several ranges, which get the whole
    // file.
    if (header.rfind(prefix, 0) != 0 || header.find(',') != std::string::npos)
        return std::nullopt;
    const std::string range = header.substr(prefix.size());
    const size_t dash = range.find('-');
    if (dash == std::string::npos)
        return std::nullopt;
    const std::string a = range.substr(0, dash), b = range.substr(dash + 1);
    char *end = nullptr;
    TRange r;
    // Suffix form: for size 1000, "bytes=-300" gives start 700 and end -1, so 700..999; a suffix
    // larger than the file starts at 0.
    if (a.empty()) { // the last N bytes
        const long long n = std::strtoll(b.c_str(), &end, 10);
        if (b.empty() || *end || n <= 0)
            return std::nullopt;
        r.start = std::max<int64_t>(0, size - n);
        return r;
    }
    r.start = std::strtoll(a.c_str(), &end, 10);
    // A non-empty *end rejects trailing text such as "10x-". A start past the file is not rejected
    // here; Serve answers it with 416.
    if (*end || r.start < 0)
        return std::nullopt;
    if (!b.empty()) {
        r.end = std::strtoll(b.c_str(), &end, 10);
        // "bytes=500-" keeps end -1; "bytes=500-400" is rejected and so gets the whole file.
        if (*end || r.end < r.start)
            return std::nullopt;
    }
    return r;
}
} // namespace

bool TMirrorService::TakeOption(const std::string &name, const std::string &value, std::string &error)
{
    if (name == "--mirror") {
        const QFileInfo dir(QString::fromStdString(value));
        if (!dir.isDir()) {
            error = "--mirror: not a folder: " + value;
            return false;
        }
        // The folder is stored in canonical form, so Serve's prefix test compares it with
        // canonical file paths.
        dir_ = dir.canonicalFilePath().toStdString();
        return true;
    }
    if (name == "--mirror-fault") {
        const size_t colon = value.find(':');
        // PATH must begin with '/'; the first colon splits PATH from RULE.
        if (colon == std::string::npos || value.empty() || value[0] != '/') {
            error = "--mirror-fault wants PATH:RULE, e.g. /client/mod_vesk.zip:cut=1000,count=1";
            return false;
        }
        const auto fault = ParseMirrorFault(value.substr(colon + 1), &error);
        if (!fault)
            return false;
        faults_.Set(value.substr(0, colon), *fault);
        return true;
    }
    return false;
}

std::string TMirrorService::Usage() const
{
    return "  --mirror DIR             serve the files of DIR under /client/ (byte ranges supported)\n"
           "  --mirror-fault PATH:RULE mirror fault; RULE = "
           "cut=N,norange,from=N,status=N,stall=MS,stallafter=N,rate=BYTES_PER_S,count=K\n"
           "mirror: GET /client/<file>; POST /_control/mirror-fault "
           "{\"path\":...,\"cut\":N,\"ignore_range\":true,\"range_from\":N,\"status\":N,\"stall_ms\":N,\"stall_after\":"
           "N,\"rate\":N,\"count\":K};\n"
           "        GET /_control/mirror-log (path, range asked, status of the last requests)\n";
}

// Called from HTTP handler threads, so the log is only touched under logLock_.
void TMirrorService::Log(const std::string &path, const std::string &range, int status)
{
    std::lock_guard<std::mutex> l(logLock_);
    log_.push_back({path, range, status});
    while (log_.size() > kMaxLog)
        log_.pop_front();
}

void TMirrorService::Serve(const httplib::Request &req, httplib::Response &res)
{
    const std::string rangeHeader = req.get_header_value("Range");
    // The range is answered here, as the fault asks; the server must not cut the body again.
    const_cast<httplib::Request &>(req).ranges.clear();

    // canonicalFilePath is empty for a missing file and resolves ".." and links, so the prefix
    // test turns away any path that resolves outside the folder.
    const QString rel = QString::fromStdString(req.path.substr(std::char_traits<char>::length(kPrefix)));
    const QDir dir(QString::fromStdString(dir_));
    const QString path = QFileInfo(dir.filePath(rel)).canonicalFilePath();
    if (dir_.empty() || rel.isEmpty() || path.isEmpty() || !path.startsWith(dir.absolutePath() + QLatin1Char('/')) ||
        !QFileInfo(path).isFile()) {
        res.status = 404;
        res.set_content("no such file\n", "text/plain");
        Log(req.path, rangeHeader, res.status);
        return;
    }
    const int64_t size = QFileInfo(path).size();
    // With no fault for this path the default TMirrorFault applies and the file is served
    // normally.
    const TMirrorFault fault = faults_.Take(req.path).value_or(TMirrorFault{});
    if (fault.status) {
        res.status = fault.status;
        if (fault.status == 416)
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
        res.set_content("simulated failure\n", "text/plain");
        Log(req.path, rangeHeader, res.status);
        return;
    }

    int64_t start = 0, end = size - 1;
    res.status = 200;
    // With ignoreRange the Range header is dropped and the whole file goes out with 200.
    if (!rangeHeader.empty() && !fault.ignoreRange) {
        if (const auto r = ParseRange(rangeHeader, size)) {
            if (r->start >= size) {
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(size));
                res.set_content("range not satisfiable\n", "text/plain");
                Log(req.path, rangeHeader, res.status);
                return;
            }
            // rangeFrom moves the body's start away from what was asked, and Content-Range reports
            // the moved start. Asked "bytes=100-" with rangeFrom 0 and size 1000 gives 206 "bytes
            // 0-999/1000". The end is clipped: "bytes=900-5000" gives 900-999.
            start = fault.rangeFrom >= 0 ? std::min<int64_t>(fault.rangeFrom, size - 1) : r->start;
            end = r->end < 0 ? size - 1 : std::min<int64_t>(r->end, size - 1);
            res.status = 206;
            res.set_header("Content-Range",
                           "bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" + std::to_string(size));
        }
    }
    res.set_header("Accept-Ranges", "bytes");
    Log(req.path, rangeHeader, res.status);

    std::shared_ptr<std::FILE> file(std::fopen(path.toLocal8Bit().constData(), "rb"), [](std::FILE *f) {
        if (f)
            std::fclose(f);
    });
    // An empty file has end -1 and so length 0, which gives 200 with an empty body.
    const int64_t length = end - start + 1;
    if (!file || length <= 0) {
        res.set_content(std::string(), "application/octet-stream");
        return;
    }
    // Shared across the provider's calls, so a response stalls at most once.
    auto stalled = std::make_shared<bool>(false);
    TSimHost *host = host_;
    res.set_content_provider(
        size_t(length), "application/octet-stream",
        [file, start, fault, stalled, host](size_t offset, size_t, httplib::DataSink &sink) {
            // offset counts body bytes from start. With cut=1000 the calls deliver bytes 0..999,
            // and the next call ends the connection.
            if (fault.cutAfter >= 0 && int64_t(offset) >= fault.cutAfter)
                return false; // the connection ends here, short of the announced length
            if (fault.stallMs && !*stalled && int64_t(offset) >= fault.stallAfter) {
                *stalled = true;
                if (!host->SleepUnlessStopping(fault.stallMs))
                    return false;
            }
            // The chunk is trimmed so that it stops exactly at the cut point and at stallAfter,
            // which puts the stall and the cut at exact byte offsets.
            size_t want = kChunk;
            if (fault.cutAfter >= 0)
                want = std::min<size_t>(want, size_t(fault.cutAfter - int64_t(offset)));
            if (fault.stallMs && !*stalled && int64_t(offset) < fault.stallAfter)
                want = std::min<size_t>(want, size_t(fault.stallAfter - int64_t(offset)));
            if (fault.rate) {
                // A tenth of a second's worth per chunk, then that tenth waited out.
                want = std::min<size_t>(want, size_t(std::max<int64_t>(1, fault.rate / 10)));
                // Rate 50000 gives chunks of at most 5000 bytes and a wait of 5000*1000/50000 =
                // 100 ms per chunk. A false return from the sleep ends the response.
                if (!host->SleepUnlessStopping(int(std::max<int64_t>(1, int64_t(want) * 1000 / fault.rate))))
                    return false;
            }
            std::string buf(want, '\0');
            // The read position is set from start+offset on every call rather than relying on
            // where the last read left it.
            if (::fseeko(file.get(), off_t(start + int64_t(offset)), SEEK_SET) != 0)
                return false;
            const size_t n = std::fread(buf.data(), 1, want, file.get());
            // Zero bytes read, for example when the file has shrunk since its size was taken, ends
            // the response short.
            if (n == 0)
                return false;
            return sink.write(buf.data(), n);
        });
}

bool TMirrorService::Start(TSimHost &host, std::string &error)
{
    (void)error;
    host_ = &host;
    // The pattern needs at least one character after /client/, so the bare prefix never reaches
    // Serve.
    host.Http().Get(R"(/client/.+)", [this](const httplib::Request &req, httplib::Response &res) { Serve(req, res); });
    host.Http().Post("/_control/mirror-fault", [this](const httplib::Request &req, httplib::Response &res) {
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
        const QJsonObject o = doc.object();
        const std::string path = o.value(QStringLiteral("path")).toString().toStdString();
        TMirrorFault f;
        // An absent "cut" or "range_from" becomes -1, meaning no cut and no shift; 0 would cut at
        // once or start at byte 0.
        f.cutAfter = o.contains(QStringLiteral("cut")) ? int64_t(o.value(QStringLiteral("cut")).toDouble()) : -1;
        f.ignoreRange = o.value(QStringLiteral("ignore_range")).toBool();
        f.rangeFrom =
            o.contains(QStringLiteral("range_from")) ? int64_t(o.value(QStringLiteral("range_from")).toDouble()) : -1;
        f.status = o.value(QStringLiteral("status")).toInt();
        f.stallMs = o.value(QStringLiteral("stall_ms")).toInt();
        f.stallAfter = int64_t(o.value(QStringLiteral("stall_after")).toDouble());
        f.rate = int64_t(o.value(QStringLiteral("rate")).toDouble());
        f.count = o.value(QStringLiteral("count")).toInt();
        // Checked after the fields are read: a body that is not an object gives an empty object
        // and so an empty path, which fails here.
        if (!doc.isObject() || path.empty() || path[0] != '/' || (f.status && (f.status < 100 || f.status > 599)) ||
            f.stallMs < 0 || f.stallAfter < 0 || f.rate < 0 || f.count < 0) {
            res.status = 400;
            res.set_content(R"({"error":"bad mirror fault"})", kJson);
            return;
        }
        faults_.Set(path, f);
        QJsonObject out;
        out.insert(QStringLiteral("path"), QString::fromStdString(path));
        out.insert(QStringLiteral("fault"), QString::fromStdString(DescribeMirrorFault(f)));
        res.set_content(QJsonDocument(out).toJson(QJsonDocument::Compact).toStdString(), kJson);
    });
    host.Http().Get("/_control/mirror-log", [this](const httplib::Request &, httplib::Response &res) {
        QJsonArray list;
        {
            // The lock is held while the JSON is built, because Serve appends from other request
            // threads.
            std::lock_guard<std::mutex> l(logLock_);
            for (const TLogEntry &e : log_)
                list.append(QJsonObject{{QStringLiteral("path"), QString::fromStdString(e.path)},
                                        {QStringLiteral("range"), QString::fromStdString(e.range)},
                                        {QStringLiteral("status"), e.status}});
        }
        res.set_content(QJsonDocument(list).toJson(QJsonDocument::Compact).toStdString(), kJson);
    });
    return true;
}

} // namespace sim
