#pragma once
// Packs copies of the real vantor-launcher and runs them as separate processes, offscreen, each
// with its own trace file and temp folder.
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace e2e {

class LauncherFixture {
public:
    LauncherFixture();
    ~LauncherFixture();

    // Packs a copy named `name` with the given identity fields over the template (and `moreArgs` for
    // vantor-pack); returns its path, empty when the packer refused.
    QString PackCopy(const QString &name, const QJsonObject &fields, const QString &skin = QString(),
                     const QStringList &moreArgs = {});

    // A variable of the environment of every program started after this call.
    void SetEnv(const QString &name, const QString &value) { env_.insert(name, value); }
    // Starts a program with trace into <dir>/<traceName>.log; the process is killed at teardown.
    QProcess *Start(const QString &program, const QString &traceName);
    QString TraceText(const QString &traceName) const;
    // Waits until the trace holds `needle` (or the process ended); true when found.
    bool WaitForTrace(const QString &traceName, const QString &needle, int ms = 15000) const;

    QString Dir() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QProcessEnvironment env_;
    std::vector<std::unique_ptr<QProcess>> procs_;
};

} // namespace e2e
