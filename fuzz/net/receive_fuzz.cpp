// Receive path of the gate link: arbitrary bytes in arbitrary pieces through the frame buffer,
// each body through the header decoder, and the whole input as a handshake token.
#include "base/cipher.h"
#include "net/gate/frame.h"
#include "net/gate/handshake.h"
#include "net/gate/messagecoder.h"

#include <cstdint>
#include <cstdlib>

using namespace vantor::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // First byte: piece size; a small limit makes the bound matter.
    const size_t piece = size_t(data[0] % 64) + 1;
    const QByteArrayView input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    TReceiveBuffer buffer(256);
    for (qsizetype at = 0; at < input.size(); at += qsizetype(piece)) {
        buffer.Receive(input.sliced(at, std::min<qsizetype>(qsizetype(piece), input.size() - at)),
                       [](const QByteArray &body) {
                           if (body.isEmpty() || body.contains('!'))
                               std::abort();
                           if (body.size() >= kHeaderTextSize && !body.startsWith('+'))
                               (void)DecodeDefaultMessage(body.first(kHeaderTextSize));
                       });
        if (buffer.Pending().size() > buffer.Limit())
            std::abort();
    }

    const TFrameSplit s = SplitFrame(input);
    if (!s.body.isEmpty() && s.rest.size() >= input.size())
        std::abort();

    try {
        (void)ReplyToken(input);
    } catch (const vantor::CipherError &) {
    }
    return 0;
}
