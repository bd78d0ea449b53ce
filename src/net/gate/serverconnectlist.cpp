#include "net/gate/serverconnectlist.h"

#include "base/trace.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>

namespace vantor::net {

TServerConnectInfo *TServerConnectList::AddDomain(const QString &domain)
{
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

TServerConnectList &ServerConnectList()
{
    static TServerConnectList list;
    return list;
}

QString ResolveHost(const QString &host)
{
    QString result;
    try {
        const QHostInfo info = QHostInfo::fromName(host);
        for (const QHostAddress &a : info.addresses()) {
            bool ok = false;
            a.toIPv4Address(&ok);
            if (ok)
                result = QHostAddress(a.toIPv4Address()).toString();
        }
    } catch (...) {
        Trace(QStringLiteral("解析服务器IP失败 %1").arg(host));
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
