// The 764-byte start record: where each value lies, the fixed values, the short strings in the
// ANSI code page, and the checks a client makes when it reads one.
#include "launch/startrecord.h"

#include "base/cipher.h"
#include "platform/codepage.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace vantor;

namespace {
TStartGameInfo Sample()
{
    TStartGameInfo info;
    info.SelectedServerName = QStringLiteral("演示一区");
    info.SelectedServerAddress = QStringLiteral("127.0.0.1");
    info.SelectedServerKey = QStringLiteral("k3y");
    info.ResFolder = QStringLiteral("VantorResource\\");
    info.SelectedServerPort = 7000;
    info.DispFullScreen = true;
    info.DispVBlank = false;
    info.Disp3D = true;
    info.EnabledMini = true;
    info.DispWidth = 1366;
    info.DispHeight = 768;
    info.DispNewUI = true;
    info.ClientType = 7;
    info.AutoClientType = false;
    info.AssistantKind = 5;
    return info;
}

QByteArray ShortString(const QByteArray &text)
{
    return char(text.size()) + text;
}

QByteArray Le32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
} // namespace

TEST(StartRecord, EveryValueAtItsOffsetAndZeroElsewhere)
{
    const QByteArray bytes = StartRecordToBytes(Sample());
    ASSERT_EQ(bytes.size(), 764);
    const struct {
        int offset;
        QByteArray content;
    } layout[] = {
        {0, ShortString(platform::ToAnsi(QStringLiteral("演示一区")))},
        {31, ShortString("127.0.0.1")},
        {62, ShortString("k3y")},
        {196, QByteArray("\x01\x42", 2)},
        {297, ShortString("VantorResource\\")},
        {348, Le32(7000)},
        {352, QByteArray("\x01", 1)}, // DispFullScreen
        {353, QByteArray("\x00", 1)}, // DispVBlank
        {354, QByteArray("\x01", 1)}, // Disp3D
        {355, QByteArray("\x01", 1)}, // EnabledMini
        {356, Le32(1366)},
        {360, Le32(768)},
        {364, QByteArray("\x01", 1)}, // DispNewUI
        {372, QByteArray("\x07", 1)}, // ClientType
        {374, QByteArray("\x00", 1)}, // AutoClientType
        {375, QByteArray("\x09", 1)},
        {376, QByteArray("\x00", 1)},
        {632, QByteArray("\x05", 1)}, // AssistantKind
        {634, QByteArray("\x00", 1)}, // the always empty string
    };
    QByteArray expected(764, '\0');
    for (const auto &l : layout) {
        SCOPED_TRACE(l.offset);
        EXPECT_EQ(bytes.mid(l.offset, l.content.size()).toHex(), l.content.toHex());
        expected.replace(l.offset, l.content.size(), l.content);
    }
    // Nothing outside the table: the whole record equals the table laid on zeros.
    EXPECT_EQ(bytes.toHex(), expected.toHex());
}

TEST(StartRecord, ShortStringsAreCutToCapacityOnWholeCharacters)
{
    const struct {
        QString text;
        int capacity;
        QByteArray expected;
    } cases[] = {
        {QStringLiteral("127.0.0.1"), 30, "127.0.0.1"},
        {QString(40, QLatin1Char('a')), 30, QByteArray(30, 'a')},
        // two bytes per character in GBK: 15 of 20 fit in 30 bytes
        {QString(20, QChar(0x533A)), 30, platform::ToAnsi(QString(15, QChar(0x533A)))},
        // one byte of room left after 14 double-byte characters: the 15th is not cut in half
        {QLatin1Char('a') + QString(20, QChar(0x533A)), 30, "a" + platform::ToAnsi(QString(14, QChar(0x533A)))},
        {QString(), 30, QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(AnsiShortStringBytes(c.text, c.capacity).toHex(), c.expected.toHex());
    }

    TStartGameInfo info = Sample();
    info.SelectedServerName = QLatin1Char('a') + QString(20, QChar(0x533A));
    info.SelectedServerKey = QString(150, QLatin1Char('k'));
    // The resource folder, the last string before the port, fills its 50 bytes and stops there.
    info.ResFolder = QString(60, QLatin1Char('r'));
    const QByteArray bytes = StartRecordToBytes(info);
    EXPECT_EQ(quint8(bytes[0]), 29);
    EXPECT_EQ(quint8(bytes[62]), 100);
    EXPECT_EQ(bytes.mid(297, 51).toHex(), ShortString(QByteArray(50, 'r')).toHex());
    EXPECT_EQ(bytes.mid(348, 4).toHex(), Le32(7000).toHex());
    const auto back = StartRecordFromBytes(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->SelectedServerName, QLatin1Char('a') + QString(14, QChar(0x533A)));
    EXPECT_EQ(back->SelectedServerKey, QString(100, QLatin1Char('k')));
    EXPECT_EQ(back->ResFolder, QString(50, QLatin1Char('r')));
    EXPECT_EQ(back->SelectedServerPort, 7000);
}

TEST(StartRecord, ResourceFolderEndsInOneBackslash)
{
    EXPECT_EQ(StartRecordResFolder(QString()), QStringLiteral("\\"));
    EXPECT_EQ(StartRecordResFolder(QStringLiteral("VantorResource\\")), QStringLiteral("VantorResource\\"));
    EXPECT_EQ(StartRecordResFolder(QStringLiteral("res")), QStringLiteral("res\\"));
}

TEST(StartRecord, ReadsBackWhatItWrote)
{
    const TStartGameInfo info = Sample();
    EXPECT_EQ(StartRecordFromBytes(StartRecordToBytes(info)), info);
    EXPECT_EQ(DecodeStartArgument(EncodeStartArgument(info)), info);
    EXPECT_EQ(EncodeStartArgument(info).size(), 1032); // 772 enciphered bytes as Base64
}

TEST(StartRecord, ReaderRefusesEveryLayoutFault)
{
    const QByteArray good = StartRecordToBytes(Sample());
    const struct {
        const char *what;
        int offset;
        char value;
        const char *mention;
    } faults[] = {
        {"name longer than its capacity", 0, 31, "offset 0"},
        {"byte after the address text", 31 + 1 + 9 + 3, 'x', "byte 44"},
        {"key length over 100", 62, char(101), "offset 62"},
        {"marker changed", 197, 0x43, "offset 196"},
        {"kind changed", 375, 8, "offset 375"},
        {"byte 376 set", 376, 1, "byte 376"},
        {"flag of 2", 353, 2, "offset 353"},
        {"byte in the gap after the key", 170, 1, "byte 170"},
        {"byte in the last two", 763, 1, "byte 763"},
        {"reserved text not empty", 634, 1, "offset 634"},
        {"text not in the code page", 1, char(0x81), "offset 0"}, // a lone GBK lead byte
    };
    for (const auto &f : faults) {
        SCOPED_TRACE(f.what);
        QByteArray bad = good;
        bad[f.offset] = f.value;
        if (f.offset == 1) // a one-byte name made of the lead byte alone
            bad.replace(0, 31, QByteArray("\x01\x81", 2) + QByteArray(29, '\0'));
        QString error;
        EXPECT_FALSE(StartRecordFromBytes(bad, &error));
        EXPECT_TRUE(error.contains(QLatin1String(f.mention))) << error.toStdString();
    }
    QString error;
    EXPECT_FALSE(StartRecordFromBytes(good.left(763), &error));
    EXPECT_FALSE(StartRecordFromBytes(good + '\0', &error));

    // Enciphered with another passphrase, the bytes are noise and the checks catch it.
    EXPECT_FALSE(DecodeStartArgument(EncipherMemory(good, QStringLiteral("another passphrase")), &error));
    EXPECT_FALSE(DecodeStartArgument(QStringLiteral("not base64!"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not an enciphered start record"))) << error.toStdString();
}
