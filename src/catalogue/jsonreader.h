#pragma once
// Reading a catalogue document without building it whole.
//
// QJsonDocument turns every value of a text into a node: a 16 MB server list of small objects
// takes about 180 MB that way, most of it for values the launcher never looks at. This reader
// checks the whole text exactly as QJsonDocument::fromJson accepts it (its grammar and its
// leniencies: a UTF-8 byte order mark, any character after a backslash, numbers such as ".5",
// nesting up to 1024 levels) but builds nothing; afterwards the caller walks the parts it wants
// and turns single values into QJsonValue, the same values QJsonDocument would give.
#include <QByteArrayView>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>

#include <functional>

namespace vantor::json {

// One value of the text: its bytes [begin, end) and its kind.
struct TSpan {
    enum Kind : quint8 { None, Object, Array, String, Number, True, False, Null };
    Kind kind = None;
    qsizetype begin = 0;
    qsizetype end = 0;

    bool Valid() const { return kind != None; }
    bool IsObject() const { return kind == Object; }
    bool IsArray() const { return kind == Array; }
};

class TReader {
public:
    // `utf8` must outlive the reader. Reads it once, as QJsonDocument::fromJson would.
    explicit TReader(QByteArrayView utf8);

    // The top-level value (an object or an array), or kind None when the text is not JSON.
    TSpan Root() const { return root_; }

    // The members of an object in text order, keys decoded; a key may come more than once (the
    // last one counts, as in QJsonObject). `visit` returns false to stop.
    void Members(TSpan object, const std::function<bool(const QString &key, TSpan value)> &visit) const;
    // The elements of an array in order; `visit` returns false to stop.
    void Elements(TSpan array, const std::function<bool(TSpan value)> &visit) const;
    // The last member with that key, or kind None (also when `object` is no object).
    TSpan Member(TSpan object, QLatin1StringView key) const;
    // The value as QJsonDocument gives it: strings, numbers, Booleans and null as they are;
    // arrays and objects as empty ones (their contents are not built); kind None as undefined.
    QJsonValue Value(TSpan value) const;
    // Shorthand: Value(Member(object, key)).
    QJsonValue ValueOf(TSpan object, QLatin1StringView key) const { return Value(Member(object, key)); }

private:
    qsizetype SkipSpace(qsizetype at) const;
    // The value starting at `at` (no leading space), in text that was checked.
    TSpan SpanAt(qsizetype at) const;
    QString Text(TSpan string) const;

    QByteArrayView text_;
    TSpan root_;
};

} // namespace vantor::json
