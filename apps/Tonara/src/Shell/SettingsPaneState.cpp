// SettingsPaneState: the selected tab read from and written to the standard defaults.
#include "SettingsPaneState.h"

#include <string>

#include "platform/Defaults/StandardDefaults.h"

namespace {

// Maps tabs to raw texts and back, and holds the selected tab in memory and in the standard
// defaults. Construction loads the stored tab and then registers a key that speaks the same raw
// texts. Every later change goes through setSelectedTab(), which signals observers before the
// value moves.
SelectedTab storedTab()
{
    std::optional<platform::foundation::Value> stored
        = platform::defaults::standardUserDefaults()->objectForKey(SettingsPaneState::kDefaultsKey);
    const std::string* raw = stored ? stored->string() : nullptr;
    return raw ? selectedTabFromRawValue(*raw).value_or(SelectedTab::general) : SelectedTab::general;
}

} // namespace

std::string_view rawValue(SelectedTab tab)
{
    switch (tab) {
    case SelectedTab::general:
        return "general";
    case SelectedTab::audio:
        return "audio";
    case SelectedTab::appearance:
        return "appearance";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "general";
}

std::optional<SelectedTab> selectedTabFromRawValue(std::string_view raw)
{
    // A new tab must join this list as well as the switch, or its stored text reads back as none
    // and storedTab() answers general.
    for (SelectedTab tab : {SelectedTab::general, SelectedTab::audio, SelectedTab::appearance}) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

SettingsPaneState::SettingsPaneState() : m_selectedTab(storedTab())
{
    setRegisteringClass("SettingsPaneState");
    registerKey("selectedTab", [this] { return platform::observation::AnyValue(std::string(rawValue(selectedTab()))); },
        [this](const platform::observation::AnyValue& value) {
            const auto* raw = value.get<std::string>();
            auto tab = raw ? selectedTabFromRawValue(*raw) : std::nullopt;
            if (tab)
                setSelectedTabAndStore(*tab);
            return tab.has_value();
        });
}

void SettingsPaneState::setSelectedTab(SelectedTab tab)
{
    objectWillChange.send(platform::combine::Void());
    m_selectedTab.set(tab);
}

void SettingsPaneState::setSelectedTabAndStore(SelectedTab tab)
{
    // The order matters: storeSelectedTab() reads the current tab, so storing first would write
    // the previous one.
    setSelectedTab(tab);
    (void)storeSelectedTab();
}

bool SettingsPaneState::storeSelectedTab() const
{
    return bool(platform::defaults::standardUserDefaults()->setObject(kDefaultsKey,
        platform::foundation::Value(std::string(rawValue(selectedTab())))));
}
