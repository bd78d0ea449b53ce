#pragma once
// The start record handed to the game client on its command line: 764 bytes, enciphered with the
// start-record passphrase and written as Base64. Short strings are one length byte and the text in
// the ANSI code page, cut to the field's capacity; integers are 32-bit little-endian; every byte
// that no field names is 0. The client reads the same layout, so the offsets below never move.
#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vantor {

namespace startrecord {
inline constexpr int kSize = 764;

// short strings: offset of the length byte, and the most text bytes that follow it
inline constexpr int kServerNameOffset = 0;
inline constexpr int kServerNameCapacity = 30;
inline constexpr int kServerAddressOffset = 31;
inline constexpr int kServerAddressCapacity = 30;
inline constexpr int kServerKeyOffset = 62;
inline constexpr int kServerKeyCapacity = 100;
inline constexpr int kResFolderOffset = 297;
inline constexpr int kResFolderCapacity = 50;
inline constexpr int kReservedTextOffset = 634; // always the empty string
inline constexpr int kReservedTextCapacity = 127;

// fixed values the client checks for
inline constexpr int kMarkerOffset = 196; // 16-bit 0x4201: bytes 0x01, 0x42
inline constexpr quint16 kMarker = 0x4201;
inline constexpr int kKindOffset = 375; // byte 9
inline constexpr quint8 kKind = 9;
inline constexpr int kKindZeroOffset = 376; // byte 0, named apart from the zero runs

// integers and flags
inline constexpr int kServerPortOffset = 348;
inline constexpr int kFullScreenOffset = 352;
inline constexpr int kVBlankOffset = 353;
inline constexpr int k3DOffset = 354;
inline constexpr int kEnabledMiniOffset = 355;
inline constexpr int kWidthOffset = 356;
inline constexpr int kHeightOffset = 360;
inline constexpr int kNewUIOffset = 364;
inline constexpr int kClientTypeOffset = 372;
inline constexpr int kAutoClientTypeOffset = 374;
inline constexpr int kAssistantKindOffset = 632;
} // namespace startrecord

// The values the record carries, by the names of their sources.
struct TStartGameInfo {
    QString SelectedServerName;
    QString SelectedServerAddress;
    QString SelectedServerKey; // empty for servers loaded from the documents
    QString ResFolder;         // as stored: with its trailing backslash (see StartRecordResFolder)
    qint32 SelectedServerPort = 0;
    bool DispFullScreen = false;
    bool DispVBlank = true;
    bool Disp3D = true;
    bool EnabledMini = false;
    qint32 DispWidth = 1024;
    qint32 DispHeight = 768;
    bool DispNewUI = false;
    quint8 ClientType = 0;
    bool AutoClientType = true;
    quint8 AssistantKind = 0;

    bool operator==(const TStartGameInfo &) const = default;
};

// The catalogue's resource folder as the record stores it: with a trailing backslash, a single
// backslash when the folder is empty.
QString StartRecordResFolder(const QString &resFolder);

// Text -> short-string bytes in the ANSI code page, at most `capacity` of them. A text that is too
// long is cut before the first character that no longer fits whole, so the client never sees half
// of a double-byte character.
QByteArray AnsiShortStringBytes(const QString &text, int capacity);

// The 764 bytes. Texts longer than their fields are cut as above.
QByteArray StartRecordToBytes(const TStartGameInfo &info);

// Reads 764 bytes and checks every byte against the layout: the size, each short string's length
// within its capacity and a zero tail after its text, text that decodes in the ANSI code page,
// the fixed values, flags of 0 or 1, and zero wherever no field lies. nullopt with the first fault
// (naming the offset) otherwise.
std::optional<TStartGameInfo> StartRecordFromBytes(QByteArrayView bytes, QString *error = nullptr);

// The command-line argument: Base64 of the enciphered record, and back (Base64, decipher, check).
QString EncodeStartArgument(const TStartGameInfo &info);
std::optional<TStartGameInfo> DecodeStartArgument(const QString &argument, QString *error = nullptr);

// The record as a JSON object with the field names above (for the stand-in client and the tools).
QJsonObject StartRecordToJson(const TStartGameInfo &info);

} // namespace vantor
