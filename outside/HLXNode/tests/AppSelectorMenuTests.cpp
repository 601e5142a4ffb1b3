// AppSelectorMenuTests: the selector menu's sections in the order asked, the default applications after the running
// ones, what is left out, submenus, and the chosen application told to the delegate.
#include "CPKAudioSourceMenu.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/System/RunningApplicationsList.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

class Chosen : public CPKAppSelectorMenuDelegate {
public:
    void appSelectorMenuDidChoose(const std::shared_ptr<MWApplicationReference>& application) override
    {
        chosen.push_back(application);
    }
    std::vector<std::shared_ptr<MWApplicationReference>> chosen;
};

// Each item as "title" (an application), "[title]" (a header), "-" (a separator) or "title>" (a submenu's holder).
std::vector<std::string> listing(const platform::appkit::Menu& menu)
{
    std::vector<std::string> lines;
    for (const auto& item : menu.items()) {
        if (item->isSeparatorItem())
            lines.push_back("-");
        else if (item->hasSubmenu())
            lines.push_back(item->title() + ">");
        else if (item->action().empty())
            lines.push_back("[" + item->title() + "]");
        else
            lines.push_back(item->title());
    }
    return lines;
}

class AppSelectorMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        CPKAudioSourceMenu::setDisabledSpecialSources({std::string(CPKSpecialAppAirPlay), std::string(CPKSpecialAppControlCenter),
            std::string(CPKSpecialAppBackgroundSounds), std::string(CPKSpecialAppSiri), std::string(CPKSpecialAppSpokenContent),
            std::string(CPKSpecialAppTTS), std::string(CPKSpecialAppAllSpeechServices), std::string(CPKSpecialAppSoundEffects)});
        previous = platform::system::RunningApplications::shared();
        platform::system::RunningApplications::setShared(platform::system::RunningApplicationsList::create({
            {101, "com.example.Music", platform::foundation::URL::fileURL("/Applications/Music.app"), std::nullopt, "Music"},
            {102, "", std::nullopt, std::nullopt, "a shell"},
            {103, "com.example.Mail", platform::foundation::URL::fileURL("/Applications/Mail.app"), std::nullopt, "Mail"},
        }));
    }
    void TearDown() override
    {
        platform::system::RunningApplications::setShared(previous);
        CPKAudioSourceMenu::setDisabledSpecialSources({});
    }

    std::shared_ptr<platform::system::RunningApplications> previous;
};

Array texts(std::vector<std::string_view> list)
{
    Array array;
    for (std::string_view text : list)
        array.append(Value(std::string(text)));
    return array;
}

} // namespace

TEST_F(AppSelectorMenu, SectionsFollowTheOptionsAndLeaveOutTheExcludedApplications)
{
    struct Row {
        const char* label;
        Dictionary options;
        std::vector<std::shared_ptr<MWApplicationReference>> excluded;
        std::vector<std::string> items;
    };
    const Row rows[] = {
        {"no options: both sections, running first", {}, {},
            {"[Applications]", "Music", "Mail", "-", "[System Sources]", "VoiceOver", "Finder"}},
        {"special first, defaults after the running ones and not twice",
            Dictionary {{Value(CPKAppSelectorMenuOptionSectionList), Value(texts({CPKAppSelectorMenuSectionSpecial, CPKAppSelectorMenuSectionRunning}))},
                {Value(CPKAppSelectorMenuOptionDefaultApps), Value(texts({"com.example.Podcasts", "com.example.Music"}))}},
            {}, {"[System Sources]", "VoiceOver", "Finder", "-", "[Applications]", "Music", "Mail", "Podcasts"}},
        {"excluded by bundle, by path and by special source",
            Dictionary {{Value(CPKAppSelectorMenuOptionDefaultApps), Value(texts({"com.example.Podcasts"}))}},
            {MWApplicationReference::initWithFileRef(nullptr, "com.example.Podcasts", std::nullopt),
                MWApplicationReference::initWithPath("/Applications/Mail.app"), CPKAudioSourceMenu::appRefForSpecialApp(CPKSpecialAppFinder)},
            {"[Applications]", "Music", "-", "[System Sources]", "VoiceOver"}},
        {"a section in the submenu list holds its items in a submenu",
            Dictionary {{Value(CPKAppSelectorMenuOptionSubmenuList), Value(texts({CPKAppSelectorMenuSectionSpecial}))}}, {},
            {"[Applications]", "Music", "Mail", "-", "System Sources>"}},
        {"an empty section list: nothing", Dictionary {{Value(CPKAppSelectorMenuOptionSectionList), Value(Array())}}, {}, {}},
    };
    CPKAudioSourceMenu selector;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto menu = platform::appkit::Menu::create();
        menu->addItem(platform::appkit::MenuItemObject::create("left from before"));
        selector.updateAppSelectorMenu(menu, row.options, row.excluded);
        EXPECT_EQ(listing(*menu), row.items);
    }
}

TEST_F(AppSelectorMenu, AChosenItemTellsTheDelegateItsApplication)
{
    CPKAudioSourceMenu selector;
    auto delegate = std::make_shared<Chosen>();
    selector.setDelegate(delegate);
    auto menu = platform::appkit::Menu::create();
    selector.updateAppSelectorMenu(menu, {}, {});
    const std::vector<std::string> items = listing(*menu);
    const auto at = [&](const std::string& title) { return int(std::find(items.begin(), items.end(), title) - items.begin()); };

    menu->performActionForItemAtIndex(at("Mail"));
    menu->performActionForItemAtIndex(at("VoiceOver"));
    ASSERT_EQ(delegate->chosen.size(), 2u);
    EXPECT_EQ(delegate->chosen[0]->bundleID(), "com.example.Mail");
    EXPECT_EQ(delegate->chosen[0]->path(), "/Applications/Mail.app");
    EXPECT_EQ(delegate->chosen[1]->customName(), std::string(CPKSpecialAppVoiceOver));
    const Value* special = menu->itemAtIndex(at("VoiceOver"))->representedObject().dictionary()->find(CPKAppSelectorSpecialName);
    ASSERT_TRUE(special);
    EXPECT_EQ(*special, Value(std::string(CPKSpecialAppVoiceOver)));

    menu->performActionForItemAtIndex(at("[Applications]"));
    EXPECT_EQ(delegate->chosen.size(), 2u) << "a header chooses nothing";
    EXPECT_FALSE(CPKAudioSourceMenu::applicationForItem(Value("not a dictionary")));
    EXPECT_FALSE(CPKAudioSourceMenu::applicationForItem(Value(Dictionary {{Value("other"), Value(1)}})));

    delegate.reset();
    menu->performActionForItemAtIndex(at("Mail"));   // a delegate gone hears nothing, and nothing breaks
}
