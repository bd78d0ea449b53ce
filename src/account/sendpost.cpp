#include "account/sendpost.h"

#include "base/jsonlenient.h"
#include "net/http/httpjob.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vantor {
namespace {

TPostResult Refused(const QString &text)
{
    TPostResult r;
    r.Notice = TNotice{TNoticeIcon::Error, QString::fromUtf16(kNoticeTitle), text};
    return r;
}

// "data" as the operation reads it again: objects and arrays as compact JSON, a string as it stands.
QString DataText(const QJsonValue &data)
{
    if (data.isObject())
        return QString::fromUtf8(QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact));
    if (data.isArray())
        return QString::fromUtf8(QJsonDocument(data.toArray()).toJson(QJsonDocument::Compact));
    return json::Text(data);
}

} // namespace

TPostResult InterpretReply(const QString &transportError, const QByteArray &body, const QString &contentType,
                           const QString &aError, const QString &existsPrefix)
{
    if (!transportError.isEmpty())
        return Refused(QStringLiteral("%1, 原因:%2").arg(aError, transportError));
    if (body.isEmpty())
        return TPostResult();

    const QString text = http::THttpJob::DecodeByContentType(body, contentType);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A JSON text that is no object has no "msg" to read either: it is no reply of the service.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return Refused(QStringLiteral("连接服务器失败."));

    const QJsonObject reply = doc.object();
    const QString msg = json::Text(reply.value(QLatin1String("msg")));
    if (msg.contains(QStringLiteral("存在")))
        return Refused(existsPrefix + msg);
    if (!msg.contains(QStringLiteral("成功")))
        return Refused(msg);
    const QJsonValue data = reply.value(QLatin1String("data"));
    if (data.isUndefined() || data.isNull())
        return Refused(QStringLiteral("获取令牌错误！"));
    TPostResult r;
    r.Ok = true;
    r.Data = DataText(data);
    return r;
}

} // namespace vantor
