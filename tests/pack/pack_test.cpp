// vantor-pack as operators run it: a real process, real files.
#include "common/testutil.h"
#include "format/exeinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// The exit code of one run of the tool and its two output streams, decoded as UTF-8.
struct ToolRun {
    int code = -1;
    QString out, err;
};

// Runs vantor-pack from the test build's binary folder and waits up to 30 s. Both streams are read
// only after the wait, so everything the tool wrote by then comes back in one piece.
ToolRun Pack(const QStringList &args)
{
    QProcess p;
    p.start(testutil::BinDir() + QStringLiteral("/vantor-pack"), args);
    p.waitForFinished(30000);
    return ToolRun{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                   QString::fromUtf8(p.readAllStandardError())};
}

// A small executable whose own headers describe exactly `size` bytes: an ELF64 header, the file's
// bytes, and one section header at the end.
QByteArray MiniElf(int size, quint16 type = 2 /* executable */)
{
    // Starts all zero. Only the bytes between the 64-byte file header and the 64-byte section
    // header at the end get a pattern: byte i is the low eight bits of i·31, so byte 64 is 1984
    // mod 256 = 0xC0. The header and section header stay zero except for the fields set below.
    QByteArray f(size, '\0');
    for (int i = 64; i < size - 64; ++i)
        f[i] = char(i * 31);
    // The literal is split because "\x7FELF" would be read as one hex escape, since E and F are
    // hex digits. replace() takes its four bytes from the string's length.
    f.replace(0, 4,
              "\x7F"
              "ELF");
    f[4] = 2; // 64-bit
    f[5] = 1; // little-endian
    f[6] = 1; // version
    // e_type at offset 16. The default 2 makes an executable; tests pass 1 or 4 to get an ELF that
    // is no executable.
    qToLittleEndian<quint16>(type, f.data() + 16);
    qToLittleEndian<quint16>(62, f.data() + 18);                 // x86-64
    // e_shoff: with size 20000 the section headers start at 19936. One 64-byte entry (e_shentsize
    // at 58, e_shnum at 60) ends exactly at byte 20000, so the headers account for the whole file.
    qToLittleEndian<quint64>(quint64(size - 64), f.data() + 40); // section headers at the end
    // e_ehsize, the 64-byte size of this header.
    qToLittleEndian<quint16>(64, f.data() + 52);
    qToLittleEndian<quint16>(64, f.data() + 58);
    qToLittleEndian<quint16>(1, f.data() + 60);
    return f;
}

// The same as a PE32 image: headers up to 0x200, one section with the rest.
QByteArray MiniPe(int size)
{
    // Filled with 0x90 rather than zero. Every PE field not written below keeps that byte.
    QByteArray f(size, '\x90');
    f[0] = 'M';
    f[1] = 'Z';
    // e_lfanew points to the PE signature at 0x80. The COFF header follows it at 0x84, which is
    // why the fields below sit at 0x84, 0x86 and 0x94.
    qToLittleEndian<quint32>(0x80, f.data() + 0x3C);
    // The length is given explicitly because the signature holds NUL bytes that a plain C string
    // would end at.
    f.replace(0x80, 4, QByteArray("PE\0\0", 4));
    qToLittleEndian<quint16>(0x14C, f.data() + 0x84);      // i386
    qToLittleEndian<quint16>(1, f.data() + 0x86);          // one section
    qToLittleEndian<quint16>(224, f.data() + 0x94);        // optional header size
    // The optional header starts 20 bytes after the COFF header, at 0x98; SizeOfHeaders sits 60
    // bytes into it.
    qToLittleEndian<quint16>(0x10B, f.data() + 0x98);      // PE32
    qToLittleEndian<quint32>(0x200, f.data() + 0x98 + 60); // size of headers
    // The section table follows the 224-byte optional header, at 0x178.
    const int section = 0x98 + 224;
    // SizeOfRawData (+16) and PointerToRawData (+20) make the one section cover 0x200 to the end.
    // With 8192 bytes that is 7680 bytes.
    qToLittleEndian<quint32>(quint32(size - 0x200), f.data() + section + 16);
    qToLittleEndian<quint32>(0x200, f.data() + section + 20);
    return f;
}

// Each test gets a fresh temporary folder with a 20000-byte launcher, and the identity template
// printed by the tool itself. The tests therefore follow the tool's own field set.
class PackTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        launcher = dir.filePath(QStringLiteral("launcher"));
        ASSERT_TRUE(testutil::WriteFile(launcher, MiniElf(20000)));
        // The owner's execute bit matters: the packed copy takes the launcher's permissions, and
        // later tests check that the copy is executable.
        QFile::setPermissions(launcher, QFile::permissions(launcher) | QFile::ExeOwner);
        const ToolRun t = Pack({QStringLiteral("identity-template")});
        ASSERT_EQ(t.code, 0) << t.err.toStdString();
        identity = QJsonDocument::fromJson(t.out.toUtf8()).object();
        ASSERT_FALSE(identity.isEmpty());
    }
    // Every call writes the same id.json, so a returned path holds only the latest identity.
    // EXPECT is used here because ASSERT_* cannot be used in a function that returns a value.
    QString WriteIdentity(const QByteArray &json)
    {
        const QString p = dir.filePath(QStringLiteral("id.json"));
        EXPECT_TRUE(testutil::WriteFile(p, json));
        return p;
    }
    QString WriteIdentity(const QJsonObject &o) { return WriteIdentity(QJsonDocument(o).toJson()); }
    // Only a path; the fixture never creates it, so a test can check whether the tool wrote it.
    QString Out() const { return dir.filePath(QStringLiteral("out")); }

    QTemporaryDir dir;
    QString launcher;
    QJsonObject identity;
};
} // namespace

TEST_F(PackTool, TemplateHasEveryRecordFieldWithIntegersAsNumbers)
{
    // One key per record field. isDouble is how QJsonValue reports any JSON number, so integers
    // must not come as strings.
    EXPECT_EQ(identity.size(), 21);
    for (const char *n : {"nSkinSize", "nSkinOffset", "nGMNum", "nGMChannel"})
        EXPECT_TRUE(identity.value(QLatin1String(n)).isDouble()) << n;
    for (const char *n : {"sTitle", "ServerListURL", "ServerListURL3", "sPromoteId", "sReserved2"})
        EXPECT_TRUE(identity.value(QLatin1String(n)).isString()) << n;
}

TEST_F(PackTool, PackThenInspectGivesBackTheSameFields)
{
    // Non-ASCII text in two fields checks that the text survives packing and inspecting unchanged.
    identity[QStringLiteral("sTitle")] = QStringLiteral("Vantor 演示");
    identity[QStringLiteral("nGMChannel")] = -12;
    identity[QStringLiteral("sAppName")] = QStringLiteral("远古传说");
    const QString skin = dir.filePath(QStringLiteral("skin.bin"));
    // The length is given explicitly because the stream holds NUL bytes.
    ASSERT_TRUE(testutil::WriteFile(skin, QByteArray("TPF0\x06TuForm\x08MainForm\x00\x00", 22)));
    const ToolRun p =
        Pack({QStringLiteral("pack"), QStringLiteral("--launcher"), launcher, QStringLiteral("--identity"),
              WriteIdentity(identity), QStringLiteral("--skin"), skin, QStringLiteral("--out"), Out()});
    ASSERT_EQ(p.code, 0) << p.err.toStdString();
    EXPECT_TRUE(QFileInfo(Out()).isExecutable());

    // inspect prints the record as JSON on standard output and its notes about the file on
    // standard error.
    const ToolRun i = Pack({QStringLiteral("inspect"), Out()});
    ASSERT_EQ(i.code, 0) << i.err.toStdString();
    // standard output is the record alone, in the template's shape
    QJsonObject got = QJsonDocument::fromJson(i.out.toUtf8()).object();
    ASSERT_EQ(got.keys(), identity.keys());
    // The skin block starts right after the 20000-byte launcher, so its offset equals the
    // launcher's size.
    EXPECT_EQ(got.value(QStringLiteral("nSkinOffset")).toInt(), 20000); // right after the build
    EXPECT_GT(got.value(QStringLiteral("nSkinSize")).toInt(), 0);
    EXPECT_TRUE(i.err.contains(QStringLiteral("skin block: offset 20000")));
    EXPECT_TRUE(i.err.contains(QStringLiteral("MainForm: TuForm"))) << i.err.toStdString();
    // Taken before the skin fields are removed, so the repack below starts from the full inspected
    // record.
    QJsonObject inspected = got; // what an operator edits and packs again
    // the packer fills the skin position itself; every other field comes back unchanged
    got.remove(QStringLiteral("nSkinOffset"));
    got.remove(QStringLiteral("nSkinSize"));
    identity.remove(QStringLiteral("nSkinOffset"));
    identity.remove(QStringLiteral("nSkinSize"));
    EXPECT_EQ(got, identity);

    // the copy starts with the launcher as built
    EXPECT_TRUE(testutil::ReadFile(Out()).startsWith(testutil::ReadFile(launcher)));

    // inspect, edit, pack again: the record is replaced instead of a second one stacked on it
    inspected[QStringLiteral("sTitle")] = QStringLiteral("Second");
    const QString again = dir.filePath(QStringLiteral("again"));
    // The packed copy serves as the launcher. Its old record and skin are dropped instead of kept
    // inside the new program part.
    const ToolRun p2 = Pack({QStringLiteral("pack"), QStringLiteral("--launcher"), Out(), QStringLiteral("--identity"),
                             WriteIdentity(inspected), QStringLiteral("--out"), again});
    ASSERT_EQ(p2.code, 0) << p2.err.toStdString();
    // without --skin the copy has no skin block, and its record says so
    const QJsonObject again2 = QJsonDocument::fromJson(Pack({QStringLiteral("inspect"), again}).out.toUtf8()).object();
    EXPECT_EQ(again2.value(QStringLiteral("nSkinSize")).toInt(), 0);
    EXPECT_EQ(again2.value(QStringLiteral("nSkinOffset")).toInt(), 0);
    // The 20000 launcher bytes as built, plus the same 1580 + 8 bytes every skinless copy here
    // gets. The last 8 bytes hold the stored size and the marker.
    EXPECT_EQ(QFileInfo(again).size(), 20000 + 1580 + 8);
}

// Every refusal exits with 2, writes no output and names what was wrong.
TEST_F(PackTool, RefusesBadInputWithoutWritingOut)
{
    QJsonObject longTitle = identity;
    longTitle[QStringLiteral("sAppName")] = QString(11, QChar(0x4E2D)); // 22 bytes in GBK > 20
    QJsonObject unknown = identity;
    unknown[QStringLiteral("sColour")] = QStringLiteral("red");
    QJsonObject missing = identity;
    missing.remove(QStringLiteral("sSubject"));
    QJsonObject range = identity;
    // 2^32 is one past the largest unsigned 32-bit value, so it fits in no 32-bit field.
    range[QStringLiteral("nGMNum")] = 4294967296.0;
    QJsonObject fraction = identity;
    fraction[QStringLiteral("nGMNum")] = 1.5;
    QJsonObject wrongType = identity;
    wrongType[QStringLiteral("sTitle")] = 5;

    const struct {
        const char *what;
        QByteArray json;
        QString launcherPath;
        QStringList mustMention;
    } cases[] = {
        {"text too long", QJsonDocument(longTitle).toJson(), launcher, {"sAppName", "22", "20"}},
        {"unknown key", QJsonDocument(unknown).toJson(), launcher, {"sColour"}},
        {"missing key", QJsonDocument(missing).toJson(), launcher, {"sSubject"}},
        {"integer out of range", QJsonDocument(range).toJson(), launcher, {"nGMNum", "range"}},
        {"not an integer", QJsonDocument(fraction).toJson(), launcher, {"nGMNum"}},
        {"text expected", QJsonDocument(wrongType).toJson(), launcher, {"sTitle"}},
        {"malformed JSON", "{\n  \"sTitle\": \"x\",\n  oops\n}", launcher, {"line 3", "column"}},
        {"launcher missing", QJsonDocument(identity).toJson(), dir.filePath(QStringLiteral("nope")), {"nope"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Removed before each case, so the existence check only sees what this run wrote.
        QFile::remove(Out());
        const ToolRun r = Pack({QStringLiteral("pack"), QStringLiteral("--launcher"), c.launcherPath,
                                QStringLiteral("--identity"), WriteIdentity(c.json), QStringLiteral("--out"), Out()});
        EXPECT_EQ(r.code, 2);
        EXPECT_FALSE(QFileInfo::exists(Out()));
        for (const QString &m : c.mustMention)
            EXPECT_TRUE(r.err.contains(m)) << r.err.toStdString();
    }
}

// A launcher never packed has no trailer, and inspect refuses it with exit 2.
TEST_F(PackTool, InspectOfAPlainBuildSaysThereIsNoRecord)
{
    const ToolRun r = Pack({QStringLiteral("inspect"), launcher});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no identity record")));
}

namespace {
// A pack command line; any extra options go after --out.
QStringList PackArgs(const QString &launcher, const QString &identity, const QString &out, const QStringList &more = {})
{
    return QStringList{QStringLiteral("pack"),
                       QStringLiteral("--launcher"),
                       launcher,
                       QStringLiteral("--identity"),
                       identity,
                       QStringLiteral("--out"),
                       out} +
           more;
}

// The trailer's first dword, the launcher's size as built, of a packed copy.
void SetStoredSize(QByteArray &copy, quint32 size)
{
    // Writes the little-endian stored size 8 bytes before the end, just ahead of the 4-byte
    // marker. The copy must be at least 8 bytes long.
    qToLittleEndian<quint32>(size, copy.data() + copy.size() - 8);
}

// Returns 0 when stat fails. Two failed calls compare equal, so an inode comparison of two missing
// files fails rather than passing.
ino_t Inode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}
} // namespace

// A packed copy whose stored size was damaged is not cut to it: the copy would lose the program.
// Packing onto itself, the copy stays as it was; a good copy repacks onto itself.
TEST_F(PackTool, DamagedStoredSizeIsRefusedAndTheCopyStays)
{
    const QString skin = dir.filePath(QStringLiteral("skin.bin"));
    ASSERT_TRUE(testutil::WriteFile(skin, QByteArray("TPF0\x06TuForm\x08MainForm\x00\x00", 22)));
    const QString id = WriteIdentity(identity);
    const QString copy = dir.filePath(QStringLiteral("copy"));
    ASSERT_EQ(Pack(PackArgs(launcher, id, copy, {QStringLiteral("--skin"), skin})).code, 0);
    const QByteArray good = testutil::ReadFile(copy);

    const struct {
        const char *what;
        quint32 stored;
    } cases[] = {{"cut into the program", 1000}, {"past the skin block", 20100}, {"zero", 0}, {"huge", 0x7FFFFFFF}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray damaged = good;
        SetStoredSize(damaged, c.stored);
        ASSERT_TRUE(testutil::WriteFile(copy, damaged));
        // The launcher and the output are the same file, so a refusal must leave the damaged bytes
        // on disk untouched.
        const ToolRun r = Pack(PackArgs(copy, id, copy));
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains(QStringLiteral("stored size"))) << r.err.toStdString();
        // The error quotes the damaged number itself, so an operator can compare it with the
        // file's size.
        EXPECT_TRUE(r.err.contains(QString::number(c.stored))) << r.err.toStdString();
        EXPECT_EQ(testutil::ReadFile(copy), damaged) << "the copy is left as it was";
    }

    // A marker without a record before it (the file is too short for one): no guessing either.
    QByteArray noRecord = MiniElf(1000);
    // The marker goes into the last four bytes of the zero section header area. The stored size
    // before it stays zero, and 1000 bytes cannot hold a record and trailer.
    qToLittleEndian<quint32>(vantor::kTrailerMarker, noRecord.data() + noRecord.size() - 4);
    ASSERT_TRUE(testutil::WriteFile(copy, noRecord));
    ToolRun r = Pack(PackArgs(copy, id, copy));
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("cannot be read"))) << r.err.toStdString();

    // The good copy repacks onto itself: the launcher as built, a new record, no skin.
    ASSERT_TRUE(testutil::WriteFile(copy, good));
    r = Pack(PackArgs(copy, id, copy));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray again = testutil::ReadFile(copy);
    // No --skin this time, so the skin block is dropped and only launcher, record and trailer
    // remain.
    EXPECT_EQ(again.size(), 20000 + 1580 + 8);
    EXPECT_TRUE(again.startsWith(testutil::ReadFile(launcher)));
}

// The output is written beside the target and takes its place only when complete: the target's
// file is replaced, never written into (another link to the old file keeps the old bytes).
TEST_F(PackTool, OutputReplacesTheTargetOnlyWhenComplete)
{
    const QString id = WriteIdentity(identity);
    ASSERT_TRUE(testutil::WriteFile(Out(), QByteArray("old output")));
    const QString link = dir.filePath(QStringLiteral("old-link"));
    // A second hard link to the old output. If the tool wrote into that file rather than replacing
    // it, this link would show the new bytes.
    ASSERT_EQ(::link(QFile::encodeName(Out()).constData(), QFile::encodeName(link).constData()), 0);
    const ino_t before = Inode(Out());

    const ToolRun r = Pack(PackArgs(launcher, id, Out()));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // A new inode shows that a different file was renamed into place.
    EXPECT_NE(Inode(Out()), before);
    EXPECT_EQ(testutil::ReadFile(link), QByteArray("old output"));
    EXPECT_TRUE(QFileInfo(Out()).isExecutable()) << "the launcher's permissions, set before the rename";
    // Hidden names are listed too, so a leftover dot-named temporary file is also caught by the
    // ".out" check.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : left)
        EXPECT_FALSE(name.contains(QStringLiteral(".out"))) << "no temporary file stays: " << name.toStdString();
}

// What is no launcher, or no file, is refused with the reason and exit 2; nothing is written.
TEST_F(PackTool, RefusesWhatIsNoLauncherOrNoFile)
{
    const QString id = WriteIdentity(identity);
    QByteArray cutElf = MiniElf(20000);
    cutElf.truncate(15000); // its section headers lay past the cut
    // Types 1 (relocatable) and 4 (core) keep headers that are otherwise valid, so only the type
    // makes them no executable.
    const struct {
        const char *what;
        QByteArray bytes;
        const char *mention;
    } launchers[] = {
        {"empty", QByteArray(), "too short"},
        {"text", QByteArray("#!/bin/sh\necho not a launcher\n"), "neither an ELF nor a PE"},
        {"json", QJsonDocument(identity).toJson(), "neither an ELF nor a PE"},
        {"object file", MiniElf(20000, 1), "no executable"},
        {"core file", MiniElf(20000, 4), "no executable"},
        {"cut short", cutElf, "cut short"},
        {"MZ without PE", QByteArray("MZ") + QByteArray(200, '\0'), "PE header"},
    };
    for (const auto &c : launchers) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("not-a-launcher"));
        ASSERT_TRUE(testutil::WriteFile(path, c.bytes));
        QFile::remove(Out());
        const ToolRun r = Pack(PackArgs(path, id, Out()));
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.mention))) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Out()));
    }
    // A PE image is a launcher as well.
    const QString pe = dir.filePath(QStringLiteral("launcher.exe"));
    // A PE32 image accepted as a launcher, then repacked onto itself like an ELF copy.
    ASSERT_TRUE(testutil::WriteFile(pe, MiniPe(8192)));
    ToolRun r = Pack(PackArgs(pe, id, Out()));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    r = Pack(PackArgs(Out(), id, Out()));
    EXPECT_EQ(r.code, 0) << "a packed PE repacks: " << r.err.toStdString();
    // Still one record and one trailer after two packs: the second replaced the first.
    EXPECT_EQ(QFileInfo(Out()).size(), 8192 + 1580 + 8);

    // Inputs that are no regular files: refused at once instead of read for ever.
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // Opening a FIFO for reading blocks until a writer comes, so the tool must reject it before
    // reading.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        const char *what;
        QStringList args;
        const char *mention;
    } inputs[] = {
        {"identity from /dev/zero", PackArgs(launcher, "/dev/zero", Out()), "not a regular file"},
        {"skin from /dev/zero", PackArgs(launcher, id, Out(), {"--skin", "/dev/zero"}), "not a regular file"},
        {"skin from a pipe", PackArgs(launcher, id, Out(), {"--skin", fifo}), "not a regular file"},
        {"launcher a folder", PackArgs(dir.path(), id, Out()), "not a regular file"},
        {"launcher /dev/zero", PackArgs("/dev/zero", id, Out()), "not a regular file"},
    };
    for (const auto &c : inputs) {
        SCOPED_TRACE(c.what);
        QFile::remove(Out());
        const ToolRun t = Pack(c.args);
        EXPECT_EQ(t.code, 2);
        EXPECT_TRUE(t.err.contains(QLatin1String(c.mention))) << t.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Out()));
    }
    // An identity far larger than any record's JSON.
    const QString big = dir.filePath(QStringLiteral("big.json"));
    // 2 MiB of blanks, far past any record's JSON, has to be refused by its size alone.
    ASSERT_TRUE(testutil::WriteFile(big, QByteArray(2 * 1024 * 1024, ' ')));
    r = Pack(PackArgs(launcher, big, Out()));
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("at most"))) << r.err.toStdString();

    // Outputs that are no regular files stay what they are.
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString &out : {QStringLiteral("/dev/null"), fifo, folder}) {
        SCOPED_TRACE(out.toStdString());
        // Taken before the run, so the checks below can prove that each path kept its kind.
        const QFileInfo before(out);
        const ToolRun t = Pack(PackArgs(launcher, id, out));
        EXPECT_EQ(t.code, 2);
        EXPECT_TRUE(t.err.contains(QStringLiteral("not a regular file"))) << t.err.toStdString();
        EXPECT_EQ(QFileInfo(out).isFile(), before.isFile());
        EXPECT_EQ(QFileInfo(out).isDir(), before.isDir());
    }
    // /dev/null is still a character device, so no rename replaced it with a regular file.
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // skin compile: the same rules for its input and output.
    r = Pack({QStringLiteral("skin"), QStringLiteral("compile"), QStringLiteral("/dev/zero"), Out()});
    EXPECT_EQ(r.code, 2);
    r = Pack({QStringLiteral("skin"), QStringLiteral("compile"), launcher, QStringLiteral("/dev/null")});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("not a regular file"))) << r.err.toStdString();
}

// A damaged skin is refused like `skin decompile` refuses it, unless the operator asks for what
// comes before the damage; the same for a skin whose tree would take too much memory.
TEST_F(PackTool, DamagedSkinsAreRefusedUnlessAskedFor)
{
    const QString id = WriteIdentity(identity);
    // sizeof of a string literal counts its terminator, so subtracting one keeps embedded NULs and
    // drops only the final one. This works only for array arguments, not pointers.
    const auto bytes = [](const auto &literal) { return QByteArray(literal, sizeof literal - 1); };
    const QByteArray good = bytes("TPF0\x06TuForm\x08MainForm\x00\x00");
    // Split literals keep "\x07" from absorbing the hex digit C and "\x09" from absorbing "abc".
    // The stream ends inside its last value.
    const QByteArray damagedBinary = bytes("TPF0\x06TuForm\x08MainForm\x07"
                                           "Caption\x06\x09"
                                           "abc");
    const QByteArray damagedText = "object MainForm: TuForm\n  Caption = 'x'\n  Width = )\nend\n";
    // About a megabyte of input whose 999,990 repeated 0x08 bytes would build a tree too large for
    // the tool's memory limit.
    QByteArray falses = bytes("TPF0\x06TuForm\x08MainForm\x01"
                              "P\x01");
    falses += QByteArray(999990, '\x08') + QByteArray(3, '\0');
    const struct {
        const char *what;
        QByteArray skin;
        const char *reason;
        // When true, --allow-damaged-skin packs what comes before the damage and warns. The text
        // without a root has nothing to keep, so it stays refused.
        bool packsWhenAsked;
    } cases[] = {
        {"binary cut short", damagedBinary, "damaged component stream", true},
        {"text with an error", damagedText, "line 3", true},
        {"999,990 false values", falses, "MiB of memory", true},
        {"text without a root", QByteArray("nothing here"), "line 1", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString skin = dir.filePath(QStringLiteral("skin"));
        ASSERT_TRUE(testutil::WriteFile(skin, c.skin));
        QFile::remove(Out());
        const ToolRun refused = Pack(PackArgs(launcher, id, Out(), {QStringLiteral("--skin"), skin}));
        EXPECT_EQ(refused.code, 2);
        EXPECT_TRUE(refused.err.contains(QLatin1String(c.reason))) << refused.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Out()));
        const ToolRun asked = Pack(
            PackArgs(launcher, id, Out(), {QStringLiteral("--skin"), skin, QStringLiteral("--allow-damaged-skin")}));
        EXPECT_EQ(asked.code, c.packsWhenAsked ? 0 : 2) << asked.err.toStdString();
        if (c.packsWhenAsked) {
            EXPECT_TRUE(asked.err.contains(QStringLiteral("warning"))) << asked.err.toStdString();
        }
    }
    // The undamaged skin packs without the flag, so the refusals above come from the damage alone.
    const QString skin = dir.filePath(QStringLiteral("good.bin"));
    ASSERT_TRUE(testutil::WriteFile(skin, good));
    EXPECT_EQ(Pack(PackArgs(launcher, id, Out(), {QStringLiteral("--skin"), skin})).code, 0);
}

// A key written twice: QJsonDocument would keep the last value silently.
TEST_F(PackTool, RepeatedIdentityKeyIsRefusedByName)
{
    QByteArray json = QJsonDocument(identity).toJson();
    // A second sTitle is inserted right after the opening brace, ahead of the original one.
    json.insert(json.indexOf('{') + 1, "\n  \"sTitle\": \"first\",");
    const ToolRun r = Pack(PackArgs(launcher, WriteIdentity(json), Out()));
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("\"sTitle\" appears more than once"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("line "))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Out()));

    // Escapes count: "s\u0054itle" is sTitle too.
    QByteArray escaped = QJsonDocument(identity).toJson();
    escaped.insert(escaped.indexOf('{') + 1, "\n  \"s\\u0054itle\": \"first\",");
    EXPECT_EQ(Pack(PackArgs(launcher, WriteIdentity(escaped), Out())).code, 2);
    // A value equal to a key's name is no key.
    QJsonObject valueLikeKey = identity;
    // Only keys are checked for repeats; a string value equal to a key name is accepted.
    valueLikeKey[QStringLiteral("sReserved1")] = QStringLiteral("sTitle");
    EXPECT_EQ(Pack(PackArgs(launcher, WriteIdentity(valueLikeKey), Out())).code, 0);
}

// An operator who asks gets every command, on standard output and with success; a wrong command
// line gets the same list as an error.
TEST(PackToolHelp, HelpListsEveryCommandOnStandardOutput)
{
    // Each entry must appear somewhere in the help text; the two decode commands must also appear
    // with the program's name.
    const QStringList commands{"identity-template", "--explain",      "pack --launcher", "inspect",
                               "skin compile",      "skin decompile", "decode-start",    "decode-env"};
    for (const QString &flag : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const ToolRun r = Pack({flag});
        EXPECT_EQ(r.code, 0) << flag.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        for (const QString &c : commands)
            EXPECT_TRUE(r.out.contains(c)) << c.toStdString() << " missing from:\n" << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("vantor-pack decode-start")));
        EXPECT_TRUE(r.out.contains(QStringLiteral("vantor-pack decode-env")));
    }
    // No arguments, an unknown command and an unknown option all exit 2. They print nothing on
    // standard output and the help list on standard error.
    for (const QStringList &wrong : {QStringList{}, QStringList{QStringLiteral("frobnicate")},
                                     QStringList{QStringLiteral("identity-template"), QStringLiteral("--nope")}}) {
        const ToolRun r = Pack(wrong);
        EXPECT_EQ(r.code, 2) << wrong.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains(QStringLiteral("vantor-pack decode-env"))) << r.err.toStdString();
    }
}

TEST(PackToolHelp, ExplainGivesEveryFieldItsMeaningAndSize)
{
    const ToolRun r = Pack({QStringLiteral("identity-template"), QStringLiteral("--explain")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // One non-empty line per record field, in the order of kRecordFields.
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), qsizetype(vantor::kRecordFields.size())) << r.out.toStdString();
    for (size_t i = 0; i < vantor::kRecordFields.size(); ++i) {
        const vantor::RecordField &f = vantor::kRecordFields[i];
        const QString &line = lines[qsizetype(i)];
        EXPECT_TRUE(line.startsWith(QLatin1String(f.name) + QStringLiteral(" ("))) << line.toStdString();
        // Integers are marked "(integer)", text fields show their byte capacity.
        const QString kind =
            f.number ? QStringLiteral("(integer)") : QStringLiteral("at most %1 bytes").arg(f.capacity);
        EXPECT_TRUE(line.contains(kind)) << line.toStdString();
        // a meaning of some words after the kind
        EXPECT_GT(line.mid(line.indexOf(QStringLiteral("): ")) + 3).trimmed().size(), 10) << line.toStdString();
    }
}

// An address the launcher would fetch from is refused unless it is an absolute http(s) address,
// naming the field, before anything is written.
TEST_F(PackTool, ServerListAddressesMustBeAbsoluteHttpAddresses)
{
    // "local" is accepted only in ServerListURL, and an empty value in any field. Scheme case does
    // not matter, but a leading blank or a malformed scheme does.
    const struct {
        const char *field;
        const char *value;
        bool accepted;
    } cases[] = {
        {"ServerListURL", "htp:/127.0.0.1/modinfo.json", false},
        {"ServerListURL", "http:/127.0.0.1/modinfo.json", false},
        {"ServerListURL", "127.0.0.1:8080/modinfo.json", false},
        {"ServerListURL", "ftp://127.0.0.1/modinfo.json", false},
        {"ServerListURL", "file:///srv/modinfo.json", false},
        {"ServerListURL", " http://127.0.0.1/modinfo.json", false},
        {"ServerListURL", "http://", false},
        {"ServerListURL2", "local", false},
        {"ServerListURL3", "htp://127.0.0.1/backup.json", false},
        {"ServerListURL", "local", true},
        {"ServerListURL", "", true},
        {"ServerListURL", "http://127.0.0.1:8080/modinfo.json", true},
        {"ServerListURL", "HTTPS://files.example/a/modinfo.json?v=2", true},
        {"ServerListURL2", "", true},
        {"ServerListURL3", "https://127.0.0.1/backup2/modinfo.json", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = '" + c.value + "'");
        QJsonObject id = identity;
        id[QLatin1String(c.field)] = QString::fromUtf8(c.value);
        QFile::remove(Out());
        const ToolRun r = Pack(PackArgs(launcher, WriteIdentity(id), Out()));
        // Accepted values only need a successful pack; the refusal checks below apply to the rest.
        if (c.accepted) {
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            continue;
        }
        EXPECT_EQ(r.code, 2);
        EXPECT_FALSE(QFileInfo::exists(Out()));
        // The message names the field and quotes the value exactly as given.
        EXPECT_TRUE(r.err.contains(QLatin1String(c.field) + QStringLiteral(": \"") + QString::fromUtf8(c.value) +
                                   QStringLiteral("\" is not an absolute http(s) address")))
            << r.err.toStdString();
    }
}
