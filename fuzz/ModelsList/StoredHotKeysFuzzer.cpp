// StoredHotKeysFuzzer: bytes as the property list stored under "hotkeys.v1", read into the hot-key manager and
// written back; and bytes as a stored identifier text, parsed.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "TNAudioStandardDefaults.h"
#include "TNHotKeyManager.h"
#include "TNPresetGroupList.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/PropertyList.h"
#include "fuzz/ScratchSettings.h"

using platform::foundation::Value;

namespace {

// Whatever an identifier text holds, its parse names an identifier whose own uid reads back to it.
void checkIdentifierText(std::string_view text)
{
    const TNHotkeyIdentifier parsed = TNHotkeyIdentifier::parse(text);
    const std::string uid = parsed.uid();
    // A target that is no UTF-8 has no JSON form; such text can only come from a damaged file.
    if (!uid.empty())
        platform::check(TNHotkeyIdentifier::decode(uid) == parsed, "an identifier's uid does not read back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool settings = (useScratchSettings(), true);
    static platform::testing::World* world = new platform::testing::World();
    // Writing asks whether each Vedid Uvazod is in its group: the group is read from nowhere.
    static bool noPresets = (TNPresetGroupList::setSettingsFolder(std::filesystem::path("/nonexistent/tonara-hotkeys-fuzz")), true);
    (void)settings;
    (void)noPresets;
    checkIdentifierText(std::string_view(reinterpret_cast<const char*>(data), size));

    auto stored = platform::foundation::PropertyList::read(std::span<const uint8_t>(data, size));
    if (!stored)
        return 0;
    TNHotKeyManager& manager = *TNHotKeyManager::shared();
    manager.reset();
    TNAudioDefaultsSet(kHotkeysDefaultsKey, *stored);
    const std::vector<std::string> problems = manager.load();
    for (const auto& [identifier, hotkey] : manager.hotkeys()) {
        platform::check(!hotkey->active, "a hot key read from storage is active");
        platform::check(hotkey->uid() == identifier.uid(), "a hot key's uid is not its identifier's");
        (void)hotkey->keyEquivalent();
    }
    manager.save();
    std::optional<Value> written = TNAudioStandardDefaults()->objectForKey(kHotkeysDefaultsKey);
    const Value* entries = written ? written->find("hotkeys") : nullptr;
    platform::check(entries && entries->array(), "the hot keys were not written");
    // Every entry left unread goes back as it came, after the hot keys that were read.
    platform::check(entries->count() >= problems.size(), "an entry kept unread was not written back");
    manager.reset();
    TNAudioDefaultsSet(kHotkeysDefaultsKey, std::nullopt);
    world->runUntilIdle();
    return 0;
}
