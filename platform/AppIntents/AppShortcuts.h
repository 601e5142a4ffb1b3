// platform::appintents::AppShortcuts: the ready-made shortcuts an application offers by voice and search.
#pragma once

// An application registers its provider's shortcuts once at start-up
// (AppShortcutsCenter::updateAppShortcutParameters); the system, or here a
// tool or a test, reads them back and runs one. A phrase holds the
// application-name token where the system puts the application's name; how
// the name is spoken or spelt is the system's business (resolvedPhrase).
// Any thread; a shortcut's run goes where its intent's perform() hops.
//
//     AppShortcutsCenter::shared().updateAppShortcutParameters(TNAppShortcuts::appShortcuts());
//     for (const AppShortcut& each : AppShortcutsCenter::shared().appShortcuts()) ...

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Concurrency/Async.h"

namespace platform::appintents {

inline constexpr std::string_view kApplicationNameToken = "${applicationName}";

struct AppShortcut {
    // The title of the intent it runs.
    std::string intentTitle;
    // Each with kApplicationNameToken where the application's name goes.
    std::vector<std::string> phrases;
    std::string shortTitle;
    std::string systemImageName;
    // Runs the intent; ends when its perform() ends.
    std::function<concurrency::Async<void>()> run;
};

// `phrase` with every application-name token replaced by `applicationName`.
std::string resolvedPhrase(std::string_view phrase, std::string_view applicationName);

class AppShortcutsCenter {
public:
    static AppShortcutsCenter& shared();

    // Replaces what the application offered before.
    void updateAppShortcutParameters(std::vector<AppShortcut> shortcuts);
    std::vector<AppShortcut> appShortcuts() const;

private:
    mutable std::mutex m_lock;
    std::vector<AppShortcut> m_shortcuts;   // Guarded by m_lock.
};

} // namespace platform::appintents
