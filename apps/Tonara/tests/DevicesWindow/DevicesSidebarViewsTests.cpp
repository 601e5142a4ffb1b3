// Tests of the sidebar's row views and texts: the device's context menu per kind with its states and choices, the
// stale click dropped, the eye toggle's click, the spoken row state and hide tool tip, the section header as a
// disclosure triangle, and the row keys the template reads.
#include "DeviceRowContextMenu.h"
#include "DevicesSidebarMarkup.h"
#include "DevicesSidebarTexts.h"
#include "TNQXDeviceHideToggleView.h"
#include "TNQXDeviceRowButtonView.h"
#include "TNQXDeviceRowModel.h"
#include "TNQXDeviceSectionHeaderView.h"
#include "TNQXDeviceSectionModel.h"

#include <gtest/gtest.h>

#include "DeviceSettingsTesting.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice+TNSystemDevice.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "MenuItemObjectStorage.h"
#include "QXBuilderAction.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "MWVoiceOver.h"
#include "QXListAccessibilityRowView.h"
#include "QXModelFace.h"
#include "RLYDeviceConnectionState.h"
#include "TNPreferences.h"
#include "TNQXPopoverActions.h"
#include "TNQXWindow.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/ViewFocusRing.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Uptime.h"

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::MenuItemState;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// One menu item as the tests compare it: its text, whether it carries the check mark, and whether
// it can be chosen. The current holder of a role is expected as {title, true, false}, a free role
// as {title, false, true}.
struct ShownItem {
    std::string title;
    bool selected;
    bool enabled;
    // Lets EXPECT_EQ compare a whole vector of items, so a menu with the right items in another
    // order fails as well.
    bool operator==(const ShownItem&) const = default;
};

// GoogleTest finds this operator by argument lookup and uses it when a comparison fails. An item
// {"X", true, false} prints as "X (selected) (disabled)", while a plain enabled item prints as its
// title alone.
std::ostream& operator<<(std::ostream& out, const ShownItem& item)
{
    return out << item.title << (item.selected ? " (selected)" : "") << (item.enabled ? "" : " (disabled)");
}

// The caller supplies the timestamp because the button compares it with the time its menu was
// handed out. A test can therefore make a press that is fresh or one that is older than the menu.
Event mouseDownAt(CGPoint point, double timestamp)
{
    return Event::mouseEvent(EventType::LeftMouseDown, point, 0, timestamp, 0, 1, 1);
}

// Adds to the shared device fixture what the row tests need: a bound button with its eye toggle,
// the last menu built, and a count of the row actions that ran. The helpers work on the latest
// menu and toggle, so a test using several buttons has to finish with one before building the
// next.
class DevicesSidebarViews : public devicesettings_testing::DeviceSettingsTest {
protected:
    DevicesSidebarViews()
    {
        // Posted notices are kept in one list for the whole process. It is emptied here so that
        // the counts taken in the tests start from zero.
        platform::appkit::AccessibilityNotifications::reset();
        // Activation is replaced by a coroutine that finishes without doing anything, so choosing
        // a menu item completes within the test's own event loop.
        setSystemDeviceActivation([](std::shared_ptr<HDXDevice>) -> platform::concurrency::Async<void> { co_return; });
    }
    ~DevicesSidebarViews() override
    {
        // The activation hook and the hidden flags live outside this object, so both are put back
        // for the next test. A test that hides a device not listed below has to show it again
        // itself.
        setSystemDeviceActivation(nullptr);
        for (const auto& device : {speakers, plain, mic, budsOut, kitchen})
            setHiddenFromUI(*device, false);
        // Work set off by showing the devices again is run here, while the fixture's members still
        // exist.
        world.runUntilIdle();
    }

    // A row button 200 × 24 over `row`, its eye toggle at x 170, running `presses` on a click.
    std::shared_ptr<TNQXDeviceRowButtonView> rowButton(const std::shared_ptr<TNQXDeviceRowModel>& row)
    {
        // The button sits at the origin, so a point given to mouseDownAt() or click() is also a
        // point within the row.
        auto button = std::make_shared<TNQXDeviceRowButtonView>(CGRectMake(0, 0, 200, 24));
        // The block captures the fixture and raises one shared count, so presses on different
        // buttons in a test add up. A button must not run its action after the fixture is gone.
        Dictionary info {{"qxBuilderAction", Value(QXBuilderAction::initWithBlock([this] { ++presses; }))}};
        EXPECT_TRUE(button->vlSetInfo(QXInfo::infoWithDictionary(Value(std::move(info)))).ok());
        // The eye covers x 170 to 188 and y 3 to 21, which puts (179, 12) at its centre and (40,
        // 12) well outside it. Each call replaces `toggle`, so the member belongs to the button
        // made last.
        toggle = std::make_shared<TNQXDeviceHideToggleView>(CGRectMake(170, 3, 18, 18));
        button->addSubview(toggle);
        // Attached after the toggle has become a subview, because the eye has to follow the same
        // row: tests change the row's hover and then read the eye's symbol.
        vlAttachViewsToModel(*button, row);
        return button;
    }
    std::vector<ShownItem> menuOf(TNQXDeviceRowButtonView& button)
    {
        // The menu is kept in the member because choose() acts on it afterwards. Asking also
        // stamps the button's contextMenuOpenedAt(), which decides whether a later click counts as
        // too old.
        menu = button.menuForEvent(mouseDownAt(CGPointMake(20, 12), platform::dispatch::systemUptime()));
        std::vector<ShownItem> shown;
        // A missing menu reads as an empty list here. A test that has to tell the two apart calls
        // menuForEvent() itself.
        if (!menu)
            return shown;
        // Separators are left out, so a position in the returned vector is not necessarily the
        // item's index in the menu. That is why choose() searches the menu again by title.
        for (const auto& item : menu->items())
            if (item && !item->isSeparatorItem())
                shown.push_back({menuItemID(*item).description(), item->state() == MenuItemState::On, item->isEnabled()});
        return shown;
    }
    void choose(const std::string& title)
    {
        // A failed assertion leaves this helper but not the test that called it, so the test goes
        // on to its own checks.
        ASSERT_TRUE(menu);
        for (int index = 0; index < menu->numberOfItems(); ++index)
            if (menuItemID(*menu->itemAtIndex(index)).description() == title) {
                // The first item with the title is performed, then the loop runs until idle.
                // Switching a system device is asynchronous, and the caller checks the result as
                // soon as this returns.
                menu->performActionForItemAtIndex(index);
                world.runUntilIdle();
                return;
            }
        FAIL() << "no item " << title;
    }

    // A click as the person makes it: its mouse-up already queued, so the button's tracking ends at once.
    void click(TNQXDeviceRowButtonView& button, CGPoint point, double timestamp)
    {
        // The release carries the same timestamp as the press, so a click made with an old time is
        // old in both halves.
        platform::appkit::Application::shared().postEvent(Event::mouseEvent(EventType::LeftMouseUp, point, 0, timestamp, 0, 1, 1));
        button.mouseDown(mouseDownAt(point, timestamp));
    }

    // Both members are refilled by the helpers: `toggle` by rowButton() and `menu` by menuOf(),
    // where it becomes null if the row offers none.
    std::shared_ptr<TNQXDeviceHideToggleView> toggle;
    std::shared_ptr<platform::appkit::Menu> menu;
    int presses = 0;
};

} // namespace

TEST_F(DevicesSidebarViews, TheContextMenuOffersTheDevicesRolesWithTheCurrentOneSelectedAndDisabled)
{
    struct Case {
        const char* name;
        std::shared_ptr<HDXDevice> device;
        std::vector<ShownItem> items;
    };
    // The speakers start out holding both the output and the alerts role, and the microphone holds
    // the input. Their items are therefore expected checked but disabled, since choosing them
    // again would change nothing. The expected lists also fix the order: input, then output, then
    // alerts.
    const Case cases[] = {
        {"the system output, output only", speakers,
            {{kUseForOutputTitle, true, false}, {kUseForAlertsTitle, true, false}}},
        {"another output", plain, {{kUseForOutputTitle, false, true}, {kUseForAlertsTitle, false, true}}},
        {"the system input, input only", mic, {{kUseForInputTitle, true, false}}},
        {"another input", bare, {{kUseForInputTitle, false, true}}},
        {"a device with a counterpart", budsOut,
            {{kUseForInputTitle, false, true}, {kUseForOutputTitle, false, true}, {kUseForAlertsTitle, false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto button = rowButton(TNQXDeviceRowModel::createWithDevice(c.device));
        EXPECT_EQ(menuOf(*button), c.items);
        EXPECT_TRUE(button->menuDelegate()) << "the view keeps the delegate of the menu it handed out";
        // The stamp is a system uptime, and zero means that no menu has been handed out. The row
        // without a device below must stay at zero.
        EXPECT_GT(button->contextMenuOpenedAt(), 0);
    }

    // Hidden before the button is made and its menu built, so the items take their state from the
    // hidden device.
    setHiddenFromUI(*plain, true);
    auto hidden = rowButton(TNQXDeviceRowModel::createWithDevice(plain));
    for (const ShownItem& item : menuOf(*hidden))
        EXPECT_FALSE(item.enabled) << item.title << ": nothing is offered for a hidden device";

    // Refusing a menu must also leave the stamp alone. Otherwise a click queued just before the
    // attempt would be dropped although no menu ever opened.
    auto empty = rowButton(TNQXDeviceRowModel::create());
    EXPECT_FALSE(empty->menuForEvent(mouseDownAt(CGPointMake(20, 12), platform::dispatch::systemUptime())))
        << "a row without a device has no menu";
    EXPECT_EQ(empty->contextMenuOpenedAt(), 0);
}

TEST_F(DevicesSidebarViews, ChoosingAnItemSwitchesTheSystemDeviceOfItsRoleAndRefreshesTheRow)
{
    auto manager = HDXDeviceManager::sharedDeviceManager();
    auto row = TNQXDeviceRowModel::createWithDevice(budsOut);
    devicesettings_testing::ChangeCounter rowChanges;
    // Watches the row itself, to show that a choice made in the menu makes the row announce a
    // change and not merely alter the manager.
    row->addChangeObserver(rowChanges);
    auto button = rowButton(row);

    menuOf(*button);
    // The row stands for the output half of the pair, so the manager is expected to end up with
    // another device object, the input half.
    choose(kUseForInputTitle);
    EXPECT_EQ(currentSystemInput(*manager), budsIn) << "the input item aims at the device's input half";
    EXPECT_GT(rowChanges.changes, 0);
    // A menu keeps the state it was built with, so it is built again before each choice or check
    // that depends on the new state.
    menuOf(*button);
    choose(kUseForOutputTitle);
    EXPECT_EQ(currentSystemOutput(*manager), budsOut);
    // Index 1 is the output item, because a device with a counterpart lists input, output and
    // alerts in that order. The role has just moved to this device, so the item is now checked and
    // disabled.
    EXPECT_EQ(menuOf(*button)[1], (ShownItem {kUseForOutputTitle, true, false})) << "the rebuilt menu shows the new state";
    // The counter is declared after the row and is therefore destroyed before it. It has to be
    // taken off while it still exists.
    row->removeObserver(rowChanges);

    // Built while the device showed, chosen after it was hidden: the item was made for what it showed then.
    auto other = rowButton(TNQXDeviceRowModel::createWithDevice(plain));
    // The order of these two lines is the point of the case: the menu is built first and the
    // device hidden second, so the item was enabled when it was made and its action still goes
    // through.
    menuOf(*other);
    setHiddenFromUI(*plain, true);
    choose(kUseForAlertsTitle);
    EXPECT_EQ(manager->soundEffectsDevice(), plain);
    setHiddenFromUI(*plain, false);
    auto hidden = rowButton(TNQXDeviceRowModel::createWithDevice(speakers));
    // The reverse order. The button already exists, but the device is hidden before the menu is
    // built, so the output stays with the buds chosen earlier in this test.
    setHiddenFromUI(*speakers, true);
    menuOf(*hidden);
    choose(kUseForOutputTitle);
    EXPECT_EQ(currentSystemOutput(*manager), budsOut) << "an item built for a hidden device does nothing";
}

TEST_F(DevicesSidebarViews, AClickInsideTheEyeHidesOrUnhidesAndElsewhereRunsTheRowsAction)
{
    ASSERT_TRUE(TNPreferences::shared()->setAirplayDevicesShowing(false));
    auto row = TNQXDeviceRowModel::createWithDevice(plain);
    auto button = rowButton(row);
    world.advance(std::chrono::seconds(2));
    const CGPoint onEye = CGPointMake(179, 12);
    const CGPoint elsewhere = CGPointMake(40, 12);

    // Both clicks land on the same point. The first hides the device and the second shows it
    // again, and neither reaches the row's action.
    click(*button, onEye, platform::dispatch::systemUptime());
    EXPECT_TRUE(hiddenFromUI(*plain));
    EXPECT_EQ(presses, 0) << "the eye's click is not the row's";
    click(*button, onEye, platform::dispatch::systemUptime());
    EXPECT_FALSE(hiddenFromUI(*plain));

    click(*button, elsewhere, platform::dispatch::systemUptime());
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(hiddenFromUI(*plain));

    // With the eye hidden, the same point belongs to the row: the count goes from 1 to 2 and the
    // device stays shown.
    toggle->setHidden(true);
    click(*button, onEye, platform::dispatch::systemUptime());
    EXPECT_EQ(presses, 2) << "a hidden eye takes no click";
    EXPECT_FALSE(hiddenFromUI(*plain));
    toggle->setHidden(false);

    // The click that closed the menu arrives stamped before the menu was handed out.
    const double queuedAt = platform::dispatch::systemUptime();
    // The menu is handed out 100 ms after `queuedAt`, so the two clicks that follow are older than
    // the menu and are dropped. The count stays at 2, and the one aimed at the eye does not hide
    // the device.
    world.advance(std::chrono::milliseconds(100));
    menuOf(*button);
    click(*button, elsewhere, queuedAt);
    click(*button, onEye, queuedAt);
    EXPECT_EQ(presses, 2);
    EXPECT_FALSE(hiddenFromUI(*plain)) << "swallowed before the eye is asked too";
    // A click stamped a second later is newer than the menu and counts again. Dropping depends on
    // the time of the click and not on a flag that swallows the next one.
    world.advance(std::chrono::seconds(1));
    click(*button, elsewhere, platform::dispatch::systemUptime());
    EXPECT_EQ(presses, 3);
}

TEST_F(DevicesSidebarViews, TheEyeShowsWhileHoveredOrHiddenAndTheRowOffersHidingToVoiceOver)
{
    ASSERT_TRUE(TNPreferences::shared()->setAirplayDevicesShowing(false));
    auto row = TNQXDeviceRowModel::createWithDevice(plain);
    auto button = rowButton(row);
    // Neither hovered nor hidden means no symbol at all, which differs from an empty name.
    EXPECT_EQ(toggle->shownSymbolName(), std::nullopt);
    row->setHovered(true);
    EXPECT_EQ(toggle->shownSymbolName(), "eye");
    row->setHovered(false);
    // The hover has already ended, so the slashed eye comes from the hidden state alone. A hidden
    // device keeps its mark without the pointer over it.
    setHiddenFromUI(*plain, true);
    EXPECT_EQ(toggle->shownSymbolName(), "eye.slash");

    // The list is optional, and a missing one is turned into an empty one so that the assertion
    // can report it. The hide action is expected last, hence back() in the checks.
    const auto actions = button->accessibilityCustomActions().value_or(platform::appkit::AccessibilityCustomActions {});
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.back()->name(), "Unhide Device");
    EXPECT_TRUE(actions.back()->perform());
    EXPECT_FALSE(hiddenFromUI(*plain));
    // The actions are asked for again after the first was performed, because the name depends on
    // the device's state at the time of asking.
    EXPECT_EQ(button->accessibilityCustomActions().value_or(platform::appkit::AccessibilityCustomActions {}).back()->name(), "Hide Device");
}

TEST_F(DevicesSidebarViews, TakingTheFocusUnderVoiceOverAnnouncesTheListRowHoldingTheButton)
{
    auto listRow = std::make_shared<QXListAccessibilityRowView>(CGRectMake(0, 0, 200, 24));
    auto button = rowButton(TNQXDeviceRowModel::createWithDevice(plain));
    // The button finds its list row through its superviews, so it must be placed inside one before
    // enclosingListRow() or the focus notice can name it.
    listRow->addSubview(button);
    EXPECT_EQ(button->enclosingListRow(), listRow);
    EXPECT_FALSE(button->canBecomeKeyView());
    // Counts the focus notices posted for the list row since the fixture emptied the list. A
    // notice for the button itself would not count, since the list row is the element to be
    // announced.
    const auto focusNotices = [&] {
        size_t count = 0;
        for (const auto& posted : platform::appkit::AccessibilityNotifications::posted())
            count += posted.name == platform::appkit::kAccessibilityFocusedUIElementChangedNotification
                && posted.element.viewElement() == listRow;
        return count;
    };
    // Taking the focus succeeds in both states; what differs is the notice. The running total goes
    // from 0 to 1.
    MWSetVoiceOverActive(false);
    EXPECT_TRUE(button->becomeFirstResponder());
    EXPECT_EQ(focusNotices(), 0u) << "nobody to tell without VoiceOver";
    MWSetVoiceOverActive(true);
    EXPECT_TRUE(button->becomeFirstResponder());
    EXPECT_EQ(focusNotices(), 1u);
    // The switch is global, so it is turned off again for the tests that follow.
    MWSetVoiceOverActive(false);
}

TEST_F(DevicesSidebarViews, TheRowsAndHeadersKeepNoFocusRingAndTheWindowReadsTheListRowAsFocused)
{
    auto window = platform::appkit::Window::create<TNQXWindow>(CGRectMake(0, 0, 300, 200));
    auto listRow = std::make_shared<QXListAccessibilityRowView>(CGRectMake(0, 0, 200, 24));
    auto button = rowButton(TNQXDeviceRowModel::createWithDevice(plain));
    listRow->addSubview(button);
    window->contentView()->addSubview(listRow);
    auto header = std::make_shared<TNQXDeviceSectionHeaderView>(CGRectMake(0, 0, 200, 22));
    // Viewed through their common base, the button and the header go through the same checks.
    for (platform::appkit::View* view : std::initializer_list<platform::appkit::View*> {button.get(), header.get()}) {
        SCOPED_TRACE(view->className());
        for (auto type : {platform::appkit::FocusRingType::Default, platform::appkit::FocusRingType::Exterior}) {
            // Setting a ring is accepted but has no effect: both a default and an exterior ring
            // read back as none. Code that sets a ring on these views from outside therefore
            // cannot bring one back.
            platform::appkit::setFocusRingType(*view, type);
            EXPECT_EQ(platform::appkit::focusRingType(*view), platform::appkit::FocusRingType::None);
        }
        EXPECT_TRUE(CGRectIsEmpty(platform::appkit::focusRingMaskBounds(*view)));
    }

    // The button already names the list row before it has the focus. The window's answer below
    // then follows from its first responder's.
    EXPECT_EQ(button->accessibilityFocusedUIElement(), listRow);
    ASSERT_TRUE(window->makeFirstResponder(button));
    EXPECT_EQ(window->accessibilityFocusedUIElement(), listRow);
    // This button is added straight to the content view, so no list row encloses it and it has to
    // be the focused element itself.
    auto alone = rowButton(TNQXDeviceRowModel::createWithDevice(mic));
    window->contentView()->addSubview(alone);
    ASSERT_TRUE(window->makeFirstResponder(alone));
    EXPECT_EQ(window->accessibilityFocusedUIElement(), alone) << "outside a list the button answers for itself";
    window->close();
}

TEST_F(DevicesSidebarViews, ARowSaysWhetherItIsSelectedThenHowItsDeviceCanBeReached)
{
    // Takes the row from the window's model, since that is where selecting a device marks a row as
    // selected. A device with no row gives null, which the caller asserts against.
    const auto rowOf = [this](const std::shared_ptr<HDXDevice>& device) {
        for (const auto& row : model->sidebarItems())
            if (row->device() == device)
                return row;
        return std::shared_ptr<TNQXDeviceRowModel>();
    };
    struct Case {
        const char* name;
        std::shared_ptr<HDXDevice> device;
        bool selected;
        bool connecting;
        std::string value;
    };
    // The first word follows the selection and the second the connection. While a Bluetooth device
    // is connecting, that state replaces the word "Bluetooth", as the two cases for the same buds
    // show.
    const Case cases[] = {
        {"a selected wired output", plain, true, false, "Selected, Available"},
        {"an unselected wired output", plain, false, false, "Not selected, Available"},
        {"a reachable Bluetooth device", budsOut, true, false, "Selected, Bluetooth"},
        {"a connecting Bluetooth device", budsOut, false, true, "Not selected, Connecting"},
        {"a microphone", mic, false, false, "Not selected, Available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An unselected case selects the speakers instead, which are not the device of any case,
        // so the row under test is certain to have lost the selection.
        select(c.selected ? c.device : speakers);
        setConnecting(*c.device, c.connecting);
        auto row = rowOf(c.device);
        ASSERT_TRUE(row);
        EXPECT_EQ(deviceRowAccessibilityValue(*row), c.value);
        EXPECT_EQ(deviceRowAccessibilityTitle(*row), c.device->displayName());
        // Devices are shared between the cases, so the connecting state is cleared before the next
        // one.
        setConnecting(*c.device, false);
    }

    // A row whose device was released keeps naming itself and reads as an unreachable output.
    auto released = TNQXDeviceRowModel::createWithDevice(mic);
    // The row keeps its own copy of the name but has no device left to take a spoken title from,
    // so the title is empty. The tool tip falls back to "output", although this microphone's own
    // would say "input".
    released->setDevice(nullptr);
    EXPECT_EQ(released->name(), "Desk Mic");
    EXPECT_EQ(deviceRowAccessibilityValue(*released), "Not selected, Not Connected");
    EXPECT_EQ(deviceRowAccessibilityTitle(*released), "");
    EXPECT_EQ(hideToggleToolTip(*released), "Hide device within Tonara, and prevent it from being set as the system output device");
}

TEST_F(DevicesSidebarViews, TheHideToolTipNamesTheRoleTheDeviceWouldTake)
{
    const std::string lead = "Hide device within Tonara, and prevent it from being set as the system ";
    struct Case {
        std::shared_ptr<HDXDevice> device;
        const char* role;
    };
    // Either half of a pair gives "default", because together the halves serve both directions. A
    // device of one direction is named by it: the microphone gives "system input device".
    for (const Case& c : {Case {budsOut, "default"}, Case {budsIn, "default"}, Case {mic, "input"}, Case {speakers, "output"}}) {
        SCOPED_TRACE(c.device->displayName());
        EXPECT_EQ(hideToggleToolTip(*TNQXDeviceRowModel::createWithDevice(c.device)), lead + c.role + " device");
    }
}

TEST_F(DevicesSidebarViews, TheHiddenDeviceNoticeNamesTheRowsToggleByItsDevice)
{
    auto row = TNQXDeviceRowModel::createWithDevice(speakers);
    // Built while the row still has its device. The identifier starts with the device's reference,
    // so notices for two devices with different references stay apart.
    const std::string expected = speakers->reference().string() + "com.velmora.tonara.notification.HiddenDevicePrevention";
    EXPECT_EQ(TNQXPopoverActions::hiddenDeviceNotificationID(row), expected);
    // A popover may be handed a face wrapped around the row instead of the row, and must arrive at
    // the same identifier.
    EXPECT_EQ(TNQXPopoverActions::hiddenDeviceNotificationID(std::make_shared<QXModelFace>(row)), expected) << "through a face";
    EXPECT_EQ(TNQXPopoverActions::hiddenDeviceNotificationID(model), std::nullopt) << "not a row";
    EXPECT_EQ(TNQXPopoverActions::hiddenDeviceNotificationID(nullptr), std::nullopt);
    row->setDevice(nullptr);
    EXPECT_EQ(TNQXPopoverActions::hiddenDeviceNotificationID(row), std::nullopt) << "the device is gone";
}

TEST_F(DevicesSidebarViews, AHeaderReadsAsADisclosureTriangleAndPressingFlipsItsSection)
{
    auto section = model->outputSection();
    // The expanded state is stored and could be left over from earlier, so the test sets its own
    // starting point.
    section->setExpanded(true);
    auto header = std::make_shared<TNQXDeviceSectionHeaderView>(CGRectMake(0, 0, 200, 22));
    ASSERT_TRUE(header->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary {}))).ok());
    vlAttachViewsToModel(*header, section->headerRow());

    EXPECT_EQ(header->accessibilityRole(), "AXDisclosureTriangle");
    EXPECT_EQ(header->accessibilityLabel(), "Output Devices");
    // The value is a number, as for a system disclosure triangle: 1 while expanded and 0 while
    // collapsed. The help text describes what a press would do next, so it changes along with it.
    EXPECT_EQ(header->accessibilityValue(), Value(int64_t {1}));
    EXPECT_EQ(header->accessibilityHelp(), "Hides the devices in this section");
    EXPECT_FALSE(header->acceptsFirstResponder());
    EXPECT_TRUE(header->accessibilityPerformPress());
    EXPECT_FALSE(section->expanded());
    // A second model of the same kind is created to read what was stored. It comes up collapsed,
    // although nothing but the first section was pressed.
    EXPECT_FALSE(TNQXDeviceSectionModel::create(TNQXDeviceSectionModel::Kind::output, "Output Devices")->expanded())
        << "stored for the next launch";
    EXPECT_EQ(header->accessibilityValue(), Value(int64_t {0}));
    EXPECT_EQ(header->accessibilityHelp(), "Shows the devices in this section");
    // Counted between the two presses, so exactly one notice belongs to the collapse. The second
    // press, which opens the section again, comes after the count.
    size_t valueNotices = 0;
    for (const auto& posted : platform::appkit::AccessibilityNotifications::posted())
        valueNotices += posted.name == platform::appkit::kAccessibilityValueChangedNotification && posted.element.viewElement() == header;
    EXPECT_EQ(valueNotices, 1u);
    EXPECT_TRUE(header->accessibilityPerformPress());
    EXPECT_TRUE(section->expanded());
    const auto plainActions = header->accessibilityCustomActions().value_or(platform::appkit::AccessibilityCustomActions {});
    for (const auto& action : plainActions)
        EXPECT_EQ(action->name().find("AirPlay"), std::string::npos) << "only the AirPlay header has the visibility action";

    // Without a row the header has no section to flip, so the press reports failure and the help
    // reads as for a collapsed section.
    auto unbound = std::make_shared<TNQXDeviceSectionHeaderView>();
    EXPECT_FALSE(unbound->accessibilityPerformPress()) << "no row model, no press";
    EXPECT_EQ(unbound->accessibilityHelp(), "Shows the devices in this section");
}

TEST_F(DevicesSidebarViews, TheAirPlayHeaderOffersHidingAllAndCancelKeepsTheOutputsShown)
{
    auto& application = platform::appkit::Application::shared();
    ASSERT_TRUE(TNPreferences::shared()->setAirplayDevicesShowing(true));
    auto section = model->airplaySection();
    // The action's name is this title followed by "AirPlay Outputs", so "Hide All" becomes "Hide
    // All AirPlay Outputs".
    section->setAirplayVisibilityTitle("Hide All");
    auto header = std::make_shared<TNQXDeviceSectionHeaderView>(CGRectMake(0, 0, 200, 22));
    ASSERT_TRUE(header->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary {}))).ok());
    vlAttachViewsToModel(*header, section->headerRow());

    auto actions = header->accessibilityCustomActions().value_or(platform::appkit::AccessibilityCustomActions {});
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.back()->name(), "Hide All AirPlay Outputs");
    // The answer is set before the action is performed, because the alert is asked and answered
    // within perform().
    application.setAlertResponse(1);
    // The shared application keeps earlier alerts, so the test compares with the count taken here
    // and does not expect a total of one.
    const size_t asked = application.alerts().size();
    EXPECT_TRUE(actions.back()->perform());
    ASSERT_EQ(application.alerts().size(), asked + 1);
    EXPECT_EQ(application.alerts().back().messageText, "Hide All AirPlay Outputs?");
    EXPECT_TRUE(TNPreferences::shared()->airplayDevicesShowing()) << "Cancel keeps them shown";

    // The title is read when the actions are requested, so they are fetched anew; the list from
    // before still carries the old name.
    section->setAirplayVisibilityTitle("Show All");
    actions = header->accessibilityCustomActions().value_or(platform::appkit::AccessibilityCustomActions {});
    EXPECT_EQ(actions.back()->name(), "Show All AirPlay Outputs");
}

TEST_F(DevicesSidebarViews, TheTemplateReadsTheRowsKindAndTextsByKey)
{
    auto header = model->outputSection()->headerRow();
    auto device = TNQXDeviceRowModel::createWithDevice(budsOut);
    auto permissions = model->permissionsSection()->permissionsRow();
    // The first flag reports missing Bluetooth access and the second missing AirPlay access, so
    // just the first of the two keys below is expected to be true.
    model->permissionsSection()->setPermissions(true, false, "Grant required access to connect to AirPlay devices.");
    // Reads a key as the markup would. A value that is missing or not a boolean counts as false.
    // The value is held in a local because get() returns a pointer into it.
    const auto flag = [](const TNQXDeviceRowModel& row, const char* key) {
        const auto held = row.valueForKey(key);
        const bool* value = held.get<bool>();
        return value && *value;
    };
    EXPECT_TRUE(flag(*header, "isHeaderRow") && !flag(*header, "isDeviceRow") && !flag(*header, "isPermissionsRow"));
    EXPECT_TRUE(flag(*device, "isDeviceRow") && !flag(*device, "isHeaderRow"));
    EXPECT_TRUE(flag(*permissions, "isPermissionsRow"));
    EXPECT_TRUE(flag(*permissions, "bluetoothPermissionMissing"));
    EXPECT_FALSE(flag(*permissions, "airplayPermissionMissing"));
    EXPECT_EQ(*header->valueForKey("title").get<std::string>(), "Output Devices");
    EXPECT_EQ(*device->valueForKey("name").get<std::string>(), "Buds");

    ASSERT_TRUE(device->setValueForKey(platform::observation::AnyValue(true), "hovered"));
    EXPECT_TRUE(device->hovered()) << "the row's hover key writes it";
    // A value of the wrong type is refused with false and is not converted.
    EXPECT_FALSE(device->setValueForKey(platform::observation::AnyValue(std::string("yes")), "hovered"));
    EXPECT_EQ(makeDevicesSidebarRowMarkup().size(), 3u) << "header, device and permissions rows";
}
