// TNQuickConfigMenuTests: the Vedid Uvazod menus over a models list of the test's own: the list with none, one and
// several; the save row by the current config (present and modified, unmodified, deleted); the rows' key equivalents
// from a registered hot key, from its archive alone, or none; the images; the actions each row sends.
#include "TNQuickConfigMenu.h"

#include <gtest/gtest.h>

#include "MenuItemActionHandler.h"
#include "QuickConfigMenuTesting.h"
#include "TNModelSource.h"

using namespace quick_config_testing;
using platform::appkit::kEventModifierFlagCommand;
using platform::appkit::kEventModifierFlagShift;

namespace {

// Rows are chosen through their real actions, and the callbacks given to the menus write what
// arrives into `sent`, so a test compares the rows it chose with the commands that came out.
class QuickConfigMenus : public QuickConfigMenuTest {
protected:
    // The callback gets a null config for commands that concern no single config. It writes "-" in
    // that place, so that each entry stays a comparable pair of action ID and name.
    std::shared_ptr<platform::appkit::Menu> fullMenu()
    {
        return built([this] {
            return TNQuickConfigMenu([this](QuickConfigMenuAction action, const std::shared_ptr<TNQuickConfig>& config) {
                sent.emplace_back(std::string(quickConfigMenuActionID(action)), config ? config->name() : "-");
            }).view();
        });
    }
    // This callback reads the config's name without a null check, so a load row must send a
    // config. The tests below use this menu for its rows alone and choose nothing in it.
    std::shared_ptr<platform::appkit::Menu> loadMenu(bool header)
    {
        return built([this, header] {
            return TNQuickConfigLoadMenuItems(header, [this](const std::shared_ptr<TNQuickConfig>& config) {
                sent.emplace_back("load", config->name());
            }).view();
        });
    }
    // A failed ASSERT leaves only this helper and the calling test goes on, so a missing title
    // also shows up later as an entry lacking from `sent`.
    void choose(platform::appkit::Menu& menu, const std::string& title)
    {
        auto item = menu.itemWithTitle(title);
        ASSERT_TRUE(item) << title;
        ASSERT_TRUE(MenuItemActionHandler::shared()->performActionFor(*item, false)) << title;
        // The action may put its work on the virtual clock; the millisecond lets that work run
        // before `sent` is read.
        world.advance(std::chrono::milliseconds(1));
    }

    // In order of arrival. Nothing clears it within a test, and gtest builds a new fixture for
    // each test, so each one starts with it empty.
    std::vector<std::pair<std::string, std::string>> sent;
};

} // namespace

TEST_F(QuickConfigMenus, TheListAndTheCommandsFollowTheGroup)
{
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> full;
        std::vector<std::string> loadOnly;
    };
    // A row reads as title, key equivalent, then "off" if disabled. With no configs the heading
    // and the save row are absent and managing is off. With three, the save row names “Night”, the
    // one added last, and is off because nothing changed since it was added.
    const Case cases[] = {
        {{}, {"Save As…  s ⇧⌘", "Manage Vedid Uvazods…  off", "---"}, {"No Vedid Uvazods Saved  off"}},
        {{"Evening"},
            {"Vedid Uvazods  off", "Evening", "---", "Save Changes to “Evening”  s ⌘  off", "Save As…  s ⇧⌘",
                "Manage Vedid Uvazods…", "---"},
            {"Evening"}},
        {{"Evening", "Work", "Night"},
            {"Vedid Uvazods  off", "Evening", "Work", "Night", "---", "Save Changes to “Night”  s ⌘  off",
                "Save As…  s ⇧⌘", "Manage Vedid Uvazods…", "---"},
            {"Evening", "Work", "Night"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.names.size());
        // The group is shared by all the cases, so it is emptied first; otherwise “Evening” of the
        // second case would still be listed in the third.
        TNPresetGroupList::quickConfigs()->replacePresets({});
        for (const std::string& name : test.names)
            add(name);
        EXPECT_EQ(rows(*fullMenu()), test.full);
        EXPECT_EQ(rows(*loadMenu(false)), test.loadOnly);
    }
}

TEST_F(QuickConfigMenus, TheSaveRowFollowsTheCurrentConfig)
{
    // Saved over a setup that then changes: the current config differs from what is set up now.
    TNModelSource::output()->setDisableEffects(true);
    // The config is made while effects are disabled, so turning them on again in the next line is
    // the difference that makes it modified.
    std::shared_ptr<TNQuickConfig> evening = models->makeQuickConfig("Evening", false);
    TNModelSource::output()->setDisableEffects(false);
    world.advance(std::chrono::seconds(3));
    // Checked before the menu is built, so that a disabled save row further down can only come
    // from the menu and not from a config that never counted as modified.
    ASSERT_TRUE(models->lastSelectedConfigIsModified());
    auto menu = fullMenu();
    auto save = menu->itemWithTitle("Save Changes to “Evening”");
    ASSERT_TRUE(save);
    EXPECT_TRUE(save->isEnabled());
    choose(*menu, "Save Changes to “Evening”");
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>> {{"update", "Evening"}}));

    // Deleted: the identifier is still the last selected one, but the group no longer has it.
    add("Work");
    TNPresetGroupList::quickConfigs()->replacePresets({evening});
    menu = fullMenu();
    // Both titles are looked up: the row for “Work” has to go, and it must not fall back to
    // “Evening”, although that one is still in the list.
    EXPECT_FALSE(menu->itemWithTitle("Save Changes to “Work”"));
    EXPECT_FALSE(menu->itemWithTitle("Save Changes to “Evening”"));
}

TEST_F(QuickConfigMenus, RowsSendTheirCommandsWithTheirConfigs)
{
    add("Evening");
    add("Work");
    auto menu = fullMenu();
    choose(*menu, "Work");
    choose(*menu, "Save As…");
    choose(*menu, "Manage Vedid Uvazods…");
    // Only the load row carries a config. The other two arrive with null and so give "-", even
    // though “Work” has just been chosen.
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>> {{"load", "Work"}, {"newQuickConfig", "-"}, {"edit", "-"}}));
}

TEST_F(QuickConfigMenus, ARowsKeyEquivalentComesFromItsShortcut)
{
    std::shared_ptr<TNQuickConfig> registered = add("Registered");
    record(*registered, 0x12, kEventModifierFlagShift | kEventModifierFlagCommand);
    std::shared_ptr<TNQuickConfig> archived = add("Archived");
    record(*archived, 0x13, kEventModifierFlagCommand);
    // Recorded first and made inactive afterwards, so the archive is there to decode while the
    // shortcut is not active.
    archived->shortcut()->setActive(false);
    std::shared_ptr<TNQuickConfig> unreadable = add("Unreadable");
    // Three bytes that don't decode to a shortcut. The expected result is an empty text and a
    // plain row, the same as for a config with no shortcut at all.
    unreadable->shortcut()->setData({0x00, 0x01, 0x02});
    add("None");

    // The text puts the modifiers before the key with spaces between, while `rows` prints the key
    // first: "⇧ ⌘ 1" here is "1 ⇧⌘" in the list below.
    EXPECT_EQ(TNQuickConfigLoadMenuItems::keyEquivalentText(*registered), "⇧ ⌘ 1");
    EXPECT_EQ(TNQuickConfigLoadMenuItems::keyEquivalentText(*archived), "⌘ 2") << "decoded from the archive";
    EXPECT_EQ(TNQuickConfigLoadMenuItems::keyEquivalentText(*unreadable), "");
    EXPECT_EQ(rows(*loadMenu(false)), (std::vector<std::string> {"Registered  1 ⇧⌘", "Archived  2 ⌘", "Unreadable", "None"}));
}

TEST_F(QuickConfigMenus, ARowShowsItsConfigsSymbolAtRowSize)
{
    std::shared_ptr<TNQuickConfig> config = add("Evening");
    config->setIconName(std::string("person.fill"));
    auto image = TNQuickConfigLoadMenuItems::image(*config);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 22);
    EXPECT_EQ(image->size().height, 18);
    // No name and a name that matches no symbol both give a null image, so a caller has to be
    // ready for a config that has an icon name and still shows none.
    config->setIconName(std::nullopt);
    EXPECT_FALSE(TNQuickConfigLoadMenuItems::image(*config));
    config->setIconName(std::string("no.such.symbol.anywhere"));
    EXPECT_FALSE(TNQuickConfigLoadMenuItems::image(*config));
}
