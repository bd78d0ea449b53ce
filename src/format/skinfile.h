#pragma once
// Locating the skin block inside a launcher file. No widgets.
#include "format/exeinfo.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantor {

// The nSkinSize bytes at nSkinOffset of the file. nullopt when the record names no block
// (size 0), a block that does not lie wholly inside the file, or the file cannot be read; the
// launcher then has no skin. At most nSkinSize bytes are allocated, and only after the file size
// has been checked.
std::optional<QByteArray> ReadSkinBlock(const QString &executable, const TExecutableStructure &record,
                                        QString *error = nullptr);

} // namespace vantor
