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
// Guessing is held back as a real service would: a phone code is spent after 5 wrong tries for its
// number, and every wrong password for an account (at the login or as the old one of a password
// change) makes its next try wait longer (0.25 s, doubling up to 4 s; a success resets it). The wait holds only that
// account's tries, one after another; a try that would have to wait beyond 8 s gets the usual failure at once,
// unchecked.
//
// Control (on the HTTP port, JSON bodies):
//   GET  /_control/account/code?phone=P[&type=T]  the last code sent to P: {"phone","type","code"}
//   POST /_control/account/settings  {"realname":"account|verified|unverified","real_url":"...",
//                                      "small_list":"one|empty"}
//   POST /_control/account/fault     {"path":"/v1/login"|"*","mode":"none|empty|notjson|exists|nodata|nouserid|stall"}
//                                     (nouserid: a success whose data lacks "user_id")
//   POST /_control/account/create    {"username","password","phone","is_real"}
//   POST /_control/account/recovery  {"username","birthday","q1","a1","q2","a2","locked"}
//   GET  /_control/account/log       {"requests":N,"bad_signatures":N,"refused":N,"entries":[...]}
//   GET  /_control/account/throttle?username=U  {"username","failures":N,"delay_ms":D}: the wrong
//                                     passwords since the last success and the wait of the next try
//   POST /_control/account/reset     faults, settings, the log and the throttles back to their start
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

enum class TAccountFault { None, Empty, NotJson, Exists, NoData, NoUserId, Stall };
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
        int misses = 0; // wrong tries for its number and type while it lived
    };
    // Wrong passwords of one account since its last success.
    struct TThrottle {
        int failures = 0;
        std::chrono::steady_clock::time_point busyUntil; // the last held try is answered then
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
    // Holds a password try for `username` for its wait; false: it would wait too long (not checked).
    bool WaitForTurn(const std::string &username);
    void CountPasswordTry(const std::string &username, bool right);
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
    std::map<std::string, TThrottle> throttles_;      // existing account name -> its wrong passwords
    TRealNameMode realName_ = TRealNameMode::Account;
    std::string realUrl_;
    bool emptySmallList_ = false;
    int requests_ = 0, badSignatures_ = 0, refused_ = 0;
    std::vector<QJsonObject> log_;
};

} // namespace sim
