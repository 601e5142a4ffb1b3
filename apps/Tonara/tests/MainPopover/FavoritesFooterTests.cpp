// The footer's behaviour: the Add Favorite menu's options from the default-application file, the menu built without
// the applications that have a row, special sources retitled, its place under VoiceOver, the chosen application made a
// favourite and announced; the Vedid Uvazod menu's actions and the Vedid Uvazods button's Command-S.
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "AXAnnounce.h"
#include "AppPopupViewMenuDelegate.h"
#include "CPKAudioSourceMenu.h"
#include "MenuItemActionHandler.h"
#include "MenuView.h"
#include "ModelsList.h"
#include "NSBackingMenu.h"
#include "QXBuilderAction.h"
#include "QXElement.h"
#include "QXEnvironmentRuntime.h"
#include "QXMarkupPrinter.h"
#include "QXMenuContent.h"
#include "QXView.h"
#include "TNAudioPolicy.h"
#include "TNAudioResources.h"
#include "TNQXDefaultApps.h"
#include "TNQXFavoritesFooter.h"
#include "TNQXFavoritesFooterMarkup.h"
#include "TNQXFooterSheets.h"
#include "TNQXMainModel.h"
#include "TNQXMainPopoverWindow.h"
#include "TNMenu.h"
#include "TNQuickConfig.h"
#include "apps/Tonara/tests/MainModel/MainModelTesting.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/MenuPopUp.h"
#include "platform/AppKit/View.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/System/RunningApplicationsList.h"

using namespace mainmodeltesting;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Points the process-wide settings the footer reads at the test's own directory and objects, and
// puts them back afterwards, because the tests of one process share them. Tests then press the
// footer's buttons or call its functions, and read the result from the main model, the source list
// or the recorded menus.
class FavoritesFooter : public MainModelTest {
protected:
    FavoritesFooter()
    {
        // The default-application file is looked up in this directory, the same one
        // writeDefaultApps writes to.
        TNAudioResources::setApplicationDirectory(defaults.path());
        AXAnnouncementRecorder::clear();
        // The tests read the latest record with back(), so a record left by an earlier test could
        // pass for this one's menu.
        platform::appkit::resetMenuPopUps();
        // Kept before a test puts its own list of running applications in place, so the destructor
        // can restore it.
        previousApplications = platform::system::RunningApplications::shared();
        // Made before the source list is emptied below, so that sources added while it is being
        // made are removed as well.
        model = TNQXMainModel::make(ModelsList::shared());
        // The models list's first load in a process puts its default applications in the list; each test starts
        // with none, whichever runs first.
        SourceList::main()->removeAllSubModels();
        // No Vedid Uvazod is saved at the start.
        const auto configs = TNPresetGroupList::quickConfigs();
        // A Vedid Uvazod left over from another test would make Command-S fall through to the menu
        // instead of opening the save sheet.
        configs->setManuallyOrderedPresets({});
    }
    ~FavoritesFooter() override
    {
        TNAudioResources::setApplicationDirectory(std::nullopt);
        platform::system::RunningApplications::setShared(previousApplications);
        // One test's hook holds its popover window by a shared pointer; clearing the hook lets
        // that window go and stops later tests from announcing.
        TNQXMainPopoverWindow::applicationHooks().mainPopoverWindow = nullptr;
        // A test's loader refers to its local variables, which are gone by now, so it must not
        // stay installed.
        setQuickConfigLoader(nullptr);
    }

    // Replaces the file's contents if it exists. The stream is a temporary, so the file is written
    // and closed by the end of the statement and can be read at once.
    void writeDefaultApps(const std::string& contents)
    {
        std::ofstream(std::filesystem::path(defaults.path()) / "DefaultApps.plist") << contents;
    }

    // The menu the press pops up, closed as soon as it shows; none when nothing popped up.
    std::shared_ptr<platform::appkit::Menu> press(const std::shared_ptr<platform::appkit::View>& button)
    {
        std::shared_ptr<platform::appkit::Menu> shown;
        // Queued before the menu is shown, because showing it does not return while the menu is
        // tracking. The block runs during that time and cancels the tracking, which lets the call
        // below come back.
        platform::dispatch::RunLoop::main().perform([&shown] {
            // The record holds the menu weakly. Locking it into `shown` keeps the menu and its
            // items alive for the test after the pop-up has ended.
            if (!platform::appkit::menuPopUps().empty())
                shown = platform::appkit::menuPopUps().back().menu.lock();
            if (shown)
                shown->cancelTracking();
        });
        showApplicationSelectorMenu(button, model);
        return shown;
    }

    // The favourite test resets this pointer to end the model while a weak pointer to it is still
    // in use.
    std::shared_ptr<TNQXMainModel> model;
    std::shared_ptr<platform::system::RunningApplications> previousApplications;
};

// Wraps the root object in the property list frame, so a table row shows just the part that
// differs.
std::string plistOf(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

// The first node at or below `node` that carries `key`.
const QXMarkupNode* carryingKey(const QXMarkupNode& node, const char* key)
{
    if (node.attributes.find(key))
        return &node;
    // Goes depth first with the node before its children, so an outer node wins over an inner one
    // with the same key. The result points into the caller's tree, which has to outlive it.
    for (const auto& child : node.children) {
        if (const QXMarkupNode* found = carryingKey(child, key))
            return found;
    }
    return nullptr;
}

// Both character fields get the same text even when Shift or Caps Lock is set, so the flags alone
// tell those rows of the Command-S table apart.
platform::appkit::Event commandKey(platform::appkit::EventModifierFlags flags, const std::string& characters)
{
    platform::appkit::Event event;
    event.type = platform::appkit::EventType::KeyDown;
    event.modifierFlags = flags;
    event.characters = characters;
    event.charactersIgnoringModifiers = characters;
    return event;
}

} // namespace

TEST_F(FavoritesFooter, TheDefaultApplicationsAreAllStringsInFileOrderOrNone)
{
    const Value sections(Array {Value(std::string(CPKAppSelectorMenuSectionRunning)), Value(std::string(CPKAppSelectorMenuSectionSpecial))});
    // Two different kinds of nothing: no `file` means the file does not exist, and no `defaults`
    // means the options have no entries. An empty array in `defaults` still expects all three
    // entries.
    struct Row {
        const char* label;
        std::optional<std::string> file;
        std::optional<Array> defaults;   // none: the options are empty
    };
    // The number in the fourth row empties the whole list rather than being skipped: com.example.a
    // is a valid string and still does not come through.
    const Row rows[] = {
        {"no file: no options at all", std::nullopt, std::nullopt},
        {"strings in file order", plistOf("<array><string>com.example.b</string><string>com.example.a</string></array>"),
            Array {Value("com.example.b"), Value("com.example.a")}},
        {"an empty array", plistOf("<array/>"), Array()},
        {"strings mixed with a number", plistOf("<array><string>com.example.a</string><integer>3</integer></array>"), Array()},
        {"a dictionary at the root", plistOf("<dict><key>a</key><string>b</string></dict>"), Array()},
        {"no property list", std::string("not a property list"), Array()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Removes the file of the row before. Where there is none, remove just returns false.
        std::filesystem::remove(std::filesystem::path(defaults.path()) / "DefaultApps.plist");
        if (row.file)
            writeDefaultApps(*row.file);
        const Dictionary options = defaultAppSelectorOptions();
        if (!row.defaults) {
            EXPECT_TRUE(options.empty());
            continue;
        }
        // A file that cannot be used still gives the section list, the submenu list and an empty
        // list of defaults; a missing file gives no options at all.
        EXPECT_EQ(options.size(), 3u);
        // A missing key is compared as an empty Value, so it shows up as a failed expectation and
        // not as a read through null.
        EXPECT_EQ(options.find(CPKAppSelectorMenuOptionSectionList) ? *options.find(CPKAppSelectorMenuOptionSectionList) : Value(), sections);
        EXPECT_EQ(options.find(CPKAppSelectorMenuOptionSubmenuList) ? *options.find(CPKAppSelectorMenuOptionSubmenuList) : Value(), Value(Array()));
        EXPECT_EQ(options.find(CPKAppSelectorMenuOptionDefaultApps) ? *options.find(CPKAppSelectorMenuOptionDefaultApps) : Value(), Value(*row.defaults));
    }
}

// Mail, Podcasts, Music and Radio stand for the four cases: running without a source, a default
// that is not running, a favourite, and an excluded source. The first two must be offered and the
// last two must not.
TEST_F(FavoritesFooter, TheMenuLeavesOutApplicationsWithRowsAndNamesSpecialSourcesByTheMap)
{
    // Music is both a default and running, so its absence from the menu shows that having a row
    // outweighs both ways in.
    writeDefaultApps(plistOf("<array><string>com.example.Podcasts</string><string>com.example.Music</string></array>"));
    platform::system::RunningApplications::setShared(platform::system::RunningApplicationsList::create({
        {201, "com.example.Music", platform::foundation::URL::fileURL("/Applications/com.example.Music.app"), std::nullopt, "Music"},
        {202, "com.example.Mail", platform::foundation::URL::fileURL("/Applications/com.example.Mail.app"), std::nullopt, "Mail"},
        {203, "com.example.Radio", platform::foundation::URL::fileURL("/Applications/com.example.Radio.app"), std::nullopt, "Radio"},
    }));
    auto music = application("Music");
    music->setFaved(true);
    auto radio = application("Radio");
    // Radio is excluded and does not play, so it has no visible row, yet the menu still leaves it
    // out.
    radio->setIsExcluded(true);
    SourceList::main()->setSources({music, radio});

    auto button = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 145, 24));
    // The menu is built anew for each press. Its contents must be the same in both passes; what
    // differs is whether an item is given to position it by.
    for (bool voiceOver : {false, true}) {
        SCOPED_TRACE(voiceOver ? "VoiceOver on" : "VoiceOver off");
        MWSetVoiceOverActive(voiceOver);
        auto menu = press(button);
        ASSERT_TRUE(menu);
        std::vector<std::string> titles;
        for (const auto& item : menu->items()) {
            titles.push_back(item->isSeparatorItem() ? "-" : item->title());
            if (!item->isSeparatorItem()) {
                // An item without an action is a header, and the two properties are compared so
                // that neither a clickable header nor a dead application item gets through.
                EXPECT_EQ(item->isEnabled(), !item->action().empty()) << item->title() << ": headers alone are disabled";
            }
        }
        const auto has = [&](const std::string& title) { return std::find(titles.begin(), titles.end(), title) != titles.end(); };
        EXPECT_TRUE(has("Mail"));
        EXPECT_TRUE(has("Podcasts")) << "a default application not running";
        EXPECT_FALSE(has("Music")) << "it has a row";
        EXPECT_FALSE(has("Radio")) << "it is excluded";
        EXPECT_TRUE(has(TNAudioPolicy::SpecialSourceNameMap().at(std::string(CPKSpecialAppAirPlay)))) << "named by the map";

        const platform::appkit::MenuPopUpRecord& record = platform::appkit::menuPopUps().back();
        // The button is 145 by 24, so the point lies 1 in from its left edge and 2 short of its
        // height.
        EXPECT_EQ(record.location, CGPointMake(1, 22));
        EXPECT_EQ(record.view.lock(), button);
        const auto positioned = record.positioningItem.lock();
        // The record keeps a flag beside the weak item, so a pop-up without an item can be told
        // from one whose item has since gone.
        EXPECT_EQ(record.hadPositioningItem, voiceOver);
        if (voiceOver) {
            ASSERT_TRUE(positioned);
            // The disabled header is passed over, so VoiceOver starts on an item that does
            // something.
            EXPECT_EQ(positioned->title(), "Mail") << "the first item that can be chosen";
        }
    }
    // The second pass leaves VoiceOver on, so it is turned off here.
    MWSetVoiceOverActive(false);
}

// Calls the menu's handler directly with a good application, with none, and after the model has
// gone.
TEST_F(FavoritesFooter, TheChosenApplicationBecomesAFavouriteAndIsAnnouncedWhileThePopoverExists)
{
    auto popover = platform::appkit::Window::create(CGRectMake(0, 0, 410, 432));
    // The announcement is made while this hook yields a window. The lambda holds its own
    // reference, so the window lives as long as the hook.
    TNQXMainPopoverWindow::applicationHooks().mainPopoverWindow = [popover] { return popover; };
    // The handler takes the model weakly, which lets the last part of the test run it after the
    // model has ended.
    std::weak_ptr<TNQXMainModel> weak = model;

    addFavoriteFromSelectorMenu(bundled("com.example.Podcasts", "Podcasts"), weak);
    const auto sources = SourceList::main()->applicationSources();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_TRUE(sources[0]->faved());
    EXPECT_EQ(AXAnnouncementRecorder::announcements().back().text, sources[0]->name() + " added to Favorites");

    // Drops the first announcement, so the empty list below speaks for the refused application
    // alone.
    AXAnnouncementRecorder::clear();
    addFavoriteFromSelectorMenu(nullptr, weak);
    EXPECT_TRUE(AXAnnouncementRecorder::announcements().empty()) << "a refused application is not announced";

    model.reset();
    addFavoriteFromSelectorMenu(bundled("com.example.Mail", "Mail"), weak);
    // The one source is still Podcasts from the first call; Mail would have made it two.
    EXPECT_EQ(SourceList::main()->applicationSources().size(), 1u) << "a choice after the model went does nothing";
}

TEST_F(FavoritesFooter, AChoiceFromTheMenuReachesTheModelAndIsRemembered)
{
    platform::system::RunningApplications::setShared(platform::system::RunningApplicationsList::create({
        {202, "com.example.Mail", platform::foundation::URL::fileURL("/Applications/com.example.Mail.app"), std::nullopt, "Mail"}}));
    // The tracking was cancelled without a choice, but the returned menu is still held, so its
    // item can be performed afterwards.
    auto menu = press(std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 145, 24)));
    ASSERT_TRUE(menu);
    const auto mail = menu->itemWithTitle("Mail");
    ASSERT_TRUE(mail);
    // Runs the item's own action as a click would, so the whole way from the menu to the source
    // list is tested, unlike the direct calls in the test above.
    menu->performActionForItemAtIndex(menu->indexOfItem(*mail));
    // The favourite made; a first load of the models list may have put its default applications beside it.
    const auto sources = SourceList::main()->applicationSources();
    // Looks for the bundle identifier instead of a fixed position, and checks appRef first because
    // a source may have none.
    const auto chosen = std::find_if(sources.begin(), sources.end(),
        [](const auto& source) { return source->appRef() && source->appRef()->bundleID() == "com.example.Mail"; });
    ASSERT_NE(chosen, sources.end());
    EXPECT_TRUE((*chosen)->faved());
    // Other applications may be listed here, but none of them may have become a favourite.
    EXPECT_EQ(std::count_if(sources.begin(), sources.end(), [](const auto& source) { return source->faved(); }), 1);
    // This is a new delegate with no menu behind it, so the recent choice must have been stored
    // outside the delegate that handled it.
    EXPECT_EQ(AppPopupViewMenuDelegate(nullptr, nullptr).recents(), std::vector<std::string>{"com.example.Mail"});
}

TEST_F(FavoritesFooter, TheVedidUvazodMenusActionsNeedAVedidUvazodOnlyToUpdateAndLoad)
{
    std::vector<std::string> loaded;
    // Stands in for the real loading and notes the name, so the test sees whether a load was asked
    // for and with which Vedid Uvazod.
    setQuickConfigLoader([&](const std::shared_ptr<TNQuickConfig>& config) { loaded.push_back(config->name()); });
    auto config = ModelsList::shared()->makeQuickConfig("Work", true);
    ASSERT_TRUE(config);

    // The pass without one comes first, because `loaded` is not emptied in between: it must still
    // be empty after that pass and hold exactly one name after the second.
    for (const auto& with : {std::shared_ptr<TNQuickConfig>(), config}) {
        SCOPED_TRACE(with ? "with a Vedid Uvazod" : "without");
        // Closed again for each pass, so the sheet opened in the first cannot satisfy the second.
        model->setSaveQuickConfigPresented(false);
        performQuickConfigMenuAction(QuickConfigMenuAction::newQuickConfig, with, *model);
        EXPECT_TRUE(model->saveQuickConfigPresented());

        const bool managerBefore = model->quickConfigManagerPresented();
        performQuickConfigMenuAction(QuickConfigMenuAction::edit, with, *model);
        // Compared with the state before and not with true, since the action flips it. The
        // dismissal that follows closes the manager for the next pass.
        EXPECT_NE(model->quickConfigManagerPresented(), managerBefore) << "the manager toggles";
        model->dismissQuickConfigManager();

        // The token is a counter: update raises it by one when there is a Vedid Uvazod and leaves
        // it alone when there is none.
        const int64_t spins = model->quickConfigSpinToken();
        performQuickConfigMenuAction(QuickConfigMenuAction::update, with, *model);
        EXPECT_EQ(model->quickConfigSpinToken(), spins + (with ? 1 : 0));

        performQuickConfigMenuAction(QuickConfigMenuAction::load, with, *model);
        EXPECT_EQ(loaded, with ? std::vector<std::string>{"Work"} : std::vector<std::string>{});
    }
}

TEST_F(FavoritesFooter, CommandSAloneOpensTheSaveSheetUnlessAVedidUvazodIsSelected)
{
    using namespace platform::appkit;
    struct Row {
        const char* label;
        EventModifierFlags flags;
        const char* characters;
        bool handled;
    };
    // Flags that stand for no modifier key are ignored, so Command with 0x8 still counts as
    // Command alone. Caps Lock does count as a further modifier, and the key is then left
    // unhandled.
    const Row rows[] = {
        {"Command-S", kEventModifierFlagCommand, "s", true},
        {"Command-S with a device bit", kEventModifierFlagCommand | 0x8, "s", true},
        {"Shift-Command-S", kEventModifierFlagCommand | kEventModifierFlagShift, "s", false},
        {"Option-Command-S", kEventModifierFlagCommand | kEventModifierFlagOption, "s", false},
        {"Caps Lock", kEventModifierFlagCommand | kEventModifierFlagCapsLock, "s", false},
        {"S alone", 0, "s", false},
        {"Command-D", kEventModifierFlagCommand, "d", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The first two rows open the sheet, so without this reset the third, which expects it
        // closed, would fail.
        model->setSaveQuickConfigPresented(false);
        // The result tells the caller whether the key was used up, and it must agree with the
        // sheet: a refused key opens nothing.
        EXPECT_EQ(quickConfigsKeyHandler(commandKey(row.flags, row.characters), *model), row.handled);
        EXPECT_EQ(model->saveQuickConfigPresented(), row.handled);
    }

    // Making one is enough to change the answer. The same event that opened the sheet above now
    // returns false and goes on to the menu.
    ASSERT_TRUE(ModelsList::shared()->makeQuickConfig("Work", true));
    model->setSaveQuickConfigPresented(false);
    EXPECT_FALSE(quickConfigsKeyHandler(commandKey(kEventModifierFlagCommand, "s"), *model)) << "left to the menu";
    EXPECT_FALSE(model->saveQuickConfigPresented());
}

TEST_F(FavoritesFooter, EachSheetResolvesItsKeysAgainstItsOwnModelOfTheMainModel)
{
    const struct {
        const char* label;
        std::vector<QXMarkupNode> sheet;
        const char* keyPath;
    } rows[] = {
        {"the manager", makeQuickConfigManagerSheetMarkup(), "quickConfigManagerModel"},
        {"the new config", makeSaveQuickConfigSheetMarkup(), "saveQuickConfigModel"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // The sheet needs a single root, because the face looked up below sits on that node.
        ASSERT_EQ(row.sheet.size(), 1u);
        const Value* face = row.sheet[0].attributes.find("qxFaceModel");
        ASSERT_TRUE(face);
        // The whole dictionary is compared, so an extra entry would fail as well as a wrong key
        // path.
        EXPECT_EQ(*face, Value(Dictionary {{Value("qxFaceModelKeyPath"), Value(row.keyPath)}}));
    }
}

// The markup holds no model. The test gives a plain view the main model and checks that the
// button's action, the menu and the key handler all find it through that view.
TEST_F(FavoritesFooter, TheFooterButtonsActOnTheMainModelThatEnclosesThem)
{
    // Kept for the whole test, because the nodes and values found below are pointers into it.
    const std::vector<QXMarkupNode> footer = makeFavoritesFooterMarkup();
    ASSERT_EQ(footer.size(), 3u);
    EXPECT_EQ(footer[1].generatedNameStem, "spacer");
    auto button = std::make_shared<QXView>(CGRectMake(0, 0, 145, 24));
    // The action is handed just a view, so the model set here is its way to the main model.
    button->vlHelper().setModel(model);

    // Add Favorite pops its application menu up under the pressed button.
    const QXMarkupNode* addFavorite = carryingKey(footer[0], "qxBuilderAction");
    ASSERT_TRUE(addFavorite);
    auto press = QXBuilderAction::fromValue(addFavorite->attributes.find("qxBuilderAction"));
    ASSERT_TRUE(press);
    std::shared_ptr<platform::appkit::View> popUpView;
    // Queued ahead of the press for the same reason as in the fixture's press(): the call returns
    // once the menu has been cancelled. This block notes the view as well, to compare it with the
    // button.
    platform::dispatch::RunLoop::main().perform([&popUpView] {
        if (platform::appkit::menuPopUps().empty())
            return;
        popUpView = platform::appkit::menuPopUps().back().view.lock();
        if (auto shown = platform::appkit::menuPopUps().back().menu.lock())
            shown->cancelTracking();
    });
    press->performWithView(button);
    EXPECT_EQ(popUpView, button);

    // Vedid Uvazods: its menu and its Command-S reach the model of the view the menu opens for.
    const QXMarkupNode* quickConfigs = carryingKey(footer[2], "qxMenuContent");
    ASSERT_TRUE(quickConfigs);
    const Value* held = quickConfigs->attributes.find("qxMenuContent");
    // The attribute holds an object and not plain data. A missing attribute or an object of
    // another type ends as null and stops the test at the assertion.
    auto content = held ? held->objectAs<QXMenuContent>() : nullptr;
    ASSERT_TRUE(content);
    // The builder and the key handler take no view argument and find the button through the
    // environment, so both have to run between the push and the pop.
    QXEnvironmentRuntime::pushView(button);
    const auto built = std::dynamic_pointer_cast<const MenuView>(content->builder()());
    EXPECT_TRUE(content->unhandledKeyEquivalent()(commandKey(platform::appkit::kEventModifierFlagCommand, "s")));
    QXEnvironmentRuntime::popView();
    // Asserted after the pop, because a failed ASSERT returns at once and would leave the button
    // on the environment's stack.
    ASSERT_TRUE(built);
    EXPECT_TRUE(model->saveQuickConfigPresented()) << "Command-S with no Vedid Uvazod saved";

    // Command-S has just opened the sheet, so it is closed again for the menu's Save As to prove
    // itself.
    model->setSaveQuickConfigPresented(false);
    // Reuses the content built while the button was in the environment. The button has been popped
    // since, so Save As has to work from what was taken then.
    auto menu = TNMenu::makeBackingMenu("Vedid Uvazods", [built] { return built; });
    rebuild(*menu);
    auto saveAs = menu->itemWithTitle("Save As\u2026");
    ASSERT_TRUE(saveAs);
    ASSERT_TRUE(MenuItemActionHandler::shared()->performActionFor(*saveAs, false));
    // The action's effect may still be queued when the call returns, so the queue is run empty
    // before the sheet is checked.
    system.world.runUntilIdle();
    EXPECT_TRUE(model->saveQuickConfigPresented()) << "the menu's Save As";
}

TEST_F(FavoritesFooter, TheFooterButtonsSayWhatTheyAreWhatTheyDoAndHowTheirMenusOpen)
{
    const std::vector<QXMarkupNode> footer = makeFavoritesFooterMarkup();
    ASSERT_EQ(footer.size(), 3u);
    // Prints an attribute as markup text. Strings come out with their quotes, which is why the
    // expected titles carry escaped ones, while a Boolean reads plain true. A missing attribute
    // gives the unquoted word absent, which no string value can match.
    const auto said = [](const QXMarkupNode& node, const char* key) {
        const Value* value = node.attributes.find(key);
        return value ? QXMarkupPrinter::valueText(*value) : "absent";
    };
    const struct {
        // Refers to a node in `footer` without copying it, so the table must not outlive that
        // list.
        const QXMarkupNode& button;
        const char* title;
        const char* toolTip;
        const char* roleDescription;
    } rows[] = {
        {footer[0], "\"Add Favorite\"",
            "\"Add an application to the \u201cFavorites\u201d list. Favorites are shown at all times, so settings are always "
            "adjustable.\"",
            "\"pop up button\""},
        {footer[2], "\"Vedid Uvazods\"", "\"Select a Vedid Uvazod for application adjustments.\"", "absent"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        EXPECT_EQ(said(row.button, "axTitle"), row.title);
        EXPECT_EQ(said(row.button, "qxToolTip"), row.toolTip);
        EXPECT_EQ(said(row.button, "axRoleDescription"), row.roleDescription);
        // Searches the text of the compiled dictionary, so the values may sit at any depth. The
        // quotes around chevron.down make it match as a complete string.
        const std::string compiled = QXMarkupPrinter::dictionaryText(row.button.compileInfo());
        EXPECT_NE(compiled.find("pureWhite"), std::string::npos) << "on the bordered white face";
        EXPECT_NE(compiled.find("\"chevron.down\""), std::string::npos);
    }
    // The Vedid Uvazod menu pulls down from the button's corner and answers its key equivalents while closed.
    EXPECT_EQ(said(footer[2], "qxPullsDown"), "true");
    EXPECT_EQ(said(footer[2], "qxRegisterKeyEquivalents"), "true");
    // The menu must carry no key for its open state, in contrast to the two attributes above,
    // which must be there.
    EXPECT_EQ(said(footer[2], "qxPopupMenuPresentedKey"), "absent");
}
