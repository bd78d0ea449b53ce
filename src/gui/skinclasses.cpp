/*
 * Maps skin class names to widget factories and property tables, and builds a window's controls
 * from a parsed skin object tree. Each TSkinClass holds TPropertyEntry setters that return false
 * for a value they cannot use. An entry name ending in '.' receives the rest of the property name
 * as a sub-key. BuildSkin first collects every binary value so that a prefetch decodes the
 * pictures while the controls are made. It then applies the other properties depth-first, batching
 * font parts per control, and applies the deferred pictures. Last, it calls Loaded on each control
 * that is a TSkinLoadable. Unknown classes and rejected values are counted in a TSkinBuildReport
 * instead of ending the build.
 */
#include "gui/skinclasses.h"

#include "base/trace.h"
#include "gui/controls.h"
#include "gui/picture.h"
#include "gui/skinvalues.h"

#include <QStringList>

#include <type_traits>

namespace vantor {

namespace {

using skin::Value;
using skin::ValueType;

// Positions and sizes beyond these are damage, not layout.
constexpr qint64 kMaxCoordinate = 32767;
constexpr qint64 kMaxExtent = 16384;
// A window's size is memory: its backing store holds four bytes per pixel.
constexpr qint64 kMaxWindowExtent = 4096;

qint64 MaxExtent(const QWidget *w)
{
    // A window gets the smaller bound: a Width of 5000 is accepted for a child control but
    // rejected for a form.
    return w->isWindow() ? kMaxWindowExtent : kMaxExtent;
}

// `f` takes the control as a W, and the build's shared state first when it needs it.
template <typename W, typename F> TPropertyEntry Entry(const char *name, F f)
{
    // A control that is not a W makes the cast null and the entry return false, so the value is
    // counted as skipped. `if constexpr` passes the TSkinLoad only to setters whose signature
    // takes it first.
    return {QByteArray(name), [f](TSkinLoad &load, QWidget *w, QByteArrayView sub, const Value &v) -> bool {
                W *t = qobject_cast<W *>(w);
                if constexpr (std::is_invocable_v<F, TSkinLoad &, W *, QByteArrayView, const Value &>)
                    return t && f(load, t, sub, v);
                else
                    return t && f(t, sub, v);
            }};
}

template <typename W> TPropertyEntry Bool(const char *name, void (*set)(W *, bool))
{
    return Entry<W>(name, [set](W *w, QByteArrayView, const Value &v) {
        // A value that does not convert to a boolean is rejected and the setter is not called.
        const auto b = v.toBoolean();
        if (!b)
            return false;
        set(w, *b);
        return true;
    });
}

// Accepted and kept nowhere: the value has no effect here (help system, design-time data).
TPropertyEntry Accept(const char *name)
{
    // Returning true keeps these names out of the report's skipped values.
    return {QByteArray(name), [](TSkinLoad &, QWidget *, QByteArrayView, const Value &) { return true; }};
}

std::optional<qint64> Bounded(const Value &v, qint64 low, qint64 high)
{
    // Both bounds are inclusive, and a non-integer is rejected. For example, a Left of 40000 fails
    // against ±32767.
    const auto n = v.toInteger();
    if (!n || *n < low || *n > high)
        return std::nullopt;
    return n;
}

void SetFontColor(QWidget *w, const QColor &color)
{
    // A tree view takes the colour through its own setter. Every other widget gets it in the three
    // text roles of its palette.
    if (auto tree = qobject_cast<TuTreeView *>(w)) {
        tree->SetFontColor(color);
        return;
    }
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    pal.setColor(QPalette::ButtonText, color);
    w->setPalette(pal);
}

} // namespace

// While a control's properties are applied, its font parts (name, size, style, ...) gather here
// and the font is set once afterwards: every setFont resolves the font anew and looks up its
// engine, for fonts that would only live until the next part.
struct TFontBatch {
    QWidget *widget = nullptr;
    QFont font;
    QColor color;
    bool changed = false;

    // The font is set only if at least one font part arrived. The colour is cleared afterwards so
    // that a second Flush repeats nothing.
    void Flush()
    {
        if (widget && changed) {
            widget->setFont(font);
            if (color.isValid())
                SetFontColor(widget, color);
        }
        changed = false;
        color = QColor();
    }
};

namespace {

TPropertyEntry FontEntry()
{
    return {QByteArrayLiteral("Font."), [](TSkinLoad &load, QWidget *w, QByteArrayView sub, const Value &v) {
                // Batching applies only to the control whose properties ApplyProperties is
                // walking. Deferred values are applied with load.fonts null and go the immediate
                // path below. The first part starts from the control's current font, so parts the
                // skin leaves out keep their values.
                if (TFontBatch *batch = load.fonts; batch && batch->widget == w) {
                    if (!batch->changed)
                        batch->font = w->font();
                    QFont font = batch->font;
                    QColor color = batch->color;
                    // ApplyFontProperty works on copies, so a rejected part leaves the batch
                    // exactly as it was.
                    if (!ApplyFontProperty(font, color, sub, v))
                        return false;
                    batch->font = font;
                    batch->color = color;
                    batch->changed = true;
                    return true;
                }
                // Immediate path: the font is set at once, and a colour is applied only if the
                // part produced a valid one.
                QFont font = w->font();
                QColor color;
                if (!ApplyFontProperty(font, color, sub, v))
                    return false;
                w->setFont(font);
                if (color.isValid())
                    SetFontColor(w, color);
                return true;
            }};
}

TPropertyEntry ColorEntry(QPalette::ColorRole role = QPalette::Base)
{
    return {QByteArrayLiteral("Color"), [role](TSkinLoad &, QWidget *w, QByteArrayView, const Value &v) {
                const auto color = ColorFromValue(v);
                // A colour that is missing or invalid is rejected and the palette is left alone.
                if (!color || !color->isValid())
                    return false;
                QPalette pal = w->palette();
                pal.setColor(role, *color);
                if (role == QPalette::Base) {
                    // Edits, lists and closed combo boxes paint with different roles.
                    pal.setColor(QPalette::Window, *color);
                    pal.setColor(QPalette::Button, *color);
                }
                w->setPalette(pal);
                return true;
            }};
}

std::optional<TPicture> PictureOf(TSkinLoad &load, QByteArrayView sub, const Value &v)
{
    // Only binary values are accepted, with no sub-key or the sub-key "Data". So "Picture" and
    // "Picture.Data" decode, but "Picture.Other" is rejected.
    if (v.type != ValueType::vaBinary || (!sub.isEmpty() && sub != "Data"))
        return std::nullopt;
    // Decoding draws on the build's shared pixel budget and the prefetch that started before the
    // controls were made.
    return DecodePictureData(v.bytes, load.budget, load.prefetch);
}

template <typename W> TPropertyEntry PictureEntry(const char *prefix, TPicture W::*member)
{
    return Entry<W>(prefix, [member](TSkinLoad &load, W *w, QByteArrayView sub, const Value &v) {
        auto picture = PictureOf(load, sub, v);
        if (!picture)
            return false;
        // The picture is moved into the member named by the pointer, and update() schedules a
        // repaint with it.
        w->*member = std::move(*picture);
        w->update();
        return true;
    });
}

// Properties every skin control publishes.
std::vector<TPropertyEntry> CommonProperties()
{
    std::vector<TPropertyEntry> t;
    // Text or a bare identifier is accepted. An identifier's bytes become the object name as
    // Latin-1.
    t.push_back({"Name", [](TSkinLoad &, QWidget *w, QByteArrayView, const Value &v) {
                     const auto text = v.toText();
                     if (!text && !v.isIdent())
                         return false;
                     w->setObjectName(text ? *text : QString::fromLatin1(v.bytes));
                     return true;
                 }});
    t.push_back({"Tag", [](TSkinLoad &, QWidget *w, QByteArrayView, const Value &v) {
                     // Tag accepts any value that fits an int. Anything larger is rejected before
                     // the narrowing cast.
                     const auto n = Bounded(v, INT_MIN, INT_MAX);
                     if (!n)
                         return false;
                     SetSkinTag(w, static_cast<int>(*n));
                     return true;
                 }});
    t.push_back({"Left", [](TSkinLoad &, QWidget *w, QByteArrayView, const Value &v) {
                     const auto n = Bounded(v, -kMaxCoordinate, kMaxCoordinate);
                     if (!n)
                         return false;
                     // Left changes only x and keeps the current y, so Left and Top can arrive in
                     // either order.
                     w->move(static_cast<int>(*n), w->y());
                     return true;
                 }});
    t.push_back({"Top", [](TSkinLoad &, QWidget *w, QByteArrayView, const Value &v) {
                     const auto n = Bounded(v, -kMaxCoordinate, kMaxCoordinate);
                     if (!n)
                         return false;
                     w->move(w->x(), static_cast<int>(*n));
                     return true;
                 }});
    t.push_back({"Width", [](TSkinLoad &, QWidget *w, QByteArrayView, const Value &v) {
                     // Width runs from 0 up to MaxExtent for this control and keeps the current
                     // height.
                     const auto n = Bounded(v, 0, MaxExtent(w));
                     if (!n)
                         return false;
                     w->resize(static_cast<int>(*n), w->height());
                     return true;
                 }});
    t.push_back({"Height", [](TSkinLoad &, QWidget *w, QByteArrayView, const Value &v) {
                     const auto n = Bounded(v, 0, MaxExtent(w));
                     if (!n)
                         return false;
                     w->resize(w->width(), static_cast<int>(*n));
                     return true;
                 }});
    t.push_back({"Cursor", [](TSkinLoad &, QWidget *w, QByteArrayView, const Value &v) {
                     const auto shape = CursorFromValue(v);
                     if (!shape)
                         return false;
                     w->setCursor(*shape);
                     return true;
                 }});
    t.push_back({"Hint", [](TSkinLoad &, QWidget *w, QByteArrayView, const Value &v) {
                     const auto text = v.toText();
                     if (!text)
                         return false;
                     SetSkinHint(w, *text);
                     return true;
                 }});
    t.push_back({"Margins.", [](TSkinLoad &, QWidget *w, QByteArrayView sub, const Value &v) {
                     // The sub-key must name one of the four sides. It is stored as a dynamic
                     // property, so Margins.Left becomes "vantorMarginsLeft".
                     const auto n = Bounded(v, -kMaxCoordinate, kMaxCoordinate);
                     if (!n || !(sub == "Left" || sub == "Top" || sub == "Right" || sub == "Bottom"))
                         return false;
                     w->setProperty(("vantorMargins" + sub.toByteArray()).constData(), static_cast<int>(*n));
                     return true;
                 }});
    t.push_back({"AlignWithMargins", [](TSkinLoad &, QWidget *w, QByteArrayView, const Value &v) {
                     const auto b = v.toBoolean();
                     if (!b)
                         return false;
                     w->setProperty("vantorAlignWithMargins", *b);
                     return true;
                 }});
    t.push_back({"Visible", [](TSkinLoad &, QWidget *w, QByteArrayView, const Value &v) {
                     const auto b = v.toBoolean();
                     if (!b)
                         return false;
                     // Applies at once. The root form's Visible is filtered out earlier by
                     // ApplyProperties.
                     w->setVisible(*b);
                     return true;
                 }});
    t.push_back({"Enabled", [](TSkinLoad &, QWidget *w, QByteArrayView, const Value &v) {
                     const auto b = v.toBoolean();
                     if (!b)
                         return false;
                     w->setEnabled(*b);
                     return true;
                 }});
    // Names a skin may carry with no effect here. Accept makes them succeed so they are not
    // reported as skipped.
    for (const char *name : {"HelpType", "HelpKeyword", "HelpContext", "CustomHint", "ParentCustomHint", "ShowHint",
                             "ParentShowHint", "ParentFont", "ParentColor", "TabOrder", "TabStop", "Anchors",
                             "ExplicitLeft", "ExplicitTop", "ExplicitWidth", "ExplicitHeight"})
        t.push_back(Accept(name));
    return t;
}

std::vector<TPropertyEntry> With(std::vector<TPropertyEntry> extra)
{
    // Common entries come first. ApplySkinProperty takes the first entry whose name matches, so a
    // class entry that repeats a common name is never reached.
    std::vector<TPropertyEntry> t = CommonProperties();
    for (TPropertyEntry &e : extra)
        t.push_back(std::move(e));
    return t;
}

std::vector<TPropertyEntry> ImageButtonProperties(std::vector<TPropertyEntry> extra = {})
{
    // Each picture has an exact entry and a '.' entry, so both "Picture" and "Picture.Data" find a
    // setter.
    std::vector<TPropertyEntry> t = {
        PictureEntry("Picture", &TuShapeButton::Picture),
        PictureEntry("Picture.", &TuShapeButton::Picture),
        PictureEntry("PictureHot", &TuShapeButton::PictureHot),
        PictureEntry("PictureHot.", &TuShapeButton::PictureHot),
        PictureEntry("PictureDown", &TuShapeButton::PictureDown),
        PictureEntry("PictureDown.", &TuShapeButton::PictureDown),
        PictureEntry("PictureDisabled", &TuShapeButton::PictureDisabled),
        PictureEntry("PictureDisabled.", &TuShapeButton::PictureDisabled),
    };
    for (TPropertyEntry &e : extra)
        t.push_back(std::move(e));
    // Class-specific entries go before the image-button ones, and With then puts the common
    // properties in front of them all.
    return With(std::move(t));
}

std::optional<TuURLKind> URLKindOf(const Value &v)
{
    // An identifier's index in kNames is its enum value. An integer 0 to 3 is taken as the value
    // directly, and an unknown name or an integer outside 0 to 3 is rejected.
    static constexpr const char *kNames[] = {"ukCustom", "ukHomePage", "ukPayPage", "ukContactPage"};
    if (v.isIdent()) {
        for (int i = 0; i < 4; ++i) {
            if (v.bytes == kNames[i])
                return static_cast<TuURLKind>(i);
        }
        return std::nullopt;
    }
    const auto n = v.toInteger();
    if (n && *n >= 0 && *n <= 3)
        return static_cast<TuURLKind>(*n);
    return std::nullopt;
}

std::optional<TProgressBarStyle> ProgressStyleOf(const Value &v)
{
    static constexpr const char *kNames[] = {"pbsBlue", "pbsRed", "pbsGreen", "pbsColor", "pbsCustom"};
    // Only identifiers are accepted. An integer style gives nullopt, unlike URLKindOf.
    for (int i = 0; i < 5; ++i) {
        if (v.isIdent() && v.bytes == kNames[i])
            return static_cast<TProgressBarStyle>(i);
    }
    return std::nullopt;
}

template <typename W> TPropertyEntry ColorMember(const char *name, QColor W::*member)
{
    return Entry<W>(name, [member](W *w, QByteArrayView, const Value &v) {
        const auto c = ColorFromValue(v);
        if (!c)
            return false;
        // Stores whatever ColorFromValue yields and schedules a repaint.
        w->*member = *c;
        w->update();
        return true;
    });
}

std::vector<TPropertyEntry> ProgressProperties()
{
    return With({
        ColorMember("BackgroundColor", &TuProgressBar::BackgroundColor),
        ColorMember("Color", &TuProgressBar::Color),
        ColorMember("BorderColor", &TuProgressBar::BorderColor),
        Bool<TuProgressBar>("Transparent", [](TuProgressBar *w, bool b) { w->Transparent = b; }),
        Entry<TuProgressBar>("Style",
                             [](TuProgressBar *w, QByteArrayView, const Value &v) {
                                 const auto s = ProgressStyleOf(v);
                                 if (!s)
                                     return false;
                                 w->Style = *s;
                                 return true;
                             }),
        Entry<TuProgressBar>("Colors.",
                             [](TuProgressBar *w, QByteArrayView sub, const Value &v) {
                                 const auto c = ColorFromValue(v);
                                 if (!c)
                                     return false;
                                 // A sub-key containing Start, Begin or Light sets ColorStart. Any
                                 // other sub-key, such as Colors.End, sets ColorEnd.
                                 if (sub.contains("Start") || sub.contains("Begin") || sub.contains("Light"))
                                     w->ColorStart = *c;
                                 else
                                     w->ColorEnd = *c;
                                 return true;
                             }),
        Entry<TuProgressBar>("Min",
                             [](TuProgressBar *w, QByteArrayView, const Value &v) {
                                 const auto n = Bounded(v, INT_MIN, INT_MAX);
                                 // Min, Max and Position each accept any int and take effect in
                                 // the order the skin lists them.
                                 return n ? (w->setMinimum(int(*n)), true) : false;
                             }),
        Entry<TuProgressBar>("Max",
                             [](TuProgressBar *w, QByteArrayView, const Value &v) {
                                 const auto n = Bounded(v, INT_MIN, INT_MAX);
                                 return n ? (w->setMaximum(int(*n)), true) : false;
                             }),
        Entry<TuProgressBar>("Position",
                             [](TuProgressBar *w, QByteArrayView, const Value &v) {
                                 const auto n = Bounded(v, INT_MIN, INT_MAX);
                                 return n ? (w->setValue(int(*n)), true) : false;
                             }),
    });
}

std::optional<Qt::Alignment> AlignmentOf(const Value &v)
{
    if (!v.isIdent())
        return std::nullopt;
    // Each alignment also centres vertically, so only the horizontal part comes from the value.
    if (v.bytes == "taLeftJustify")
        return Qt::AlignLeft | Qt::AlignVCenter;
    if (v.bytes == "taRightJustify")
        return Qt::AlignRight | Qt::AlignVCenter;
    if (v.bytes == "taCenter")
        return Qt::AlignHCenter | Qt::AlignVCenter;
    return std::nullopt;
}

std::vector<TPropertyEntry> LabelProperties()
{
    return With({
        Entry<TuLabelBase>("Caption",
                           [](TuLabelBase *w, QByteArrayView, const Value &v) {
                               const auto text = v.toText();
                               return text ? (w->setText(*text), true) : false;
                           }),
        Entry<TuLabelBase>("Alignment",
                           [](TuLabelBase *w, QByteArrayView, const Value &v) {
                               const auto a = AlignmentOf(v);
                               return a ? (w->setAlignment(*a), true) : false;
                           }),
        FontEntry(),
    });
}

std::vector<TPropertyEntry> ImageProperties()
{
    return With({
        Entry<TuImage>("Picture",
                       [](TSkinLoad &load, TuImage *w, QByteArrayView sub, const Value &v) {
                           auto picture = PictureOf(load, sub, v);
                           // Both the exact and the '.' entry decode through PictureOf and hand
                           // the picture to SetPicture.
                           return picture ? (w->SetPicture(*picture), true) : false;
                       }),
        Entry<TuImage>("Picture.",
                       [](TSkinLoad &load, TuImage *w, QByteArrayView sub, const Value &v) {
                           auto picture = PictureOf(load, sub, v);
                           return picture ? (w->SetPicture(*picture), true) : false;
                       }),
        Bool<TuImage>("Stretch", [](TuImage *w, bool b) { w->Stretch = b; }),
        Bool<TuImage>("Center", [](TuImage *w, bool b) { w->Center = b; }),
        Bool<TuImage>("Proportional", [](TuImage *w, bool b) { w->Proportional = b; }),
        Bool<TuImage>("Transparent", [](TuImage *w, bool b) { w->Transparent = b; }),
        Bool<TuImage>("AutoSize", [](TuImage *w, bool b) { w->AutoSize = b; }),
        Accept("IncrementalDisplay"),
    });
}

std::vector<TPropertyEntry> ComboProperties(std::vector<TPropertyEntry> extra)
{
    // The shared combo entries go before the extras, and With then puts the common properties in
    // front of all of them.
    std::vector<TPropertyEntry> t = {FontEntry(),         ColorEntry(),         Accept("Align"), Accept("BevelInner"),
                                     Accept("BevelKind"), Accept("BevelOuter"), Accept("Style")};
    for (TPropertyEntry &e : extra)
        t.push_back(std::move(e));
    return With(std::move(t));
}

std::vector<TPropertyEntry> EditProperties()
{
    return With({
        Entry<TuEdit>("HelpText",
                      [](TuEdit *w, QByteArrayView, const Value &v) {
                          const auto text = v.toText();
                          return text ? (w->SetHelpText(*text), true) : false;
                      }),
        Entry<TuEdit>("HelpTextFont.",
                      [](TuEdit *w, QByteArrayView sub, const Value &v) {
                          QFont font = w->HelpTextFont();
                          QColor color;
                          if (!ApplyFontProperty(font, color, sub, v))
                              return false;
                          w->SetHelpTextFont(font, color);
                          return true;
                      }),
        Entry<TuEdit>("Text",
                      [](TuEdit *w, QByteArrayView, const Value &v) {
                          const auto text = v.toText();
                          return text ? (w->setText(*text), true) : false;
                      }),
        Entry<TuEdit>("MaxLength",
                      [](TuEdit *w, QByteArrayView, const Value &v) {
                          const auto n = Bounded(v, 0, 32767);
                          // Accepts 0 to 32767. A value of 0 becomes 32767, 10 stays 10, and 40000
                          // is rejected.
                          return n ? (w->setMaxLength(*n > 0 ? int(*n) : 32767), true) : false;
                      }),
        Bool<TuEdit>("Ctl3D", [](TuEdit *w, bool b) { w->setFrame(b); }),
        FontEntry(),
        ColorEntry(),
    });
}

std::optional<QString> FormTextOf(const Value &v)
{
    // Form captions use the same text conversion as other text values.
    return v.toText();
}

std::vector<TPropertyEntry> FormProperties()
{
    return With({
        Entry<TuCustomForm>("Caption",
                            [](TuCustomForm *w, QByteArrayView, const Value &v) {
                                const auto text = FormTextOf(v);
                                return text ? (w->setWindowTitle(*text), true) : false;
                            }),
        Entry<TuCustomForm>("ClientWidth",
                            [](TuCustomForm *w, QByteArrayView, const Value &v) {
                                const auto n = Bounded(v, 0, MaxExtent(w));
                                return n ? (w->SetClientSize(int(*n), -1), true) : false;
                            }),
        Entry<TuCustomForm>("ClientHeight",
                            [](TuCustomForm *w, QByteArrayView, const Value &v) {
                                const auto n = Bounded(v, 0, MaxExtent(w));
                                return n ? (w->SetClientSize(-1, int(*n)), true) : false;
                            }),
        Entry<TuCustomForm>("Color",
                            [](TuCustomForm *w, QByteArrayView, const Value &v) {
                                const auto c = ColorFromValue(v);
                                if (!c || !c->isValid())
                                    return false;
                                w->SetFormColor(*c);
                                return true;
                            }),
        Bool<TuCustomForm>("TransparentColor", [](TuCustomForm *w, bool b) { w->TransparentColor = b; }),
        Entry<TuCustomForm>("TransparentColorValue",
                            [](TuCustomForm *w, QByteArrayView, const Value &v) {
                                const auto c = ColorFromValue(v);
                                return c ? (w->TransparentColorValue = *c, true) : false;
                            }),
        Bool<TuCustomForm>("AlphaBlend", [](TuCustomForm *w, bool b) { w->AlphaBlend = b; }),
        Entry<TuCustomForm>("AlphaBlendValue",
                            [](TuCustomForm *w, QByteArrayView, const Value &v) {
                                // Accepts 0 to 255. An out-of-range alpha is rejected rather than
                                // clamped.
                                const auto n = Bounded(v, 0, 255);
                                return n ? (w->AlphaBlendValue = int(*n), true) : false;
                            }),
        Entry<TuCustomForm>("BorderStyle",
                            [](TuCustomForm *w, QByteArrayView, const Value &v) {
                                // BorderStyle and Position keep the raw identifier bytes.
                                // Non-identifiers are rejected.
                                return v.isIdent() ? (w->BorderStyle = v.bytes, true) : false;
                            }),
        Entry<TuCustomForm>("Position",
                            [](TuCustomForm *w, QByteArrayView, const Value &v) {
                                return v.isIdent() ? (w->Position = v.bytes, true) : false;
                            }),
        Entry<TuCustomForm>("EmbeddedFiles",
                            [](TuCustomForm *w, QByteArrayView, const Value &v) {
                                if (v.type != ValueType::vaCollection)
                                    return false;
                                // Kept as data; the launcher never acts on them.
                                std::vector<TEmbeddedFileItem> items;
                                for (const skin::CollectionItem &item : v.items) {
                                    // Each collection item adds one entry. Unknown property names
                                    // are ignored, and values of the wrong type fall back to an
                                    // empty string or false.
                                    TEmbeddedFileItem entry;
                                    for (const skin::Property &p : item.properties) {
                                        if (p.name == "Path")
                                            entry.Path = p.value.toText().value_or(QString());
                                        else if (p.name == "FileName")
                                            entry.FileName = p.value.toText().value_or(QString());
                                        else if (p.name == "ZLib")
                                            entry.ZLib = p.value.toBoolean().value_or(false);
                                        else if (p.name == "Replace")
                                            entry.Replace = p.value.toBoolean().value_or(false);
                                    }
                                    items.push_back(entry);
                                }
                                w->EmbeddedFiles = std::move(items);
                                return true;
                            }),
        FontEntry(),
        Accept("OldCreateOrder"),
        Accept("PixelsPerInch"),
        Accept("TextHeight"),
        Accept("BorderIcons"),
        Accept("FormStyle"),
        Accept("DoubleBuffered"),
        Accept("Scaled"),
        Accept("Icon.Data"),
    });
}

template <typename W> TSkinClass Class(const char *name, std::vector<TPropertyEntry> properties)
{
    // The factory creates the widget with its parent, and the meta object lets a control's class
    // be checked against this entry.
    return {QByteArray(name), &W::staticMetaObject, [](QWidget *parent) -> QWidget * { return new W(parent); },
            std::move(properties)};
}

std::vector<TSkinClass> MakeClasses()
{
    std::vector<TSkinClass> c;
    // Classes are searched in this order by FindSkinClass, and each name appears once.
    c.push_back(Class<TuImageButton>("TuImageButton", ImageButtonProperties()));
    c.push_back(
        Class<TuURLButton>("TuURLButton", ImageButtonProperties({
                                              Entry<TuURLButton>("URL",
                                                                 [](TuURLButton *w, QByteArrayView, const Value &v) {
                                                                     const auto text = v.toText();
                                                                     return text ? (w->URL = *text, true) : false;
                                                                 }),
                                              Entry<TuURLButton>("URLKind",
                                                                 [](TuURLButton *w, QByteArrayView, const Value &v) {
                                                                     const auto kind = URLKindOf(v);
                                                                     return kind ? (w->URLKind = *kind, true) : false;
                                                                 }),
                                          })));
    c.push_back(Class<TuStartBtton>("TuStartBtton", ImageButtonProperties()));
    c.push_back(Class<TuMinimizeButton>("TuMinimizeButton", ImageButtonProperties()));
    c.push_back(Class<TuCloseButton>("TuCloseButton", ImageButtonProperties()));
    c.push_back(Class<TuConfigButton>("TuConfigButton", ImageButtonProperties()));
    c.push_back(Class<TuRegisterButton>("TuRegisterButton", ImageButtonProperties()));
    c.push_back(Class<TuChangePassButton>("TuChangePassButton", ImageButtonProperties()));
    c.push_back(Class<TuGetBackPassButton>("TuGetBackPassButton", ImageButtonProperties()));
    c.push_back(Class<TuWebBrowser>("TuWebBrowser",
                                    With({
                                        Entry<TuWebBrowser>("OpenUrl",
                                                            [](TuWebBrowser *w, QByteArrayView, const Value &v) {
                                                                const auto text = v.toText();
                                                                return text ? (w->OpenUrl = *text, true) : false;
                                                            }),
                                        Accept("Align"),
                                        Accept("ControlData"),
                                        Accept("Silent"),
                                    })));
    c.push_back(Class<TuCurProgressBar>("TuCurProgressBar", ProgressProperties()));
    c.push_back(Class<TuAllProgressBar>("TuAllProgressBar", ProgressProperties()));
    c.push_back(Class<TuLable>("TuLable", LabelProperties()));
    c.push_back(Class<TuInfLable>("TuInfLable", LabelProperties()));
    c.push_back(Class<TuImage>("TuImage", ImageProperties()));
    // A tree view takes only the common properties plus font, colour and an ignored Align.
    c.push_back(Class<TuTreeView>("TuTreeView", With({FontEntry(), ColorEntry(), Accept("Align")})));
    c.push_back(Class<TuServerCombobox>("TuServerCombobox", ComboProperties({})));
    c.push_back(Class<TuResolutionCombobox>("TuResolutionCombobox",
                                            ComboProperties({
                                                PictureEntry("ButtonPicture", &TuResolutionCombobox::ButtonPicture),
                                                PictureEntry("ButtonPicture.", &TuResolutionCombobox::ButtonPicture),
                                                Bool<TuResolutionCombobox>("Ctl3D",
                                                                           [](TuResolutionCombobox *w, bool b) {
                                                                               w->Ctl3D = b;
                                                                               w->update();
                                                                           }),
                                                Accept("ItemHeight"),
                                                Accept("DropDownCount"),
                                                Accept("ParentCtl3D"),
                                            })));
    c.push_back(Class<TuResolutionButton>("TuResolutionButton", ImageButtonProperties()));
    c.push_back(Class<TuRepairButton>("TuRepairButton", ImageButtonProperties()));
    c.push_back(Class<TuForm>("TuForm", FormProperties()));
    c.push_back(Class<TuIDEdit>("TuIDEdit", EditProperties()));
    c.push_back(Class<TuPWEdit>("TuPWEdit", EditProperties()));
    c.push_back(
        Class<TuPhoneBtn>("TuPhoneBtn", With({
                                            Entry<TuPhoneBtn>("Caption",
                                                              [](TuPhoneBtn *w, QByteArrayView, const Value &v) {
                                                                  const auto text = v.toText();
                                                                  return text ? (w->setText(*text), true) : false;
                                                              }),
                                            FontEntry(),
                                            ColorEntry(QPalette::Button),
                                            Bool<TuPhoneBtn>("Flat", [](TuPhoneBtn *w, bool b) { w->setFlat(b); }),
                                        })));
    c.push_back(Class<TuPhoneRepairButton>("TuPhoneRepairButton", ImageButtonProperties()));
    // This class builds its own list without ImageButtonProperties, so it has only two pictures
    // plus Check.
    std::vector<TPropertyEntry> check = With({
        PictureEntry("Picture", &TCheckImageButton::Picture),
        PictureEntry("Picture.", &TCheckImageButton::Picture),
        PictureEntry("PictureDisabled", &TCheckImageButton::PictureDisabled),
        PictureEntry("PictureDisabled.", &TCheckImageButton::PictureDisabled),
        Bool<TCheckImageButton>("Check", [](TCheckImageButton *w, bool b) { w->SetCheck(b); }),
    });
    c.push_back(Class<TLoginExchange>("TLoginExchange", std::move(check)));
    return c;
}

} // namespace

const std::vector<TSkinClass> &SkinClasses()
{
    // The list is built on the first call and lives for the rest of the program. The pointers and
    // references handed out by FindSkinClass and FormClass therefore stay valid.
    static const std::vector<TSkinClass> classes = MakeClasses();
    return classes;
}

const TSkinClass *FindSkinClass(QByteArrayView name)
{
    // Linear search for an exact class name. An unknown name yields null.
    for (const TSkinClass &cls : SkinClasses()) {
        if (cls.name == name)
            return &cls;
    }
    return nullptr;
}

const TSkinClass &FormClass()
{
    // Dereferenced unchecked; MakeClasses always adds "TuForm".
    return *FindSkinClass("TuForm");
}

bool ApplySkinProperty(TSkinLoad &load, QWidget *control, const TSkinClass &cls, const skin::Property &property)
{
    const QByteArray &name = property.name;
    for (const TPropertyEntry &entry : cls.properties) {
        // A '.' entry needs at least one character after the prefix, so "Font." alone matches
        // nothing and "Font.Name" passes "Name". Exact entries get an empty sub-key. The first
        // match decides the result.
        if (entry.name.endsWith('.')) {
            if (name.size() > entry.name.size() && name.startsWith(entry.name))
                return entry.set(load, control, QByteArrayView(name).sliced(entry.name.size()), property.value);
        } else if (entry.name == name) {
            return entry.set(load, control, {}, property.value);
        }
    }
    return false;
}

namespace {

struct TBuilder {
    explicit TBuilder(TSkinLoad &l) : load(l) {}

    TSkinLoad &load;
    TSkinBuildReport report;
    // Created controls, depth-first in creation order. The form itself is not among them.
    std::vector<QWidget *> controls;
    // Binary values (the pictures) are applied after every control exists, in their order: by
    // then the prefetch has decoded them while the controls were made.
    struct TDeferred {
        QWidget *widget;
        const TSkinClass *cls;
        const skin::Property *property;
    };
    std::vector<TDeferred> deferred;

    // Runs with load.fonts null, so font parts among these values are set at once. The stored
    // property pointers point into the skin tree, which BuildSkin's caller keeps alive.
    void ApplyDeferred()
    {
        for (const TDeferred &d : deferred) {
            if (!ApplySkinProperty(load, d.widget, *d.cls, *d.property))
                ++report.skippedValues;
        }
        deferred.clear();
    }

    void ApplyProperties(QWidget *w, const TSkinClass &cls, const skin::Object &object, bool root = false)
    {
        // The object's own name is set first, so a later Name property overrides it.
        if (!object.name.isEmpty())
            w->setObjectName(QString::fromUtf8(object.name));
        TFontBatch fonts;
        fonts.widget = w;
        // The guard resets load.fonts even if a setter throws, so no later entry sees a dangling
        // batch.
        load.fonts = &fonts;
        struct Reset {
            TSkinLoad &load;
            ~Reset() { load.fonts = nullptr; }
        } reset{load};
        for (const skin::Property &p : object.properties) {
            // The window decides itself when it is shown, after the skin is built.
            if (root && p.name == "Visible")
                continue;
            // Binary values, the root's included, wait for ApplyDeferred so that they reach the
            // prefetch in its collection order.
            if (p.value.type == ValueType::vaBinary) {
                deferred.push_back({w, &cls, &p});
                continue;
            }
            if (!ApplySkinProperty(load, w, cls, p))
                ++report.skippedValues;
        }
        // The font is set once, after every part of this control has been read.
        fonts.Flush();
    }

    void Children(QWidget *parent, const skin::Object &object)
    {
        for (const skin::Object &child : object.children) {
            const TSkinClass *cls = FindSkinClass(child.className);
            // An unknown class or a reached control cap skips the object, and its children are not
            // visited either. At most 32 skipped class names are recorded.
            if (!cls || report.controls >= kMaxSkinControls) {
                ++report.skippedObjects;
                if (report.skippedClasses.size() < 32)
                    report.skippedClasses << QString::fromLatin1(child.className);
                continue;
            }
            // Each parent is created and given its properties before its children, so children are
            // made inside their parent's final state.
            QWidget *w = cls->create(parent);
            ++report.controls;
            controls.push_back(w);
            ApplyProperties(w, *cls, child);
            Children(w, child);
        }
    }
};

// The pictures of the controls the builder will make, in their order.
void CollectPictures(const skin::Object &object, std::vector<QByteArrayView> &out, int &controls)
{
    // Mirrors Children's choices: skipped objects and their descendants add no pictures. This
    // keeps the list in the same order as the deferred values applied later.
    for (const skin::Property &p : object.properties) {
        if (p.value.type == ValueType::vaBinary && out.size() < kMaxSkinControls)
            out.push_back(p.value.bytes);
    }
    for (const skin::Object &child : object.children) {
        if (controls >= kMaxSkinControls || !FindSkinClass(child.className))
            continue;
        ++controls;
        CollectPictures(child, out, controls);
    }
}

} // namespace

std::vector<QWidget *> BuildSkin(TuCustomForm *form, const skin::Object &root, TSkinBuildReport *report)
{
    // A single budget covers every decode of this build, capping the total pixels at
    // kMaxSkinPixels.
    TPictureBudget budget(kMaxSkinPixels);
    // Decoding the pictures is the largest part of building a window: it runs beside the making
    // of the controls (whose first fonts cost as much again).
    std::vector<QByteArrayView> pictures;
    int controls = 0;
    CollectPictures(root, pictures, controls);
    // The prefetch starts decoding now. Its views point into `root`'s bytes, which outlive the
    // build.
    TPicturePrefetch prefetch(pictures, kMaxSkinPixels);
    TSkinLoad load{&budget, &prefetch};
    TBuilder builder(load);
    // An exception stops the creation of further controls. Those made so far stay in
    // builder.controls.
    try {
        builder.ApplyProperties(form, FormClass(), root, true);
        builder.Children(form, root);
    } catch (const std::exception &e) {
        // Whatever was built before the failure stays and is bound like a complete skin.
        Trace(QStringLiteral("skin: building stopped: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    try {
        // Pictures have their own try block, so a failed build still gets its pictures and a
        // failed picture still leaves the Loaded calls to run.
        builder.ApplyDeferred();
    } catch (const std::exception &e) {
        Trace(QStringLiteral("skin: pictures stopped: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    // Loaded runs once per created control, after all its properties and pictures, in creation
    // order.
    for (QWidget *w : builder.controls) {
        if (auto loadable = dynamic_cast<TSkinLoadable *>(w))
            loadable->Loaded();
    }
    // The report is optional. With a null pointer only the controls are returned.
    if (report)
        *report = builder.report;
    return builder.controls;
}

} // namespace vantor
