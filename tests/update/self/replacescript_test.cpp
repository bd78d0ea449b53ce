// The replacement scripts as text.
#include "update/self/replacescript.h"

#include "update/qtprinters.h"

#include <gtest/gtest.h>

using namespace vantor;

namespace {

const QString kTemp = QStringLiteral("C:\\Users\\p\\AppData\\Local\\Temp\\");

// In the expected batch each step is a label, a del or move, and an "if exist ... goto" back to
// that label, so the script retries until the file is gone or moved. Here the old, home and
// destination paths are all the same file, so it is deleted three times. Because ExtractPath
// equals TempFolder, no rd line appears. The script ends by starting NewExe and then deleting
// itself through %0.
TEST(ReplaceBatch, PlainDownload)
{
    TReplacePlan plan;
    plan.OldExe = QStringLiteral("C:\\Game\\L.exe");
    plan.OldHomeExe = QStringLiteral("C:\\Game\\L.exe");
    plan.NewExe = QStringLiteral("C:\\Game\\L.exe");
    plan.Destinations = {QStringLiteral("C:\\Game\\L.exe")};
    plan.Sources = {kTemp + QStringLiteral("tmp4F2A.tmp")};
    plan.ExtractPath = kTemp; // a plain file: the temporary file's own folder, which stays
    plan.TempFolder = kTemp;
    EXPECT_EQ(BuildReplaceBatch(plan), QStringLiteral(":DelMySelf\r\n"
                                                      "del \"C:\\Game\\L.exe\"\r\n"
                                                      "if exist \"C:\\Game\\L.exe\" goto DelMySelf\r\n"
                                                      ":DelMyOldExe\r\n"
                                                      "del \"C:\\Game\\L.exe\"\r\n"
                                                      "if exist \"C:\\Game\\L.exe\" goto DelMyOldExe\r\n"
                                                      ":DeleteDest0\r\n"
                                                      "del \"C:\\Game\\L.exe\"\r\n"
                                                      "if exist \"C:\\Game\\L.exe\" goto DeleteDest0\r\n"
                                                      ":moveFile0\r\n"
                                                      "move \"C:\\Users\\p\\AppData\\Local\\Temp\\tmp4F2A.tmp\" "
                                                      "\"C:\\Game\\L.exe\"\r\n"
                                                      "if exist \"C:\\Users\\p\\AppData\\Local\\Temp\\tmp4F2A.tmp\" "
                                                      "goto moveFile0\r\n"
                                                      "\"C:\\Game\\L.exe\"\r\n"
                                                      "del %0\r\n"));
}

// Sections are numbered by their index in Destinations and Sources: DeleteDest0 and DeleteDest1
// run before moveFile0 and moveFile1, so every destination is gone before any file moves in. The
// unpack folder lies under the temporary folder, so one rd/s/q removes it after the moves and
// before the new launcher starts.
TEST(ReplaceBatch, ArchiveDownloadNumbersItsSectionsAndRemovesTheUnpackFolder)
{
    // The unpack path ends in a backslash, so the text pieces spliced after it begin directly with
    // the file name.
    const QString unpack = kTemp + QStringLiteral("0F6E2C7A9B3D4E51A8C2D7F0E1B4A369\\");
    TReplacePlan plan;
    plan.OldExe = QStringLiteral("D:\\Run\\Old.exe");
    plan.OldHomeExe = QStringLiteral("C:\\Game\\Old.exe");
    plan.NewExe = QStringLiteral("C:\\Game\\L.exe");
    plan.Destinations = {QStringLiteral("C:\\Game\\L.exe"), QStringLiteral("C:\\Game\\readme.txt")};
    plan.Sources = {unpack + QStringLiteral("L.exe"), unpack + QStringLiteral("readme.txt")};
    plan.ExtractPath = unpack;
    plan.TempFolder = kTemp.chopped(1); // compared with a trailing delimiter added to each
    EXPECT_EQ(BuildReplaceBatch(plan), QStringLiteral(":DelMySelf\r\n"
                                                      "del \"D:\\Run\\Old.exe\"\r\n"
                                                      "if exist \"D:\\Run\\Old.exe\" goto DelMySelf\r\n"
                                                      ":DelMyOldExe\r\n"
                                                      "del \"C:\\Game\\Old.exe\"\r\n"
                                                      "if exist \"C:\\Game\\Old.exe\" goto DelMyOldExe\r\n"
                                                      ":DeleteDest0\r\n"
                                                      "del \"C:\\Game\\L.exe\"\r\n"
                                                      "if exist \"C:\\Game\\L.exe\" goto DeleteDest0\r\n"
                                                      ":DeleteDest1\r\n"
                                                      "del \"C:\\Game\\readme.txt\"\r\n"
                                                      "if exist \"C:\\Game\\readme.txt\" goto DeleteDest1\r\n"
                                                      ":moveFile0\r\n"
                                                      "move \"") +
                                           unpack +
                                           QStringLiteral("L.exe\" \"C:\\Game\\L.exe\"\r\n"
                                                          "if exist \"") +
                                           unpack +
                                           QStringLiteral("L.exe\" goto moveFile0\r\n"
                                                          ":moveFile1\r\n"
                                                          "move \"") +
                                           unpack +
                                           QStringLiteral("readme.txt\" \"C:\\Game\\readme.txt\"\r\n"
                                                          "if exist \"") +
                                           unpack +
                                           QStringLiteral("readme.txt\" goto moveFile1\r\n"
                                                          "rd/s/q \"") +
                                           unpack +
                                           QStringLiteral("\"\r\n"
                                                          "\"C:\\Game\\L.exe\"\r\n"
                                                          "del %0\r\n"));
}

// With a default plan, OldExe, OldHomeExe and the lists are empty, so only the launch line and the
// self-deletion line are left.
TEST(ReplaceBatch, EmptyOldNamesLeaveTheirSectionsOut)
{
    TReplacePlan plan;
    plan.NewExe = QStringLiteral("C:\\Game\\L.exe");
    EXPECT_EQ(BuildReplaceBatch(plan), QStringLiteral("\"C:\\Game\\L.exe\"\r\ndel %0\r\n"));
}

// Rejected here are a double quote, which would end the quoted path and let "& del" run as a
// second command, a %...% variable, and a line break. Accepted are spaces, non-ASCII text,
// parentheses and the characters & ^ !, as these names show.
TEST(ReplaceBatch, NamesThatWouldChangeTheCommandsAreUnsafe)
{
    for (const char *name : {"C:\\Game\\a\" & del C:\\x & \".exe", "C:\\Game\\%COMSPEC%.exe", "C:\\Game\\a\r\nb.exe"})
        EXPECT_FALSE(SafeForBatch(QString::fromUtf8(name))) << name;
    for (const char *name : {"C:\\Game\\L.exe", "C:\\游戏 目录\\登陆器 (1).exe", "C:\\a&b^c!\\L.exe"})
        EXPECT_TRUE(SafeForBatch(QString::fromUtf8(name))) << name;
}

// The whole argument goes in single quotes, and each embedded single quote becomes '\'' (close,
// escaped quote, reopen). As a result $(x) and backticks stay literal text, and an empty string
// still yields the two quotes '' rather than vanishing.
TEST(ReplaceShell, QuotingKeepsEveryCharacter)
{
    EXPECT_EQ(ShellQuote(QStringLiteral("/a b/c'd/$(x)`y`")), QStringLiteral("'/a b/c'\\''d/$(x)`y`'"));
    EXPECT_EQ(ShellQuote(QString()), QStringLiteral("''"));
}

// The good plan is the baseline: one source and one destination, OldExe equal to NewExe,
// ExtractPath equal to TempFolder, a digest and a staging suffix. Each case below breaks exactly
// one of these.
TEST(ReplaceShell, RefusesPlansItCannotCarryOutSafely)
{
    TReplacePlan good;
    good.OldExe = QStringLiteral("/g/L");
    good.NewExe = QStringLiteral("/g/L");
    good.Destinations = {QStringLiteral("/g/L")};
    good.Sources = {QStringLiteral("/tmp/tmpABC")};
    good.ExtractPath = QStringLiteral("/tmp/");
    good.TempFolder = QStringLiteral("/tmp/");
    good.Pid = 42;
    good.ExpectedMD5 = QStringLiteral("0123456789abcdef0123456789abcdef");
    good.StagingSuffix = QStringLiteral(".new-1");
    const TScriptText built = BuildReplaceShell(good);
    ASSERT_TRUE(built.Ok()) << built.Reason.toStdString();
    const QString script = built.Text;
    // The digest is given in lower case and must appear in the script upper-cased, so the script
    // compares against one fixed case.
    EXPECT_TRUE(script.contains(QStringLiteral("md5='0123456789ABCDEF0123456789ABCDEF'")));
    // ExtractPath equals TempFolder here, so the temporary folder is shared and must not be
    // removed recursively.
    EXPECT_FALSE(script.contains(QStringLiteral("rm -rf -- '/tmp/'"))) << "the temporary folder itself stays";
    // OldExe is also the single destination, so no separate removal of it may appear.
    EXPECT_FALSE(script.contains(QStringLiteral("rm -f -- '/g/L'"))) << "the launcher's path is replaced, not removed";

    struct Case {
        const char *name;
        std::function<void(TReplacePlan &)> change;
    };
    // The cases cover a relative path, a name that begins with a dash, a line break, a NewExe that
    // is not among the destinations, Sources and Destinations of unequal length, both lists empty,
    // an empty digest, and a suffix holding a slash.
    const Case cases[] = {
        {"relative destination", [](TReplacePlan &p) { p.Destinations = {QStringLiteral("g/L")}, p.NewExe = "g/L"; }},
        {"option-like source", [](TReplacePlan &p) { p.Sources = {QStringLiteral("-rf")}; }},
        {"line break in a name", [](TReplacePlan &p) { p.OldExe = QStringLiteral("/g/a\nrm -rf ~"); }},
        {"new launcher not installed", [](TReplacePlan &p) { p.NewExe = QStringLiteral("/g/Other"); }},
        {"counts differ", [](TReplacePlan &p) { p.Sources << QStringLiteral("/tmp/x"); }},
        {"nothing to install", [](TReplacePlan &p) { p.Sources.clear(), p.Destinations.clear(); }},
        {"no digest", [](TReplacePlan &p) { p.ExpectedMD5.clear(); }},
        {"staging name with a folder", [](TReplacePlan &p) { p.StagingSuffix = QStringLiteral("/../x"); }},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh copy of good, so only that case's change can cause the
        // refusal.
        TReplacePlan plan = good;
        c.change(plan);
        const TScriptText refused = BuildReplaceShell(plan);
        // A refusal must produce no text at all, not only a false Ok(), so that no partial script
        // can be written out and run.
        EXPECT_TRUE(refused.Text.isEmpty()) << c.name;
        EXPECT_FALSE(refused.Ok()) << c.name;
    }
}

} // namespace
