// The optional update members of the mod info: the "updates" entries and the self-update values.
#include "base/trace.h"
#include "catalogue/serverinfo.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace vantor;

namespace {

// The members text is pasted after the modData array inside the outer object, so it must start
// with a comma. The one modData entry keeps the document from being refused, as the last test
// shows happens without it.
QString ModInfo(const QString &members)
{
    return QStringLiteral(R"({"modData":[{"srvlist":"http://a/s.json"}]%1})").arg(members);
}

// Trace lines written while `load` runs.
QStringList TracedWhile(const std::function<void()> &load)
{
    // The folder is removed when the function returns, so the file is read before that. When the
    // file cannot be opened, the result is an empty list.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("trace.log"));
    qputenv("VANTOR_TRACE", QFile::encodeName(file));
    ReloadTraceTarget();
    load();
    qunsetenv("VANTOR_TRACE");
    ReloadTraceTarget();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Keeps only the lines that contain "[Error]", cut so they start at that marker. This lets the
// expected lines be compared without whatever comes before it in each trace line.
QStringList ErrorLines(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        if (l.contains(QLatin1String("[Error]")))
            out << l.mid(l.indexOf(QLatin1String("[Error]")));
    return out;
}

TEST(UpdateEntries, EveryMemberOfAnEntryIsRead)
{
    TServerInfo info;
    info.LoadModInfoFromJSONString(ModInfo(QStringLiteral(R"(,"updates":[
        {"url":"http://h/a.dat","code":"0123456789abcdef0123456789ABCDEF","zip":true,"fileName":"a.dat",
         "path":"$\\Data","kind":4,"downType":1,"enable":false},
        {"url":"http://h/b.dat","fileName":"b.dat"}])")));
    ASSERT_EQ(info.FileCount(), 2);
    const TUpdateEntry a = info.UpdateItems().GetItem(0)->Entry();
    EXPECT_EQ(a.Url, QStringLiteral("http://h/a.dat"));
    EXPECT_EQ(a.Code, QStringLiteral("0123456789abcdef0123456789ABCDEF"));
    EXPECT_TRUE(a.Zip);
    EXPECT_EQ(a.FileName, QStringLiteral("a.dat"));
    EXPECT_EQ(a.Path, QStringLiteral("$\\Data"));
    // kind 4 reads as dkAlbum and downType 1 reads as dtBackground. The disabled entry a still
    // counts as the one background file, and entry b is the one system file.
    EXPECT_EQ(a.UPKind, dkAlbum);
    EXPECT_EQ(a.DownType, dtBackground);
    EXPECT_FALSE(a.Enable);
    // Missing members keep the defaults: plain HTTP, a system file, enabled.
    const TUpdateEntry b = info.UpdateEntries().at(1);
    EXPECT_EQ(b.UPKind, dkHttp);
    EXPECT_EQ(b.DownType, dtSystem);
    EXPECT_TRUE(b.Enable);
    EXPECT_FALSE(b.Zip);
    EXPECT_EQ(info.SysFileCount(), 1);
    EXPECT_EQ(info.BgFileCount(), 1);
}

TEST(UpdateEntries, WrongTypesAreIgnoredWithAnErrorLine)
{
    TServerInfo info;
    // The errors come first for the self-update members, then for updates in element order. Within
    // an entry they follow the order url, zip, kind, downType, enable. The string "1", the number
    // 1.5 and the number 1 are all refused as the wrong kind.
    const QStringList errors = ErrorLines(TracedWhile([&] {
        info.LoadModInfoFromJSONString(ModInfo(QStringLiteral(R"(,"updates":[
            {"url":7,"fileName":"a","kind":"1","downType":1.5,"zip":1,"enable":"no"},
            "not an object",
            {"fileName":"b","kind":9,"downType":-1}],
            "LoginVerURL":"http://h/L.exe","LoginVerFile":["L.exe"],"LoginVerMD5":"ABC",
            "LoginVerKind":2,"LoginVerZip":"true")")));
    }));
    ASSERT_EQ(info.FileCount(), 2) << "the element that is not an object is skipped";
    const TUpdateEntry a = info.UpdateEntries().at(0);
    EXPECT_TRUE(a.Url.isEmpty());
    EXPECT_EQ(a.FileName, QStringLiteral("a"));
    EXPECT_EQ(a.UPKind, dkHttp);
    EXPECT_EQ(a.DownType, dtSystem);
    EXPECT_FALSE(a.Zip);
    EXPECT_TRUE(a.Enable);
    // Whole numbers outside the named values are kept: such an entry gets no tool and no flow.
    const TUpdateEntry b = info.UpdateEntries().at(1);
    // The out-of-range values survive as their plain numbers, so code that switches on these enums
    // can meet values outside the named ones.
    EXPECT_EQ(int(b.UPKind), 9);
    EXPECT_EQ(int(b.DownType), -1);
    // Only entry a, left with the default system type, falls into one of the three counts; entry b
    // falls into none of them.
    EXPECT_EQ(info.SysFileCount() + info.BgFileCount() + info.DownIfNeedFileCount(), 1);

    const TSelfUpdateEntry self = info.SelfUpdateEntry();
    EXPECT_EQ(self.LoginVerURL, QStringLiteral("http://h/L.exe"));
    EXPECT_TRUE(self.LoginVerFile.isEmpty());
    EXPECT_EQ(self.LoginVerMD5, QStringLiteral("ABC"));
    // LoginVerKind 2 reads as dt360NetDisk. LoginVerFile, given as an array, and LoginVerZip,
    // given as the string "true", stay at their defaults.
    EXPECT_EQ(self.LoginVerKind, dt360NetDisk);
    EXPECT_FALSE(self.LoginVerZip);

    EXPECT_EQ(errors, (QStringList{
                          "[Error] LoginVerFile: not a string, ignored",
                          "[Error] LoginVerZip: not true or false, ignored",
                          "[Error] updates[0].url: not a string, ignored",
                          "[Error] updates[0].zip: not true or false, ignored",
                          "[Error] updates[0].kind: not a whole number, ignored",
                          "[Error] updates[0].downType: not a whole number, ignored",
                          "[Error] updates[0].enable: not true or false, ignored",
                          "[Error] updates[1]: not an object, skipped",
                      }));
}

TEST(UpdateEntries, UpdatesThatAreNotAnArrayAddNothing)
{
    TServerInfo info;
    const QStringList errors = ErrorLines(
        TracedWhile([&] { info.LoadModInfoFromJSONString(ModInfo(QStringLiteral(R"(,"updates":{"url":"x"})"))); }));
    EXPECT_EQ(info.FileCount(), 0);
    EXPECT_EQ(errors, QStringList{QStringLiteral("[Error] updates: not an array, ignored")});
}

TEST(UpdateEntries, RetrievalReloadReplacesTheEntriesAndARejectedDocumentAddsNone)
{
    TServerInfo info;
    const QString doc = ModInfo(QStringLiteral(R"(,"updates":[{"fileName":"a"}],"LoginVerURL":"http://h/L")"));
    info.LoadModInfoFromJSONString(doc);
    info.Clear(); // as the retrieval does before each load
    // Without the Clear before it, this second load would add the same entry again and FileCount
    // would be 2.
    info.LoadModInfoFromJSONString(doc);
    EXPECT_EQ(info.FileCount(), 1);
    // The self-update values are like the catalogue's other properties: Clear keeps them.
    EXPECT_EQ(info.LoginVerURL(), QStringLiteral("http://h/L"));

    TServerInfo rejected;
    // Without modData the document is refused, and its updates array adds nothing.
    EXPECT_FALSE(rejected.LoadModInfoFromJSONString(QStringLiteral(R"({"updates":[{"fileName":"a"}]})")).Ok());
    EXPECT_EQ(rejected.FileCount(), 0);
}

} // namespace
