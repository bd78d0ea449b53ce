/*
 * Splits received bytes into "#" body "!" frames and builds outgoing frames stamped with a
 * rotating one-digit counter. TReceiveBuffer appends incoming data up to its limit. Its Drain then
 * calls SplitFrame again and again, keeps the returned rest as the new buffer, and passes each
 * non-empty body to the sink.
 */
#include "net/frame.h"

#include "app/trace.h"

namespace vantor::net {

TFrameSplit SplitFrame(QByteArrayView buffer)
{
    TFrameSplit r;
    if (buffer.isEmpty())
        return r;
    QByteArrayView left;
    if (buffer.size() >= 2 && buffer.front() == '#') {
        left = buffer.sliced(1);
    } else {
        const qsizetype hash = buffer.indexOf('#');
        // Without a leading "#", any text before the first "#" is dropped. With no "#" at all, the
        // whole buffer is dropped and rest stays empty.
        if (buffer.size() < 2 || hash < 0) {
            if (hash >= 0)
                r.rest = buffer.sliced(hash).toByteArray();
            return r;
        }
        left = buffer.sliced(hash + 1);
    }
    const qsizetype bang = left.indexOf('!');
    // An unfinished frame is kept with its "#" put back, so "xx#ab" leaves "#ab" buffered.
    if (bang < 0) {
        r.rest.reserve(left.size() + 1);
        r.rest.append('#');
        r.rest.append(left);
        return r;
    }
    r.body = left.first(bang).toByteArray();
    r.rest = left.sliced(bang + 1).toByteArray();
    return r;
}

QByteArray TFrameCounter::Frame(QByteArrayView body)
{
    QByteArray f;
    f.reserve(body.size() + 3);
    f.append('#');
    f.append(char('0' + FCode));
    f.append(body);
    f.append('!');
    // The digit written comes from FCode before the increment, and after 9 the counter wraps to 1,
    // never back to 0.
    if (++FCode >= 10)
        FCode = 1;
    return f;
}

void TReceiveBuffer::Receive(QByteArrayView data, const std::function<void(const QByteArray &body)> &sink)
{
    while (!data.isEmpty()) {
        const qsizetype take = std::min(data.size(), FLimit - FBufferStr.size());
        FBufferStr.append(data.first(take));
        data = data.sliced(take);
        Drain(sink);
        if (FBufferStr.size() >= FLimit) {
            Trace(QStringLiteral("接收缓冲区已满, 丢弃 %1 字节未成帧数据").arg(FBufferStr.size()));
            FBufferStr.clear();
        }
    }
}

void TReceiveBuffer::Drain(const std::function<void(const QByteArray &body)> &sink)
{
    while (FBufferStr.size() >= 2 && FBufferStr.contains('!')) {
        TFrameSplit s = SplitFrame(FBufferStr);
        const bool shrank = s.rest.size() < FBufferStr.size();
        FBufferStr = std::move(s.rest);
        if (!s.body.isEmpty()) {
            sink(s.body);
            continue;
        }
        // An empty body ("#!") or dropped leading text continues the loop only when the buffer
        // shrank and still holds a "!". Otherwise no further frame can be cut.
        if (!shrank || !FBufferStr.contains('!'))
            break;
    }
}

} // namespace vantor::net
