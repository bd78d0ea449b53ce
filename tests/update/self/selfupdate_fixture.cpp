// A stand-in launcher for the self-update tests. Copies of it carry a mark appended to the file
// ("\nVANTOR-MARK:<text>", as an operator's copy carries its appended record), so the tests can
// tell an old copy from a new one by what runs.
//
//   fixture --probe      prints "mark=<text>" and exits 0: the copy runs
//   fixture              runs the self-update with this copy's folder as home and appends what it
//                        prints and how it ended to the report
//
// Like the launcher, a copy started by the replacement script gets no arguments: the catalogue
// values come from the environment, which the script passes on. FIXTURE_URL, FIXTURE_FILE,
// FIXTURE_MD5, FIXTURE_KIND, FIXTURE_ZIP=1: the self-update values; FIXTURE_REPORT: the report
// file; FIXTURE_HOLD_SCRIPT=1: write the replacement script without starting it (the test does).
#include "platform/paths.h"
#include "update/self/selfupdate.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTextStream>

#include <unistd.h>

using namespace vantor;

namespace {

QString OwnMark()
{
    QFile self(platform::ExecutablePath());
    if (!self.open(QIODevice::ReadOnly) || self.size() < 64)
        return QStringLiteral("none");
    self.seek(self.size() - 64);
    const QByteArray tail = self.read(64);
    const qsizetype at = tail.lastIndexOf("\nVANTOR-MARK:");
    return at < 0 ? QStringLiteral("none") : QString::fromUtf8(tail.mid(at + 13));
}

void Report(const QString &file, const QString &line)
{
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(line.toUtf8() + '\n');
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--probe"))) {
        QTextStream(stdout) << "mark=" << OwnMark() << '\n';
        return 0;
    }
    const auto value = [](const char *name) { return qEnvironmentVariable(name); };
    const QString report = value("FIXTURE_REPORT");
    if (report.isEmpty())
        return 2;

    QNetworkAccessManager nam;
    TSelfUpdateContext context;
    context.Entry.LoginVerURL = value("FIXTURE_URL");
    context.Entry.LoginVerFile = value("FIXTURE_FILE");
    context.Entry.LoginVerMD5 = value("FIXTURE_MD5");
    context.Entry.LoginVerKind = TupDownKind(value("FIXTURE_KIND").toInt());
    context.Entry.LoginVerZip = value("FIXTURE_ZIP") == QLatin1String("1");
    context.HomePath = platform::ExecutableDir();
    context.RunningExe = platform::ExecutablePath();
    context.Pid = ::getpid();
    context.Network = &nam;
    context.Print = [report](TMessageType, const QString &text) { Report(report, QStringLiteral("print ") + text); };
    if (value("FIXTURE_HOLD_SCRIPT") == QLatin1String("1"))
        context.RunScript = [](const TReplacePlan &plan) { return WriteReplaceScript(plan); };

    TSelfUpdate update(context);
    QObject::connect(&update, &TLongWork::Finished, &app, [&](const TWorkResult &result) {
        const bool quit = update.Replaced();
        // One value per line: paths may hold blanks.
        Report(report, QStringLiteral("path ") + context.RunningExe);
        Report(report, QStringLiteral("reason ") + result.Reason);
        if (quit) {
            Report(report, QStringLiteral("script ") + update.ScriptPath());
            for (const QString &source : update.Plan().Sources)
                Report(report, QStringLiteral("source ") + source);
        }
        Report(report, QStringLiteral("finished quit=%1 mark=%2").arg(int(quit)).arg(OwnMark()));
        app.exit(0);
    });
    update.Start();
    return app.exec();
}
