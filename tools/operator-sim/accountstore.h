#pragma once
// The simulated account service's accounts, in SQLite (a file, or memory when none is named).
// Passwords and recovery answers are kept only as salted PBKDF2-HMAC-SHA256 digests; identity card
// numbers not at all (only that the holder was verified). Thread-safe.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

struct sqlite3;

namespace sim {

struct TSimAccount {
    int64_t userId = 0;
    std::string username;
    bool isReal = false;
    std::string phone;
    std::string uid() const { return "u" + std::to_string(userId); }
    // The one sub-account each account has.
    int64_t smallId() const { return 7000000 + userId; }
};

// The values a password recovery is checked against.
struct TRecoveryData {
    std::string birthday, question1, answer1, question2, answer2;
    bool locked = false;
};

enum class TRecoveryCheck { Recovered, NoAccount, Locked, QuestionsWrong, AnswersWrong, Refused };

class TAccountStore {
public:
    // PBKDF2 iterations of new digests (stored beside each digest, so older rows keep working).
    static constexpr int kIterations = 100000;

    TAccountStore() = default;
    ~TAccountStore();
    TAccountStore(const TAccountStore &) = delete;
    TAccountStore &operator=(const TAccountStore &) = delete;

    // ":memory:" or a file path; creates the table when missing.
    bool Open(const std::string &path, std::string &error);

    // False when the name is taken (or on a database error).
    bool Create(const std::string &username, const std::string &password, const std::string &phone, bool isReal);
    std::optional<TSimAccount> Find(const std::string &username);
    std::optional<TSimAccount> FindById(int64_t userId);
    // The account of a phone number: its own phone, or an account named by the number.
    std::optional<TSimAccount> FindByPhone(const std::string &phone);
    bool CheckPassword(const std::string &username, const std::string &password);
    bool SetPassword(const std::string &username, const std::string &password);
    bool SetReal(int64_t userId, bool isReal);

    bool SetRecovery(const std::string &username, const TRecoveryData &data);
    // Checks the values and, when they match, sets the new password.
    TRecoveryCheck Recover(const std::string &username, const std::string &birthday, const std::string &q1,
                           const std::string &a1, const std::string &q2, const std::string &a2,
                           const std::string &newPassword);

private:
    bool Exec(const char *sql);

    std::mutex lock_;
    sqlite3 *db_ = nullptr;
};

// "salt$digest" helpers, exposed for tests of the simulator itself.
std::string HashSecret(const std::string &secret, int iterations = TAccountStore::kIterations);
bool VerifySecret(const std::string &secret, const std::string &stored);

} // namespace sim
