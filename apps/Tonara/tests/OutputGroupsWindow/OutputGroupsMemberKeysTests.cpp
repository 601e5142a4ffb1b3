// OutputGroupsMemberKeysTests: the volume keys on the member row holding the keyboard: a held mute key toggles once,
// steps clamp and are announced with the name and the percentage only while VoiceOver runs, and the keys pass by a
// candidate, a text being edited, and a window without a member row in focus.
#include "OutputGroupsMemberKeys.h"

#include <gtest/gtest.h>

#include "OutputGroupsWindowTesting.h"
#include "QXElement.h"
#include "QXListAccessibilityRowView.h"
#include "QXView.h"
#include "TNQXOutputGroupDeviceModel.h"
#include "TNQXOutputGroupsModel.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/TextView.h"
#include "platform/AppKit/Window.h"

using groups_window_test::DevicePtr;
using groups_window_test::GroupPtr;
using platform::appkit::Event;
using platform::appkit::Window;

namespace {

// A control inside a row that takes the keyboard.
class RowControl : public platform::appkit::View {
public:
    using View::View;
    // In AppKit a plain view refuses the keyboard, and makeFirstResponder() would then fail for
    // this control.
    bool acceptsFirstResponder() const override { return true; }
};

// Stands for a text field in the middle of editing, which has first claim on key presses even
// inside a member row.
class EditingText : public platform::appkit::TextView {
public:
    using TextView::TextView;
    bool acceptsFirstResponder() const override { return true; }
};

// Builds the smallest window the key handling needs: a row in the content view and a control in
// the row. A test puts a model on the row and the keyboard on the control, then passes an event to
// the window's model, which finds the row from the keyboard's holder and acts on the row's model.
// The result is read from `member` and from the posted announcements.
class MemberKeys : public groups_window_test::OutputGroupsWindowTest {
protected:
    // The member initialisers below have run by now, so the window, row and control exist. Posted
    // notifications are kept globally and are cleared, so that each test starts with none.
    MemberKeys()
    {
        window->contentView()->addSubview(row);
        row->addSubview(control);
        window->makeKeyAndOrderFront();
        platform::appkit::AccessibilityNotifications::reset();
    }
    // The row shows `model`, its control holding the keyboard.
    void focus(const std::shared_ptr<QXModelBase>& model)
    {
        // The model sits on the row's element, not on the control: the handler has to go from the
        // control up to its row to find it.
        vlElement(*row)->setModel(model);
        EXPECT_TRUE(window->makeFirstResponder(control));
    }
    // `repeat` marks the events the system sends while a key is held down, which is what separates
    // one long press from several short ones.
    static Event key(uint16_t code, platform::appkit::EventModifierFlags flags, bool repeat = false)
    {
        Event event;
        event.type = platform::appkit::EventType::KeyDown;
        event.keyCode = code;
        event.modifierFlags = flags;
        event.isARepeat = repeat;
        return event;
    }
    // Gives the spoken texts in the order they were posted and skips other kinds of notification.
    // Every announcement is also checked for its priority on the way, so the tests need not do it
    // themselves.
    static std::vector<std::string> announcements()
    {
        std::vector<std::string> texts;
        for (const auto& posted : platform::appkit::AccessibilityNotifications::posted()) {
            if (posted.name != platform::appkit::kAccessibilityAnnouncementRequestedNotification)
                continue;
            texts.push_back(std::get<std::string>(posted.userInfo.at(platform::appkit::kAccessibilityAnnouncementKey)));
            EXPECT_EQ(std::get<int64_t>(posted.userInfo.at(platform::appkit::kAccessibilityPriorityKey)), 90);
        }
        return texts;
    }

    // The order of these fields matters, since they are initialised from top to bottom: the group
    // needs the desk speaker, and the member model needs both.
    const DevicePtr desk = device("Desk");
    const GroupPtr room = groupWith("Living Room", {desk});
    const std::shared_ptr<TNQXOutputGroupsModel> model = TNQXOutputGroupsModel::create(list);
    const std::shared_ptr<TNQXOutputGroupDeviceModel> member = TNQXOutputGroupDeviceModel::create(room, desk);
    const std::shared_ptr<Window> window = Window::create(CGRectMake(0, 0, 740, 332));
    const std::shared_ptr<QXListAccessibilityRowView> row = std::make_shared<QXListAccessibilityRowView>(CGRectMake(0, 0, 400, 24));
    const std::shared_ptr<RowControl> control = std::make_shared<RowControl>(CGRectMake(0, 0, 20, 20));

    static constexpr uint16_t kUp = 126;
    static constexpr uint16_t kDown = 125;
    static constexpr auto kCommand = platform::appkit::kEventModifierFlagCommand;
    static constexpr auto kShift = platform::appkit::kEventModifierFlagShift;
    static constexpr auto kOption = platform::appkit::kEventModifierFlagOption;
};

TEST_F(MemberKeys, AHeldMuteKeyTogglesOnceAndIsAnnouncedWhileVoiceOverRuns)
{
    focus(member);
    // Makes sure the row is found at all, so that a later failure points to the key handling and
    // not to the setup.
    ASSERT_EQ(focusedMemberRowModel(*window), member);
    MWSetVoiceOverActive(true);
    EXPECT_TRUE(model->handleWindowKeyEquivalent(key(kDown, kCommand | kShift), *window));
    EXPECT_TRUE(member->muted());
    // The repeats return true, so nothing else gets the key, yet change nothing. Three is an odd
    // number on purpose of the check: if each one toggled, the member would end up unmuted and the
    // next line would fail.
    for (int repeat = 0; repeat < 3; ++repeat)
        EXPECT_TRUE(model->handleWindowKeyEquivalent(key(kDown, kCommand | kShift, true), *window)) << "swallowed";
    EXPECT_TRUE(member->muted()) << "held, it toggled once";
    // A fresh press without the repeat mark toggles again. Five events in all give just the two
    // announcements checked below.
    EXPECT_TRUE(model->handleWindowKeyEquivalent(key(kDown, kCommand | kShift), *window));
    EXPECT_FALSE(member->muted());
    EXPECT_EQ(announcements(), (std::vector<std::string> {"Desk Muted", "Desk Unmuted"}));
}

TEST_F(MemberKeys, VolumeStepsClampAndSpeakOnlyWithVoiceOver)
{
    focus(member);
    struct Step {
        const char* what;
        double before;
        platform::appkit::EventModifierFlags flags;
        uint16_t code;
        float after;
        bool voiceOver;
        const char* spoken;  // None: nothing spoken.
    };
    // A plain step is 0.0625 and a step with Option 0.01. From 0.5 down gives 0.4375, spoken
    // rounded as 44%; 0.98 up would be 1.0425 and stops at 1; 0.03 down would be negative and
    // stops at 0.
    const Step steps[] = {
        {"up past full", 0.98, kCommand, kUp, 1.0f, true, "Desk 100%"},
        {"down", 0.5, kCommand, kDown, 0.4375f, true, "Desk 44%"},
        {"fine up", 0.5, kCommand | kOption, kUp, 0.51f, true, "Desk 51%"},
        {"below silence", 0.03, kCommand, kDown, 0.0f, false, nullptr},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Cleared for every step, so the list compared below holds only what this step spoke.
        platform::appkit::AccessibilityNotifications::reset();
        MWSetVoiceOverActive(step.voiceOver);
        member->setVolume(float(step.before));
        EXPECT_TRUE(model->handleWindowKeyEquivalent(key(step.code, step.flags), *window));
        // Volumes are floats, and 0.51 has no exact form, so a small tolerance is allowed.
        EXPECT_NEAR(member->volume(), step.after, 1e-6);
        EXPECT_EQ(announcements(), step.spoken ? std::vector<std::string> {step.spoken} : std::vector<std::string> {});
    }
}

TEST_F(MemberKeys, KeysPassByRowsWithoutControlsTextBeingEditedAndOtherViews)
{
    // The group holds only the desk speaker, so this row shows a device that could be added but
    // has no volume in the group yet.
    const auto candidate = TNQXOutputGroupDeviceModel::create(room, device("Attic"));
    member->setVolume(0.5f);
    const Event up = key(kUp, kCommand);

    focus(candidate);
    EXPECT_FALSE(model->handleWindowKeyEquivalent(up, *window)) << "not a member";
    // The window's own model is on the row here, so a row is found but its model is not a group's
    // device.
    focus(model);
    EXPECT_FALSE(model->handleWindowKeyEquivalent(up, *window)) << "a row of another model";

    // The member is put back on the row first, so that the refusal below is due to the text alone.
    focus(member);
    auto text = std::make_shared<EditingText>(CGRectMake(0, 0, 100, 20));
    row->addSubview(text);
    ASSERT_TRUE(window->makeFirstResponder(text));
    EXPECT_FALSE(model->handleWindowKeyEquivalent(up, *window)) << "the text takes its own keys";

    // Added to the content view and not to the row, so going up from it meets no row, although the
    // member's row is still in the window.
    auto outside = std::make_shared<RowControl>(CGRectMake(0, 0, 20, 20));
    window->contentView()->addSubview(outside);
    ASSERT_TRUE(window->makeFirstResponder(outside));
    EXPECT_FALSE(handleMemberRowKey(0.0625, false, up, *window)) << "no row holds the keyboard";
    // None of the refused keys may have changed the member on the way to returning false.
    EXPECT_FLOAT_EQ(member->volume(), 0.5f);
}

} // namespace
