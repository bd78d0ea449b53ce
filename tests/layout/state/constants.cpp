// Constants, string tables, functions and types: nothing here is mutable state. No line is found.
// static int commented = 0;  thread_local int alsoCommented;  int g_inComment;
#include <QString>
// A state-finder fixture in which no line may be reported. It holds macros, constants, arrays and
// literals whose text looks like state, along with types, declarations and a function whose
// statics are const or constexpr. Each line tries a form that a plain match on "static",
// "thread_local" or a g_ prefix would catch.
#define GLOBAL_COUNTER static int macroCounter = 0;
#define SPLIT_MACRO(x) \
    static int x##Count = 0;

namespace demo {

inline constexpr int kMaxSide = 4096;
constexpr qint64 kMaxPixels = 16 * 1024 * 1024;
// The words that look like state sit inside a string literal.
const QString kTitle = QStringLiteral("static int inString = 0; thread_local");
static const char *const kNames[] = {"ukCustom", "ukHomePage"};
const char *kKinds[] = {"pbsBlue", "pbsRed"};
static constexpr const char *kStyles[] = {"a", "b"};
extern const std::array<int, 3> kOffsets;
// The raw string holds a quote and a brace, so the literal must be read up to its closing
// delimiter.
const char kRaw[] = R"(static int inRaw = 0; "quoted" })";
// The digit separator must not be taken as the start of a character literal.
const int kSeparated = 1'000'000;
const char kQuote = '"';
// The name has the g_ prefix, but the object is const.
const QString g_sConstant = QStringLiteral("a prefixed constant");

struct TValues {
    QString g_sResolution; // a member of each value, not a global
    int Width = 0;
    static constexpr int kDefault = 8;
    static const QString kEmpty;
    static TValues &Instance();
    static int Count(int a, int b = 0);
    std::function<void(int)> OnChange;
    bool operator==(const TValues &) const = default;
};

enum class TKind { kOne = 1, kTwo = 2 };
using TList = std::vector<TValues>;
class TForward;
struct TForward2;
template <typename T> T Identity(T t);
int Sum(int a, int b);
bool Extract(const QString &path, const THooks &hooks = {},
             QString *error = nullptr);

extern "C" {
int CallbackForC(int);
}

const std::vector<TValues> &Table()
{
    // A function-local static that is const, which is not mutable state.
    static const std::vector<TValues> table = MakeTable();
    static constexpr int kLimit = 4;
    int local = static_cast<int>(table.size());
    const auto twice = [local] { return 2 * local; };
    QStringList words{"a", "b"};
    for (int i = 0; i < kLimit; ++i) {
        local += i;
    }
    struct Reset {
        int &value;
        ~Reset() { value = 0; }
    } reset{local};
    return table;
}

TValues::TValues(int width) : Width(width), OnChange{[](int) {}}
{
    if (width > 0) {
        Width = width;
    }
}

} // namespace demo
