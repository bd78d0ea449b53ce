#pragma once
// Reading the account service's reply. Success or failure is decided from the text of the reply's
// "msg" member; on success its "data" member goes back to the operation as compact JSON text.
// What the player is told comes back as a notice: no layer below the dialogs shows anything.
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace vantor {

enum class TNoticeIcon { None, Information, Question, Warning, Error };

// A modal message box with an OK button.
struct TNotice {
    TNoticeIcon Icon = TNoticeIcon::Error;
    QString Title;
    QString Text;
    bool operator==(const TNotice &) const = default;
};
using TNoticeFn = std::function<void(const TNotice &notice)>;

// The caption of the transport's and the checks' message boxes.
inline constexpr char16_t kNoticeTitle[] = u"提示";

// A reply larger than this is refused by the transport (no account reply comes near it).
inline constexpr qint64 kMaxAccountReplyBytes = 1024 * 1024;

struct TPostResult {
    bool Ok = false;
    QString Data;                  // "data" as compact JSON text (a JSON string as it stands); set only when Ok
    std::optional<TNotice> Notice; // none for an empty reply and for success
};

// One reply, in this order: a transport failure (transportError not empty) -> "<aError>, 原因:<why>";
// an empty body -> failure without a notice; not a JSON object -> "连接服务器失败."; "msg" containing
// "存在" -> existsPrefix + msg; "msg" containing "成功" -> success with "data", or "获取令牌错误！" when
// "data" is absent or null; anything else -> msg as it stands. The body is decoded by the charset of
// contentType, UTF-8 when it names none.
TPostResult InterpretReply(const QString &transportError, const QByteArray &body, const QString &contentType,
                           const QString &aError, const QString &existsPrefix = QStringLiteral("登录失败，"));

} // namespace vantor
