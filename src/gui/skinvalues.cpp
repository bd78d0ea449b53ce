/*
 * Turns skin property values into Qt values: colours from toolkit colour numbers or names, font
 * parts, cursors, and plain integers, texts and booleans. A colour name resolves to a number
 * through kNamedColors, and every number then goes through ColorFromNumber, which maps system
 * colours through kSystemColors. No state is kept between calls; each function reads only its
 * arguments and the constant tables.
 */
#include "gui/skinvalues.h"

#include <array>

namespace vantor {

namespace {

struct NamedColor {
    const char *name;
    qint64 number;
};

// The toolkit's colour names. System colours are 0xFF000000 + the system colour index.
constexpr std::array<NamedColor, 52> kNamedColors{{
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clLtGray", 0xC0C0C0},
    {"clDkGray", 0x808080},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
    {"clScrollBar", 0xFF000000},
    {"clBackground", 0xFF000001},
    {"clActiveCaption", 0xFF000002},
    {"clInactiveCaption", 0xFF000003},
    {"clMenu", 0xFF000004},
    {"clWindow", 0xFF000005},
    {"clWindowFrame", 0xFF000006},
    {"clMenuText", 0xFF000007},
    {"clWindowText", 0xFF000008},
    {"clCaptionText", 0xFF000009},
    {"clActiveBorder", 0xFF00000A},
    {"clInactiveBorder", 0xFF00000B},
    {"clAppWorkSpace", 0xFF00000C},
    {"clHighlight", 0xFF00000D},
    {"clHighlightText", 0xFF00000E},
    {"clBtnFace", 0xFF00000F},
    {"clBtnShadow", 0xFF000010},
    {"clGrayText", 0xFF000011},
    {"clBtnText", 0xFF000012},
    {"clInactiveCaptionText", 0xFF000013},
    {"clBtnHighlight", 0xFF000014},
    {"cl3DDkShadow", 0xFF000015},
    {"cl3DLight", 0xFF000016},
    {"clInfoText", 0xFF000017},
    {"clInfoBk", 0xFF000018},
    {"clHotLight", 0xFF00001A},
    {"clMenuHighlight", 0xFF00001D},
    {"clMenuBar", 0xFF00001E},
}};

// Windows' default scheme, as RGB, by system colour index 0..30.
constexpr std::array<QRgb, 31> kSystemColors{
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000, 0xB4B4B4,
    0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x434E54, 0xFFFFFF, 0x696969,
    0xE3E3E3, 0x000000, 0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
};

} // namespace

QColor ColorFromNumber(qint64 number)
{
    // Only the low 32 bits count, since the number is truncated to quint32 first.
    const quint32 n = static_cast<quint32>(number);
    // A top byte of 0xFF marks a system colour whose index is the low byte alone, so 0xFF00000F
    // reads kSystemColors[15]. An index of 31 or more gives an invalid QColor.
    if ((n & 0xFF000000u) == 0xFF000000u) {
        const quint32 index = n & 0xFFu;
        if (index < kSystemColors.size())
            return QColor::fromRgb(kSystemColors[index]);
        return {};
    }
    if (n & 0xFF000000u) // clNone, clDefault and other special values
        return {};
    // Otherwise the layout is 0x00BBGGRR, so 0x0000FF gives red 255 and 0x800000 gives blue 128.
    return QColor(n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF);
}

std::optional<qint64> ColorNumberFromName(QByteArrayView name)
{
    // Linear search in table order, ignoring case, so "clred" finds clRed.
    for (const NamedColor &c : kNamedColors) {
        if (name.compare(c.name, Qt::CaseInsensitive) == 0)
            return c.number;
    }
    return std::nullopt;
}

std::optional<QColor> ColorFromValue(const skin::Value &value)
{
    std::optional<qint64> number;
    // An identifier is looked up only as a colour name, and every other value goes through
    // toInteger. A known name still yields an engaged optional, so clNone and clDefault come back
    // as an invalid QColor rather than nullopt. Nullopt means an unknown name or a value that
    // toInteger rejects.
    if (value.isIdent())
        number = ColorNumberFromName(value.bytes);
    else
        number = value.toInteger();
    if (!number)
        return std::nullopt;
    return ColorFromNumber(*number);
}

// IntegerOf, TextOf and BooleanOf pass straight to the value's own conversions and add no checks
// of their own.
std::optional<qint64> IntegerOf(const skin::Value &value)
{
    return value.toInteger();
}

std::optional<QString> TextOf(const skin::Value &value)
{
    return value.toText();
}

std::optional<bool> BooleanOf(const skin::Value &value)
{
    return value.toBoolean();
}

bool ApplyFontProperty(QFont &font, QColor &color, QByteArrayView sub, const skin::Value &value)
{
    // A missing or empty name is refused; otherwise the family list is replaced by that one name.
    if (sub == "Name") {
        const auto name = value.toText();
        if (!name || name->isEmpty())
            return false;
        font.setFamilies({*name});
        return true;
    }
    if (sub == "Height" || sub == "Size") {
        const auto n = value.toInteger();
        // Zero and magnitudes above 1000 are refused. Size takes the magnitude as points, so -12
        // and 12 both give 12 pt. For Height, -13 gives 13 px, and a positive Height is scaled by
        // 4/5 with integer division, so 20 gives 16 px.
        if (!n || *n == 0 || *n < -1000 || *n > 1000)
            return false;
        // Height: negative is the character height in pixels, positive the cell height.
        if (sub == "Size")
            font.setPointSize(static_cast<int>(*n > 0 ? *n : -*n));
        else
            font.setPixelSize(static_cast<int>(*n < 0 ? -*n : *n * 4 / 5));
        return true;
    }
    if (sub == "Style") {
        if (value.type != skin::ValueType::vaSet)
            return false;
        // All four flags are cleared first, so the set replaces the whole style. An empty set
        // gives a plain font, and unknown elements are ignored.
        font.setBold(false);
        font.setItalic(false);
        font.setUnderline(false);
        font.setStrikeOut(false);
        for (const QByteArray &element : value.set) {
            if (element == "fsBold")
                font.setBold(true);
            else if (element == "fsItalic")
                font.setItalic(true);
            else if (element == "fsUnderline")
                font.setUnderline(true);
            else if (element == "fsStrikeOut")
                font.setStrikeOut(true);
        }
        return true;
    }
    if (sub == "Color") {
        const auto c = ColorFromValue(value);
        if (!c)
            return false;
        // The colour goes back through `color`, because QFont holds no colour.
        color = *c;
        return true;
    }
    // These parts change nothing. An identifier or integer counts as applied, and any other value
    // type is refused.
    if (sub == "Charset" || sub == "Pitch" || sub == "Quality" || sub == "Orientation")
        return value.isIdent() || value.isInteger();
    return false;
}

std::optional<Qt::CursorShape> CursorFromValue(const skin::Value &value)
{
    struct NamedCursor {
        const char *name;
        qint64 number;
        Qt::CursorShape shape;
    };
    // Each cursor can be written by name or by number; crDefault (0) and crArrow (-2) both give
    // the arrow.
    static constexpr NamedCursor kCursors[] = {
        {"crDefault", 0, Qt::ArrowCursor},       {"crArrow", -2, Qt::ArrowCursor},
        {"crCross", -3, Qt::CrossCursor},        {"crIBeam", -4, Qt::IBeamCursor},
        {"crSizeNESW", -6, Qt::SizeBDiagCursor}, {"crSizeNS", -7, Qt::SizeVerCursor},
        {"crSizeNWSE", -8, Qt::SizeFDiagCursor}, {"crSizeWE", -9, Qt::SizeHorCursor},
        {"crUpArrow", -10, Qt::UpArrowCursor},   {"crHourGlass", -11, Qt::WaitCursor},
        {"crNo", -18, Qt::ForbiddenCursor},      {"crAppStart", -19, Qt::BusyCursor},
        {"crHelp", -20, Qt::WhatsThisCursor},    {"crHandPoint", -21, Qt::PointingHandCursor},
        {"crSizeAll", -22, Qt::SizeAllCursor},
    };
    for (const NamedCursor &c : kCursors) {
        // Names compare case-sensitively here, unlike colour names, and the first entry whose name
        // or number matches wins. Anything else gives nullopt.
        if ((value.isIdent() && value.bytes == c.name) || (value.isInteger() && value.toInteger() == c.number))
            return c.shape;
    }
    return std::nullopt;
}

} // namespace vantor
