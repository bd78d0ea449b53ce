#pragma once
// Writing the identity record and the skin block into a copy of the launcher, and reading them back.
#include "format/exeinfo.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace pack {

struct PackInput {
    QString launcher; // the launcher to copy
    vantor::TExecutableStructure identity;
    std::optional<QByteArray> skinBlock; // bytes appended as the skin block, when given
    QString out;
};

// Copies the launcher (without any record it already carries), appends the skin block and the
// enciphered record with its trailer, and writes OUT atomically keeping the input's permissions.
// Nothing is written on failure; `error` says why.
bool PackLauncher(const PackInput &in, QString *error);

struct Inspection {
    vantor::TExecutableStructure record;
    qint64 recordOffset = 0;
    quint32 originalSize = 0;
    bool skinInsideFile = false;
};
std::optional<Inspection> InspectLauncher(const QString &path, QString *error);

// The bytes of a launcher file up to what was appended by packing (the whole file for a plain build).
std::optional<QByteArray> PlainLauncherBytes(const QString &path, QString *error);

} // namespace pack
