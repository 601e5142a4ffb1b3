// VLAURemoteViewServiceMarshalTests: a host connection against the serving side in process: bootstrap, adoption and
// takeover, association, host state, placement, geometry steps under fences, and the guest's own sizes.
#include "RemoteViewServiceTestHost.h"
#include "VLAURemoteViewListener.h"
#include "VLAURemoteViewRendezvousHooks.h"
#include "VLAURemoteViewService.h"
#include "VLAURemoteViewServiceMarshal.h"

#include "GreenGuestSupport.h"

#include "VLAURemoteAccessibilityRequest.h"
#include "VLAURemoteEvent.h"
#include "VLAURemoteViewCoding.h"
#include "VLAURemoteViewInterface.h"
#include "VLAURemoteViewKeyboardDeferral.h"

#include "platform/Dispatch/testing/World.h"
#include "platform/AppKit/Actions.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Cursor.h"
#include "platform/AppKit/HostedInput.h"
#include "platform/System/EventTap.h"
#include "platform/AppKit/RemoteAccessibility.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/QuartzCore/Context.h"
#include "platform/QuartzCore/FenceSupport.h"
#include "platform/QuartzCore/Surface.h"
#include "platform/QuartzCore/SurfaceDirectory.h"
#include "platform/QuartzCore/SurfaceServer.h"
#include "platform/QuartzCore/WindowServer.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/QuartzCore/Transaction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <unistd.h>

using namespace std::chrono_literals;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::xpc::Arguments;
using namespace green_guest;

namespace {

// A guest that sizes itself. Its view is made 0 points wide, so the guest window starts at the
// default 320 x 240 after bootstrap; the 200 x 100 reported here takes effect once a host
// associates. The association test checks both sizes, so changing either number here means
// changing it there.
class SizingController : public platform::appkit::ViewController, public VLAURemoteGuestViewControllerHooks {
public:
    std::string className() const override { return "SizingController"; }
    void loadView() override { setView(platform::appkit::View::create(CGRectMake(0, 0, 0, 50))); }
    CGSize remoteViewContentSize() override { return {200, 100}; }
    bool remoteViewSizesItself() override { return true; }
};

// Members are destroyed in reverse order, so the host's connection ends before the listener it is
// connected to. Tests unpack this with a structured binding, which keeps both alive until the
// test's scope closes; dropping either one early would end the session under test.
struct Served {
    std::shared_ptr<VLAURemoteViewListener> listener;
    std::unique_ptr<Host> host;
};

// The shared fixture. `world` is declared after `directory` and is therefore torn down first,
// while the directory still exists. Locals of a test body go before both, so hosts and listeners
// made in a test never outlive the world that runs their work.
struct Service : ::testing::Test {
    // A listener for `controller` and a host connected to it, bootstrapped.
    Served serve(const std::shared_ptr<platform::appkit::ViewController>& controller)
    {
        // The host needs the listener's endpoint, so the pair is filled in two steps, with the
        // host null in between. The bootstrap reply has arrived by the time this returns, which is
        // why callers may read `currentMarshal()` straight away.
        Served served {VLAURemoteViewListener::createWithViewController(controller), nullptr};
        served.host = std::make_unique<Host>(served.listener->endpoint());
        served.host->call(world, "bootstrapWithParameters:reply:", {Value(Dictionary {})});
        return served;
    }

    RemoteTestSupport::Directory directory;
    platform::testing::World world;
};

// Gives an empty dictionary both when the first reply value is no dictionary and when it is an
// empty one, so a test that needs to tell these apart has to look at the raw reply. Callers that
// dereference `find` rely on the key being present in a successful answer.
Dictionary replyDictionary(const Arguments& reply)
{
    const Dictionary* dictionary = platform::xpc::valueAt(reply, 0).dictionary();
    return dictionary ? *dictionary : Dictionary {};
}

} // namespace


// One service takes all the connections, one per row, each asking for a different controller
// class. An absent name and an unknown name end the same way, with the guest controller, while a
// name that exists but is no view controller is an error.
TEST_F(Service, BootstrapMakesTheNamedControllerOrRefusesAClassThatIsNone)
{
    // An `errorCode` of 0 marks a row that must succeed, and then `className` is what the answer
    // has to name. In a row with an error the class name is not read, and the requested name must
    // be set because the expected message is built from it.
    struct Row { const char* name; std::optional<std::string> requested; std::string className; int64_t errorCode; };
    const Row rows[] = {
        {"no name: the guest controller", std::nullopt, "VLAURemoteGuestViewController", 0},
        {"a name of no class: the guest controller", std::string("NoSuchController"), "VLAURemoteGuestViewController",
            0},
        {"a registered controller", std::string("SizingController"), "SizingController", 0},
        {"a class that is no view controller", std::string("NSString"), "", VLAURemoteViewErrorNotAViewController},
    };
    // The registration is static, not tied to one service, and has to come before the row that
    // asks for the name. It stores a factory, so a bootstrap gets a controller made for it rather
    // than one shared between connections.
    VLAURemoteViewServiceMarshal::registerViewControllerClass("SizingController",
        [] { return std::make_shared<SizingController>(); });
    auto service = std::make_shared<OpenService>();
    ASSERT_TRUE(service->startWithMachServiceName("com.velmora.test.remoteview"));
    EXPECT_TRUE(service->startWithMachServiceName("com.velmora.test.other")) << "already listening: nothing changes";
    EXPECT_EQ(service->listenerName(), "com.velmora.test.remoteview");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared inside the loop, so this row's connection closes before the next row opens its
        // own.
        Host host("com.velmora.test.remoteview");
        Dictionary request;
        // The key is left out altogether when no name was requested. Sending a null or empty value
        // instead would test a different case from the first row's.
        if (row.requested)
            request.set(Value(VLAURemoteViewServiceViewControllerClassNameKey), Value(*row.requested));
        Arguments reply = host.call(world, "bootstrapWithParameters:reply:", {Value(request)});
        const Value error = platform::xpc::valueAt(reply, 1);
        if (row.errorCode) {
            ASSERT_TRUE(error.error());
            EXPECT_EQ(error.error()->domain(), VLAURemoteViewErrorDomain);
            EXPECT_EQ(error.error()->code(), row.errorCode);
            EXPECT_EQ(error.error()->message(), *row.requested + " is not a view controller");
            EXPECT_TRUE(replyDictionary(reply).empty());
            // The checks below dereference entries of the answer, and a refused bootstrap answers
            // with an empty dictionary, so an error row must not reach them.
            continue;
        }
        EXPECT_TRUE(error.isNull());
        Dictionary answer = replyDictionary(reply);
        EXPECT_EQ(*answer.find(VLAURemoteViewServiceViewControllerClassNameKey), Value(row.className));
        EXPECT_EQ(*answer.find(VLAURemoteViewServiceProcessIdentifierKey), Value(int32_t(::getpid())));
        EXPECT_TRUE(answer.find(VLAURemoteViewBridgeSnapshotKey)->dictionary());
        // The phase message is separate from the bootstrap reply and may still be on its way, so
        // it is awaited before element 0 is read. Phase 0 is the first one a host hears of.
        host.waitFor(world, "serviceDidAdvanceToPhase:");
        EXPECT_EQ(platform::xpc::valueAt(host.heard("serviceDidAdvanceToPhase:")[0], 0), Value(0));
    }
    // Stopping has to let go of the marshals at once, without the world turning first; the idle
    // run afterwards lets the remaining connection work finish before the fixture is torn down.
    service->stop();
    EXPECT_TRUE(service->marshals().empty());
    world.runUntilIdle();
}

// Uses the service class itself, where the test above uses `OpenService`. That one lets hosts of
// this process in; the plain class checks its peer and turns the same kind of connection away.
TEST_F(Service, ANamedServiceNeedsANameAndRefusesPeersThatAreNotOurs)
{
    auto service = std::make_shared<VLAURemoteViewService>();
    auto unnamed = service->startWithMachServiceName("");
    ASSERT_FALSE(unnamed);
    EXPECT_EQ(unnamed.error().code, VLAURemoteViewErrorUnavailable);
    EXPECT_EQ(unnamed.error().message, "No mach service name was supplied.");
    EXPECT_FALSE(service->isListening());

    // This test's executable is signed by nobody: no peer shares a team with it.
    ASSERT_TRUE(service->startWithMachServiceName("com.velmora.test.refusing"));
    // Capturing has to begin before the host connects, because the refusal is written while the
    // connection is being handled. The inner block ends the host before the captured text is read,
    // and reading it also ends the capture.
    testing::internal::CaptureStderr();
    {
        Host host("com.velmora.test.refusing");
        host.send("invalidateWithReason:", {Value(0)});
        // The refusal shows on the host's side as an invalidated connection. What the message
        // above asks for plays no part in the result; the wait ends only when the connection has
        // been cut.
        world.runUntil([&] { return host.invalidated(); });
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[RemoteView] refused a connection from pid "),
        std::string::npos);
    EXPECT_TRUE(service->marshals().empty());
    service->stop();
    world.runUntilIdle();
}

// Two hosts connect to one listener that wraps an existing window. Ownership moves at the second
// host's bootstrap, not at its association, and the older connection stays open without the
// window. The test then ends the older host and finally the listener, to show that only the
// owner's end takes the window off screen.
TEST_F(Service, AnAdoptedWindowBelongsToTheNewestBootstrappedHost)
{
    auto window = platform::appkit::Window::create<VLAURemoteGuestWindow>(CGRectMake(0, 0, 300, 200),
        platform::appkit::WindowStyleMask(0));
    auto listener = VLAURemoteViewListener::createWithGuestWindow(window);
    std::vector<std::shared_ptr<VLAURemoteViewServiceMarshal>> changes;
    // Records each change of the current marshal: the first host's, the second host's, and null
    // once the listener is invalidated. The vector holds shared pointers, so a recorded marshal
    // stays alive here even after the listener has dropped it.
    listener->setCurrentMarshalDidChange([&](const auto& marshal) { changes.push_back(marshal); });

    // Held by pointer, unlike the second host, so that its connection can be ended in the middle
    // of the test.
    auto first = std::make_unique<Host>(listener->endpoint());
    first->call(world, "bootstrapWithParameters:reply:", {Value(Dictionary {})});
    Arguments associated = first->call(world, kAssociate, associateArguments(CGRectMake(10, 500, 300, 300)));
    EXPECT_NE(platform::xpc::valueAt(associated, 1), Value(0)) << "a context is published";
    auto firstMarshal = listener->currentMarshal();
    ASSERT_TRUE(firstMarshal);
    EXPECT_TRUE(firstMarshal->ownsGuestWindow());

    Host second(listener->endpoint());
    second.call(world, "bootstrapWithParameters:reply:", {Value(Dictionary {})});
    auto secondMarshal = listener->currentMarshal();
    // Both marshals are still listed: a takeover removes the older one from ownership, not from
    // the listener. The older one leaves the list only when its connection ends.
    ASSERT_EQ(listener->marshals().size(), 2u);
    EXPECT_NE(firstMarshal, secondMarshal);
    EXPECT_FALSE(firstMarshal->ownsGuestWindow()) << "the older host stops owning the window";
    EXPECT_FALSE(firstMarshal->associated());
    EXPECT_TRUE(secondMarshal->ownsGuestWindow());
    EXPECT_EQ(window->remoteViewMarshal(), secondMarshal);

    // The first host's association is refused now, yet its key flag is kept.
    Arguments refused = first->call(world, kAssociate, associateArguments(CGRectMake(0, 0, 50, 50), false));
    // A refused association still gets a reply, with context 0 and a zero rectangle in place of
    // real values, so a host has to test the context ID and not the mere arrival of an answer.
    EXPECT_EQ(platform::xpc::valueAt(refused, 1), Value(0));
    EXPECT_EQ(VLAURemoteViewDecodeRect(platform::xpc::valueAt(refused, 0)), CGRectZero);
    // The `false` given to `associateArguments` above is the key state of the host's window. It
    // must be stored even though the association itself was refused, so the marshal takes it in
    // before or apart from the ownership check.
    EXPECT_FALSE(firstMarshal->hostWindowIsKey());

    second.call(world, kAssociate, associateArguments(CGRectMake(10, 500, 300, 300)));
    ASSERT_TRUE(window->isVisible());
    // The older host ends: the window stays with the newer one and stays on screen.
    first.reset();
    world.runUntil([&] { return listener->marshals().size() == 1; });
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(changes.size(), 2u) << "the current marshal did not change when the older one left";

    // Now the owner itself ends, which is the case that must hide the window and clear its link to
    // a marshal. When the older host left above, neither happened.
    listener->invalidate();
    world.runUntilIdle();
    EXPECT_EQ(changes.back(), nullptr);
    EXPECT_FALSE(window->isVisible()) << "its owner gave it up";
    EXPECT_EQ(window->remoteViewMarshal(), nullptr);
}

// Follows one connection through its phases: bootstrap, association, changes of the host's state,
// and the end. The guest window exists as soon as bootstrap is done, but it is published through a
// context only at association.
TEST_F(Service, AssociationPlacesThePublishedGuestWhereTheHostViewIs)
{
    auto controller = std::make_shared<SizingController>();
    auto [listener, connected] = serve(controller);
    Host& host = *connected;
    auto marshal = listener->currentMarshal();
    ASSERT_TRUE(marshal && marshal->guestWindow());
    EXPECT_EQ(marshal->guestWindow()->frame().size, (CGSize{320, 240})) << "a view without width gets the default";
    EXPECT_TRUE(replyDictionary(host.call(world, "bootstrapWithParameters:reply:", {Value(Dictionary {})})).empty())
        << "a second bootstrap of a running controller answers nothing";

    // The host view spans y 500 to 800, with y growing upward. A guest 100 points high that hangs
    // from the top edge has its origin at 800 - 100 = 700, and x stays at 10. Anchoring at the
    // bottom would have given y 500.
    Arguments reply = host.call(world, kAssociate, associateArguments(CGRectMake(10, 500, 300, 300)));
    // The controller sizes itself at 200 x 100, anchored at the host view's top edge.
    EXPECT_EQ(VLAURemoteViewDecodeRect(platform::xpc::valueAt(reply, 0)), CGRectMake(10, 700, 200, 100));
    auto contextID = uint32_t(*platform::xpc::valueAt(reply, 1).integerValue());
    auto context = platform::quartz::Context::withId(contextID);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->restrictedHostProcessId(), std::optional<pid_t>(::getpid())) << "shown only by the host";
    EXPECT_EQ(platform::xpc::valueAt(reply, 2), Value(int64_t(marshal->guestWindow()->windowNumber())));
    // One phase message came with the bootstrap, so the second one heard belongs to the
    // association. The event mask is also reported without the host asking for it.
    host.waitFor(world, "serviceDidAdvanceToPhase:", 2);
    host.waitFor(world, "serviceWindowEventMaskDidChange:");

    host.send("hostWindowDidChangeFrame:windowNumber:scaleFactor:level:",
        {VLAURemoteViewEncodeRect(CGRectZero), Value(0), Value(3.0), Value(0)});
    host.send("hostWindowModalStateDidChange:", {Value(true)});
    // The two messages above get no reply, so the test cannot know when they were handled. This
    // call follows them on the same connection and is answered in order; once its reply is here,
    // they have taken effect. The proposed size and the answer do not matter. Other tests below
    // use the same call for the same purpose.
    host.call(world, "guestWindowSizeForProposedSize:reply:", {VLAURemoteViewEncodeSize({1, 1})});
    EXPECT_EQ(marshal->hostScaleFactor(), 3.0);
    EXPECT_EQ(marshal->guestWindow()->level(), 3) << "a level of 0 changes nothing";
    EXPECT_TRUE(marshal->guestWindow()->remoteViewHostBlocked());

    // Sent twice on purpose: the end must run once even when it is asked for again. The wait
    // covers both sides, because the marshal and the host's connection are not invalidated at the
    // same moment.
    host.send("invalidateWithReason:", {Value(0)});
    host.send("invalidateWithReason:", {Value(0)});
    world.runUntil([&] { return marshal->invalidated() && host.invalidated(); });
    world.runUntilIdle();
    // The idle run just before this gives a late or repeated phase message time to arrive. The
    // limit of three below is one message each for bootstrap, association and the end.
    EXPECT_EQ(marshal->phase(), 2);
    // Phase 2 may or may not reach a host whose connection ends with it, but never twice.
    EXPECT_LE(host.heard("serviceDidAdvanceToPhase:").size(), 3u);
    // The marshal outlives its connection here because the test holds it, yet it must already have
    // let go of the guest window.
    EXPECT_FALSE(marshal->guestWindow());
}

// When the guest resizes itself, the host's view follows and reports its new size back. By then
// the guest may have moved on, and applying the late report would undo the newer resize. The
// marshal therefore remembers sizes the guest has recently left and ignores a host size that
// matches one of them for half a second.
TEST_F(Service, AHostSizeTheGuestLeftWithinHalfASecondIsNotTakenBack)
{
    auto controller = std::make_shared<platform::appkit::ViewController>();
    auto [listener, connected] = serve(controller);
    Host& host = *connected;
    host.call(world, kAssociate, associateArguments(CGRectMake(0, 0, 480, 400)));
    auto marshal = listener->currentMarshal();
    auto& window = *marshal->guestWindow();
    // Reports a host size and then makes a call with a reply on the same connection, so the
    // window's frame can be read as soon as this returns.
    const auto step = [&](CGSize size) {
        host.send("hostViewDidChangeGeometry:hostWindowFrame:windowNumber:scaleFactor:",
            {VLAURemoteViewEncodeRect(CGRect{{0, 0}, size}), VLAURemoteViewEncodeRect(CGRectZero), Value(7),
                Value(2.0)});
        host.call(world, "guestWindowSizeForProposedSize:reply:", {VLAURemoteViewEncodeSize(size)});
    };

    // The guest resizes itself to 480 x 300, then to 500 x 400.
    marshal->setGuestWindowContentSize({480, 300}, false);
    // This advances the test world's clock, so nothing really waits. The record of 480 x 300 is at
    // most 100 ms old when the host reports that size, well inside the half second, and the window
    // stays at 500 x 400.
    world.advance(100ms);
    marshal->setGuestWindowContentSize({500, 400}, false);
    step({480, 300});
    EXPECT_EQ(window.frame().size, (CGSize{500, 400})) << "the guest left 480 x 300 a moment ago";
    step({600, 450});
    EXPECT_EQ(window.frame().size, (CGSize{600, 450})) << "a size the guest never took is applied";
    // The same two resizes again, to make a fresh record, this time starting from 600 x 450. After
    // 501 ms, 1 ms past the limit, the host's 480 x 300 counts as an ordinary size and is applied.
    marshal->setGuestWindowContentSize({480, 300}, false);
    marshal->setGuestWindowContentSize({500, 400}, false);
    world.advance(501ms);
    step({480, 300});
    EXPECT_EQ(window.frame().size, (CGSize{480, 300})) << "once the record is older than half a second";
    // The guest resized itself four times, twice in each half of the test. The check is for at
    // least four because other window changes may be announced in the same way.
    EXPECT_GE(host.heard("serviceWindowWillChangeFrameUnderFence:").size(), 4u)
        << "each of the guest's own resizes comes under a fence of its own";
}

// Sends three pairs of fence and geometry before the main thread gets a turn. Two things must hold
// together: only the newest geometry is placed, and the fences of the skipped steps are still
// joined and their rights released. Losing a fence with its step would leave the right count or
// the join count wrong.
TEST_F(Service, OnlyTheLatestOfSeveralGeometryStepsIsPlacedAndEveryFenceRightIsReleased)
{
    auto controller = std::make_shared<platform::appkit::ViewController>();
    auto [listener, connected] = serve(controller);
    Host& host = *connected;
    host.call(world, kAssociate, associateArguments(CGRectMake(0, 0, 300, 200)));
    auto marshal = listener->currentMarshal();

    // The host's fence: a port whose send rights the ledger counts.
    platform::mach::PortName port = platform::mach::MACH_PORT_NULL;
    // Allocating gives the receive right, and the insertion below makes one send right from it.
    // That one belongs to the test and is the baseline of 1 which the count has to return to.
    ASSERT_EQ(platform::mach::allocate(platform::mach::Right::Receive, &port), platform::mach::KERN_SUCCESS);
    ASSERT_EQ(platform::mach::insertRight(port, port, platform::mach::MACH_MSG_TYPE_MAKE_SEND),
        platform::mach::KERN_SUCCESS);
    // Reads the user reference count of the send right under this port name. The call's result is
    // ignored; if it failed, `refs` would keep its 0 and the comparisons with 1 would fail.
    auto sendRefs = [&] {
        uint32_t refs = 0;
        (void)platform::mach::getRefs(port, platform::mach::Right::Send, &refs);
        return refs;
    };
    ASSERT_EQ(sendRefs(), 1u);
    std::vector<CGRect> placed;
    // Counts placements through the window's own resize notification. Each of the three sizes
    // differs from the one before it, so a step that was placed when it should have been skipped
    // would add an entry.
    auto observer = platform::observation::NotificationCenter::defaultCenter().addObserver(
        platform::appkit::kWindowDidResizeNotification, marshal->guestWindow().get(), nullptr,
        [&](const platform::observation::Notification&) { placed.push_back(marshal->guestWindow()->frame()); });

    // The join counter belongs to the whole process, and earlier tests may have raised it, so only
    // the difference is compared.
    const uint64_t joinsBefore = platform::quartz::FenceSupport::reportedJoins();
    const CGSize sizes[] = {{310, 210}, {320, 220}, {330, 230}};
    // Each pass adds one send right and hands it over to the endpoint, which adopts it. The count
    // therefore rises by three in all, and a final 1 means each of the three was given back once:
    // 1 + 3 - 3. A double release would show as less, a leak as more.
    for (CGSize size : sizes) {
        (void)platform::mach::modRefs(port, platform::mach::Right::Send, 1);
        // The fence goes ahead of the geometry it covers. The connection keeps the order, so the
        // marshal can tie the fence to the step that follows it.
        host.send("hostWillChangeGeometryUnderFence:", {platform::xpc::Endpoint::adopting(port)});
        host.send("hostViewDidChangeGeometry:hostWindowFrame:windowNumber:scaleFactor:",
            {VLAURemoteViewEncodeRect(CGRect{{0, 0}, size}), VLAURemoteViewEncodeRect(CGRectZero), Value(7),
                Value(2.0)});
    }
    // All three arrive on the connection's queue before the main thread turns.
    while (marshal->latestGeometryStep() < 3)
        marshal->connection()->queue()->sync([] { });
    // The loop above only synchronised with the connection's queue, so all three steps are waiting
    // when the main thread turns here for the first time. If the world ran earlier, the steps
    // could be placed one by one and the test would see up to three placements.
    world.runUntilIdle();
    // Flushing commits the pending layer changes now instead of on some later turn. The second
    // idle run handles what the commit set off, so the counts below are final.
    platform::quartz::Transaction::flush();
    world.runUntilIdle();

    ASSERT_EQ(placed.size(), 1u) << "only the newest step is placed";
    EXPECT_EQ(placed[0].size, (CGSize{330, 230}));
    // The steps to 310 x 210 and 320 x 220 were passed over, yet the number of joins is 3 and not
    // 1.
    EXPECT_EQ(platform::quartz::FenceSupport::reportedJoins() - joinsBefore, 3u) << "every fence is joined";
    EXPECT_EQ(sendRefs(), 1u) << "each right that came with a fence is released exactly once";
    (void)platform::mach::modRefs(port, platform::mach::Right::Send, -1);
    (void)platform::mach::modRefs(port, platform::mach::Right::Receive, -1);
}

// The notice of a click is queued and sent on a later turn. The test checks the three things that
// can happen in the meantime: nothing, a menu that starts tracking, and a request for a new
// window, which has to push the notice out ahead of itself.
TEST_F(Service, AClickNoticeComesOnTheNextTurnAfterMenusAndBeforeTheWindowTheClickOpened)
{
    auto controller = std::make_shared<platform::appkit::ViewController>();
    auto [listener, connected] = serve(controller);
    Host& host = *connected;
    host.call(world, kAssociate, associateArguments(CGRectMake(0, 0, 300, 200)));
    auto marshal = listener->currentMarshal();
    auto& window = *marshal->guestWindow();
    // Hands the event directly to the window without running the world, so on return the notice
    // has been queued but not yet sent.
    auto click = [&] {
        window.sendEvent(platform::appkit::Event::mouseEvent(platform::appkit::EventType::LeftMouseDown, {20, 20}, 0, 0,
            window.windowNumber(), 1, 1));
    };
    const std::string notice = "serviceViewReceivedLeftMouseDown";

    click();
    // Has to be read before the world runs; the wait below sends the notice.
    EXPECT_TRUE(marshal->hasUnsentMouseDownNotice());
    EXPECT_EQ(VLAURemoteViewServiceMarshal::lastClickedMarshal(), marshal);
    host.waitFor(world, notice, 1);

    // Held while a menu tracks, then sent exactly once.
    VLAURemoteViewServiceMarshal::menuDidBeginTracking();
    click();
    // The idle run and the call with a reply give a wrongly released notice every chance to
    // arrive. Without them the count of 1 would prove nothing about the menu holding it back.
    world.runUntilIdle();
    host.call(world, "guestWindowSizeForProposedSize:reply:", {VLAURemoteViewEncodeSize({1, 1})});
    EXPECT_EQ(host.heard(notice).size(), 1u);
    VLAURemoteViewServiceMarshal::menuDidEndTracking();
    host.waitFor(world, notice, 2);

    // A click that opens a window: the host hears of the click first, once.
    click();
    VLAURendezvousParameters sheet(VLAURendezvousKind::Sheet);
    sheet.identifier = "sheet";
    // Empty means not answered yet, which is different from an answer of false. The wait below
    // needs that difference, and only afterwards is the answer itself checked.
    std::optional<bool> accepted;
    marshal->requestRendezvousWindow(sheet, platform::xpc::Endpoint(), [&](bool answer) { accepted = answer; });
    world.runUntil([&] { return accepted.has_value(); });
    world.runUntilIdle();
    host.call(world, "guestWindowSizeForProposedSize:reply:", {VLAURemoteViewEncodeSize({1, 1})});
    auto selectors = host.heardSelectors();
    auto rendezvous = std::find(selectors.begin(), selectors.end(), "serviceRequestsRendezvousWindow:listenerEndpoint:reply:");
    // The next check looks at the element before this one. That is valid because the host has
    // heard other messages earlier, so the iterator cannot be at the start of the list.
    ASSERT_NE(rendezvous, selectors.end());
    EXPECT_EQ(*(rendezvous - 1), notice);
    // The three are the plain click, the one held by the menu, and the one that opened the window.
    // A fourth would mean that the turn which had been scheduled for the last click sent it again.
    EXPECT_EQ(host.heard(notice).size(), 3u) << "the queued notice is not sent again";
    EXPECT_TRUE(*accepted);
    EXPECT_EQ(marshal->lastEventSequence(), "1 1 1 ");
}

// Looks up the published surface in the way a host does, by context, process and user. The lookups
// with a wrong process or user come first and must fail although the context ID is right: knowing
// the number is not enough.
TEST_F(Service, TheHostFindsTheGuestsPixelsUnderThePublishedContextAndNoOtherProcessDoes)
{
    auto controller = std::make_shared<GreenController>();
    auto [listener, connected] = serve(controller);
    Host& host = *connected;
    Arguments reply = host.call(world, kAssociate, associateArguments(CGRectMake(100, 100, 120, 80)));
    auto contextID = uint32_t(*platform::xpc::valueAt(reply, 1).integerValue());
    ASSERT_NE(contextID, 0u);

    EXPECT_FALSE(platform::quartz::SurfaceDirectory::lookUp(contextID, ::getpid() + 1, ::geteuid()))
        << "another process may not show the guest";
    EXPECT_FALSE(platform::quartz::SurfaceDirectory::lookUp(contextID, ::getpid(), ::geteuid() + 1));
    auto fd = platform::quartz::SurfaceDirectory::lookUp(contextID, ::getpid(), ::geteuid());
    ASSERT_TRUE(fd) << fd.error().message;
    auto reader = platform::quartz::SurfaceReader::open(*fd);
    ASSERT_TRUE(reader);
    const platform::quartz::SurfaceFrame* frame = (*reader)->readFrame();
    ASSERT_TRUE(frame);
    // At the host's scale of 2: 240 x 160 pixels, green in the middle.
    EXPECT_EQ(frame->width, 240u);
    EXPECT_EQ(frame->height, 160u);
    EXPECT_EQ(frame->pixel(120, 80), 0xFF00FF00u);

    // The host's view grows: the guest follows and draws again, larger.
    host.send("hostViewDidChangeGeometry:hostWindowFrame:windowNumber:scaleFactor:",
        {VLAURemoteViewEncodeRect(CGRectMake(100, 100, 200, 100)), VLAURemoteViewEncodeRect(CGRectZero), Value(7),
            Value(2.0)});
    // Waits until the new geometry has been handled, so that the lookup below finds the larger
    // surface.
    host.call(world, "guestWindowSizeForProposedSize:reply:", {VLAURemoteViewEncodeSize({1, 1})});
    // The context ID stays the same when the guest grows, but the surface behind it is looked up
    // and opened anew, because the first reader was opened on the smaller one.
    auto grown = platform::quartz::SurfaceDirectory::lookUp(contextID, ::getpid(), ::geteuid());
    ASSERT_TRUE(grown);
    auto grownReader = platform::quartz::SurfaceReader::open(*grown);
    ASSERT_TRUE(grownReader);
    frame = (*grownReader)->readFrame();
    ASSERT_TRUE(frame);
    // 200 x 100 points at scale 2 give 400 x 200 pixels. The pixel at 399, 199 is in the last
    // column and row, outside the old 240 x 160, so it can be green only if the guest drew again
    // at the new size.
    EXPECT_EQ(frame->width, 400u);
    EXPECT_EQ(frame->pixel(399, 199), 0xFF00FF00u);
}

namespace {

// A third process: asks for a surface it was not meant to have; 0 when refused.
int askForSurface(const std::string& request)
{
    // Exit status 2 keeps a process that never reached the window server apart from one that was
    // refused. If both gave 0, the test would pass without the question ever having been asked.
    if (!platform::quartz::WindowServer::connect())
        return 2;
    // The request is the context ID in decimal, as the test passes it with `std::to_string`.
    auto fd = platform::quartz::SurfaceServer::lookUp(uint32_t(std::stoul(request)));
    if (fd)
        ::close(*fd);
    return fd ? 1 : 0;
}

// Ties each role name to the function that a helper process runs for it. The names have to match
// those given to `RemoteTestSupport::Peer` in the tests below.
const RemoteTestSupport::Roles kRoles {{"green-guest", serveGreenGuest},
    {"green-guest-defer", serveGreenGuestInDeferMode}, {"intruder", askForSurface}};
// Runs while static objects are initialised, before `main` and so before any test. Within one
// source file initialisation follows the order of declaration, so `kRoles` is ready when it is
// used here; the two lines must not be swapped.
const int kRolesInstalled = RemoteTestSupport::runRoleIfAsked(kRoles);

} // namespace

// The same question as in the test above, now with real process borders: the guest draws in one
// process, the host reads its pixels in this one, and a third process that is told the right
// context ID is still refused.
TEST_F(Service, ASecondProcessServesAGuestWhosePixelsArriveHereAndNowhereElse)
{
    (void)kRolesInstalled;
    // This process acts as the window server. It has to be serving before the helper processes are
    // started, because they look for it.
    ASSERT_TRUE(platform::quartz::WindowServer::serve());
    const std::string name = "com.velmora.test.remoteview.green";
    RemoteTestSupport::Peer guest("green-guest", name);
    ASSERT_TRUE(guest.ready());
    Host host(name);
    Dictionary request {{VLAURemoteViewServiceViewControllerClassNameKey, Value("GreenController")}};
    Dictionary answer = replyDictionary(host.call(world, "bootstrapWithParameters:reply:", {Value(request)}));
    // Proves that the controller runs in the helper: with a service in the same process this would
    // be our own process identifier.
    EXPECT_EQ(*answer.find(VLAURemoteViewServiceProcessIdentifierKey), Value(int32_t(guest.pid())));
    Arguments reply = host.call(world, kAssociate, associateArguments(CGRectMake(100, 100, 120, 80)));
    // Falls back to 0 when the reply holds no number, so that the assertion below fails with a
    // clear result and no empty optional is dereferenced.
    auto contextID = uint32_t(platform::xpc::valueAt(reply, 1).integerValue().value_or(0));
    ASSERT_NE(contextID, 0u);

    // Unlike the directory's lookup, this one takes only the context ID and no process or user.
    // The refusal can therefore not be tried out with a made-up process identifier and needs the
    // separate process below.
    auto fd = platform::quartz::SurfaceServer::lookUp(contextID);
    ASSERT_TRUE(fd) << fd.error().message;
    auto reader = platform::quartz::SurfaceReader::open(*fd);
    ASSERT_TRUE(reader);
    const platform::quartz::SurfaceFrame* frame = (*reader)->readFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 240u);
    EXPECT_EQ(frame->pixel(120, 80), 0xFF00FF00u) << "the guest's green, drawn in the other process";

    RemoteTestSupport::Peer intruder("intruder", std::to_string(contextID));
    EXPECT_EQ(intruder.wait(), 0) << "a third process is refused the surface";

    // The helper is killed and gets no chance to withdraw its context. The window server has to
    // notice the death by itself, which takes a while, hence the wait before the last lookup.
    guest.kill();
    world.runUntil([&] { return !platform::quartz::WindowServer::context(contextID); });
    EXPECT_FALSE(platform::quartz::SurfaceServer::lookUp(contextID)) << "the window server forgets a dead owner's contexts";
}

namespace {

// The host's side of a guest served by a second process, associated in a host window in front that shows it.
struct TwoProcessGuest {
    // Goes through the whole setup in the order it depends on: start the helper, connect,
    // bootstrap, associate, then show the returned context in a window of this process. The tests
    // can look at `contextID` and `guestWindowNumber` right after construction.
    TwoProcessGuest(platform::testing::World& world, const std::string& role, const std::string& name, bool firstResponder)
        : guest(role, name)
    {
        // A constructor cannot use gtest's `ASSERT` macros, since they return a value-less result
        // from a function. It leaves `host` null and both numbers at 0 instead, and each test
        // asserts on these before going on.
        if (!guest.ready())
            return;
        host = std::make_unique<Host>(name);
        Dictionary request {{VLAURemoteViewServiceViewControllerClassNameKey, Value("GreenController")}};
        host->call(world, "bootstrapWithParameters:reply:", {Value(request)});
        Arguments reply = host->call(world, kAssociate, associateArguments(kFrame, true, firstResponder));
        contextID = uint32_t(platform::xpc::valueAt(reply, 1).integerValue().value_or(0));
        guestWindowNumber = uint32_t(platform::xpc::valueAt(reply, 2).integerValue().value_or(0));
        hostWindow = platform::appkit::Window::create(CGRectMake(50, 50, 400, 300), platform::appkit::WindowStyleMask(0));
        hostWindow->setContentView(platform::appkit::View::create(CGRectMake(0, 0, 400, 300)));
        // The raised level and the front position make this the first window met by a point inside
        // `kFrame`, so it is the hosted region, not the stacking of other windows, that decides
        // where a click goes.
        hostWindow->setLevel(10);
        hostWindow->orderFront();
        platform::appkit::HostedInput::setHostedRegions(hostWindow->windowNumber(), {{contextID, kFrame}});
    }
    ~TwoProcessGuest()
    {
        // Hosted regions are kept for the whole process. If they stayed behind, a later test's
        // events could be routed to a context whose owner is gone.
        platform::appkit::HostedInput::reset();
        if (hostWindow)
            hostWindow->orderOut();
    }
    // Waits until every message sent before has been handled by the guest.
    void roundTrip(platform::testing::World& world)
    {
        host->call(world, "guestWindowSizeForProposedSize:reply:", {VLAURemoteViewEncodeSize({1, 1})});
    }

    // Used for the association and for the hosted region alike, so the place the guest was told
    // about and the place where clicks are looked up cannot drift apart.
    static constexpr CGRect kFrame = {{100, 100}, {120, 80}};
    // Declared first, so it is ready before the constructor's body uses it and is destroyed last:
    // the host's connection and window go away while the helper process object still exists.
    RemoteTestSupport::Peer guest;
    std::unique_ptr<Host> host;
    uint32_t contextID = 0;
    uint32_t guestWindowNumber = 0;
    std::shared_ptr<platform::appkit::Window> hostWindow;
};

// A plain "a" with window number 0 and no modifiers. As the event names no window, its destination
// is decided by the routing alone.
platform::appkit::Event keyA()
{
    return platform::appkit::Event::keyEvent(platform::appkit::EventType::KeyDown, {}, 0, 0, 0, "a", "a", false,
        platform::appkit::kVK_ANSI_A);
}

} // namespace

// Pointer events and keys take different paths. A click follows the hosted region under it
// whatever has focus; a key follows the owner of key focus, which the guest takes when the host's
// view becomes first responder and returns when the view resigns.
TEST_F(Service, ClicksOverTheContextReachTheGuestsProcessAndKeysFollowTheKeyFocusItTakes)
{
    using platform::quartz::WindowServer;
    ASSERT_TRUE(WindowServer::serve());
    TwoProcessGuest served(world, "green-guest", "com.velmora.test.remoteview.focus", false);
    ASSERT_TRUE(served.host);
    ASSERT_NE(served.contextID, 0u);

    // A click over the hosted rectangle goes to the guest's process, never through the host's own views.
    const auto click = platform::appkit::Event::mouseEvent(platform::appkit::EventType::LeftMouseDown, {150, 130}, 0, 0,
        0, 1, 1);
    // The point 150, 130 lies inside the region, which runs from 100 to 220 across and from 100 to
    // 180 up. The event carries window number 0, so both the process and the guest's window number
    // in the result come from the region.
    const auto clicked = platform::appkit::HostedInput::routePointerEventToProcess(click);
    EXPECT_EQ(clicked.pid, served.guest.pid());
    EXPECT_EQ(clicked.windowNumber, served.guestWindowNumber);
    served.host->waitFor(world, "serviceViewReceivedLeftMouseDown");

    // Keys stay here while the host's view is not first responder.
    EXPECT_EQ(WindowServer::keyFocusOwner(), ::getpid());
    EXPECT_EQ(platform::appkit::HostedInput::routeKeyEvent(keyA()).pid, ::getpid());

    // The host's view becomes first responder: the guest takes key focus, and keys go to its process.
    served.host->send("hostViewBecameFirstResponderInDirection:", {Value(uint64_t(0))});
    // The guest takes the focus in its own process while it handles the message, and that message
    // has no reply. Without the round trip the owner could be read too early.
    served.roundTrip(world);
    EXPECT_EQ(WindowServer::keyFocusOwner(), served.guest.pid());
    EXPECT_EQ(platform::appkit::HostedInput::routeKeyEvent(keyA()).pid, served.guest.pid());
    // The guest's view takes no keys: it hands the key back, which shows that the key arrived there.
    served.host->waitFor(world, "serviceDidNotHandleEvent:");

    // The host's view resigns: the guest gives key focus back.
    served.host->send("hostViewResignedFirstResponder", {});
    served.roundTrip(world);
    EXPECT_EQ(WindowServer::keyFocusOwner(), ::getpid());
    EXPECT_EQ(platform::appkit::HostedInput::routeKeyEvent(keyA()).pid, ::getpid());
}

// The counterpart of the focus test. Here the guest is told twice that the host's view is first
// responder, at association and by message, and still may not become the key focus owner. Keys get
// to it only while a deferral object is active.
TEST_F(Service, InDeferModeTheGuestNeverTakesKeyFocusAndKeysReachItOnlyThroughTheHostsDeferral)
{
    using platform::quartz::WindowServer;
    ASSERT_TRUE(WindowServer::serve());
    TwoProcessGuest served(world, "green-guest-defer", "com.velmora.test.remoteview.defer", true);
    ASSERT_TRUE(served.host);
    ASSERT_NE(served.guestWindowNumber, 0u);
    served.host->send("hostViewBecameFirstResponderInDirection:", {Value(uint64_t(0))});
    served.roundTrip(world);
    EXPECT_EQ(WindowServer::keyFocusOwner(), ::getpid()) << "the steal is refused in defer mode";

    platform::appkit::HostedInput::offerKeyboardDeferral();
    {
        // Names the guest by its window number and process. The key focus owner does not change;
        // it is the routing of keys that is redirected, and only for as long as this object lives,
        // which the inner block keeps short.
        VLAURemoteViewKeyboardDeferral deferral(served.guestWindowNumber, served.guest.pid());
        ASSERT_TRUE(deferral.activate());
        const auto delivery = platform::appkit::HostedInput::routeKeyEvent(keyA());
        EXPECT_EQ(delivery.pid, served.guest.pid());
        EXPECT_EQ(delivery.windowNumber, served.guestWindowNumber);
        // The guest's view takes no keys and sends them back, so this message shows that the key
        // really arrived in the other process and was not merely routed on paper.
        served.host->waitFor(world, "serviceDidNotHandleEvent:");
    }
    EXPECT_EQ(platform::appkit::HostedInput::routeKeyEvent(keyA()).pid, ::getpid()) << "the deferral ended with its owner";
    // The class registry is shared by the whole process, so the deferral classes are removed again
    // for the sake of tests that run later.
    for (const char* name : VLAURemoteViewDeferralClassNames)
        platform::runtime::ClassRegistry::unregisterClass(name);
}

// The host and the guest exchange element tokens: the host's becomes the parent of the guest's
// tree, and the guest answers with tokens for the children of its view. The rows also follow the
// enhanced interface flag, which has rules of its own.
TEST_F(Service, AccessibilityTokensFromTheHostJoinTheGuestsChildrenToItsTree)
{
    auto controller = std::make_shared<platform::appkit::ViewController>();
    controller->setView(platform::appkit::View::create(CGRectMake(0, 0, 100, 100)));
    auto button = platform::appkit::View::create(CGRectMake(10, 10, 40, 20));
    controller->view()->addSubview(button);
    auto [listener, connected] = serve(controller);
    Host& host = *connected;
    auto marshal = listener->currentMarshal();

    auto hostElement = platform::appkit::View::create(CGRectMake(0, 0, 1, 1));
    const auto hostToken = platform::appkit::RemoteAccessibility::tokenForLocalElement(hostElement);
    // A well-formed token in which only the process identifier is changed. It can be refused only
    // because that process is not the one at the other end of the connection.
    auto forged = *platform::appkit::RemoteAccessibilityToken::decode(hostToken);
    forged.pid = ::getpid() + 7;
    auto& application = platform::appkit::Application::shared();
    // A missing attribute, or one that is not a boolean, counts as off.
    const auto enhancedInterface = [&] {
        auto value = application.accessibilityAttributeValue(platform::appkit::Application::kEnhancedUserInterfaceAttribute);
        return value && value->boolValue().value_or(false);
    };
    // The application object is shared by all tests in this process, so the starting state is
    // asserted and not assumed.
    ASSERT_FALSE(enhancedInterface());
    // The flag turns the guest application's enhanced interface on and never off.
    struct Row { const char* name; Value element; bool enhanced; size_t tokens; bool enhancedAfter; };
    // The order of the rows matters, since the flag carries over from one to the next. With no
    // token at all, the flag is ignored. With a forged token, the token is refused but the flag
    // still takes effect, and the last row's false does not turn it off again.
    const Row rows[] = {
        {"the host's token, no enhanced interface", Value(hostToken), false, 1, false},
        {"no element token", Value(), true, 0, false},
        {"a token naming another process than the peer", Value(forged.encode()), true, 0, true},
        {"the host's token", Value(hostToken), true, 1, true},
        {"the host's token, no enhanced interface again", Value(hostToken), false, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Arguments reply = host.call(world, "exchangeAccessibilityToken:windowToken:enhancedUserInterface:reply:",
            {row.element, Value(), Value(row.enhanced)});
        EXPECT_EQ(enhancedInterface(), row.enhancedAfter);
        const auto* tokens = platform::xpc::valueAt(reply, 0).array();
        ASSERT_TRUE(tokens);
        ASSERT_EQ(tokens->size(), row.tokens);
        if (row.tokens) {
            EXPECT_EQ(platform::appkit::RemoteAccessibility::localElementForToken(*(*tokens)[0].data()), button);
        }
    }
    // The forged token has not replaced the accepted one.
    EXPECT_EQ(marshal->hostAccessibilityParent(), Value(hostToken));
    // Switches the flag off directly, because the exchange never does, and leaves the shared
    // application as the test found it.
    application.accessibilitySetValueForAttribute(Value(false),
        platform::appkit::Application::kEnhancedUserInterfaceAttribute);
}

// Sets up two guests on two connections in one process. All the tokens asked about belong to live
// views of this very process, so finding the element is not enough: it has to lie in the tree of
// the guest that this connection serves.
TEST_F(Service, AccessibilityQuestionsAreAnsweredOnlyForThisConnectionsGuestAndMalformedOnesAreRefused)
{
    auto guestOf = [](CGRect frame) {
        auto controller = std::make_shared<platform::appkit::ViewController>();
        controller->setView(platform::appkit::View::create(CGRectMake(0, 0, 100, 100)));
        controller->view()->addSubview(platform::appkit::View::create(frame));
        return controller;
    };
    auto ours = guestOf(CGRectMake(10, 10, 40, 20));
    auto theirs = guestOf(CGRectMake(20, 20, 40, 20));
    auto [listener, connected] = serve(ours);
    auto [otherListener, otherHost] = serve(theirs);
    using platform::appkit::RemoteAccessibility;
    const auto own = RemoteAccessibility::tokenForLocalElement(ours->view()->subviews().at(0));
    const auto root = RemoteAccessibility::tokenForLocalElement(ours->view());
    const auto another = RemoteAccessibility::tokenForLocalElement(theirs->view()->subviews().at(0));
    // Kept in a variable so that the view is alive when the question is asked. The answer must be
    // that it belongs to no guest, not that the object has gone.
    auto detached = platform::appkit::View::create(CGRectMake(0, 0, 1, 1));
    const auto outside = RemoteAccessibility::tokenForLocalElement(detached);

    // Names `connected` in the capture list because a structured binding cannot be captured by a
    // plain `[&]` before C++20. Missing reply bytes are replaced by empty data, so that a bad
    // reply shows up as a failed expectation and not as a null access.
    auto ask = [&, &connected = connected](Value request) {
        Arguments reply = connected->call(world, "performAccessibilityRequest:reply:", {std::move(request)});
        const auto* bytes = platform::xpc::valueAt(reply, 0).data();
        EXPECT_TRUE(bytes);
        auto decoded = VLAURemoteAccessibilityDecodeReply(bytes ? *bytes : platform::foundation::Data(), 4);
        EXPECT_TRUE(decoded) << decoded.error().message;
        return decoded ? *decoded : VLAURemoteAccessibilityReply {};
    };
    using Kind = VLAURemoteAccessibilityQueryKind;
    using Status = VLAURemoteAccessibilityStatus;
    // The answers come back in the order of the questions, one each. An element that is not ours
    // fails only its own question, while the refusal field speaks for the whole request and stays
    // at none.
    const auto answered = ask(Value(VLAURemoteAccessibilityEncodeRequest(
        {{Kind::Role, own}, {Kind::Role, root}, {Kind::Role, another}, {Kind::Press, outside}})));
    EXPECT_EQ(answered.refusal, VLAURemoteAccessibilityRefusal::None);
    EXPECT_EQ(answered.answers, (std::vector<VLAURemoteAccessibilityAnswer> {{Status::Answered, Value("AXGroup")},
                                    {Status::Answered, Value("AXGroup")}, {Status::NoElement, Value()},
                                    {Status::NoElement, Value()}}))
        << "another host's guest and a view in no guest are not this connection's to answer for";

    struct Row { const char* name; Value request; VLAURemoteAccessibilityRefusal refusal; };
    const Row rows[] = {
        {"no record", Value(), VLAURemoteAccessibilityRefusal::Malformed},
        {"bytes that are no request", Value(platform::foundation::Data::fromString("AXQ1")),
            VLAURemoteAccessibilityRefusal::Malformed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ask(row.request).refusal, row.refusal);
    }
    // A switch for the whole process, so it has to be set back below. The lines in between use
    // only expectations that do not leave the test early, which makes sure the reset is reached;
    // keep it that way when adding checks.
    RemoteAccessibility::setAvailable(false);
    EXPECT_EQ(ask(Value(VLAURemoteAccessibilityEncodeRequest({{Kind::Role, own}}))).refusal,
        VLAURemoteAccessibilityRefusal::Unavailable)
        << "without remote elements the guest answers for none";
    RemoteAccessibility::setAvailable(true);
}

namespace {

class KeyView : public platform::appkit::View {
public:
    using View::View;
    bool acceptsFirstResponder() const override { return true; }
};

class KeyLoopController : public platform::appkit::ViewController {
public:
    // Builds three focusable fields in a row, at x 10, 110 and 210, and links them forward. The
    // last has no next view and the first no previous one, and these open ends are where Tab has
    // to leave the guest.
    void loadView() override
    {
        auto root = platform::appkit::View::create(CGRectMake(0, 0, 300, 100));
        for (int i = 0; i < 3; ++i) {
            fields.push_back(std::make_shared<KeyView>(CGRectMake(10 + 100 * i, 10, 80, 20)));
            root->addSubview(fields.back());
        }
        fields[0]->setNextKeyView(fields[1]);
        fields[1]->setNextKeyView(fields[2]);
        setView(root);
    }
    std::vector<std::shared_ptr<KeyView>> fields;
};

} // namespace

// The host enters the guest backwards, and the rows then press Tab from chosen fields. Focus goes
// back to the host only when the loop has no further view in the direction asked for.
TEST_F(Service, TabAtEitherEndOfTheKeyLoopHandsFocusBackToTheHost)
{
    auto controller = std::make_shared<KeyLoopController>();
    auto [listener, connected] = serve(controller);
    Host& host = *connected;
    host.call(world, kAssociate, associateArguments(CGRectMake(0, 0, 300, 100)));
    auto marshal = listener->currentMarshal();
    auto& window = *marshal->guestWindow();
    // Marks the start of the loop and has to be set before the host gives focus. Entering
    // backwards, direction 2, then follows the links from field 0 to the end and lands in field 2.
    window.setInitialFirstResponder(controller->fields[0]);
    host.send("hostViewBecameFirstResponderInDirection:", {Value(2)});
    host.call(world, "guestWindowSizeForProposedSize:reply:", {VLAURemoteViewEncodeSize({1, 1})});
    ASSERT_EQ(window.firstResponder(), controller->fields[2]) << "entered backwards: the loop's last view";
    ASSERT_TRUE(window.remoteViewHasHostFocus());

    const std::string handoff = "serviceRequestsKeyViewHandoffInDirection:";
    // `handoffs` is the total heard since the test began, not the number for this row, so it goes
    // 1, 2, 2, 2. A row that is added or moved changes the totals of those after it.
    struct Row { const char* name; size_t focused; platform::appkit::EventModifierFlags flags; size_t handoffs;
        std::optional<int64_t> direction; size_t focusAfter; };
    const Row rows[] = {
        {"Tab in the last view hands off forward", 2, 0, 1, 1, 2},
        {"Shift-Tab in the first view hands off backward", 0, platform::appkit::kEventModifierFlagShift, 2, 2, 0},
        {"Tab within the loop stays in the guest", 0, 0, 2, std::nullopt, 1},
        {"Control-Tab goes to the platform's own keys", 2, platform::appkit::kEventModifierFlagControl, 2,
            std::nullopt, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Puts focus where the row wants it, so no row depends on where the previous one left it.
        window.makeFirstResponder(controller->fields[row.focused]);
        window.sendEvent(platform::appkit::Event::keyEvent(platform::appkit::EventType::KeyDown, {}, row.flags, 0,
            window.windowNumber(), "\t", "\t", false, platform::appkit::kVK_Tab));
        // In a row that expects no new handoff, the wait below is satisfied at once. This call is
        // what gives an unwanted handoff the time to arrive and be caught by the exact count.
        host.call(world, "guestWindowSizeForProposedSize:reply:", {VLAURemoteViewEncodeSize({1, 1})});
        world.runUntil([&] { return host.heard(handoff).size() >= row.handoffs; });
        auto heard = host.heard(handoff);
        ASSERT_EQ(heard.size(), row.handoffs);
        if (row.direction) {
            EXPECT_EQ(platform::xpc::valueAt(heard.back(), 0), Value(*row.direction));
        }
        // After a handoff the guest's own first responder stays as it was; only the host is asked
        // to move on.
        EXPECT_EQ(window.firstResponder(), controller->fields[row.focusAfter]);
    }

    // Keys no responder takes go back to the host, captured without their window:
    // the Control-Tab above, then this one.
    window.sendEvent(platform::appkit::Event::keyEvent(platform::appkit::EventType::KeyDown, {}, 0, 3, window.windowNumber(),
        "q", "q", false, platform::appkit::kVK_ANSI_Q));
    host.waitFor(world, "serviceDidNotHandleEvent:", 2);
    auto handedBack = host.heard("serviceDidNotHandleEvent:");
    ASSERT_EQ(handedBack.size(), 2u);
    auto tab = VLAURemoteEvent::decode(platform::xpc::valueAt(handedBack[0], 0));
    auto key = VLAURemoteEvent::decode(platform::xpc::valueAt(handedBack[1], 0));
    ASSERT_TRUE(tab && key);
    EXPECT_EQ(tab->modifierFlags, platform::appkit::kEventModifierFlagControl);
    EXPECT_EQ(key->characters, "q");
    EXPECT_EQ(key->windowNumber, 0);
}

namespace {

// Records where each click landed, in the coordinates of its window. The test below uses one in
// the guest and one in the host's window, so it can tell which of them got the event.
class ClickView : public platform::appkit::View {
public:
    using View::View;
    void mouseDown(const platform::appkit::Event& event) override { clicks.push_back(event.locationInWindow); }
    std::vector<CGPoint> clicks;
};

// A controller whose view is a `ViewType` of 200 × 100 points.
template<class ViewType>
class ControllerOf : public platform::appkit::ViewController {
public:
    // The view type must be constructible from a rectangle alone; the views used here inherit that
    // constructor. Creating the view as a shared object also matters for a view that calls
    // `shared_from_this`.
    void loadView() override { setView(std::make_shared<ViewType>(CGRectMake(0, 0, 200, 100))); }
};
using ClickController = ControllerOf<ClickView>;

} // namespace

// Routes clicks inside one process and changes one thing at a time: the point is inside the region
// and the guest wants clicks, then it no longer wants them, then it wants everything but the point
// is outside.
TEST_F(Service, APointerEventOverTheHostedContextReachesTheGuestWhenItsMaskSaysSo)
{
    auto controller = std::make_shared<ClickController>();
    auto [listener, connected] = serve(controller);
    Host& host = *connected;
    Arguments reply = host.call(world, kAssociate, associateArguments(CGRectMake(100, 100, 200, 100)));
    auto contextID = uint32_t(*platform::xpc::valueAt(reply, 1).integerValue());
    auto marshal = listener->currentMarshal();
    auto& guest = *marshal->guestWindow();

    // The host's window, in front, shows the context where its remote view is.
    auto hostWindow = platform::appkit::Window::create(CGRectMake(50, 50, 400, 300),
        platform::appkit::WindowStyleMask(0));
    auto hostContent = std::make_shared<ClickView>(CGRectMake(0, 0, 400, 300));
    hostWindow->setContentView(hostContent);
    hostWindow->setLevel(10);
    hostWindow->orderFront();
    platform::appkit::HostedInput::setHostedRegions(hostWindow->windowNumber(),
        {{contextID, CGRectMake(100, 100, 200, 100)}});
    auto& guestView = static_cast<ClickView&>(*controller->view());
    // The region's origin is 100, 100, so this point should reach the guest as 150 - 100 = 50 and
    // 130 - 100 = 30.
    const auto click = platform::appkit::Event::mouseEvent(platform::appkit::EventType::LeftMouseDown, {150, 130}, 0, 0,
        0, 1, 1);

    EXPECT_EQ(platform::appkit::HostedInput::routePointerEvent(click), guest.windowNumber());
    ASSERT_EQ(guestView.clicks.size(), 1u);
    EXPECT_EQ(guestView.clicks[0], (CGPoint{50, 30})) << "at the point in the guest window";
    host.waitFor(world, "serviceViewReceivedLeftMouseDown");

    // A guest that does not take clicks leaves them to the host.
    guest.setEventMask(1u << 22);
    // The mask just set has only bit 22 on and leaves out left clicks. The click must go to the
    // window in front and must not be lost, so both counters are checked.
    EXPECT_EQ(platform::appkit::HostedInput::routePointerEvent(click), hostWindow->windowNumber());
    EXPECT_EQ(guestView.clicks.size(), 1u);
    EXPECT_EQ(hostContent->clicks.size(), 1u);
    host.waitFor(world, "serviceWindowEventMaskDidChange:", 2);

    // Outside the region the host's own view takes it.
    const auto outside = platform::appkit::Event::mouseEvent(platform::appkit::EventType::LeftMouseDown, {60, 60}, 0, 0,
        0, 1, 1);
    // All bits are on again, so the mask can no longer explain a click that stays with the host.
    // The point 60, 60 is inside the host's window, which starts at 50, 50, but outside the
    // region.
    guest.setEventMask(0xFFFFFFFF);
    EXPECT_EQ(platform::appkit::HostedInput::routePointerEvent(outside), hostWindow->windowNumber());
    platform::appkit::HostedInput::reset();
}

// Checks two kinds of state that live across menus: the tracking depth, which is shared by all
// marshals, and the list of contexts last sent, which keeps an unchanged list from being sent
// again.
TEST_F(Service, AMenuThatBeginsTrackingSendsTheTouchContextsOnlyWhenTheyChanged)
{
    auto controller = std::make_shared<platform::appkit::ViewController>();
    auto [listener, connected] = serve(controller);
    Host& host = *connected;
    Arguments reply = host.call(world, kAssociate, associateArguments(CGRectMake(0, 0, 100, 100)));
    const Value contextID = platform::xpc::valueAt(reply, 1);
    auto& centre = platform::observation::NotificationCenter::defaultCenter();
    const std::string touch = "serviceTouchContextsDidChange:";

    centre.post(VLAURemoteViewServiceMarshal::kMenuDidBeginTrackingNotification);
    EXPECT_EQ(VLAURemoteViewServiceMarshal::menuTrackingDepth(), 1);
    host.waitFor(world, touch);
    const auto* sent = platform::xpc::valueAt(host.heard(touch)[0], 0).array();
    ASSERT_TRUE(sent);
    EXPECT_NE(std::find(sent->begin(), sent->end(), contextID), sent->end()) << "the guest's context is among them";

    // The depth goes 1, 0, 1, 0 and then stays at 0 for the surplus end. If it went to -1, the
    // next menu would bring it only to 0 and would not count as tracking.
    centre.post(VLAURemoteViewServiceMarshal::kMenuDidEndTrackingNotification);
    centre.post(VLAURemoteViewServiceMarshal::kMenuDidBeginTrackingNotification);
    centre.post(VLAURemoteViewServiceMarshal::kMenuDidEndTrackingNotification);
    centre.post(VLAURemoteViewServiceMarshal::kMenuDidEndTrackingNotification);
    EXPECT_EQ(VLAURemoteViewServiceMarshal::menuTrackingDepth(), 0) << "never below 0";
    host.call(world, "guestWindowSizeForProposedSize:reply:", {VLAURemoteViewEncodeSize({1, 1})});
    EXPECT_EQ(host.heard(touch).size(), 1u) << "unchanged contexts are not sent again";
}

// Opens and ends five connections on one listener and watches the static list of marshals. An
// entry may remain until the next connection arrives, so one left over at the end is allowed, but
// not one for each connection.
TEST_F(Service, AMarshalThatEndedIsNoLongerHeldOnceTheNextConnectionComes)
{
    auto controller = std::make_shared<platform::appkit::ViewController>();
    auto listener = VLAURemoteViewListener::createWithViewController(controller);
    // Earlier tests in this process may have left entries behind, so the limit is set relative to
    // the count at the start.
    const size_t before = VLAURemoteViewServiceMarshal::liveMarshalEntriesForTesting();
    for (int connection = 0; connection < 5; ++connection) {
        auto host = std::make_unique<Host>(listener->endpoint());
        host->call(world, "bootstrapWithParameters:reply:", {Value(Dictionary {})});
        ASSERT_EQ(listener->marshals().size(), 1u);
        host.reset();
        // Waits until the listener has dropped the marshal. Only then does the next pass begin
        // with an ended entry for the new connection to clear away.
        world.runUntil([&] { return listener->marshals().empty(); });
    }
    // An expired entry keeps the memory its marshal was made in: a service that lives on must not gather them.
    EXPECT_LE(VLAURemoteViewServiceMarshal::liveMarshalEntriesForTesting(), before + 1);
}

// Needs no world and so does not use the fixture. The first half registers a class at run time and
// reads a listener name from it; the second half looks at the one shared service of the process.
TEST(VLAURemoteViewService, ThePrincipalClassMayNameTheServiceAndTheSharedServiceIsOfTheClassAsked)
{
    using platform::runtime::ClassRegistry;
    using platform::runtime::RuntimeClass;
    using platform::runtime::RuntimeObject;
    EXPECT_FALSE(VLAURemoteViewServicePrincipalListenerName()) << "no principal class";
    struct Row { const char* name; std::string answer; std::optional<std::string> chosen; };
    const Row rows[] = {
        {"a name", "com.velmora.OtherViews", std::string("com.velmora.OtherViews")},
        {"an empty name leaves the default", "", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The class name is the one the lookup searches for. Its `listenerName` returns an object,
        // not a string, and the text is then obtained through that object's `stringValue`.
        auto principal = std::make_shared<RuntimeClass>("VLAURemoteViewServicePrincipal");
        auto name = std::make_shared<RuntimeObject>(principal);
        name->addMethod("stringValue", [answer = row.answer](const Value&) -> platform::Result<Value> {
            return Value(answer);
        });
        principal->addClassMethod("listenerName", [name] { return name; });
        ClassRegistry::registerClass(principal);
        EXPECT_EQ(VLAURemoteViewServicePrincipalListenerName(), row.chosen);
        // Removed before the next row registers its own class of the same name, and so that none
        // is left for other tests.
        ClassRegistry::unregisterClass("VLAURemoteViewServicePrincipal");
    }

    // The factory counts only for the first call in the process, so this check requires that
    // nothing before it asks for the shared service. The tests above create their own services for
    // that reason to keep holding.
    auto shared = VLAURemoteViewService::sharedService([] { return std::make_shared<OpenService>(); });
    EXPECT_TRUE(std::dynamic_pointer_cast<OpenService>(shared)) << "made by the class that asked first";
    EXPECT_EQ(VLAURemoteViewService::sharedService(), shared);
    EXPECT_EQ(shared->listenerName(), VLAURemoteViewServiceDefaultListenerName);
}

namespace {

// A plug-in's view: a click sets a cursor, frees the pointer from the mouse
// and tries to take key focus; it answers every point, so even a synthetic
// click reaches it. Scrolls it leaves to its window.
class PlugInView : public platform::appkit::View {
public:
    using View::View;
    std::shared_ptr<View> hitTest(CGPoint) override { return std::static_pointer_cast<View>(shared_from_this()); }
    bool acceptsFirstMouse(const platform::appkit::Event*) const override { return true; }
    void mouseDown(const platform::appkit::Event&) override
    {
        // The cursor is set before the pointer is released. The test waits only for the second of
        // the two messages and then expects the first to be there already, so it depends on this
        // order.
        platform::appkit::Cursor("closedHand").set();
        (void)platform::appkit::associateMouseAndMouseCursorPosition(false);
        steals.push_back(platform::appkit::KeyFocus::stealKeyFocusWithOptions(128));
    }
    std::vector<int> steals;
};

using PlugInController = ControllerOf<PlugInView>;

} // namespace

// Covers what a guest sends to its host without being asked. Clicks go through the application
// object; in between, the test changes who controls the cursor and whether an event is being
// handled at all, since both decide whether a cursor is reported.
TEST_F(Service, TheGuestsCursorPointerAssociationUnusedScrollsAndShakesGoToTheHost)
{
    // The current cursor is state of the whole process and may be left over from another test.
    platform::appkit::Cursor::resetForTesting();
    auto controller = std::make_shared<PlugInController>();
    auto [listener, connected] = serve(controller);
    Host& host = *connected;
    Arguments reply = host.call(world, kAssociate, associateArguments(CGRectMake(100, 100, 200, 100)));
    const auto contextID = uint32_t(*platform::xpc::valueAt(reply, 1).integerValue());
    auto marshal = listener->currentMarshal();
    auto& guest = *marshal->guestWindow();
    auto& view = static_cast<PlugInView&>(*controller->view());
    auto& application = platform::appkit::Application::shared();
    const auto click = platform::appkit::Event::mouseEvent(platform::appkit::EventType::LeftMouseDown, {20, 20}, 0, 0,
        guest.windowNumber(), 1, 1);

    application.sendEvent(click);
    host.waitFor(world, "serviceAssociatesMouseAndMouseCursorPosition:");
    ASSERT_EQ(host.heard("serviceSetsCursor:").size(), 1u);
    EXPECT_EQ(VLAURemoteViewDecodeCursor(platform::xpc::valueAt(host.heard("serviceSetsCursor:")[0], 0)), "closedHand");
    EXPECT_EQ(platform::appkit::Cursor::current(), platform::appkit::Cursor("closedHand")) << "shown here too";
    EXPECT_EQ(platform::xpc::valueAt(host.heard("serviceAssociatesMouseAndMouseCursorPosition:")[0], 0), Value(false));
    ASSERT_EQ(view.steals.size(), 1u);
    EXPECT_EQ(view.steals[0], 0) << "a real click may take key focus";

    // While this process drives the cursor itself, a guest's cursor is neither shown nor reported.
    platform::appkit::Cursor::resetForTesting();
    // Set just around the click. The click still sends its pointer association, since only the
    // cursor is held back.
    VLAURemoteViewSetGuestHoldsCursor(true);
    application.sendEvent(click);
    VLAURemoteViewSetGuestHoldsCursor(false);
    EXPECT_FALSE(platform::appkit::Cursor::current());
    // Outside any event of the guest, a cursor is shown but not reported; the association goes to the last clicked.
    platform::appkit::Cursor("IBeam").set();
    (void)platform::appkit::associateMouseAndMouseCursorPosition(true);
    // The three associations are the first click's, the held click's, and the direct call just
    // above with true. That is why the value is read from index 2, while the number of cursor
    // messages is still 1.
    host.waitFor(world, "serviceAssociatesMouseAndMouseCursorPosition:", 3);
    EXPECT_EQ(host.heard("serviceSetsCursor:").size(), 1u) << "only the click that was not held";
    EXPECT_EQ(platform::xpc::valueAt(host.heard("serviceAssociatesMouseAndMouseCursorPosition:")[2], 0), Value(true));

    // A scroll nothing in the guest took goes back in the window server's form, owned by the published context.
    application.sendEvent(platform::appkit::Event::scrollEvent({5, 5}, guest.windowNumber(), 0, -40, true,
        platform::appkit::kEventPhaseChanged));
    host.waitFor(world, "serviceWindowReceivedScrollWheel:eventOwner:");
    // The first value is the scroll as serialised event data, the second the context it belongs
    // to. The host gets the published context's ID, not the guest's window number.
    const Arguments scroll = host.heard("serviceWindowReceivedScrollWheel:eventOwner:")[0];
    EXPECT_EQ(platform::xpc::valueAt(scroll, 1), Value(contextID));
    const auto* data = platform::xpc::valueAt(scroll, 0).data();
    ASSERT_TRUE(data);
    auto event = platform::system::Event::fromData(data->bytes());
    ASSERT_TRUE(event);
    EXPECT_EQ(event->type(), platform::system::kEventScrollWheel);
    EXPECT_EQ(event->integerValueField(platform::system::kEventFieldScrollWheelPointDeltaAxis1), -40);
    EXPECT_EQ(event->integerValueField(platform::system::kEventFieldScrollWheelIsContinuous), 1);
    // The scroll was made at x 5 in the guest's window, so the window's own origin has to be
    // added. For a guest placed at x 100 that gives 105.
    EXPECT_EQ(event->fields().locationX, guest.frame().origin.x + 5) << "in screen coordinates";

    guest.shake();
    host.waitFor(world, "serviceShakesWindow");
    EXPECT_EQ(guest.shakeCount(), 0) << "the host shakes, not the guest";
}

namespace {

// Takes "selectAll:" for the editor, as a delegate would.
class Selector : public platform::appkit::View, public platform::appkit::ActionResponder {
public:
    using View::View;
    // This view is never added to a view tree, so the walk up the responder chain cannot meet it.
    // It gets "selectAll:" only because the editor names it as a supplemental target.
    bool respondsToAction(std::string_view action) const override { return action == "selectAll:"; }
    void performAction(std::string_view action, const platform::appkit::MenuItem& sender) override
    {
        performed.push_back(std::string(action) + " " + sender.title + " " + std::to_string(sender.tag));
    }
    std::vector<std::string> performed;
};

// The guest's first responder: copies while it has a selection (deciding by
// the menu item), pastes as its interface validation says, and leaves
// "selectAll:" to its selector.
class Editor : public platform::appkit::View,
               public platform::appkit::ActionResponder,
               public platform::appkit::MenuItemValidation {
public:
    using View::View;
    bool acceptsFirstResponder() const override { return true; }
    // Takes "copy:" and nothing else. "paste:" goes on to the superview and "selectAll:" to the
    // supplemental target, so the table below gets a different receiver for each action.
    bool respondsToAction(std::string_view action) const override { return action == "copy:"; }
    void performAction(std::string_view action, const platform::appkit::MenuItem& sender) override
    {
        performed.push_back(std::string(action) + " " + sender.title + " " + std::to_string(sender.tag));
    }
    bool validateMenuItem(const platform::appkit::MenuItem&) override { return hasSelection; }
    std::shared_ptr<platform::appkit::Responder> supplementalTargetForAction(std::string_view action,
        const platform::appkit::MenuItem&) const override
    {
        return action == "selectAll:" ? selector : nullptr;
    }
    bool hasSelection = false;
    std::shared_ptr<Selector> selector;
    std::vector<std::string> performed;
};

// Its superview pastes, enabled by its interface validation.
class Pasteboard : public platform::appkit::View,
                   public platform::appkit::ActionResponder,
                   public platform::appkit::UserInterfaceValidations {
public:
    using View::View;
    bool respondsToAction(std::string_view action) const override { return action == "paste:"; }
    void performAction(std::string_view action, const platform::appkit::MenuItem&) override
    {
        performed.push_back(std::string(action));
    }
    // The item's tag decides, so a test can choose enabled or disabled through the tag it sends: 1
    // is accepted, 0 is refused.
    bool validateUserInterfaceItem(const platform::appkit::MenuItem& item) override { return item.tag != 0; }
    std::vector<std::string> performed;
};

class EditorController : public platform::appkit::ViewController {
public:
    void loadView() override
    {
        auto root = std::make_shared<Pasteboard>(CGRectMake(0, 0, 200, 100));
        editor = std::make_shared<Editor>(CGRectMake(0, 0, 100, 50));
        editor->selector = std::make_shared<Selector>(CGRectMake(0, 0, 1, 1));
        root->addSubview(editor);
        setView(root);
    }
    std::shared_ptr<Editor> editor;
};

} // namespace

// Each row first asks whether an action has a target and is enabled, and then has the action
// performed regardless of the answer. Three separate records show who did it.
TEST_F(Service, TheHostsMenuActionsFindTheirTargetInTheGuestsResponderChainAndAreValidatedThere)
{
    auto controller = std::make_shared<EditorController>();
    auto [listener, connected] = serve(controller);
    Host& host = *connected;
    host.call(world, kAssociate, associateArguments(CGRectMake(100, 100, 200, 100)));
    auto marshal = listener->currentMarshal();
    auto& editor = *controller->editor;
    auto& root = static_cast<Pasteboard&>(*controller->view());
    // The search starts at the first responder. Without this the editor and its supplemental
    // target would not be on the path.
    ASSERT_TRUE(marshal->guestWindow()->makeFirstResponder(controller->editor));

    struct Row {
        const char* name; const char* action; bool selection; int64_t tag; bool found; bool enabled;
        std::vector<std::string> editorDid; std::vector<std::string> rootDid; std::vector<std::string> selectorDid;
    };
    const Row rows[] = {
        {"copy with a selection", "copy:", true, 3, true, true, {"copy: Edit 3"}, {}, {}},
        {"copy without one: found, not enabled", "copy:", false, 3, true, false, {}, {}, {}},
        {"paste, up the chain, enabled by its item", "paste:", false, 1, true, true, {}, {"paste:"}, {}},
        {"paste with an item its validation refuses", "paste:", false, 0, true, false, {}, {}, {}},
        {"select all, through the supplemental target", "selectAll:", false, 5, true, true, {}, {}, {"selectAll: Edit 5"}},
        {"nothing answers cut", "cut:", true, 1, false, false, {}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        editor.performed.clear();
        root.performed.clear();
        editor.selector->performed.clear();
        // The records are cleared and the selection set anew for each row, so no row sees the
        // effects of another.
        editor.hasSelection = row.selection;
        Arguments answer = host.call(world, "validateGuestAction:title:tag:reply:",
            {Value(row.action), Value("Edit"), Value(row.tag)});
        EXPECT_EQ(platform::xpc::valueAt(answer, 0), Value(row.found));
        EXPECT_EQ(platform::xpc::valueAt(answer, 1), Value(row.enabled));
        // Sent even when the validation has just said no. The rows with a disabled target expect
        // empty records, so performing has to validate again by itself and not trust the host to
        // have asked.
        host.send("performGuestAction:title:tag:", {Value(row.action), Value("Edit"), Value(row.tag)});
        host.call(world, "guestWindowSizeForProposedSize:reply:", {VLAURemoteViewEncodeSize({1, 1})});
        EXPECT_EQ(editor.performed, row.editorDid);
        EXPECT_EQ(root.performed, row.rootDid);
        EXPECT_EQ(editor.selector->performed, row.selectorDid);
    }
}

namespace {

class FocusableView : public platform::appkit::View {
public:
    using View::View;
    bool acceptsFirstResponder() const override { return true; }
};

// The pasting root `depth` views above the first responder.
class DeepController : public platform::appkit::ViewController {
public:
    explicit DeepController(int depth) : m_depth(depth) { }
    void loadView() override
    {
        auto root = std::make_shared<Pasteboard>(CGRectMake(0, 0, 200, 100));
        std::shared_ptr<platform::appkit::View> parent = root;
        // Starts at 1 because the deepest view is itself one level below its parent. A depth of 1
        // puts it directly under the root; a depth of 3 puts two plain views in between.
        for (int level = 1; level < m_depth; ++level) {
            auto child = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 200, 100));
            parent->addSubview(child);
            parent = child;
        }
        deepest = std::make_shared<FocusableView>(CGRectMake(0, 0, 10, 10));
        parent->addSubview(deepest);
        setView(root);
    }
    std::shared_ptr<FocusableView> deepest;

private:
    int m_depth;
};

} // namespace

// Only the last view at the top can paste, so the search has to climb the full depth to find it.
// The two depths enclose the limit of the walk without fixing its exact value: 255 steps must
// succeed and 300 must fail.
TEST_F(Service, ATargetFurtherThanTheWalksBoundIsNoTarget)
{
    struct Row { const char* name; int depth; bool found; };
    const Row rows[] = {{"within the bound", 255, true}, {"past it", 300, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto controller = std::make_shared<DeepController>(row.depth);
        auto [listener, connected] = serve(controller);
        connected->call(world, kAssociate, associateArguments(CGRectMake(100, 100, 200, 100)));
        ASSERT_TRUE(listener->currentMarshal()->guestWindow()->makeFirstResponder(controller->deepest));
        Arguments answer = connected->call(world, "validateGuestAction:title:tag:reply:",
            {Value("paste:"), Value("Paste"), Value(1)});
        EXPECT_EQ(platform::xpc::valueAt(answer, 0), Value(row.found));
    }
}

// Writes down each hook as it fires and compares the whole sequence, so both missing calls and a
// changed order are noticed. The same steps run for a main guest and for rendezvous surfaces.
TEST_F(Service, TheRendezvousCodeHearsOfConfigurationPlacementAssociationMovesAndTheEnd)
{
    std::vector<std::string> heard;
    // Lives outside the loop because the hooks capture it by reference and are installed once.
    // Each row sets it before its session begins.
    bool keepOwnFrame = false;
    VLAURemoteViewRendezvousHooks hooks;
    hooks.install = [&] { heard.push_back("install"); };
    hooks.configuringGuestWindow = [&](bool on) { heard.push_back(on ? "configuring" : "configured"); };
    hooks.considerChildWindows = [&](VLAURemoteViewServiceMarshal&) { heard.push_back("children"); };
    hooks.marshalWillInvalidate = [&](VLAURemoteViewServiceMarshal&) { heard.push_back("will invalidate"); };
    hooks.surfaceHideFrame = [&](platform::appkit::Window&) { heard.push_back("hide frame"); };
    hooks.surfaceHostMoveDidChange = [&](platform::appkit::Window&, bool moving) {
        heard.push_back(moving ? "host moving" : "host still");
    };
    hooks.surfaceKeepsOwnFrame = [&](platform::appkit::Window&, CGRect) { return keepOwnFrame; };
    hooks.surfaceWillPlace = [&](platform::appkit::Window&, CGRect) { heard.push_back("will place"); };
    hooks.surfaceDidPlace = [&](platform::appkit::Window&, CGRect) { heard.push_back("did place"); };
    // The hook wraps the placement and has to call `place` itself; the window moves only inside
    // that call. The recorded "place" therefore comes before the move, and "did place" after it.
    hooks.placeKeepingAttachedSurfaces = [&](platform::appkit::Window&, const std::function<void()>& place) {
        heard.push_back("place");
        place();
    };
    VLAURemoteViewSetRendezvousHooks(hooks);

    struct Row {
        const char* name; bool surface; bool keepsOwnFrame; std::vector<std::string> expected; CGSize size;
    };
    // The differences between the rows are the point. Only surfaces hear of frame hiding and host
    // moves, and only the main guest hears that it will be invalidated. A surface that keeps its
    // own frame skips the three placing steps, so its window stays at the initial 320 x 240.
    const Row rows[] = {
        {"a main guest", false, false,
            {"install", "configuring", "configured", "place", "children", "will invalidate"}, {200, 100}},
        {"a rendezvous surface", true, false,
            {"install", "configuring", "configured", "hide frame", "will place", "place", "did place", "hide frame",
                "children", "host moving"},
            {200, 100}},
        {"a surface that keeps its own frame", true, true,
            {"install", "configuring", "configured", "hide frame", "hide frame", "children", "host moving"},
            {320, 240}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared before the controller and listener are made, because "install" and the
        // configuration are part of the expected sequence.
        heard.clear();
        keepOwnFrame = row.keepsOwnFrame;
        auto controller = std::make_shared<VLAURemoteGuestViewController>();
        auto listener = VLAURemoteViewListener::createWithViewController(controller);
        // Set before any host connects, so the marshal made for the connection knows from the
        // start that it serves a surface.
        listener->setRendezvousSurface(row.surface);
        Host host(listener->endpoint());
        host.call(world, "bootstrapWithParameters:reply:", {Value(Dictionary {})});
        host.call(world, kAssociate, associateArguments(CGRectMake(100, 100, 200, 100)));
        auto marshal = listener->currentMarshal();
        EXPECT_EQ(marshal->guestWindow()->frame().size, row.size);
        host.send("hostWindowMoveDidChange:", {Value(true)});
        host.send("invalidateWithReason:", {Value(0)});
        world.runUntil([&] { return marshal->invalidated(); });
        EXPECT_EQ(heard, row.expected);
    }
    // The hooks are global and refer to this test's local variables, so they have to be taken out
    // before the test returns.
    VLAURemoteViewResetRendezvousHooks();
}
