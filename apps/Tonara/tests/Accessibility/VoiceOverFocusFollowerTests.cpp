// VoiceOverFocusFollowerTests: the last focused view, the list's landing note and the keyboard focus that follows
// VoiceOver, once installed, with VoiceOver on and off.
#include "VoiceOverFocusFollower.h"

#include <gtest/gtest.h>

#include "AccessibilityTesting.h"
#include "MWVoiceOver.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

namespace {

using namespace accessibilitytest;
using platform::appkit::AccessibilityElementValue;
using platform::appkit::AccessibilityObject;
using platform::appkit::Window;
using platform::observation::Notification;
using namespace std::chrono_literals;

// The notification carries a null object and the element wrapped under the focused-element key, so
// a test can pass it straight to the handler or post it through a centre.
Notification focusMoved(const std::shared_ptr<AccessibilityObject>& element)
{
    return Notification{kWorkspaceAccessibilityFocusedElementDidChangeNotification, nullptr,
        Value(Dictionary{{kAccessibilityFocusedElementKey, AccessibilityElementValue::make(element)}})};
}

class LandingList : public QXView, public QXAccessibilityList {
public:
    LandingList() { setAccessibilityElement(true); }
    void noteVoiceOverLanding() override { ++landings; }
    QXAccessibilityListRow* rowForUID(const std::string&) override { return nullptr; }
    int landings = 0;
};

// The edited view is held weakly, as the interface hands it out. The editor therefore keeps no
// control alive, and a test may point it at another view at any time.
class FieldEditor : public QXView, public QXAccessibilityFieldEditor {
public:
    bool acceptsFirstResponder() const override { return true; }
    bool isFieldEditor() const override { return true; }
    std::weak_ptr<View> fieldEditorDelegate() const override { return edited; }
    std::weak_ptr<View> edited;
};

// A window with two focusable controls, one with a control inside it, and VoiceOver on.
class FocusFollowing : public ::testing::Test {
protected:
    // The members are built before this body runs, so the window and the views already exist here.
    // The inner control goes into the first one and not into the content view, which gives the
    // tests a responder that lies inside a possible target.
    FocusFollowing()
    {
        MWSetVoiceOverActive(true);
        for (const auto& view : std::vector<std::shared_ptr<View>>{first, second, list, editor})
            window->contentView()->addSubview(view);
        first->addSubview(inner);
    }
    // The VoiceOver switch is not part of the fixture, so it is turned off again here. Otherwise a
    // later test would start with it on.
    ~FocusFollowing() override { MWSetVoiceOverActive(false); }

    platform::testing::World world;
    std::shared_ptr<Window> window = Window::create(CGRectMake(0, 0, 300, 200), platform::appkit::kWindowStyleMaskBorderless);
    std::shared_ptr<TestControl> first = control({"First"});
    std::shared_ptr<TestControl> inner = control({"Inner"});
    std::shared_ptr<TestControl> second = control({"Second"});
    std::shared_ptr<LandingList> list = std::make_shared<LandingList>();
    std::shared_ptr<FieldEditor> editor = std::make_shared<FieldEditor>();
};

TEST_F(FocusFollowing, InstalledOnceForTheDefaultCentre)
{
    auto& centre = platform::observation::NotificationCenter::defaultCenter();
    installAccessibilityFocusFollower();
    // The count is taken after the first installation because the default centre may already hold
    // other observers. The second installation must then add none.
    const auto observers = centre.observerCount();
    installAccessibilityFocusFollower();
    EXPECT_EQ(centre.observerCount(), observers);
    centre.post(focusMoved(second));
    // Posting alone is not enough: the observer hears on the main queue, so the queue has to run
    // before the results can be read.
    world.runUntilIdle();
    EXPECT_EQ(lastAccessibilityFocusedView(), second) << "heard on the main queue";
    EXPECT_EQ(window->firstResponder(), second);
}

TEST_F(FocusFollowing, TheLastFocusedViewIsTheElementsView)
{
    accessibilityFocusedElementDidChange(focusMoved(second));
    EXPECT_EQ(lastAccessibilityFocusedView(), second);
    accessibilityFocusedElementDidChange(focusMoved(first->cell().accessibilityObjectPointer()));
    EXPECT_EQ(lastAccessibilityFocusedView(), first) << "a cell gives its control";
    // The responder is remembered here so that the rows below can put it back and show that a
    // notification without an element leaves it alone.
    const auto responder = window->firstResponder();

    struct Row {
        const char* name;
        Notification notification;
    };
    const Row rows[] = {
        {"no user information", Notification{kWorkspaceAccessibilityFocusedElementDidChangeNotification, nullptr, Value()}},
        {"no dictionary", Notification{kWorkspaceAccessibilityFocusedElementDidChangeNotification, nullptr, Value("AXButton")}},
        {"no key", Notification{kWorkspaceAccessibilityFocusedElementDidChangeNotification, nullptr, Value(Dictionary{{"other", Value(1)}})}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The last view is set to the second control before the bad notification, so a null answer
        // afterwards proves that it was cleared. This step may also move the keyboard focus, which
        // is why the responder is restored next.
        accessibilityFocusedElementDidChange(focusMoved(second));
        window->makeFirstResponder(responder);
        accessibilityFocusedElementDidChange(row.notification);
        EXPECT_EQ(lastAccessibilityFocusedView(), nullptr);
        EXPECT_EQ(window->firstResponder(), responder) << "nothing else changes";
    }
    // This control is in no window and has one lasting owner, the local pointer. Once that is
    // reset the follower's weak reference has to read as null.
    auto gone = control();
    accessibilityFocusedElementDidChange(focusMoved(gone));
    gone.reset();
    EXPECT_EQ(lastAccessibilityFocusedView(), nullptr) << "held weakly";
}

TEST_F(FocusFollowing, WithVoiceOverOffOnlyTheLastViewAndTheLandingNote)
{
    MWSetVoiceOverActive(false);
    // The second control takes the keyboard focus first. If the follower moved it with VoiceOver
    // off, the last expectation would find the first control instead.
    ASSERT_TRUE(window->makeFirstResponder(second));
    accessibilityFocusedElementDidChange(focusMoved(list));
    EXPECT_EQ(lastAccessibilityFocusedView(), list);
    EXPECT_EQ(list->landings, 1);
    accessibilityFocusedElementDidChange(focusMoved(first));
    EXPECT_EQ(lastAccessibilityFocusedView(), first);
    EXPECT_EQ(window->firstResponder(), second);
}

TEST_F(FocusFollowing, TheKeyboardFocusStaysWhereItNeedNotMove)
{
    // Each row gives the responder before the move, the control VoiceOver lands on, whether a
    // programmatic focus is on record, and the responder expected afterwards.
    struct Row {
        const char* name;
        std::shared_ptr<View> responder;
        std::shared_ptr<TestControl> focused;
        bool holdFocus;
        std::shared_ptr<View> expected;
    };
    // The inner control lies in the first, so landing on the first leaves the inner one focused.
    // The editor edits the first, so it keeps the focus when VoiceOver lands there but loses it
    // when VoiceOver lands on the second.
    const Row rows[] = {
        {"moves to the target", second, first, false, first},
        {"already the target", first, first, false, first},
        {"already inside the target", inner, first, false, inner},
        {"the field editor edits the target", editor, first, false, editor},
        {"the field editor edits another", editor, second, false, second},
        {"a list holds the focus", inner, second, true, inner},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        editor->edited = first;
        ASSERT_TRUE(window->makeFirstResponder(row.responder));
        // The record names the first control, which contains the current responder. VoiceOver then
        // lands on the second, which would otherwise take the focus as in the opening row, so the
        // record is what holds it.
        if (row.holdFocus)
            QXProgrammaticFocus::record(first);
        accessibilityFocusedElementDidChange(focusMoved(row.focused));
        EXPECT_EQ(window->firstResponder(), row.expected);
        // The record is shared, not owned by this test. Left in place it would hold the focus in
        // whatever runs next.
        QXProgrammaticFocus::shared().view.reset();
    }
}

} // namespace
