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
// integers within 32-bit signed range, the server-list addresses absolute http(s) addresses (the main one
// may also be "local" or empty, the backups empty). On failure returns nullopt and a message for the
// operator that names the field.
std::optional<vantor::TExecutableStructure> RecordFromJson(const QByteArray &json, QString *error);

// What each field is for and what it holds, one line per field in record order, for operators
// (`vantor-pack identity-template --explain`).
QString ExplainIdentity();

} // namespace pack
