// TNQXOutputGroupsModelTests: the Output Groups window's model: the device rows' order while devices come and go, for
// another group and when the window shows again; who is listed; selection after a delete; one alert at a time that
// deletes only on its first button and only a group still listed; the icon's default; discovery exactly while
// visible and active; coalesced syncs; the scene rule; the keys.
#include "TNQXOutputGroupsModel.h"

#include <gtest/gtest.h>

#include "DeviceList.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "OutputGroupsWindowTesting.h"
#include "RLYDeviceList.h"
#include "RLYUserDefaults.h"
#include "TNQXOutputGroupDeviceModel.h"
#include "TNQXSymbolBrowserModel.h"
#include "platform/AppKit/AlertSheetAnswers.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Sound.h"
#include "platform/AppKit/TextView.h"
#include "platform/AppKit/Window.h"

using groups_window_test::DevicePtr;
using groups_window_test::GroupPtr;
using platform::appkit::Event;
using platform::appkit::Window;

namespace {

// Alert sheets are held and not answered at once, so a test can look at the model while the
// question is open and then choose the button. Most work of the model is put off to a later turn,
// which is why the tests run the world until idle before they look.
class OutputGroupsModel : public groups_window_test::OutputGroupsWindowTest {
protected:
    OutputGroupsModel() { platform::appkit::holdAlertSheets(true); }
    ~OutputGroupsModel() override
    {
        // A sheet left unanswered is dropped before holding is switched off, so that it does not
        // reach the next test.
        platform::appkit::dropHeldAlertSheets();
        platform::appkit::holdAlertSheets(false);
    }

    // A row reads as its device's name, with a star added when the device is a member, so one
    // comparison covers order and membership together.
    std::vector<std::string> rowNames() const
    {
        std::vector<std::string> names;
        for (const auto& row : model->deviceItems())
            names.push_back(row->name() + (row->selected() ? "*" : ""));
        return names;
    }
    // What the device manager's refresh pass sends before the devices change.
    void announceDeviceChange()
    {
        // The device list is brought up to date first, then the manager's notice is sent, and the
        // idle run lets the model carry out the sync that the notice asks for.
        DeviceList::systemOutput()->updateDevices();
        objectWillChange(*devices.manager).send(platform::combine::Void());
        world.runUntilIdle();
    }
    std::vector<std::string> groupNames() const
    {
        std::vector<std::string> names;
        for (const GroupPtr& group : model->groupItems())
            names.push_back(group->name());
        return names;
    }
    // Both character fields get the same text. Left out, they are empty, which the undo test uses
    // for an event without characters.
    static Event key(uint16_t code, platform::appkit::EventModifierFlags flags, std::string characters = {})
    {
        Event event;
        event.type = platform::appkit::EventType::KeyDown;
        event.keyCode = code;
        event.modifierFlags = flags;
        event.characters = characters;
        event.charactersIgnoringModifiers = characters;
        return event;
    }

    // Not const, unlike the fixtures' usual members, because the discovery test lets go of the
    // model while a task is pending.
    std::shared_ptr<TNQXOutputGroupsModel> model = TNQXOutputGroupsModel::create(list);
};

// The field editor of a text being edited.
class EditingText : public platform::appkit::TextView {
public:
    using TextView::TextView;
    // Without this the window could refuse the view as first responder, and the undo test depends
    // on its being one.
    bool acceptsFirstResponder() const override { return true; }
};

// A window whose class the platform gives the menus it opens.
class MenuWindow : public Window {
public:
    // Made through Window::create, which supplies the Key. The class name below is all that sets
    // this window apart from an ordinary one.
    MenuWindow(Key key, CGRect frame) : Window(key, frame) { }
    std::string className() const override { return "NSMenuWindowManagerWindow"; }
};

// Within one group the existing order counts for more than the names: by name Bench would follow
// Attic, yet it arrives last. Members stay ahead of the other devices, so a new member is put
// after the last member and not at the end.
TEST_F(OutputGroupsModel, RowsStayInPlaceWhileDevicesComeAndGoWithinOneGroup)
{
    RLYUserDefaults::shared().setLegacyAirPlay(true);  // The receiver is then reached only as the system output.
    const GroupPtr room = groupWith("Living Room", {device("Desk")});
    model->sync();
    EXPECT_EQ(rowNames(), (std::vector<std::string> {"Desk*", "Attic", "Pods", "Speaker 9", "Speaker 10"}))
        << "members first; a system-only receiver is offered to no group without it";

    plugIn("Bench");
    announceDeviceChange();
    EXPECT_EQ(rowNames(), (std::vector<std::string> {"Desk*", "Attic", "Pods", "Speaker 9", "Speaker 10", "Bench"}))
        << "a device that arrives goes last, the rows before it unmoved";
    EXPECT_TRUE(model->qxAnimatesItemChange());

    // With the setting above, Kitchen is listed only because the group has it as a member; taking
    // it out further down removes the row altogether and does not move it among the other devices.
    room->setDevices({device("Desk"), device(groups_test::kKitchen)});
    model->sync();
    EXPECT_EQ(rowNames(), (std::vector<std::string> {"Desk*", "Kitchen*", "Attic", "Pods", "Speaker 9", "Speaker 10", "Bench"}))
        << "a member that appears goes right after the last member";

    unplug("Speaker9");
    announceDeviceChange();
    EXPECT_EQ(rowNames(), (std::vector<std::string> {"Desk*", "Kitchen*", "Attic", "Pods", "Speaker 10", "Bench"}));

    room->setDevices({device("Desk")});
    model->sync();
    EXPECT_EQ(rowNames(), (std::vector<std::string> {"Desk*", "Attic", "Pods", "Speaker 10", "Bench"}))
        << "the receiver leaves the list with the group";
    // The setting is shared and has to be put back. The checks above are all of the kind that
    // carries on after a failure, so this line is reached even when one of them fails.
    RLYUserDefaults::shared().setLegacyAirPlay(false);
}

TEST_F(OutputGroupsModel, AnotherGroupOrTheWindowShownAgainListsMembersFirstByName)
{
    const GroupPtr room = groupWith("Living Room", {device("Desk")});
    // The members are given against name order, so the expected "Attic, Speaker 10" shows that the
    // rows are sorted and do not follow the group's own order. Numbers in names sort by value:
    // Speaker 9 comes before Speaker 10.
    const GroupPtr attic = groupWith("Upstairs", {device("Speaker10"), device("Attic")});
    model->select(room);
    plugIn("Bench");
    announceDeviceChange();
    ASSERT_EQ(rowNames().back(), "Bench");
    const auto benchRow = model->deviceItems().back();

    // select() lists the rows before it returns, with no idle run. Bench moves from the end to its
    // place by name, and its row object is kept and given the new group, so what is bound to the
    // row stays valid.
    model->select(attic);
    EXPECT_EQ(rowNames(), (std::vector<std::string> {"Attic*", "Speaker 10*", "Bench", "Desk", "Kitchen", "Pods", "Speaker 9"}));
    EXPECT_FALSE(model->qxAnimatesItemChange()) << "another group appears without motion";
    EXPECT_EQ(model->deviceItems()[2], benchRow) << "a device keeps its row";
    EXPECT_EQ(benchRow->group(), attic);

    model->select(room);
    plugIn("Zone");
    announceDeviceChange();
    ASSERT_EQ(rowNames().back(), "Zone");
    const auto window = Window::create(CGRectMake(0, 0, 740, 332));
    window->makeKeyAndOrderFront();
    model->windowStateDidChange(window, true, true);
    world.runUntilIdle();
    EXPECT_EQ(rowNames(), (std::vector<std::string> {"Desk*", "Attic", "Bench", "Kitchen", "Pods", "Speaker 9", "Speaker 10", "Zone"}))
        << "showing the window orders afresh, even for the same group";
    // Hiding the window and telling the model ends the discovery that showing it began, before the
    // test is over.
    window->orderOut();
    model->windowStateDidChange(window, false, true);
    world.runUntilIdle();
}

TEST_F(OutputGroupsModel, WithoutAGroupNewRowsHoldTheStandInAndCachedRowsKeepTheirGroup)
{
    model->sync();
    ASSERT_FALSE(model->deviceItems().empty());
    for (const auto& row : model->deviceItems()) {
        EXPECT_EQ(row->group(), TNOutputGroup::none());
        EXPECT_FALSE(row->selected());
    }
    EXPECT_FALSE(model->symbolBrowser()->selectedIcon());

    const GroupPtr room = groupWith("Living Room", {device("Desk")});
    model->sync();
    ASSERT_EQ(model->selectedGroup(), room) << "the first group is selected once there is one";
    list->setSelectedGroup(TNOutputGroup::none());
    // Only the device rows are synchronised here. A full sync() would select the first group
    // again, as it did just above, and the case without a group would be gone.
    model->syncGroupDevices(false);
    EXPECT_EQ(model->deviceItems().front()->group(), room) << "a cached row is not synchronised without a group";
    EXPECT_FALSE(model->symbolBrowser()->selectedIcon());
}

TEST_F(OutputGroupsModel, DeletingMovesTheSelectionToTheNextGroupByNameElseTheLast)
{
    struct Case {
        const char* deleted;
        const char* selected;  // None: no group is left.
    };
    // With A, B and C, deleting B selects C, the next by name. Deleting C leaves nothing after it,
    // so the last remaining group, A, is selected. Deleting A leaves no selection.
    const Case cases[] = {{"B", "C"}, {"C", "A"}, {"A", nullptr}};
    // Made out of name order, so that the list's own order is not the one that counts.
    groupWith("C", {});
    groupWith("A", {device("Desk")});
    groupWith("B", {});
    for (const Case& each : cases) {
        SCOPED_TRACE(each.deleted);
        model->select(list->groupNamed(each.deleted));
        model->deleteSelectedGroup();
        // The group is still there at this point: deleteSelectedGroup() only asks, and the answer
        // does the deleting.
        ASSERT_EQ(platform::appkit::heldAlertSheetCount(), 1u);
        ASSERT_TRUE(platform::appkit::answerHeldAlertSheet(platform::appkit::Alert::kFirstButtonReturn));
        world.runUntilIdle();
        EXPECT_FALSE(list->groupNamed(each.deleted));
        if (each.selected)
            EXPECT_EQ(model->selectedGroup(), list->groupNamed(each.selected));
        else
            EXPECT_FALSE(model->selectedGroup());
    }
    EXPECT_TRUE(groupNames().empty());
    EXPECT_FALSE(model->hasGroup());
    EXPECT_EQ(model->removeGroupLabel(), "Remove Group");
}

// The question can stay open while the list changes, so the group is checked again when the answer
// comes. The answer applies to the group that was asked about and not to whichever is selected by
// then.
TEST_F(OutputGroupsModel, OneAlertAtATimeAndOnlyItsFirstButtonDeletesAGroupStillListed)
{
    const auto window = Window::create(CGRectMake(0, 0, 740, 332));
    window->makeKeyAndOrderFront();
    const GroupPtr room = groupWith("Living Room", {});
    const GroupPtr other = groupWith("Office", {});
    model->select(room);
    const Event commandDelete = key(51, platform::appkit::kEventModifierFlagCommand);
    EXPECT_TRUE(model->handleWindowKeyEquivalent(commandDelete, *window));
    // Key 117 with Command asks for the same deletion as key 51. While the alert is open the press
    // is still taken, so it does not travel on to another handler, but it opens no second sheet.
    EXPECT_TRUE(model->handleWindowKeyEquivalent(key(117, platform::appkit::kEventModifierFlagCommand), *window));
    EXPECT_EQ(platform::appkit::heldAlertSheetCount(), 1u) << "the second press finds the alert open";
    ASSERT_TRUE(platform::appkit::answerHeldAlertSheet(platform::appkit::Alert::kFirstButtonReturn + 1));
    world.runUntilIdle();
    EXPECT_EQ(groupNames(), (std::vector<std::string> {"Living Room", "Office"})) << "Cancel deletes nothing";
    EXPECT_FALSE(model->isConfirmingDelete());

    // Asking again works only because Cancel cleared the confirming state; had it stayed set, no
    // further alert could open.
    EXPECT_TRUE(model->handleWindowKeyEquivalent(commandDelete, *window));
    ASSERT_EQ(platform::appkit::heldAlertSheetCount(), 1u);
    {
        // The groups are replaced under the list's lock, and the inner scope gives the lock back
        // before the alert is answered.
        std::lock_guard guard(list->lock());
        list->setGroups({other});  // Another window removed it meanwhile.
    }
    ASSERT_TRUE(platform::appkit::answerHeldAlertSheet(platform::appkit::Alert::kFirstButtonReturn));
    world.runUntilIdle();
    // Office must survive although the first button was pressed: the group in question had already
    // gone, and no other may be deleted in its place.
    EXPECT_EQ(groupNames(), (std::vector<std::string> {"Office"}));
    EXPECT_FALSE(model->isConfirmingDelete());

    // Both the model and the list are left without a selection, so deleteSelectedGroup() has no
    // group to ask about.
    model->select(nullptr);
    list->setSelectedGroup(TNOutputGroup::none());
    model->deleteSelectedGroup();
    EXPECT_EQ(platform::appkit::heldAlertSheetCount(), 0u) << "nothing to delete, nothing asked";
}

TEST_F(OutputGroupsModel, ChoosingTheBrowsersDefaultEntryGivesTheDefaultIconAndClosesThePicker)
{
    const GroupPtr room = groupWith("Living Room", {});
    model->select(room);
    model->setSymbolPickerPresented(true);
    EXPECT_TRUE(model->symbolBrowser()->presented());
    // The browser reports a choice through this callback. Taking it sets the icon and closes the
    // picker in the model and in the browser, which must agree.
    model->symbolBrowser()->onChoose(std::string("speaker.fill"));
    EXPECT_EQ(model->selectedGroupIconValue(), "speaker.fill");
    EXPECT_FALSE(model->symbolPickerPresented());
    EXPECT_FALSE(model->symbolBrowser()->presented());

    // No name stands for the default entry. The device's own default symbol is used if it has one,
    // otherwise kDefaultIconName, and the result has to replace the speaker chosen before, in the
    // model as well as on the device.
    model->symbolBrowser()->onChoose(std::nullopt);
    const std::optional<std::string> fallback = defaultSymbolName(*room->device());
    EXPECT_EQ(model->selectedGroupIconValue(), fallback.value_or(TNQXOutputGroupsModel::kDefaultIconName));
    EXPECT_EQ(room->device()->deviceIconName(), fallback.value_or(TNQXOutputGroupsModel::kDefaultIconName));
}

TEST_F(OutputGroupsModel, DiscoveryRunsExactlyWhileTheWindowIsVisibleAndTheApplicationActive)
{
    const auto window = Window::create(CGRectMake(0, 0, 740, 332));
    window->makeKeyAndOrderFront();
    const int64_t browsing = RLYDeviceList::shared()->browseRequests();
    struct Step {
        const char* what;
        bool visible;
        bool appActive;
        bool discovering;
    };
    // The steps follow one another on the same model. Showing the window twice must not take a
    // second browse request, since the single stop that follows would leave one behind; the count
    // therefore stays one above the start.
    const Step steps[] = {
        {"shown", true, true, true},
        {"shown again", true, true, true},
        {"the application inactive", true, false, false},
        {"active again", true, true, true},
        {"closed", false, true, false},
        {"closed, inactive", false, false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        model->windowStateDidChange(window, step.visible, step.appActive);
        world.runUntilIdle();
        EXPECT_EQ(model->discoveryActive(), step.discovering);
        EXPECT_EQ(model->windowActive(), step.visible && step.appActive);
        EXPECT_EQ(model->windowVisible(), step.visible);
        EXPECT_EQ(RLYDeviceList::shared()->browseRequests(), browsing + (step.discovering ? 1 : 0));
    }

    // The model is released with its state change still waiting to run. The waiting task must not
    // keep the model alive or use it afterwards, and no browse request may remain.
    model->windowStateDidChange(window, true, true);
    model.reset();
    world.runUntilIdle();  // The task finds the model gone and does nothing.
    EXPECT_EQ(RLYDeviceList::shared()->browseRequests(), browsing);
}

// Whether the scene is active depends on the key window and on what came before. A menu taking the
// key status keeps an active scene active, but does not bring back one that another window has
// ended.
TEST_F(OutputGroupsModel, AMenuOpenedFromTheWindowKeepsItTheActiveSceneAndAnotherWindowDoesNot)
{
    const auto window = Window::create(CGRectMake(0, 0, 740, 332));
    window->makeKeyAndOrderFront();
    model->windowStateDidChange(window, true, true);
    world.runUntilIdle();
    ASSERT_TRUE(model->sceneActive());

    const auto menu = Window::create<MenuWindow>(CGRectMake(0, 0, 200, 100));
    menu->makeKeyAndOrderFront();
    // The model is given its own window although the menu has just become key, so it must find out
    // by itself which window is key.
    model->windowKeyStateDidChange(window);
    world.runUntilIdle();
    EXPECT_TRUE(model->sceneActive()) << "a menu of the window";

    const auto other = Window::create(CGRectMake(0, 0, 200, 100));
    other->makeKeyAndOrderFront();
    model->windowKeyStateDidChange(window);
    world.runUntilIdle();
    EXPECT_FALSE(model->sceneActive());
    // The same menu gives the opposite result now, because the scene was already inactive when it
    // became key.
    menu->makeKeyAndOrderFront();
    model->windowKeyStateDidChange(window);
    world.runUntilIdle();
    EXPECT_FALSE(model->sceneActive()) << "a menu counts only while the scene was active";

    // No window changes here. VoiceOver alone makes the scene active while the menu is still the
    // key window.
    MWSetVoiceOverActive(true);
    model->windowKeyStateDidChange(window);
    world.runUntilIdle();
    EXPECT_TRUE(model->sceneActive()) << "VoiceOver's cursor may be anywhere";
    MWSetVoiceOverActive(false);

    window->makeKeyAndOrderFront();
    model->windowKeyStateDidChange(window);
    world.runUntilIdle();
    EXPECT_TRUE(model->sceneActive());
    // Ordering the window out is reported only as a change of key status, and the model has to
    // learn from this that the window is no longer visible.
    window->orderOut();
    model->windowKeyStateDidChange(window);
    world.runUntilIdle();
    EXPECT_FALSE(model->sceneActive());
    EXPECT_FALSE(model->windowVisible());
}

TEST_F(OutputGroupsModel, SeveralListChangesInOnePassGiveOneSync)
{
    groupWith("A", {});
    // Adding the group asks for a sync of its own, so that one is allowed to finish before the
    // count is taken.
    world.advance(std::chrono::milliseconds(1));
    const uint64_t settled = model->syncCount();
    // Three notices arrive before any time passes. The first should schedule a sync and the others
    // join it, so the count goes up by one, and not until the clock moves.
    for (int change = 0; change < 3; ++change)
        list->modelChanged();
    EXPECT_EQ(model->syncCount(), settled) << "not yet";
    world.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(model->syncCount(), settled + 1);
}

// The new group is made and selected within the key event, but its name starts editing a turn
// later. The edit left open in the old group has to close first, or closing it could end the new
// one.
TEST_F(OutputGroupsModel, ShiftCommandNMakesANewGroupEditingItsName)
{
    const auto window = Window::create(CGRectMake(0, 0, 740, 332));
    const GroupPtr room = groupWith("Living Room", {});
    model->select(room);
    room->setEditingName(true);
    const auto shiftCommand = platform::appkit::kEventModifierFlagShift | platform::appkit::kEventModifierFlagCommand;
    // Command without Shift is not this shortcut, so the event is left for others to handle.
    EXPECT_FALSE(model->handleWindowKeyEquivalent(key(45, platform::appkit::kEventModifierFlagCommand, "n"), *window));
    EXPECT_TRUE(model->handleWindowKeyEquivalent(key(45, shiftCommand, "N"), *window));
    const GroupPtr made = list->groupNamed("New Group");
    ASSERT_TRUE(made);
    EXPECT_EQ(model->selectedGroup(), made);
    EXPECT_FALSE(room->editingName()) << "the name left editing ends";
    world.runUntilIdle();
    EXPECT_TRUE(made->editingName()) << "a turn later, once the field has closed the edit it left";
    // "New Group" is taken by now, so the next one gets a number, starting with 2.
    EXPECT_TRUE(model->handleWindowKeyEquivalent(key(45, shiftCommand, "N"), *window));
    EXPECT_TRUE(list->groupNamed("New Group 2"));
}

TEST_F(OutputGroupsModel, UndoIsLeftToATextViewAndBeepsWithNothingToUndo)
{
    const auto window = Window::create(CGRectMake(0, 0, 740, 332));
    const auto command = platform::appkit::kEventModifierFlagCommand;
    const auto shiftCommand = platform::appkit::kEventModifierFlagShift | command;
    // The extra Option key makes this a different shortcut, and key 7 is not undo at all; neither
    // is taken.
    EXPECT_FALSE(model->handleWindowKeyEquivalent(key(6, command | platform::appkit::kEventModifierFlagOption, "z"), *window));
    EXPECT_FALSE(model->handleWindowKeyEquivalent(key(7, command, "x"), *window));
    EXPECT_FALSE(model->handleWindowKeyEquivalent(key(7, command), *window)) << "no characters";

    // With the undo manager emptied, undo and redo both have nothing to do. They are still taken,
    // and each beeps once, hence the two beeps.
    list->undoManager()->removeAllActions();
    const size_t beeps = platform::appkit::Sound::beepCount();
    EXPECT_TRUE(model->handleWindowKeyEquivalent(key(6, command, "z"), *window));
    EXPECT_TRUE(model->handleWindowKeyEquivalent(key(6, shiftCommand, "Z"), *window));
    EXPECT_EQ(platform::appkit::Sound::beepCount(), beeps + 2);

    auto text = std::make_shared<EditingText>(CGRectMake(0, 0, 100, 20));
    window->contentView()->addSubview(text);
    // The model goes by the first responder of the window it is handed. Once that is a text view
    // the event is refused, so the text can handle its own undo, and the unchanged beep count
    // shows that the model did not try first.
    ASSERT_TRUE(window->makeFirstResponder(text));
    EXPECT_FALSE(model->handleWindowKeyEquivalent(key(6, shiftCommand, "Z"), *window)) << "the text's own redo";
    EXPECT_EQ(platform::appkit::Sound::beepCount(), beeps + 2);
}

} // namespace
