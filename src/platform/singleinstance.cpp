#include "platform/singleinstance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace platform {
namespace {
constexpr int kConnectMs = 1000;
const QByteArray kRaise = QByteArrayLiteral("raise\n");
} // namespace

SingleInstance::SingleInstance(QString name, QObject *parent) : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::SocketName(const QString &name)
{
    // Titles may hold any character; a digest keeps the socket path short and safe.
    // One instance per title and user, like a session's named mutex.
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("vantor-instance-%1-").arg(::getuid()) + QString::fromLatin1(digest.left(24));
}

bool SingleInstance::AnotherIsRunning()
{
    QLocalSocket probe;
    probe.connectToServer(SocketName(name_));
    if (!probe.waitForConnected(kConnectMs))
        return false;
    probe.write(kRaise);
    probe.waitForBytesWritten(kConnectMs);
    probe.disconnectFromServer();
    return true;
}

bool SingleInstance::Claim()
{
    if (server_)
        return true;
    // No socket options: with them Qt binds elsewhere and renames over the path, which would
    // silently take the name from a live instance instead of failing here.
    server_ = new QLocalServer(this);
    const QString sock = SocketName(name_);
    if (!server_->listen(sock)) {
        // A socket file left by a crashed instance is taken over; one that answers belongs to a
        // launcher that started at the same instant, and both run on, as with the original mutex.
        QLocalSocket probe;
        probe.connectToServer(sock);
        if (probe.waitForConnected(kConnectMs))
            return false;
        QLocalServer::removeServer(sock);
        if (!server_->listen(sock))
            return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
    return true;
}

void SingleInstance::OnConnection()
{
    while (QLocalSocket *c = server_->nextPendingConnection()) {
        connect(c, &QLocalSocket::readyRead, this, [this, c] {
            const QByteArray msg = c->read(64);
            if (msg.startsWith(kRaise.trimmed()) && raise_)
                raise_();
            c->disconnectFromServer();
        });
        connect(c, &QLocalSocket::disconnected, c, &QObject::deleteLater);
    }
}

} // namespace platform
