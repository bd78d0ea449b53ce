#pragma once
// The toolkit's binary component stream ("TPF0" signature, then one object): reader and writer.
//
// Layout of an object: [prefix 0xF0|flags [child position integer]] class name, object name
// (short strings: one length byte, then the bytes), properties (name, value type byte, value
// data) ending with a 0 byte, child objects ending with a 0 byte. Numbers are little-endian.
//
// The reader takes outside input: every read goes through one bounds-checked accessor, every
// length and count is checked against the bytes that remain before anything is allocated, and
// nesting is bounded, so damaged or hostile input costs at most its own size and ends with an
// error naming the offset and the reason.
#include "format/objecttree.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vantor::skin {

inline constexpr char kStreamSignature[] = "TPF0";
inline constexpr int kSignatureSize = 4;
// Objects, lists and collections nested deeper than this end the read with an error.
inline constexpr int kMaxNesting = 64;
// What the tree of one stream may take in memory. A node takes far more memory than the byte or
// two it may take in the stream (a set element of one letter, a list item vaFalse), so every
// object, property, value, list item, set element and collection item is charged as it is built:
// the size of its node and of one heap block. The bytes a node copies from the stream are not
// charged again; the stream itself bounds them. The binary reader, the text parser and the writer
// charge alike, so whatever is written reads back. A skin uses a few hundred KiB of this.
inline constexpr qint64 kMaxTreeBytes = 32 * 1024 * 1024;

// The charges.
struct TreeCost {
    static constexpr qint64 kBlock = 32; // a heap block's header and the allocator's own share
    static constexpr qint64 kObject = qint64(sizeof(Object)) + 2 * kBlock;                 // class name, name
    static constexpr qint64 kProperty = qint64(sizeof(Property) - sizeof(Value)) + kBlock; // its value apart
    static constexpr qint64 kValue = qint64(sizeof(Value)) + kBlock;
    static constexpr qint64 kSetElement = qint64(sizeof(QByteArray)) + kBlock;
    static constexpr qint64 kItem = qint64(sizeof(CollectionItem)) + kBlock; // its order and properties apart
};

// The running total of one tree's charges.
class TreeBudget {
public:
    // False once the total is past kMaxTreeBytes.
    bool Charge(qint64 bytes)
    {
        FUsed += bytes;
        return FUsed <= kMaxTreeBytes;
    }
    qint64 Used() const { return FUsed; }
    // The reason given when a tree is refused.
    static QString Refusal();

private:
    qint64 FUsed = 0;
};

struct StreamError {
    qint64 offset = 0; // byte offset in the stream where the damage was found
    QString reason;
    QString toString() const; // "offset N: reason"
};

struct ReadResult {
    // The root object as far as it could be read: on damage, every object whose header was read
    // stays, with the properties and children that were complete before the damage. Empty when
    // not even the root's header could be read.
    std::optional<Object> root;
    std::optional<StreamError> error;
    bool ok() const { return root && !error; }
};

// Reads a whole stream (signature included). Bytes after the root object are ignored.
ReadResult ReadBinary(QByteArrayView stream);

// Event-style reading for callers that build something as they go (widgets in stream order).
// Contract: beginObject() for each object once its header is read (only the header fields of
// `header` are filled), property() for each complete property of the current object, and
// endObject() when its children are done. On damage the read stops: objects still open get no
// endObject(), and the error is returned. A value a caller cannot apply is its own business:
// it simply ignores it in property(), and the reader goes on with the next one.
class StreamVisitor {
public:
    virtual ~StreamVisitor() = default;
    // Returning false skips the object: its properties and children are still read and checked,
    // but not reported (no property(), no nested beginObject(), and no endObject() for it).
    virtual bool beginObject(const Object &header, int depth) = 0;
    // The property is the visitor's to keep (move from it): the reader builds each value once.
    virtual void property(Property &&property) = 0;
    virtual void endObject() = 0;
};

std::optional<StreamError> VisitBinary(QByteArrayView stream, StreamVisitor &visitor);

// Writes the tree exactly as it stands (value types, widths, prefixes). Fails, with a reason, for
// trees the binary form cannot carry: names or short strings above 255 bytes, a child position
// without its flag or the reverse, float raw data of the wrong size, vaNull inside a list or as a
// collection item's order, non-integer child positions or orders, nesting beyond kMaxNesting, and
// trees past kMaxTreeBytes (which the reader would refuse).
std::optional<QByteArray> WriteBinary(const Object &root, QString *error = nullptr);

} // namespace vantor::skin
