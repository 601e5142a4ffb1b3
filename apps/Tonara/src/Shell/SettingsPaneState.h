// SelectedTab and SettingsPaneState: the settings window's tabs and the one it shows, kept under "settingsPane".
#pragma once

// The state reads its tab once, at creation: the tab whose raw value the
// standard defaults hold under "settingsPane", exactly, else general. A plain
// setSelectedTab() does not store; the binding setter that the window's tab
// buttons use (setSelectedTabAndStore) stores the raw value as well. Observers
// hear each change before it is made (objectWillChange). Main thread.

#include <memory>
#include <optional>
#include <string_view>

#include "platform/Combine/Published.h"
#include "platform/Combine/Subject.h"
#include "platform/Observation/Observable.h"

enum class SelectedTab { general, audio, appearance };

std::string_view rawValue(SelectedTab tab);
// The tab of exactly that raw value: "Audio" or "" is none.
std::optional<SelectedTab> selectedTabFromRawValue(std::string_view raw);

// Its key "selectedTab" is the tab's raw text; a key-path write sets and
// stores it, as the binding setter does, and refuses a text that names no tab.
class SettingsPaneState : public platform::observation::Observable {
public:
    static constexpr const char* kDefaultsKey = "settingsPane";

    SettingsPaneState();
    SettingsPaneState(const SettingsPaneState&) = delete;
    SettingsPaneState& operator=(const SettingsPaneState&) = delete;

    SelectedTab selectedTab() const { return m_selectedTab.get(); }
    void setSelectedTab(SelectedTab tab);
    // The key-path setter of bindings (and the settings model's choice by index): sets, then stores.
    void setSelectedTabAndStore(SelectedTab tab);
    // Writes the current tab's raw value under "settingsPane"; false when it could not be written.
    bool storeSelectedTab() const;

    platform::combine::Publisher<SelectedTab> selectedTabPublisher() const { return m_selectedTab.publisher(); }
    platform::combine::PassthroughSubject<platform::combine::Void> objectWillChange;

private:
    platform::combine::Published<SelectedTab> m_selectedTab;
};
