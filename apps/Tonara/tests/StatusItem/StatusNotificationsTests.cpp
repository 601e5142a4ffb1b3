// StatusNotificationsTests: the notices under the menu-bar item: a row each with dividers on all but the first, rows
// kept when a middle notice goes, the first notice announced under VoiceOver, Escape dismissing them all without
// reaching the focused view, closing the popover dismissing them, and a row's action run after its dismissal.
#include "TNQXStatusItemModel.h"

#include "AXAnnounce.h"
#include "MWVoiceOver.h"
#include "StatusItemModelTesting.h"
#include "platform/AppKit/Event.h"

using namespace status_item_model_testing;
using platform::appkit::Event;
using platform::appkit::EventType;

namespace {

// The monitor is tested by key code, so modifiers, window and characters are left empty.
Event keyDown(uint16_t keyCode)
{
    return Event::keyEvent(EventType::KeyDown, CGPointMake(0, 0), 0, 0, 0, "", "", false, keyCode);
}

// Adds the notices' own helpers to the model fixture and puts back the process-wide state that its
// tests change.
class StatusNotificationsTest : public StatusItemModelTest {
protected:
    ~StatusNotificationsTest() override
    {
        // VoiceOver and the shell are static and outlast a test. A shell may also hold references
        // to a finished test's locals, so it has to be replaced before another model is made.
        MWSetVoiceOverActive(false);
        TNQXStatusItemModel::setShell({});
    }
    // Runs the queue before returning, so the model has already taken the notice in when the
    // caller looks at its rows. The notice is handed back for tests that change it later.
    std::shared_ptr<TNUserNotification> post(TNNotificationID id, std::string title, std::string message = "Message")
    {
        auto notice = TNUserNotification::create(id, std::move(title), "", std::move(message), 15);
        notifications->post(notice);
        world.runUntilIdle();
        return notice;
    }
    // Writes a row with a divider as its title followed by a bar, so that one comparison checks
    // order, texts and dividers together.
    std::vector<std::string> titles() const
    {
        std::vector<std::string> list;
        for (const auto& row : model->notificationItems())
            list.push_back(row->title() + (row->showsDivider() ? " |" : ""));
        return list;
    }
};

} // namespace

// Four notices are posted but three get rows, as the sample-rate one is not shown here. The rows
// stand in reverse order of posting, so the last one shown, "First", is on top and has no divider.
TEST_F(StatusNotificationsTest, EachNoticeHasARowAndRowsStayWhenAMiddleOneGoes)
{
    makeModel();
    EXPECT_FALSE(model->notificationsPresented());
    post(TNNotificationID::preferredOutputDevice, "Third");
    post(TNNotificationID::preferredInputDevice, "Second");
    post(TNNotificationID::hiddenDevicePrevented, "First");
    post(TNNotificationID::sampleRateChanged, "Not essential");
    // Newest first; a divider above every row but the first.
    EXPECT_EQ(titles(), (std::vector<std::string> {"First", "Second |", "Third |"}));
    EXPECT_TRUE(model->notificationsPresented());
    EXPECT_TRUE(model->escapeMonitorInstalled());
    for (const auto& row : model->notificationItems()) {
        EXPECT_TRUE(row->container()->presented()) << row->title();
        EXPECT_EQ(row->superModel().get(), model.get());
    }
    // Kept to compare identity later. Equal titles alone would not tell a kept row from one built
    // anew, and a rebuilt row would lose its state, such as being hovered.
    const auto first = model->notificationItems()[0];
    const auto third = model->notificationItems()[2];

    // "Third" moves from index 2 to 1 and keeps its divider, because it is still not the first.
    model->notificationItems()[1]->dismiss();
    world.runUntilIdle();
    EXPECT_EQ(titles(), (std::vector<std::string> {"First", "Third |"}));
    EXPECT_EQ(model->notificationItems()[0], first) << "the same row models";
    EXPECT_EQ(model->notificationItems()[1], third);

    first->dismiss();
    third->dismiss();
    world.runUntilIdle();
    EXPECT_TRUE(model->notificationItems().empty() || !model->notificationsPresented());
    EXPECT_FALSE(model->notificationsPresented()) << "the last notice gone closes the popover";
    EXPECT_FALSE(model->escapeMonitorInstalled());
}

// The notice is posted before the model exists, so the model finds it on being made, sees that the
// item is not ready and hands its work to the shell instead of showing rows.
TEST_F(StatusNotificationsTest, NoticesWaitForTheStatusItem)
{
    bool ready = false;
    std::vector<std::function<void()>> held;
    TNQXStatusItemModel::setShell({[&] { return ready; }, [&](std::function<void()> work) { held.push_back(std::move(work)); }, {}});
    post(TNNotificationID::preferredOutputDevice, "Early");
    makeModel();
    EXPECT_TRUE(model->notificationItems().empty()) << "nothing before the item is on screen";
    ASSERT_EQ(held.size(), 1u);
    ready = true;
    // The rows are there as soon as the held work returns, with no further turn of the queue.
    held.front()();
    EXPECT_EQ(titles(), (std::vector<std::string> {"Early"}));
}

// The announcement belongs to the popover's opening. The first notice opens it and is spoken as
// title, full stop and message, while the second joins a popover already up and stays silent.
TEST_F(StatusNotificationsTest, UnderVoiceOverTheFirstNoticeIsAnnouncedOnce)
{
    MWSetVoiceOverActive(true);
    // The recorder is static, so announcements from earlier tests would otherwise be counted here.
    AXAnnouncementRecorder::clear();
    makeModel();
    post(TNNotificationID::maxVolumeLimit, "Volume limited", "Speakers are held at 80%.");
    post(TNNotificationID::globalLockSetting, "Locked");
    const auto spoken = AXAnnouncementRecorder::announcements();
    ASSERT_EQ(spoken.size(), 1u) << "a notice arriving while the popover is up is not announced";
    EXPECT_EQ(spoken[0].text, "Volume limited. Speakers are held at 80%.");
}

// passLocalMonitors answers true when the event goes on to the focused view and false when a
// monitor took it.
TEST_F(StatusNotificationsTest, EscapeDismissesEveryNoticeAndIsSwallowed)
{
    makeModel();
    const auto one = post(TNNotificationID::preferredOutputDevice, "One");
    post(TNNotificationID::preferredSFXDevice, "Two");
    // A copy of the list, so the rows can still be examined after the model has dropped them.
    const auto rows = model->notificationItems();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(Event::passLocalMonitors(keyDown(0))) << "another key passes";
    EXPECT_FALSE(rows[0]->container()->dismissed());
    // The notices are dismissed within this call, which is why they are checked before the queue
    // runs. The popover itself closes only after the queue has run.
    EXPECT_FALSE(Event::passLocalMonitors(keyDown(TNQXStatusItemModel::kEscapeKeyCode))) << "Escape never reaches the focused view";
    for (const auto& row : rows)
        EXPECT_TRUE(row->container()->dismissed()) << row->title();
    world.runUntilIdle();
    EXPECT_FALSE(model->notificationsPresented());
    EXPECT_TRUE(Event::passLocalMonitors(keyDown(TNQXStatusItemModel::kEscapeKeyCode))) << "the monitor is gone with the popover";
}

// Closing and dismissing work in both directions: the last notice gone closes the popover, and
// closing the popover by hand dismisses what it held, at once and without a turn of the queue.
TEST_F(StatusNotificationsTest, ClosingThePopoverDismissesEveryNotice)
{
    makeModel();
    post(TNNotificationID::preferredOutputDevice, "One");
    post(TNNotificationID::bluetoothOutputOnly, "Two");
    const auto rows = model->notificationItems();
    model->setNotificationsPresented(false);
    for (const auto& row : rows)
        EXPECT_TRUE(row->container()->dismissed()) << row->title();
    EXPECT_FALSE(model->notificationsPresented());
    EXPECT_FALSE(model->escapeMonitorInstalled());
    // The Escape monitor follows the presented flag, so opening again installs it without a new
    // notice.
    model->setNotificationsPresented(true);
    EXPECT_TRUE(model->escapeMonitorInstalled());
    // The next call sets the value already held. It must not notify observers, who would otherwise
    // redo their work for nothing.
    const int before = counter.changes;
    model->setNotificationsPresented(true);
    EXPECT_EQ(counter.changes, before) << "the same value again changes nothing";
}

// The dismissal has to come first, so that an action which opens something else does not find its
// own notice still up.
TEST_F(StatusNotificationsTest, ActivatingARowDismissesItsNoticeBeforeTheAction)
{
    makeModel();
    auto notice = TNUserNotification::create(TNNotificationID::hogModeChanged, "Exclusive", "", "Taken", 15);
    std::vector<bool> dismissedWhenRun;
    // Records the state at the moment the action runs. A single true in the list shows both that
    // the notice was already dismissed and that the action ran once.
    notice->setPrimaryAction([&] {
        const auto& rows = model->notificationItems();
        dismissedWhenRun.push_back(!rows.empty() && rows[0]->container() && rows[0]->container()->dismissed());
    });
    notifications->post(notice);
    world.runUntilIdle();
    ASSERT_EQ(model->notificationItems().size(), 1u);
    const auto row = model->notificationItems()[0];
    row->activate();
    EXPECT_EQ(dismissedWhenRun, std::vector<bool> {true});
    world.runUntilIdle();

    int runs = 0;
    auto gone = TNUserNotification::create(TNNotificationID::hogModeChanged, "Gone", "", "", 15);
    gone->setPrimaryAction([&] { ++runs; });
    auto container = TNUserNotificationContainer::initWithNotification(gone);
    const auto orphaned = TNQXStatusNotificationRowModel::initWithContainer(container);
    EXPECT_EQ(orphaned->title(), "Gone");
    // The row does not keep its container alive. The notice itself is still held by the test, but
    // with the container gone the row has no way to reach it, so its action does not run.
    container = nullptr;
    orphaned->activate();
    orphaned->dismiss();
    EXPECT_EQ(runs, 0) << "a row whose notice is gone does nothing";
    // A row made from no container at all has an empty title and can still be activated without
    // effect.
    const auto orphan = TNQXStatusNotificationRowModel::initWithContainer(nullptr);
    orphan->activate();
    EXPECT_EQ(orphan->title(), "");
}

// Hover goes from the row to its container at once, but texts travel the other way only on a sync:
// the new title is read after syncFrom, and the message, which did not change, stays as it was.
TEST_F(StatusNotificationsTest, HoverPassesToTheNoticeAndTextsFollowIt)
{
    makeModel();
    auto notice = post(TNNotificationID::preferredOutputDevice, "Before", "Old");
    const auto row = model->notificationItems()[0];
    row->setHovered(true);
    EXPECT_TRUE(row->container()->mouseHover());
    row->setHovered(false);
    EXPECT_FALSE(row->container()->mouseHover());
    notice->setTitle("After");
    row->syncFrom(row->container());
    EXPECT_EQ(row->title(), "After");
    EXPECT_EQ(row->message(), "Old");
}
