// ClassRegistry: the framework's classes as a process finds them by name at run time.
#include "ClassRegistry.h"

#include <map>
#include <mutex>

namespace marrow {

namespace {

// The framework's own classes that other code looks up by name.
constexpr std::string_view kFrameworkClasses[] = {"MWDebugger", "MWAppController"};

struct Registry {
    std::mutex lock;
    bool loaded = true;                                          // Guarded by lock.
    std::map<std::string, std::string, std::less<>> subclasses; // Name → superclass. Guarded by lock.
};

Registry& registry()
{
    static Registry* shared = new Registry; // Never freed: look-ups may come while statics are destroyed.
    return *shared;
}

bool isFrameworkClass(std::string_view name)
{
    for (std::string_view known : kFrameworkClasses) {
        if (known == name)
            return true;
    }
    return false;
}

// Guarded by the registry's lock. A subclass is present only while its whole
// chain of superclasses is.
bool isPresent(const Registry& state, std::string_view name)
{
    for (size_t depth = 0; depth <= state.subclasses.size(); ++depth) {
        if (isFrameworkClass(name))
            return state.loaded;
        auto found = state.subclasses.find(name);
        if (found == state.subclasses.end())
            return false;
        name = found->second;
    }
    return false;
}

} // namespace

bool ClassRegistry::lookUpClass(std::string_view name)
{
    Registry& state = registry();
    std::lock_guard guard(state.lock);
    return isPresent(state, name);
}

std::optional<std::string> ClassRegistry::superclassName(std::string_view name)
{
    Registry& state = registry();
    std::lock_guard guard(state.lock);
    auto found = state.subclasses.find(name);
    if (found == state.subclasses.end() || !isPresent(state, name))
        return std::nullopt;
    return found->second;
}

bool ClassRegistry::registerSubclass(std::string_view name, std::string_view superclass)
{
    Registry& state = registry();
    std::lock_guard guard(state.lock);
    if (name.empty() || isFrameworkClass(name) || !isPresent(state, superclass))
        return false;
    auto found = state.subclasses.find(name);
    if (found != state.subclasses.end())
        return found->second == superclass;
    state.subclasses.emplace(std::string(name), std::string(superclass));
    return true;
}

void ClassRegistry::setFrameworkLoaded(bool loaded)
{
    Registry& state = registry();
    std::lock_guard guard(state.lock);
    state.loaded = loaded;
}

} // namespace marrow
