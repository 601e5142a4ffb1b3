// ModalEventTests: the event queue taken by mask, local monitors that swallow or change events, delivery to the
// window's views and first responder, first clicks and preventWindowOrdering, and modal runs and sessions with a
// sheet, stopped and aborted, on the virtual clock.
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using namespace platform::appkit;
using namespace std::chrono_literals;

namespace {

// A view that records the events it is sent, and whether it takes first clicks and keys.
class RecordingView : public View {
public:
    // The log is held by reference, so several views can write to one list and the order between
    // them shows; it has to outlive the views.
    RecordingView(CGRect frame, std::vector<std::string>& log, std::string name)
        : View(frame), m_log(log), m_name(std::move(name))
    {
    }
    void mouseDown(const Event&) override
    {
        // Logged before the request below, so a click that leaves the windows alone is still seen
        // to have arrived.
        m_log.push_back(m_name + " mouseDown");
        // The request is made while the click is being handled, so that it applies to this very
        // click.
        if (preventsOrdering)
            Application::shared().preventWindowOrdering();
    }
    void keyDown(const Event& event) override { m_log.push_back(m_name + " keyDown " + event.characters); }
    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse(const Event*) const override { return firstMouse; }
    bool firstMouse = false;
    bool preventsOrdering = false;

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

class Events : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the log and the virtual clock still
    // exist while the windows close. The application is shared between tests, so windows left open
    // would be met by the next one; the last call drains what the closing queued.
    void TearDown() override
    {
        for (const auto& window : applicationWindows())
            window->close();
        world.runUntilIdle();
    }
    // The window's number ties the click to its window: the modal test sends the same point (10,
    // 10) to the document and to the sheet, and only the number tells them apart.
    static Event click(const std::shared_ptr<Window>& window, CGPoint at)
    {
        return Event::mouseEvent(EventType::LeftMouseDown, at, 0, 0, window->windowNumber(), 1, 1);
    }
    // The key code is the same for every character, so tests and monitors can tell keys apart by
    // their characters only. With the default window number 0 the event names no window, and it
    // goes to the one that takes keys at that moment.
    static Event key(const std::string& characters, uint32_t windowNumber = 0, EventModifierFlags flags = 0)
    {
        return Event::keyEvent(EventType::KeyDown, CGPointZero, flags, 0, windowNumber, characters, characters, false, kVK_ANSI_A);
    }

    platform::testing::World world;
    std::vector<std::string> log;
};

} // namespace

TEST_F(Events, TheQueueIsTakenByMaskAndPeekingLeavesTheEvent)
{
    auto& application = Application::shared();
    application.postEvent(key("a"));
    application.postEvent(Event::otherEvent(EventType::ApplicationDefined, CGPointZero, 0, 0, 0, 3, 11, 12));
    // The last argument puts the event at the front, so the queue now holds "first", "a" and the
    // application-defined event, in that order.
    application.postEvent(key("first"), true);
    // The mask passes over the two key events ahead of the match, and false leaves the match in
    // the queue, to be taken further down.
    auto peeked = application.nextEventMatchingMask(kEventMaskApplicationDefined, std::nullopt, false);
    ASSERT_TRUE(peeked);
    EXPECT_EQ(peeked->data1, 11);
    EXPECT_EQ(application.nextEventMatchingMask(kEventMaskKeyDown, std::nullopt)->characters, "first");
    EXPECT_EQ(application.nextEventMatchingMask(kEventMaskKeyDown, std::nullopt)->characters, "a");
    // Without a time to wait the call returns at once, and empty, though an event of another type
    // is still queued.
    EXPECT_FALSE(application.nextEventMatchingMask(kEventMaskKeyDown, std::nullopt));
    EXPECT_EQ(application.nextEventMatchingMask(kEventMaskApplicationDefined, std::nullopt)->subtype, 3) << "peeking left it";

    // A wait: an event posted 200 ms later is taken, on the virtual clock.
    platform::dispatch::Queue::main()->after(200ms, [&] { application.postEvent(key("late")); });
    const auto start = platform::dispatch::MonotonicClock::now();
    // The limit is 1 s but the wait ends as soon as a match arrives, so exactly 200 ms pass on the
    // virtual clock.
    auto late = application.nextEventMatchingMask(kEventMaskKeyDown, 1s);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->characters, "late");
    EXPECT_EQ(platform::dispatch::MonotonicClock::now() - start, 200ms);
    EXPECT_FALSE(application.nextEventMatchingMask(kEventMaskKeyDown, 300ms)) << "nothing comes: the wait ends at its time";
}

TEST_F(Events, LocalMonitorsSwallowOrChangeEventsBeforeTheFirstResponder)
{
    auto window = Window::create(CGRectMake(0, 0, 100, 100));
    auto field = std::make_shared<RecordingView>(CGRectMake(0, 0, 100, 100), log, "field");
    window->contentView()->addSubview(field);
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(window->makeFirstResponder(field));

    // A monitor that returns nothing ends the event's way there, and one that returns an event
    // passes that one on. Here "x" is stopped and every other key goes through unchanged.
    auto swallow = Event::addLocalMonitorForEventsMatchingMask(kEventMaskKeyDown, [](const Event& event) -> std::optional<Event> {
        if (event.characters == "x")
            return std::nullopt;
        return event;
    });
    // Returns a changed copy for "b" alone, so the view logs "B" while "x" and "c" are left as
    // they came.
    auto upper = Event::addLocalMonitorForEventsMatchingMask(kEventMaskKeyDown, [](const Event& event) -> std::optional<Event> {
        Event changed = event;
        changed.characters = "B";
        return event.characters == "b" ? changed : event;
    });
    // Starts empty, so a monitor that never ran can be told from one that ran and found no current
    // event, which writes "none".
    std::optional<std::string> current;
    auto watch = Event::addLocalMonitorForEventsMatchingMask(kEventMaskKeyDown, [&](const Event& event) -> std::optional<Event> {
        current = Application::shared().currentEvent() ? Application::shared().currentEvent()->characters : "none";
        return event;
    });
    auto& application = Application::shared();
    application.sendEvent(key("x"));
    application.sendEvent(key("b"));
    // The two sendEvent calls have delivered by the time they return, whereas this one only
    // queues; hence the log is checked both before and after the world runs.
    application.postEvent(key("c"));
    EXPECT_EQ(log, (std::vector<std::string> {"field keyDown B"})) << "the queue is sent at the main queue's next turn";
    world.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string> {"field keyDown B", "field keyDown c"}));
    EXPECT_EQ(current, "none") << "monitors run before the event becomes the current one";
    EXPECT_FALSE(application.currentEvent());

    Event::removeMonitor(swallow);
    // The same key that was stopped above now arrives, and the remaining monitors do not alter it
    // since it is not "b".
    application.sendEvent(key("x"));
    EXPECT_EQ(log.back(), "field keyDown x");
}

TEST_F(Events, AFirstClickOnlyBringsTheWindowForwardUnlessTheViewTakesIt)
{
    auto back = Window::create(CGRectMake(0, 0, 100, 100));
    auto front = Window::create(CGRectMake(200, 0, 100, 100));
    auto plain = std::make_shared<RecordingView>(CGRectMake(0, 0, 50, 50), log, "plain");
    auto eager = std::make_shared<RecordingView>(CGRectMake(50, 0, 50, 50), log, "eager");
    eager->firstMouse = true;
    back->contentView()->addSubview(plain);
    back->contentView()->addSubview(eager);
    back->orderFront();
    front->makeKeyAndOrderFront();
    auto& application = Application::shared();

    // The back window is not key yet and the plain view refuses first clicks, so the view hears
    // nothing.
    application.sendEvent(click(back, CGPointMake(10, 10)));
    EXPECT_TRUE(log.empty()) << "the click went to bringing the window forward";
    EXPECT_TRUE(back->isKeyWindow());
    // The same click again: the window is key by now, so this one is no first click and reaches
    // the view.
    application.sendEvent(click(back, CGPointMake(10, 10)));
    EXPECT_EQ(log, (std::vector<std::string> {"plain mouseDown"}));

    // Makes the front window key again, so that the next click on the back window is once more a
    // first click.
    front->makeKeyAndOrderFront();
    log.clear();
    eager->preventsOrdering = true;
    // x = 60 lies in the eager view, which covers 50 to 100; the plain view ends at 50.
    application.sendEvent(click(back, CGPointMake(60, 10)));
    EXPECT_EQ(log, (std::vector<std::string> {"eager mouseDown"}));
    EXPECT_TRUE(front->isKeyWindow()) << "the view asked that its click leave the windows as they were";
    EXPECT_EQ(orderedWindows().front(), front);
}

TEST_F(Events, AModalRunTakesOnlyItsWindowsEventsAndEndsStoppedOrAborted)
{
    auto& application = Application::shared();
    auto document = Window::create(CGRectMake(0, 0, 300, 300));
    auto dialog = Window::create(CGRectMake(0, 0, 200, 200));
    auto sheet = Window::create(CGRectMake(0, 0, 100, 50), kWindowStyleMaskBorderless);
    auto inDocument = std::make_shared<RecordingView>(CGRectMake(0, 0, 300, 300), log, "document");
    auto inSheet = std::make_shared<RecordingView>(CGRectMake(0, 0, 100, 50), log, "sheet");
    document->contentView()->addSubview(inDocument);
    sheet->contentView()->addSubview(inSheet);
    document->makeKeyAndOrderFront();

    std::vector<std::shared_ptr<Window>> modalWindows;
    // Reads the window back from the application at each change, so the list shows the value an
    // observer meets: the dialog at the start of a run and null at its end.
    auto token = application.observe("modalWindow", platform::observation::Observable::New,
        [&](const platform::observation::Observable::Change&) { modalWindows.push_back(application.modalWindow()); });

    // One way to end a modal run and the answer that runModalForWindow() must then give.
    struct Row {
        const char* what;
        std::function<void()> end;
        ModalResponse response;
    };
    const Row rows[] = {
        {"stopped", [&] { application.stopModal(); }, kModalResponseStop},
        {"stopped with a code", [&] { application.stopModalWithCode(1001); }, 1001},
        {"aborted", [&] { application.abortModal(); }, kModalResponseAbort},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        log.clear();
        modalWindows.clear();
        auto& queue = *platform::dispatch::Queue::main();
        // Both blocks are queued before the run because runModalForWindow() does not return until
        // something ends it; they run inside it, at 100 ms and 200 ms.
        queue.after(100ms, [&] {
            dialog->beginSheet(sheet);
            application.sendEvent(click(document, CGPointMake(10, 10)));   // Outside the modal window: dropped.
            application.sendEvent(click(sheet, CGPointMake(10, 10)));      // On the dialog's sheet: admitted.
        });
        queue.after(200ms, [&] {
            // The sheet is ended before the run, so the next row can begin the same sheet on the
            // same dialog again.
            dialog->endSheet(sheet);
            row.end();
        });
        const auto start = platform::dispatch::MonotonicClock::now();
        EXPECT_EQ(application.runModalForWindow(dialog), row.response);
        // The run returns at the virtual moment it is stopped, with no further wait.
        EXPECT_EQ(platform::dispatch::MonotonicClock::now() - start, 200ms);
        EXPECT_EQ(log, (std::vector<std::string> {"sheet mouseDown"})) << "a sheet on the key modal window is key itself";
        // Exactly two changes: the window is set once and cleared once, whichever way the run
        // ended.
        EXPECT_EQ(modalWindows, (std::vector<std::shared_ptr<Window>> {dialog, nullptr}));
        EXPECT_EQ(application.modalWindow(), nullptr);
        // Drains what is left, so no late work of this row falls into the next one.
        world.runUntilIdle();
    }

    // A session run step by step answers "continue" until it is stopped.
    auto session = application.beginModalSessionForWindow(dialog);
    EXPECT_EQ(application.runModalSession(session), kModalResponseContinue);
    application.sendEvent(click(document, CGPointMake(10, 10)));
    // Queued and not called directly, so the abort happens within the next step, which runs the
    // main queue and answers with it.
    platform::dispatch::Queue::main()->async([&] { application.abortModal(); });
    EXPECT_EQ(application.runModalSession(session), kModalResponseAbort);
    // The abort answer does not take the place of this call: the session is ended explicitly in
    // either case.
    application.endModalSession(session);
    // Two clicks, because the first may be spent on bringing the document forward, as its view
    // refuses first clicks; the second is the one sure to be logged.
    application.sendEvent(click(document, CGPointMake(10, 10)));
    application.sendEvent(click(document, CGPointMake(10, 10)));
    EXPECT_EQ(log.back(), "document mouseDown") << "after the session the document takes clicks again";
}

TEST_F(Events, PostedEventsAreSentOnceInTheFirstModeToRunAndNoDeliveryStaysQueued)
{
    using platform::dispatch::RunLoop;
    auto& application = Application::shared();
    auto document = Window::create(CGRectMake(0, 0, 300, 300));
    auto dialog = Window::create(CGRectMake(0, 0, 200, 200));
    auto inDocument = std::make_shared<RecordingView>(CGRectMake(0, 0, 300, 300), log, "document");
    auto inDialog = std::make_shared<RecordingView>(CGRectMake(0, 0, 200, 200), log, "dialog");
    document->contentView()->addSubview(inDocument);
    dialog->contentView()->addSubview(inDialog);
    ASSERT_TRUE(dialog->makeFirstResponder(inDialog));

    // A way of running the posted keys and the log it must leave. The receiver's name in the log
    // tells which window had the keys at delivery.
    struct Row {
        const char* what;
        std::function<void()> run;   // Posts "a" and "b" and sends what it sends.
        std::vector<std::string> sent;
    };
    auto& queue = *platform::dispatch::Queue::main();
    const Row rows[] = {
        {"no modal run, batch after batch",
            [&] {
                // The world runs dry between the two posts, so the second needs a delivery of its
                // own and cannot ride on the first.
                for (const char* characters : {"a", "b"}) {
                    application.postEvent(key(characters));
                    world.runUntilIdle();
                }
            },
            {"document keyDown a", "document keyDown b"}},
        {"one posted before a modal run, one during it",
            [&] {
                // Posted while the document is key, but the modal run starts before the main queue
                // gets a turn, so the dialog receives it.
                application.postEvent(key("a"));
                queue.after(100ms, [&] { application.postEvent(key("b")); });
                queue.after(200ms, [&] { application.stopModal(); });
                application.runModalForWindow(dialog);
                // Checked before the loop below drains the world, since a delivery that came only
                // after the run would otherwise pass unseen.
                EXPECT_EQ(log.size(), 2u) << "both are sent within the modal run";
            },
            {"dialog keyDown a", "dialog keyDown b"}},
        {"a session run step by step",
            [&] {
                auto session = application.beginModalSessionForWindow(dialog);
                application.postEvent(key("a"));
                application.postEvent(key("b"));
                // A single step sends both queued keys and still answers "continue", as nothing
                // has stopped the session.
                EXPECT_EQ(application.runModalSession(session), kModalResponseContinue);
                application.endModalSession(session);
            },
            {"dialog keyDown a", "dialog keyDown b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        log.clear();
        // The rows with a modal run direct keys to the dialog, so each row starts by giving the
        // document back its key state and first responder.
        document->makeKeyAndOrderFront();
        ASSERT_TRUE(document->makeFirstResponder(inDocument));
        row.run();
        // Gives a second delivery of the same event the chance to happen, which would show as an
        // extra line in the log.
        world.runUntilIdle();
        EXPECT_EQ(log, row.sent) << "each event once, whichever mode ran first";
        // Both modes are asked, because a delivery left over in the mode that did not run would
        // send nothing now and surface only in a later run.
        EXPECT_FALSE(RunLoop::main().hasReady(RunLoop::kModalPanelMode)) << "no delivery waits for a modal run";
        EXPECT_FALSE(RunLoop::main().hasReady(RunLoop::kDefaultMode));
    }
}
