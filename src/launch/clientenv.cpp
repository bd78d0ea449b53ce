/*
 * Builds, encodes, writes, reads and checks the game client's environment file. ClientEnvObject
 * and ReducedClientEnvObject make the two JSON forms, and EnvJsonText turns either into compact
 * text. EncodeEnvFile puts the signature in front of the XXTEA ciphertext made under EnvKey, and
 * WriteEnvFile stores the result through platform::WriteFileWhole after refusing a write-protected
 * file. ReadEnvFile goes the other way through DecodeEnvFile and JSON parsing, and CheckClientEnv
 * compares the object it returns against the member tables. WriteClientEnv and
 * WriteReducedClientEnv choose the path and the form and sort each outcome into written, skipped
 * or failed.
 */
#include "launch/clientenv.h"

#include "base/constants.h"
#include "base/trace.h"
#include "launch/xxtea.h"
#include "platform/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

#include <array>

namespace vantor {
namespace {
// Stores text only when error is given and always returns false, so bool functions can end with
// return Fail(...), while the optional-returning ones call it and then return nullopt.
bool Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// The single source of the key, so EncodeEnvFile and DecodeEnvFile always use the same one.
QByteArrayView EnvKey()
{
    return QByteArrayView(kEnvFileKey);
}

// The text for the trace line: secret members shown as "***" (the trace's own masking does not
// know the client's member names).
QString EnvTextForTrace(const QString &jsonText)
{
    // Text that is not a JSON object, or is an empty object, yields an empty object here, so only
    // its length is traced and none of its content.
    QJsonObject o = QJsonDocument::fromJson(jsonText.toUtf8()).object();
    if (o.isEmpty())
        return QStringLiteral("(%1 characters)").arg(jsonText.size());
    // Only members that are present are masked; the masked copy goes to the trace and never to the
    // file.
    for (const char *secret : {"token", "ext_token", "signkey"})
        if (o.contains(QLatin1String(secret)))
            o.insert(QLatin1String(secret), QStringLiteral("***"));
    return EnvJsonText(o);
}

// One expected member: its name and the JSON type its value must have.
struct EnvMember {
    const char *name;
    QJsonValue::Type type;
};

// The full form's members; the reduced form is the first two and "oper_mode".
constexpr std::array<EnvMember, 22> kFullMembers{{
    {"channel", QJsonValue::Double},         {"gm", QJsonValue::Double},
    {"resolution", QJsonValue::String},      {"serverId", QJsonValue::Double},
    {"oper_mode", QJsonValue::Double},       {"modlist", QJsonValue::String},
    {"signkey", QJsonValue::String},         {"user_name", QJsonValue::String},
    {"small_user_name", QJsonValue::String}, {"user_id", QJsonValue::String},
    {"token", QJsonValue::String},           {"juhe_small_id", QJsonValue::String},
    {"ext_uid", QJsonValue::String},         {"juhe_subject", QJsonValue::String},
    {"juhe_game_id", QJsonValue::String},    {"juhe_agent_id", QJsonValue::String},
    {"juhe_game_name", QJsonValue::String},  {"modID", QJsonValue::String},
    {"subModID", QJsonValue::String},        {"PCPlatform", QJsonValue::String},
    {"promote_id", QJsonValue::String},      {"ext_token", QJsonValue::String},
}};
// The list CheckClientEnv uses when an object has exactly three members.
constexpr std::array<EnvMember, 3> kReducedMembers{{
    {"channel", QJsonValue::Double},
    {"gm", QJsonValue::Double},
    {"oper_mode", QJsonValue::Double},
}};

// Checks in both directions: every listed member is present with its type, and no member outside
// the list appears. Together with the caller's size test, this means exactly the list. The first
// fault found is the one reported.
template <std::size_t N> bool HasExactly(const QJsonObject &o, const std::array<EnvMember, N> &members, QString *error)
{
    for (const EnvMember &m : members) {
        const QJsonValue v = o.value(QLatin1String(m.name));
        if (v.isUndefined())
            return Fail(error, QStringLiteral("member \"%1\" is missing").arg(QLatin1String(m.name)));
        if (v.type() != m.type)
            return Fail(error,
                        QStringLiteral("member \"%1\" is not a %2")
                            .arg(QLatin1String(m.name),
                                 m.type == QJsonValue::Double ? QStringLiteral("number") : QStringLiteral("string")));
        if (m.type == QJsonValue::Double) {
            const double d = v.toDouble();
            // QJsonValue holds every number as a double, so being a whole number and fitting the
            // signed 32-bit range are checked here: 3.5 fails because qint64(3.5) is 3, and
            // 2147483648 fails the upper bound.
            if (d != double(qint64(d)) || d < -2147483648.0 || d > 2147483647.0)
                return Fail(error, QStringLiteral("member \"%1\" is not a 32-bit integer").arg(QLatin1String(m.name)));
        }
    }
    // Each key is compared against every listed name; the full list has 22 entries.
    for (auto it = o.begin(); it != o.end(); ++it) {
        bool known = false;
        for (const EnvMember &m : members)
            known = known || it.key() == QLatin1String(m.name);
        if (!known)
            return Fail(error, QStringLiteral("unexpected member \"%1\"").arg(it.key()));
    }
    return true;
}
} // namespace

QString ClientFilePath(const QString &clientPath, const QString &name)
{
    // For example, "/opt/game" and "env.json" give "/opt/game/env.json", and "C:\game\" gets no
    // second separator. An empty clientPath yields the bare name, which is relative to the current
    // folder.
    if (clientPath.isEmpty() || clientPath.endsWith(QLatin1Char('/')) || clientPath.endsWith(QLatin1Char('\\')))
        return clientPath + name;
    return clientPath + QLatin1Char('/') + name;
}

QString EnvResolution(const QString &g_sResolution)
{
    // An empty choice falls back to "1024*768", and every '*' is replaced, so "1280*800" becomes
    // "1280x800".
    QString r = g_sResolution.isEmpty() ? QStringLiteral("1024*768") : g_sResolution;
    return r.replace(QLatin1Char('*'), QLatin1Char('x'));
}

QJsonObject ClientEnvObject(const TAppState &state, const TExecutableStructure &record)
{
    const TLoginState &login = state.Login;
    QJsonObject o;
    o.insert(QStringLiteral("channel"), record.nGMChannel);
    o.insert(QStringLiteral("gm"), record.nGMNum);
    o.insert(QStringLiteral("resolution"), EnvResolution(state.Display.g_sResolution));
    o.insert(QStringLiteral("serverId"), state.Server.SelectedServerId);
    // oper_mode is always 1 in both forms, and CheckClientEnv rejects any other value.
    o.insert(QStringLiteral("oper_mode"), 1);
    o.insert(QStringLiteral("modlist"), record.sGameAddress);
    o.insert(QStringLiteral("signkey"), record.sSignKey);
    o.insert(QStringLiteral("user_name"), login.UserName);
    // This member and juhe_game_name, modID and subModID are always empty strings; CheckClientEnv
    // requires them to be empty.
    o.insert(QStringLiteral("small_user_name"), QString());
    o.insert(QStringLiteral("user_id"), login.UserId);
    o.insert(QStringLiteral("token"), login.Token);
    o.insert(QStringLiteral("juhe_small_id"), login.SmallId);
    o.insert(QStringLiteral("ext_uid"), login.Uid.isEmpty() ? login.LastUserId : login.Uid);
    o.insert(QStringLiteral("juhe_subject"), record.sSubject);
    o.insert(QStringLiteral("juhe_game_id"), record.sGameId);
    o.insert(QStringLiteral("juhe_agent_id"), record.sAgentId);
    o.insert(QStringLiteral("juhe_game_name"), QString());
    o.insert(QStringLiteral("modID"), QString());
    o.insert(QStringLiteral("subModID"), QString());
    // PCPlatform is the string "1", not a number, and it is checked as a string.
    o.insert(QStringLiteral("PCPlatform"), QStringLiteral("1"));
    o.insert(QStringLiteral("promote_id"), record.sPromoteId);
    o.insert(QStringLiteral("ext_token"), login.LastToken);
    return o;
}

QJsonObject ReducedClientEnvObject(const TExecutableStructure &record)
{
    QJsonObject o;
    o.insert(QStringLiteral("channel"), record.nGMChannel);
    o.insert(QStringLiteral("gm"), record.nGMNum);
    o.insert(QStringLiteral("oper_mode"), 1);
    return o;
}

QString EnvJsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QByteArray EncodeEnvFile(const QString &jsonText)
{
    // Only the UTF-8 JSON is enciphered; the kSignatureSize signature bytes stay plain in front of
    // it.
    return QByteArray(clientenv::kSignature, clientenv::kSignatureSize) + XxteaEncrypt(jsonText.toUtf8(), EnvKey());
}

std::optional<QByteArray> DecodeEnvFile(QByteArrayView fileBytes, QString *error)
{
    // Size is tested first, so an oversized input is reported as such; ReadEnvFile reads one byte
    // past the limit so that this test can fire.
    if (fileBytes.size() > clientenv::kMaxFileSize) {
        Fail(error, QStringLiteral("%1 bytes: larger than an environment file can be").arg(fileBytes.size()));
        return std::nullopt;
    }
    // Input shorter than the signature, or with different leading bytes, is refused before any
    // deciphering is tried.
    if (fileBytes.size() < clientenv::kSignatureSize ||
        fileBytes.first(clientenv::kSignatureSize) != QByteArrayView(clientenv::kSignature)) {
        Fail(error, QStringLiteral("no signature \"%1\" at the start").arg(QLatin1String(clientenv::kSignature)));
        return std::nullopt;
    }
    QString why;
    // Only the bytes after the signature are deciphered, and the cipher's own reason is passed on
    // under "ciphertext".
    auto plain = XxteaDecrypt(fileBytes.sliced(clientenv::kSignatureSize), EnvKey(), &why);
    if (!plain) {
        Fail(error, QStringLiteral("ciphertext: %1").arg(why));
        return std::nullopt;
    }
    return plain;
}

std::optional<QJsonObject> ReadEnvFile(const QString &fileName, QString *error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        Fail(error, QStringLiteral("%1: %2").arg(fileName, f.errorString()));
        return std::nullopt;
    }
    // One byte more than allowed, so an oversized file is told apart from one at the limit.
    const QByteArray bytes = f.read(clientenv::kMaxFileSize + 1);
    QString why;
    const auto plain = DecodeEnvFile(bytes, &why);
    if (!plain) {
        Fail(error, QStringLiteral("%1: %2").arg(fileName, why));
        return std::nullopt;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(*plain, &parse);
    // Both a syntax error and valid JSON that is not an object, such as an array, are refused; in
    // the second case the message says "no object".
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        Fail(error, QStringLiteral("%1: the deciphered text is not a JSON object (%2 at byte %3)")
                        .arg(fileName, parse.error != QJsonParseError::NoError ? parse.errorString()
                                                                               : QStringLiteral("no object"))
                        .arg(parse.offset));
        return std::nullopt;
    }
    return doc.object();
}

bool WriteEnvFile(const QString &fileName, const QString &jsonText, QString *error)
{
    Trace(QStringLiteral("写入文件 ") + fileName);
    // The full text is built only when tracing is on, and its secret members are masked first.
    if (TraceEnabled())
        Trace(QStringLiteral("原始内容 ") + EnvTextForTrace(jsonText));
    // Replacing by rename would go past a write protection; the owner's write bit is the POSIX
    // counterpart of the read-only attribute (and holds for root too, unlike access()).
    const QFileInfo info(fileName);
    // A missing file passes this test and is created; only an existing file without the owner's
    // write bit is refused.
    if (info.exists() && !(info.permissions() & QFileDevice::WriteOwner))
        return Fail(error, QStringLiteral("%1: the file is write-protected").arg(fileName));
    QString why;
    if (!platform::WriteFileWhole(fileName, EncodeEnvFile(jsonText), &why))
        return Fail(error, QStringLiteral("%1: %2").arg(fileName, why));
    return true;
}

namespace {
// Success gives ewWritten. A failure where no file existed before is only traced and gives
// ewSkipped, leaving error untouched. Any other failure gives ewFailed with the reason in error.
TEnvWrite WriteForm(const QString &path, const QJsonObject &object, bool existedBefore, QString *error)
{
    QString why;
    if (WriteEnvFile(path, EnvJsonText(object), &why))
        return TEnvWrite::ewWritten;
    if (!existedBefore) {
        // Nothing was there and nothing could be made (the client folder is missing): the client
        // cannot be started from there either, so this is no error of its own.
        Trace(QStringLiteral("无法创建文件 ") + why);
        return TEnvWrite::ewSkipped;
    }
    Fail(error, why);
    return TEnvWrite::ewFailed;
}
} // namespace

TEnvWrite WriteClientEnv(const TAppState &state, const TExecutableStructure &record, QString *error)
{
    // raw is traced in the main window's '*' form; resolution is the 'x' form, which is traced and
    // also goes into the file.
    const QString raw =
        state.Display.g_sResolution.isEmpty() ? QStringLiteral("1024*768") : state.Display.g_sResolution;
    Trace(QStringLiteral("初始化游戏 ") + raw);
    const QString resolution = EnvResolution(state.Display.g_sResolution);
    const QString path = ClientFilePath(state.ClientPath, QLatin1String(clientenv::kFileName));
    Trace(QStringLiteral("文件 ") + path + QStringLiteral(" Resolution ") + resolution);
    // Existence is sampled before the write, so WriteForm can tell a missing client folder apart
    // from a failed replacement.
    const bool existed = QFileInfo::exists(path);
    return WriteForm(path, ClientEnvObject(state, record), existed, error);
}

TEnvWrite WriteReducedClientEnv(const QString &clientPath, const TExecutableStructure &record, QString *error)
{
    const QString path = ClientFilePath(clientPath, QLatin1String(clientenv::kFileName));
    // Unlike the full form, the reduced form never creates the file; a missing file gives
    // ewSkipped without any write being tried.
    if (!QFileInfo::exists(path))
        return TEnvWrite::ewSkipped;
    return WriteForm(path, ReducedClientEnvObject(record), true, error);
}

std::optional<TEnvForm> CheckClientEnv(const QJsonObject &o, QString *error)
{
    // The member count picks the form: an object with exactly three members is checked against the
    // reduced list, and any other count against the full list, so a 21-member object reports its
    // missing member.
    if (o.size() == int(kReducedMembers.size())) {
        if (!HasExactly(o, kReducedMembers, error))
            return std::nullopt;
    } else if (!HasExactly(o, kFullMembers, error)) {
        return std::nullopt;
    }
    // HasExactly has already made oper_mode a whole 32-bit number, so toInt reads it exactly.
    if (o.value(QLatin1String("oper_mode")).toInt() != 1) {
        Fail(error, QStringLiteral("member \"oper_mode\" is not 1"));
        return std::nullopt;
    }
    // The reduced form has no further fixed values to check.
    if (o.size() == int(kReducedMembers.size()))
        return TEnvForm::efReduced;
    if (o.value(QLatin1String("PCPlatform")).toString() != QLatin1String("1")) {
        Fail(error, QStringLiteral("member \"PCPlatform\" is not \"1\""));
        return std::nullopt;
    }
    for (const char *empty : {"small_user_name", "juhe_game_name", "modID", "subModID"}) {
        if (!o.value(QLatin1String(empty)).toString().isEmpty()) {
            Fail(error, QStringLiteral("member \"%1\" is not empty").arg(QLatin1String(empty)));
            return std::nullopt;
        }
    }
    // Up to five digits on each side and a lowercase x only: "1920x1080" matches, while
    // "1920*1080" and "1920X1080" do not.
    static const QRegularExpression size(QStringLiteral("^[0-9]{1,5}x[0-9]{1,5}$"));
    if (!size.match(o.value(QLatin1String("resolution")).toString()).hasMatch()) {
        Fail(error, QStringLiteral("member \"resolution\" is not of the form WIDTHxHEIGHT"));
        return std::nullopt;
    }
    return TEnvForm::efFull;
}

} // namespace vantor
