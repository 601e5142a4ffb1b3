// MWApplicationInfo: the running application's version and whether it has launched before, from the launch record.
#pragma once

// The record is the shared preferences' launch count and highest version
// launched. noteLaunch() counts a launch: the application controller calls it
// once, as its welcome flow begins. From then on hasThisVersionLaunchedBefore()
// and versionHighestLaunchedBefore() answer what the record said before the
// launch was counted, so the whole launch sees one answer. Any thread.

#include "MWPreferences.h"

#include "platform/Foundation/Result.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class MWApplicationInfo {
public:
    // Over the shared preferences and the main bundle's version. Never destroyed.
    static MWApplicationInfo* applicationInfo();

    // `version`: the running version, a dotted text.
    MWApplicationInfo(std::shared_ptr<MWPreferences> preferences, std::string version);

    // The main bundle's "CFBundleVersion", else "0".
    static std::string mainBundleVersion();
    const std::string& version() const { return m_version; }
    const std::shared_ptr<MWPreferences>& preferences() const { return m_preferences; }

    // Whether a launch was counted before and the highest version launched
    // is this one or later.
    bool hasThisVersionLaunchedBefore() const;

    // The highest version launched before this launch: what the record held
    // when the launch was noted, so the raise to this version is not seen;
    // before then, what it holds now ("0" for none).
    std::string versionHighestLaunchedBefore() const;

    // Adds one to the launch count and raises the highest version launched
    // to this one. The error says what could not be stored; the answer of
    // hasThisVersionLaunchedBefore() is kept either way.
    [[nodiscard]] platform::Result<void> noteLaunch();

private:
    bool readLaunchedBefore() const;

    const std::shared_ptr<MWPreferences> m_preferences;
    const std::string m_version;
    mutable std::mutex m_mutex;
    std::optional<bool> m_launchedBefore;   // Once a launch was noted; guarded by m_mutex.
    std::optional<std::string> m_highestBefore;   // Likewise.
};

// Orders dotted version texts by their numeric components: negative, 0 or
// positive as `left` is lower, equal or higher ("4.10" after "4.9"; missing
// components count as 0, so "4.2" equals "4.2.0"). A component counts by its
// leading digits, none as 0.
int MWCompareVersions(std::string_view left, std::string_view right);
