#pragma once
// A small INI ("profile") file in the ANSI code page: [section] and key=value lines.
// Lines it does not understand (comments, blanks, other sections) are kept as they stand when the
// file is written back, and writing replaces the file atomically, so a failed write loses nothing.
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vantor {

class TIniFile {
public:
    explicit TIniFile(QString path);

    bool Exists() const;
    // Missing section or key: nullopt. Section and key names compare without regard to case.
    std::optional<QString> Value(const QString &section, const QString &key) const;
    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    // A value that is not a decimal integer reads as `def`.
    int ReadInteger(const QString &section, const QString &key, int def) const;
    // Any non-zero integer is true; a value that is not an integer reads as `def`.
    bool ReadBool(const QString &section, const QString &key, bool def) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value); // "1" / "0"

    // Writes the buffered lines back. False when the file cannot be written.
    bool Flush();

    const QString &Path() const { return FPath; }

private:
    struct Line {
        QString raw;     // verbatim text for lines that are not key=value
        QString section; // section this line belongs to (for key lines)
        QString key;     // empty: not a key line
        QString value;
        bool isSection = false;
    };
    void Load();
    int FindKey(const QString &section, const QString &key) const;
    int FindSectionEnd(const QString &section) const; // index after the section's last line, -1 if absent

    QString FPath;
    bool FExists = false;
    std::vector<Line> FLines;
};

} // namespace vantor
