// Names that announce a global or static: a pointer to const is still a variable.
const char *g_name = nullptr; // finds: g_/s_ name
extern QString g_title; // finds: g_/s_ name
static QTimer *s_timer; // finds: g_/s_ name

namespace {
std::atomic<bool> g_terminate{false}; // finds: g_/s_ name
}

class TApp {
    static TApp *s_instance; // finds: g_/s_ name
};

void Count()
{
    static int s_count = 0; // finds: g_/s_ name
}
