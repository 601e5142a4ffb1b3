// OutputGroupsWindowViewsTests: the Output Groups window as the views show it: without groups only the title row and
// the empty state, the remove button disabled and dimmed; New Group twice giving two named groups, the second selected
// and editing its name, which hides the header's spacer; the sidebar's width and the window's limits; the first
// group row below the title bar's band; each group and each output a row of its own, laid out where it stands; and a
// member row read out as checked or not, its press changing the group.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OutputGroupsDetailMarkup.h"
#include "OutputGroupsWindowMarkup.h"
#include "MarkupFlexHostView.h"
#include "OutputGroupsWindowTesting.h"
#include "QXBuilderActionButtonView.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXView.h"
#include "TNApplicationMarkup.h"
#include "TNOutputGroupsWindowController.h"
#include "TNQXHSplitView.h"
#include "TNQXOutputGroupDeviceModel.h"
#include "TNQXOutputGroupsModel.h"
#include "TNQXSymbolBrowserModel.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/System/WindowServerScene.h"

using platform::appkit::View;

namespace {

// A view without a markup element, or whose element has no info, gives an empty string, so any
// view can be asked while the tree is walked.
std::string infoText(View& view, const char* key)
{
    QXElement* element = vlHelperMaybe(view);
    return element && element->info() ? element->info()->stringForKey(key) : std::string();
}

// The views at or below `root` whose markup says `value` under `key`.
std::vector<View*> viewsWith(View& root, const char* key, const std::string& value)
{
    std::vector<View*> found;
    vlForViewAndSubviews(root, [&](View& view) {
        if (infoText(view, key) == value)
            found.push_back(&view);
    });
    return found;
}

// Hidden ancestors count too: a label inside a hidden panel is not shown, even when nothing hides
// the label itself.
bool shown(View& view)
{
    return !view.isHiddenOrHasHiddenAncestor();
}

// The shared world is built first, then the model and the controller, and only then does this
// constructor's body install the markup and the screen. The window is therefore not loaded here
// but in open(), which each test calls once its groups are set up.
class OutputGroupsWindowViews : public groups_window_test::OutputGroupsWindowTest {
protected:
    OutputGroupsWindowViews()
    {
        TNInstallApplicationMarkup();
        // One screen of 1440 by 900, with 24 of its height kept out of the visible frame (900 -
        // 876).
        auto scene = platform::system::WindowServerScene::read(R"({"screens": [
            {"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 876], "displayID": 1}]})");
        EXPECT_TRUE(scene.ok());
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        TNQXWindowController::registerWindowMarkups({TNOutputGroupsWindowController::markupClass()});
        platform::appkit::Application::shared().activateIgnoringOtherApps(true);
    }
    ~OutputGroupsWindowViews() override
    {
        // The window is taken down and the pending work is run while the model and the world are
        // still alive. The base destructor, which resets the list, runs after this one.
        controller->teardown();
        world.runUntilIdle();
        platform::appkit::Application::shared().deactivate();
        // The scene is shared by the whole process, so it is removed to keep this screen out of
        // later tests.
        platform::appkit::Screen::setScene(nullptr);
    }

    // Loads, shows and lays out the window, running pending work after showing it and again after
    // the layout. The view returned belongs to the controller's window, so it must not be used
    // after teardown.
    View& open()
    {
        EXPECT_TRUE(controller->loadWindowFromInfo(QXInfo::infoForKey("TNOutputGroupsWindow")));
        controller->showWindow(nullptr);
        world.runUntilIdle();
        View& content = *controller->window()->contentView();
        layOut(content);
        return content;
    }
    // Tests measure frames, which need a layout pass that nothing else here triggers. Content that
    // is not a flex host is left as it is, and only the pending work is run.
    void layOut(View& content)
    {
        // The window's own layout pass, which the platform runs before it draws.
        if (auto* host = dynamic_cast<MarkupFlexHostView*>(&content))
            host->layout();
        world.runUntilIdle();
    }
    // The only view with that markup; fails the test when there are none or several.
    View& only(View& root, const char* key, const std::string& value)
    {
        // On a miss the failure is recorded and `root` is returned, so the caller still gets a
        // valid reference and the test runs on to its end.
        const std::vector<View*> found = viewsWith(root, key, value);
        EXPECT_EQ(found.size(), 1u) << key << " " << value;
        return found.empty() ? root : *found.front();
    }
    // The header's spacer, which gives way to the name field while it is edited.
    View& headerSpacer(View& root)
    {
        // The spacer shares this key with the name field's pencil, so the class name decides which
        // of the views is meant.
        for (View* view : viewsWith(root, "qxHideOnKey", "selectedGroup.editingName"))
            if (view->className() == "TNQXFlexSpacerView")
                return *view;
        ADD_FAILURE() << "no spacer";
        return root;
    }
    // Clicks the button and then runs the pending work, so the effects can be checked as soon as
    // this returns. A view that is not a button fails the test, but the assertion leaves only this
    // method and the calling test continues.
    void press(View& button)
    {
        auto* clickable = dynamic_cast<QXButtonView*>(&button);
        ASSERT_TRUE(clickable) << button.className();
        clickable->performClick(nullptr);
        world.runUntilIdle();
    }

    // Members are initialised in the order they are declared, and the controller is made from the
    // model, so the model has to stay first.
    const std::shared_ptr<TNQXOutputGroupsModel> model = TNQXOutputGroupsModel::create(list);
    const std::shared_ptr<TNOutputGroupsWindowController> controller = TNOutputGroupsWindowController::create(model);
};

TEST_F(OutputGroupsWindowViews, WithoutGroupsOnlyTheTitleAndTheEmptyStateShowAndRemoveIsDisabledAndDimmed)
{
    View& content = open();
    EXPECT_TRUE(shown(only(content, "qxDefaultValue", "Output Groups")));
    EXPECT_TRUE(shown(only(content, "qxDefaultValue", "No Output Groups Yet")));
    for (View* header : viewsWith(content, "axTitle", "Output group name"))
        EXPECT_FALSE(shown(*header));
    for (View* panel : viewsWith(content, "qxShowOnKey", "hasGroup"))
        EXPECT_FALSE(shown(*panel));
    // The key finds the button as a plain view. Whether it is enabled is asked of QXView, hence
    // the cast.
    View& remove = only(content, "qxDisableOnKey", "removeGroupDisabled");
    auto* button = dynamic_cast<QXView*>(&remove);
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->vlIsEnabled());
    press(remove);
    EXPECT_TRUE(list->groups().empty());
}

TEST_F(OutputGroupsWindowViews, NewGroupTwiceGivesTwoNamedGroupsTheSecondSelectedAndEditingItsName)
{
    View& content = open();
    // The button is looked up once and pressed twice, so it has to stay in place when the first
    // group arrives and the empty state goes.
    View& newGroup = only(content, "axHelp", "Creates a new output group");
    press(newGroup);
    press(newGroup);
    ASSERT_EQ(list->groups().size(), 2u);
    EXPECT_NE(list->groups()[0]->name(), list->groups()[1]->name());
    // A new group goes to the end of the list, so index 1 is the second one, and the selection has
    // to have moved on from the first.
    EXPECT_EQ(model->selectedGroup(), list->groups()[1]);
    EXPECT_TRUE(list->groups()[1]->editingName());
    EXPECT_FALSE(shown(only(content, "qxDefaultValue", "No Output Groups Yet")));
    for (View* panel : viewsWith(content, "qxShowOnKey", "hasGroup"))
        EXPECT_TRUE(shown(*panel));
    EXPECT_FALSE(shown(headerSpacer(content))) << "the name field takes the row";
    // Editing is ended on the group itself, not through the field. The spacer comes back through
    // its binding, once the pending work has run.
    list->groups()[1]->setEditingName(false);
    world.runUntilIdle();
    EXPECT_TRUE(shown(headerSpacer(content)));
    auto* remove = dynamic_cast<QXView*>(&only(content, "qxDisableOnKey", "removeGroupDisabled"));
    ASSERT_TRUE(remove);
    EXPECT_TRUE(remove->vlIsEnabled());
}

TEST_F(OutputGroupsWindowViews, TheSidebarStartsAt240WithinItsLimitsAndTheWindowAtLeast740Wide)
{
    // A width saved under this key could take the place of the default, so the check of 240 below
    // holds only if nothing is stored yet.
    ASSERT_FALSE(platform::defaults::standardUserDefaults()->objectForKey(kOutputGroupsSidebarWidthKey));
    View& content = open();
    std::shared_ptr<TNQXHSplitView> split;
    vlForViewAndSubviews(content, [&](View& view) {
        // shared_from_this() hands out a pointer to a base class. The dynamic cast has already
        // proved the type, so the static cast back is valid.
        if (auto* found = dynamic_cast<TNQXHSplitView*>(&view))
            split = std::static_pointer_cast<TNQXHSplitView>(found->shared_from_this());
    });
    ASSERT_TRUE(split);
    const auto panes = split->panes();
    ASSERT_EQ(panes.size(), 2u);
    EXPECT_EQ(panes[0]->frame().size.width, 240);
    // The arguments are the width asked for and the total width: 100 is below the minimum and is
    // raised to 240.
    EXPECT_EQ(split->constrainedSidebarWidth(100, 900), 240);
    // The detail's minimum would leave 1200 - 480 - 1 = 719 for the sidebar, so here the maximum
    // of 420 is what cuts 600 down.
    EXPECT_EQ(split->constrainedSidebarWidth(600, 1200), 420);
    // 801 less 480 for the detail and 1 for the divider leaves 320, which is under both the 400
    // asked for and the maximum of 420.
    EXPECT_EQ(split->constrainedSidebarWidth(400, 801), 320) << "the detail keeps 480 beside the divider";
    const auto window = controller->window();
    EXPECT_GE(window->minSize().width, 740);
    // The height is compared for the content, not the frame, because 332 is the size the markup
    // gives to the content.
    EXPECT_EQ(window->contentRectForFrameRect(window->frame()).size.height, 332);
}

TEST_F(OutputGroupsWindowViews, TheFirstGroupRowLiesBelowTheTitleBarsBand)
{
    groupWith("Living Room", {device("Desk")});
    View& content = open();
    const std::vector<View*> rows = viewsWith(content, "axHelp", "Selects this output group");
    ASSERT_FALSE(rows.empty());
    View* sidebar = &only(content, "axTitle", "Sidebar");
    // A view's frame is relative to its direct parent, so the row is converted to the sidebar's
    // coordinates before its top is compared with the list's inset of 40.
    const CGRect inSidebar = rows.front()->convertRectToView(rows.front()->bounds(), sidebar);
    EXPECT_GE(inSidebar.origin.y, 40);
}

TEST_F(OutputGroupsWindowViews, EveryGroupAndEveryOutputHasARowOfItsOwnInsideItsList)
{
    // Two groups give two sidebar rows. The first is selected so that the detail shows its outputs
    // as member rows.
    model->select(groupWith("Living Room", {device("Desk")}));
    groupWith("Studio", {device("Attic")});
    View& content = open();
    // Checks one set of rows against the view that holds them: the count, visibility, height,
    // lower edge and distinct tops. The parameter `list` hides the fixture's group list inside the
    // lambda, and a failed ASSERT leaves only the lambda, so the second set is still checked.
    const auto rowsIn = [&](std::vector<View*> rows, View& list, size_t expected) {
        ASSERT_EQ(rows.size(), expected);
        std::vector<double> tops;
        for (View* row : rows) {
            const CGRect inList = row->convertRectToView(row->bounds(), &list);
            EXPECT_TRUE(shown(*row));
            vlForViewAndSubviews(*row, [&](View& piece) {
                // Labels that are hidden in their present state are passed over, and only the
                // visible ones must have a width.
                if (piece.className() == "TNQXLabelView" && shown(piece)) {
                    EXPECT_GT(piece.frame().size.width, 0) << "a row's name is laid out with it";
                }
            });
            EXPECT_GT(inList.size.height, 0);
            EXPECT_LE(inList.origin.y + inList.size.height, list.bounds().size.height);
            tops.push_back(inList.origin.y);
        }
        // Sorting brings equal tops together, which is what adjacent_find needs: 40, 72, 40
        // becomes 40, 40, 72 and the pair is found.
        std::sort(tops.begin(), tops.end());
        EXPECT_EQ(std::adjacent_find(tops.begin(), tops.end()), tops.end()) << "two rows on one line";
    };
    rowsIn(viewsWith(content, "axHelp", "Selects this output group"), only(content, "axTitle", "Sidebar"), 2);
    std::vector<View*> members;
    vlForViewAndSubviews(content, [&](View& view) {
        // Member rows are recognised by the key path of their accessibility title, which the row's
        // markup sets to "name".
        if (infoText(view, "axTitleKeyPath") == "name")
            members.push_back(&view);
    });
    // The expected count comes from the model, so it follows the outputs in the test world without
    // a fixed number here.
    rowsIn(members, *controller->window()->contentView(), model->deviceItems().size());
}

TEST_F(OutputGroupsWindowViews, AMemberRowReadsCheckedOrNotAndItsPressChangesTheGroup)
{
    // No window is opened in this test: the helpers that the row's markup relies on are called on
    // the row models directly.
    const auto group = groupWith("Living Room", {device("Desk")});
    model->select(group);
    world.runUntilIdle();
    // The rows are held by shared pointers, so they stay valid through the membership changes
    // below, whatever the model does with its own list.
    std::shared_ptr<TNQXOutputGroupDeviceModel> desk, attic;
    for (const auto& row : model->deviceItems()) {
        if (row->name() == "Desk")
            desk = row;
        if (row->name() == "Attic")
            attic = row;
    }
    ASSERT_TRUE(desk && attic);
    EXPECT_EQ(memberCheckedValue(*desk), "checked");
    EXPECT_EQ(memberCheckedValue(*attic), "unchecked");
    EXPECT_FALSE(attic->controlsVisible()) << "a non-member shows its toggle only";
    // The same call adds or removes according to the present state: Attic is outside the group and
    // joins it, while Desk further down is a member and leaves.
    toggleMemberMembership(*attic);
    world.runUntilIdle();
    EXPECT_EQ(memberCheckedValue(*attic), "checked");
    const auto& members = group->devices();
    EXPECT_NE(std::find(members.begin(), members.end(), device("Attic")), members.end());
    // Attic has already joined, so taking Desk out does not leave the group empty.
    toggleMemberMembership(*desk);
    world.runUntilIdle();
    EXPECT_EQ(std::find(group->devices().begin(), group->devices().end(), device("Desk")), group->devices().end());
}

TEST_F(OutputGroupsWindowViews, TheIconButtonTogglesThePickerAndChoosingAnIconClosesIt)
{
    model->select(groupWith("Living Room", {device("Desk")}));
    View& content = open();
    View* toggle = nullptr;
    // More than one view may be bound to this key, so the cast picks out the one that can be
    // pressed.
    for (View* view : viewsWith(content, "qxValueKey", "symbolPickerPresented"))
        if (dynamic_cast<QXButtonView*>(view))
            toggle = view;
    ASSERT_TRUE(toggle);
    ASSERT_FALSE(model->symbolPickerPresented());
    press(*toggle);
    EXPECT_TRUE(model->symbolPickerPresented());
    press(*toggle);
    EXPECT_FALSE(model->symbolPickerPresented());
    // The picker is opened through the model this time, since the button has been covered above
    // and only the closing by a choice is still to be shown.
    model->setSymbolPickerPresented(true);
    // The handler has to be set before it can be called. Calling it stands for the user's choice
    // of a symbol in the browser.
    ASSERT_TRUE(model->symbolBrowser()->onChoose);
    model->symbolBrowser()->onChoose(std::string("speaker.fill"));
    world.runUntilIdle();
    EXPECT_FALSE(model->symbolPickerPresented()) << "a choice closes the browser";
}

} // namespace
