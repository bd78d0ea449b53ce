// vantor-pack: writes an operator's identity record and skin into a copy of the launcher and reads
// them back.
#include "decodecmd.h"
#include "format/packer.h"
#include "format/skinblock.h"
#include "identityjson.h"
#include "skincmd.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

#include <utility>

namespace {
// Exit codes shared by every command: 0 on success, 2 for any bad argument or input, as the usage
// text promises.
constexpr int kOk = 0;
constexpr int kBadInput = 2;

// Function-local statics, so each stream is created on first use and the same buffered stream is
// shared by every command, including RunSkinCommand and RunDecodeCommand. Each writer flushes
// after writing so that text reaches the terminal before the process exits.
QTextStream &Out()
{
    static QTextStream s(stdout);
    return s;
}
QTextStream &Err()
{
    static QTextStream s(stderr);
    return s;
}

// Printed by Help on standard output and by Usage on standard error; the wording is the same
// either way.
const char kUsage[] =
    "usage:\n"
    "  vantor-pack identity-template [--explain]\n"
    "      the identity record as JSON with every field (--explain: what each field is for)\n"
    "  vantor-pack pack --launcher IN --identity ID.json [--skin FILE [--allow-damaged-skin]] --out OUT\n"
    "      writes the identity record and the skin (text or binary form) into a copy of the launcher\n"
    "  vantor-pack inspect FILE\n"
    "      the record of a packed copy as JSON; its skin block on standard error\n"
    "  vantor-pack skin compile IN.txt OUT.bin\n"
    "      a skin's text form -> its binary component stream\n"
    "  vantor-pack skin decompile IN.bin\n"
    "      and back, on standard output\n"
    "  vantor-pack decode-start BASE64\n"
    "      the start record from the game client's command line, as JSON\n"
    "  vantor-pack decode-env FILE\n"
    "      the client environment file (env.json), as JSON\n"
    "  vantor-pack --help\n"
    "Exit code 0 on success, 2 with the reason on standard error for bad arguments or input.\n";

// Asked for: standard output, success.
int Help()
{
    Out() << kUsage;
    Out().flush();
    return kOk;
}

// After a wrong command line: standard error, failure.
int Usage()
{
    Err() << kUsage;
    Err().flush();
    return kBadInput;
}

// Every failure message starts with the tool name and ends with a newline, and the caller returns
// the exit code it gives back.
int Fail(const QString &message)
{
    Err() << "vantor-pack: " << message << "\n";
    Err().flush();
    return kBadInput;
}

int IdentityTemplate(const QStringList &args)
{
    // --explain is accepted only as the sole argument; "--explain" together with anything else
    // falls through to Usage.
    if (args == QStringList{QStringLiteral("--explain")}) {
        Out() << pack::ExplainIdentity();
        Out().flush();
        return kOk;
    }
    if (!args.isEmpty())
        return Usage();
    // Only the title, the application name and the server-list address are set; every other field
    // keeps the default of the record type, so the template shows each field with a value to edit.
    vantor::TExecutableStructure r;
    r.sTitle = QStringLiteral("Vantor");
    r.sAppName = QStringLiteral("Vantor");
    r.ServerListURL = QStringLiteral("local");
    Out() << QJsonDocument(pack::RecordToJson(r)).toJson(QJsonDocument::Indented);
    Out().flush();
    return kOk;
}

int Pack(const QStringList &args)
{
    QString launcher, identity, skin, out;
    bool allowDamagedSkin = false; // a skin damaged part-way is packed only when asked for
    // Flags may come in any order, and a repeated flag keeps its last value. An unknown word, or a
    // value flag at the end with nothing after it, stops parsing and is reported by name.
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Consumes the next argument as the flag's value by advancing the outer index, so the loop
        // skips it.
        auto value = [&](QString &dst) {
            if (i + 1 >= args.size())
                return false;
            dst = args[++i];
            return true;
        };
        bool ok = false;
        if (a == QLatin1String("--launcher"))
            ok = value(launcher);
        else if (a == QLatin1String("--identity"))
            ok = value(identity);
        else if (a == QLatin1String("--skin"))
            ok = value(skin);
        else if (a == QLatin1String("--out"))
            ok = value(out);
        else if (a == QLatin1String("--allow-damaged-skin"))
            ok = allowDamagedSkin = true;
        if (!ok)
            return Fail(QStringLiteral("unexpected argument: %1").arg(a));
    }
    // The skin is optional; the launcher, the identity and the output are required.
    if (launcher.isEmpty() || identity.isEmpty() || out.isEmpty())
        return Usage();

    // Every input a regular file of a bounded size, the output a regular file or a new name.
    QString error;
    // The output path and launcher size are checked before any input is read or parsed, so a bad
    // destination fails before the identity file is opened.
    if (!pack::CheckOutputPath(out, &error) || !pack::PlainLauncherSize(launcher, &error))
        return Fail(error);
    const auto idBytes = pack::ReadInputFile(identity, pack::kMaxIdentityFileSize, QStringLiteral("identity"), &error);
    if (!idBytes)
        return Fail(error);
    auto record = pack::RecordFromJson(*idBytes, &error);
    if (!record)
        return Fail(QStringLiteral("%1: %2").arg(identity, error));

    // skinBlock stays empty unless --skin is given.
    pack::PackInput in{launcher, *record, std::nullopt, out};
    if (!skin.isEmpty()) {
        auto bytes = pack::ReadInputFile(skin, vantor::skin::kMaxSkinFileSize, QStringLiteral("skin"), &error);
        if (!bytes)
            return Fail(error);
        QString warning;
        const QByteArray block =
            vantor::skin::BuildSkinBlock(std::move(*bytes), &error, allowDamagedSkin ? &warning : nullptr);
        if (block.isEmpty())
            return Fail(QStringLiteral("%1: %2").arg(skin, error));
        // A warning does not stop packing; it is reported and the partly damaged block is packed.
        if (!warning.isEmpty()) {
            Err() << "vantor-pack: warning: " << skin << ": " << warning << "\n";
            Err().flush();
        }
        in.skinBlock = block;
    }
    if (!pack::PackLauncher(in, &error))
        return Fail(error);
    Out() << "packed " << out << "\n";
    Out().flush();
    return kOk;
}

// Standard output carries the record alone, in the template's shape (nSkinOffset and nSkinSize
// name the skin block), so it can be edited and packed again; what is known about the skin block
// goes to standard error.
int Inspect(const QStringList &args)
{
    // Takes exactly one path.
    if (args.size() != 1)
        return Usage();
    QString error;
    auto r = pack::InspectLauncher(args[0], &error);
    if (!r)
        return Fail(QStringLiteral("%1: %2").arg(args[0], error));
    Out() << QJsonDocument(pack::RecordToJson(r->record)).toJson(QJsonDocument::Indented);
    Out().flush();
    // The skin summary goes to standard error, after standard output has been flushed, so
    // redirecting standard output captures only the JSON.
    Err() << "skin block: offset " << r->record.nSkinOffset << ", size " << r->record.nSkinSize;
    if (r->record.nSkinSize <= 0)
        Err() << " (no skin)\n";
    else if (!r->skinInsideFile)
        Err() << " (outside the file: the launcher uses no skin)\n";
    else
        Err() << "\n";
    // The block is read only when it lies inside the file and has a positive size. If the file
    // cannot be reopened or the seek fails, nothing more is printed, and the exit code stays 0
    // because the record itself was read.
    if (r->skinInsideFile && r->record.nSkinSize > 0) {
        QFile f(args[0]);
        if (f.open(QIODevice::ReadOnly) && f.seek(r->record.nSkinOffset)) {
            const QByteArray block = f.read(r->record.nSkinSize);
            if (auto stream = vantor::skin::OpenSkinBlock(block, &error))
                Err() << "skin components:\n" << DescribeSkinTree(*stream);
            else
                Err() << "skin block unreadable: " << error << "\n";
        }
    }
    Err().flush();
    return kOk;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The first argument is the program name.
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return Usage();
    const QString cmd = args.takeFirst();
    if (cmd == QLatin1String("--help") || cmd == QLatin1String("-h") || cmd == QLatin1String("help"))
        return Help();
    if (cmd == QLatin1String("identity-template"))
        return IdentityTemplate(args);
    if (cmd == QLatin1String("pack"))
        return Pack(args);
    if (cmd == QLatin1String("inspect"))
        return Inspect(args);
    if (cmd == QLatin1String("skin"))
        return RunSkinCommand(args, Out(), Err());
    // Decode commands are recognised by IsDecodeCommand rather than by a fixed name here.
    if (IsDecodeCommand(cmd))
        return RunDecodeCommand(cmd, args, Out(), Err());
    return Usage();
}
