// The excluded applications' picker: its options from the bundle's default-applications list, and its filled menu's
// items enabled, disabled and renamed for the Settings window.
#include "SettingsApplicationPicker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/AppKit/MenuItemObject.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/testing/ScratchFolder.h"

#include "CPKAudioSourceMenu.h"
#include "TNAudioPolicy.h"

using platform::appkit::Menu;
using platform::appkit::MenuItemObject;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

TEST(SettingsApplicationPicker, OptionsFollowTheBundlesDefaultApplicationsList)
{
    struct Row {
        const char* name;
        std::optional<std::string> file;   // none: no list in the bundle
        bool sections;
        size_t defaults;
    };
    const Row rows[] = {
        {"no list", std::nullopt, false, 0},
        {"a list of identifiers",
            R"(<?xml version="1.0"?><plist version="1.0"><array><string>com.example.a</string><string>com.example.b</string></array></plist>)",
            true, 2},
        {"a list holding a number", R"(<?xml version="1.0"?><plist version="1.0"><array><string>com.example.a</string><integer>3</integer></array></plist>)",
            true, 0},
        {"no property list", "not a list", true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::foundation::testing::ScratchFolder folder("picker-options");
        std::filesystem::create_directories(folder.path() / "Contents" / "Resources");
        if (row.file)
            std::ofstream(folder.path() / "Contents" / "Resources" / "DefaultApps.plist") << *row.file;
        auto bundle = platform::foundation::Bundle::atPath(folder.path());
        ASSERT_TRUE(bundle.ok());
        const Value options = applicationPickerOptions(*bundle.value());
        const Dictionary* dictionary = options.dictionary();
        ASSERT_TRUE(dictionary);
        const Value* sections = dictionary->find(Value(std::string(CPKAppSelectorMenuOptionSectionList)));
        EXPECT_EQ(sections != nullptr, row.sections);
        if (sections) {
            ASSERT_TRUE(sections->array());
            EXPECT_EQ(sections->array()->size(), 2u);
            EXPECT_EQ(*(*sections->array())[0].string(), CPKAppSelectorMenuSectionRunning);
        }
        const Value* defaults = dictionary->find(Value(std::string(CPKAppSelectorMenuOptionDefaultApps)));
        EXPECT_EQ(defaults && defaults->array() ? defaults->array()->size() : 0u, row.defaults);
    }
}

TEST(SettingsApplicationPicker, ItemsThatActAreEnabledHeadersAreNotAndSpecialSourcesTakeTheEnginesNames)
{
    ASSERT_FALSE(TNAudioPolicy::SpecialSourceNameMap().empty());
    const auto& [specialIdentifier, specialName] = *TNAudioPolicy::SpecialSourceNameMap().begin();
    auto menu = Menu::create();
    auto choose = MenuItemObject::create("Select Application...");
    choose->setEnabled(false);
    auto header = MenuItemObject::create("Running");
    auto running = MenuItemObject::create("Player", "choose:");
    running->setEnabled(false);
    running->setSubmenu(Menu::create());
    auto inner = MenuItemObject::create("Player Helper", "choose:");
    inner->setEnabled(false);
    running->submenu()->addItem(inner);
    auto special = MenuItemObject::create("picker's own title", "choose:");
    Dictionary mapped;
    mapped.set(Value(std::string(CPKAppSelectorSpecialName)), Value(specialIdentifier));
    special->setRepresentedObject(Value(mapped));
    auto unknown = MenuItemObject::create("Unknown Service", "choose:");
    Dictionary unmapped;
    unmapped.set(Value(std::string(CPKAppSelectorSpecialName)), Value(std::string("special:NoSuchService")));
    unknown->setRepresentedObject(Value(unmapped));
    for (const auto& item : {choose, header, running, special, unknown})
        menu->addItem(item);

    adjustApplicationPickerItems(*menu);
    EXPECT_TRUE(choose->isEnabled());
    EXPECT_FALSE(header->isEnabled()) << "no action: a header";
    EXPECT_TRUE(running->isEnabled());
    EXPECT_TRUE(inner->isEnabled()) << "its submenu too";
    EXPECT_EQ(special->title(), specialName);
    EXPECT_EQ(unknown->title(), "Unknown Service") << "a name the engine does not know stays";
}

} // namespace
