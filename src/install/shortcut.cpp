#include "install/shortcut.h"

#include "base/trace.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>

namespace vantor {

namespace {
// A desktop entry string value: backslash, line breaks and tabs escaped.
QString EntryString(const QString &s)
{
    QString out;
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One quoted argument of an Exec line: inside double quotes, '"', '`', '$' and '\' take a
// backslash, and '%' is doubled (field codes); then the whole value is escaped as a string.
QString ExecArgument(const QString &arg)
{
    QString quoted;
    for (QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

constexpr int kIconSize = 256;
constexpr char kGenericIcon[] = "applications-games";

// The application's window icon as a PNG in the user's icon folder; its path, or empty when there
// is no icon (or no GUI) or it cannot be written. Rewritten at every call: the file is ours.
QString WriteIcon(const QString &baseName)
{
    if (!qGuiApp || QGuiApplication::windowIcon().isNull())
        return QString();
    const QImage source = QGuiApplication::windowIcon().pixmap(QSize(kIconSize, kIconSize)).toImage();
    if (source.isNull())
        return QString();
    // The icon theme's folder for this size holds square pictures of exactly that size.
    QImage icon(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    const QImage scaled = source.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter(&icon).drawImage((kIconSize - scaled.width()) / 2, (kIconSize - scaled.height()) / 2, scaled);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/icons/hicolor/%1x%1/apps").arg(kIconSize);
    const QString path = folder + QLatin1Char('/') + baseName + QStringLiteral(".png");
    QDir().mkpath(folder);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !icon.save(&f, "PNG") || !f.commit()) {
        Trace(QStringLiteral("创建快捷方式图标失败 %1 %2").arg(path, f.errorString()));
        return QString();
    }
    return path;
}

// Writes one entry unless a file (or a link) of that name is there. True when written.
bool WriteEntry(const QString &link, const QByteArray &text, QFileDevice::Permissions permissions)
{
    if (QFileInfo::exists(link) || QFileInfo(link).isSymLink())
        return false; // left as it is, whatever it points to
    QDir().mkpath(QFileInfo(link).absolutePath());
    QSaveFile f(link);
    if (!f.open(QIODevice::WriteOnly)) {
        Trace(QStringLiteral("创建快捷方式失败 %1 %2").arg(link, f.errorString()));
        return false;
    }
    f.setPermissions(permissions);
    if (f.write(text) != text.size() || !f.commit()) {
        Trace(QStringLiteral("创建快捷方式失败 %1 %2").arg(link, f.errorString()));
        return false;
    }
    return true;
}
} // namespace

QString GetShellFolder(const QString &Name)
{
    if (Name.compare(QLatin1String("Desktop"), Qt::CaseInsensitive) != 0)
        return QString();
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString ShortcutFileName(const QString &Title)
{
    QString name = Title;
    for (QChar &c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_") + name;
    return name + QStringLiteral(".desktop");
}

QByteArray DesktopEntryText(const QString &Target, const QString &Title, const QString &Icon)
{
    const QString folder = QFileInfo(Target).absolutePath();
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Version=1.0\n"
                                        "Name=%1\n"
                                        "Comment=%1\n"
                                        "Exec=%2\n"
                                        "Path=%3\n"
                                        "Icon=%4\n"
                                        "Terminal=false\n"
                                        "Categories=Game;\n")
                             .arg(EntryString(Title), EntryString(ExecArgument(Target)), EntryString(folder),
                                  EntryString(Icon.isEmpty() ? QLatin1String(kGenericIcon) : Icon));
    return text.toUtf8();
}

bool CreateDesktopShortcut(const QString &Target, const QString &Title, const QString &desktopFolder)
{
    const QString folder = desktopFolder.isEmpty() ? GetShellFolder(QStringLiteral("Desktop")) : desktopFolder;
    const QString fileName = ShortcutFileName(Title);
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    const QString desktopLink = folder.isEmpty() ? QString() : QDir(folder).filePath(fileName);
    const QString menuLink = applications.isEmpty() ? QString() : QDir(applications).filePath(fileName);
    auto absent = [](const QString &link) {
        return !link.isEmpty() && !QFileInfo::exists(link) && !QFileInfo(link).isSymLink();
    };
    if (!absent(desktopLink) && !absent(menuLink))
        return false;
    const QByteArray text = DesktopEntryText(Target, Title, WriteIcon(fileName.chopped(int(qstrlen(".desktop")))));
    // The applications folder's entry is read by the menu; desktops start only entries on the
    // desktop that are marked executable.
    if (absent(menuLink))
        WriteEntry(menuLink, text,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (!absent(desktopLink))
        return false;
    return WriteEntry(desktopLink, text,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                          QFileDevice::ExeOther);
}

} // namespace vantor
