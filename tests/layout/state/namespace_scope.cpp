// Variables at namespace scope that any code of the process can change.
#include <QString>

namespace demo {
int counter = 0; // finds: namespace-scope
QString lastError; // finds: namespace-scope
std::atomic<bool> stopping{false}; // finds: namespace-scope
const char *currentName = nullptr, *previousName = nullptr; // finds: namespace-scope

namespace {
QList<int> pending; // finds: namespace-scope
}

extern QString sharedText; // finds: namespace-scope
} // namespace demo
