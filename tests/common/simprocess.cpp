/*
 * Runs the operator simulator as a child process for tests. Start launches the built program and
 * waits for its first standard-output line, which it keeps as a JSON object of ports and base URL.
 * Port, Url and every control call read that object, so Start must succeed before any of them.
 * Each control call goes through Request, which sends one request on a fresh network manager and
 * blocks in a local event loop until the reply is done.
 */
#include "common/simprocess.h"

#include "common/testutil.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
// One request on a private manager, answered within 10 s or given up.
QByteArray Request(const QByteArray &verb, const QString &url, const QByteArray &body, bool *ok)
{
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setTransferTimeout(10000);
    QNetworkReply *reply = nam.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that had already finished would never emit finished again, so the loop is skipped in
    // that case. Otherwise the 10 s transfer timeout ends a silent request with an error, and that
    // lets the loop quit.
    if (!reply->isFinished())
        loop.exec();
    *ok = reply->error() == QNetworkReply::NoError;
    const QByteArray answer = reply->readAll();
    // The reply is deleted while the manager that made it, a local variable, still exists.
    delete reply;
    return answer;
}
} // namespace

TSimProcess::~TSimProcess()
{
    Stop();
}

bool TSimProcess::Start(const QStringList &args, QString *error)
{
    process_.setProgram(testutil::BinDir() + QStringLiteral("/vantor-operator-sim"));
    // --exit-with-parent always comes first, ahead of the caller's arguments.
    process_.setArguments(QStringList{QStringLiteral("--exit-with-parent")} + args);
    // Separate channels keep standard error out of the line that is parsed as the start line.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start();
    if (!process_.waitForStarted(10000)) {
        if (error)
            *error = process_.errorString();
        return false;
    }
    // Waits in steps of up to 10 s until a whole line is there. When one step brings nothing,
    // Start fails and reports whatever the simulator wrote to standard error.
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(10000)) {
            if (error)
                *error = QStringLiteral("no start line: ") + QString::fromUtf8(process_.readAllStandardError());
            return false;
        }
    }
    // Text that is not a JSON object gives an empty object, so Port() is 0 and Start returns
    // false.
    ports_ = QJsonDocument::fromJson(process_.readLine()).object();
    if (Port() <= 0 && error)
        *error = QStringLiteral("bad start line");
    return Port() > 0;
}

int TSimProcess::Stop()
{
    // When the process has already stopped, this reports its earlier exit code, or -1 for a crash.
    if (process_.state() == QProcess::NotRunning)
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    // Asks the process to end and waits up to 10 s. Only when that runs out is it killed, given 5
    // s more, and -1 returned regardless of how it then ended.
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
        return -1;
    }
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QByteArray TSimProcess::Control(const QByteArray &verb, const QString &path, const QByteArray &body, bool *ok)
{
    bool answered = false;
    const QByteArray answer = Request(verb, Url(path), body, &answered);
    if (ok)
        *ok = answered;
    return answer;
}

bool TSimProcess::SetFault(const QString &path, QJsonObject fault)
{
    // fault is taken by value, so adding path leaves the caller's object unchanged.
    fault.insert(QStringLiteral("path"), path);
    bool ok = false;
    Request("POST", Url(QStringLiteral("/_control/fault")), QJsonDocument(fault).toJson(), &ok);
    return ok;
}

bool TSimProcess::Reset()
{
    bool ok = false;
    Request("POST", Url(QStringLiteral("/_control/reset")), QByteArray("{}"), &ok);
    return ok;
}

QJsonObject TSimProcess::Hits()
{
    bool ok = false;
    const QByteArray answer = Request("GET", Url(QStringLiteral("/_control/hits")), QByteArray(), &ok);
    return ok ? QJsonDocument::fromJson(answer).object() : QJsonObject();
}

TSimProcess *StartSuiteSimulator(const QStringList &args)
{
    auto *sim = new TSimProcess;
    QString error;
    // A failed start is recorded as a non-fatal failure, and the object is returned either way.
    // The caller deletes it.
    if (!sim->Start(args, &error))
        ADD_FAILURE() << "simulator did not start: " << error.toStdString();
    return sim;
}

quint16 ClosedLoopbackPort()
{
    QTcpServer server;
    // Port 0 lets the system choose a free port. After close, that number has nothing listening on
    // it.
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}
