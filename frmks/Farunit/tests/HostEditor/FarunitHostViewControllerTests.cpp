// FarunitHostViewControllerTests: the editor's readiness at 40 × 40, the window's first size, the application's
// connections and the clean-up 0.35 s after the last, the size requests, live-resize updates coalesced, and the
// corner drag replayed as mouse events with the pointer's location replaced, on the virtual clock.
#include "FarunitHostViewController.h"
#include "FarunitHostWindow.h"
#include "HostEditorTestSupport.h"

#include "VLAUXPCProtocols.h"

#include "platform/AppKit/Application.h"

#include <atomic>

using namespace hosteditor::testing;
using namespace std::chrono_literals;
using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::View;
using platform::appkit::Window;
using platform::xpc::Arguments;
using platform::xpc::Connection;
using platform::xpc::ReplyHandler;

namespace {

// A plug-in view whose size a test sets, as a plug-in resizing itself would.
std::shared_ptr<View> pluginView(CGSize size)
{
    return std::make_shared<FramePluginView>(size, true, true, true);
}

// editor() builds a controller, attach() puts it in a host window and connect() adds a client. The
// windows and clients are kept here so that TearDown can take them apart in a fixed order.
class ViewControllerTest : public HostEditorTest {
protected:
    // Clients go first, and what their going queues is run while the fixture's members still
    // exist, because the exported handlers capture `this` and use m_mutex, m_requests and
    // m_answer. The windows are released after that, and the second idle run finishes whatever
    // their release queued before the base class is torn down.
    void TearDown() override
    {
        for (auto& connection : m_clients)
            connection->invalidate();
        m_clients.clear();
        m_world.runUntilIdle();
        m_windows.clear();
        m_world.runUntilIdle();
        HostEditorTest::TearDown();
    }

    struct Editor {
        std::shared_ptr<FarunitHostViewController> controller;
        std::shared_ptr<FarunitHostWindow> window;
        int callbacks = 0;
    };

    // A controller for a unit of its own, in a host window the test keeps.
    std::unique_ptr<Editor> editor(std::shared_ptr<View> plugin, bool customView = true, bool inWindow = true)
    {
        // The editor lives on the heap because the controller's callback keeps a raw pointer to
        // it: the address, and with it the counter, stays the same when the unique_ptr is handed
        // to the caller.
        auto made = std::make_unique<Editor>();
        auto* raw = made.get();
        auto unit = descriptor(customView);
        // The lambda that returns m_hasWindow reads it at the time of the call, so a test can
        // change the answer after the controller exists. The view lambda completes within the
        // call, so the plug-in's view is handed over without a wait.
        made->controller = FarunitHostViewController::create(registration(unit, "editor"), nullptr,
            [raw](const auto&) { ++raw->callbacks; }, {},
            [this](const auto&) { return m_hasWindow; },
            [plugin](VLAUSubUnit::ViewCompletion completion) { completion(plugin, nullptr); });
        // Without a window the view is still loaded by asking for it, which lets a test compare
        // the state after loading with the state after attach().
        if (inWindow)
            attach(*made);
        else
            (void)made->controller->view();
        return made;
    }
    void attach(Editor& made)
    {
        made.window = FarunitHostWindow::windowWithContentViewController(made.controller);
        made.window->orderFront();
        m_windows.push_back(made.window);
    }

    // A client of the controller's endpoint that records the size requests and answers them with `answer`.
    std::shared_ptr<Connection> connect(FarunitHostViewController& controller)
    {
        auto connection = Connection::withListenerEndpoint(controller.endpoint());
        connection->setRemoteObjectInterface(FarunitHostViewControllerXPCInterface());
        connection->setExportedInterface(FarunitClientViewControllerXPCInterace());
        connection->setExportedObject({
            {"requestSizeChangeWithSize:sizingPolicy:liveResizeStep:changed:",
                [this](Arguments arguments, ReplyHandler reply) {
                    const auto* size = platform::xpc::valueAt(arguments, 0).array();
                    std::lock_guard lock(m_mutex);
                    if (size && size->size() == 2)
                        m_requests.push_back(CGSizeMake((*size)[0].doubleValue().value_or(0), (*size)[1].doubleValue().value_or(0)));
                    reply({m_answer ? platform::xpc::Argument(VLAUCodedObject(m_answer->encodeWithCoder()))
                                    : platform::xpc::Argument(platform::foundation::Value())});
                }},
            {"resizeDragDidChangeWithIsDragging:", [](Arguments, ReplyHandler) { }},
            {"ping", [](Arguments, ReplyHandler reply) { if (reply) reply({}); }},
        });
        connection->resume();
        // The count is read before the first message goes out, and the world then runs until the
        // controller lists one client more. With one client already connected, the list has to go
        // from 1 to 2.
        const size_t before = controller.hostConnections().size();
        connection->remoteObjectProxy().call("setHandsBackScrollWheel:", {platform::foundation::Value(false)});
        m_world.runUntil([&] { return controller.hostConnections().size() > before; });
        m_clients.push_back(connection);
        return connection;
    }
    std::vector<CGSize> requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    // The controller gets this as the answer to whether the service has a window; false makes it
    // refuse new connections.
    bool m_hasWindow = true;
    std::mutex m_mutex;
    std::vector<CGSize> m_requests;
    std::optional<VLAUClientWindowState> m_answer;
    std::vector<std::shared_ptr<Connection>> m_clients;
    std::vector<std::shared_ptr<Window>> m_windows;
};

} // namespace

TEST_F(ViewControllerTest, TheEditorIsReportedOnceItIsLoadedInItsWindowAndFortyPointsEachWay)
{
    struct Row {
        const char* name;
        bool customView;
        std::shared_ptr<View> plugin;
        // Callbacks expected once the view is loaded but has no window, then once it is in one.
        // The first number is 0 in all five rows, as being ready needs the window, whatever the
        // size.
        int beforeWindow;
        int inWindow;
    };
    auto generic = std::make_shared<NamedPluginView>("AUGenericView", CGSizeMake(360, 80));
    const Row rows[] = {
        {"a unit without a custom view, whatever its size", false, pluginView({10, 10}), 0, 1},
        {"a custom editor of 38.5 × 300 waits", true, pluginView({38.5, 300}), 0, 0},
        {"a custom editor of 40 × 40", true, pluginView({40, 40}), 0, 1},
        {"the generic editor", true, generic, 0, 1},
        {"no editor at all", true, nullptr, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto made = editor(row.plugin, row.customView, false);
        EXPECT_EQ(made->callbacks, row.beforeWindow);
        attach(*made);
        EXPECT_EQ(made->callbacks, row.inWindow);
        // At most once per arming.
        made->controller->updateEditorSize(true);
        EXPECT_EQ(made->callbacks, row.inWindow);
    }

    // The waiting editor is reported at the first size update that finds both sides at 40 or more.
    auto plugin = pluginView({38.5, 300});
    auto made = editor(plugin);
    EXPECT_EQ(made->callbacks, 0);
    // The height of 300 is enough from the start, so the width decides: 38.5 and 38.9 stay short
    // of 40, and 40 itself is accepted. The 20 ms of virtual time after each change let the size
    // update run before the count is read.
    plugin->setFrameSize({38.9, 300});
    m_world.advance(20ms);
    EXPECT_EQ(made->callbacks, 0);
    plugin->setFrameSize({40, 300});
    m_world.advance(20ms);
    EXPECT_EQ(made->callbacks, 1);
}

TEST_F(ViewControllerTest, TheWindowTakesTheEditorsOwnSizeRoundedUpOrTheRememberedOne)
{
    struct Row {
        CGSize editor;
        CGSize content;
    };
    // The rows pin down the rounding: an excess of 0.0009 is ignored, so 300.0009 gives 300, while
    // 0.002 counts as a further point and 300.002 gives 301. The limit therefore lies between the
    // two. 299.5 goes up to 300.
    const Row rows[] = {
        {{300.0009, 300.0009}, {300, 300}},
        {{300.002, 300}, {301, 300}},
        {{299.5, 200}, {300, 200}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.editor.width);
        // An editor that keeps its size, so the window's new size does not resize it in turn.
        auto made = editor(std::make_shared<FramePluginView>(row.editor, false, false, false));
        const CGSize content = made->window->contentRectForFrameRect(made->window->frame()).size;
        EXPECT_EQ(content, row.content);
        EXPECT_EQ(made->controller->lastSize(), row.content);
    }
}

TEST_F(ViewControllerTest, SizesAreRoundedUpAndNeverSentOrSetBelowFortyPoints)
{
    auto plugin = pluginView({300, 200});
    auto made = editor(plugin);
    connect(*made->controller);
    m_world.advance(10ms);
    EXPECT_EQ(requests(), (std::vector<CGSize> {{300, 200}}));

    // 300.002 × 199.9995: the content size keeps them (even whole parts), the measurement rounds them up.
    plugin->setFrameSize({300.002, 199.9995});
    m_world.advance(20ms);
    EXPECT_EQ(made->controller->lastSize(), (CGSize {301, 200}));
    EXPECT_EQ(requests().back(), (CGSize {301, 200}));

    // Frame and request count are noted before the width drops to 38. Being under 40, that size
    // must leave both untouched: no request goes out and the window is not shrunk.
    const CGRect frame = made->window->frame();
    const size_t sent = requests().size();
    plugin->setFrameSize({38, 200});
    m_world.advance(20ms);
    EXPECT_EQ(requests().size(), sent);
    EXPECT_EQ(made->window->frame(), frame);

    // A forced update with an unchanged size asks again.
    plugin->setFrameSize({301, 200});
    m_world.advance(20ms);
    const size_t now = requests().size();
    made->controller->updateEditorSize(true);
    m_world.advance(10ms);
    EXPECT_EQ(requests().size(), now + 1);

    // The application's answer becomes the client state.
    m_answer = VLAUClientWindowState(CGRectMake(10, 20, 301, 200), true);
    made->controller->updateEditorSize(true);
    m_world.runUntil([&] { return made->controller->clientState() == *m_answer; });
    EXPECT_TRUE(made->window->remoteViewInputLocked());
}

TEST_F(ViewControllerTest, TheWindowIsCleanedUpAThirdOfASecondAfterTheLastConnectionWent)
{
    auto made = editor(pluginView({300, 200}));
    // A plain window tied to no unit. Its visibility shows whether the clean-up ran, since that
    // step orders such windows out.
    auto panel = Window::create(CGRectMake(0, 0, 50, 50));
    panel->orderFront();
    auto first = connect(*made->controller);
    auto second = connect(*made->controller);
    first->invalidate();
    // One client of two is left. Waiting 500 ms, longer than the 350 ms delay, shows that losing a
    // client starts no clean-up while another remains.
    m_world.runUntil([&] { return made->controller->hostConnections().size() == 1; });
    m_world.advance(500ms);
    EXPECT_FALSE(made->controller->hasPendingNoConnectionCleanup());
    EXPECT_TRUE(panel->isVisible());

    // The last goes; a new one 0.2 s later cancels the clean-up.
    second->invalidate();
    // The wait ends when the controller has noticed the loss and set its timer, so the times that
    // follow are measured from there and not from invalidate().
    m_world.runUntil([&] { return made->controller->hasPendingNoConnectionCleanup(); });
    m_world.advance(200ms);
    auto third = connect(*made->controller);
    EXPECT_FALSE(made->controller->hasPendingNoConnectionCleanup());
    // 200 ms before the reconnect and 500 ms here make 700 ms, well past 350, so a timer that had
    // not been cancelled would have hidden the panel by now.
    m_world.advance(500ms);
    EXPECT_TRUE(panel->isVisible());

    // Then it goes too: 0.35 s later windows not of another unit are ordered out and the host window closes.
    bool closed = false;
    auto token = platform::observation::NotificationCenter::defaultCenter().addObserver(
        platform::appkit::kWindowWillCloseNotification, made->window.get(), nullptr, [&](const auto&) { closed = true; });
    third->invalidate();
    m_world.runUntil([&] { return made->controller->hasPendingNoConnectionCleanup(); });
    // The two steps bracket the delay: at 340 ms the window is still open, at 360 ms it has
    // closed.
    m_world.advance(340ms);
    EXPECT_FALSE(closed);
    m_world.advance(20ms);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(made->controller->hostConnections().empty());

    // A connection is refused once the service has no window for the registration.
    m_hasWindow = false;
    // Made by hand because connect() waits for the list to grow, which a refused client does not
    // cause. It is not in m_clients either, so the test invalidates it itself at the end.
    auto refused = Connection::withListenerEndpoint(made->controller->endpoint());
    refused->setRemoteObjectInterface(FarunitHostViewControllerXPCInterface());
    refused->resume();
    refused->remoteObjectProxy().call("setHandsBackScrollWheel:", {platform::foundation::Value(false)});
    m_world.advance(100ms);
    EXPECT_TRUE(made->controller->hostConnections().empty());
    refused->invalidate();
}

TEST_F(ViewControllerTest, ClosingTheWindowClosesItsConnectionsWithoutACleanUpAfter)
{
    auto made = editor(pluginView({300, 200}));
    connect(*made->controller);
    connect(*made->controller);
    made->window->close();
    // Read straight after close(), without running the world: the list must be empty by the time
    // the call returns.
    EXPECT_TRUE(made->controller->hostConnections().empty());
    m_world.advance(500ms);
    EXPECT_FALSE(made->controller->hasPendingNoConnectionCleanup());
}

TEST_F(ViewControllerTest, CleaningUpLeavesOtherUnitsWindowsAndModalOnesOnScreen)
{
    auto made = editor(pluginView({300, 200}));
    auto unbound = Window::create(CGRectMake(0, 0, 50, 50));
    auto other = Window::create<FarunitHostWindow>(CGRectMake(0, 0, 50, 50));
    auto otherUnit = std::make_unique<Editor>();
    // Another registration's window: tied to something other than this editor's (absent) processor.
    FarunitHostWindowSetRegistration(*other, registration(descriptor(), "other"));
    for (const auto& window : std::vector<std::shared_ptr<Window>> {unbound, other})
        window->orderFront();
    auto modal = Window::create(CGRectMake(0, 0, 50, 50));
    modal->orderFront();
    // The session begins before the clean-up, since running modally is what spares this window:
    // the unbound one, made the same way, is ordered out.
    auto session = Application::shared().beginModalSessionForWindow(modal);
    // Called directly, so no connection or timer is involved. This step leaves the editor's own
    // window on screen; it is the timed clean-up that closes it.
    made->controller->prepareForCleanup();
    EXPECT_FALSE(unbound->isVisible());
    EXPECT_TRUE(made->window->isVisible());
    EXPECT_TRUE(modal->isVisible());
    Application::shared().endModalSession(session);
}

TEST_F(ViewControllerTest, LiveResizeUpdatesAreCoalescedAndOnlyTheirStepIsApplied)
{
    struct Update {
        bool live;
        int64_t step;
        double width;
    };
    struct Row {
        const char* name;
        std::vector<Update> updates;
        int64_t step;
        double stateWidth;   // 0: the state did not change
    };
    // In the second row the one update outside live resize, 200 wide, sets the state, while the
    // live ones of 100, 300 and 400 add just their step, the last being 4. The first row has live
    // updates alone, so the step reaches 5 and the state stays as it was.
    const Row rows[] = {
        {"five live-resize updates", {{true, 1, 100}, {true, 2, 110}, {true, 3, 120}, {true, 4, 130}, {true, 5, 140}}, 5, 0},
        {"L1, N, L2, L3", {{true, 1, 100}, {false, 2, 200}, {true, 3, 300}, {true, 4, 400}}, 4, 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto made = editor(pluginView({300, 200}));
        const auto before = made->controller->clientState();
        for (const Update& update : row.updates)
            made->controller->clientWindowUpdated(VLAUClientWindowState(CGRectMake(0, 0, update.width, 100)), update.live,
                update.step);
        m_world.runUntilIdle();
        EXPECT_EQ(made->controller->clientLiveResizeStep(), row.step);
        if (row.stateWidth == 0)
            EXPECT_EQ(made->controller->clientState(), before);
        else
            EXPECT_EQ(made->controller->clientState().frame.size.width, row.stateWidth);
    }
}

TEST_F(ViewControllerTest, AHostWindowResizedFromOutsideResizesTheEditorOnlyAlongItsPolicy)
{
    auto made = editor(constrainedPluginView({400, 300}, 200, 800, 300, 300));
    // Widths 200 … 800, the height fixed at 300.
    ASSERT_TRUE(made->controller->auHostingView()->sizingPolicy().canResizeHorizontally);
    ASSERT_FALSE(made->controller->auHostingView()->sizingPolicy().canResizeVertically);
    const double height = made->controller->auHostingView()->intrinsicContentSize().height;
    // 500 lies within 200 … 800 and is taken over; 360 is not, because the policy keeps the height
    // fixed. The editor and lastSize() therefore both end at 500 by the height read beforehand,
    // although the window was asked to be taller.
    made->window->setContentSize({500, 360});
    EXPECT_EQ(made->controller->auHostingView()->auView()->frame().size, (CGSize {500, height}));
    EXPECT_EQ(made->controller->lastSize(), (CGSize {500, height}));
}

TEST_F(ViewControllerTest, CornerStepsAreCoalescedAndReplayedAsMouseEventsWithTheLocationReplaced)
{
    auto plugin = pluginView({300, 200});
    auto made = editor(plugin);
    // Away from the screen's origin, so window and screen coordinates differ and mixing them up
    // would fail the checks. The pointer is parked at (5, 5), outside the window, to tell the real
    // location from the replaced one.
    made->window->setFrameOrigin({100, 100});
    platform::appkit::Pointer::moveTo({5, 5});

    std::vector<Event> seen;
    auto monitor = Event::addLocalMonitorForEventsMatchingMask(platform::appkit::kEventMaskAny,
        [&](const Event& event) -> std::optional<Event> {
            seen.push_back(event);
            return event;
        });
    // Three steps before the main queue runs: one applied, three answers of the same size.
    std::vector<CGSize> answers;
    // Each change is the whole displacement since the drag began, not an addition to the last: the
    // event replayed later is 30 and 20 away from the start, the values of the third step, not the
    // sums 65 and 25.
    for (CGSize change : {CGSize {10, 0}, CGSize {25, 5}, CGSize {30, 20}})
        made->controller->dragResizeCornerBy(change, [&](CGSize size, const VLAUViewSizingPolicy&) { answers.push_back(size); });
    m_world.advance(1ms);
    EXPECT_EQ(answers, (std::vector<CGSize> {{300, 200}, {300, 200}, {300, 200}}));
    EXPECT_TRUE(made->controller->isResizeCornerDragging());
    EXPECT_TRUE(VLAudioUnitHostingView::guestHoldsCursor());

    // The drag's start: moved, down and dragged at the grab point, 3 points inside the corner, in that order.
    const CGPoint grab = plugin->convertPointToView(CGPointMake(297, 3), nullptr);
    const std::vector<Event> events = seen;
    seen.clear();
    ASSERT_EQ(events.size(), 3u);
    const EventType order[] = {EventType::MouseMoved, EventType::LeftMouseDown, EventType::LeftMouseDragged};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].type, order[i]);
        EXPECT_EQ(events[i].locationInWindow, grab);
        EXPECT_EQ(events[i].windowNumber, made->window->windowNumber());
    }
    EXPECT_EQ(events[0].clickCount, 0);
    EXPECT_EQ(events[1].clickCount, 1);
    EXPECT_EQ(events[1].pressure, 1.0f);
    const CGPoint screenStart = made->window->convertPointToScreen(grab);
    EXPECT_EQ(Event::mouseLocation(), screenStart);

    // 0.05 s later the displacement follows: 30 right and 20 lower, dispatched at once with nothing queued.
    m_world.advance(60ms);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, EventType::LeftMouseDragged);
    // A corner step counts height downwards, but y grows upwards in window and screen coordinates,
    // so a change of (30, 20) moves the location by +30 and −20.
    EXPECT_EQ(seen[0].locationInWindow, (CGPoint {grab.x + 30, grab.y - 20}));
    EXPECT_EQ(Event::mouseLocation(), (CGPoint {screenStart.x + 30, screenStart.y - 20}));

    // The end: a mouse-up, the drag over; the real pointer again 0.1 s later.
    std::optional<CGSize> ended;
    made->controller->endResizeCornerDrag([&](CGSize size, const VLAUViewSizingPolicy&) { ended = size; });
    m_world.advance(1ms);
    ASSERT_TRUE(ended);
    EXPECT_EQ(seen.back().type, EventType::LeftMouseUp);
    EXPECT_FALSE(made->controller->isResizeCornerDragging());
    EXPECT_FALSE(VLAudioUnitHostingView::guestHoldsCursor());
    // Right after the mouse-up the replaced location is still in force; another 100 ms takes the
    // clock past the 0.1 s, and the real pointer is reported again.
    EXPECT_NE(Event::mouseLocation(), (CGPoint {5, 5}));
    m_world.advance(100ms);
    EXPECT_EQ(Event::mouseLocation(), (CGPoint {5, 5}));
}

TEST_F(ViewControllerTest, TheLastConnectionGoingEndsADragWithAMouseUp)
{
    auto made = editor(pluginView({300, 200}));
    auto client = connect(*made->controller);
    // A change of zero is enough to start a drag. The monitor is added after the start, so the
    // moved, down and dragged events are not in its list and the mouse-up must stand there alone.
    made->controller->dragResizeCornerBy({0, 0}, [](CGSize, const VLAUViewSizingPolicy&) { });
    m_world.advance(1ms);
    ASSERT_TRUE(made->controller->isResizeCornerDragging());
    std::vector<EventType> seen;
    auto monitor = Event::addLocalMonitorForEventsMatchingMask(platform::appkit::kEventMaskAny,
        [&](const Event& event) -> std::optional<Event> {
            seen.push_back(event.type);
            return event;
        });
    client->invalidate();
    m_world.runUntil([&] { return !made->controller->isResizeCornerDragging(); });
    EXPECT_EQ(seen, (std::vector<EventType> {EventType::LeftMouseUp}));
    EXPECT_FALSE(VLAudioUnitHostingView::guestHoldsCursor());
}
