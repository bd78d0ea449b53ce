#include "platform/singleinstance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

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
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("vantor-instance-") + QString::fromLatin1(digest.left(24));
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
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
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
