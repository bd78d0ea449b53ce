/*
 * Serves update files over the host's shared HTTP server in several look-alike forms: the raw
 * bytes, two share pages that point back at the raw route, a share service that answers with a
 * download address, and an album whose bitmap pictures each carry one kPartSize slice of the file.
 * Every route first resolves its name through File(), which reads either the built-in demo table
 * or the folder given by --update-files, and answers 404 when that fails. Start() registers the
 * routes before the server listens. The route lambdas keep `this` and the host, so both must
 * outlive serving.
 */
#include "updatehosts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <map>
#include <regex>

namespace sim {
namespace {

// Files larger than 512 MiB are treated as absent rather than read into memory whole.
constexpr qint64 kMaxServedFile = 512 * 1024 * 1024;
constexpr const char *kHtml = "text/html; charset=gbk";
// The capture group allows only letters, digits, '.', '_' and '-', so a name holds no '/' or '\'.
// It still matches "." and "..", which File() turns away itself.
const std::string kName = "([A-Za-z0-9._-]+)";

// The built-in files: small texts, the album's long enough for several pictures.
const std::map<std::string, std::string> &DemoFiles()
{
    // Built once on first use; C++11 makes the static initialization thread-safe, so concurrent
    // route threads share one table.
    static const std::map<std::string, std::string> files = [] {
        std::map<std::string, std::string> f;
        f["demo-http.txt"] = "Vantor demo update, fetched over plain HTTP.\n";
        f["demo-baidu.txt"] = "Vantor demo update, fetched from a BAIDU net-disk share page.\n";
        f["demo-360.txt"] = "Vantor demo update, fetched from a 360 net-disk share page.\n";
        f["demo-ftp.txt"] = "Vantor demo update, named for FTP (never transferred).\n";
        std::string album;
        for (int i = 0; i < 300; ++i)
            album += "Vantor demo update carried in album pictures, line " + std::to_string(i) + ".\n";
        f["demo-album.txt"] = album;
        return f;
    }();
    return files;
}

// The entry's "code": the MD5 digest as 32 uppercase hex digits.
std::string UpperMd5(const std::string &bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5)
        .toHex()
        .toUpper()
        .toStdString();
}

// The share page's "nid" for a file: any stable number the service can check.
std::string NidOf(const std::string &name)
{
    // Reads the first four digest bytes as a little-endian unsigned 32-bit number and prints it in
    // decimal. The share page shows it, and /share/downloadfile recomputes it to check the nid a
    // client sends back.
    return std::to_string(qFromLittleEndian<quint32>(
        QCryptographicHash::hash(QByteArray::fromStdString(name), QCryptographicHash::Md5).constData()));
}

// "/" written as "\/", as JSON writers of these services do.
std::string EscapedSlashes(const std::string &url)
{
    std::string out;
    for (char c : url) {
        if (c == '/')
            out += '\\';
        out += c;
    }
    return out;
}

int PartCount(size_t size)
{
    // Rounds up: 4096 bytes make one part, 4097 make two, and an empty file makes none, which
    // leaves the album with no pictures.
    return int((size + TUpdateHostsService::kPartSize - 1) / TUpdateHostsService::kPartSize);
}

// Names that sort into the right order only when letter case is ignored.
std::string PictureName(int index)
{
    char buf[16];
    // Odd indexes get an uppercase 'P', so a case-sensitive sort of p000, P001, p002, P003 puts
    // P001 and P003 first.
    std::snprintf(buf, sizeof buf, "%c%03d", index % 2 ? 'P' : 'p', index);
    return buf;
}

// A 24-bit bottom-up bitmap whose rows carry `part`: its length in the first four bytes of the
// top row, the bytes from the top row's seventh byte on.
std::string PictureOf(const std::string &part)
{
    const int w = TUpdateHostsService::kPictureWidth;
    const int rowBytes = 3 * w; // a multiple of 4 for this width: no row padding
    const int first = rowBytes - 6;
    // With width 32 a row holds 96 bytes. The top row keeps 6 bytes for the length field and a
    // gap, so it takes 90 payload bytes. A full 4096-byte part leaves 4006 bytes for the rows
    // below: 42 rows rounded up, a height of 43 and 4128 pixel bytes.
    const int rest = int(part.size()) > first ? int(part.size()) - first : 0;
    const int h = 1 + (rest + rowBytes - 1) / rowBytes;
    std::string rows(size_t(rowBytes) * size_t(h), '\0');
    qToLittleEndian<qint32>(qint32(part.size()), rows.data());
    // Copies at most the first 90 bytes into the top row; a shorter part leaves the rest of that
    // row zero.
    rows.replace(6, std::min<size_t>(part.size(), size_t(first)), part, 0, size_t(first));
    if (rest > 0)
        rows.replace(size_t(rowBytes), size_t(rest), part, size_t(first), size_t(rest));
    // The 54 bytes are the 14-byte file header and the 40-byte information header. A positive
    // height marks the rows as stored bottom-up, hence the reversed append below.
    std::string bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    qToLittleEndian<quint32>(quint32(54 + rows.size()), bmp.data() + 2);
    qToLittleEndian<quint32>(54, bmp.data() + 10);
    qToLittleEndian<quint32>(40, bmp.data() + 14);
    qToLittleEndian<qint32>(w, bmp.data() + 18);
    qToLittleEndian<qint32>(h, bmp.data() + 22);
    qToLittleEndian<quint16>(1, bmp.data() + 26);
    qToLittleEndian<quint16>(24, bmp.data() + 28);
    qToLittleEndian<quint32>(quint32(rows.size()), bmp.data() + 34);
    for (int r = h - 1; r >= 0; --r) // bottom row first
        bmp.append(rows, size_t(r) * size_t(rowBytes), size_t(rowBytes));
    return bmp;
}

void NotFound(httplib::Response &res)
{
    res.status = 404;
    res.set_content("no such file\n", "text/plain");
}

} // namespace

bool TUpdateHostsService::TakeOption(const std::string &name, const std::string &value, std::string &error)
{
    if (name != "--update-files")
        return false;
    const QFileInfo dir(QString::fromStdString(value));
    if (!dir.isDir()) {
        error = "--update-files: not a folder: " + value;
        return false;
    }
    filesDir_ = dir.canonicalFilePath().toStdString();
    return true;
}

std::string TUpdateHostsService::Usage() const
{
    return "  --update-files DIR       serve the update files of DIR instead of the built-in demo files\n"
           "update hostings: GET /updates/files/<name>, /netdisk/baidu/s/<name>, /netdisk/360/s/<name>,\n"
           "  /share/downloadfile?nid=N&shorturl=<name>, /album/<name>, /picture/detail/<name>,\n"
           "  /album/pictures/<name>/<i>.bmp\n";
}

std::optional<std::string> TUpdateHostsService::File(const std::string &name) const
{
    if (filesDir_.empty()) {
        const auto it = DemoFiles().find(name);
        return it == DemoFiles().end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    if (name == "." || name == "..")
        return std::nullopt;
    QFile f(QDir(QString::fromStdString(filesDir_)).filePath(QString::fromStdString(name)));
    // Directories, missing files, files over the size cap and files that fail to open all come
    // back as nullopt, which every route turns into its not-found answer.
    if (!QFileInfo(f).isFile() || f.size() > kMaxServedFile || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll().toStdString();
}

QJsonArray TUpdateHostsService::DemoUpdateEntries(const std::string &base)
{
    struct Demo {
        const char *file;
        const char *url; // after the base; empty: FTP
        int kind;
        int downType;
        const char *path;
    };
    static constexpr Demo kDemo[] = {
        {"demo-http.txt", "/updates/files/", 0, 0, ".\\VantorDemo\\http"},
        {"demo-baidu.txt", "/netdisk/baidu/s/", 1, 0, "VantorDemo\\netdisk"},
        {"demo-360.txt", "/netdisk/360/s/", 2, 1, "VantorDemo\\netdisk"},
        {"demo-ftp.txt", "", 3, 1, "VantorDemo\\ftp"},
        {"demo-album.txt", "/album/", 4, 1, "$\\VantorDemo\\album"},
    };
    QJsonArray entries;
    for (const Demo &d : kDemo) {
        const std::string url =
            *d.url ? base + d.url + d.file : "ftp://127.0.0.1/" + std::string(d.file); // FTP is never dialled
        // Each entry's "code" hashes the same demo bytes that File() serves, so a client checking
        // the digest of its download finds a match.
        entries.append(QJsonObject{
            {QStringLiteral("url"), QString::fromStdString(url)},
            {QStringLiteral("code"), QString::fromStdString(UpperMd5(DemoFiles().at(d.file)))},
            {QStringLiteral("zip"), false},
            {QStringLiteral("fileName"), QString::fromLatin1(d.file)},
            {QStringLiteral("path"), QString::fromLatin1(d.path)},
            {QStringLiteral("kind"), d.kind},
            {QStringLiteral("downType"), d.downType},
            {QStringLiteral("enable"), true},
        });
    }
    return entries;
}

bool TUpdateHostsService::Start(TSimHost &host, std::string &error)
{
    (void)error;
    httplib::Server &http = host.Http();
    TSimHost *h = &host;

    http.Get("/updates/files/" + kName, [this](const httplib::Request &req, httplib::Response &res) {
        const auto file = File(req.matches[1]);
        if (!file)
            return NotFound(res);
        res.set_content(*file, "application/octet-stream");
    });

    http.Get("/netdisk/baidu/s/" + kName, [this, h](const httplib::Request &req, httplib::Response &res) {
        const std::string name = req.matches[1];
        const auto file = File(name);
        if (!file)
            return NotFound(res);
        // The share data is JSON inside a script string: quotes escaped once, slashes twice.
        const std::string dlink = EscapedSlashes(EscapedSlashes(h->BaseUrl() + "/updates/files/" + name));
        res.set_content("<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>" + name +
                            " 免费高速下载</title></head><body>\n<script>yunData.setData(\"{\\\"file_list\\\":[{"
                            "\\\"server_filename\\\":\\\"" +
                            name + "\\\",\\\"size\\\":" + std::to_string(file->size()) + ",\\\"dlink\\\":\\\"" + dlink +
                            "\\\"}]}\");</script>\n</body></html>\n",
                        kHtml);
    });

    http.Get("/netdisk/360/s/" + kName, [this](const httplib::Request &req, httplib::Response &res) {
        const std::string name = req.matches[1];
        if (!File(name))
            return NotFound(res);
        res.set_content("<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>" + name +
                            "</title></head><body>\n<script>\nvar rootData = {\n    surl : '" + name +
                            "',\n    nid : '" + NidOf(name) + "',\n    fname : '" + name +
                            "',\n};\n</script>\n</body></html>\n",
                        kHtml);
    });

    http.Get("/share/downloadfile", [this, h](const httplib::Request &req, httplib::Response &res) {
        // Failures here answer with status 200 and an errno of 1 in the JSON, not with a 404. A
        // wrong nid fails just like an unknown name.
        const std::string name = req.get_param_value("shorturl");
        if (!File(name) || req.get_param_value("nid") != NidOf(name)) {
            res.set_content(R"({"errno":1,"errmsg":"share not found"})", "application/json");
            return;
        }
        res.set_content("{\"errno\":0,\"data\":{\"downloadurl\":\"" +
                            EscapedSlashes(h->BaseUrl() + "/updates/files/" + name) + "\"}}",
                        "application/json");
    });

    http.Get("/album/" + kName, [this](const httplib::Request &req, httplib::Response &res) {
        const std::string name = req.matches[1];
        if (!File(name))
            return NotFound(res);
        res.set_content("<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>相册</title></head><body>\n"
                        "<script>var albumData = { picSign: '" +
                            name + "', title: '" + name + "' };</script>\n</body></html>\n",
                        kHtml);
    });

    http.Get("/picture/detail/" + kName, [this, h](const httplib::Request &req, httplib::Response &res) {
        const std::string name = req.matches[1];
        const auto file = File(name);
        if (!file)
            return NotFound(res);
        // Odd parts first from the back, then the even ones: the page order is not the payload order.
        const int parts = PartCount(file->size());
        // For five parts the order is 3, 1, then 0, 2, 4. Sorting the picture names without regard
        // to case restores 0 to 4.
        std::vector<int> order;
        for (int i = parts - 1; i >= 0; --i)
            if (i % 2)
                order.push_back(i);
        for (int i = 0; i < parts; i += 2)
            order.push_back(i);
        std::string list;
        for (int i : order) {
            if (!list.empty())
                list += ',';
            list += "{\"picture_name\":\"" + PictureName(i) + "\",\"img_src_ac\":\"" +
                    EscapedSlashes(h->BaseUrl() + "/album/pictures/" + name + "/" + std::to_string(i) + ".bmp") + "\"}";
        }
        res.set_content("{\"errno\":0,\"data\":{\"list\":[" + list + "]}}", "application/json");
    });

    http.Get("/album/pictures/" + kName + "/([0-9]{1,6})\\.bmp",
             [this](const httplib::Request &req, httplib::Response &res) {
                 const auto file = File(req.matches[1]);
                 // The pattern allows at most six digits, so stoi cannot overflow; an index past
                 // the last part gives 404.
                 const int index = std::stoi(req.matches[2]);
                 if (!file || index >= PartCount(file->size()))
                     return NotFound(res);
                 // substr takes only what remains for the last part, so that picture alone can
                 // carry fewer than 4096 bytes.
                 res.set_content(PictureOf(file->substr(size_t(index) * kPartSize, kPartSize)), "image/bmp");
             });
    return true;
}

} // namespace sim
