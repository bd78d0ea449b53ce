/*
 * Turns what the launcher hands the game client back into readable JSON. A start argument goes
 * through DecodeStartArgument and StartRecordToJson, an env.json file through ReadEnvFile, and the
 * result is printed indented on `out`. Errors go to `err` with the tool's name as prefix and exit
 * code 2.
 */
#include "decodecmd.h"

#include "launch/clientenv.h"
#include "launch/startrecord.h"

#include <QJsonDocument>

namespace {
constexpr int kOk = 0;
constexpr int kBadInput = 2;

int Fail(QTextStream &err, const QString &message)
{
    err << "vantor-pack: " << message << "\n";
    err.flush();
    return kBadInput;
}

int Print(QTextStream &out, const QJsonObject &object)
{
    out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
    out.flush();
    return kOk;
}
} // namespace

bool IsDecodeCommand(const QString &command)
{
    return command == QLatin1String("decode-start") || command == QLatin1String("decode-env");
}

int RunDecodeCommand(const QString &command, const QStringList &args, QTextStream &out, QTextStream &err)
{
    // Any argument count other than one gets the usage line, whose placeholder depends on the
    // command.
    if (args.size() != 1)
        return Fail(err, QStringLiteral("usage: vantor-pack %1 %2")
                             .arg(command, command == QLatin1String("decode-start") ? QStringLiteral("BASE64")
                                                                                    : QStringLiteral("FILE")));
    QString error;
    if (command == QLatin1String("decode-start")) {
        const auto record = vantor::DecodeStartArgument(args.first(), &error);
        if (!record)
            return Fail(err, QStringLiteral("decode-start: %1").arg(error));
        return Print(out, vantor::StartRecordToJson(*record));
    }
    // Every command other than decode-start lands here, so callers check IsDecodeCommand first.
    const auto env = vantor::ReadEnvFile(args.first(), &error);
    if (!env)
        return Fail(err, QStringLiteral("decode-env: %1").arg(error));
    return Print(out, *env);
}
