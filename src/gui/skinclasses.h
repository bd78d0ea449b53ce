#pragma once
// The registry of skin classes by name, with the published properties of each, and the builder
// that turns a component-stream object tree into widgets.
#include "format/objecttree.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QWidget>

#include <functional>
#include <vector>

namespace vantor {

class TuCustomForm;
class TPictureBudget;
class TPicturePrefetch;
struct TFontBatch;

// What the properties of one skin build share; the build owns all three. Null: there is none
// (a picture is then bounded only by its own limits, a font part is set at once).
struct TSkinLoad {
    TPictureBudget *budget = nullptr;     // the pixels all pictures of the skin may take
    TPicturePrefetch *prefetch = nullptr; // the pictures decoded ahead
    TFontBatch *fonts = nullptr;          // the font parts of the control being read
};

// Sets one published property. `sub` is the part of a dotted name after the entry's prefix
// ("Name" for "Font.Name"); empty for plain names. Returns false when the value cannot be applied.
using TPropertySetter =
    std::function<bool(TSkinLoad &load, QWidget *control, QByteArrayView sub, const skin::Value &value)>;

struct TPropertyEntry {
    QByteArray name; // "Left", or a prefix ending in '.' ("Font.") that takes the rest as `sub`
    TPropertySetter set;
};

struct TSkinClass {
    QByteArray name;
    const QMetaObject *meta = nullptr; // for exact class tests
    std::function<QWidget *(QWidget *parent)> create;
    std::vector<TPropertyEntry> properties; // the common ones included
};

// The 26 registered classes, in registration order.
const std::vector<TSkinClass> &SkinClasses();
const TSkinClass *FindSkinClass(QByteArrayView name);
// The property table of forms (also used for the root object: the main window).
const TSkinClass &FormClass();

// Applies one property through a class's table. False when the class does not publish it or the
// value does not fit.
bool ApplySkinProperty(TSkinLoad &load, QWidget *control, const TSkinClass &cls, const skin::Property &property);

// Objects beyond this many are not created (the skin is damaged or hostile).
inline constexpr int kMaxSkinControls = 4096;

struct TSkinBuildReport {
    int controls = 0;       // widgets created
    int skippedObjects = 0; // objects of unregistered classes (with everything inside them)
    int skippedValues = 0;  // property values that could not be applied
    QStringList skippedClasses;
};

// Applies the root object's properties to `form` and creates its child objects (and theirs) as
// widgets owned by the form, in stream order. Objects of unregistered classes are skipped with their
// children; values that cannot be applied are skipped. Each control's Loaded() runs once everything
// is read. Returns the created controls in component order (depth first, stream order).
std::vector<QWidget *> BuildSkin(TuCustomForm *form, const skin::Object &root, TSkinBuildReport *report = nullptr);

} // namespace vantor
