#pragma once
// Conversions from skin property values (colours, fonts, cursors, enumerations) to Qt values.
// Every conversion returns nothing for a value it cannot express, so the caller skips it.
#include "format/objecttree.h"

#include <QColor>
#include <QFont>

#include <optional>

namespace vantor {

// A toolkit colour number: 0x00BBGGRR, or 0xFF0000nn for system colour nn (Windows' default
// scheme). clNone and clDefault give an invalid QColor.
QColor ColorFromNumber(qint64 number);
// Colour names ("clRed", "clBtnFace", ...) or numbers.
std::optional<QColor> ColorFromValue(const skin::Value &value);
// The toolkit's number of a colour name; nullopt for unknown names.
std::optional<qint64> ColorNumberFromName(QByteArrayView name);

// Font sub-properties as the skin writes them: "Name", "Height" (negative: pixels), "Size"
// (points), "Style" (set of fsBold, fsItalic, fsUnderline, fsStrikeOut), "Color", "Charset"
// (accepted, Qt picks the script itself). `color` gets Font.Color. False when not applicable.
bool ApplyFontProperty(QFont &font, QColor &color, QByteArrayView sub, const skin::Value &value);

std::optional<Qt::CursorShape> CursorFromValue(const skin::Value &value);

// Integer value of an identifier or integer value (enumerations stored by name or number).
std::optional<qint64> IntegerOf(const skin::Value &value);
std::optional<QString> TextOf(const skin::Value &value);
std::optional<bool> BooleanOf(const skin::Value &value);

} // namespace vantor
