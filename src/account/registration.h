#pragma once
// Rules of an ordinary registration that need no widget.
#include <QString>

namespace vantor {

// True when one of the text's UTF-16 units lies in the CJK ranges an account name may not use
// (radicals, ideographs and their extensions, bopomofo, strokes, compatibility ideographs and the
// private-use blocks that fonts fill with ideographs). Full-width Latin letters are not among them.
bool ContainsChineseCharacter(const QString &text);

} // namespace vantor
