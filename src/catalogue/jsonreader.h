#pragma once
// Reading a catalogue document without building it whole, through simdjson's On-Demand parser.
//
// QJsonDocument turns every value of a text into a node: a 16 MB server list of small objects
// takes about 180 MB that way, most of it for values the launcher never looks at. This reader
// checks the whole text once (grammar, UTF-8, nesting up to 1024 levels as QJsonDocument allows)
// and builds nothing; the caller then walks the parts it wants, forward only, and turns single
// values into QJsonValue, the same values QJsonDocument would give.
//
// It is stricter than QJsonDocument in a few places, each a text no JSON writer makes: an
// unknown escape ("\x"), a lone surrogate escape, a control character unescaped in a string,
// numbers such as ".5", "1." or "01". Such a text is no JSON here, as an unparsable document is.
// Whatever both accept reads the same, including a repeated key (the last one counts, as in
// QJsonObject) and a leading UTF-8 byte order mark (dropped).
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>

#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace vantor::json {

class TValue;

// A member the caller wants of an object.
struct TWanted {
    QLatin1StringView Key;
    // Receives the member's value as QJsonDocument gives it: strings, numbers, Booleans and null
    // as they are, arrays and objects as empty ones; stays undefined when the key is missing.
    QJsonValue *Value = nullptr;
};

// One value while a walk is at it; valid only inside the callback that hands it out.
class TValue {
public:
    bool IsObject() const;
    bool IsArray() const;
    // The value as QJsonDocument gives it: strings, numbers, Booleans and null as they are, arrays
    // and objects as empty ones.
    QJsonValue Scalar();
    // The members of an object in text order, keys decoded; a key may come more than once (the
    // last one counts, as in QJsonObject). `visit` returns false to stop.
    void Members(const std::function<bool(const QString &key, TValue &value)> &visit);
    // The elements of an array in order; `visit` returns false to stop. Nothing for another kind.
    void Elements(const std::function<bool(TValue &)> &visit);
    // Fills the wanted members' values, each from the last member of its key. Nothing for a
    // value that is no object: every wanted value stays undefined.
    void Read(std::span<const TWanted> wanted);

private:
    friend class TReader;
    struct TImpl;
    explicit TValue(TImpl &impl) : F(impl) {}
    TImpl &F;
};

class TReader {
public:
    // Reads the text once and checks all of it. The reader keeps its own UTF-8 copy: a text
    // handed over whole (moved in) is freed before the parser builds its index.
    explicit TReader(QString text);
    ~TReader();
    TReader(const TReader &) = delete;
    TReader &operator=(const TReader &) = delete;

    // True when the text is JSON whose top-level value is an object.
    bool IsObject() const { return FRoot == TRoot::Object; }
    // True when the text is JSON at all (an object or an array at the top, as QJsonDocument takes).
    bool Valid() const { return FRoot != TRoot::None; }

    // Walks into the top-level value: `visit` is called once; false when the text is no JSON.
    bool VisitRoot(const std::function<void(TValue &)> &visit);
    // The root object's wanted members, each from the last member of its key; remembers where
    // those members are for VisitRoot. Nothing when the root is no object.
    void ReadRoot(std::span<const TWanted> wanted);
    // Walks into the root member that counts for `key` (one ReadRoot asked for and found):
    // `visit` is called once, and true returned; false when there is none.
    bool VisitRoot(QLatin1StringView key, const std::function<void(TValue &)> &visit);

    struct TState;

private:
    enum class TRoot { None, Object, Array };
    std::unique_ptr<TState> FState;
    // Where ReadRoot found each wanted key last: its position among the root's members.
    std::vector<std::pair<QString, qsizetype>> FRootMembers;
    TRoot FRoot = TRoot::None;
};

} // namespace vantor::json
