/*
 * Keeps the owned list of resolved gate addresses, along with the small host-text helpers the link
 * uses to decide whether a name needs a lookup.
 */
#include "net/gate/serverconnectlist.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>

namespace vantor::net {

TServerConnectInfo *TServerConnectList::AddDomain(const QString &domain)
{
    // There is no duplicate check. Entries are held by unique_ptr, so returned pointers stay valid
    // as the vector grows.
    FItems.push_back(std::make_unique<TServerConnectInfo>());
    FItems.back()->FDomain = domain;
    return FItems.back().get();
}

TServerConnectInfo *TServerConnectList::GetServer(const QString &address) const
{
    for (const auto &info : FItems) {
        if (info->FDomain == address || info->FIP == address)
            return info.get();
    }
    return nullptr;
}

QString DottedIPv4(const QString &host)
{
    // Qt also reads short forms such as "127.1"; those go to the resolver like any other name.
    const QHostAddress address(host);
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return QString();
    const QString dotted = address.toString();
    return dotted == host ? dotted : QString();
}

QString LastIPv4Address(const QHostInfo &info)
{
    QString result;
    if (info.error() != QHostInfo::NoError)
        return result;
    for (const QHostAddress &a : info.addresses()) {
        bool ok = false;
        const quint32 v4 = a.toIPv4Address(&ok);
        // Each IPv4 address overwrites the previous one, so the last one listed wins.
        if (ok)
            result = QHostAddress(v4).toString();
    }
    return result;
}

bool IsIPv4Text(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(((?:(?:25[0-5]|2[0-4]\d|((1\d{2})|([1-9]?\d)))\.){3}(?:25[0-5]|2[0-4]\d|((1\d{2})|([1-9]?\d)))))"));
    return re.match(text).hasMatch();
}

quint32 TickCount()
{
    QElapsedTimer t;
    t.start();
    return quint32(t.msecsSinceReference());
}

} // namespace vantor::net
