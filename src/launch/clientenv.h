#pragma once
// The game client's environment file "env.json" in the client folder: the signature "Tk5vLx9c"
// followed by the XXTEA ciphertext of the UTF-8 JSON text with its length word (see xxtea.h). The
// game start writes the full form just before it starts the client; the package run rewrites the
// reduced form (channel, gm, oper_mode) when the file is there.
//
// Every write goes to a temporary file beside env.json that is then renamed over it, so a reader
// (the client, or the other writer) only ever sees a whole file, old or new.
#include "base/values.h"
#include "format/exeinfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vantor {

namespace clientenv {
inline constexpr char kFileName[] = "env.json";
inline constexpr char kSignature[] = "Tk5vLx9c";
inline constexpr int kSignatureSize = 8;
inline constexpr char kDefaultResolution[] = "1024x768";
// Readers refuse larger files: the full form is well under 4 KiB.
inline constexpr qint64 kMaxFileSize = 1 << 20;
} // namespace clientenv

// `name` inside the client folder; a folder given without its trailing separator gets one.
QString ClientFilePath(const QString &clientPath, const QString &name);

// "resolution": the main window's choice with "*" as "x", "1024x768" when there is none.
QString EnvResolution(const QString &g_sResolution);

// The full form from the state and the identity record. "ext_uid" is Uid when it is set, else
// LastUserId.
QJsonObject ClientEnvObject(const TAppState &state, const TExecutableStructure &record);
// The reduced form: channel, gm and oper_mode.
QJsonObject ReducedClientEnvObject(const TExecutableStructure &record);
// Compact UTF-8 text, non-ASCII characters unescaped.
QString EnvJsonText(const QJsonObject &object);

// Signature + XXTEA of the UTF-8 text under the environment key.
QByteArray EncodeEnvFile(const QString &jsonText);
// The reverse, for the client's stand-in and the tools: the UTF-8 JSON bytes, or nullopt with the
// reason (size, signature, cipher length word).
std::optional<QByteArray> DecodeEnvFile(QByteArrayView fileBytes, QString *error = nullptr);
// Reads, decodes and parses a file into its JSON object (at most kMaxFileSize bytes).
std::optional<QJsonObject> ReadEnvFile(const QString &fileName, QString *error = nullptr);

// Signs, enciphers and writes any JSON text atomically. False with the reason when the file
// cannot be written; an existing file that is write-protected is left alone and is an error.
bool WriteEnvFile(const QString &fileName, const QString &jsonText, QString *error = nullptr);

enum class TEnvWrite {
    ewWritten,
    ewSkipped, // there was no file and none could be made (no client folder): nothing to report
    ewFailed,  // an existing file could not be replaced; `error` says why
};

// The full form into ClientPath + "env.json". Called by the game start while the login values
// are still set.
TEnvWrite WriteClientEnv(const TAppState &state, const TExecutableStructure &record, QString *error = nullptr);
// The reduced form, only when the file already exists (ewSkipped otherwise). Safe from any thread.
TEnvWrite WriteReducedClientEnv(const QString &clientPath, const TExecutableStructure &record,
                                QString *error = nullptr);

enum class TEnvForm { efFull, efReduced };
// Checks an object against the two forms: exactly the members of one form, each of its JSON type,
// the fixed values ("oper_mode" 1, "PCPlatform" "1", the always-empty members empty) and a
// resolution of the form "WxH". nullopt with the first fault otherwise.
std::optional<TEnvForm> CheckClientEnv(const QJsonObject &object, QString *error = nullptr);

} // namespace vantor
