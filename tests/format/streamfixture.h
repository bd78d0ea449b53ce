#pragma once
// Trees and streams shared by the component-stream tests.
#include "format/objecttree.h"

#include <QByteArray>
#include <QString>

namespace streamtest {

// A root with one property of every value type (integers at each width and bound, floats, every
// string kind, sets, nested lists, a collection with and without item orders), an inherited child
// with a child position and an inline grandchild.
vantor::skin::Object EveryValueTypeTree();

// A small form: root with a few properties and two children, one with a collection.
vantor::skin::Object SmallForm();

// Folder of the real-world text forms; empty when it is not there.
QString DfmFolder();

} // namespace streamtest
