#pragma once
// Framing of the gate's line protocol: "#" body "!" on the way in, "#" counter body "!" on the way
// out. Bytes are in the ANSI code page; bodies never contain "#" or "!".
#include "net/gate/netconstants.h"

#include <QByteArray>

#include <functional>

namespace vantor::net {

struct TFrameSplit {
    QByteArray Rest; // what stays buffered (always computed anew)
    QByteArray Body; // empty when no complete frame was found
};

// Cuts the next complete body off buffer. Text before the first "#" is discarded; an incomplete
// frame comes back as the rest, starting with "#", to wait for more data.
TFrameSplit SplitFrame(QByteArrayView buffer);

// The same without copies: the rest is always a suffix of buffer, so the split is told by how many
// bytes it consumes. `body` views into buffer (empty when no complete frame was found).
qsizetype SplitFrameAt(QByteArrayView buffer, QByteArrayView &body);

// Counter of outgoing frames: 0, 1, ..., 9, then 1 to 9 over and over. Lives as long as its owner;
// reconnecting does not reset it.
class TFrameCounter {
public:
    int Code() const { return FCode; }
    // "#" + counter + body + "!", and the counter moves on. Call only for a frame really sent.
    QByteArray Frame(QByteArrayView body);

private:
    int FCode = 0;
};

// Unframed data of one connection. Holds at most limit bytes: a frame that cannot complete within
// the limit is dropped with a trace line, so a peer that never sends "!" cannot grow it.
class TReceiveBuffer {
public:
    explicit TReceiveBuffer(qsizetype limit = kReceiveBufferLimit) : FLimit(limit) {}

    // Appends data and hands each complete, non-empty body to sink in arrival order. The buffer is
    // consistent before each sink call, so sink may feed more data in.
    void Receive(QByteArrayView data, const std::function<void(const QByteArray &body)> &sink);
    QByteArray Pending() const { return FBufferStr.mid(FStart); }
    qsizetype PendingSize() const { return FBufferStr.size() - FStart; }
    qsizetype Limit() const { return FLimit; }
    void Clear()
    {
        FBufferStr.clear();
        FStart = 0;
    }

private:
    void Drain(const std::function<void(const QByteArray &body)> &sink);
    void Compact();

    // The unframed data is FBufferStr from FStart on: frames are consumed by moving FStart, and the
    // consumed head is cut off in one go, so a read full of tiny frames costs linear time.
    QByteArray FBufferStr;
    qsizetype FStart = 0;
    qsizetype FLimit;
};

} // namespace vantor::net
