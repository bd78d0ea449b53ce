#pragma once
// Message coder of the login gate: the 12-byte default message header, carried as 44 printable
// characters (two AES-128 blocks, each enciphered on its own, written in the gate's Base64 variant),
// and the text helpers built on the same Base64 variant.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace vantor::net {

// Header of every gate message, 12 bytes little-endian on the wire.
struct TDefaultMessage {
    int32_t Recog = 0;
    uint16_t Ident = 0;
    uint16_t Param = 0;
    uint16_t Tag = 0;
    uint16_t Series = 0;
};

inline constexpr qsizetype kDefaultMessageSize = 12;
inline constexpr qsizetype kHeaderBlockSize = 32; // two AES blocks
inline constexpr qsizetype kHeaderTextSize = 44;  // the block in the Base64 variant
inline constexpr qsizetype kCoderKeySize = 16;

// Base64 variant: standard bit layout, own alphabet, '=' as padding.
// Encoded length is (n + 2) / 3 * 4.
QByteArray EncodeBase64Variant(QByteArrayView bytes);
// Decodes groups of four characters into out, writing at most capacity bytes; returns the count
// written. A line feed or carriage return at the start of a group is skipped (one character).
// Characters outside the alphabet decode as 255 and are not rejected; a short last group is
// read as if padded. Never reads past the input nor writes past capacity.
qsizetype DecodeBase64Variant(QByteArrayView text, char *out, qsizetype capacity);
// The whole decode into a fresh array.
QByteArray DecodeBase64Variant(QByteArrayView text);

class TMessageCoder {
public:
    TMessageCoder();
    ~TMessageCoder();
    TMessageCoder(const TMessageCoder &) = delete;
    TMessageCoder &operator=(const TMessageCoder &) = delete;

    // The key is the first 16 bytes of the password, zero-padded. Setting the current password
    // again changes nothing.
    void SetPassWord(const QByteArray &value);
    const QByteArray &PassWord() const { return FPassWord; }
    // How many times a key schedule was computed (lets callers see that a repeat costs nothing).
    int KeySetups() const { return FKeySetups; }

    // Header text (44 characters) -> header. Does not validate: a wrong key gives a meaningless
    // header. Input longer than the block is cut at 32 decoded bytes.
    TDefaultMessage DecodeMessage(QByteArrayView value) const;
    // The gate's side: header -> 44-character text, filler bytes zero. The launcher never sends one.
    QByteArray EncodeMessage(const TDefaultMessage &msg) const;

private:
    QByteArray FPassWord;
    struct TKeys; // both AES-128 round-key schedules (GNU Nettle)
    std::unique_ptr<TKeys> FKeys;
    int FKeySetups = 0;
};

// What SetServerKey did with a server's key: Set when the coder took it as its password;
// otherwise Reason says why the coder kept the password it had.
struct TServerKeyResult {
    bool Set = false;
    QString Reason;
};

// Deciphers a server's key text with the fixed-key routine and, if the result is not empty, makes
// it (in the ANSI code page) the coder's password. An empty or undecipherable key keeps the current
// password, which may be the previous server's.
TServerKeyResult SetServerKey(TMessageCoder &coder, const QString &key);

// Text <-> UTF-8 bytes in the Base64 variant. Empty stays empty.
QByteArray EncodeText(const QString &text);
QString DecodeText(QByteArrayView text);

} // namespace vantor::net
