#pragma once
// Runs vantor-operator-sim as a child process on 127.0.0.1 and talks to its control endpoints.
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

class TSimProcess {
public:
    TSimProcess() = default;
    ~TSimProcess(); // SIGTERM, then wait
    TSimProcess(const TSimProcess &) = delete;
    TSimProcess &operator=(const TSimProcess &) = delete;

    // Starts the simulator and reads its start line. False (with `error`) when it did not come up.
    bool Start(const QStringList &args = {}, QString *error = nullptr);
    // Terminates and returns the exit code (-1 when it had to be killed).
    int Stop();

    int Port() const { return ports_.value(QStringLiteral("http")).toInt(); }
    QString Base() const { return ports_.value(QStringLiteral("base")).toString(); }
    QString Url(const QString &path) const { return Base() + path; }
    // The same path on the raw port, where header faults are served.
    QString RawUrl(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(ports_.value(QStringLiteral("raw")).toInt()).arg(path);
    }
    QJsonObject StartLine() const { return ports_; }

    // One request to the simulator's own HTTP server; `ok` is false when it refused or did not answer.
    QByteArray Control(const QByteArray &verb, const QString &path, const QByteArray &body = QByteArray(),
                       bool *ok = nullptr);

    // Control endpoints; false when the simulator refused or did not answer.
    bool SetFault(const QString &path, QJsonObject fault);
    bool Reset();
    QJsonObject Hits();
    int HitsOf(const QString &path) { return Hits().value(path).toInt(); }

private:
    QProcess process_;
    QJsonObject ports_;
};

// A simulator shared by a test suite (made in SetUpTestSuite, deleted in TearDownTestSuite): started
// with `args`; when it does not come up that is a test failure and the simulator has no port.
TSimProcess *StartSuiteSimulator(const QStringList &args = {});

// A port on 127.0.0.1 that nothing listens on (bound, then closed).
quint16 ClosedLoopbackPort();
