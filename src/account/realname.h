#pragma once
// The real-name request's own text encoding of the true name.
#include <QString>

namespace vantor {

// Letters A-Z and a-z, digits and ! $ ' ( ) * - . @ _ stay; a space becomes "+"; everything else is
// written as the bytes of its UTF-8 form, each "%" and two upper-case hex digits. The result is
// ASCII, so the signature covers it as it stands; the form encoding applies on top.
QString TrueNameEncode(const QString &name);

} // namespace vantor
