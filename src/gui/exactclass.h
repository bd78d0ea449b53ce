#pragma once
// Skin controls are told apart by their exact class, as the skin names them: a subclass of a
// control class is a different control.
#include <QObject>

namespace vantor {

template <typename T> bool IsExactly(const QObject *o)
{
    return o && o->metaObject() == &T::staticMetaObject;
}

} // namespace vantor
