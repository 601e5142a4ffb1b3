// MWPreferences: the application's preferences object, of the class the application controller names, with the
// launch record the framework keeps and the hidden preferences it offers.
#pragma once

// The one shared object is made on first use of sharedPrefs(), as the
// run-time class (platform/ObjectRuntime's registry) the application
// controller's preferencesClass() names, when that class derives from
// "MWPreferences" and its maker makes one; otherwise it is an MWPreferences.
// It lives for the process. The launch record is kept in the standard user
// defaults, read afresh on each access. Any thread.
//
//     ClassRegistry::declareClass("AppPreferences", MWPreferences::kClassName)
//         ->setMaker([] { return std::make_shared<AppPreferences>(); });
//     auto prefs = MWPreferences::sharedPrefs();   // an AppPreferences once the controller names it

#include "MWHiddenPreference.h"

#include "platform/Foundation/Result.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MWPreferences : public platform::runtime::RuntimeInstance {
public:
    static constexpr const char* kClassName = "MWPreferences";
    // Where the launch record lives in the standard defaults.
    static constexpr const char* kLaunchCountKey = "MWLaunchCount";
    static constexpr const char* kVersionHighestLaunchedKey = "MWVersionHighestLaunched";

    static std::shared_ptr<MWPreferences> sharedPrefs();

    MWPreferences() = default;
    ~MWPreferences() override = default;

    // The launches counted so far, this one included once the welcome flow
    // began; 0 when none is stored (or what is stored is no whole number).
    int64_t launchCount() const;
    [[nodiscard]] platform::Result<void> setLaunchCount(int64_t count);

    // The highest application version that has launched, as a dotted version
    // text; "0" when none has (or what is stored is no text).
    std::string versionHighestLaunched() const;
    [[nodiscard]] platform::Result<void> setVersionHighestLaunched(std::string version);

    // Whether updates are looked for periodically ("MWVersionCheckEnabled"); on
    // when nothing (or no truth value) is stored.
    static constexpr const char* kVersionCheckEnabledKey = "MWVersionCheckEnabled";
    bool versionCheckEnabled() const;
    [[nodiscard]] platform::Result<void> setVersionCheckEnabled(bool enabled);
    // Whether test releases are offered too ("wantsTestReleases"); off unless a truth value says so.
    static constexpr const char* kWantsTestReleasesKey = "wantsTestReleases";
    bool downloadTestUpdates() const;
    [[nodiscard]] platform::Result<void> setObjectForKey(const platform::foundation::Value& value, const std::string& key);

    using HiddenPreferences = std::vector<std::shared_ptr<MWHiddenPreference>>;
    // The hidden preferences the debug centre lists, or none. The framework's
    // own: MWPreferencesTahoeMenuIconsAllowedKey, on by default.
    virtual std::optional<HiddenPreferences> hiddenPreferences() const;
};
