#pragma once
// The identity record as JSON, for operators: field names as in the record, integers as numbers.
#include "format/exeinfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace pack {

QJsonObject RecordToJson(const vantor::TExecutableStructure &record);

// Strict: every field present exactly once, no unknown key, texts fit their capacity in the ANSI code page,
// integers within 32-bit signed range. On failure returns nullopt and a message for the operator.
std::optional<vantor::TExecutableStructure> RecordFromJson(const QByteArray &json, QString *error);

} // namespace pack
