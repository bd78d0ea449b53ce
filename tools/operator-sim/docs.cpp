/*
 * Serves the operator's mod info and server list over the host's HTTP server, either as demo
 * documents built with Qt's JSON classes or as files from a folder given with --docs. TakeOption
 * records the folder, and Start keeps the host and registers the routes. Each request then goes
 * through Serve, which picks the demo or the file and, for a file, fills in port and base-address
 * placeholders from the host. The demo mod info is re-encoded to GBK, while the demo server list
 * and folder files keep their bytes, so the charset labels differ. Start must run before any
 * request, because Serve reads host_.
 */
#include "docs.h"
#include "updatehosts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>

#include <regex>

namespace sim {
namespace {
// Files larger than this (64 MiB) are answered with 404 instead of being read into memory.
constexpr qint64 kMaxDocFile = 64 * 1024 * 1024;

// Bytes in GBK, the code page the launcher reads the mod info with.
std::string ToGbk(const QString &text)
{
    QStringEncoder enc("GBK");
    // When Qt has no GBK codec the encoder is invalid and the text falls back to UTF-8 bytes, so
    // the result is then not GBK.
    const QByteArray b = enc.isValid() ? QByteArray(enc.encode(text)) : text.toUtf8();
    return b.toStdString();
}
} // namespace

// Returns false both for options that belong to other services and for a --docs value that is not
// a folder; error is set only in the second case.
bool TDocsService::TakeOption(const std::string &name, const std::string &value, std::string &error)
{
    if (name != "--docs")
        return false;
    const QFileInfo dir(QString::fromStdString(value));
    if (!dir.isDir()) {
        error = "--docs: not a folder: " + value;
        return false;
    }
    // The canonical path resolves symlinks and relative parts, so Serve's prefix check compares
    // against a real absolute path.
    docsDir_ = dir.canonicalFilePath().toStdString();
    return true;
}

std::string TDocsService::Usage() const
{
    return "  --docs DIR               serve modinfo.json and srvlist.json from DIR instead of the demo;\n"
           "                           ${SIM_BASE} and ${SIM_PORT:<key>} in them are filled in\n"
           "documents: GET [/<prefix>]/modinfo.json, GET [/<prefix>]/srvlist.json, GET / (home page)\n";
}

std::string TDocsService::DemoModInfo(const std::string &base)
{
    const QString b = QString::fromStdString(base);
    QJsonObject mod{
        {QStringLiteral("id"), QStringLiteral("1")},
        {QStringLiteral("name"), QStringLiteral("凡陀演示版")},
        {QStringLiteral("logo"), b + QStringLiteral("/logo.png")},
        {QStringLiteral("srvlist"), b + QStringLiteral("/srvlist.json")},
        {QStringLiteral("operid"), QStringLiteral("demo")},
        {QStringLiteral("winURL"), b + QStringLiteral("/client/")},
        {QStringLiteral("noticeURL"), b + QStringLiteral("/notice.html")},
        {QStringLiteral("homeURL"), b + QStringLiteral("/")},
        {QStringLiteral("helpURL"), b + QStringLiteral("/help.html")},
    };
    QJsonObject root{
        {QStringLiteral("resURL"), b + QStringLiteral("/res/")},
        {QStringLiteral("resVer"), QStringLiteral("1.0.0")},
        {QStringLiteral("refer"), QStringLiteral("vantor-operator-sim")},
        {QStringLiteral("urlsuffix"), 0},
        {QStringLiteral("currVersion"), 1},
        {QStringLiteral("reviewVersion"), 0},
        {QStringLiteral("modData"), QJsonArray{mod}},
        {QStringLiteral("updates"), TUpdateHostsService::DemoUpdateEntries(base)},
    };
    // Qt writes the indented JSON as UTF-8, which is decoded back to a QString and then re-encoded
    // as GBK bytes.
    return ToGbk(QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented)));
}

std::string TDocsService::DemoServerList(const std::function<std::optional<int>(const std::string &)> &port)
{
    struct Demo {
        int tag;
        int srvid;
        int state;
        const char16_t *name;
        bool portAsNumber; // operators write both forms
    };
    // Two groups, interleaved; states new, smooth, full, maintenance, hidden and one without meaning.
    static constexpr Demo kServers[] = {
        {1, 101, 1, u"龙城", false},  {2, 201, 2, u"沙城", true},        {1, 102, 3, u"苍月", false},
        {2, 202, 4, u"白日门", true}, {1, 103, 5, u"隐藏测试服", false}, {2, 203, 9, u"比奇", false},
    };
    QJsonArray servers;
    for (const Demo &d : kServers) {
        // For srvid 201 the key is "gate.201"; when the callback finds no port under it, the
        // server gets 7000.
        const int gatePort = port("gate." + std::to_string(d.srvid)).value_or(7000);
        // portAsNumber makes "port" either a JSON number (7000) or a decimal string ("7000").
        servers.append(QJsonObject{
            {QStringLiteral("tag"), d.tag},
            {QStringLiteral("mainsrvid"), d.srvid},
            {QStringLiteral("state"), d.state},
            {QStringLiteral("srvip"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("srvid"), QString::number(d.srvid)},
            {QStringLiteral("srvname"), QString::fromUtf16(d.name)},
            {QStringLiteral("port"), d.portAsNumber ? QJsonValue(gatePort) : QJsonValue(QString::number(gatePort))},
            {QStringLiteral("beta"), QStringLiteral("0")},
            {QStringLiteral("urlsuffix"), QString()},
            {QStringLiteral("name_color"), QString()},
        });
    }
    QJsonObject root{
        {QStringLiteral("srvRoot"), QStringLiteral("demo.invalid")},
        {QStringLiteral("resURL"), QString()},
        {QStringLiteral("sceneURL"), QString()},
        {QStringLiteral("gmResURL"), QString()},
        {QStringLiteral("resVer"), QStringLiteral("1.0.0")},
        {QStringLiteral("refer"), QStringLiteral("vantor-operator-sim")},
        {QStringLiteral("serverGroup"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("电信专区")},
                                                               {QStringLiteral("tag"), 1},
                                                               {QStringLiteral("hide"), 0}},
                                                   QJsonObject{{QStringLiteral("name"), QStringLiteral("网通专区")},
                                                               {QStringLiteral("tag"), 2},
                                                               {QStringLiteral("hide"), 0}}}},
        {QStringLiteral("custom"), QJsonObject{{QStringLiteral("hideCopyright"), 0}}},
        {QStringLiteral("serverData"), servers},
    };
    // Unlike the mod info, the server list stays UTF-8.
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

// file names the fallback document ("modinfo.json" or "srvlist.json") and also decides the content
// type of the answer.
void TDocsService::Serve(const std::string &file, const httplib::Request &req, httplib::Response &res) const
{
    const bool modinfo = file == "modinfo.json";
    if (docsDir_.empty()) {
        if (modinfo)
            res.set_content(DemoModInfo(host_->BaseUrl()), "application/json; charset=gbk");
        else
            res.set_content(DemoServerList([this](const std::string &k) { return host_->Port(k); }),
                            "application/json; charset=utf-8");
        return;
    }
    // The exact file under the folder when it exists, else the folder's own modinfo.json/srvlist.json.
    const QDir dir(QString::fromStdString(docsDir_));
    // The request path, without its leading slash, is resolved inside the folder, so
    // "/backup/modinfo.json" maps to "<dir>/backup/modinfo.json". canonicalFilePath gives an empty
    // string when no such file exists.
    QString path = QFileInfo(dir.filePath(QString::fromStdString(req.path).mid(1))).canonicalFilePath();
    // The resolved path must lie strictly under the folder and be a regular file; the trailing
    // slash keeps a sibling folder that shares the prefix from matching. Otherwise the folder's
    // own document is used.
    if (path.isEmpty() || !path.startsWith(dir.absolutePath() + QLatin1Char('/')) || !QFileInfo(path).isFile())
        path = dir.filePath(QString::fromStdString(file));
    QFile f(path);
    // A file that cannot be opened or is too large gets 404 with a plain-text body.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxDocFile) {
        res.status = 404;
        res.set_content("no such document\n", "text/plain");
        return;
    }
    std::string body = f.readAll().toStdString();
    // Placeholders for addresses that are known only once the simulator runs.
    static const std::regex kPortRef(R"(\$\{SIM_PORT:([A-Za-z0-9._-]+)\})");
    std::string out;
    // The body is rebuilt piece by piece, with the text before each match followed by the port.
    // For example, "${SIM_PORT:gate.101}" becomes the published port, or "0" when nothing was
    // published under that key.
    std::sregex_iterator it(body.begin(), body.end(), kPortRef), end;
    size_t last = 0;
    for (; it != end; ++it) {
        out.append(body, last, size_t(it->position()) - last);
        out += std::to_string(host_->Port((*it)[1].str()).value_or(0));
        last = size_t(it->position() + it->length());
    }
    // Appends the text after the last match, or the whole body when nothing matched.
    out.append(body, last, std::string::npos);
    const std::string base = "${SIM_BASE}";
    // ${SIM_BASE} is handled after the ports, by plain string search, so a key pattern inside the
    // base URL is not expanded.
    for (size_t at = out.find(base); at != std::string::npos; at = out.find(base, at))
        out.replace(at, base.size(), host_->BaseUrl());
    // A folder's mod info gets no charset label, since its bytes are sent as they were read.
    res.set_content(out, modinfo ? "application/json" : "application/json; charset=utf-8");
}

// Only registers routes and always returns true, so error is never set.
bool TDocsService::Start(TSimHost &host, std::string &error)
{
    (void)error;
    host_ = &host;
    // The pattern accepts any prefix ending in "/modinfo.json", so both "/modinfo.json" and
    // "/a/b/modinfo.json" reach Serve with req.path unchanged.
    host.Http().Get(R"(/(?:.*/)?modinfo\.json)",
                    [this](const httplib::Request &req, httplib::Response &res) { Serve("modinfo.json", req, res); });
    host.Http().Get(R"(/(?:.*/)?srvlist\.json)",
                    [this](const httplib::Request &req, httplib::Response &res) { Serve("srvlist.json", req, res); });
    // The home page is fixed and does not depend on --docs.
    host.Http().Get("/", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<html><head><meta charset=\"utf-8\"><title>凡陀</title></head>"
                        "<body><h1>凡陀演示运营商</h1><p>vantor-operator-sim</p></body></html>\n",
                        "text/html; charset=utf-8");
    });
    return true;
}

} // namespace sim
