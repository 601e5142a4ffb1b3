// MWPreferences: the application's preferences object, of the class the application controller names, with the
// launch record the framework keeps and the hidden preferences it offers.
#include "MWPreferences.h"

#include "MWAppController.h"

#include "platform/Defaults/StandardDefaults.h"
#include "platform/Foundation/Bundle.h"

namespace {

using platform::foundation::Value;

// Null whenever the named class can't be used: no name given, name not registered, class not
// derived from MWPreferences, or an instance that isn't an MWPreferences in C++. The registry's
// ancestry is declared separately from the C++ type, so the cast checks the object itself.
std::shared_ptr<MWPreferences> makeNamedByController()
{
    const auto name = MWAppController::sharedController()->preferencesClass();
    if (!name)
        return nullptr;
    const auto cls = platform::runtime::ClassRegistry::lookUpClass(*name);
    if (!cls || !cls->isSubclassOfClassNamed(MWPreferences::kClassName))
        return nullptr;
    return std::dynamic_pointer_cast<MWPreferences>(cls->makeInstance());
}

} // namespace

// The static's initializer runs once, and threads arriving meanwhile wait for it. The controller's
// class name is therefore read on the first call only; naming another class later has no effect. A
// class's maker must not call sharedPrefs(), as that would re-enter the initializer.
std::shared_ptr<MWPreferences> MWPreferences::sharedPrefs()
{
    // Never destroyed: preferences are read from any thread up to the process's end.
    static const auto* shared = [] {
        auto made = makeNamedByController();
        if (!made)
            made = std::make_shared<MWPreferences>();
        return new std::shared_ptr<MWPreferences>(std::move(made));
    }();
    return *shared;
}

int64_t MWPreferences::launchCount() const
{
    const auto stored = platform::defaults::standardUserDefaults()->objectForKey(kLaunchCountKey);
    // The type is checked first, so a stored text such as "3" counts as 0 rather than being
    // converted.
    if (!stored || !stored->isNumber())
        return 0;
    return stored->integerValue().value_or(0);
}

platform::Result<void> MWPreferences::setLaunchCount(int64_t count)
{
    return platform::defaults::standardUserDefaults()->setObject(kLaunchCountKey, Value(count));
}

std::string MWPreferences::versionHighestLaunched() const
{
    const auto stored = platform::defaults::standardUserDefaults()->objectForKey(kVersionHighestLaunchedKey);
    // An empty text is treated like a missing one, so callers get a non-empty version to compare.
    if (!stored || !stored->isString() || stored->string()->empty())
        return "0";
    return *stored->string();
}

platform::Result<void> MWPreferences::setVersionHighestLaunched(std::string version)
{
    return platform::defaults::standardUserDefaults()->setObject(kVersionHighestLaunchedKey, Value(std::move(version)));
}

bool MWPreferences::versionCheckEnabled() const
{
    const auto stored = platform::defaults::standardUserDefaults()->objectForKey(kVersionCheckEnabledKey);
    // Two fallbacks to true: nothing stored, and a stored value with no truth value. Only an
    // explicit false turns the check off.
    return stored ? stored->boolValue().value_or(true) : true;
}

platform::Result<void> MWPreferences::setVersionCheckEnabled(bool enabled)
{
    return platform::defaults::standardUserDefaults()->setObject(kVersionCheckEnabledKey, Value(enabled));
}

bool MWPreferences::downloadTestUpdates() const
{
    const auto stored = platform::defaults::standardUserDefaults()->objectForKey(kWantsTestReleasesKey);
    // The opposite default to versionCheckEnabled(): a missing or unreadable value means no test
    // releases.
    return stored && stored->boolValue().value_or(false);
}

platform::Result<void> MWPreferences::setObjectForKey(const platform::foundation::Value& value, const std::string& key)
{
    return platform::defaults::standardUserDefaults()->setObject(key, value);
}

// A subclass can override this to offer its own list; this one holds a single switch, stored under
// the application's bundle identifier.
std::optional<MWPreferences::HiddenPreferences> MWPreferences::hiddenPreferences() const
{
    const std::string domain = platform::foundation::Bundle::mainBundle()->bundleIdentifier().value_or("");
    return HiddenPreferences{std::make_shared<MWHiddenBoolPreference>(
        MWPreferencesTahoeMenuIconsAllowedKey, domain, true, "Allow icons in menus")};
}
