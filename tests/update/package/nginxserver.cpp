/*
 * Runs a local nginx that serves a folder over HTTP on the loopback address. Start writes a
 * configuration into dir_, which also holds the pid file, the logs and the temporary folders. It
 * then starts nginx in the foreground with no master process and polls until the port accepts
 * connections. Url builds addresses on that port. Stop, which the destructor also runs, asks nginx
 * to shut down and kills it if it does not exit. Available lets callers check that the program at
 * kProgram can be run before calling Start.
 */
#include "nginxserver.h"

#include "common/simprocess.h"
#include "common/testutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpSocket>
#include <QThread>

namespace {
// %1 is the working folder, so every path nginx writes to stays inside it. "daemon off" keeps
// nginx as the very process that process_ watches, so state() and terminate() reach the server
// itself.
QString Config(const QString &dir, int port, const QString &root)
{
    return QStringLiteral("daemon off;\n"
                          "master_process off;\n"
                          "worker_processes 1;\n"
                          "pid %1/nginx.pid;\n"
                          "error_log %1/error.log warn;\n"
                          "events { worker_connections 64; }\n"
                          "http {\n"
                          "  access_log off;\n"
                          "  client_body_temp_path %1/body;\n"
                          "  proxy_temp_path %1/proxy;\n"
                          "  fastcgi_temp_path %1/fastcgi;\n"
                          "  uwsgi_temp_path %1/uwsgi;\n"
                          "  scgi_temp_path %1/scgi;\n"
                          "  default_type application/octet-stream;\n"
                          "  sendfile on;\n"
                          "  server {\n"
                          "    listen 127.0.0.1:%2;\n"
                          "    root %3;\n"
                          "    location / { }\n"
                          "  }\n"
                          "}\n")
        .arg(dir)
        .arg(port)
        .arg(root);
}

// The server counts as up when a connection opens within 200 ms. A refused connection or a timeout
// gives false.
bool Listening(int port)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    return s.waitForConnected(200);
}
} // namespace

TNginxServer::~TNginxServer()
{
    Stop();
}

bool TNginxServer::Available()
{
    return QFileInfo(QString::fromLatin1(kProgram)).isExecutable();
}

bool TNginxServer::Start(const QString &root, QString *error)
{
    const QString dir = dir_.path();
    // The port is picked free and then handed to nginx; another process may take it in between,
    // so a failed start is tried again on a new port.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = ClosedLoopbackPort();
        const QString conf = dir + QStringLiteral("/nginx.conf");
        testutil::WriteFile(conf, Config(dir, port_, QFileInfo(root).absoluteFilePath()).toUtf8());
        process_.setProgram(QString::fromLatin1(kProgram));
        process_.setArguments({QStringLiteral("-p"), dir + QLatin1Char('/'), QStringLiteral("-c"), conf,
                               QStringLiteral("-e"), dir + QStringLiteral("/error.log")});
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start();
        // If the program does not start, the next attempt tries again on a new port.
        if (!process_.waitForStarted(5000))
            continue;
        QElapsedTimer t;
        t.start();
        // Polls every 20 ms for up to 10 s. It stops early if nginx exits, for example when the
        // port was taken.
        while (t.elapsed() < 10000 && process_.state() == QProcess::Running) {
            if (Listening(port_))
                return true;
            QThread::msleep(20);
        }
        // The old process is stopped before the next attempt, so that process_ can be started
        // again.
        Stop();
    }
    // The error holds the merged output of the last attempt followed by nginx's error log.
    if (error)
        *error = QStringLiteral("nginx did not start: ") + QString::fromUtf8(process_.readAll()) +
                 QString::fromUtf8(testutil::ReadFile(dir + QStringLiteral("/error.log")));
    return false;
}

void TNginxServer::Stop()
{
    // When nothing is running this returns at once, so the destructor may run after an explicit
    // Stop.
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate(); // SIGTERM: nginx's fast shutdown
    // If nginx has not exited after 10 s, it is killed.
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString TNginxServer::Url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}
