// Real-world text forms: whatever classes they name, they compile to the binary form and back
// without loss.
#include "format/binaryformat.h"
#include "format/textformat.h"
#include "streamfixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vantor::skin;

namespace {

// Returns an empty array when the file cannot be opened, so a missing form reaches the parser as
// empty input and fails there with its message.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class DfmFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty folder path skips every test in the fixture; a folder that exists but holds no
        // .dfm file fails instead.
        dir_ = streamtest::DfmFolder();
        if (dir_.isEmpty())
            GTEST_SKIP() << "real-world form folder not present";
        // Sorted by name, so the per-file traces come out in the same order on each run.
        files_ = QDir(dir_).entryList({QStringLiteral("*.dfm")}, QDir::Files, QDir::Name);
        ASSERT_FALSE(files_.isEmpty());
    }
    QString dir_;
    QStringList files_;
};

TEST_F(DfmFiles, CompileAndDecompileWithoutLoss)
{
    for (const QString &name : files_) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray original = ReadAll(dir_ + u'/' + name);
        // The same error string is reused by each call and is read only in the message of a
        // failing assertion.
        QString error;
        const auto binary = CompileText(original, &error);
        ASSERT_TRUE(binary.has_value()) << error.toStdString();
        const auto text = DecompileBinary(*binary, &error);
        ASSERT_TRUE(text.has_value()) << error.toStdString();
        const auto binary2 = CompileText(text->toUtf8(), &error);
        ASSERT_TRUE(binary2.has_value()) << error.toStdString();
        EXPECT_EQ(*binary2, *binary);
        const auto text2 = DecompileBinary(*binary2);
        ASSERT_TRUE(text2.has_value());
        EXPECT_EQ(*text2, *text);
        // These forms were written by the toolkit itself; our layout is the same, so the text
        // comes back as it was, line ends aside.
        EXPECT_EQ(text->toStdString(),
                  QString::fromUtf8(original).replace(QLatin1String("\r\n"), QLatin1String("\n")).toStdString());
    }
}

TEST_F(DfmFiles, ValuesMeanWhatTheFormSays)
{
    const ParseResult calc = ParseTextBytes(ReadAll(dir_ + QStringLiteral("/calculator.dfm")));
    // The error is dereferenced only inside the failure message, which gtest evaluates only when
    // ok() is false.
    ASSERT_TRUE(calc.ok()) << calc.error->toString().toStdString();
    EXPECT_EQ(calc.root->property("Caption")->toText(), QString::fromUtf8("Калькулятор"));
    EXPECT_EQ(calc.root->property("Margins.Left")->toInteger(), 2);
    // A set written as empty in the form must come back as an empty set value.
    EXPECT_EQ(*calc.root->property("BorderIcons"), Value::Set({}));
    const Object &image = calc.root->children.at(1);
    EXPECT_EQ(image.className, "TImage");
    // Checked against null before use, since property() gives a pointer that can be null.
    const Value *picture = image.property("Picture.Data");
    ASSERT_NE(picture, nullptr);
    // Only the prefix and suffix of the stored bytes are compared, not the whole picture.
    EXPECT_TRUE(picture->bytes.startsWith("\x09TPngImage\x89PNG"));
    EXPECT_TRUE(picture->bytes.endsWith("IEND\xAE\x42\x60\x82"));

    const ParseResult player = ParseTextBytes(ReadAll(dir_ + QStringLiteral("/player-main.dfm")));
    ASSERT_TRUE(player.ok()) << player.error->toString().toStdString();
    // A parenthesised pair in the form becomes a list of two integer values.
    EXPECT_EQ(*player.root->children.at(0).property("DesignSize"),
              Value::List({Value::Integer(579), Value::Integer(33)}));
    EXPECT_EQ(*player.root->property("Font.Height"), Value::Integer(-11));

    const ParseResult batch = ParseTextBytes(ReadAll(dir_ + QStringLiteral("/batch-download.dfm")));
    ASSERT_TRUE(batch.ok()) << batch.error->toString().toStdString();
    EXPECT_EQ(batch.root->children.at(0).children.at(0).property("Caption")->toText(),
              QString::fromUtf8("每行放入一个链接"));
}
