/*
 * Keeps an INI file in memory as its lines in file order: Load parses each line once, reads search
 * those lines, writes change or insert lines, and Flush rebuilds the text. On Flush, key lines are
 * rewritten as key=value, and every other line goes back as it was read.
 */
#include "base/inifile.h"

#include "platform/codepage.h"
#include "platform/wholefile.h"

#include <QFile>
#include <QFileInfo>

namespace vantor {
namespace {
bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
constexpr qint64 kMaxIniBytes = 4 * 1024 * 1024; // settings files are tiny; refuse to slurp junk
} // namespace

TIniFile::TIniFile(QString path) : FPath(std::move(path))
{
    Load();
}

bool TIniFile::Exists() const
{
    return FExists;
}

void TIniFile::Load()
{
    FLines.clear();
    QFile f(FPath);
    // A missing or unreadable file leaves no lines, so every read gives its default and the first
    // write starts a new file.
    FExists = QFileInfo(FPath).isFile();
    if (!FExists || !f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.read(kMaxIniBytes);
    QString text = platform::FromAnsi(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QString section;
    const QStringList rows = text.split(QLatin1Char('\n'));
    for (int i = 0; i < rows.size(); ++i) {
        QString raw = rows[i];
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        // Text ending in a newline splits into one more empty row; keeping it would add a blank
        // line at each Flush.
        if (i == rows.size() - 1 && raw.isEmpty())
            break; // trailing newline
        Line line;
        line.raw = raw;
        const QString t = raw.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            section = t.mid(1, t.size() - 2).trimmed();
            line.isSection = true;
            line.section = section;
        } else if (!t.startsWith(QLatin1Char(';')) && !t.startsWith(QLatin1Char('#')) && t.contains(QLatin1Char('='))) {
            const int eq = t.indexOf(QLatin1Char('='));
            line.section = section;
            line.key = t.left(eq).trimmed();
            line.value = t.mid(eq + 1).trimmed();
            if (line.key.isEmpty())
                line.key.clear();
        }
        FLines.push_back(std::move(line));
    }
}

int TIniFile::FindKey(const QString &section, const QString &key) const
{
    // The first matching line wins, so of duplicate keys only the first is read or replaced.
    for (size_t i = 0; i < FLines.size(); ++i)
        if (!FLines[i].key.isEmpty() && SameName(FLines[i].section, section) && SameName(FLines[i].key, key))
            return int(i);
    return -1;
}

int TIniFile::FindSectionEnd(const QString &section) const
{
    int end = -1;
    bool inside = false;
    for (size_t i = 0; i < FLines.size(); ++i) {
        if (FLines[i].isSection) {
            inside = SameName(FLines[i].section, section);
            if (inside)
                end = int(i) + 1;
            continue;
        }
        // Blank lines do not move the end, so a new key goes after the section's last entry and
        // before the blanks that follow it; with a repeated header, its last occurrence counts.
        if (inside && !FLines[i].raw.trimmed().isEmpty())
            end = int(i) + 1;
    }
    return end;
}

std::optional<QString> TIniFile::Value(const QString &section, const QString &key) const
{
    const int i = FindKey(section, key);
    if (i < 0)
        return std::nullopt;
    return FLines[size_t(i)].value;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    return Value(section, key).value_or(def);
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    const auto v = Value(section, key);
    if (!v)
        return def;
    bool ok = false;
    const int n = v->toInt(&ok, 10);
    return ok ? n : def;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    // The default is passed as 1 or 0, so a value that is not an integer still reads as def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // Keys and values are single-line by nature of the format.
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int i = FindKey(section, key);
    if (i >= 0) {
        FLines[size_t(i)].value = clean;
        // The raw text is dropped because Flush rebuilds key lines from key and value; the key
        // keeps its stored spelling.
        FLines[size_t(i)].raw.clear();
        return;
    }
    Line line;
    line.section = section;
    line.key = key;
    line.value = clean;
    int end = FindSectionEnd(section);
    if (end < 0) {
        // A new section header is appended after one blank line, unless there are no lines or the
        // last one is already blank.
        if (!FLines.empty() && !FLines.back().raw.trimmed().isEmpty())
            FLines.push_back(Line{});
        Line head;
        head.isSection = true;
        head.section = section;
        head.raw = QLatin1Char('[') + section + QLatin1Char(']');
        FLines.push_back(head);
        end = int(FLines.size());
    }
    FLines.insert(FLines.begin() + end, std::move(line));
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::Flush()
{
    QString text;
    for (const Line &l : FLines) {
        text += l.key.isEmpty() ? l.raw : l.key + QLatin1Char('=') + l.value;
        // Every line ends in CRLF, whatever ending the file had.
        text += QStringLiteral("\r\n");
    }
    if (!platform::WriteFileWhole(FPath, platform::ToAnsi(text)))
        return false;
    // Set only after a successful write, so Exists() keeps reporting false for a file never
    // written.
    FExists = true;
    return true;
}

} // namespace vantor
