// platform::appintents::AppShortcuts: the process's offered shortcuts and their phrases.
#include "platform/AppIntents/AppShortcuts.h"

namespace platform::appintents {

// Expands phrase tokens and keeps the process-wide shortcut list, which is replaced whole and read
// as a copy under one mutex.
std::string resolvedPhrase(std::string_view phrase, std::string_view applicationName)
{
    std::string text;
    for (size_t at = 0; at < phrase.size();) {
        // Scanning resumes after the token in the phrase, so a token inside the inserted name is
        // not expanded again.
        if (phrase.substr(at).starts_with(kApplicationNameToken)) {
            text += applicationName;
            at += kApplicationNameToken.size();
        } else {
            text += phrase[at++];
        }
    }
    return text;
}

AppShortcutsCenter& AppShortcutsCenter::shared()
{
    // Never destroyed, so it stays usable during static destruction at exit.
    static auto& center = *new AppShortcutsCenter;
    return center;
}

void AppShortcutsCenter::updateAppShortcutParameters(std::vector<AppShortcut> shortcuts)
{
    std::lock_guard lock(m_lock);
    m_shortcuts = std::move(shortcuts);
}

std::vector<AppShortcut> AppShortcutsCenter::appShortcuts() const
{
    std::lock_guard lock(m_lock);
    return m_shortcuts;
}

} // namespace platform::appintents
