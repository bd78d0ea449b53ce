#pragma once
// The toolkit's text form of a component stream:
//
//   object Name: TClass            (or "inherited" / "inline"; " [N]" adds a child position)
//     Prop = 12                     integers ($hex accepted), floats (suffix s/c/d: single,
//     Font.Name = 'Tahoma'          currency, date), strings ('...' with #NNN characters and
//     Caption = 'a'#13#10'b' +        "+" continuation lines), identifiers, True/False/nil/Null,
//       'next line'                 sets [a, b], lists ( ... ), binary {hex}, collections
//     Items = <                     < item [N] ... end >
//       item
//         Width = 50
//       end>
//     object Child: TPanel ... end  children after the properties
//   end
//
// Parsing picks binary types as the toolkit's compiler does (smallest integer type, ASCII strings
// as vaString, other text as UTF-8 or UTF-16 strings, floats as vaExtended), so text written by
// WriteText() parses back to a tree that writes the same text again.
#include "format/objecttree.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace vantor::skin {

struct TextError {
    int line = 0;   // 1-based
    int column = 0; // 1-based, in UTF-16 code units of the line
    QString message;
    QString toString() const; // "line L, column C: message"
};

struct ParseResult {
    std::optional<Object> root;
    std::optional<TextError> error;
    // On an error: what was read before it (complete properties, objects whose header was read),
    // when at least the root's header was.
    std::optional<Object> partial;
    bool ok() const { return root && !error; }
};

// Parses one object (the root) and its children. Text after the final "end" other than white
// space is an error.
ParseResult ParseText(QStringView text);
// Bytes of a text form file: UTF-8 (a BOM is skipped); bytes that are not valid UTF-8 are read in
// the process-wide ANSI code page.
ParseResult ParseTextBytes(QByteArrayView bytes);
// The text of such a file, as ParseTextBytes reads it.
QString DecodeTextForm(QByteArrayView bytes);

struct TextOptions {
    QString lineEnd = QStringLiteral("\n");
};

// Writes the tree in text form, two spaces of indent per level, long strings split at 64
// characters, binary data 32 bytes to a line. Values the text form cannot express exactly
// (float infinities and NaN; set elements, identifiers or names that are not plain words)
// are written as best they can be and do not read back the same.
QString WriteText(const Object &root, const TextOptions &options = {});

// Conveniences for tools: text form bytes -> binary stream, and binary stream -> text.
// On failure they return nothing and set `error` (with line and column for text).
std::optional<QByteArray> CompileText(QByteArrayView textBytes, QString *error = nullptr);
std::optional<QString> DecompileBinary(QByteArrayView stream, QString *error = nullptr);

} // namespace vantor::skin
