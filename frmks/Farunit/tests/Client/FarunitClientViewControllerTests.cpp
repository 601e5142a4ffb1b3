// FarunitClientViewControllerTests: the controller of an editor drawn by a unit host, against a scripted host editor
// controller on the virtual clock: window states sent once per change and numbered during live resizes, the host's
// size requests by step, sizing constraints by policy, corner drags, the health check, Command-W, clean-up, its undo
// steps going with it, and the wait for the remote content; the host's calls decoded; layers with implicit animations
// off; and the client's editor request of a real host connection.
#include "ClientTestSupport.h"
#include "FarunitClient.h"
#include "FarunitClientViewController.h"
#include "FarunitClientViewControllerCalls.h"
#include "LauncherServiceHost.h"
#include "VLAUDebugLogger.h"
#include "VLAUDescriptor.h"
#include "VLAURemoteViewCoding.h"
#include "VLAUXPCProtocols.h"
#include "testing/BuiltInUnitsForTests.h"

#include "VLAUViewMemory.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/LayoutConstraint.h"
#include "platform/AppKit/Window.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/Animation.h"
#include "platform/QuartzCore/Transaction.h"
#include "platform/XPC/XPCListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace std::chrono_literals;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Value;
using platform::xpc::Arguments;
using platform::xpc::Connection;
using platform::xpc::ReplyHandler;

namespace {

// The host's editor controller: what the application's controller sent it, and a way to call it back.
class ScriptedHostEditor {
public:
    // One state call as the host decoded it. The defaults match a call made outside a live resize;
    // the handler that fills this puts in other values where an argument can't be read.
    struct Update {
        VLAUClientWindowState state;
        bool liveResize = false;
        int64_t step = 0;
    };

    ScriptedHostEditor()
    {
        // Runs once per incoming connection, on a queue of the listener. Interfaces, exported
        // methods and the stored pointer are all in place before resume(), because a message can
        // arrive as soon as the connection runs. The lambdas hold `this`, so stop() has to finish
        // with the connection before this object goes.
        m_listener->setDelegate([this](const std::shared_ptr<Connection>& connection) {
            connection->setExportedInterface(FarunitHostViewControllerXPCInterface());
            connection->setRemoteObjectInterface(FarunitClientViewControllerXPCInterace());
            std::map<std::string, platform::xpc::MethodHandler> methods;
            methods["clientWindowUpdatedWithState:isLiveResize:liveResizeStep:"] = [this](Arguments arguments, ReplyHandler) {
                auto archive = VLAUArchiveOf(arguments.at(0));
                auto state = archive ? VLAUClientWindowState::initWithCoder(*archive) : nullptr;
                std::lock_guard lock(m_mutex);
                // An unreadable state is recorded as a default one rather than dropped, so the
                // count of calls stays right. A missing or non-integer step becomes -1, which
                // can't be mistaken for step 0, the number before any live resize.
                m_updates.push_back({state ? *state : VLAUClientWindowState(),
                    platform::xpc::valueAt(arguments, 1).boolValue().value_or(false),
                    platform::xpc::valueAt(arguments, 2).integerValue().value_or(-1)});
            };
            methods["prepareForCleanup"] = [this](Arguments, ReplyHandler) { ++m_cleanups; };
            // Accepted and ignored, so that a call to this selector still finds a method.
            methods["setHandsBackScrollWheel:"] = [](Arguments, ReplyHandler) { };
            // Echoes the delta back as the size: a drag by 10 by 10 is answered with 10 by 10. An
            // unreadable delta is answered as zero.
            methods["dragResizeCornerBy:reply:"] = [this](Arguments arguments, ReplyHandler reply) {
                auto delta = VLAURemoteViewDecodeSize(platform::xpc::valueAt(arguments, 0)).value_or(CGSizeZero);
                reply({VLAURemoteViewEncodeSize(delta), VLAUCodedObject(m_cornerPolicy.encodeWithCoder())});
            };
            // Until answerCornerEnd() has been called, the reply handler is let go without a
            // reply, which leaves the controller to its own time limit. Afterwards each request
            // gets the stored size at once.
            methods["endResizeCornerDragWithReply:"] = [this](Arguments, ReplyHandler reply) {
                std::lock_guard lock(m_mutex);
                if (m_answersCornerEnd)
                    reply({VLAURemoteViewEncodeSize(m_cornerEndSize), VLAUCodedObject(m_cornerPolicy.encodeWithCoder())});
            };
            connection->setExportedObject(std::move(methods));
            {
                std::lock_guard lock(m_mutex);
                m_connection = connection;
            }
            connection->resume();
            return true;
        });
        m_listener->resume();
        // The remote-view service's listener is never resumed: the remote view waits, and nothing ever shows.
    }
    ~ScriptedHostEditor() { stop(); }

    // Takes the connections out under the lock but ends them outside it. The handlers lock m_mutex
    // too, so waiting for a queue while holding it could deadlock. TearDown() and the destructor
    // both come here; the second pass finds no connection left.
    void stop()
    {
        std::vector<std::shared_ptr<Connection>> connections;
        {
            std::lock_guard lock(m_mutex);
            connections.swap(m_remoteViewConnections);
            // The exchange leaves null behind, so connected() is false from here on and a second
            // stop() doesn't end the same connection again.
            if (m_connection)
                connections.push_back(std::exchange(m_connection, nullptr));
        }
        for (const auto& connection : connections) {
            connection->invalidate();
            // The empty block waits behind work already on the connection's queue. Without it a
            // handler could still be writing to this object's members while they are destroyed.
            connection->queue()->sync([] { });
        }
        m_listener->invalidate();
        m_remoteViews->invalidate();
    }

    // What the controller is created from: a frame at the origin, the endpoint this host answers
    // on, the endpoint of the silent remote-view listener, and the policy. The controller reaches
    // this host through the first endpoint.
    VLAUServiceWindowInitialState windowInfo(CGSize size, VLAUViewSizingPolicy policy) const
    {
        return VLAUServiceWindowInitialState(
            CGRectMake(0, 0, size.width, size.height), m_listener->endpoint(), m_remoteViews->endpoint(), policy);
    }
    // A copy made under the lock, so a test can look through it while the connection's queue goes
    // on adding updates.
    std::vector<Update> updates()
    {
        std::lock_guard lock(m_mutex);
        return m_updates;
    }
    bool connected()
    {
        std::lock_guard lock(m_mutex);
        return m_connection != nullptr;
    }
    // Calls the application's controller as the host does; the reply comes to `reply` on the connection's queue.
    void call(const std::string& selector, Arguments arguments, ReplyHandler reply = {})
    {
        // The pointer is copied under the lock and used outside it, so a reply or a new call from
        // the controller can take m_mutex meanwhile.
        std::shared_ptr<Connection> connection;
        {
            std::lock_guard lock(m_mutex);
            connection = m_connection;
        }
        // A failed assertion leaves this function but not the test that called it. No reply comes
        // then, and askForSize() gives up after its five seconds.
        ASSERT_TRUE(connection);
        connection->remoteObjectProxy().call(selector, std::move(arguments), std::move(reply));
    }
    void answerCornerEnd(CGSize size)
    {
        std::lock_guard lock(m_mutex);
        m_answersCornerEnd = true;
        m_cornerEndSize = size;
    }

    // Counted on the connection's queue and read by the test's thread, hence atomic.
    std::atomic<int> m_cleanups {0};
    // Sent with both corner replies: both axes resize.
    VLAUViewSizingPolicy m_cornerPolicy {true, true};

private:
    std::shared_ptr<platform::xpc::Listener> m_listener = platform::xpc::Listener::anonymous();
    std::shared_ptr<platform::xpc::Listener> m_remoteViews = platform::xpc::Listener::anonymous();
    std::mutex m_mutex;
    std::shared_ptr<Connection> m_connection;                          // Guarded by m_mutex.
    std::vector<std::shared_ptr<Connection>> m_remoteViewConnections;  // Guarded by m_mutex.
    std::vector<Update> m_updates;                                     // Guarded by m_mutex.
    bool m_answersCornerEnd = false;                                   // Guarded by m_mutex.
    CGSize m_cornerEndSize {0, 0};                                     // Guarded by m_mutex.
};

// The editor container as the controller sees it.
class FakeContainer : public View, public VLAUEditorContainer {
public:
    FakeContainer() : View(CGRectMake(0, 0, 800, 600)) { }
    // The answers come straight from the fields below, so a test plays a live resize or a corner
    // drag by setting flags; no mouse events are involved.
    bool isLiveResizing() const override { return liveResizing; }
    bool isDraggingAudioUnitViewCorner() const override { return draggingCorner; }
    void audioUnitViewSizingPolicyDidChange() override { ++policyChanges; }
    void audioUnitViewCornerDragDidTakeSize() override { ++sizesTaken; }
    bool liveResizing = false;
    bool draggingCorner = false;
    int policyChanges = 0;
    int sizesTaken = 0;
};

// Joins the controller, its window and the scripted host on one virtual clock. A test calls show()
// first, acts on the controller or lets the host call it, then advances m_world so that messages
// arrive before anything is counted.
class ClientViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override { VLAUUseBuiltInUnitsForTests(); }
    // The window and the controller go first, while the host can still take their last calls. Then
    // the host ends its connections, and the world runs whatever is still queued before the
    // members are destroyed. The window is null if a test failed before creating it.
    void TearDown() override
    {
        if (m_window)
            m_window->close();
        m_window.reset();
        m_controller.reset();
        m_host.stop();
        m_world.runUntilIdle();
    }

    // The controller's view in a container in a window of the screen, shown unless asked not to.
    void show(VLAUViewSizingPolicy policy = {true, true}, bool visible = true, CGSize size = {400, 300})
    {
        m_controller = FarunitClientViewController::create(m_host.windowInfo(size, policy), m_registration);
        m_window = Window::create(CGRectMake(100, 100, 800, 600), platform::appkit::kWindowStyleMaskBorderless);
        m_window->contentView()->addSubview(m_container);
        m_container->addSubview(m_controller->view());
        if (visible)
            m_window->orderFront();
        // The host must have taken the connection before a test goes on, or call() would have
        // nothing to call through. This holds for a hidden window as well: the controller connects
        // without being shown.
        ASSERT_TRUE(m_world.advanceUntil([&] { return m_host.connected(); }, 5s));
    }
    // Gives sent states 50 virtual milliseconds to arrive, then counts all since the start.
    // Waiting a fixed time, instead of until a count is reached, also lets a test show that
    // nothing more was sent.
    size_t updatesSettled()
    {
        m_world.advance(50ms);
        return m_host.updates().size();
    }
    // Makes the host's size request and waits for the answer. The outer optional is empty when no
    // reply came within five seconds; the inner one is empty when a reply came without a state.
    // Callers check the two separately.
    std::optional<std::optional<VLAUClientWindowState>> askForSize(CGSize size, VLAUViewSizingPolicy policy, int64_t step)
    {
        std::mutex mutex;
        std::optional<std::optional<VLAUClientWindowState>> answer;
        m_host.call("requestSizeChangeWithSize:sizingPolicy:liveResizeStep:changed:",
            {VLAURemoteViewEncodeSize(size), VLAUCodedObject(policy.encodeWithCoder()), Value(step)},
            [&](Arguments reply) {
                auto archive = reply.empty() ? std::nullopt : VLAUArchiveOf(reply[0]);
                auto state = archive ? VLAUClientWindowState::initWithCoder(*archive) : nullptr;
                std::lock_guard lock(mutex);
                // The conditional's type is the inner optional, so a reply without a state still
                // fills the outer one. Assigning std::nullopt directly would clear the outer one
                // and look as if no reply had come.
                answer = state ? std::optional(*state) : std::nullopt;
            });
        // The reply is written on the connection's queue, so each look at it takes the lock.
        m_world.advanceUntil([&] {
            std::lock_guard lock(mutex);
            return answer.has_value();
        }, 5s);
        std::lock_guard lock(mutex);
        return answer;
    }

    // Declared first, so it is built before and destroyed after the host, the controller and the
    // window that run on its clock.
    platform::testing::World m_world;
    platform::defaults::testing::ScratchDirectory m_settings;
    ScriptedHostEditor m_host;
    // The instance identifier matters: the remembered view size is looked up by this descriptor
    // and "E-1".
    std::shared_ptr<VLAURegistration> m_registration =
        std::make_shared<VLAURegistration>(VLAUDescriptor::unitWithUid("aufx.TnTs.gain"), "E-1");
    std::shared_ptr<FakeContainer> m_container = std::make_shared<FakeContainer>();
    std::shared_ptr<FarunitClientViewController> m_controller;
    std::shared_ptr<Window> m_window;
};

} // namespace

TEST_F(ClientViewControllerTest, AStateIsSentOncePerChangeAndNumberedOnlyDuringALiveResize)
{
    show();
    ASSERT_EQ(updatesSettled(), 1u) << "the state once the view is in the window";
    // Copied by value, since updates() returns a temporary and a reference into it would dangle
    // after this line.
    const auto first = m_host.updates().front();
    // The window's origin is (100, 100), it has no border, and the container sits at its origin,
    // so the view's (0, 0) becomes (100, 100) on screen.
    EXPECT_EQ(first.state.frame, CGRectMake(100, 100, 400, 300)) << "in screen coordinates";
    EXPECT_FALSE(first.liveResize);
    m_controller->updateRemoteWindowState();
    m_controller->viewFrameOrBoundsChanged();
    EXPECT_EQ(updatesSettled(), 1u) << "the same frame and lock send nothing";

    m_controller->setIsLocked(true);
    ASSERT_EQ(updatesSettled(), 2u);
    EXPECT_TRUE(m_host.updates().back().state.isLocked);

    // With the container resizing, each new width sends one state and takes the next step number:
    // 410 is step 1 and 440 is step 4. The two states sent before make six in all.
    m_container->liveResizing = true;
    m_container->draggingCorner = true;
    for (CGFloat width : {410, 420, 430, 440})
        m_controller->view()->setFrameSize(CGSizeMake(width, 300));
    ASSERT_EQ(updatesSettled(), 6u);
    EXPECT_EQ(m_controller->liveResizeStep(), 4);
    const auto last = m_host.updates().back();
    EXPECT_TRUE(last.liveResize);
    EXPECT_EQ(last.step, 4);
    EXPECT_EQ(last.state.frame.size.width, 440);
}

TEST_F(ClientViewControllerTest, ASizeRequestForAnEarlierStepIsAnsweredWithoutResizing)
{
    show();
    m_container->liveResizing = true;
    m_container->draggingCorner = true;
    for (CGFloat width : {410, 420, 430, 440})
        m_controller->view()->setFrameSize(CGSizeMake(width, 300));
    // The flags go off because a request during a live resize changes nothing whatever its step.
    // The step reached, 4, is kept after the resize ends.
    m_container->liveResizing = false;
    m_container->draggingCorner = false;
    ASSERT_EQ(m_controller->liveResizeStep(), 4);

    struct Case {
        const char* name;
        int64_t step;
        CGFloat answeredWidth;
    };
    // The order of the rows counts. The request for step 3 comes while the controller is at 4, so
    // the width stays 440 and the answer says so; the one for step 4 then sets 500. The other way
    // round, the view would already be 500 wide.
    for (const Case& row : std::vector<Case> {{"step 3 of 4", 3, 440}, {"step 4 of 4", 4, 500}}) {
        SCOPED_TRACE(row.name);
        auto answer = askForSize(CGSizeMake(500, 350), VLAUViewSizingPolicy(true, true), row.step);
        ASSERT_TRUE(answer);
        ASSERT_TRUE(*answer);
        EXPECT_EQ((*answer)->frame.size.width, row.answeredWidth);
        EXPECT_EQ(m_controller->view()->frame().size.width, row.answeredWidth);
    }
    EXPECT_EQ(VLAUViewMemory(m_registration->descriptor()).sizeForInstanceUID("E-1"), CGSizeMake(500, 350))
        << "the size the host gave is remembered";
}

TEST_F(ClientViewControllerTest, ASizeRequestWhileTheWindowIsHiddenOrTheContainerResizesChangesNothing)
{
    show(VLAUViewSizingPolicy(true, true), false);
    // Step 0 is the current one, as no live resize has taken place, so the hidden window is what
    // refuses the request.
    auto hidden = askForSize(CGSizeMake(500, 350), VLAUViewSizingPolicy(true, true), 0);
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(*hidden) << "no state while the window is hidden";

    m_window->orderFront();
    m_container->liveResizing = true;
    // The current step is passed, so the request isn't out of date and the container's live resize
    // is the one reason to refuse. Unlike the hidden case, a state does come back.
    auto resizing = askForSize(CGSizeMake(500, 350), VLAUViewSizingPolicy(true, true), m_controller->liveResizeStep());
    ASSERT_TRUE(resizing && *resizing);
    EXPECT_EQ(m_controller->view()->frame().size, CGSizeMake(400, 300));
}

TEST_F(ClientViewControllerTest, APolicyBecomesRequiredConstraintsOnTheAxesThatDoNotResize)
{
    struct Case {
        const char* name;
        bool horizontal;
        bool vertical;
        std::vector<platform::appkit::LayoutAttribute> fixed;
    };
    const std::vector<Case> cases {
        {"neither axis", false, false, {platform::appkit::LayoutAttribute::Width, platform::appkit::LayoutAttribute::Height}},
        {"only the width resizes", true, false, {platform::appkit::LayoutAttribute::Height}},
        {"both axes", true, true, {}},
    };
    show(VLAUViewSizingPolicy(true, true));
    EXPECT_TRUE(m_controller->audioUnitViewHasSizingPolicy());
    // A starting count, since showing the view may already have told the container of the first
    // policy.
    int changes = m_container->policyChanges;
    std::pair<bool, bool> last {true, true};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto answer = askForSize(CGSizeMake(420, 310), VLAUViewSizingPolicy(row.horizontal, row.vertical),
            m_controller->liveResizeStep());
        ASSERT_TRUE(answer && *answer);
        std::vector<platform::appkit::LayoutAttribute> fixed;
        // The attributes are compared as a list, so the width's constraint must come before the
        // height's. With both axes resizing there is no constraint and the loop doesn't run.
        for (const auto& constraint : m_controller->sizingConstraints()) {
            fixed.push_back(constraint->firstAttribute());
            EXPECT_EQ(constraint->priority(), 1000);
            EXPECT_EQ(constraint->constant(),
                constraint->firstAttribute() == platform::appkit::LayoutAttribute::Width ? 420 : 310);
            EXPECT_TRUE(constraint->isActive());
        }
        EXPECT_EQ(fixed, row.fixed);
        const std::pair<bool, bool> axes {row.horizontal, row.vertical};
        // Adds one when the axes differ from the row before: from both to neither, to the width
        // alone, and back to both, which makes three. The request after the loop repeats the last
        // axes with another size and adds none.
        changes += axes != last;
        last = axes;
        EXPECT_EQ(m_container->policyChanges, changes) << "told only when the axes change";
    }
    askForSize(CGSizeMake(430, 320), VLAUViewSizingPolicy(true, true), m_controller->liveResizeStep());
    EXPECT_EQ(m_container->policyChanges, changes) << "the same axes again";
}

TEST_F(ClientViewControllerTest, TheEndOfACornerDragTakesTheHostsLastSizeOrGoesOnWithoutItAfter100Milliseconds)
{
    show(VLAUViewSizingPolicy(true, true));
    // Returns without waiting for the host: the scripted reply would be 10 by 10, yet the result
    // is the view's present size.
    EXPECT_EQ(m_controller->dragResizeCornerBy(CGSizeMake(10, 10)), CGSizeMake(400, 300)) << "the view's size at once";
    m_controller->endResizeCornerDrag();
    EXPECT_EQ(m_controller->view()->frame().size, CGSizeMake(400, 300)) << "no answer: nothing new";

    m_host.answerCornerEnd(CGSizeMake(480, 320));
    // The size is already applied when this returns, so the clock isn't advanced before the check.
    m_controller->endResizeCornerDrag();
    EXPECT_EQ(m_controller->view()->frame().size, CGSizeMake(480, 320));
}

TEST_F(ClientViewControllerTest, ThePingIsAnsweredOnlyWhileTheWindowShowsWithoutASheet)
{
    show();
    int answered = 0;
    m_controller->pingWithResponse([&] { ++answered; });
    EXPECT_EQ(answered, 1);
    auto sheet = Window::create(CGRectMake(0, 0, 200, 100), platform::appkit::kWindowStyleMaskBorderless);
    m_window->beginSheet(sheet);
    m_controller->pingWithResponse([&] { ++answered; });
    EXPECT_EQ(answered, 1) << "not while a sheet is attached";
    // The sheet is ended before the window is hidden, so that the last ping has a single reason to
    // stay unanswered.
    m_window->endSheet(sheet);
    m_window->orderOut();
    m_controller->pingWithResponse([&] { ++answered; });
    EXPECT_EQ(answered, 1) << "not while the window is hidden";
}

TEST_F(ClientViewControllerTest, CommandWTheEditorDidNotUseClosesTheWindowOnKeyDownAndIsSwallowedOnKeyUp)
{
    show();
    auto remote = m_controller->remoteViewController();
    ASSERT_TRUE(remote);
    auto keyEvent = [&](platform::appkit::EventType type) {
        return VLAURemoteEvent::eventFromEvent(platform::appkit::Event::keyEvent(type, CGPointZero,
            platform::appkit::kEventModifierFlagCommand, 0, m_window->windowNumber(), "w", "w", false, 13), m_window->windowNumber());
    };
    // Key-up is tried first, because key-down closes the window and nothing could then show that
    // key-up leaves it open.
    auto up = keyEvent(platform::appkit::EventType::KeyUp);
    ASSERT_TRUE(up);
    EXPECT_EQ(m_controller->remoteViewControllerDidReceiveUnhandledEvent(*remote, *up), true);
    EXPECT_TRUE(m_window->isVisible()) << "swallowed on key-up";
    auto down = keyEvent(platform::appkit::EventType::KeyDown);
    ASSERT_TRUE(down);
    EXPECT_EQ(m_controller->remoteViewControllerDidReceiveUnhandledEvent(*remote, *down), true);
    EXPECT_FALSE(m_window->isVisible()) << "closed on key-down";
    m_world.advance(50ms);
    EXPECT_GE(m_host.m_cleanups.load(), 1) << "the host is told to clean up";
}

TEST_F(ClientViewControllerTest, LeavingTheWindowAsksTheHostToCleanUp)
{
    show();
    m_world.advance(50ms);
    // Zero while the view is in the window, so the single clean-up counted below comes from the
    // removal.
    EXPECT_EQ(m_host.m_cleanups.load(), 0);
    m_controller->view()->removeFromSuperview();
    m_world.advanceUntil([&] { return m_host.m_cleanups.load() == 1; }, 5s);
    EXPECT_EQ(m_host.m_cleanups.load(), 1);
}

TEST_F(ClientViewControllerTest, TheControllersUndoStepsGoWithItAndOthersStay)
{
    show();
    auto& undo = m_window->undoManager();
    int others = 0;
    // Its address serves as the target of another owner's undo step; the value isn't used.
    const int elsewhere = 0;
    // Two groups: the first holds just a step of the controller, the second mixes one with another
    // owner's. When the controller goes, the first must vanish entirely and the second keep its
    // other half. An empty group left behind would make canUndo() true after the one undo below.
    undo.beginUndoGrouping();
    undo.registerUndo(m_controller.get(), [] { ADD_FAILURE() << "an undo step of a controller that is gone ran"; });
    undo.endUndoGrouping();
    undo.beginUndoGrouping();
    undo.registerUndo(&elsewhere, [&] { ++others; });
    undo.registerUndo(m_controller.get(), [] { ADD_FAILURE() << "an undo step of a controller that is gone ran"; });
    undo.endUndoGrouping();
    m_controller.reset();
    // One step is left, without the controller's part.
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(others, 1);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(ClientViewControllerTest, TheContentWaitEndsOnceAfterTwoSecondsWhenNothingArrives)
{
    show();
    int ran = 0;
    m_controller->performWhenContentArrives([&] { ++ran; });
    // 1999 ms and 1 ms meet the two-second limit exactly, so a wait that ends early or late fails.
    // The further five seconds show that the block isn't run again.
    m_world.advance(1999ms);
    EXPECT_EQ(ran, 0);
    m_world.advance(1ms);
    EXPECT_EQ(ran, 1);
    m_world.advance(5s);
    EXPECT_EQ(ran, 1);
}

TEST(LayerAnimations, ALayerWithAnimationsOffChangesAtOnceInAnAnimatedTransactionAndOnAgainAnimates)
{
    platform::testing::World world;
    using platform::quartz::Animation;
    using platform::quartz::Transaction;
    auto layer = platform::quartz::Layer::create();
    EXPECT_TRUE(VLAULayerAnimationsEnabled(*layer)) << "a layer without a delegate animates";
    struct Case {
        const char* name;
        bool enabled;
        double presentedAtOnce;
    };
    for (const Case& row : {Case {"off", false, 1.0}, Case {"on again", true, 0.0}}) {
        SCOPED_TRACE(row.name);
        // In the second row animations are still off from the first, so the opacity drops from 1
        // to 0 at once and the animation below starts from 0.
        layer->setOpacity(0);
        VLAUSetLayerAnimationsEnabled(*layer, row.enabled);
        EXPECT_EQ(VLAULayerAnimationsEnabled(*layer), row.enabled);
        // The shared delegate is the switch itself: it is on the layer while animations are off
        // and gone once they are on again.
        EXPECT_EQ(layer->delegate() == CALayerAnimationsDisablingDelegate::shared(), !row.enabled);
        Transaction::begin(Animation::linear(std::chrono::milliseconds(200)));
        layer->setOpacity(1);
        Transaction::commit();
        // No time has passed since the commit. With animations off the layer already shows 1; with
        // them on, the 200 ms animation is at its start and shows 0.
        EXPECT_EQ(layer->presentationOpacity(), row.presentedAtOnce);
        world.advance(std::chrono::milliseconds(200));
        EXPECT_EQ(layer->presentationOpacity(), 1.0);
    }
}

TEST(ClientViewControllerCalls, TheHostsCallsAreTakenOnlyInTheirShape)
{
    // The two axes differ, as do the two sizes, so a decoder that swapped either pair would fail
    // the comparison below.
    const VLAUViewSizingPolicy policy(false, true, CGSizeMake(10, 20), CGSizeMake(800, 900), true);
    const auto policyArgument = VLAUCodedObject(policy.encodeWithCoder());
    struct Case {
        const char* name;
        std::string selector;
        Arguments arguments;
        bool taken;
    };
    // Each refused size request differs from the accepted one in a single way, such as the type of
    // one argument or the number of them. The last selector is one the host exports, a call in the
    // other direction, so it isn't taken here.
    const std::vector<Case> cases {
        {"a size request", "requestSizeChangeWithSize:sizingPolicy:liveResizeStep:changed:",
            {VLAURemoteViewEncodeSize(CGSizeMake(500, 300)), policyArgument, Value(int64_t(3))}, true},
        {"a size of one number", "requestSizeChangeWithSize:sizingPolicy:liveResizeStep:changed:",
            {Value(int64_t(500)), policyArgument, Value(int64_t(3))}, false},
        {"no policy", "requestSizeChangeWithSize:sizingPolicy:liveResizeStep:changed:",
            {VLAURemoteViewEncodeSize(CGSizeMake(500, 300)), Value(), Value(int64_t(3))}, false},
        {"a step that is text", "requestSizeChangeWithSize:sizingPolicy:liveResizeStep:changed:",
            {VLAURemoteViewEncodeSize(CGSizeMake(500, 300)), policyArgument, Value("3")}, false},
        {"too few arguments", "requestSizeChangeWithSize:sizingPolicy:liveResizeStep:changed:",
            {VLAURemoteViewEncodeSize(CGSizeMake(500, 300))}, false},
        {"a drag", "resizeDragDidChangeWithIsDragging:", {Value(true)}, true},
        {"a drag without its flag", "resizeDragDidChangeWithIsDragging:", {}, false},
        {"a ping", "pingWithResponse:", {}, true},
        {"another selector", "prepareForCleanup", {}, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto call = FarunitClientViewControllerDecodeHostCall(row.selector, row.arguments);
        EXPECT_EQ(call.has_value(), row.taken);
        // Of the rows, the accepted size request alone gets here, and its values must come through
        // unchanged.
        if (call && call->kind == FarunitClientViewControllerHostCall::Kind::SizeChange) {
            EXPECT_EQ(call->size, CGSizeMake(500, 300));
            EXPECT_EQ(call->policy, policy);
            EXPECT_EQ(call->step, 3);
        }
    }
    // The size is what a corner reply can't do without: an empty value in its place makes the
    // whole reply unreadable.
    EXPECT_FALSE(FarunitClientViewControllerDecodeCornerReply({Value()}));
    auto reply = FarunitClientViewControllerDecodeCornerReply({VLAURemoteViewEncodeSize(CGSizeMake(4, 5)), Value()});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->first, CGSizeMake(4, 5));
    EXPECT_FALSE(reply->second) << "a reply without a policy keeps only its size";
}
