// AppSelectorMenuTests: the selector menu's sections in the order asked, the default applications after the running
// ones, what is left out, submenus, and the chosen application told to the delegate.
#include "CPKAudioSourceMenu.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/OpenPanel.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/RunningApplicationsList.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Every call as a line: "path <path>", "special <path> <name>", "ref <bundle identifier> <path>".
class Chosen : public CPKAppSelectorMenuDelegate {
public:
    void sourceMenuDidSelectApplication(const std::string& path) override { calls.push_back("path " + path); }
    void sourceMenuDidSelectSpecialApplication(const std::string& path, const std::optional<std::string>& customName,
        const std::optional<MWImage>&) override
    {
        calls.push_back("special " + path + " " + customName.value_or("-"));
    }
    void addApplicationWithRef(const std::shared_ptr<MWApplicationReference>& application) override
    {
        calls.push_back("ref " + application->bundleID().value_or("-") + " " + application->path().value_or("-"));
    }
    // Copies the stored list into the menu's, which the menu then edits and returns through
    // sourceMenuDidUpdateRecents; successive choices therefore build on each other.
    void sourceMenuWillLoadRecents(std::vector<Value>& list) override { list.insert(list.end(), recents.begin(), recents.end()); }
    void sourceMenuDidUpdateRecents(const std::vector<Value>& list) override { recents = list; }
    std::shared_ptr<platform::appkit::Window> sourceMenuShouldPresentApplicationSelectorAsSheetInWindow() override { return sheetWindow; }

    std::vector<std::string> calls;
    std::vector<Value> recents;
    // Null unless a test sets it, which makes the panel open on its own.
    std::shared_ptr<platform::appkit::Window> sheetWindow;
};

// Each item as "title" (an application), "[title]" (a header), "-" (a separator) or "title>" (a submenu's holder).
std::vector<std::string> listing(const platform::appkit::Menu& menu)
{
    std::vector<std::string> lines;
    for (const auto& item : menu.items()) {
        // The order of the checks matters: a submenu's holder has no action either, so it must be
        // recognised before the empty action marks an item as a header.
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
        // Disables eight of the ten special sources, so the expected menus need to list only
        // VoiceOver and Finder.
        CPKAudioSourceMenu::setDisabledSpecialSources({std::string(CPKSpecialAppAirPlay), std::string(CPKSpecialAppControlCenter),
            std::string(CPKSpecialAppBackgroundSounds), std::string(CPKSpecialAppSiri), std::string(CPKSpecialAppSpokenContent),
            std::string(CPKSpecialAppTTS), std::string(CPKSpecialAppAllSpeechServices), std::string(CPKSpecialAppSoundEffects)});
        // Saved before the replacement, because the shared list belongs to the whole process and
        // TearDown has to put it back.
        previous = platform::system::RunningApplications::shared();
        // The second entry has no bundle identifier and must not appear in any menu. The other two
        // also have paths, which the exclusion by path and the reported references rely on.
        platform::system::RunningApplications::setShared(platform::system::RunningApplicationsList::create({
            {101, "com.example.Music", platform::foundation::URL::fileURL("/Applications/Music.app"), std::nullopt, "Music"},
            {102, "", std::nullopt, std::nullopt, "a shell"},
            {103, "com.example.Mail", platform::foundation::URL::fileURL("/Applications/Mail.app"), std::nullopt, "Mail"},
        }));
    }
    void TearDown() override
    {
        platform::system::RunningApplications::setShared(previous);
        // Back to the empty list the process starts with, so later tests see every special source.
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
    // One call of updateAppSelectorMenu: its options and exclusions, and the complete listing
    // expected, separators and headers included.
    struct Row {
        const char* label;
        Dictionary options;
        std::vector<std::shared_ptr<MWApplicationReference>> excluded;
        std::vector<std::string> items;
    };
    // Each row changes one aspect of the call. In the exclusion row the three references match in
    // different ways: Podcasts by bundle identifier, Mail by path and Finder by its special name.
    // In the row with defaults, Music is both running and a default and must appear once, at its
    // running position.
    const Row rows[] = {
        {"no options: both sections, running first", {}, {},
            {"[Applications]", "Music", "Mail", "-", "[System Sources]", "VoiceOver", "Finder", "-", "Select Application..."}},
        {"special first, defaults after the running ones and not twice",
            Dictionary {{Value(CPKAppSelectorMenuOptionSectionList), Value(texts({CPKAppSelectorMenuSectionSpecial, CPKAppSelectorMenuSectionRunning}))},
                {Value(CPKAppSelectorMenuOptionDefaultApps), Value(texts({"com.example.Podcasts", "com.example.Music"}))}},
            {}, {"[System Sources]", "VoiceOver", "Finder", "-", "[Applications]", "Music", "Mail", "Podcasts", "-", "Select Application..."}},
        {"excluded by bundle, by path and by special source",
            Dictionary {{Value(CPKAppSelectorMenuOptionDefaultApps), Value(texts({"com.example.Podcasts"}))}},
            {MWApplicationReference::initWithFileRef(nullptr, "com.example.Podcasts", std::nullopt),
                MWApplicationReference::initWithPath("/Applications/Mail.app"), CPKAudioSourceMenu::appRefForSpecialApp(CPKSpecialAppFinder)},
            {"[Applications]", "Music", "-", "[System Sources]", "VoiceOver", "-", "Select Application..."}},
        {"a section in the submenu list holds its items in a submenu",
            Dictionary {{Value(CPKAppSelectorMenuOptionSubmenuList), Value(texts({CPKAppSelectorMenuSectionSpecial}))}}, {},
            {"[Applications]", "Music", "Mail", "-", "System Sources>", "-", "Select Application..."}},
        {"an empty section list: only the choice of a bundle", Dictionary {{Value(CPKAppSelectorMenuOptionSectionList), Value(Array())}}, {},
            {"Select Application..."}},
    };
    // Shared by all rows, so sections or exclusions carried over from one call to the next would
    // show up as a failure.
    CPKAudioSourceMenu selector;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto menu = platform::appkit::Menu::create();
        // An item already in the menu must be gone afterwards, which shows that the update
        // replaces the contents and does not add to them.
        menu->addItem(platform::appkit::MenuItemObject::create("left from before"));
        selector.updateAppSelectorMenu(menu, row.options, row.excluded);
        EXPECT_EQ(listing(*menu), row.items);
    }
}

TEST_F(AppSelectorMenu, AChosenItemTellsTheDelegateWhatItKnowsOfTheApplicationAndPutsItFirstAmongTheRecents)
{
    CPKAudioSourceMenu selector;
    auto delegate = std::make_shared<Chosen>();
    // Mail is already second in the list, so choosing it below tests the move to the front and not
    // just an insert.
    delegate->recents = {Value("com.example.Music"), Value("com.example.Mail")};
    selector.setDelegate(delegate);
    auto menu = platform::appkit::Menu::create();
    selector.updateAppSelectorMenu(menu, Dictionary {{Value(CPKAppSelectorMenuOptionDefaultApps), Value(texts({"com.example.Podcasts"}))}}, {});
    const std::vector<std::string> items = listing(*menu);
    // The listing has one line per menu item, so a position in it is also the item's index. An
    // unknown title gives the index one past the end.
    const auto at = [&](const std::string& title) { return int(std::find(items.begin(), items.end(), title) - items.begin()); };

    // The recents go from Music, Mail to Mail, Music, then VoiceOver, Mail, Music, and finally
    // Podcasts, VoiceOver, Mail, Music.
    menu->performActionForItemAtIndex(at("Mail"));
    menu->performActionForItemAtIndex(at("VoiceOver"));
    menu->performActionForItemAtIndex(at("Podcasts"));
    // Copied out as a Value because the dictionary is a temporary that ends with this statement.
    const Value voiceOverPath = *CPKAudioSourceMenu::specialSourcePaths().dictionary()->find(CPKSpecialAppVoiceOver);
    // Three kinds of item: a running application with identifier and path, a special source with
    // path and name, and a default that is not running, whose missing path shows as "-".
    EXPECT_EQ(delegate->calls, (std::vector<std::string> {"ref com.example.Mail /Applications/Mail.app",
                                   "special " + *voiceOverPath.string() + " " + std::string(CPKSpecialAppVoiceOver), "ref com.example.Podcasts -"}));
    EXPECT_EQ(delegate->recents, (std::vector<Value> {Value("com.example.Podcasts"), Value(std::string(CPKSpecialAppVoiceOver)),
                                     Value("com.example.Mail"), Value("com.example.Music")}))
        << "newest first, a chosen one not twice";

    menu->performActionForItemAtIndex(at("[Applications]"));
    EXPECT_EQ(delegate->calls.size(), 3u) << "a header chooses nothing";
    // The two ways to name no application: a value that is not a dictionary, and a dictionary
    // without any of the selector's keys.
    EXPECT_FALSE(CPKAudioSourceMenu::applicationForItem(Value("not a dictionary")));
    EXPECT_FALSE(CPKAudioSourceMenu::applicationForItem(Value(Dictionary {{Value("other"), Value(1)}})));

    // Puts 12 entries in front of the four already there, making 16. Choosing Mail removes its old
    // entry and inserts it first, so the count is 16 again before the cut to 10.
    for (int index = 0; index < int(kAppSelectorRecentsLimit) + 2; ++index)
        delegate->recents.insert(delegate->recents.begin(), Value("com.example.App" + std::to_string(index)));
    menu->performActionForItemAtIndex(at("Mail"));
    EXPECT_EQ(delegate->recents.size(), kAppSelectorRecentsLimit);
    EXPECT_EQ(delegate->recents.front(), Value("com.example.Mail"));

    // Drops the only strong reference, as the selector holds the delegate weakly; its pointer is
    // now expired.
    delegate.reset();
    menu->performActionForItemAtIndex(at("Mail"));   // a delegate gone hears nothing, and nothing breaks
}

TEST_F(AppSelectorMenu, SelectApplicationAsksForABundleOnTheDelegatesWindowAndTellsTheChosenOne)
{
    using platform::appkit::OpenPanel;
    // Declared first and so destroyed last, after the selector, delegate and menu of this test.
    platform::testing::World world;
    // The record of presented panels is shared, so it is cleared to make the counts below start
    // from zero.
    OpenPanel::reset();
    CPKAudioSourceMenu selector;
    auto delegate = std::make_shared<Chosen>();
    // A window from the delegate is what selects the sheet presentation; the second half of the
    // test removes it.
    delegate->sheetWindow = platform::appkit::Window::create(CGRectMake(0, 0, 300, 200));
    selector.setDelegate(delegate);
    auto menu = platform::appkit::Menu::create();
    selector.updateAppSelectorMenu(menu, {}, {});
    // "Select Application..." is the last item whatever the sections hold, so its index follows
    // from the count.
    const int select = menu->numberOfItems() - 1;

    // The answer is scripted before the item is chosen. It is delivered while the world runs, so
    // the delegate's calls are checked only after runUntilIdle.
    OpenPanel::scriptChoice({platform::foundation::URL::fileURL("/Applications/Notes.app")});
    menu->performActionForItemAtIndex(select);
    world.runUntilIdle();
    ASSERT_EQ(OpenPanel::presented().size(), 1u);
    EXPECT_EQ(OpenPanel::presented()[0].presentation, OpenPanel::Presentation::Sheet);
    EXPECT_EQ(OpenPanel::presented()[0].allowedContentTypes, std::vector<std::string> {platform::appkit::ContentType::kApplicationBundle});
    // A bundle from the panel arrives as a plain path, not as a "ref" line like the application
    // items.
    EXPECT_EQ(delegate->calls, std::vector<std::string> {"path /Applications/Notes.app"});

    OpenPanel::scriptCancellation();
    // Takes effect without another setDelegate or menu update, because the target asks the
    // delegate for its window at each use.
    delegate->sheetWindow = nullptr;
    menu->performActionForItemAtIndex(select);
    world.runUntilIdle();
    // The record grows with each panel, so the second one is at index 1 and the first is still at
    // 0.
    ASSERT_EQ(OpenPanel::presented().size(), 2u);
    EXPECT_EQ(OpenPanel::presented()[1].presentation, OpenPanel::Presentation::Begin) << "no window: a panel of its own";
    EXPECT_EQ(delegate->calls.size(), 1u) << "a cancelled panel chooses nothing";
    // Clears the shared record again so that the next test does not find these two panels.
    OpenPanel::reset();
}
