// TNAudioSystemSettingsOrder: the device order the system's audio settings file keeps per direction.
#include "TNAudioSystemSettingsOrder.h"

#include <unordered_set>

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/PropertyList.h"

std::vector<std::string> TNAudioPreferredDeviceUIDs(std::span<const uint8_t> settingsFile, std::string_view entry)
{
    std::vector<std::string> uids;
    auto settings = platform::foundation::PropertyList::read(settingsFile);
    if (!settings)
        return uids;
    const auto* preferred = settings->find("preferred devices");
    // A missing or non-dictionary "preferred devices" leaves the list null, so the one check below
    // covers each of these shapes as well as an absent entry.
    const auto* list = preferred && preferred->dictionary() ? preferred->find(entry) : nullptr;
    if (!list || !list->array())
        return uids;
    std::unordered_set<std::string> seen;
    for (const auto& item : *list->array()) {
        const auto* uid = item.dictionary() ? item.find("uid") : nullptr;
        // The insert reports true only for a UID not met before, so A, B, A gives A, B and keeps
        // the file's order, which the set alone would lose.
        if (uid && uid->string() && seen.insert(*uid->string()).second)
            uids.push_back(*uid->string());
    }
    return uids;
}
