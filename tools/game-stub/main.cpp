// vantor-game-stub: stands in for Game.exe in tests and the demo.
//
//   vantor-game-stub START-RECORD        (working folder: the client folder holding env.json)
//
// It deciphers the start record from its one argument and env.json from its working folder,
// checks every field against the layouts the launcher writes, and reports what it received as
// one JSON object: to the file named by VANTOR_GAME_REPORT when that is set (replaced as a whole,
// so a watcher never reads half a report), else to standard output. Anything malformed ends it
// with exit code 2 and the reason on standard error (and in the report as "error").
#include "format/versionnote.h"
#include "launch/clientenv.h"
#include "launch/startrecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>

// The launcher recognises the client by this description.
VANTOR_VERSION_NOTE("game Module", VANTOR_FILE_VERSION);

namespace {
constexpr int kOk = 0;
constexpr int kMalformed = 2;
constexpr int kReportUnwritable = 3;
constexpr char kReportVariable[] = "VANTOR_GAME_REPORT";

int Report(const QJsonObject &report, int code)
{
    const QByteArray text = QJsonDocument(report).toJson(QJsonDocument::Indented);
    const QString target = qEnvironmentVariable(kReportVariable);
    if (target.isEmpty()) {
        std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
        std::fflush(stdout);
        return code;
    }
    QSaveFile f(target);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit()) {
        std::fprintf(stderr, "vantor-game-stub: %s: %s\n", qPrintable(target), qPrintable(f.errorString()));
        return kReportUnwritable;
    }
    return code;
}

int Malformed(QJsonObject report, const QString &reason)
{
    std::fprintf(stderr, "vantor-game-stub: %s\n", reason.toUtf8().constData());
    report.insert(QStringLiteral("error"), reason);
    return Report(report, kMalformed);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    QJsonObject report;
    report.insert(QStringLiteral("program"), app.applicationFilePath());
    report.insert(QStringLiteral("processId"), app.applicationPid());
    report.insert(QStringLiteral("workingDirectory"), QDir::currentPath());
    report.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(args));

    if (args.size() != 1)
        return Malformed(report,
                         QStringLiteral("expected exactly one argument (the start record), got %1").arg(args.size()));

    QString error;
    const auto record = vantor::DecodeStartArgument(args.first(), &error);
    if (!record)
        return Malformed(report, QStringLiteral("start record: %1").arg(error));
    report.insert(QStringLiteral("startRecord"), vantor::StartRecordToJson(*record));

    const QString envPath = QDir::current().filePath(QLatin1String(vantor::clientenv::kFileName));
    const auto env = vantor::ReadEnvFile(envPath, &error);
    if (!env)
        return Malformed(report, QStringLiteral("env.json: %1").arg(error));
    const auto form = vantor::CheckClientEnv(*env, &error);
    if (!form)
        return Malformed(report, QStringLiteral("env.json: %1").arg(error));
    // The launcher writes the full form right before it starts the client; the reduced form
    // alone means the login values never arrived.
    if (*form != vantor::TEnvForm::efFull)
        return Malformed(report, QStringLiteral("env.json: the reduced form holds no login values"));
    report.insert(QStringLiteral("env"), *env);
    return Report(report, kOk);
}
