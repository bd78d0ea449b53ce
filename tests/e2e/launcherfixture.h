#pragma once
// Packs copies of the real vantor-launcher and runs them as separate processes, offscreen, each
// with its own trace file and temp folder.
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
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
    // Leaves a variable out of the environment of every program started after this call.
    void UnsetEnv(const QString &name) { unset_ << name; }
    // Starts a virtual X display of its own (Xvfb, no compositing manager), stopped at teardown;
    // its name (":N"), empty when none could be started. Programs started afterwards use it.
    QString StartVirtualDisplay(QSize size = QSize(1024, 768));
    // The display's whole screen as it is now; null when it could not be read.
    QImage GrabDisplay() const;
    // Programs started after this call keep their standard error for the test (readAllStandardError)
    // instead of passing it on.
    void CaptureStandardError() { captureErr_ = true; }
    // Starts a program with trace into <dir>/<traceName>.log; the process is killed at teardown.
    QProcess *Start(const QString &program, const QString &traceName);
    QString TraceText(const QString &traceName) const;
    // Waits until the trace holds `needle` (or the process ended); true when found.
    bool WaitForTrace(const QString &traceName, const QString &needle, int ms = 15000) const;

    QString Dir() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QProcessEnvironment env_;
    QStringList unset_;
    bool captureErr_ = false;
    QString display_;
    std::unique_ptr<QProcess> xvfb_;
    std::vector<std::unique_ptr<QProcess>> procs_;
};

} // namespace e2e
