// Cross-check against an independent implementation of the component-stream format: Free
// Pascal's Classes unit (ObjectTextToBinary / ObjectBinaryToText), driven by fpc/dfmconv.pas,
// which the test compiles with fpc. Our binary must read there to the same object tree, and its
// binary must read here to the same tree. Skipped where fpc is not installed.
#include "format/binaryformat.h"
#include "format/textformat.h"
#include "streamfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <charconv>

using namespace vantor::skin;

namespace {

// One line per value, in a form both sides must agree on: integers by value (not width), floats
// by value, strings by their text, whatever binary type carried them.
QString Norm(const Value &v, int level);

QString NormProps(const std::vector<Property> &props, int level)
{
    QString s;
    for (const Property &p : props)
        s += QString(2 * level, u' ') + QString::fromUtf8(p.name) + QLatin1String(" = ") + Norm(p.value, level) + u'\n';
    return s;
}

QString Norm(const Value &v, int level)
{
    if (v.isInteger())
        return QStringLiteral("int %1").arg(v.integer);
    if (v.type == ValueType::vaCurrency)
        return QStringLiteral("currency %1").arg(v.integer);
    if (v.isFloat()) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, *v.toLongDouble());
        return QStringLiteral("float ") + QString::fromLatin1(buf, r.ptr - buf);
    }
    if (v.isText()) {
        QString codes;
        const QString text = v.toText().value_or(QString());
        for (QChar c : text)
            codes += QString::number(c.unicode()) + u' ';
        return QStringLiteral("text ") + codes;
    }
    switch (v.type) {
    case ValueType::vaIdent:
        return QStringLiteral("ident ") + QString::fromUtf8(v.bytes);
    case ValueType::vaTrue:
    case ValueType::vaFalse:
    case ValueType::vaNil:
    case ValueType::vaNull:
        return QString::fromLatin1(ValueTypeName(v.type));
    case ValueType::vaBinary:
        return QStringLiteral("binary ") + QString::fromLatin1(v.bytes.toHex());
    case ValueType::vaSet: {
        QStringList e;
        for (const QByteArray &b : v.set)
            e << QString::fromUtf8(b);
        return QStringLiteral("set ") + e.join(u',');
    }
    case ValueType::vaList: {
        QString s = QStringLiteral("list (");
        for (const Value &e : v.list)
            s += Norm(e, level + 1) + QLatin1String("; ");
        return s + u')';
    }
    case ValueType::vaCollection: {
        QString s = QStringLiteral("collection <\n");
        for (const CollectionItem &item : v.items) {
            s += QString(2 * level + 2, u' ') + QStringLiteral("item %1\n").arg(item.order ? item.order->integer : -1);
            s += NormProps(item.properties, level + 2);
        }
        return s + QString(2 * level, u' ') + u'>';
    }
    default:
        return QStringLiteral("?");
    }
}

QString Norm(const Object &o, int level = 0)
{
    QString s = QString(2 * level, u' ') +
                QStringLiteral("%1 %2: %3").arg(o.flags).arg(QString::fromUtf8(o.name), QString::fromUtf8(o.className));
    if (o.childPos)
        s += QStringLiteral(" [%1]").arg(o.childPos->integer);
    s += u'\n';
    s += NormProps(o.properties, level + 1);
    for (const Object &c : o.children)
        s += Norm(c, level + 1);
    return s;
}

} // namespace

class FreePascal : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QString fpc = QStandardPaths::findExecutable(QStringLiteral("fpc"));
        if (fpc.isEmpty())
            return;
        dir_ = new QTemporaryDir;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(fpc, {QStringLiteral("-O1"), QStringLiteral("-FE") + dir_->path(), QStringLiteral("-FU") + dir_->path(),
                      QStringLiteral(VANTOR_SOURCE_DIR "/tests/format/fpc/dfmconv.pas")});
        if (p.waitForFinished(120000) && p.exitCode() == 0)
            converter_ = dir_->filePath(QStringLiteral("dfmconv"));
        else
            buildLog_ = QString::fromLocal8Bit(p.readAll());
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        if (!dir_)
            GTEST_SKIP() << "fpc not installed";
        ASSERT_FALSE(converter_.isEmpty()) << buildLog_.toStdString();
    }

    // Runs the converter on `input`; returns its output, or nothing (with its message) on failure.
    std::optional<QByteArray> convert(const char *mode, const QByteArray &input, QString *message)
    {
        const QString in = dir_->filePath(QStringLiteral("in"));
        const QString out = dir_->filePath(QStringLiteral("out"));
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly) || f.write(input) != input.size())
            return std::nullopt;
        f.close();
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(converter_, {QLatin1String(mode), in, out});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            *message = QString::fromLocal8Bit(p.readAll());
            return std::nullopt;
        }
        QFile o(out);
        if (!o.open(QIODevice::ReadOnly))
            return std::nullopt;
        return o.readAll();
    }

    // Both directions for one text form: theirs -> binary -> our reader, ours -> binary ->
    // their text -> our parser; both trees must equal the one we parse from the text.
    void crossCheck(const QByteArray &text)
    {
        const ParseResult ours = ParseTextBytes(text);
        ASSERT_TRUE(ours.ok()) << ours.error->toString().toStdString();
        const QString expected = Norm(*ours.root);

        QString message;
        const auto theirBinary = convert("tobin", text, &message);
        ASSERT_TRUE(theirBinary.has_value()) << message.toStdString();
        const ReadResult read = ReadBinary(*theirBinary);
        ASSERT_TRUE(read.ok()) << read.error->toString().toStdString();
        EXPECT_EQ(Norm(*read.root).toStdString(), expected.toStdString());
        // What we read of theirs writes back to the very same bytes.
        EXPECT_EQ(WriteBinary(*read.root), *theirBinary);

        const auto ourBinary = WriteBinary(*ours.root);
        ASSERT_TRUE(ourBinary.has_value());
        const auto theirText = convert("totext", *ourBinary, &message);
        ASSERT_TRUE(theirText.has_value()) << message.toStdString();
        const ParseResult back = ParseTextBytes(*theirText);
        ASSERT_TRUE(back.ok()) << back.error->toString().toStdString() << "\n" << theirText->toStdString();
        EXPECT_EQ(Norm(*back.root).toStdString(), expected.toStdString());
    }

    static inline QTemporaryDir *dir_ = nullptr;
    static inline QString converter_;
    static inline QString buildLog_;
};

TEST_F(FreePascal, RealWorldForms)
{
    const QString folder = streamtest::DfmFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "real-world form folder not present";
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.dfm")}, QDir::Files, QDir::Name)) {
        SCOPED_TRACE(name.toStdString());
        QFile f(folder + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        crossCheck(f.readAll());
    }
}

// Every value type both implementations carry. Left out: collection item orders ("item [N]"),
// which Free Pascal's text form lacks; vaSingle, vaDouble, vaDate and vaCurrency, which its
// binary-to-text conversion refuses (its text-to-binary side stores every float as vaExtended);
// vaNull as a property value, which its reader refuses.
TEST_F(FreePascal, EveryValueType)
{
    Object tree = streamtest::EveryValueTypeTree();
    std::erase_if(tree.properties, [](const Property &p) {
        return p.name == "Cur" || p.name == "Single" || p.name == "Dbl" || p.name == "Date" || p.name == "NullValue";
    });
    for (Property &p : tree.properties) {
        for (CollectionItem &item : p.value.items)
            item.order.reset();
    }
    crossCheck(WriteText(tree).toUtf8());
    crossCheck(WriteText(streamtest::SmallForm()).toUtf8());
}
