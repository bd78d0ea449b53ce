// Receive path of the gate link: arbitrary bytes in arbitrary pieces through the frame buffer,
// each body through the header decoder, and the whole input as a handshake token.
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

    static const TMessageCoder coder; // the empty password's key: any key decodes the same way
    TReceiveBuffer buffer(256);
    for (qsizetype at = 0; at < input.size(); at += qsizetype(piece)) {
        buffer.Receive(input.sliced(at, std::min<qsizetype>(qsizetype(piece), input.size() - at)),
                       [&](const QByteArray &body) {
                           if (body.isEmpty() || body.contains('!'))
                               std::abort();
                           if (body.size() >= kHeaderTextSize && !body.startsWith('+'))
                               (void)coder.DecodeMessage(body.first(kHeaderTextSize));
                       });
        if (buffer.Pending().size() > buffer.Limit())
            std::abort();
    }

    const TFrameSplit s = SplitFrame(input);
    if (!s.Body.isEmpty() && s.Rest.size() >= input.size())
        std::abort();

    const TTokenReply reply = ReplyToken(input);
    if (reply.Ok() == reply.Body.isEmpty())
        std::abort();
    return 0;
}
