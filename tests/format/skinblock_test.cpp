// Skin block: compile, compress, encipher; and the way back, refusing damaged blocks.
#include "base/cipher.h"
#include "base/constants.h"
#include "format/binaryformat.h"
#include "format/skinblock.h"
#include "format/textformat.h"
#include "streamfixture.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace vantor::skin;

namespace {

// Compresses at level 9 with a zlib header: the buffer is sized by compressBound, then cut to the
// length compress2 reports.
QByteArray Deflate(const QByteArray &plain)
{
    uLongf size = compressBound(uLong(plain.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(plain.constData()),
              uLong(plain.size()), 9);
    out.truncate(qsizetype(size));
    return out;
}

// Enciphers with the same passphrase the build uses, so a case built here can differ from a good
// block in its compressed layer alone.
QByteArray Seal(const QByteArray &packed)
{
    return vantor::EncipherBytes(packed, QString::fromLatin1(vantor::kSkinPass));
}

} // namespace

// Both a binary stream and its text form are accepted; opening either block must give back the
// binary stream, so text is compiled before it is compressed.
TEST(SkinBlock, TextAndBinaryBuildTheSameStream)
{
    const QByteArray stream = *WriteBinary(streamtest::SmallForm());
    const QByteArray text = WriteText(streamtest::SmallForm()).toUtf8();
    for (const QByteArray &input : {stream, text}) {
        QString error;
        const QByteArray block = BuildSkinBlock(input, &error);
        ASSERT_FALSE(block.isEmpty()) << error.toStdString();
        EXPECT_FALSE(block.contains("TPF0")); // enciphered, not merely compressed
        const auto opened = OpenSkinBlock(block, &error);
        ASSERT_TRUE(opened.has_value()) << error.toStdString();
        EXPECT_EQ(*opened, stream);
    }
    // Layer by layer: decipher with the skin passphrase gives a zlib stream with header.
    const QByteArray block = BuildSkinBlock(stream);
    // Undoing only the cipher layer exposes the compressed stream that the next lines check.
    const QByteArray packed = vantor::DecipherBytes(block, QString::fromLatin1(vantor::kSkinPass));
    ASSERT_GE(packed.size(), 2);
    EXPECT_EQ((quint8(packed[0]) * 256 + quint8(packed[1])) % 31, 0); // RFC 1950 header check
    EXPECT_EQ(packed[0] & 0x0F, 8);                                   // deflate
}

// A bad value in text is reported with its line and column; a binary stream one byte short is
// reported as damaged.
TEST(SkinBlock, BuildRefusesBadSkins)
{
    QString error;
    EXPECT_TRUE(BuildSkinBlock("object A: TB\n  Left = )\nend\n", &error).isEmpty());
    EXPECT_TRUE(error.contains(QLatin1String("line 2, column 10"))) << error.toStdString();
    const QByteArray stream = *WriteBinary(streamtest::SmallForm());
    EXPECT_TRUE(BuildSkinBlock(stream.left(stream.size() - 1), &error).isEmpty());
    EXPECT_TRUE(error.contains(QLatin1String("damaged"))) << error.toStdString();
}

TEST(SkinBlock, LargeStreamsInflateAcrossPieces)
{
    Object root = streamtest::SmallForm();
    // Pseudo-random bytes barely compress, and 3 pieces plus 17 bytes make inflation run through
    // several full pieces and one partial piece.
    QByteArray noise(3 * kInflatePiece + 17, '\0');
    quint32 x = 12345;
    for (char &c : noise) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    root.properties.push_back({"Picture.Data", Value::Binary(noise)});
    const QByteArray stream = *WriteBinary(root);
    const auto opened = OpenSkinBlock(BuildSkinBlock(stream));
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened, stream);
}

TEST(SkinBlock, DamagedBlocksAreRefused)
{
    const QByteArray block = BuildSkinBlock(*WriteBinary(streamtest::SmallForm()));
    const QByteArray packed = vantor::DecipherBytes(block, QString::fromLatin1(vantor::kSkinPass));
    QByteArray flipped = block;
    // Flips a single bit in the middle of the cipher text.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x40);
    struct Case {
        const char *what;
        QByteArray block;
    };
    // Each case damages one layer: block length, cipher text, passphrase, or the compressed stream
    // itself.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"shorter than the IV", QByteArray("1234567")},
        {"only the IV", block.left(8)},
        {"truncated zlib stream", Seal(packed.left(packed.size() - 6))},
        {"truncated cipher text", block.left(block.size() - 5)},
        {"flipped bit", flipped},
        {"not zlib", Seal(QByteArray(64, 'x'))},
        {"wrong passphrase", vantor::EncipherBytes(packed, QStringLiteral("another"))},
        // A legal zlib stream that inflates beyond the bound (zeros compress about 1000:1).
        {"inflates too far", Seal(Deflate(QByteArray(kMaxSkinStreamSize + 1, '\0')))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        const auto opened = OpenSkinBlock(c.block, &error);
        // Damage inside the cipher text garbles whole blocks; zlib's Adler-32 check catches
        // what the block structure does not.
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(opened.has_value());
    }
}

// A skin damaged after the root's header still packs when the caller accepts a warning: the block
// then carries what was read before the damage.
TEST(SkinBlock, DamagedTailPacksWithAWarning)
{
    // The text stops inside B's caption string, with no closing quote and no end lines.
    const QByteArray text = "object Main: TuForm\n  Width = 300\n  object A: TuLable\n    Caption = 'a'\n  end\n"
                            "  object B: TuLable\n    Caption = 'b\n";
    const struct {
        const char *what;
        QByteArray input;
        QStringList expectedChildren;
    } cases[] = {
        {"text cut in a string", text, {"A", "B"}},
        {"text cut before a header", text.left(text.indexOf("object B")) + "object", {"A"}},
        {"binary cut in a child",
         [&] {
             // Compiled without B, then the last 4 bytes are dropped; A must still be read from
             // what remains.
             QByteArray whole = *CompileText(text.left(text.indexOf("  object B")) + "end\n");
             return whole.left(whole.size() - 4);
         }(),
         {"A"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString error, warning;
        // Without a warning pointer, any damage makes the build fail with an empty block.
        EXPECT_TRUE(BuildSkinBlock(c.input, &error).isEmpty()) << "no warning wanted: damage is an error";
        // With a warning pointer, the block carries only the objects read before the damage.
        const QByteArray block = BuildSkinBlock(c.input, &error, &warning);
        ASSERT_FALSE(block.isEmpty()) << error.toStdString();
        EXPECT_FALSE(warning.isEmpty());
        const auto stream = OpenSkinBlock(block);
        ASSERT_TRUE(stream);
        // Only a root is required here, not a fully successful read.
        const ReadResult read = ReadBinary(*stream);
        ASSERT_TRUE(read.root);
        QStringList names;
        for (const Object &child : read.root->children)
            names << QString::fromUtf8(child.name);
        EXPECT_EQ(names, c.expectedChildren);
    }
    QString error, warning;
    // When nothing is read before the damage, the build fails even with a warning pointer.
    EXPECT_TRUE(BuildSkinBlock("object", &error, &warning).isEmpty()) << "nothing before the damage";
}
