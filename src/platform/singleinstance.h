#pragma once
// One running launcher per name. Stands in for the named mutex plus the window search: the first
// instance listens on a local socket named after the mutex name; a later start finds it, asks it to
// raise its window and ends.
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace platform {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The instance test. True when another process holds the name; in that case it has been asked
    // to raise its window (nothing else happens when it does not answer).
    bool AnotherIsRunning();
    // Takes the name for this process ("create the mutex"). Returns false if it cannot listen.
    bool Claim();

    // Called on the GUI thread when a later start asks this instance to come to the front.
    void SetRaiseHandler(std::function<void()> handler) { raise_ = std::move(handler); }

    // The local socket name derived from a mutex name (stable, file-name safe).
    static QString SocketName(const QString &name);

private:
    void OnConnection();
    QString name_;
    QLocalServer *server_ = nullptr;
    std::function<void()> raise_;
};

} // namespace platform
