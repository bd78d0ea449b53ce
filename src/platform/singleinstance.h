#pragma once
// One running launcher per name. A later start finds the first, asks it to raise its window and
// ends.
// Windows: the named mutex, and a hidden top-level window of the class "TSplashForm_Login_Vantorix"
// titled with the mutex name, made by Claim(). Qt gives every window of its own one shared class,
// so the splash window cannot carry that class itself; the later start finds this window by class
// and title, lets its owner take the foreground and posts it a raise request, and the owner raises
// the splash window through the raise handler.
// POSIX: the first instance listens on a local socket named after the mutex name.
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
    friend struct SingleInstanceAccess;
    void OnConnection();
    QString name_;
    QLocalServer *server_ = nullptr;
    void *mutex_ = nullptr;  // Windows: the instance mutex
    void *window_ = nullptr; // Windows: the window a later start finds
    std::function<void()> raise_;
};

} // namespace platform
