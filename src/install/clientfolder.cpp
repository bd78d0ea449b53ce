/*
 * Works out where the game client lives and prepares it. GatherOwnFileInfo describes the running
 * launcher. DecideClientFolder uses that description to pick the client folder, reading and, when
 * needed, rewriting the machine registry value for the channel. PlaceLauncher and EnsureGameExe
 * then act on the chosen folder, judging files by the version information that the file-version
 * helpers read. Folder strings are kept with a trailing '/', and every concatenation below relies
 * on it.
 */
#include "install/clientfolder.h"

#include "base/trace.h"
#include "install/fileversion.h"
#include "platform/codepage.h"
#include "platform/fileops.h"
#include "platform/registry.h"

#include <QDir>
#include <QFileInfo>

namespace vantor {

namespace {
// Appends '/' unless the string is empty or already ends in one, so an empty registry value stays
// empty and fails the isEmpty test later on.
QString WithSeparator(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}
} // namespace

bool IsClientFolder(const QString &Folder)
{
    return QFileInfo(Folder + QStringLiteral("mod_launcher")).isDir() &&
           QFileInfo(Folder + QStringLiteral("mod_vesk")).isDir() &&
           QFileInfo(Folder + QStringLiteral("libcocos2d.dll")).isFile();
}

int CompareVersion(const QString &A, const QString &B)
{
    const QStringList a = A.split(QLatin1Char('.'));
    const QStringList b = B.split(QLatin1Char('.'));
    // Unequal part counts are not compared at all: "1.2" against "1.2.0" gives -2, which
    // PlaceLauncher treats like any result other than 1, so the copy is not updated.
    if (a.size() != b.size())
        return -2;
    auto part = [](const QString &s) {
        bool ok = false;
        const int v = s.toInt(&ok);
        // Example: "1.10" against "1.9" compares 1 with 1, then 10 with 9, and returns 1. A part
        // such as "3a" or an empty part becomes -1 and loses to any number.
        return ok ? v : -1;
    };
    for (qsizetype i = 0; i < a.size(); ++i) {
        const int x = part(a[i]), y = part(b[i]);
        if (x > y)
            return 1;
        if (x < y)
            return -1;
    }
    return 0;
}

void ListFiles(QStringList &List, const QString &Pattern)
{
    List.clear();
    const QFileInfo pattern(Pattern);
    const QDir dir(pattern.path());
    if (!dir.exists())
        return;
    const QFileInfoList files =
        dir.entryInfoList({pattern.fileName()}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo &f : files)
        List.append(f.filePath());
}

bool ReadRegPath(const QString &Key, const QString &Name, QString &Value, const QString &registryFile)
{
    platform::Registry reg(platform::RegistryRoot::LocalMachine, registryFile);
    Value = reg.ReadString(Key, Name).trimmed();
    Trace(QStringLiteral("读取注册表路径 %1 %2 (%3)").arg(Key, Name, Value));
    return !Value.isEmpty();
}

bool WriteRegPath(const QString &Key, const QString &Name, const QString &Value, const QString &registryFile)
{
    platform::Registry reg(platform::RegistryRoot::LocalMachine, registryFile);
    const bool ok = reg.WriteString(Key, Name, Value);
    Trace(QStringLiteral("写入注册表路径 %1 %2 (%3)").arg(Key, Name, Value));
    return ok;
}

QString LauncherCopyName(const QString &sAppName)
{
    // The limit is measured in ANSI bytes, not characters, because a double-byte character takes
    // two of the 24 bytes.
    QByteArray bytes = platform::ToAnsi(sAppName + QStringLiteral(".exe"));
    if (bytes.size() <= clientfolder::kMaxCopyNameBytes)
        return platform::FromAnsi(bytes);
    bytes.truncate(clientfolder::kMaxCopyNameBytes);
    QString name = platform::FromAnsi(bytes);
    // Cutting at byte 24 can split a double-byte character; the lone lead byte then decodes to
    // U+FFFD at the end, and that character is dropped.
    if (name.endsWith(QChar(QChar::ReplacementCharacter)))
        name.chop(1); // half of a double-byte character
    return name;
}

TOwnFileInfo GatherOwnFileInfo(const QString &ownPath)
{
    const QFileInfo f(ownPath);
    TOwnFileInfo own;
    own.Folder = WithSeparator(f.absolutePath());
    own.FileName = f.fileName();
    own.Version = GetFileVersionStr(ownPath);
    return own;
}

QString DecideClientFolder(const TInstallContext &ctx, const TOwnFileInfo &own, bool *inClient)
{
    // Running from inside a client folder settles the matter at once: the registry is neither read
    // nor written.
    if (IsClientFolder(own.Folder)) {
        *inClient = true;
        Trace(QStringLiteral("当前路径是游戏客户端 当前文件名(%1) 当前路径(%2)").arg(own.FileName, own.Folder));
        return own.Folder;
    }
    *inClient = false;
    Trace(QStringLiteral("当前路径不是游戏客户端 当前文件名(%1) 当前路径(%2)").arg(own.FileName, own.Folder));
    const QString key = QLatin1String(clientfolder::kRegistryKey);
    // The value name is the prefix plus the channel; for example, channel 3 reads "Path3" under
    // kRegistryKey.
    const QString name = QLatin1String(clientfolder::kRegistryValuePrefix) + QString::number(ctx.Channel);
    QString path;
    ReadRegPath(key, name, path, ctx.RegistryFile);
    path = WithSeparator(path);
    // A missing value and a remembered folder that no longer exists both fall back to a fresh
    // default folder, whose path then overwrites the registry value.
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        Trace(QStringLiteral("目录不存在 %1").arg(path));
        path = own.Folder + QLatin1String(clientfolder::kDefaultFolderPrefix) + QString::number(ctx.Channel) +
               QLatin1Char('/');
        QDir().mkpath(path);
        Trace(QStringLiteral("创建目录 %1").arg(path));
        if (!WriteRegPath(key, name, path, ctx.RegistryFile))
            Trace(QStringLiteral("写入注册表失败 %1").arg(name));
    }
    return path;
}

void PlaceLauncher(const TInstallContext &ctx, const TOwnFileInfo &own, const QString &ClientPath)
{
    Trace(QStringLiteral("当前登陆器版本信息 %1").arg(own.Version));
    const QString copy = ClientPath + LauncherCopyName(ctx.AppName);
    const QString self = own.Folder + own.FileName;
    QString error;
    if (QFileInfo::exists(copy)) {
        const QString d = GetFileDescription(copy);
        const QString v = GetFileVersionStr(copy);
        const int c = CompareVersion(own.Version, v);
        Trace(QStringLiteral("登陆器文件信息 %1 %2 %3").arg(d, v).arg(c));
        // The copy is replaced when its description is not the launcher's, or when the running
        // launcher is strictly newer. An equal, older or incomparable (-2) version keeps the
        // existing copy.
        if (d != QStringView(kLauncherFileDescription) || c == 1) {
            Trace(QStringLiteral("更新登陆器文件"));
            if (!platform::CopyFileReplace(self, copy, &error))
                Trace(QStringLiteral("复制失败 %1 %2").arg(copy, error));
        } else {
            Trace(QStringLiteral("无需更新登陆器文件"));
        }
        return;
    }
    Trace(QStringLiteral("复制登陆器文件"));
    if (!platform::CopyFileReplace(self, copy, &error))
        Trace(QStringLiteral("复制失败 %1 %2").arg(copy, error));
}

void EnsureGameExe(const QString &ClientPath)
{
    const QString game = ClientPath + QLatin1String(clientfolder::kGameExe);
    // The check uses the description, not just existence, so a Game.exe that is some other program
    // is overwritten.
    if (QFileInfo::exists(game) && GetFileDescription(game) == QLatin1String(kGameFileDescription))
        return;
    QStringList files;
    ListFiles(files, ClientPath + QStringLiteral("*.exe"));
    for (int i = 0; i < files.size(); ++i) {
        const QString &path = files[i];
        // Files without readable version information get empty fields and never match.
        const TFileVersionInfo info = ReadFileVersionInfo(path).value_or(TFileVersionInfo{});
        // The trace shows the path in lower case; the copy uses it as it is (names are
        // case-sensitive here).
        Trace(QStringLiteral("%1  %2  %3  %4").arg(i).arg(info.FileDescription, info.FileVersion, path.toLower()));
        if (info.FileDescription == QLatin1String(kGameFileDescription)) {
            QString error;
            if (!platform::CopyFileReplace(path, game, &error))
                Trace(QStringLiteral("复制失败 %1 %2").arg(game, error));
            Trace(QStringLiteral("备份游戏主程序  %1 复制到 %2").arg(path.toLower(), game));
            // Stops at the first match in the file system's unsorted order, after trying the copy,
            // whether or not the copy succeeded.
            return;
        }
    }
}

} // namespace vantor
