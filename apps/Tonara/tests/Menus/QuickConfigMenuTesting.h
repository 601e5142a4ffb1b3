// QuickConfigMenuTesting: a scratch models list with Vedid Uvazods to build the menus over, and a menu read as rows.
#pragma once

#include <string>
#include <vector>

#include "../ModelsList/ModelsListTesting.h"
#include "HotKeyComboArchive.h"
#include "MWHotKeyCombo.h"
#include "MenuDelayedPerform.h"
#include "MenuOutline.h"
#include "MenuRebuildLog.h"
#include "MenuStorage.h"
#include "MenuViewEnvironment.h"
#include "TNMenuDelegate.h"
#include "NSBackingMenu.h"
#include "TNHotkey.h"
#include "TNMenu.h"
#include "TNQuickConfig.h"
#include "apps/Tonara/tools/ApplicationDrawing.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"

namespace quick_config_testing {

// "title  key ⇧⌘  off" for a row, "---" for a separator, "[title]" for a header row.
inline std::string rowText(const platform::appkit::MenuItemObject& item)
{
    using namespace platform::appkit;
    if (item.isSeparatorItem())
        return "---";
    // A hosted row reads as its markup's label.
    std::string text = item.title().empty() ? menuItemOutlineText(item) : item.title();
    if (!item.keyEquivalent().empty()) {
        text += "  " + item.keyEquivalent() + " ";
        const EventModifierFlags mask = item.keyEquivalentModifierMask();
        if (mask & kEventModifierFlagControl)
            text += "⌃";
        if (mask & kEventModifierFlagOption)
            text += "⌥";
        if (mask & kEventModifierFlagShift)
            text += "⇧";
        if (mask & kEventModifierFlagCommand)
            text += "⌘";
    }
    if (!item.isEnabled())
        text += "  off";
    if (item.isAlternate())
        text += "  alternate";
    if (item.state() == platform::appkit::MenuItemState::On)
        text += "  on";
    return text;
}

inline std::vector<std::string> rows(platform::appkit::Menu& menu)
{
    std::vector<std::string> texts;
    for (const auto& item : menu.items()) {
        if (!item->isHidden())
            texts.push_back(rowText(*item));
    }
    return texts;
}

// A models list of the test's own whose Vedid Uvazod group the menus read.
class QuickConfigMenuTest : public ModelsListTest {
protected:
    void SetUp() override
    {
        ModelsListTest::SetUp();
        tools::installApplicationDrawing();
        resetMenus();
        start();
    }
    void TearDown() override
    {
        world.runUntilIdle();
        resetMenus();
        ModelsListTest::TearDown();
    }
    // The menus' process-wide state, fresh (the models list's world is the one clock).
    static void resetMenus()
    {
        cancelAllPerformRequests();
        MenuStorage::values().clear();
        MenuStorage::registry().clear();
        MenuViewEnvironment::current() = MenuViewEnvironment();
        TNMenuDelegate::resetClassState();
        MenuRebuildLog::shared() = MenuRebuildLog {};
    }

    // A Vedid Uvazod in the group, made the current one as saving makes it.
    std::shared_ptr<TNQuickConfig> add(const std::string& name) { return models->makeQuickConfig(name, true); }
    static void record(TNQuickConfig& config, uint16_t keyCode, uint64_t modifiers)
    {
        auto archived = archivedPlistRepresentation(*MWHotKeyCombo::initWithKeyCode(keyCode, modifiers));
        config.shortcut()->setData({archived->bytes().begin(), archived->bytes().end()});
    }
    std::shared_ptr<platform::appkit::Menu> built(MenuContent content)
    {
        auto menu = TNMenu::makeBackingMenu("Vedid Uvazods", std::move(content));
        rebuild(*menu);
        return menu;
    }
};

} // namespace quick_config_testing
