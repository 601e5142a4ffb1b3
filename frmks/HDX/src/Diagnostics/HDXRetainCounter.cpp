// HDXRetainCounter: log lines about tracked objects, each with the object's current reference count.
#include "HDXRetainCounter.h"

#include "HDXSynchronization.h"
#include "ZLDebug.h"

#include <map>

namespace {

struct Tables {
    HDXLock lock{"HDXRetainCounter"};
    // Object → level, keyed by the object's identity, which outlives the object.
    std::map<std::weak_ptr<const void>, int32_t, std::owner_less<std::weak_ptr<const void>>> levels; // Guarded by lock.
    std::map<std::string, std::weak_ptr<const void>, std::less<>> objects;                           // Guarded by lock.
};

Tables& tables()
{
    static Tables* shared = new Tables; // Never freed: logging may come while statics are destroyed.
    return *shared;
}

} // namespace

void HDXRetainCounter::trackObject(std::shared_ptr<const void> object, int32_t level, const std::string& name)
{
    if (!object)
        return;
    Tables& state = tables();
    state.lock.execute([&] {
        std::erase_if(state.levels, [](const auto& item) { return item.first.expired(); });
        std::erase_if(state.objects, [](const auto& item) { return item.second.expired(); });
        state.levels[object] = level;
        state.objects[name] = object;
    });
    object.reset();
    logf(name, "Tracking enabled\n");
}

void HDXRetainCounter::vlogf(
    const std::string& name, std::string_view format, std::span<const platform::foundation::FormatArgument> arguments)
{
    std::string message = platform::foundation::formatArguments(format, arguments);
    Tables& state = tables();
    std::shared_ptr<const void> object;
    int32_t level = 0;
    bool found = false;
    state.lock.execute([&] {
        auto named = state.objects.find(name);
        if (named == state.objects.end())
            return;
        object = named->second.lock();
        if (!object)
            return;
        auto levelEntry = state.levels.find(named->second);
        if (levelEntry == state.levels.end())
            return;
        level = levelEntry->second;
        found = true;
    });
    // Logged outside the lock; the reference taken above keeps the count
    // steady while the line is made, and is left out of it.
    if (found)
        ZLLogf(level, "### (%d) %p %@: %@", int(object.use_count() - 1), object.get(), name, message);
}
