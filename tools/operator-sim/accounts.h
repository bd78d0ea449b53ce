#pragma once
// The simulated account service: "/v1/login", "/v1/phone_code", "/v1/reg", "/v1/edit_user" and
// "/v1/bind_name" on the simulator's HTTP port and on an https port of its own (a certificate made
// at run time; its PEM path is published as "cert", the port as "https").
//
// Every request is checked the way the launcher builds it: the form fields in their order with
// "sign" last, the signature (MD5 over the sorted "name=value" lines joined by "&" with the signing
// key appended, characters outside ASCII counted as "?" per UTF-16 unit), the members of "ext".
// A refused request gets a reply whose "msg" says why. Accounts live in SQLite (--accounts FILE,
// in memory otherwise) with salted slow digests instead of passwords. Phone codes are never sent
// anywhere: a test reads them from the control endpoint.
//
// Control (on the HTTP port, JSON bodies):
//   GET  /_control/account/code?phone=P[&type=T]  the last code sent to P: {"phone","type","code"}
//   POST /_control/account/settings  {"realname":"account|verified|unverified","real_url":"...",
//                                      "small_list":"one|empty"}
//   POST /_control/account/fault     {"path":"/v1/login"|"*","mode":"none|empty|notjson|exists|nodata|stall"}
//   POST /_control/account/create    {"username","password","phone","is_real"}
//   POST /_control/account/recovery  {"username","birthday","q1","a1","q2","a2","locked"}
//   GET  /_control/account/log       {"requests":N,"bad_signatures":N,"refused":N,"entries":[...]}
//   POST /_control/account/reset     faults, settings and the log back to their start
#include "accountstore.h"
#include "simhost.h"

#include "account/recovery.h"
#include "net/gate/messagecoder.h"

#include <QJsonObject>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sim {

struct TFormField {
    std::string name;
    std::string value;
};

// application/x-www-form-urlencoded -> fields in order ("+" is a space); nullopt when malformed.
std::optional<std::vector<TFormField>> ParseForm(const std::string &body);
// The signature the fields (without "sign") must carry under `key`.
std::string ExpectedSign(const std::vector<TFormField> &fields, const std::string &key);

enum class TAccountFault { None, Empty, NotJson, Exists, NoData, Stall };
enum class TRealNameMode { Account, Verified, Unverified };

class TAccountService : public TSimService {
public:
    TAccountService();
    ~TAccountService() override;

    std::string Name() const override { return "accounts"; }
    bool TakeOption(const std::string &name, const std::string &value, std::string &error) override;
    std::string Usage() const override;
    bool Start(TSimHost &host, std::string &error) override;
    void Stop() override;

    // The login gate's password recovery: 508 when the values match (the password is changed),
    // otherwise 509 with the reason in Recog. Any thread.
    vantor::net::TDefaultMessage Recover(const vantor::TRecoveryRequest &request);

private:
    struct TReply {
        QJsonObject json;
        bool refused = false; // a check failed: nothing was changed
    };
    struct TCode {
        std::string code;
        int type = 0;
        std::chrono::steady_clock::time_point expires;
    };

    void InstallRoutes(httplib::Server &server);
    void InstallControl(TSimHost &host);
    void Handle(const httplib::Request &req, httplib::Response &res);
    TReply Dispatch(const std::string &path, const std::map<std::string, std::string> &top,
                    const std::map<std::string, std::string> &ext);
    TReply Login(const std::map<std::string, std::string> &top, const std::map<std::string, std::string> &ext);
    TReply PhoneCode(const std::map<std::string, std::string> &ext);
    TReply Register(const std::map<std::string, std::string> &top, const std::map<std::string, std::string> &ext);
    TReply EditUser(const std::map<std::string, std::string> &top, const std::map<std::string, std::string> &ext);
    TReply BindName(const std::map<std::string, std::string> &top, const std::map<std::string, std::string> &ext);
    QJsonObject LoginData(const TSimAccount &account);
    bool TakeCode(const std::string &phone, int type, const std::string &code);
    void Log(const std::string &path, const std::string &sign, const std::string &outcome, bool refused);
    TAccountFault FaultFor(const std::string &path) const;

    TSimHost *host_ = nullptr;
    std::string dbPath_ = ":memory:";
    std::string demoName_ = "demo";
    std::string demoPassword_ = "demo1234";
    int httpsPort_ = 0;
    std::string certPath_;
    bool ownCertFile_ = false;
    TAccountStore store_;
    std::unique_ptr<httplib::Server> https_;
    std::thread httpsThread_;

    mutable std::mutex lock_;                         // guards everything below
    std::map<int64_t, std::string> tokens_;           // user id -> the token of its last login
    std::map<std::string, std::vector<TCode>> codes_; // phone -> codes sent, newest last
    std::map<std::string, TAccountFault> faults_;     // path or "*" -> fault
    TRealNameMode realName_ = TRealNameMode::Account;
    std::string realUrl_;
    bool emptySmallList_ = false;
    int requests_ = 0, badSignatures_ = 0, refused_ = 0;
    std::vector<QJsonObject> log_;
};

} // namespace sim
