// Version information of files: PE version resources (the game's executables) and the version note
// of our own programs.
#include "common/testutil.h"
#include "install/fileversion.h"
#include "install/peversion.h"
#include "peversionfixture.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantor;

namespace {

// Wraps the bytes in a read-only QBuffer, so no file is needed. A result with no value means no
// version information was found.
std::optional<QMap<QString, QString>> Read(const QByteArray &image)
{
    QBuffer b;
    b.setData(image);
    b.open(QIODevice::ReadOnly);
    return ReadPeVersionStrings(b);
}

// Covers PE32 and PE32+ images, a table key in upper-case hex, and Chinese values under language
// 0x0409 with code page 0x04E4. The values are stored as UTF-16 in the resource, so they come back
// unchanged whatever the code page.
TEST(PeVersion, StringsOfTheFirstTranslation)
{
    fixture::PeVersion plain;
    fixture::PeVersion plus;
    plus.pe32plus = true;
    fixture::PeVersion upperKey;
    upperKey.tableKey = QStringLiteral("080404B0"); // tables are found whatever the case of their key
    fixture::PeVersion chinese;
    chinese.strings = {{QStringLiteral("FileDescription"), QStringLiteral("游戏登陆器")},
                       {QStringLiteral("FileVersion"), QStringLiteral("1.0.0.9")},
                       {QStringLiteral("CompanyName"), QStringLiteral("凡陀")}};
    chinese.language = 0x0409;
    chinese.codePage = 0x04E4;
    for (const fixture::PeVersion &v : {plain, plus, upperKey, chinese}) {
        const auto strings = Read(fixture::PeImage(v));
        ASSERT_TRUE(strings);
        for (const auto &[key, value] : v.strings)
            EXPECT_EQ(strings->value(key), value) << key.toStdString();
    }
}

// A missing Translation, a missing resource directory, a lone "MZ" or 4096 zero bytes all give no
// result. A Translation naming a table the file lacks gives an empty map instead.
TEST(PeVersion, NoVersionInformation)
{
    fixture::PeVersion noTranslation;
    noTranslation.translation = false;
    fixture::PeVersion otherTable; // the translation names a table the file does not have
    otherTable.tableKey = QStringLiteral("040904b0");
    fixture::PeVersion noResource;
    noResource.withResource = false;

    EXPECT_FALSE(Read(fixture::PeImage(noTranslation)));
    const auto other = Read(fixture::PeImage(otherTable));
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->isEmpty());
    EXPECT_FALSE(Read(fixture::PeImage(noResource)));
    EXPECT_FALSE(Read(QByteArray("MZ")));
    EXPECT_FALSE(Read(QByteArray(4096, '\0')));
}

// The fixture image and the built programs are read the same way. The stub and the launcher carry
// descriptions, vantor-pack carries none, and a missing file also yields an empty string.
TEST(FileVersion, PeFilesAndOurOwnPrograms)
{
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("client.exe"));
    testutil::WriteFile(exe, fixture::PeImage(fixture::PeVersion{}));
    EXPECT_EQ(GetFileDescription(exe), QStringLiteral("game Module"));
    EXPECT_EQ(GetFileVersionStr(exe), QStringLiteral("1.0.0.1"));

    const QString stub = testutil::BinDir() + QStringLiteral("/vantor-game-stub");
    EXPECT_EQ(GetFileDescription(stub), QStringLiteral("game Module"));
    EXPECT_FALSE(GetFileVersionStr(stub).isEmpty());
    const QString launcher = testutil::BinDir() + QStringLiteral("/vantor-launcher");
    EXPECT_EQ(GetFileDescription(launcher), QStringView(kLauncherFileDescription));

    EXPECT_EQ(GetFileDescription(testutil::BinDir() + QStringLiteral("/vantor-pack")), QString());
    EXPECT_EQ(GetFileDescription(dir.filePath(QStringLiteral("missing.exe"))), QString());
}

} // namespace
