// Objects made on first use inside a function and handed out to everyone.
#include "registry.h"

TRegistry &Registry()
{
    static TRegistry registry; // finds: function-local static
    return registry;
}

TCache *Cache()
{
    static TCache *cache = new TCache; // finds: function-local static
    return cache;
}

TCoder &Coder()
{
    static TCoder &coder = []() -> TCoder & { // finds: function-local static
        static TCoder c; // finds: function-local static
        c.SetKey("key");
        return c;
    }();
    return coder;
}

bool FirstCall()
{
    static bool seen{false}; // finds: function-local static
    return !std::exchange(seen, true);
}

Q_GLOBAL_STATIC(TRegistry, globalRegistry) // finds: Q_GLOBAL_STATIC
