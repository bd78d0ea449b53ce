/*
 * Turns a skin file into the block appended to a launcher copy, and turns such a block back into
 * its component stream. BuildSkinBlock takes either a binary stream, which it only checks by
 * visiting it, or the text form, which it decodes, parses and compiles into a stream. The stream
 * is then held to kMaxSkinStreamSize, compressed by Compress at zlib's highest level and
 * enciphered with the skin passphrase. OpenSkinBlock undoes this in reverse order: it deciphers
 * the block, then inflates it piece by piece under the same size bound.
 */
#include "format/skinblock.h"

#include "base/cipher.h"
#include "base/constants.h"
#include "format/binaryformat.h"
#include "format/textformat.h"

#include <zlib.h>

namespace vantor::skin {

namespace {

// A caller may pass a null error pointer, and the message is then dropped.
void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

std::optional<QByteArray> Compress(const QByteArray &plain, QString *error)
{
    // compressBound gives the worst case for a one-shot compress2, so the buffer cannot run short.
    // Afterwards size holds the real compressed length, and the buffer is cut to it.
    uLongf size = compressBound(uLong(plain.size()));
    QByteArray out(qsizetype(size), '\0');
    const int rc =
        compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(plain.constData()),
                  uLong(plain.size()), Z_BEST_COMPRESSION);
    if (rc != Z_OK) {
        SetError(error, QStringLiteral("zlib compression failed (%1)").arg(rc));
        return std::nullopt;
    }
    out.truncate(qsizetype(size));
    return out;
}

} // namespace

QByteArray BuildSkinBlock(QByteArray skinFileBytes, QString *error, QString *warning)
{
    QByteArray stream;
    // Input that starts with the stream signature is treated as an already binary stream.
    // Everything else takes the text path.
    if (skinFileBytes.startsWith(kStreamSignature)) {
        // Checked as the launcher reads it, without keeping the tree.
        struct Check : StreamVisitor {
            bool rootRead = false;
            // rootRead records that at least the root object's header was read. That alone decides
            // whether damage found later may become a warning instead of an error.
            bool beginObject(const Object &, int) override
            {
                rootRead = true;
                return false; // the rest is read and checked, not reported
            }
            void property(Property &&) override {}
            void endObject() override {}
        } check;
        const auto damage = VisitBinary(skinFileBytes, check);
        if (damage) {
            const QString why = QStringLiteral("damaged component stream: %1").arg(damage->toString());
            // Damage is downgraded to a warning only when the caller asked for warnings and the
            // root header was read. Otherwise nothing could be shown, so it is an error.
            if (!warning || !check.rootRead) {
                SetError(error, why);
                return {};
            }
            *warning = why + QStringLiteral("; the launcher shows the controls read before it");
        }
        // The checked bytes become the stream as they are, moved and not re-encoded.
        stream = std::move(skinFileBytes);
    } else {
        // Each form goes once the next is made: file bytes, text, tree, stream.
        QString text = DecodeTextForm(skinFileBytes);
        skinFileBytes = QByteArray();
        ParseResult parsed = ParseText(text);
        text = QString();
        if (!parsed.ok()) {
            const QString why = parsed.error ? parsed.error->toString() : QStringLiteral("no object");
            // As with the binary path, a parse error becomes a warning only when warnings were
            // asked for and a partial tree with the root's header exists.
            if (!warning || !parsed.partial) {
                SetError(error, why);
                return {};
            }
            *warning = why + QStringLiteral("; the skin keeps what comes before it");
            // The partial tree stands in for the missing root, so it is compiled exactly like a
            // complete one.
            parsed.root = std::move(parsed.partial);
        }
        QString why;
        auto compiled = WriteBinary(*parsed.root, &why);
        if (!compiled) {
            SetError(error, why);
            return {};
        }
        stream = std::move(*compiled);
    }
    // Checked after both paths, so a given stream and a compiled text meet the same bound that
    // OpenSkinBlock enforces while inflating.
    if (stream.size() > kMaxSkinStreamSize) {
        SetError(error, QStringLiteral("component stream of %1 bytes, the launcher takes at most %2")
                            .arg(stream.size())
                            .arg(kMaxSkinStreamSize));
        return {};
    }
    auto packed = Compress(stream, error);
    if (!packed)
        return {};
    try {
        // EncipherBytes reports failure by throwing CipherError, which is turned into an empty
        // result with its message.
        return EncipherBytes(*packed, QString::fromLatin1(kSkinPass));
    } catch (const CipherError &e) {
        SetError(error, QString::fromUtf8(e.what()));
        return {};
    }
}

std::optional<QByteArray> OpenSkinBlock(QByteArrayView block, QString *error)
{
    QByteArray packed;
    try {
        packed = DecipherBytes(block, QString::fromLatin1(kSkinPass));
    } catch (const CipherError &e) {
        SetError(error, QStringLiteral("skin block cannot be deciphered: %1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }

    // Inflating in kInflatePiece pieces lets the output size be checked after each piece. A block
    // that would inflate past kMaxSkinStreamSize is therefore refused before it is inflated whole.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        SetError(error, QStringLiteral("zlib initialisation failed"));
        return std::nullopt;
    }
    QByteArray out;
    qsizetype inPos = 0;
    int rc = Z_OK;
    char piece[kInflatePiece];
    while (rc != Z_STREAM_END) {
        // New input is fed only once zlib has used up the previous slice. Each slice is at most
        // kInflatePiece bytes, which keeps the count within avail_in's uInt.
        if (z.avail_in == 0 && inPos < packed.size()) {
            const qsizetype n = qMin<qsizetype>(kInflatePiece, packed.size() - inPos);
            z.next_in = reinterpret_cast<Bytef *>(packed.data() + inPos);
            z.avail_in = uInt(n);
            inPos += n;
        }
        z.next_out = reinterpret_cast<Bytef *>(piece);
        z.avail_out = sizeof piece;
        rc = inflate(&z, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(sizeof piece) - z.avail_out;
        if (rc != Z_OK && rc != Z_STREAM_END) {
            // Z_BUF_ERROR here means no progress was possible: the input ended inside the stream.
            const QString why =
                rc == Z_BUF_ERROR
                    ? QStringLiteral("zlib stream is truncated")
                    : QStringLiteral("zlib stream is damaged (%1)").arg(QString::fromLatin1(z.msg ? z.msg : "error"));
            // Every exit after a successful inflateInit calls inflateEnd, so zlib's state is
            // released on each path.
            inflateEnd(&z);
            SetError(error, why);
            return std::nullopt;
        }
        // Tested before appending, so out never grows past the bound, even by one piece.
        if (out.size() + produced > kMaxSkinStreamSize) {
            inflateEnd(&z);
            SetError(error, QStringLiteral("skin stream larger than %1 bytes").arg(kMaxSkinStreamSize));
            return std::nullopt;
        }
        out.append(piece, produced);
        // Once all input has been used and inflate returns Z_OK without producing anything, the
        // stream can never reach its end. This stops the loop instead of spinning.
        if (rc == Z_OK && produced == 0 && z.avail_in == 0 && inPos >= packed.size()) {
            inflateEnd(&z);
            SetError(error, QStringLiteral("zlib stream is truncated"));
            return std::nullopt;
        }
    }
    inflateEnd(&z);
    return out;
}

} // namespace vantor::skin
