// The favourites and the recent units the picker keeps in the defaults.
#include "EffectMenu.h"

#include <algorithm>
#include <optional>

#include "PXNodeDescriptor.h"
#include "TNEffectFavorites.h"
#include "TNPreferences.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Foundation/JSON.h"

namespace effect_menu_testing {
// Defined in EffectMenuCatalogue.cpp and declared here by hand, so the two signatures must agree.
void forgetAudioUnits();
} // namespace effect_menu_testing

namespace {

using platform::foundation::Value;

// Main thread, for the life of the process: read from the defaults on first use, the truth after that.
std::optional<std::vector<std::string>>& favoriteSet()
{
    static auto& favorites = *new std::optional<std::vector<std::string>>;
    return favorites;
}

// Hands out the kept set itself, so changes made through the reference are seen by later calls.
// The reference must not be held across reset().
std::vector<std::string>& favorites()
{
    if (!favoriteSet()) {
        // The set is filled before the hooks are installed. The contains hook leads back here
        // through isFavorite() and would start the loading again if it ran while the set was still
        // empty.
        favoriteSet() = TNPreferences::shared()->favedFX.get();
        EffectMenu::installFavorites();
    }
    return *favoriteSet();
}

// All or nothing: an array holding "a" and the number 1 gives no value, not a list with just "a".
// An empty array gives an empty list, which is a valid result.
std::optional<std::vector<std::string>> stringsOf(const Value& value)
{
    const platform::foundation::Array* array = value.array();
    if (!array)
        return std::nullopt;
    std::vector<std::string> strings;
    for (const Value& element : *array) {
        const std::string* text = element.string();
        if (!text)
            return std::nullopt;
        strings.push_back(*text);
    }
    return strings;
}

} // namespace

std::vector<std::string> EffectMenu::favoriteEffectIDs()
{
    return favorites();
}

bool EffectMenu::isFavorite(const std::string& uid)
{
    const std::vector<std::string>& set = favorites();
    return std::find(set.begin(), set.end(), uid) != set.end();
}

// Keeps the stored order and passes over uids that do not resolve now. These remain in the set, so
// this list can be shorter than favoriteEffectIDs().
EffectDescriptors EffectMenu::favoriteEffects()
{
    EffectDescriptors resolved;
    for (const std::string& uid : favorites()) {
        if (std::shared_ptr<PXNodeDescriptor> descriptor = PXNodeDescriptor::descriptorFromUID(uid))
            resolved.push_back(std::move(descriptor));
    }
    return resolved;
}

// Adds a new favourite at the end or removes a present one. A null descriptor changes nothing.
void EffectMenu::toggleFavorite(const std::shared_ptr<PXNodeDescriptor>& descriptor)
{
    if (!descriptor)
        return;
    std::vector<std::string>& set = favorites();
    const std::string uid = descriptor->uid();
    if (auto found = std::find(set.begin(), set.end(), uid); found != set.end())
        set.erase(found);
    else
        set.push_back(uid);
    // The whole set, unresolved uids included: a unit missing for the moment
    // must not lose its place because another favourite changed meanwhile.
    (void)TNPreferences::shared()->favedFX.set(set);
    // Must follow the change of the set: the items ask isFavorite() while redrawing and would find
    // nothing new if asked earlier.
    redrawMenuItems(*descriptor);
}

void EffectMenu::installFavorites()
{
    TNEffectFavorites::install({.contains = [](const std::string& uid) { return EffectMenu::isFavorite(uid); },
        .toggle = [](const std::shared_ptr<PXNodeDescriptor>& kind) { EffectMenu::toggleFavorite(kind); }});
}

// Accepts two stored forms, JSON text as recordRecent() writes it and a plain array of strings. A
// missing or unreadable value counts as no recent units.
std::vector<std::string> EffectMenu::recentEffectIDs()
{
    const std::optional<Value> stored = platform::defaults::standardUserDefaults()->objectForKey(kRecentsKey);
    if (!stored)
        return {};
    if (const std::string* text = stored->string())
        return decodeRecents(*text).value_or(std::vector<std::string>());
    return stringsOf(*stored).value_or(std::vector<std::string>());
}

std::optional<std::vector<std::string>> EffectMenu::decodeRecents(std::string_view text)
{
    platform::Result<Value> decoded = platform::foundation::JSON::read(text);
    if (!decoded)
        return std::nullopt;
    return stringsOf(*decoded);
}

std::string EffectMenu::encodeRecents(const std::vector<std::string>& uids)
{
    platform::foundation::Array array;
    for (const std::string& uid : uids)
        array.append(Value(uid));
    // If writing fails, the result is an empty JSON array, so the text always decodes.
    platform::Result<std::string> encoded = platform::foundation::JSON::write(Value(std::move(array)));
    return encoded ? *encoded : std::string("[]");
}

// Moves the uid to the front and leaves the rest in order: with A, B, C stored, choosing C gives
// C, A, B. The old entry is erased first, so no uid is listed twice. Past the limit the oldest
// entries drop off the end.
void EffectMenu::recordRecent(const PXNodeDescriptor& descriptor) const
{
    const std::string uid = descriptor.uid();
    if (std::any_of(m_supportedEffectTypes.begin(), m_supportedEffectTypes.end(),
            [&](const std::shared_ptr<PXNodeDescriptor>& kind) { return kind && kind->uid() == uid; }))
        return;
    std::vector<std::string> recents = recentEffectIDs();
    std::erase(recents, uid);
    recents.insert(recents.begin(), uid);
    if (recents.size() > kMaximumRecents)
        recents.resize(kMaximumRecents);
    (void)platform::defaults::standardUserDefaults()->setObject(kRecentsKey, Value(encodeRecents(recents)));
}

namespace effect_menu_testing {
// Clears the kept state and the hooks but not the stored preferences. The next call of favorites()
// reads them again and puts the hooks back.
void reset()
{
    favoriteSet().reset();
    TNEffectFavorites::install({});
    forgetAudioUnits();
}
} // namespace effect_menu_testing
