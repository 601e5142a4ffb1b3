// TNVoiceOverTests: announcements and their subject, the VoiceOver state, and the return of the focus after an alert.
#include "TNVoiceOver.h"

#include <gtest/gtest.h>

#include "MWVoiceOver.h"
#include "VoiceOverEnvironment.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using platform::appkit::AccessibilityNotifications;
using platform::appkit::Application;
using platform::appkit::View;
using platform::appkit::Window;

namespace {

// A view that agrees to become first responder, so the window can give the focus back to it.
class FocusableView : public View {
public:
    using View::View;
    bool acceptsFirstResponder() const override { return true; }
};

// VoiceOver's state, the application and the posted notices are shared by the whole process. They
// are cleared on both sides of a test, so a notice counted in one test cannot come from another.
class VoiceOverTest : public ::testing::Test {
protected:
    VoiceOverTest()
    {
        Application::shared().reset();
        AccessibilityNotifications::reset();
    }
    ~VoiceOverTest() override
    {
        MWSetVoiceOverActive(false);
        // Replaces the functions a derived fixture may have installed. They capture that fixture,
        // whose members are already destroyed when this destructor runs, so they have to go before
        // the remaining work is run.
        VoiceOverEnvironment::shared() = VoiceOverEnvironment();
        for (const auto& window : platform::appkit::applicationWindows())
            window->close();
        Application::shared().reset();
        // Work still queued may post notices, so it is drained first and the list of notices is
        // cleared last.
        world.runUntilIdle();
        AccessibilityNotifications::reset();
    }

    // Reduces the notices to their names in the order of posting, for tests that care about the
    // sequence and not the contents.
    static std::vector<std::string> postedNames()
    {
        std::vector<std::string> names;
        for (const auto& notice : AccessibilityNotifications::posted())
            names.push_back(notice.name);
        return names;
    }

    platform::testing::World world;
};

TEST_F(VoiceOverTest, AnAnnouncementIsPostedAfterItsDelayOnlyWhenVoiceOverRuns)
{
    // Made while VoiceOver is off and followed at once by switching it on, so a check made only
    // when the delay ends would let this announcement through.
    TNAnnounceForVoiceOver("Muted", platform::appkit::kAccessibilityPriorityHigh, 0.5);
    MWSetVoiceOverActive(true);
    TNAnnounceForVoiceOver("", platform::appkit::kAccessibilityPriorityHigh, 0.5);
    // One second is well past both delays of 0.5, so an empty list means dropped and not merely
    // pending.
    world.advance(1s);
    EXPECT_TRUE(AccessibilityNotifications::posted().empty()) << "VoiceOver off at the call, or nothing to say";

    TNAnnounceForVoiceOver("Muted “Music”", platform::appkit::kAccessibilityPriorityMedium, 0.5);
    // The reverse of the first case: VoiceOver goes off during the delay, and the announcement
    // must still arrive.
    MWSetVoiceOverActive(false);
    // 499 ms and then 1 ms reach the delay of 0.5 seconds exactly, which pins the moment of
    // posting from both sides.
    world.advance(499ms);
    EXPECT_TRUE(AccessibilityNotifications::posted().empty());
    world.advance(1ms);
    const auto posted = AccessibilityNotifications::posted();
    ASSERT_EQ(posted.size(), 1u) << "decided at the call, not at the delay's end";
    EXPECT_TRUE(posted[0].element.isApplication());
    EXPECT_EQ(posted[0].name, platform::appkit::kAccessibilityAnnouncementRequestedNotification);
    EXPECT_EQ(std::get<std::string>(posted[0].userInfo.at(platform::appkit::kAccessibilityAnnouncementKey)), "Muted “Music”");
    EXPECT_EQ(std::get<int64_t>(posted[0].userInfo.at(platform::appkit::kAccessibilityPriorityKey)), platform::appkit::kAccessibilityPriorityMedium);
}

TEST_F(VoiceOverTest, TheSubjectIsTheOneNameOrACount)
{
    struct Row {
        std::vector<std::string> names;
        const char* subject;
    };
    // Only a list of exactly one is named. Three names give "3 apps", and an empty list is counted
    // in the same way as "0 apps".
    const Row rows[] = {
        {{"Music"}, "Music"},
        {{"Music", "Radio", "Mail"}, "3 apps"},
        {{}, "0 apps"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.subject);
        EXPECT_EQ(TNAnnouncementSubject(row.names, "apps"), row.subject);
    }
}

TEST_F(VoiceOverTest, TheStateFollowsTheDisplayOptionsNoticeOnceItSettles)
{
    auto state = TNVoiceOverState::make();
    EXPECT_FALSE(state->active.get());
    int changes = 0;
    // A new subscriber is first sent the current value. It is dropped, so the counter holds real
    // changes only.
    auto token = state->active.publisher().dropFirst().sink([&](const bool&) { ++changes; });
    MWSetVoiceOverActive(true);
    // The first notice comes at 0 ms and the second at 50 ms, and each starts the wait of 100 ms
    // anew. At 149 ms the state is still false, at 150 ms it is true; counted from the first
    // notice it would have changed at 100 ms.
    platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(true, false);
    world.advance(50ms);
    platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
    world.advance(99ms);
    EXPECT_FALSE(state->active.get()) << "settling";
    world.advance(1ms);
    EXPECT_TRUE(state->active.get());
    // VoiceOver is still on, so this notice leads to a fresh look at the state but not to a second
    // change.
    platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(true, false);
    world.advance(1s);
    EXPECT_EQ(changes, 1) << "an unchanged state sends nothing";
}

// A focused control in a window's content view, inside a row showing `rowModel`.
class FocusRestorerTest : public VoiceOverTest {
protected:
    // The members below are built before this body runs, so the window and the control exist when
    // they are joined.
    FocusRestorerTest()
    {
        window->contentView()->addSubview(control);
        window->makeKeyAndOrderFront();
        // Both functions read the members when they are called. A test that assigns another
        // rowModel thereby changes what the row appears to show, without installing anything
        // again.
        VoiceOverEnvironment::shared().lastFocusedView = [this] { return control; };
        VoiceOverEnvironment::shared().enclosingRowModel = [this](const View&) { return rowModel; };
        MWSetVoiceOverActive(true);
    }

    std::shared_ptr<Window> window = Window::create(CGRectMake(0, 0, 300, 200));
    std::shared_ptr<View> control = std::make_shared<FocusableView>(CGRectMake(0, 0, 20, 20));
    // Held as a pointer to const void, so models are told apart by identity and not by the number
    // inside.
    std::shared_ptr<const void> rowModel = std::make_shared<int>(1);
};

TEST_F(FocusRestorerTest, TheFocusReturnsToTheControlAfterTheAlert)
{
    // Created while the control counts as the last focused view, as it would be before an alert
    // opens. Calling it afterwards only starts the return, which takes place 300 ms later.
    std::optional<TNVoiceOverFocusRestorer> restorer = makeVoiceOverFocusRestorer();
    ASSERT_TRUE(restorer);
    (void)window->makeFirstResponder(nullptr);
    (*restorer)();
    world.advance(299ms);
    EXPECT_TRUE(AccessibilityNotifications::posted().empty());
    world.advance(1ms);
    // The first responder was cleared before the restorer was called, so finding the control here
    // shows that the focus was really moved back.
    EXPECT_EQ(window->firstResponder(), control);
    // The order matters: the change of the focused element is announced before the change of
    // layout.
    EXPECT_EQ(postedNames(), (std::vector<std::string>{platform::appkit::kAccessibilityFocusedUIElementChangedNotification,
                                 platform::appkit::kAccessibilityLayoutChangedNotification}));
}

TEST_F(FocusRestorerTest, NothingIsRestoredForAControlThatMovedOrARowShowingAnotherModel)
{
    struct Row {
        const char* name;
        // Runs after the restorer has been created and before it is called, the span in which an
        // alert would be open.
        std::function<void()> change;
    };
    const Row rows[] = {
        {"removed from its window", [&] { control->removeFromSuperview(); }},
        {"its row shows another model", [&] { rowModel = std::make_shared<int>(2); }},
        {"hidden", [&] { control->setHidden(true); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AccessibilityNotifications::reset();
        // Undoes what the previous row did: the control is back in the window, visible, and in a
        // row with a model of its own. Without this a later row could pass because of an earlier
        // row's change.
        window->contentView()->addSubview(control);
        control->setHidden(false);
        rowModel = std::make_shared<int>(1);
        std::optional<TNVoiceOverFocusRestorer> restorer = makeVoiceOverFocusRestorer();
        ASSERT_TRUE(restorer);
        row.change();
        (*restorer)();
        // Far beyond the 300 ms after which a restore would have posted, so silence here means
        // that nothing was restored.
        world.advance(1s);
        EXPECT_TRUE(AccessibilityNotifications::posted().empty());
    }
}

TEST_F(FocusRestorerTest, NoRestorerWithoutVoiceOverOrOutsideAWindow)
{
    MWSetVoiceOverActive(false);
    EXPECT_FALSE(makeVoiceOverFocusRestorer());
    // Switched on again so that the second refusal can come only from the control having no
    // window.
    MWSetVoiceOverActive(true);
    control->removeFromSuperview();
    EXPECT_FALSE(makeVoiceOverFocusRestorer());
}

} // namespace
