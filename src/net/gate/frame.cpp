/*
 * Same framing as the copying split, but SplitFrameAt reports how many leading bytes a split
 * consumes, and TReceiveBuffer consumes them by advancing FStart over a single QByteArray. Compact
 * cuts off the consumed head before each append and at the end of Receive. So PendingSize, the
 * limit check and Pending always refer to the bytes from FStart on.
 */
#include "net/gate/frame.h"

#include "base/trace.h"

namespace vantor::net {

qsizetype SplitFrameAt(QByteArrayView buffer, QByteArrayView &body)
{
    body = QByteArrayView();
    if (buffer.isEmpty())
        return 0;
    qsizetype leftAt = 0; // where the text after the frame's "#" starts
    if (buffer.size() >= 2 && buffer.front() == '#') {
        leftAt = 1;
    } else {
        const qsizetype hash = buffer.indexOf('#');
        if (buffer.size() < 2 || hash < 0)
            return hash >= 0 ? hash : buffer.size(); // keep from the "#" on, or nothing
        leftAt = hash + 1;
    }
    const qsizetype bang = buffer.sliced(leftAt).indexOf('!');
    if (bang < 0)
        return leftAt - 1; // the incomplete frame waits, "#" included
    body = buffer.sliced(leftAt, bang);
    // For "xx#ab!cd": hash is 2, leftAt 3 and bang 2, so the body is "ab", and 6 bytes consumed
    // leave "cd".
    return leftAt + bang + 1;
}

TFrameSplit SplitFrame(QByteArrayView buffer)
{
    QByteArrayView body;
    const qsizetype consumed = SplitFrameAt(buffer, body);
    return TFrameSplit{buffer.sliced(consumed).toByteArray(), body.toByteArray()};
}

QByteArray TFrameCounter::Frame(QByteArrayView body)
{
    QByteArray f;
    f.reserve(body.size() + 3);
    f.append('#');
    f.append(char('0' + FCode));
    f.append(body);
    f.append('!');
    if (++FCode >= 10)
        FCode = 1;
    return f;
}

void TReceiveBuffer::Receive(QByteArrayView data, const std::function<void(const QByteArray &body)> &sink)
{
    while (!data.isEmpty()) {
        Compact();
        // Compact has just run, so the room left is FLimit minus the whole array. It is positive
        // because the buffer is cleared whenever it reaches the limit.
        const qsizetype take = std::min(data.size(), FLimit - PendingSize());
        FBufferStr.append(data.first(take));
        data = data.sliced(take);
        Drain(sink);
        if (PendingSize() >= FLimit) {
            Trace(QStringLiteral("接收缓冲区已满, 丢弃 %1 字节未成帧数据").arg(PendingSize()));
            Clear();
        }
    }
    Compact();
}

void TReceiveBuffer::Compact()
{
    if (FStart == 0)
        return;
    FBufferStr.remove(0, FStart);
    FStart = 0;
}

void TReceiveBuffer::Drain(const std::function<void(const QByteArray &body)> &sink)
{
    for (;;) {
        const QByteArrayView pending = QByteArrayView(FBufferStr).sliced(FStart);
        if (pending.size() < 2 || !pending.contains('!'))
            break;
        QByteArrayView body;
        const qsizetype consumed = SplitFrameAt(pending, body);
        if (!body.isEmpty()) {
            // The body views FBufferStr, which a sink that feeds more data in can append to and
            // reallocate, so it is copied first.
            const QByteArray copy = body.toByteArray();
            FStart += consumed; // consistent before the sink runs: it may feed more data in
            sink(copy);
            continue;
        }
        FStart += consumed;
        // A split that consumed nothing made no progress, and stopping then keeps the loop finite.
        if (consumed == 0 || !QByteArrayView(FBufferStr).sliced(FStart).contains('!'))
            break;
    }
}

} // namespace vantor::net
