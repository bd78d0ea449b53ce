// Header and text decoding of the gate's Base64 variant: never reads past the input nor writes
// past the given capacity, and encoding round-trips.
#include "net/gate/messagecoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace vantor::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype capacity = data[0] % 48;
    const QByteArrayView input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    static TMessageCoder coder;
    (void)coder.DecodeMessage(input);
    (void)DecodeText(input);

    // Exactly sized output, so a write past the capacity is caught.
    std::unique_ptr<char[]> out(new char[size_t(capacity)]);
    if (DecodeBase64Variant(input, out.get(), capacity) > capacity)
        std::abort();

    const QByteArray coded = EncodeBase64Variant(input);
    if (coded.size() != (input.size() + 2) / 3 * 4 || DecodeBase64Variant(coded) != input.toByteArray())
        std::abort();
    return 0;
}
