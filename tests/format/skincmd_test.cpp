// vantor-pack's skin sub-commands and the component listing of "inspect".
#include "common/testutil.h"
#include "format/binaryformat.h"
#include "format/skinblock.h"
#include "format/textformat.h"
#include "skincmd.h"
#include "streamfixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantor::skin;

class SkinCommand : public ::testing::Test {
protected:
    // Runs one sub-command with empty capture strings. The two streams are locals, so they are
    // destroyed, and flush into out_ and err_, before the caller sees the return value. Output
    // from an earlier run never leaks into the next check.
    int run(const QStringList &args)
    {
        out_.clear();
        err_.clear();
        QTextStream out(&out_);
        QTextStream err(&err_);
        return RunSkinCommand(args, out, err);
    }
    // Every file lives in the fixture's temporary folder, which QTemporaryDir removes with its
    // contents when the test ends.
    QString path(const char *name) const { return dir_.filePath(QLatin1String(name)); }

    QTemporaryDir dir_;
    QString out_;
    QString err_;
};

TEST_F(SkinCommand, CompileThenDecompile)
{
    const QString text = WriteText(streamtest::SmallForm());
    ASSERT_TRUE(testutil::WriteFile(path("skin.txt"), text.toUtf8()));
    EXPECT_EQ(run({"compile", path("skin.txt"), path("skin.bin")}), 0) << err_.toStdString();
    // The compiled file must match, byte for byte, what WriteBinary makes of the same tree.
    EXPECT_EQ(testutil::ReadFile(path("skin.bin")), *WriteBinary(streamtest::SmallForm()));

    EXPECT_EQ(run({"decompile", path("skin.bin")}), 0) << err_.toStdString();
    // Turning the binary back into text writes exactly the text that was compiled to the out
    // stream.
    EXPECT_EQ(out_, text);

    // A skin block cut out of a launcher copy decompiles as well.
    ASSERT_TRUE(testutil::WriteFile(path("skin.block"), BuildSkinBlock(text.toUtf8())));
    EXPECT_EQ(run({"decompile", path("skin.block")}), 0) << err_.toStdString();
    EXPECT_EQ(out_, text);
}

TEST_F(SkinCommand, BadInputNamesFileLineAndColumn)
{
    ASSERT_TRUE(testutil::WriteFile(path("bad.txt"), "object A: TB\n  Left = 1\n  Top 2\nend\n"));
    // Exit code 2 marks bad input. Column 7 is the '2' in "  Top 2": two spaces, three letters and
    // a space come before it, so the column points where '=' was expected.
    EXPECT_EQ(run({"compile", path("bad.txt"), path("out.bin")}), 2);
    EXPECT_TRUE(err_.contains(path("bad.txt") + QLatin1String(": line 3, column 7: '=' expected")))
        << err_.toStdString();
    // A failed compile must not leave a partial output file behind.
    EXPECT_FALSE(QFile::exists(path("out.bin")));

    const QByteArray stream = *WriteBinary(streamtest::SmallForm());
    // The first 30 bytes of a valid stream stand for a file that was cut short.
    ASSERT_TRUE(testutil::WriteFile(path("cut.bin"), stream.left(30)));
    EXPECT_EQ(run({"decompile", path("cut.bin")}), 2);
    EXPECT_TRUE(err_.contains(path("cut.bin"))) << err_.toStdString();
    EXPECT_TRUE(err_.contains(QLatin1String("damaged component stream at offset "))) << err_.toStdString();

    // A missing input file, a compile with no output path and a call with no arguments each exit
    // with 2. The wrong argument count also prints the usage text.
    EXPECT_EQ(run({"decompile", path("missing.bin")}), 2);
    EXPECT_TRUE(err_.contains(path("missing.bin")));
    EXPECT_EQ(run({"compile", path("bad.txt")}), 2);
    EXPECT_TRUE(err_.contains(QLatin1String("usage")));
    EXPECT_EQ(run({}), 2);
}

TEST(DescribeSkinTree, ListsComponentsAndDamage)
{
    const QByteArray stream = *WriteBinary(streamtest::SmallForm());
    EXPECT_EQ(DescribeSkinTree(stream), QStringLiteral("MainForm: TuForm (3 properties)\n"
                                                       "  Status: TuLable (2 properties)\n"
                                                       "  Pay: TuURLButton (3 properties)\n"));
    // Cutting three bytes into the third class name ("TuU") leaves the first two headers whole, so
    // they are still listed before the damage note.
    const QString damaged = DescribeSkinTree(stream.left(stream.indexOf("TuURLButton") + 3));
    EXPECT_TRUE(
        damaged.startsWith(QLatin1String("MainForm: TuForm (3 properties)\n  Status: TuLable (2 properties)\n")));
    EXPECT_TRUE(damaged.contains(QLatin1String("damaged at offset"))) << damaged.toStdString();
}
