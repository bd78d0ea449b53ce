// Per-thread variables: state that follows the thread instead of being handed over.
thread_local int depth = 0; // finds: thread_local
namespace {
thread_local const TBudget *budget = nullptr; // finds: thread_local
}

void Decode()
{
    thread_local std::vector<char> buffer; // finds: thread_local
    static thread_local int calls = 0; // finds: thread_local
}

class TPool {
    static thread_local TPool *current; // finds: thread_local
};
