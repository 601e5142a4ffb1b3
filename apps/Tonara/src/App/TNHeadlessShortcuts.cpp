// TNHeadlessShortcuts: the registry's queries run as tasks, waited for in a nested run of the main loop.
#include "TNHeadlessShortcuts.h"

#include "DeviceList.h"
#include "EffectAppEntityQuery.h"
#include "HDXDevice+TNDeviceHotkeys.h"
#include "HDXDevice.h"
#include "ShortcutsEntityTypes.h"
#include "SourceAppEntityQuery.h"
#include "TNAppShortcuts.h"
#include "platform/AppIntents/AppShortcuts.h"
#include "platform/Foundation/Array.h"
#include "platform/AppIntents/EntityRegistry.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/JSON.h"

using platform::appintents::EntityRegistry;
using platform::dispatch::RunLoop;
using platform::foundation::Value;

namespace {

// Event tracking is a common mode: the main queue (where the queries run) is
// served, while the commands, performed in the default mode, wait their turn.
template<typename Task>
auto awaited(Task task)
{
    // Each turn of the loop lasts at most 100 ms, so the task's end is noticed even when nothing
    // else wakes the main loop. There is no overall limit: control returns to the caller only once
    // the task has finished.
    while (!task.isFinished())
        RunLoop::main().runInMode(RunLoop::kEventTrackingMode, platform::dispatch::MonotonicClock::now() + std::chrono::milliseconds(100), true);
    return task.result();
}

// A value that cannot be written as JSON becomes "null", so its line still appears and the lines
// after it keep their places.
std::string jsonLine(const Value& value)
{
    platform::Result<std::string> text = platform::foundation::JSON::write(value);
    return text ? *text : "null";
}

// Sections and their items keep the collection's order; a collection without sections gives an
// empty array, not null.
template<typename Entity>
Value sectionsOf(const platform::appintents::IntentItemCollection<Entity>& collection)
{
    platform::foundation::Array sections;
    for (const auto& section : collection.sections) {
        sections.append(Value(platform::foundation::Dictionary {
            {"title", section.title}, {"items", platform::appintents::describeEntities(section.items)}}));
    }
    return Value(std::move(sections));
}

} // namespace

std::string TNShortcutEntitiesAnswer()
{
    // Registered before the registry is read, here and in TNShortcutEntityAnswer, so neither
    // command depends on the other having run first.
    registerShortcutsEntityTypes();
    std::string lines;
    for (const std::string& name : EntityRegistry::shared().typeNames()) {
        // The name comes from the registry's own list, which is why the optional is used below
        // without a test, unlike the lookup by a typed name in TNShortcutEntityAnswer.
        const std::optional<platform::appintents::RegisteredEntityType> type = EntityRegistry::shared().type(name);
        // One query at a time: the next type's query starts only when this one has ended, so the
        // lines follow the order of typeNames().
        const Value suggested = awaited(platform::concurrency::runTask(type->suggested));
        lines += jsonLine(Value(platform::foundation::Dictionary {{"type", name}, {"suggested", suggested}})) + "\n";
    }
    return lines + "ok";
}

std::string TNShortcutEntityAnswer(const std::string& type, const std::string& text)
{
    registerShortcutsEntityTypes();
    const std::optional<platform::appintents::RegisteredEntityType> registered = EntityRegistry::shared().type(type);
    // An unknown type is refused before any task starts, and its error differs from that of a
    // known type whose string finds nothing.
    if (!registered)
        return "error no entity type " + type;
    const std::optional<Value> found = awaited(platform::concurrency::runTask(registered->resolve, text));
    if (!found)
        return "error the string names no " + type + " that exists now";
    return jsonLine(*found) + "\nok";
}

// With one shortcut and three devices the answer is 1 + 2 + 3 = 6 JSON lines, then "ok". The
// option providers are asked directly, not through the entity registry, so no types are registered
// here.
std::string TNShortcutsAnswer()
{
    using platform::foundation::Array;
    using platform::foundation::Dictionary;
    std::string lines;
    for (const platform::appintents::AppShortcut& shortcut : TNAppShortcuts::appShortcuts()) {
        Array phrases;
        for (const std::string& phrase : shortcut.phrases)
            phrases.append(platform::appintents::resolvedPhrase(phrase, "Tonara"));
        lines += jsonLine(Value(Dictionary {{"shortcut", shortcut.intentTitle}, {"phrases", Value(std::move(phrases))},
                     {"shortTitle", shortcut.shortTitle}, {"image", shortcut.systemImageName}}))
            + "\n";
    }
    // The provider is handed to the task as an argument, so the lambda captures nothing from this
    // function.
    const auto sources = awaited(platform::concurrency::runTask([](SourceOptionsProvider provider) { return provider.results(); },
        SourceOptionsProvider()));
    lines += jsonLine(Value(Dictionary {{"options", "Source"}, {"sections", sectionsOf(sources)}})) + "\n";
    const auto effects = awaited(platform::concurrency::runTask([](AllEffectOptionsProvider provider) { return provider.results(); },
        AllEffectOptionsProvider()));
    lines += jsonLine(Value(Dictionary {{"options", "Effect"}, {"sections", sectionsOf(effects)}})) + "\n";
    // The same arguments as the devices command passes, so both ask for the same list; this one
    // installs no observers.
    for (const auto& device : DeviceList::applications()->displayDevices(true, false, true, {}, {})) {
        Array hotkeys;
        // A device without hotkey types still gets its line, with an empty "hotkeys" array.
        for (const TNHotkeyType type : deviceHotkeyTypes(*device)) {
            hotkeys.append(Value(Dictionary {{"type", hotkeyTypeName(type)}, {"purpose", deviceHotkeyPurpose(*device, type)}}));
        }
        lines += jsonLine(Value(Dictionary {{"device", device->displayName()}, {"hotkeys", Value(std::move(hotkeys))}})) + "\n";
    }
    return lines + "ok";
}
