/*
 * Converts TStartGameInfo to and from the fixed start-record layout. Four static tables, for short
 * strings, flags, 32-bit integers and bytes, pair each field's name and offset with a pointer to
 * its member. Writing, strict reading and JSON export all walk the same tables, so a field added
 * to a table is written, checked and exported together. Reading also requires every byte that no
 * table or fixed value claims to be zero. EncodeStartArgument and DecodeStartArgument wrap those
 * bytes in the fixed-passphrase cipher.
 */
#include "launch/startrecord.h"

#include "base/cipher.h"
#include "platform/codepage.h"

#include <QtEndian>

#include <array>

namespace vantor {
namespace sr = startrecord;

namespace {
// One short string: the length byte at offset, then up to capacity text bytes.
struct ShortStringField {
    const char *name;
    int offset;
    int capacity;
    // Member pointer into TStartGameInfo, so one loop can read or write any string field.
    QString TStartGameInfo::*text; // null: the field is always empty
};

const std::array<ShortStringField, 5> &ShortStrings()
{
    // Built once on first use and shared by every caller; the order is the order of checks and of
    // JSON keys.
    static const std::array<ShortStringField, 5> fields{{
        {"SelectedServerName", sr::kServerNameOffset, sr::kServerNameCapacity, &TStartGameInfo::SelectedServerName},
        {"SelectedServerAddress", sr::kServerAddressOffset, sr::kServerAddressCapacity,
         &TStartGameInfo::SelectedServerAddress},
        {"SelectedServerKey", sr::kServerKeyOffset, sr::kServerKeyCapacity, &TStartGameInfo::SelectedServerKey},
        {"ResFolder", sr::kResFolderOffset, sr::kResFolderCapacity, &TStartGameInfo::ResFolder},
        {"reserved text", sr::kReservedTextOffset, sr::kReservedTextCapacity, nullptr},
    }};
    return fields;
}

struct FlagField {
    const char *name;
    int offset;
    bool TStartGameInfo::*flag;
};

const std::array<FlagField, 6> &Flags()
{
    static const std::array<FlagField, 6> fields{{
        {"DispFullScreen", sr::kFullScreenOffset, &TStartGameInfo::DispFullScreen},
        {"DispVBlank", sr::kVBlankOffset, &TStartGameInfo::DispVBlank},
        {"Disp3D", sr::k3DOffset, &TStartGameInfo::Disp3D},
        {"EnabledMini", sr::kEnabledMiniOffset, &TStartGameInfo::EnabledMini},
        {"DispNewUI", sr::kNewUIOffset, &TStartGameInfo::DispNewUI},
        {"AutoClientType", sr::kAutoClientTypeOffset, &TStartGameInfo::AutoClientType},
    }};
    return fields;
}

struct IntField {
    const char *name;
    int offset;
    qint32 TStartGameInfo::*value;
};

const std::array<IntField, 3> &Integers()
{
    static const std::array<IntField, 3> fields{{
        {"SelectedServerPort", sr::kServerPortOffset, &TStartGameInfo::SelectedServerPort},
        {"DispWidth", sr::kWidthOffset, &TStartGameInfo::DispWidth},
        {"DispHeight", sr::kHeightOffset, &TStartGameInfo::DispHeight},
    }};
    return fields;
}

struct ByteField {
    const char *name;
    int offset;
    quint8 TStartGameInfo::*value;
};

const std::array<ByteField, 2> &Bytes()
{
    static const std::array<ByteField, 2> fields{{
        {"ClientType", sr::kClientTypeOffset, &TStartGameInfo::ClientType},
        {"AssistantKind", sr::kAssistantKindOffset, &TStartGameInfo::AssistantKind},
    }};
    return fields;
}

// Which bytes some field owns; every other byte must be zero.
std::array<bool, sr::kSize> OwnedBytes()
{
    // A byte is owned when any table field, the marker or the kind byte covers it.
    std::array<bool, sr::kSize> owned{};
    auto mark = [&](int offset, int size) {
        for (int i = 0; i < size; ++i)
            owned[std::size_t(offset + i)] = true;
    };
    for (const auto &f : ShortStrings())
        mark(f.offset, 1 + f.capacity);
    for (const auto &f : Flags())
        mark(f.offset, 1);
    for (const auto &f : Integers())
        mark(f.offset, 4);
    for (const auto &f : Bytes())
        mark(f.offset, 1);
    mark(sr::kMarkerOffset, 2);
    // The kind-zero byte is not marked, so reading checks it only through the zero rule, which the
    // writer meets.
    mark(sr::kKindOffset, 1);
    return owned;
}

// The returned false is unused here; callers return nullopt themselves.
bool Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}
} // namespace

QString StartRecordResFolder(const QString &resFolder)
{
    // An empty folder becomes a single backslash; a folder already ending in one is not doubled.
    if (resFolder.endsWith(QLatin1Char('\\')))
        return resFolder;
    return resFolder + QLatin1Char('\\');
}

QByteArray AnsiShortStringBytes(const QString &text, int capacity)
{
    QByteArray out;
    qsizetype i = 0;
    while (i < text.size()) {
        // A surrogate pair is converted as one unit so a character outside the BMP is never split;
        // a lone high surrogate at the end is converted alone.
        const qsizetype width = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray ch = platform::ToAnsi(text.mid(i, width));
        // Stops at the first character that would overflow, e.g. capacity 30 with 29 bytes used
        // and a two-byte character next gives 29 bytes; later characters are dropped even if they
        // would fit.
        if (out.size() + ch.size() > capacity)
            break;
        out += ch;
        i += width;
    }
    return out;
}

QByteArray StartRecordToBytes(const TStartGameInfo &info)
{
    // The zero start leaves text tails, the reserved string and every unowned byte at zero.
    QByteArray out(sr::kSize, '\0');
    for (const auto &f : ShortStrings()) {
        // The reserved text has no member, so its length byte stays 0.
        if (!f.text)
            continue;
        const QByteArray text = AnsiShortStringBytes(info.*f.text, f.capacity);
        // The length is at most the capacity, and every capacity is at most 127, so it fits a
        // char.
        out[f.offset] = char(text.size());
        std::copy(text.begin(), text.end(), out.begin() + f.offset + 1);
    }
    for (const auto &f : Flags())
        out[f.offset] = (info.*f.flag) ? 1 : 0;
    for (const auto &f : Integers())
        qToLittleEndian<qint32>(info.*f.value, out.data() + f.offset);
    for (const auto &f : Bytes())
        out[f.offset] = char(info.*f.value);
    // Little-endian, so byte 196 is 0x01 and byte 197 is 0x42.
    qToLittleEndian<quint16>(sr::kMarker, out.data() + sr::kMarkerOffset);
    out[sr::kKindOffset] = char(sr::kKind);
    // Already zero from the fill; written so this byte's value does not rest on the fill.
    out[sr::kKindZeroOffset] = 0;
    return out;
}

std::optional<TStartGameInfo> StartRecordFromBytes(QByteArrayView bytes, QString *error)
{
    if (bytes.size() != sr::kSize) {
        Fail(error, QStringLiteral("the start record has %1 bytes, not %2").arg(bytes.size()).arg(sr::kSize));
        return std::nullopt;
    }
    // Reads unsigned, so a length byte above 127 compares as a large length, not a negative one.
    const auto at = [&](int offset) { return quint8(bytes[offset]); };
    TStartGameInfo info;
    for (const auto &f : ShortStrings()) {
        const int length = at(f.offset);
        if (length > f.capacity) {
            Fail(error, QStringLiteral("%1 at offset %2: length %3 exceeds its capacity %4")
                            .arg(QLatin1String(f.name))
                            .arg(f.offset)
                            .arg(length)
                            .arg(f.capacity));
            return std::nullopt;
        }
        // The bytes after the text up to the capacity must be zero, matching what the writer
        // leaves.
        for (int i = length; i < f.capacity; ++i) {
            if (at(f.offset + 1 + i) != 0) {
                Fail(error, QStringLiteral("%1: byte %2 after its text is not zero")
                                .arg(QLatin1String(f.name))
                                .arg(f.offset + 1 + i));
                return std::nullopt;
            }
        }
        const QByteArrayView raw = bytes.sliced(f.offset + 1, length);
        const QString text = platform::FromAnsi(raw);
        // Bytes that do not convert back to the very same bytes are rejected, so any record
        // accepted here writes back unchanged.
        if (platform::ToAnsi(text) != raw) {
            Fail(error, QStringLiteral("%1 at offset %2 is not text in the code page %3")
                            .arg(QLatin1String(f.name))
                            .arg(f.offset)
                            .arg(QString::fromLatin1(platform::AnsiCodePage())));
            return std::nullopt;
        }
        // A field without a member must be empty; its text is not kept.
        if (f.text)
            info.*f.text = text;
        else if (length != 0) {
            Fail(error, QStringLiteral("%1 at offset %2 is not empty").arg(QLatin1String(f.name)).arg(f.offset));
            return std::nullopt;
        }
    }
    for (const auto &f : Flags()) {
        // Flags accept only 0 and 1, the two values the writer produces.
        if (at(f.offset) > 1) {
            Fail(error, QStringLiteral("%1 at offset %2 is %3, not 0 or 1")
                            .arg(QLatin1String(f.name))
                            .arg(f.offset)
                            .arg(at(f.offset)));
            return std::nullopt;
        }
        info.*f.flag = at(f.offset) == 1;
    }
    // Integers and bytes take any value, with no range check.
    for (const auto &f : Integers())
        info.*f.value = qFromLittleEndian<qint32>(bytes.data() + f.offset);
    for (const auto &f : Bytes())
        info.*f.value = at(f.offset);
    const quint16 marker = qFromLittleEndian<quint16>(bytes.data() + sr::kMarkerOffset);
    if (marker != sr::kMarker) {
        Fail(error, QStringLiteral("the value at offset %1 is 0x%2, not 0x%3")
                        .arg(sr::kMarkerOffset)
                        .arg(marker, 4, 16, QLatin1Char('0'))
                        .arg(sr::kMarker, 4, 16, QLatin1Char('0')));
        return std::nullopt;
    }
    if (at(sr::kKindOffset) != sr::kKind) {
        Fail(error, QStringLiteral("the byte at offset %1 is %2, not %3")
                        .arg(sr::kKindOffset)
                        .arg(at(sr::kKindOffset))
                        .arg(sr::kKind));
        return std::nullopt;
    }
    // Computed once on the first call and reused.
    static const std::array<bool, sr::kSize> owned = OwnedBytes();
    for (int i = 0; i < sr::kSize; ++i) {
        if (!owned[std::size_t(i)] && at(i) != 0) {
            Fail(error, QStringLiteral("byte %1 lies in no field and is %2, not 0").arg(i).arg(at(i)));
            return std::nullopt;
        }
    }
    return info;
}

QString EncodeStartArgument(const TStartGameInfo &info)
{
    return EncipherMemoryFixed(StartRecordToBytes(info));
}

std::optional<TStartGameInfo> DecodeStartArgument(const QString &argument, QString *error)
{
    QByteArray plain;
    try {
        // Deciphering signals failure by throwing CipherError; it is turned into nullopt with the
        // exception text.
        plain = DecipherMemoryFixed(argument);
    } catch (const CipherError &e) {
        Fail(error, QStringLiteral("not an enciphered start record: %1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
    // Errors from the layout check are passed through unchanged.
    return StartRecordFromBytes(plain, error);
}

QJsonObject StartRecordToJson(const TStartGameInfo &info)
{
    QJsonObject o;
    // The reserved text is left out; byte fields go in as ints so they appear as JSON numbers.
    for (const auto &f : ShortStrings())
        if (f.text)
            o.insert(QLatin1String(f.name), info.*f.text);
    for (const auto &f : Flags())
        o.insert(QLatin1String(f.name), info.*f.flag);
    for (const auto &f : Integers())
        o.insert(QLatin1String(f.name), info.*f.value);
    for (const auto &f : Bytes())
        o.insert(QLatin1String(f.name), int(info.*f.value));
    return o;
}

} // namespace vantor
