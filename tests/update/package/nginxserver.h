#pragma once
// A real static server for the package tests: nginx on 127.0.0.1 at a port the test picks, with
// its own configuration, pid file, logs and temporary paths in a temporary folder, in the
// foreground as a child of the test, stopped when the object goes.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class TNginxServer {
public:
    static constexpr const char *kProgram = "/usr/sbin/nginx";

    TNginxServer() = default;
    ~TNginxServer();
    TNginxServer(const TNginxServer &) = delete;
    TNginxServer &operator=(const TNginxServer &) = delete;

    static bool Available();
    // Serves the files under `root`. False (with the reason) when nginx did not come up.
    bool Start(const QString &root, QString *error = nullptr);
    void Stop();

    int Port() const { return port_; }
    QString Url(const QString &path) const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};
