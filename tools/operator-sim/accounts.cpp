/*
 * Simulates the operator's account service for the launcher's tests, answering the same five POST
 * paths on the host's plain http server and on an https server of its own. Each request goes
 * through Handle: the url-encoded form is parsed, its trailing MD5 signature is checked, its
 * fields are matched against the path's expected shape, and then it is dispatched to a handler
 * that works on the account store. The answer may then be replaced by an injected fault. Issued
 * codes, password throttles, login tokens, faults, settings and the request log are shared between
 * server threads under lock_. Control routes on the http server read and change that state.
 * TakeOption must run before Start; Stop undoes Start and may run twice.
 */
#include "accounts.h"

#include "account/accountreply.h"
#include "account/requests.h"
#include "base/constants.h"
#include "tlscert.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <unistd.h>

namespace sim {
namespace {

constexpr const char *kJson = "application/json; charset=utf-8";
// Bodies above 64 KiB are refused before any parsing.
constexpr size_t kMaxBody = 64 * 1024;
// The request log keeps the newest 500 entries and drops the oldest first.
constexpr size_t kMaxLog = 500;
// A code expires five minutes after it is issued, which matches the 300 seconds PhoneCode reports
// as "expire".
constexpr auto kCodeLifetime = std::chrono::minutes(5);
// A 6-digit code would fall to a few thousand quick guesses within its lifetime.
constexpr int kCodeTries = 5;
// Password waits double from 250 ms with each wrong try and stop at 4000 ms.
constexpr int kFirstPasswordDelayMs = 250;
constexpr int kMaxPasswordDelayMs = 4000;
// A held try keeps a server thread: beyond this wait it is answered at once instead.
constexpr int kMaxPasswordWaitMs = 8000;

// The wait before a password try of an account with `failures` wrong passwords since its last success.
int PasswordDelayMs(int failures)
{
    // No wrong password since the last success means no wait.
    if (failures <= 0)
        return 0;
    // Past five failures the cap is returned directly, so the shift never grows with the failure
    // count (CountPasswordTry lets it reach 1000).
    if (failures > 5)
        return kMaxPasswordDelayMs;
    // Worked values: 1 failure waits 250 ms, 2 wait 500, 3 wait 1000, 4 wait 2000, and 5 wait 250
    // << 4 = 4000.
    return std::min(kMaxPasswordDelayMs, kFirstPasswordDelayMs << (failures - 1));
}

using TFields = std::map<std::string, std::string>;

// Decodes one form name or value: "+" becomes a space and "%XX" (either letter case) becomes one
// byte. A truncated or non-hex escape gives nullopt; for example "a%2Bb+c" decodes to "a+b c",
// while "a%2" fails.
std::optional<std::string> PercentDecode(const std::string &s)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%') {
            // An escape needs two more characters after the "%": for "%41" at i = 0 the last index
            // used is 2 < 3.
            if (i + 2 >= s.size() || hex(s[i + 1]) < 0 || hex(s[i + 2]) < 0)
                return std::nullopt;
            out += char(hex(s[i + 1]) << 4 | hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The digest's view of a text: ASCII as it stands, one "?" per UTF-16 unit of anything else (two
// for characters outside the basic plane).
std::string DigestAscii(const std::string &utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += char(b);
            ++i;
        } else if (b >= 0xF0 && b <= 0xF7) {
            out += "??";
            i += 4;
        } else if (b >= 0xE0) {
            out += '?';
            i += 3;
        } else {
            out += '?';
            i += 2;
        }
    }
    return out;
}

// Gives the lowercase hex digest, 32 characters for MD5.
std::string Md5Hex(const std::string &data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), digest, &n, EVP_md5(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// Only ASCII letters are lowered; other bytes pass unchanged.
std::string Lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// Takes one random byte per digit, each reduced mod 10, from a 16-byte buffer, so n may be at most
// 16; it is called with 6.
std::string RandomDigits(int n)
{
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    std::string s;
    for (int i = 0; i < n; ++i)
        s += char('0' + bytes[i] % 10);
    return s;
}

// Gives two hex characters per random byte from a 32-byte buffer, so at most 32 bytes; calls pass
// 16 for a 32-character token.
std::string RandomHex(int bytes)
{
    unsigned char buf[32];
    RAND_bytes(buf, bytes);
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < bytes; ++i) {
        s += hex[buf[i] >> 4];
        s += hex[buf[i] & 15];
    }
    return s;
}

// An empty text does not count as digits, so a missing field fails every digit check that uses
// this.
bool AllDigits(const std::string &s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An identity card number: 17 digits and a check character (ISO 7064 MOD 11-2).
bool ValidIdCard(const std::string &id)
{
    if (id.size() != 18 || !AllDigits(id.substr(0, 17)))
        return false;
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (id[size_t(i)] - '0') * weights[i];
    // The weighted sum mod 11 picks the check character: remainder 0 needs '1', remainder 2 needs
    // 'X'. Only an uppercase X is accepted.
    return id[17] == "10X98765432"[sum % 11];
}

QString Q(const std::string &s)
{
    return QString::fromStdString(s);
}

// An absent field reads as an empty string, so handlers cannot tell a missing field from an empty
// one.
std::string Get(const TFields &f, const char *name)
{
    const auto it = f.find(name);
    return it == f.end() ? std::string() : it->second;
}

// Handlers answer code 0 for success and 1 for every refusal, with the reason in "msg".
QJsonObject Reply(int code, const QString &msg)
{
    return QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("msg"), msg}};
}

QJsonObject Success(const QString &msg, const QJsonObject &data)
{
    QJsonObject o = Reply(0, msg);
    o.insert(QStringLiteral("data"), data);
    return o;
}

// Field names each path takes, in the order the launcher posts them; "?" marks one that is left
// out when the operator has no promotion id.
struct TShape {
    // Top-level names must arrive exactly in this order and with no extras; the signature field is
    // removed before the comparison.
    std::vector<std::string> top;
    // Ext members are checked as a set, so their order does not matter.
    std::vector<std::string> ext;
};

// The presence of "reg_pwd" picks the phone-registration shape for "/v1/reg", and that shape then
// demands it in place. Any other path gets the empty shape.
const TShape &ShapeOf(const std::string &path, bool phoneRegistration)
{
    static const TShape login{{"cpgameid", "ext", "password", "platform", "subject", "username"},
                              {"game_id", "server_id", "agent_id", "?promote_id", "event"}};
    static const TShape phoneCode{{"cpgameid", "ext", "game_id", "platform", "subject"}, {"type", "phone"}};
    static const TShape phoneReg{{"cpgameid", "ext", "password", "platform", "reg_pwd", "subject", "username"},
                                 {"game_id", "server_id", "agent_id", "truename", "id_card", "?promote_id", "type"}};
    static const TShape reg{{"cpgameid", "ext", "password", "platform", "subject", "username"},
                            {"game_id", "server_id", "agent_id", "truename", "id_card", "?promote_id", "type"}};
    static const TShape editUser{{"cpgameid", "ext", "platform", "subject", "username"},
                                 {"code", "password", "repassword"}};
    static const TShape bindName{
        {"cpgameid", "ext", "game_id", "id_card", "platform", "small_id", "subject", "truename", "userid"},
        {"device_name", "equipment_num", "token", "promote_id", "game_name", "username"}};
    static const TShape none;
    if (path == "/v1/login")
        return login;
    if (path == "/v1/phone_code")
        return phoneCode;
    if (path == "/v1/reg")
        return phoneRegistration ? phoneReg : reg;
    if (path == "/v1/edit_user")
        return editUser;
    if (path == "/v1/bind_name")
        return bindName;
    return none;
}

// Empty when the names match the shape exactly (in order for the top level), else what is wrong.
std::string CheckTop(const std::vector<TFormField> &fields, const TShape &shape)
{
    std::vector<std::string> names;
    for (const TFormField &f : fields)
        names.push_back(f.name);
    // On a mismatch the reason lists the names that actually arrived, e.g. "fields
    // cpgameid,ext,platform".
    if (names != shape.top) {
        std::string got;
        for (const std::string &n : names)
            got += (got.empty() ? "" : ",") + n;
        return "fields " + got;
    }
    return std::string();
}

std::string CheckExt(const TFields &ext, const TShape &shape)
{
    // A leading "?" marks a member as optional: it is stripped, and the member may be absent but
    // is still allowed.
    std::set<std::string> want, optional;
    for (const std::string &n : shape.ext) {
        if (n[0] == '?')
            optional.insert(n.substr(1));
        else
            want.insert(n);
    }
    // Unexpected members are reported before missing ones, so a request with both faults names the
    // extra member.
    for (const auto &[name, value] : ext) {
        if (!want.count(name) && !optional.count(name))
            return "ext member " + name + " not expected";
    }
    for (const std::string &n : want) {
        if (!ext.count(n))
            return "ext member " + n + " missing";
    }
    return std::string();
}

std::optional<TFields> DecodeExt(const std::string &value)
{
    // Strict Base64 decoding rejects any stray character instead of skipping it.
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(value), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    TFields out;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        // Every ext value must be a JSON string; a number or nested object rejects the whole ext.
        if (!it.value().isString())
            return std::nullopt;
        out[it.key().toStdString()] = it.value().toString().toStdString();
    }
    return out;
}

std::optional<TAccountFault> ParseAccountFault(const std::string &mode)
{
    // "none" is a real entry: the fault control route uses it to clear a path's fault.
    static const std::map<std::string, TAccountFault> names{
        {"none", TAccountFault::None},     {"empty", TAccountFault::Empty},   {"notjson", TAccountFault::NotJson},
        {"exists", TAccountFault::Exists}, {"nodata", TAccountFault::NoData}, {"nouserid", TAccountFault::NoUserId},
        {"stall", TAccountFault::Stall}};
    const auto it = names.find(mode);
    if (it == names.end())
        return std::nullopt;
    return it->second;
}

} // namespace

// Parses "a=1&b=2" into ordered fields, keeping any duplicate names. Every part needs an "=", so
// "a&b=1" and a trailing "&" fail, while "a=" gives an empty value. An empty body gives an empty
// list, which Handle refuses.
std::optional<std::vector<TFormField>> ParseForm(const std::string &body)
{
    std::vector<TFormField> fields;
    if (body.empty())
        return fields;
    size_t from = 0;
    for (;;) {
        const size_t amp = body.find('&', from);
        const std::string part = body.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
        const size_t eq = part.find('=');
        if (eq == std::string::npos)
            return std::nullopt;
        const auto name = PercentDecode(part.substr(0, eq));
        const auto value = PercentDecode(part.substr(eq + 1));
        if (!name || !value)
            return std::nullopt;
        fields.push_back({*name, *value});
        if (amp == std::string::npos)
            break;
        from = amp + 1;
    }
    return fields;
}

// Sorts whole "name=value" lines case-insensitively, stably, so lines equal after lowering keep
// their posting order. It joins them with "&", appends the key with no separator, reduces the text
// with DigestAscii and hashes it. Since '=' sorts before letters, "a=1" comes before "ab=2".
std::string ExpectedSign(const std::vector<TFormField> &fields, const std::string &key)
{
    std::vector<std::string> lines;
    for (const TFormField &f : fields)
        lines.push_back(f.name + "=" + f.value);
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string &a, const std::string &b) { return Lower(a) < Lower(b); });
    std::string text;
    for (const std::string &l : lines)
        text += (text.empty() ? "" : "&") + l;
    return Md5Hex(DigestAscii(text + key));
}

TAccountService::TAccountService() = default;

TAccountService::~TAccountService()
{
    Stop();
}

// Returns false with error untouched for a name it does not own, and false with error set for a
// bad value.
bool TAccountService::TakeOption(const std::string &name, const std::string &value, std::string &error)
{
    if (name == "--accounts") {
        dbPath_ = value;
        return true;
    }
    if (name == "--demo-account") {
        const size_t colon = value.find(':');
        // Splits at the first colon, so the password may itself contain colons, but neither part
        // may be empty.
        if (colon == std::string::npos || colon == 0 || colon + 1 == value.size()) {
            error = "--demo-account wants NAME:PASSWORD";
            return false;
        }
        demoName_ = value.substr(0, colon);
        demoPassword_ = value.substr(colon + 1);
        return true;
    }
    if (name == "--https-port") {
        char *end = nullptr;
        const long p = std::strtol(value.c_str(), &end, 10);
        // "80x" leaves end on 'x' and is refused. Port 0 is allowed and means a port chosen by the
        // system.
        if (value.empty() || *end || p < 0 || p > 65535) {
            error = "bad https port '" + value + "'";
            return false;
        }
        httpsPort_ = int(p);
        return true;
    }
    if (name == "--tls-cert") {
        certPath_ = value;
        return true;
    }
    return false;
}

std::string TAccountService::Usage() const
{
    return "  --accounts FILE          account database (SQLite; default: in memory)\n"
           "  --demo-account N:P       the verified demo account made at start (default demo:demo1234)\n"
           "  --https-port N           the account service's https port (default 0: chosen by the system)\n"
           "  --tls-cert FILE          where the run-time certificate's PEM goes (default: a temporary file)\n"
           "  /v1/login /v1/phone_code /v1/reg /v1/edit_user /v1/bind_name  (POST, http and https)\n"
           "  GET  /_control/account/code?phone=P[&type=T]   the last code sent to P\n"
           "  POST /_control/account/settings   {\"realname\":\"account|verified|unverified\",\"real_url\":\"..\","
           "\"small_list\":\"one|empty\"}\n"
           "  POST /_control/account/fault      {\"path\":\"/v1/..|*\",\"mode\":\"none|empty|notjson|exists|nodata|"
           "nouserid|stall\"}\n"
           "  POST /_control/account/create     {\"username\",\"password\",\"phone\",\"is_real\"}\n"
           "  POST /_control/account/recovery   {\"username\",\"birthday\",\"q1\",\"a1\",\"q2\",\"a2\",\"locked\"}\n"
           "  GET  /_control/account/log        requests, bad signatures, refusals\n"
           "  GET  /_control/account/throttle?username=U   wrong passwords since the last success, next wait\n"
           "  POST /_control/account/reset\n";
}

bool TAccountService::Start(TSimHost &host, std::string &error)
{
    host_ = &host;
    // The demo account is made only when missing, so a database file keeps whatever was done to it
    // in earlier runs. It is created verified.
    if (!store_.Open(dbPath_, error))
        return false;
    if (!store_.Find(demoName_))
        store_.Create(demoName_, demoPassword_, std::string(), true);

    // A fresh loopback certificate is made on each start, and its PEM is written where clients can
    // be pointed at it.
    TTlsIdentity identity = MakeLoopbackIdentity(error);
    if (!identity.cert)
        return false;
    if (certPath_.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantor-sim-cert-XXXXXX.pem";
        // The suffix length 4 keeps ".pem" after the random part. The descriptor is closed at
        // once; only the reserved name is used.
        const int fd = ::mkstemps(pattern.data(), 4);
        if (fd < 0) {
            error = "cannot create a certificate file in " + pattern;
            return false;
        }
        ::close(fd);
        certPath_ = pattern;
        // Marks the file as this service's own, so Stop deletes it; a path given with --tls-cert
        // is left in place.
        ownCertFile_ = true;
    }
    if (!WriteCertificatePem(identity, certPath_, error))
        return false;

    https_ = std::make_unique<httplib::SSLServer>(identity.cert.get(), identity.key.get());
    if (!https_->is_valid()) {
        error = "the https server does not accept the certificate";
        return false;
    }
    https_->new_task_queue = [] { return new httplib::ThreadPool(8); };
    // An explicit port either binds or becomes -1; port 0 takes any free one. Both cases fail
    // below.
    const int port = httpsPort_ ? (https_->bind_to_port(TSimHost::kListenHost, httpsPort_) ? httpsPort_ : -1)
                                : https_->bind_to_any_port(TSimHost::kListenHost);
    if (port <= 0) {
        error = "cannot listen for https on 127.0.0.1:" + std::to_string(httpsPort_);
        return false;
    }
    // The account routes go on both servers, but the control routes go only on the host's http
    // server, so they are not reachable over https.
    InstallRoutes(host.Http());
    InstallRoutes(*https_);
    InstallControl(host);
    host.PublishPort("https", port);
    host.PublishText("cert", certPath_);
    // Listening starts last, after the routes and published values are in place; listen_after_bind
    // blocks this thread until Stop.
    httpsThread_ = std::thread([this] { https_->listen_after_bind(); });
    return true;
}

void TAccountService::Stop()
{
    // stop comes before join because the listening thread blocks until the server stops. After one
    // call, https_ is null, the thread is not joinable and the flag is clear, so a second call
    // from the destructor does nothing.
    if (https_)
        https_->stop();
    if (httpsThread_.joinable())
        httpsThread_.join();
    https_.reset();
    if (ownCertFile_) {
        ::unlink(certPath_.c_str());
        ownCertFile_ = false;
    }
}

void TAccountService::InstallRoutes(httplib::Server &server)
{
    for (const char *path : {"/v1/login", "/v1/phone_code", "/v1/reg", "/v1/edit_user", "/v1/bind_name"})
        server.Post(path, [this](const httplib::Request &req, httplib::Response &res) { Handle(req, res); });
}

// A fault set for the exact path wins over one set for "*".
TAccountFault TAccountService::FaultFor(const std::string &path) const
{
    std::lock_guard<std::mutex> l(lock_);
    auto it = faults_.find(path);
    if (it == faults_.end())
        it = faults_.find("*");
    return it == faults_.end() ? TAccountFault::None : it->second;
}

void TAccountService::Log(const std::string &path, const std::string &sign, const std::string &outcome, bool refused)
{
    // Names and reasons only: no password, code, token or identity number reaches the log.
    std::fprintf(stderr, "vantor-operator-sim: account %s sign=%s %s\n", path.c_str(), sign.c_str(), outcome.c_str());
    std::lock_guard<std::mutex> l(lock_);
    ++requests_;
    // Both "missing" and "bad" count as bad signatures; only "ok" does not.
    badSignatures_ += sign != "ok";
    refused_ += refused;
    if (log_.size() >= kMaxLog)
        log_.erase(log_.begin());
    log_.push_back(QJsonObject{{QStringLiteral("path"), Q(path)},
                               {QStringLiteral("sign"), Q(sign)},
                               {QStringLiteral("outcome"), Q(outcome)},
                               {QStringLiteral("refused"), refused}});
}

void TAccountService::Handle(const httplib::Request &req, httplib::Response &res)
{
    const std::string &path = req.path;
    auto answer = [&](const QJsonObject &o) {
        res.set_content(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(), kJson);
    };
    auto refuse = [&](const std::string &sign, const std::string &why, const QString &msg) {
        Log(path, sign, why, true);
        answer(Reply(1, msg));
    };
    // Refusals before the signature check are logged with sign "missing" or "bad"; later ones with
    // "ok".
    if (req.body.size() > kMaxBody)
        return refuse("missing", "body too large", QStringLiteral("请求过大"));
    auto fields = ParseForm(req.body);
    // The signature must be the form's last field. It is taken off before ExpectedSign, so it is
    // never part of its own digest.
    if (!fields || fields->empty() || fields->back().name != "sign")
        return refuse("missing", "no form or no sign last", QStringLiteral("请求格式错误"));
    const std::string sign = fields->back().value;
    fields->pop_back();
    if (sign != ExpectedSign(*fields, vantor::AccountSignKey))
        return refuse("bad", "signature", QStringLiteral("签名错误"));

    TFields top;
    for (const TFormField &f : *fields) {
        // Duplicate names are caught only after the signature matched, using the map built for the
        // handlers.
        if (!top.emplace(f.name, f.value).second)
            return refuse("ok", "field " + f.name + " twice", QStringLiteral("参数错误"));
    }
    const auto ext = DecodeExt(Get(top, "ext"));
    if (!ext)
        return refuse("ok", "ext not a Base64 JSON object of strings", QStringLiteral("参数错误"));
    // The shape is checked against the ordered field list, not the map, so order errors are caught
    // too.
    const TShape &shape = ShapeOf(path, top.count("reg_pwd") > 0);
    std::string wrong = CheckTop(*fields, shape);
    if (wrong.empty())
        wrong = CheckExt(*ext, shape);
    // A registration's ext type must agree with its form: "2" when "reg_pwd" is present, otherwise
    // "1".
    if (wrong.empty() && path == "/v1/reg" && Get(*ext, "type") != (top.count("reg_pwd") ? "2" : "1"))
        wrong = "registration type " + Get(*ext, "type");
    if (!wrong.empty())
        return refuse("ok", wrong, QStringLiteral("参数错误: ") + Q(wrong));

    const TAccountFault fault = FaultFor(path);
    // A stall holds this server thread for up to ten minutes unless the host is stopping, then
    // answers 503 without dispatching, so no state changes.
    if (fault == TAccountFault::Stall) {
        Log(path, "ok", "stalled", false);
        host_->SleepUnlessStopping(600000);
        res.status = 503;
        return;
    }
    // The handler runs before any other fault replaces its answer, so accounts, codes and tokens
    // are created even when the client sees an empty, HTML or altered reply.
    const TReply reply = Dispatch(path, top, *ext);
    Log(path, "ok", reply.json.value(QStringLiteral("msg")).toString().toStdString(), reply.refused);
    switch (fault) {
    case TAccountFault::Empty:
        res.set_content(std::string(), kJson);
        return;
    case TAccountFault::NotJson:
        res.set_content("<html><body>service unavailable</body></html>", "text/html");
        return;
    case TAccountFault::Exists:
        return answer(Reply(1, QStringLiteral("该账号已存在")));
    case TAccountFault::NoData:
        return answer(Reply(0, QStringLiteral("操作成功")));
    // Keeps the real answer but removes "user_id" from its data object; a refusal without data
    // gets an empty data object instead.
    case TAccountFault::NoUserId: {
        QJsonObject json = reply.json;
        QJsonObject data = json.value(QStringLiteral("data")).toObject();
        data.remove(QStringLiteral("user_id"));
        json.insert(QStringLiteral("data"), data);
        return answer(json);
    }
    default:
        return answer(reply.json);
    }
}

// Anything not matched falls to BindName; only the five installed paths reach here, so that is
// only "/v1/bind_name".
TAccountService::TReply TAccountService::Dispatch(const std::string &path, const TFields &top, const TFields &ext)
{
    if (path == "/v1/login")
        return Login(top, ext);
    if (path == "/v1/phone_code")
        return PhoneCode(ext);
    if (path == "/v1/reg")
        return Register(top, ext);
    if (path == "/v1/edit_user")
        return EditUser(top, ext);
    return BindName(top, ext);
}

// Succeeds only for a non-empty code of the same type that matches and has not expired; the
// matched code is removed, so it works once. A phone with no codes returns false without counting
// a miss.
bool TAccountService::TakeCode(const std::string &phone, int type, const std::string &code)
{
    std::lock_guard<std::mutex> l(lock_);
    auto it = codes_.find(phone);
    if (it == codes_.end())
        return false;
    auto &list = it->second;
    const auto now = std::chrono::steady_clock::now();
    for (auto c = list.begin(); c != list.end(); ++c) {
        if (!code.empty() && c->type == type && c->code == code && c->expires > now) {
            list.erase(c); // one use
            return true;
        }
    }
    // A wrong try counts against every code of this number and type: the guesser aims at any.
    for (auto c = list.begin(); c != list.end();) {
        // A code survives four wrong tries; the fifth raises its misses to 5 and removes it, so
        // even the right code fails on the next try.
        if (c->type == type && ++c->misses >= kCodeTries)
            c = list.erase(c);
        else
            ++c;
    }
    return false;
}

// Reserves the account's next answer slot and sleeps until it. With 3 failures (1000 ms) and
// nothing pending, a try is answered after 1 s and a second one sent at once after 2 s. A slot
// more than 8 s away is refused without being reserved. Otherwise the sleep's own result decides.
bool TAccountService::WaitForTurn(const std::string &username)
{
    using namespace std::chrono;
    steady_clock::time_point answerAt;
    int waitedMs = 0;
    {
        std::lock_guard<std::mutex> l(lock_);
        TThrottle &t = throttles_[username];
        const auto now = steady_clock::now();
        // Tries of one account are answered one after another, each after the account's wait, so
        // sending many at once gains nothing.
        answerAt = std::max(now, t.busyUntil) + milliseconds(PasswordDelayMs(t.failures));
        waitedMs = int(duration_cast<milliseconds>(answerAt - now).count());
        if (waitedMs > kMaxPasswordWaitMs)
            return false;
        t.busyUntil = answerAt;
    }
    return waitedMs == 0 || host_->SleepUnlessStopping(waitedMs);
}

void TAccountService::CountPasswordTry(const std::string &username, bool right)
{
    std::lock_guard<std::mutex> l(lock_);
    if (right) {
        // A success removes the whole entry, including any reserved slot, so the next try waits
        // nothing.
        throttles_.erase(username);
        return;
    }
    TThrottle &t = throttles_[username];
    // The cap keeps the counter bounded; PasswordDelayMs already gives the maximum from six
    // failures on.
    t.failures = std::min(t.failures + 1, 1000);
}

QJsonObject TAccountService::LoginData(const TSimAccount &account)
{
    const std::string token = RandomHex(16);
    bool isReal = account.isReal;
    QString realUrl;
    bool emptyList = false;
    {
        std::lock_guard<std::mutex> l(lock_);
        // Each login replaces the account's token, so BindName accepts only the token from the
        // latest login.
        tokens_[account.userId] = token;
        // The real-name setting overrides the stored flag unless it is "account".
        if (realName_ != TRealNameMode::Account)
            isReal = realName_ == TRealNameMode::Verified;
        realUrl = Q(realUrl_);
        emptyList = emptySmallList_;
    }
    QJsonObject ext{{QStringLiteral("uid"), Q(account.uid())}, {QStringLiteral("username"), Q(account.username)}};
    // A verified login carries "small_id" as a string; an unverified one carries "small_list" with
    // a numeric small_id, or an empty list when the setting asks for it.
    if (isReal) {
        ext.insert(QStringLiteral("small_id"), QString::number(account.smallId()));
    } else {
        QJsonArray list;
        if (!emptyList)
            list.append(QJsonObject{{QStringLiteral("small_id"), double(account.smallId())}});
        ext.insert(QStringLiteral("small_list"), list);
    }
    QJsonObject data{{QStringLiteral("is_real"), isReal ? 1 : 0},
                     {QStringLiteral("user_id"), QString::number(account.userId)},
                     {QStringLiteral("token"), Q(token)},
                     {QStringLiteral("ext"), ext}};
    // "real_url" is added only for unverified logins and only when one is set.
    if (!isReal && !realUrl.isEmpty())
        data.insert(QStringLiteral("real_url"), realUrl);
    return data;
}

TAccountService::TReply TAccountService::Login(const TFields &top, const TFields &ext)
{
    const std::string username = Get(top, "username"), password = Get(top, "password");
    const std::string event = Get(ext, "event");
    std::optional<TSimAccount> account;
    if (event == "password") {
        account = store_.Find(username);
        // An unknown name is answered at once, before any throttling, with its own message.
        if (!account)
            return {Reply(1, QStringLiteral("账号不存在")), true};
        // A try refused for waiting too long gets the same answer as a wrong password, so the two
        // cannot be told apart.
        if (!WaitForTurn(username))
            return {Reply(1, QStringLiteral("账号或密码错误")), true};
        const bool right = store_.CheckPassword(username, password);
        CountPasswordTry(username, right);
        if (!right)
            return {Reply(1, QStringLiteral("账号或密码错误")), true};
    } else if (event == "phone") {
        // The account is the phone number, the password the login code sent to it.
        if (!TakeCode(username, vantor::kCodeTypeLogin, password))
            return {Reply(1, QStringLiteral("验证码错误或已过期")), true};
        // The code is spent before the account lookup, so a right code for a number with no
        // account is used up anyway.
        account = store_.FindByPhone(username);
        if (!account)
            return {Reply(1, QStringLiteral("该手机号的账号不存在")), true};
    } else {
        return {Reply(1, QStringLiteral("参数错误: event")), true};
    }
    return {Success(QStringLiteral("登录成功"), LoginData(*account)), false};
}

TAccountService::TReply TAccountService::PhoneCode(const TFields &ext)
{
    const std::string phone = Get(ext, "phone");
    const std::string type = Get(ext, "type");
    // Phone numbers are 1 to 20 digits; only types "1" and "5" are issued.
    if (!AllDigits(phone) || phone.size() > 20)
        return {Reply(1, QStringLiteral("手机号格式错误")), true};
    if (type != "1" && type != "5")
        return {Reply(1, QStringLiteral("验证码类型错误")), true};
    // For type "1", a number that already has an account is refused before any code is made.
    if (type == "1" && store_.FindByPhone(phone))
        return {Reply(1, QStringLiteral("该手机号已存在账号")), true};
    TCode code{RandomDigits(6), std::atoi(type.c_str()), std::chrono::steady_clock::now() + kCodeLifetime};
    {
        std::lock_guard<std::mutex> l(lock_);
        auto &list = codes_[phone];
        // Each number keeps at most ten codes; an eleventh drops the oldest, even if it has not
        // expired.
        if (list.size() >= 10)
            list.erase(list.begin());
        list.push_back(code);
    }
    return {Success(QStringLiteral("发送成功"), QJsonObject{{QStringLiteral("expire"), 300}}), false};
}

TAccountService::TReply TAccountService::Register(const TFields &top, const TFields &ext)
{
    const std::string username = Get(top, "username");
    const bool byPhone = Get(ext, "type") == "2";
    // A phone account's password is "reg_pwd"; its "password" is the registration code.
    const std::string password = byPhone ? Get(top, "reg_pwd") : Get(top, "password");
    if (username.empty() || username.size() > 60)
        return {Reply(1, QStringLiteral("账号格式错误")), true};
    if (byPhone && !AllDigits(username))
        return {Reply(1, QStringLiteral("手机号格式错误")), true};
    // The registration code is spent before the password length check, so a too-short "reg_pwd"
    // still uses up the code.
    if (byPhone && !TakeCode(username, vantor::kCodeTypeRegistration, Get(top, "password")))
        return {Reply(1, QStringLiteral("验证码错误或已过期")), true};
    if (password.size() < 4)
        return {Reply(1, QStringLiteral("密码长度不能少于4位")), true};
    // A phone registration is refused when the number exists either as a user name or as a stored
    // phone.
    if (store_.Find(username) || (byPhone && store_.FindByPhone(username)))
        return {Reply(1, QStringLiteral("该账号已存在")), true};
    // Registration never verifies the holder: that is the real-name request's work.
    if (!store_.Create(username, password, byPhone ? username : std::string(), false))
        return {Reply(1, QStringLiteral("该账号已存在")), true};
    // The token handed out here is not stored in tokens_, so BindName accepts no token until the
    // account logs in.
    const TSimAccount account = *store_.Find(username);
    QJsonObject extOut{{QStringLiteral("uid"), Q(account.uid())}, {QStringLiteral("username"), Q(account.username)}};
    if (byPhone)
        extOut.insert(QStringLiteral("small_id"), QString::number(account.smallId()));
    const QJsonObject data{{QStringLiteral("user_id"), QString::number(account.userId)},
                           {QStringLiteral("token"), Q(RandomHex(16))},
                           {QStringLiteral("ext"), extOut}};
    return {Success(QStringLiteral("注册成功"), data), false};
}

TAccountService::TReply TAccountService::EditUser(const TFields &top, const TFields &ext)
{
    const std::string username = Get(top, "username");
    // In this form, ext "code" holds the old password, while "password" and "repassword" hold the
    // new one.
    const std::string password = Get(ext, "password");
    if (!store_.Find(username))
        return {Reply(1, QStringLiteral("账号不存在")), true};
    // The old password proves the holder here: guessing it is held back as at the login.
    if (!WaitForTurn(username))
        return {Reply(1, QStringLiteral("原密码错误")), true};
    const bool right = store_.CheckPassword(username, Get(ext, "code"));
    CountPasswordTry(username, right);
    if (!right)
        return {Reply(1, QStringLiteral("原密码错误")), true};
    // The new passwords are compared only after the old one proved right.
    if (password != Get(ext, "repassword"))
        return {Reply(1, QStringLiteral("两次输入的新密码不一致")), true};
    if (password.size() < 4)
        return {Reply(1, QStringLiteral("新密码长度不能少于4位")), true};
    if (!store_.SetPassword(username, password))
        return {Reply(1, QStringLiteral("修改失败")), true};
    return {Success(QStringLiteral("修改成功"), QJsonObject()), false};
}

TAccountService::TReply TAccountService::BindName(const TFields &top, const TFields &ext)
{
    char *end = nullptr;
    const std::string userid = Get(top, "userid");
    const long long id = std::strtoll(userid.c_str(), &end, 10);
    // The user id must be all digits with nothing after them; an empty id is refused before the
    // lookup.
    const std::optional<TSimAccount> account = userid.empty() || *end ? std::nullopt : store_.FindById(id);
    if (!account)
        return {Reply(1, QStringLiteral("账号不存在")), true};
    {
        std::lock_guard<std::mutex> l(lock_);
        const auto it = tokens_.find(account->userId);
        // Only the token of this account's most recent login matches; an account that never logged
        // in has none.
        if (it == tokens_.end() || it->second != Get(ext, "token"))
            return {Reply(1, QStringLiteral("登录已失效，请重新登录")), true};
    }
    if (Get(ext, "username") != account->username)
        return {Reply(1, QStringLiteral("账号信息不符")), true};
    const std::string smallId = Get(top, "small_id");
    // A small_id of "0" is accepted for any account; any other value must equal the account's own.
    if (smallId != "0" && smallId != std::to_string(account->smallId()))
        return {Reply(1, QStringLiteral("角色信息不符")), true};
    // The true name arrives encoded once more by the launcher; it must decode to a name.
    const auto name = PercentDecode(Get(top, "truename"));
    if (!name || name->empty() || name->size() > 60)
        return {Reply(1, QStringLiteral("请输入真实姓名")), true};
    if (!ValidIdCard(Get(top, "id_card")))
        return {Reply(1, QStringLiteral("身份证号码格式错误")), true};
    // The device name may be at most 60 bytes; the equipment number must be a non-empty run of
    // digits.
    if (Get(ext, "device_name").size() > 60 || !AllDigits(Get(ext, "equipment_num")))
        return {Reply(1, QStringLiteral("设备信息错误")), true};
    store_.SetReal(account->userId, true);
    return {Success(QStringLiteral("认证成功"), QJsonObject()), false};
}

vantor::net::TDefaultMessage TAccountService::Recover(const vantor::TRecoveryRequest &r)
{
    vantor::net::TDefaultMessage m;
    // Starts as a failure; only a full recovery switches the ident. Each failure kind sets its own
    // Recog: 0 no account, -1 questions wrong, -2 locked, -3 answers wrong, 1 refused.
    m.Ident = vantor::kIdentGetBackPwdFail;
    switch (store_.Recover(r.Account.toStdString(), r.Birthday.toStdString(), r.Question1.toStdString(),
                           r.Answer1.toStdString(), r.Question2.toStdString(), r.Answer2.toStdString(),
                           r.NewPassword.toStdString())) {
    case TRecoveryCheck::Recovered:
        m.Ident = vantor::kIdentGetBackPwdOk;
        break;
    case TRecoveryCheck::NoAccount:
        m.Recog = 0;
        break;
    case TRecoveryCheck::Locked:
        m.Recog = -2;
        break;
    case TRecoveryCheck::QuestionsWrong:
        m.Recog = -1;
        break;
    case TRecoveryCheck::AnswersWrong:
        m.Recog = -3;
        break;
    case TRecoveryCheck::Refused:
        m.Recog = 1;
        break;
    }
    return m;
}

void TAccountService::InstallControl(TSimHost &host)
{
    using httplib::Request;
    using httplib::Response;
    // A body that does not parse as an object reads as an empty object, so every control route
    // then uses its defaults.
    auto json = [](const Request &req) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
    };
    auto answer = [](Response &res, const QJsonObject &o, int status = 200) {
        res.status = status;
        res.set_content(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(), kJson);
    };
    auto bad = [answer](Response &res, const char *why) {
        answer(res, QJsonObject{{QStringLiteral("error"), QString::fromUtf8(why)}}, 400);
    };

    // Returns the newest code for the phone whose type matches, or any type when none is given;
    // reading codes here counts no miss.
    host.Http().Get("/_control/account/code", [this, answer](const Request &req, Response &res) {
        const std::string phone = req.get_param_value("phone");
        const int type = req.has_param("type") ? std::atoi(req.get_param_value("type").c_str()) : 0;
        std::lock_guard<std::mutex> l(lock_);
        const auto it = codes_.find(phone);
        if (it != codes_.end()) {
            for (auto c = it->second.rbegin(); c != it->second.rend(); ++c) {
                if (type == 0 || c->type == type)
                    return answer(res, QJsonObject{{QStringLiteral("phone"), Q(phone)},
                                                   {QStringLiteral("type"), c->type},
                                                   {QStringLiteral("code"), Q(c->code)}});
            }
        }
        answer(res, QJsonObject{{QStringLiteral("error"), QStringLiteral("no code")}}, 404);
    });
    host.Http().Post("/_control/account/settings", [this, json, answer, bad](const Request &req, Response &res) {
        const QJsonObject o = json(req);
        // Each post replaces all three settings: an absent "realname" means "account", an absent
        // real_url clears it, and any small_list other than "empty" gives the normal one-entry
        // list.
        const QString mode = o.value(QStringLiteral("realname")).toString(QStringLiteral("account"));
        if (mode != u"account" && mode != u"verified" && mode != u"unverified")
            return bad(res, "realname: account|verified|unverified");
        std::lock_guard<std::mutex> l(lock_);
        realName_ = mode == u"verified"     ? TRealNameMode::Verified
                    : mode == u"unverified" ? TRealNameMode::Unverified
                                            : TRealNameMode::Account;
        realUrl_ = o.value(QStringLiteral("real_url")).toString().toStdString();
        emptySmallList_ = o.value(QStringLiteral("small_list")).toString() == u"empty";
        answer(res, o);
    });
    host.Http().Post("/_control/account/fault", [this, json, answer, bad](const Request &req, Response &res) {
        const QJsonObject o = json(req);
        // Without "path", the fault applies to every account path through the "*" fallback in
        // FaultFor.
        const std::string path = o.value(QStringLiteral("path")).toString(QStringLiteral("*")).toStdString();
        const auto fault = ParseAccountFault(o.value(QStringLiteral("mode")).toString().toStdString());
        if (!fault)
            return bad(res, "mode: none|empty|notjson|exists|nodata|nouserid|stall");
        std::lock_guard<std::mutex> l(lock_);
        if (*fault == TAccountFault::None)
            faults_.erase(path);
        else
            faults_[path] = *fault;
        answer(res, o);
    });
    host.Http().Post("/_control/account/create", [this, json, answer, bad](const Request &req, Response &res) {
        const QJsonObject o = json(req);
        const std::string name = o.value(QStringLiteral("username")).toString().toStdString();
        const std::string password = o.value(QStringLiteral("password")).toString().toStdString();
        if (name.empty() || password.empty())
            return bad(res, "username and password wanted");
        if (!store_.Create(name, password, o.value(QStringLiteral("phone")).toString().toStdString(),
                           o.value(QStringLiteral("is_real")).toBool()))
            return bad(res, "account exists");
        // Optional "phone" and "is_real" default to empty and false; a second account with the
        // same name is refused.
        answer(res, QJsonObject{{QStringLiteral("user_id"), double(store_.Find(name)->userId)}});
    });
    host.Http().Post("/_control/account/recovery", [this, json, answer, bad](const Request &req, Response &res) {
        const QJsonObject o = json(req);
        auto text = [&o](const char *key) { return o.value(QLatin1String(key)).toString().toStdString(); };
        const TRecoveryData d{text("birthday"), text("q1"), text("a1"),
                              text("q2"),       text("a2"), o.value(QStringLiteral("locked")).toBool()};
        if (!store_.SetRecovery(text("username"), d))
            return bad(res, "no such account");
        answer(res, QJsonObject{{QStringLiteral("username"), Q(text("username"))}});
    });
    host.Http().Get("/_control/account/log", [this, answer](const Request &, Response &res) {
        std::lock_guard<std::mutex> l(lock_);
        QJsonArray entries;
        for (const QJsonObject &e : log_)
            entries.append(e);
        answer(res, QJsonObject{{QStringLiteral("requests"), requests_},
                                {QStringLiteral("bad_signatures"), badSignatures_},
                                {QStringLiteral("refused"), refused_},
                                {QStringLiteral("entries"), entries}});
    });
    host.Http().Get("/_control/account/throttle", [this, answer](const Request &req, Response &res) {
        const std::string name = req.get_param_value("username");
        std::lock_guard<std::mutex> l(lock_);
        const auto it = throttles_.find(name);
        // "delay_ms" is the wait a try would get when no other try of the account is pending.
        const int failures = it == throttles_.end() ? 0 : it->second.failures;
        answer(res, QJsonObject{{QStringLiteral("username"), Q(name)},
                                {QStringLiteral("failures"), failures},
                                {QStringLiteral("delay_ms"), PasswordDelayMs(failures)}});
    });
    host.Http().Post("/_control/account/reset", [this, answer](const Request &, Response &res) {
        std::lock_guard<std::mutex> l(lock_);
        // Reset clears the faults, the settings, the throttles, the counters and the log. Issued
        // codes, login tokens and the stored accounts stay.
        faults_.clear();
        realName_ = TRealNameMode::Account;
        realUrl_.clear();
        emptySmallList_ = false;
        throttles_.clear();
        requests_ = badSignatures_ = refused_ = 0;
        log_.clear();
        answer(res, QJsonObject());
    });
}

} // namespace sim
