#include "skincmd.h"

#include "format/binaryformat.h"
#include "format/packer.h"
#include "format/skinblock.h"
#include "format/textformat.h"

#include <QSaveFile>

namespace {

// The same codes as main's, so every sub-command exits alike.
constexpr int kOk = 0;
constexpr int kBadInput = 2;

int Fail(QTextStream &err, const QString &message)
{
    err << "vantor-pack: " << message << "\n";
    err.flush();
    return kBadInput;
}

int Usage(QTextStream &err)
{
    err << "usage:\n"
           "  vantor-pack skin compile IN.txt OUT.bin\n"
           "  vantor-pack skin decompile IN.bin\n";
    err.flush();
    return kBadInput;
}

// A regular file no larger than any skin the launcher takes.
bool ReadWhole(const QString &path, QByteArray *bytes, QString *error)
{
    // Any skin input, text or binary, is bounded by the same limit as a skin given to pack.
    auto read = pack::ReadInputFile(path, vantor::skin::kMaxSkinFileSize, QStringLiteral("skin"), error);
    if (!read)
        return false;
    *bytes = std::move(*read);
    return true;
}

int Compile(const QString &inPath, const QString &outPath, QTextStream &err)
{
    QByteArray input;
    QString error;
    if (!pack::CheckOutputPath(outPath, &error) || !ReadWhole(inPath, &input, &error))
        return Fail(err, error);
    QByteArray stream;
    if (input.startsWith(vantor::skin::kStreamSignature)) {
        // Already binary: pass it on once it reads whole.
        const vantor::skin::ReadResult read = vantor::skin::ReadBinary(input);
        // The damage location is reported as "start" when the reader gives no position.
        if (!read.ok())
            return Fail(err, QStringLiteral("%1: damaged component stream at %2")
                                 .arg(inPath, read.error ? read.error->toString() : QStringLiteral("start")));
        stream = input;
    } else {
        const vantor::skin::ParseResult parsed = vantor::skin::ParseTextBytes(input);
        if (!parsed.ok())
            return Fail(err, QStringLiteral("%1: %2").arg(inPath, parsed.error->toString()));
        auto written = vantor::skin::WriteBinary(*parsed.root, &error);
        if (!written)
            return Fail(err, QStringLiteral("%1: %2").arg(inPath, error));
        stream = std::move(*written);
    }
    // QSaveFile writes elsewhere first and replaces outPath only on commit, so a failed write
    // leaves any earlier file at outPath intact.
    QSaveFile out(outPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(stream) != stream.size() || !out.commit())
        return Fail(err, QStringLiteral("%1: %2").arg(outPath, out.errorString()));
    return kOk;
}

int Decompile(const QString &inPath, QTextStream &out, QTextStream &err)
{
    QByteArray input;
    QString error;
    if (!ReadWhole(inPath, &input, &error))
        return Fail(err, error);
    if (!input.startsWith(vantor::skin::kStreamSignature)) {
        // Not a plain stream: perhaps a skin block cut out of a launcher copy.
        auto opened = vantor::skin::OpenSkinBlock(input, &error);
        // An opened block must itself hold a signed component stream; anything else gets one
        // message covering both accepted forms.
        if (!opened || !opened->startsWith(vantor::skin::kStreamSignature))
            return Fail(err, QStringLiteral("%1: neither a component stream (\"TPF0\") nor a skin block").arg(inPath));
        input = std::move(*opened);
    }
    const vantor::skin::ReadResult read = vantor::skin::ReadBinary(input);
    if (!read.ok())
        return Fail(err, QStringLiteral("%1: damaged component stream at %2")
                             .arg(inPath, read.error ? read.error->toString() : QStringLiteral("start")));
    out << vantor::skin::WriteText(*read.root);
    out.flush();
    return kOk;
}

void Describe(const vantor::skin::Object &o, int level, QString &text)
{
    // Two spaces per nesting level; for example, a component at level 2 is indented by 4 spaces.
    text += QString(2 * level, u' ');
    // An unnamed component shows only its class.
    if (!o.name.isEmpty())
        text += QString::fromUtf8(o.name) + QLatin1String(": ");
    text += QString::fromUtf8(o.className);
    text += QStringLiteral(" (%1 properties)\n").arg(o.properties.size());
    for (const vantor::skin::Object &child : o.children)
        Describe(child, level + 1, text);
}

} // namespace

int RunSkinCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // The argument counts must match exactly; anything else prints the skin usage.
    if (args.size() == 3 && args[0] == QLatin1String("compile"))
        return Compile(args[1], args[2], err);
    if (args.size() == 2 && args[0] == QLatin1String("decompile"))
        return Decompile(args[1], out, err);
    return Usage(err);
}

QString DescribeSkinTree(const QByteArray &binaryStream)
{
    const vantor::skin::ReadResult read = vantor::skin::ReadBinary(binaryStream);
    QString text;
    // A damaged stream can still yield a partial root, which is listed first and then followed by
    // the damage line; with neither, the result is empty.
    if (read.root)
        Describe(*read.root, 0, text);
    if (read.error)
        text += QStringLiteral("damaged at %1\n").arg(read.error->toString());
    return text;
}
