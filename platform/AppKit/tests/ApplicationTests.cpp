// ApplicationTests: alerts recorded as shown, the scripted answer, termination through the delegate and the hook, the run, the buttons events
// carry and the window-server connection's properties.
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowServerConnection.h"

#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/testing/World.h"

#include <optional>

#include <gtest/gtest.h>

using namespace platform::appkit;

// Drives the process-wide Application with scripted answers, delegates and hooks, then reads back
// what it recorded. Application::shared() hands out the same object each time, so the tests that
// script alerts, termination or activity call reset() first, and state left behind by one would
// reach the next. Work that is put off, such as a sheet's answer or a window update, happens only
// when the test World runs the loop, which is why results are checked both before and after
// runUntilIdle(). Replacements put into the static hook slots also outlive a test unless they are
// restored under the name they were installed with.
TEST(Application, AlertsAreRecordedWithTheirTextsAndAnswerTheScriptedButton)
{
    platform::testing::World world;
    auto& application = Application::shared();
    application.reset();
    // The scripted answer is a button's index counted from 0, and it is not used up: 1 picks
    // "Wait" in the modal alert and "Cancel" in the sheet, so both return kFirstButtonReturn + 1.
    application.setAlertResponse(1);

    Alert modal;
    modal.setAlertStyle("critical");
    modal.setMessageText("Gone.");
    modal.setInformativeText("Tonara must now quit.");
    modal.addButton("Quit");
    modal.addButton("Wait");
    EXPECT_EQ(modal.runModal(), Alert::kFirstButtonReturn + 1);

    int sheetResponse = 0;
    Alert sheet;
    sheet.setMessageText("Sheet");
    sheet.addButton("OK");
    sheet.addButton("Cancel");
    // The handler writes to a local through a reference, so the loop has to run while
    // sheetResponse is still in scope.
    sheet.beginSheetModal([&](int response) { sheetResponse = response; });
    EXPECT_EQ(sheetResponse, 0) << "the sheet ends later";
    world.runUntilIdle();
    EXPECT_EQ(sheetResponse, Alert::kFirstButtonReturn + 1);

    // Records come in the order the alerts were shown. The second alert set neither style nor
    // informative text, so its row also pins the default style, "warning"; the last field tells a
    // sheet from a modal alert.
    const std::vector<AlertRecord> expected = {
        {"critical", "Gone.", "Tonara must now quit.", {"Quit", "Wait"}, false},
        {"warning", "Sheet", "", {"OK", "Cancel"}, true},
    };
    EXPECT_EQ(application.alerts(), expected);
}

TEST(Application, TerminateRunsTheHookOrExits)
{
    auto& application = Application::shared();
    application.reset();
    int hooked = 0;
    // With a hook set, terminate() calls it and returns, which lets the test go on and count.
    application.setTerminateHook([&] { ++hooked; });
    application.terminate();
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(application.terminateCount(), 1);
    // Without a hook terminate() really exits, with code 0. EXPECT_EXIT makes the call in a child
    // process, so the test program itself survives.
    application.setTerminateHook(nullptr);
    EXPECT_EXIT(application.terminate(), testing::ExitedWithCode(0), "");
    EXPECT_FALSE(Application::processName().empty());
}

// A delegate that answers as told and notes what it heard.
class RecordingDelegate : public ApplicationDelegate {
public:
    explicit RecordingDelegate(TerminateReply reply) : m_reply(reply) { }
    void applicationDidFinishLaunching() override
    {
        ++launched;
        // Stopping the loop here is what lets Application::run() return; a test that calls run()
        // with a delegate that never stops the loop would hang.
        platform::dispatch::RunLoop::main().stop();
    }
    TerminateReply applicationShouldTerminate() override
    {
        ++asked;
        return m_reply;
    }
    void applicationWillTerminate() override { ++willTerminate; }
    int launched = 0;
    int asked = 0;
    int willTerminate = 0;

private:
    TerminateReply m_reply;
};

TEST(Application, TheDelegatesAnswerDecidesWhetherTerminationEnds)
{
    struct Row {
        const char* name;
        TerminateReply reply;
        std::optional<bool> laterAnswer;   // Given after the request.
        // Checked against both the hook's count and the delegate's applicationWillTerminate count,
        // so the two must agree in each row.
        int ended;
        int cancelled;
    };
    // Later leaves both counts at 0 until a reply comes: true then ends the application, false
    // counts as a cancellation, and with no reply neither count moves.
    const Row rows[] = {
        {"now", TerminateReply::Now, std::nullopt, 1, 0},
        {"cancel", TerminateReply::Cancel, std::nullopt, 0, 1},
        {"later, then yes", TerminateReply::Later, true, 1, 0},
        {"later, then no", TerminateReply::Later, false, 0, 1},
        {"later, never answered", TerminateReply::Later, std::nullopt, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto& application = Application::shared();
        application.reset();
        int hooked = 0;
        // The hook refers to this pass's own counter, so it must not run after the pass is over;
        // each pass installs a new one.
        application.setTerminateHook([&] { ++hooked; });
        auto delegate = std::make_shared<RecordingDelegate>(row.reply);
        application.setDelegate(delegate);
        // A reply nobody waits for changes nothing.
        application.replyToApplicationShouldTerminate(true);
        application.terminate();
        // Only Now reaches the hook inside terminate(). For Later the count must still be 0 here,
        // even in the row that ends up at 1.
        EXPECT_EQ(hooked, 0 + (row.reply == TerminateReply::Now ? 1 : 0));
        if (row.laterAnswer) {
            // The first reply settles the request. The opposite one after it would show in the
            // counts if it were heard: after a yes, cancelled would become 1 instead of 0; after a
            // no, ended would become 1.
            application.replyToApplicationShouldTerminate(*row.laterAnswer);
            // Only one reply is awaited.
            application.replyToApplicationShouldTerminate(!*row.laterAnswer);
        }
        EXPECT_EQ(delegate->asked, 1);
        EXPECT_EQ(hooked, row.ended);
        EXPECT_EQ(delegate->willTerminate, row.ended) << "the delegate hears the end before the hook";
        EXPECT_EQ(application.cancelledTerminateCount(), row.cancelled);
        application.reset();
    }
}

TEST(Application, RunTellsTheDelegateOnceTheMainLoopRunsAndAProhibitedPolicyStays)
{
    platform::testing::World world;
    auto& application = Application::shared();
    application.reset();
    auto delegate = std::make_shared<RecordingDelegate>(TerminateReply::Now);
    application.setDelegate(delegate);
    EXPECT_EQ(delegate->launched, 0) << "not inside setDelegate";
    // The delegate stops the loop from inside it, so run() returning proves the launch notice came from the loop.
    EXPECT_EQ(application.run(), 0);
    EXPECT_EQ(delegate->launched, 1);

    // Prohibited cannot be left again by this call: asking for Regular returns false and the
    // policy stays as it was.
    EXPECT_TRUE(application.setActivationPolicy(ActivationPolicy::Prohibited));
    EXPECT_FALSE(application.setActivationPolicy(ActivationPolicy::Regular));
    EXPECT_EQ(application.activationPolicy(), ActivationPolicy::Prohibited);
    // Resetting lets go of the delegate, so this test's delegate is not asked or told anything by
    // later tests.
    application.reset();
    EXPECT_EQ(application.delegate(), nullptr);
}

TEST(Application, IsActiveAnswersThroughItsSlotWhichAnInstallerReplacesOnce)
{
    auto& application = Application::shared();
    application.reset();
    auto& slot = Application::isActiveHook();
    EXPECT_FALSE(application.isActive());
    bool remoteHostActive = true;
    // A replacement receives the behaviour it replaces as its first argument. Calling
    // previous(app) first keeps the platform's answer, and the flag can only add to it.
    EXPECT_TRUE(slot.install("remote host", [&](const auto& previous, const Application& app) {
        return previous(app) || remoteHostActive;
    }));
    // The name is already taken, so this install is refused. Had it gone in, isActive() would
    // answer false below whatever the flag says.
    EXPECT_FALSE(slot.install("remote host", [](const auto&, const Application&) { return false; }));
    EXPECT_TRUE(application.isActive()) << "a host window active for us counts";
    remoteHostActive = false;
    EXPECT_FALSE(application.isActive());
    // The flag is false by now, so a true answer can only have come through previous(app).
    application.activateIgnoringOtherApps(true);
    EXPECT_TRUE(application.isActive()) << "the platform's own answer is still reached";
    // The replacement refers to the local remoteHostActive, so it must be out of the slot before
    // this test returns.
    EXPECT_TRUE(slot.restore("remote host"));
    application.reset();
}

TEST(Application, AMouseEventCarriesTheButtonOfItsTypeAndTheMemberCanBeReplaced)
{
    struct Row {
        EventType type;
        int carried;
    };
    // The button follows from the type alone: left is 0, right is 1, other is 2. A plain move has
    // no button of its own and also gives 0.
    const Row rows[] = {
        {EventType::LeftMouseDown, 0}, {EventType::LeftMouseDragged, 0}, {EventType::RightMouseDown, 1},
        {EventType::RightMouseUp, 1}, {EventType::RightMouseDragged, 1}, {EventType::OtherMouseDown, 2},
        {EventType::OtherMouseUp, 2}, {EventType::OtherMouseDragged, 2}, {EventType::MouseMoved, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.type));
        EXPECT_EQ(Event::mouseEvent(row.type, {}, 0, 0, 0, 1, 0).buttonNumber(), row.carried);
    }
    Event fourth = Event::mouseEvent(EventType::OtherMouseDown, {}, 0, 0, 0, 1, 0);
    // An explicit button wins over the number implied by the type, which would be 2 here.
    fourth.button = 4;
    EXPECT_EQ(fourth.buttonNumber(), 4);
    auto& slot = Event::buttonNumberHook();
    // The replacement acts on what buttonNumber() returns and leaves the event alone: 4 + 10 gives
    // 14, and after the restore the same event answers 4 again.
    ASSERT_TRUE(slot.install("test", [](const auto& previous, const Event& event) { return previous(event) + 10; }));
    EXPECT_EQ(fourth.buttonNumber(), 14);
    EXPECT_TRUE(slot.restore("test"));
    EXPECT_EQ(fourth.buttonNumber(), 4);
}

TEST(Application, OnlyTheProcesssOwnConnectionTakesProperties)
{
    // Properties stay between tests, so they are cleared here for a known start and again at the
    // end for whoever comes next.
    resetConnectionPropertiesForTesting();
    const ConnectionID own = mainConnectionID();
    EXPECT_EQ(connectionProperty(own, "SetsCursorInBackground"), std::nullopt);
    // The first two arguments must both be the process's own connection. Each of these two calls
    // gets one of them wrong, returns 1000 and stores nothing, as the lookup after them confirms;
    // the accepted call returns 0.
    EXPECT_EQ(setConnectionProperty(own + 1, own, "SetsCursorInBackground", platform::foundation::Value(true)), 1000);
    EXPECT_EQ(setConnectionProperty(own, own + 1, "SetsCursorInBackground", platform::foundation::Value(true)), 1000);
    EXPECT_EQ(connectionProperty(own, "SetsCursorInBackground"), std::nullopt);
    EXPECT_EQ(setConnectionProperty(own, own, "SetsCursorInBackground", platform::foundation::Value(true)), 0);
    EXPECT_EQ(connectionProperty(own, "SetsCursorInBackground"), std::optional(platform::foundation::Value(true)));
    resetConnectionPropertiesForTesting();
}

namespace {

class UpdateCounting : public Window {
public:
    using Window::Window;
    void update() override
    {
        ++updates;
        if (askAgain) {
            // Cleared before asking, so one update asks for just one more. Otherwise each update
            // would ask for the next without end.
            askAgain = false;
            Application::shared().setWindowsNeedUpdate(true);
        }
    }
    int updates = 0;
    bool askAgain = false;
};

} // namespace

// Windows are updated once when the run loop's pass ends, however often it
// was asked for; cleared before that, nothing; asked during an update, once more.
TEST(Application, WindowsNeedingAnUpdateAreUpdatedOnceAtTheEndOfThePass)
{
    platform::testing::World world;
    auto& application = Application::shared();
    auto window = Window::create<UpdateCounting>(CGRectMake(0, 0, 100, 100));
    application.setWindowsNeedUpdate(true);
    application.setWindowsNeedUpdate(true);
    EXPECT_EQ(window->updates, 0) << "not at once";
    world.runUntilIdle();
    EXPECT_EQ(window->updates, 1);
    EXPECT_FALSE(application.windowsNeedUpdate());

    application.setWindowsNeedUpdate(true);
    // Passing false withdraws the request made on the line before, so the count stays at 1.
    application.setWindowsNeedUpdate(false);
    world.runUntilIdle();
    EXPECT_EQ(window->updates, 1) << "cleared before the pass ended";

    window->askAgain = true;
    application.setWindowsNeedUpdate(true);
    // A request made during an update waits for another run of the loop instead of being served in
    // this one: the count goes from 1 to 2 here and to 3 only after the second runUntilIdle().
    world.runUntilIdle();
    EXPECT_EQ(window->updates, 2);
    EXPECT_TRUE(application.windowsNeedUpdate()) << "asked again during the update";
    world.runUntilIdle();
    EXPECT_EQ(window->updates, 3) << "at the next pass";
}
