// libFuzzer target: the binary component-stream reader and the text-form parser, with the
// round-trip promises they make checked on every input that reads cleanly.
#include "format/binaryformat.h"
#include "format/textformat.h"

#include <cstdint>
#include <cstdlib>

using namespace vantor::skin;

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void FuzzBinary(QByteArrayView input)
{
    const ReadResult read = ReadBinary(input);
    if (read.error)
        Require(read.error->offset >= 0 && read.error->offset <= input.size());
    if (!read.root)
        return;
    // Whatever was read, also a partial tree, can be shown as text without trouble.
    (void)WriteText(*read.root);
    if (!read.ok())
        return;
    // A stream that reads cleanly writes back to the same bytes (trailing bytes aside).
    const auto written = WriteBinary(*read.root);
    Require(written.has_value());
    Require(input.startsWith(*written));
}

void FuzzText(QByteArrayView input)
{
    const ParseResult parsed = ParseTextBytes(input);
    if (parsed.error)
        Require(parsed.error->line >= 1 && parsed.error->column >= 1);
    if (!parsed.ok())
        return;
    // What the parser accepts the binary form can carry...
    const auto binary = WriteBinary(*parsed.root);
    Require(binary.has_value());
    const ReadResult read = ReadBinary(*binary);
    Require(read.ok() && *read.root == *parsed.root);
    // ... and the text we write from it reads back to the same text.
    const QString text = WriteText(*parsed.root);
    const ParseResult again = ParseText(text);
    Require(again.ok());
    Require(WriteText(*again.root) == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (input.startsWith(kStreamSignature))
        FuzzBinary(input);
    else
        FuzzText(input);
    return 0;
}
