/*
 * Keeps the simulated accounts in SQLite and stores passwords and recovery answers only as salted
 * PBKDF2-SHA256 digests in the text form "pbkdf2-sha256$iterations$salt$digest". TStatement wraps
 * one prepared statement. Every TAccountStore method that touches the database holds the store
 * mutex only for that database work, while hashing and verifying run outside it. Recover reads an
 * account's recovery values, checks them in a fixed order (locked, birthday and questions,
 * answers) and only then changes the password through SetPassword.
 */
#include "accountstore.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <cstring>
#include <vector>

namespace sim {
namespace {

// 16 random salt bytes per digest; they become 32 hex characters in the stored text.
constexpr size_t kSaltBytes = 16;
// The SHA-256 output size, so a stored digest is 64 hex characters.
constexpr size_t kDigestBytes = 32;

// Lowercase hex, high nibble first: byte 0xA5 gives "a5".
std::string Hex(const unsigned char *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Reverses Hex, so it accepts only lowercase digits: "a5" gives {0xA5}, while "A5", "a" (odd
// length) or any other character gives nullopt.
std::optional<std::vector<unsigned char>> Unhex(const std::string &s)
{
    if (s.size() % 2)
        return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::vector<unsigned char> out;
    for (size_t i = 0; i < s.size(); i += 2) {
        const int hi = nibble(s[i]), lo = nibble(s[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<unsigned char>(hi << 4 | lo));
    }
    return out;
}

// PBKDF2-HMAC-SHA256 of `secret` with the salt; `out` must hold kDigestBytes bytes. False when
// OpenSSL reports failure.
bool Derive(const std::string &secret, const unsigned char *salt, size_t saltLen, int iterations, unsigned char *out)
{
    return PKCS5_PBKDF2_HMAC(secret.data(), int(secret.size()), salt, int(saltLen), iterations, EVP_sha256(),
                             int(kDigestBytes), out) == 1;
}

// One prepared statement, finalised on every path.
class TStatement {
public:
    // A failed prepare leaves stmt_ null; Step then reports SQLITE_ERROR, so callers see a failed
    // query.
    TStatement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~TStatement() { sqlite3_finalize(stmt_); }
    bool Ok() const { return stmt_ != nullptr; }
    TStatement &Bind(int i, const std::string &v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the bound string may be destroyed
        // before Step runs.
        sqlite3_bind_text(stmt_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    TStatement &Bind(int i, int64_t v)
    {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    int Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    std::string Text(int col) const
    {
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, col));
        // Takes the length from column_bytes, so embedded zero bytes are kept; a NULL column reads
        // as an empty string.
        return t ? std::string(t, size_t(sqlite3_column_bytes(stmt_, col))) : std::string();
    }
    int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }

private:
    sqlite3_stmt *stmt_ = nullptr;
};

// Its order fixes the column indexes ReadAccount uses: 0 user_id, 1 username, 2 is_real, 3 phone.
constexpr const char *kAccountColumns = "user_id, username, is_real, phone";

TSimAccount ReadAccount(const TStatement &s)
{
    TSimAccount a;
    a.userId = s.Int(0);
    a.username = s.Text(1);
    a.isReal = s.Int(2) != 0;
    a.phone = s.Text(3);
    return a;
}

} // namespace

// Each call draws a new salt, so hashing the same secret twice gives different texts. An empty
// result means the random source or the derivation failed, and callers treat it as failure.
std::string HashSecret(const std::string &secret, int iterations)
{
    unsigned char salt[kSaltBytes];
    unsigned char digest[kDigestBytes];
    if (RAND_bytes(salt, sizeof salt) != 1 || !Derive(secret, salt, sizeof salt, iterations, digest))
        return std::string();
    return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + Hex(salt, sizeof salt) + "$" +
           Hex(digest, sizeof digest);
}

bool VerifySecret(const std::string &secret, const std::string &stored)
{
    // pbkdf2-sha256$<iterations>$<salt hex>$<digest hex>
    const std::string prefix = "pbkdf2-sha256$";
    // rfind from position 0 checks only whether `stored` begins with the prefix.
    if (stored.rfind(prefix, 0) != 0)
        return false;
    const size_t a = prefix.size();
    const size_t b = stored.find('$', a);
    // When the second '$' is missing, c stays npos too, so one test rejects texts that lack either
    // separator.
    const size_t c = b == std::string::npos ? b : stored.find('$', b + 1);
    if (c == std::string::npos)
        return false;
    // atoi yields 0 for a non-number, which the iterations < 1 test then rejects.
    const int iterations = std::atoi(stored.substr(a, b - a).c_str());
    const auto salt = Unhex(stored.substr(b + 1, c - b - 1));
    const auto expected = Unhex(stored.substr(c + 1));
    if (iterations < 1 || !salt || !expected || expected->size() != kDigestBytes)
        return false;
    unsigned char digest[kDigestBytes];
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so the response time shows
    // nothing about how much of the digest matched.
    return Derive(secret, salt->data(), salt->size(), iterations, digest) &&
           CRYPTO_memcmp(digest, expected->data(), kDigestBytes) == 0;
}

TAccountStore::~TAccountStore()
{
    if (db_)
        sqlite3_close(db_);
}

bool TAccountStore::Exec(const char *sql)
{
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool TAccountStore::Open(const std::string &path, std::string &error)
{
    std::lock_guard<std::mutex> l(lock_);
    // FULLMUTEX serialises SQLite calls on the connection. lock_ also keeps sqlite3_changes, which
    // reports the connection's last statement, tied to the statement just run by the same method.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 leaves db_ null only when it cannot allocate a handle; otherwise db_
        // holds the handle even on failure, and the destructor closes it.
        error = "cannot open account database " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
        return false;
    }
    // user_id starts at 10001; secrets are "pbkdf2-sha256$..." texts, never the secret itself.
    if (!Exec("CREATE TABLE IF NOT EXISTS accounts ("
              " user_id INTEGER PRIMARY KEY AUTOINCREMENT,"
              " username TEXT NOT NULL UNIQUE,"
              " password_hash TEXT NOT NULL,"
              " is_real INTEGER NOT NULL DEFAULT 0,"
              " phone TEXT NOT NULL DEFAULT '',"
              " birthday TEXT NOT NULL DEFAULT '',"
              " question1 TEXT NOT NULL DEFAULT '', answer1_hash TEXT NOT NULL DEFAULT '',"
              " question2 TEXT NOT NULL DEFAULT '', answer2_hash TEXT NOT NULL DEFAULT '',"
              " locked INTEGER NOT NULL DEFAULT 0)") ||
        !Exec("INSERT OR IGNORE INTO sqlite_sequence(name, seq) SELECT 'accounts', 10000 "
              "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'accounts')")) {
        // Reached when creating the table or seeding its id counter fails. A reopened file keeps
        // its counter because the seed row is inserted only when none exists for the table.
        error = std::string("cannot prepare account database: ") + sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

bool TAccountStore::Create(const std::string &username, const std::string &password, const std::string &phone,
                           bool isReal)
{
    const std::string hash = HashSecret(password); // slow: outside the lock
    if (hash.empty())
        return false;
    std::lock_guard<std::mutex> l(lock_);
    TStatement s(db_, "INSERT INTO accounts(username, password_hash, phone, is_real) VALUES(?, ?, ?, ?)");
    s.Bind(1, username).Bind(2, hash).Bind(3, phone).Bind(4, int64_t(isReal));
    // A username already in use breaks the UNIQUE constraint, so Step returns a constraint error
    // instead of SQLITE_DONE and Create returns false.
    return s.Step() == SQLITE_DONE;
}

std::optional<TSimAccount> TAccountStore::Find(const std::string &username)
{
    std::lock_guard<std::mutex> l(lock_);
    TStatement s(db_, (std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE username = ?").c_str());
    s.Bind(1, username);
    if (s.Step() != SQLITE_ROW)
        return std::nullopt;
    return ReadAccount(s);
}

std::optional<TSimAccount> TAccountStore::FindById(int64_t userId)
{
    std::lock_guard<std::mutex> l(lock_);
    TStatement s(db_, (std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE user_id = ?").c_str());
    s.Bind(1, userId);
    if (s.Step() != SQLITE_ROW)
        return std::nullopt;
    return ReadAccount(s);
}

std::optional<TSimAccount> TAccountStore::FindByPhone(const std::string &phone)
{
    // Returns early so accounts with the default empty phone are never matched by an empty number.
    if (phone.empty())
        return std::nullopt;
    std::lock_guard<std::mutex> l(lock_);
    // Matches either the phone or the username and prefers a phone match: if A has phone "123" and
    // B is named "123", A is returned.
    TStatement s(db_, (std::string("SELECT ") + kAccountColumns +
                       " FROM accounts WHERE phone = ?1 OR username = ?1 ORDER BY phone = ?1 DESC LIMIT 1")
                          .c_str());
    s.Bind(1, phone);
    if (s.Step() != SQLITE_ROW)
        return std::nullopt;
    return ReadAccount(s);
}

// An unknown username returns false just like a wrong password. The slow verification runs after
// the lock is released.
bool TAccountStore::CheckPassword(const std::string &username, const std::string &password)
{
    std::string stored;
    {
        std::lock_guard<std::mutex> l(lock_);
        TStatement s(db_, "SELECT password_hash FROM accounts WHERE username = ?");
        s.Bind(1, username);
        if (s.Step() != SQLITE_ROW)
            return false;
        stored = s.Text(0);
    }
    return VerifySecret(password, stored);
}

bool TAccountStore::SetPassword(const std::string &username, const std::string &password)
{
    const std::string hash = HashSecret(password);
    if (hash.empty())
        return false;
    std::lock_guard<std::mutex> l(lock_);
    TStatement s(db_, "UPDATE accounts SET password_hash = ? WHERE username = ?");
    s.Bind(1, hash).Bind(2, username);
    // An UPDATE that matches no row still finishes with SQLITE_DONE, so the changes count is what
    // turns an unknown username into false.
    return s.Step() == SQLITE_DONE && sqlite3_changes(db_) == 1;
}

bool TAccountStore::SetReal(int64_t userId, bool isReal)
{
    std::lock_guard<std::mutex> l(lock_);
    TStatement s(db_, "UPDATE accounts SET is_real = ? WHERE user_id = ?");
    s.Bind(1, int64_t(isReal)).Bind(2, userId);
    return s.Step() == SQLITE_DONE && sqlite3_changes(db_) == 1;
}

bool TAccountStore::SetRecovery(const std::string &username, const TRecoveryData &d)
{
    // Both answers are hashed before the lock is taken, as the password is in Create.
    const std::string a1 = HashSecret(d.answer1), a2 = HashSecret(d.answer2);
    std::lock_guard<std::mutex> l(lock_);
    TStatement s(db_, "UPDATE accounts SET birthday = ?, question1 = ?, answer1_hash = ?, question2 = ?, "
                      "answer2_hash = ?, locked = ? WHERE username = ?");
    s.Bind(1, d.birthday).Bind(2, d.question1).Bind(3, a1).Bind(4, d.question2).Bind(5, a2);
    s.Bind(6, int64_t(d.locked)).Bind(7, username);
    return s.Step() == SQLITE_DONE && sqlite3_changes(db_) == 1;
}

// Returns the first failing check as its result; the password changes only when every check before
// it has passed.
TRecoveryCheck TAccountStore::Recover(const std::string &username, const std::string &birthday, const std::string &q1,
                                      const std::string &a1, const std::string &q2, const std::string &a2,
                                      const std::string &newPassword)
{
    std::string storedBirthday, storedQ1, storedA1, storedQ2, storedA2;
    bool locked = false;
    {
        std::lock_guard<std::mutex> l(lock_);
        TStatement s(db_, "SELECT birthday, question1, answer1_hash, question2, answer2_hash, locked FROM accounts "
                          "WHERE username = ?");
        s.Bind(1, username);
        if (s.Step() != SQLITE_ROW)
            return TRecoveryCheck::NoAccount;
        storedBirthday = s.Text(0);
        storedQ1 = s.Text(1);
        storedA1 = s.Text(2);
        storedQ2 = s.Text(3);
        storedA2 = s.Text(4);
        locked = s.Int(5) != 0;
    }
    if (locked)
        return TRecoveryCheck::Locked;
    // An account without recovery values cannot be recovered: its questions never match.
    if (storedQ1.empty() || birthday != storedBirthday || q1 != storedQ1 || q2 != storedQ2)
        return TRecoveryCheck::QuestionsWrong;
    // Answers are compared through their stored digests, so each check costs a full PBKDF2
    // derivation.
    if (!VerifySecret(a1, storedA1) || !VerifySecret(a2, storedA2))
        return TRecoveryCheck::AnswersWrong;
    // An empty new password is refused before any write; a failed SetPassword, such as an account
    // removed in the meantime, gives the same Refused result.
    if (newPassword.empty() || !SetPassword(username, newPassword))
        return TRecoveryCheck::Refused;
    return TRecoveryCheck::Recovered;
}

} // namespace sim
