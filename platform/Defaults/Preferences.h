// platform::defaults::Preferences: settings by application domain, user and host, and the persistent domains of the standard defaults.
#pragma once

// A domain is an application's settings (its bundle identifier) or the
// global domain every application shares. Each domain is kept apart per user
// (the current user's, or every user's) and per host (this machine's, or any
// machine's), one suite file each:
//
//     current user, any host       <suites>/<domain>.plist (the suite `domain` itself)
//     current user, current host   <suites>/ByHost/<domain>.<host>.plist
//     any user, any host           <system root>/Library/Preferences/<domain>.plist
//     any user, current host       <system root>/Library/Preferences/ByHost/<domain>.<host>.plist
//
// where <suites> is UserDefaults::directory() and <host> is hostIdentifier().
// A value written by one combination is never seen through another.
//
//     auto value = Preferences::copyValue("Flag", "com.example.app", PreferencesUser::Current, PreferencesHost::Current);
//     (void)Preferences::setValue("Flag", Value(1), "com.example.app", PreferencesUser::Current, PreferencesHost::Current);
//     Preferences::synchronize("com.example.app", PreferencesUser::Current, PreferencesHost::Current);
//
// Writes reach the file at once; synchronize() brings this process's view up
// to writes of other processes. Any thread.

#include "platform/Defaults/UserDefaults.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::defaults {

enum class PreferencesUser { Current, Any };
enum class PreferencesHost { Current, Any };

// The domain shared by every application.
inline constexpr const char* kGlobalPreferencesDomain = ".GlobalPreferences";

class Preferences {
public:
    // The value under `key`, or nothing. A domain is one file name: empty,
    // ".", ".." or a name holding "/" is a programming fault.
    static std::optional<foundation::Value> copyValue(
        std::string_view key, const std::string& domain, PreferencesUser user, PreferencesHost host);
    // Stores `value` (a property-list value), or removes the key for nothing.
    [[nodiscard]] static Result<void> setValue(std::string_view key, std::optional<foundation::Value> value,
        const std::string& domain, PreferencesUser user, PreferencesHost host);
    // True when the domain's file could be read (or does not exist).
    static bool synchronize(const std::string& domain, PreferencesUser user, PreferencesHost host);

    // The standard defaults' persistent domain `name`: the whole dictionary
    // of the domain for the current user on any host, empty when it holds nothing.
    static foundation::Dictionary persistentDomain(const std::string& name);
    // Replaces the whole persistent domain in one write.
    [[nodiscard]] static Result<void> setPersistentDomain(const foundation::Dictionary& contents, const std::string& name);

    // The suite that holds one combination.
    static std::shared_ptr<UserDefaults> store(const std::string& domain, PreferencesUser user, PreferencesHost host);
    // This machine in host-specific file names: its machine id, else its host name.
    static std::string hostIdentifier();
    // Where every user's settings live: /Library/Preferences below the system root.
    static std::filesystem::path anyUserDirectory();
};

} // namespace platform::defaults
