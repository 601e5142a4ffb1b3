// The excluded applications' picker: the menu the "Add Exclusion" pop-up opens, without the excluded applications,
// adding the chosen one; and a filled selector menu's items enabled, disabled, shown as headers and renamed.
#include "SettingsApplicationPicker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/RunningApplicationsList.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"

#include "AppPopupViewMenuDelegate.h"
#include "CPKAudioSourceMenu.h"
#include "MWFileRef.h"
#include "MenuView.h"
#include "QXEnvironmentRuntime.h"
#include "TNAudioExclusions.h"
#include "TNQXSettingsModel.h"
#include "TNAudioPolicy.h"

using platform::appkit::Menu;
using platform::appkit::MenuItemObject;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

TEST(SettingsApplicationPicker, ItemsThatActAreEnabledHeadersAreNotAndSpecialSourcesTakeTheEnginesNames)
{
    // The first entry is dereferenced on the next line, so an empty map has to end the test here.
    // Taking the entry from the map keeps the test independent of any particular name.
    ASSERT_FALSE(TNAudioPolicy::SpecialSourceNameMap().empty());
    const auto& [specialIdentifier, specialName] = *TNAudioPolicy::SpecialSourceNameMap().begin();
    auto menu = Menu::create();
    auto choose = MenuItemObject::create("Select Application...");
    // The items that should end up enabled start disabled here, which shows that the adjustment
    // itself turns them on. This one has no action, just like the header, but is expected to be
    // enabled.
    choose->setEnabled(false);
    auto header = MenuItemObject::create("Running");
    auto running = MenuItemObject::create("Player", "choose:");
    running->setEnabled(false);
    // A running application can have a submenu; its disabled item shows whether the adjustment
    // goes below the top level.
    running->setSubmenu(Menu::create());
    auto inner = MenuItemObject::create("Player Helper", "choose:");
    inner->setEnabled(false);
    running->submenu()->addItem(inner);
    auto special = MenuItemObject::create("picker's own title", "choose:");
    Dictionary mapped;
    // A special source is recognised by the identifier in its represented object, under this key,
    // and not by its title. The title given above must therefore give way to the engine's name.
    mapped.set(Value(std::string(CPKAppSelectorSpecialName)), Value(specialIdentifier));
    special->setRepresentedObject(Value(mapped));
    auto separator = MenuItemObject::separatorItem();
    auto hosted = MenuItemObject::create("");
    hosted->setView(std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 100, 20)));
    auto unknown = MenuItemObject::create("Unknown Service", "choose:");
    Dictionary unmapped;
    // This identifier has no entry in the name map, so the lookup fails and the item's own title
    // must remain.
    unmapped.set(Value(std::string(CPKAppSelectorSpecialName)), Value(std::string("special:NoSuchService")));
    unknown->setRepresentedObject(Value(unmapped));
    for (const auto& item : {choose, header, separator, hosted, running, special, unknown})
        menu->addItem(item);

    // The menu is changed in place. The test holds the same item objects that were added, so it
    // can check them directly.
    adjustApplicationPickerItems(*menu);
    EXPECT_TRUE(choose->isEnabled());
    EXPECT_FALSE(header->isEnabled()) << "no action: a header";
    // A missing attributed title must stop the test, since the following lines read through it.
    ASSERT_TRUE(header->attributedTitle());
    EXPECT_EQ(header->attributedTitle()->text, "Running");
    EXPECT_EQ(header->attributedTitle()->attributes.font.weight, platform::graphics::FontWeight::Bold);
    EXPECT_FALSE(hosted->isEnabled());
    EXPECT_FALSE(hosted->attributedTitle()) << "an item with a view of its own is only disabled";
    EXPECT_FALSE(separator->attributedTitle());
    EXPECT_TRUE(running->isEnabled());
    EXPECT_TRUE(inner->isEnabled()) << "its submenu too";
    EXPECT_EQ(special->title(), specialName);
    EXPECT_EQ(unknown->title(), "Unknown Service") << "a name the engine does not know stays";
}

class ExclusionPicker : public ::testing::Test {
protected:
    void SetUp() override
    {
        TNAudioExclusions::setProcessReferencesOf([](MWApplicationReference&) { return std::vector<HDXProcessReference> {}; });
        // Lantern is excluded from the start and also listed as running below, so the picker has
        // one application to hide and one, Quill, to offer.
        TNAudioExclusions::shared().setExclusions({lantern});
        model->syncExclusions();
        // The running applications list is global to the process, so the former one is kept here
        // and put back in TearDown.
        previous = platform::system::RunningApplications::shared();
        platform::system::RunningApplications::setShared(platform::system::RunningApplicationsList::create({
            {101, "com.example.Quill", platform::foundation::URL::fileURL("/Applications/Quill.app"), std::nullopt, "Quill"},
            {103, "com.example.Lantern", platform::foundation::URL::fileURL("/Applications/Lantern.app"), std::nullopt, "Lantern"},
        }));
    }
    void TearDown() override
    {
        platform::system::RunningApplications::setShared(previous);
        // The shared model holds the last opened menu and its delegate; both are let go so that
        // the next test starts without them.
        model->retainExclusionMenu(nullptr, nullptr);
        TNAudioExclusions::shared().setExclusions({});
        model->syncExclusions();
        world.runUntilIdle();
        TNAudioExclusions::setProcessReferencesOf(nullptr);
    }

    // The pop-up's content as the menu it opens.
    std::shared_ptr<Menu> open()
    {
        auto menu = Menu::create();
        // The content is made anew on each call, as when the pop-up is opened, and the model then
        // holds the delegate of the latest opening.
        for (const auto& item : exclusionPickerMenuContent(*model)->makeMenuItems())
            menu->addItem(item);
        return menu;
    }
    std::vector<std::string> titles(const Menu& menu)
    {
        std::vector<std::string> listed;
        // A separator takes a place in the list too, so an index into the titles is also an index
        // into the menu. Choosing an item by title depends on that.
        for (const auto& item : menu.items())
            listed.push_back(item->isSeparatorItem() ? "-" : item->title());
        return listed;
    }

    // Members are built from top to bottom and destroyed in reverse, so the world exists before
    // the shared model is asked for and outlasts what follows it.
    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory defaults;
    std::shared_ptr<TNQXSettingsModel> model = TNQXSettingsModel::shared();
    // The identifier is handed over with the path and equals that of the running Lantern.
    TNAudioApplicationReference lantern
        = MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/Applications/Lantern.app"), "com.example.Lantern", std::nullopt);
    std::shared_ptr<platform::system::RunningApplications> previous;
};

TEST_F(ExclusionPicker, OffersWhatIsNotExcludedAndAddsTheChosenApplication)
{
    auto menu = open();
    const std::vector<std::string> listed = titles(*menu);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "Lantern"), 0) << "excluded already";
    ASSERT_EQ(std::count(listed.begin(), listed.end(), "Quill"), 1);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.back(), "Select Application...");
    EXPECT_TRUE(menu->items().back()->isEnabled());
    // The delegate of the first opening is kept for two checks: that the source menu reports to
    // it, and that a second opening replaces it.
    const auto kept = model->exclusionMenuDelegate();
    ASSERT_TRUE(model->exclusionSourceMenu());
    ASSERT_TRUE(kept);
    EXPECT_EQ(model->exclusionSourceMenu()->delegate(), kept) << "the picker tells the delegate the model keeps";

    // Quill was asserted to be listed exactly once, so the search can't run off the end and the
    // index is valid.
    menu->performActionForItemAtIndex(int(std::find(listed.begin(), listed.end(), "Quill") - listed.begin()));
    // The choice may take effect through queued work, so the queue is emptied before the engine's
    // set is read.
    world.runUntilIdle();
    std::vector<std::string> excluded;
    for (const auto& reference : TNAudioExclusions::shared().exclusions())
        excluded.push_back(reference->bundleID().value_or("-"));
    // Sorted because the order of the engine's set is not what is being checked.
    std::sort(excluded.begin(), excluded.end());
    EXPECT_EQ(excluded, (std::vector<std::string> {"com.example.Lantern", "com.example.Quill"}));

    const std::vector<std::string> reopened = titles(*open());
    EXPECT_EQ(std::count(reopened.begin(), reopened.end(), "Quill"), 0) << "excluded now";
    EXPECT_NE(model->exclusionMenuDelegate(), kept) << "each opening has a delegate of its own";
}

TEST_F(ExclusionPicker, APanelShowsOnTheWindowOfTheViewBeingBuiltElseTheKeyWindow)
{
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 400, 300));
    auto view = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 100, 24));
    // The view has to sit in a window, since that is the window the picker should find through it.
    window->contentView()->addSubview(view);
    // The pushed view is the one being built while open() runs. Push and pop must balance, or the
    // second opening below would still find this view and its window.
    QXEnvironmentRuntime::pushView(view);
    open();
    QXEnvironmentRuntime::popView();
    ASSERT_TRUE(model->exclusionMenuDelegate());
    EXPECT_EQ(model->exclusionMenuDelegate()->popover(), window);
    EXPECT_EQ(model->exclusionMenuDelegate()->sourceMenuShouldPresentApplicationSelectorAsSheetInWindow(), window);

    // With no view pushed, the picker has to look elsewhere. The window above is never made key
    // here, so it must not be the answer, but there still has to be one.
    open();
    ASSERT_TRUE(model->exclusionMenuDelegate()->popover()) << "no view: the key window, else a window of its own";
    EXPECT_NE(model->exclusionMenuDelegate()->popover(), window);
}

} // namespace
