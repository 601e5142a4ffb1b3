// VLAURemoteViewTests: the remote view against a scripted service: fenced and coalesced geometry reports, held
// reports, the guest's own sizes and a slow guest stretched until it follows, content handlers, window moves and
// the end; and a guest served by a second process shown, clicked and killed.
#include "RemoteViewHostTestSupport.h"

#include "VLAURemoteView.h"
#include "VLAURemoteViewController.h"

#include "VLAURemoteViewCoding.h"
#include "VLAURemoteViewInterface.h"
#include "VLAURemoteViewKeyboardDeferral.h"
#include "VLAURemoteViewService.h"
#include "VLAURemoteViewServiceMarshal.h"

#include "../RemoteViewService/GreenGuestSupport.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/HostedInput.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/QuartzCore/LayerHost.h"
#include "platform/QuartzCore/Transaction.h"
#include "platform/QuartzCore/WindowServer.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::xpc::Arguments;

TEST_F(HostedView, AResizeIsReportedUnderAFenceOtherChangesUnfencedAndOnlyOncePerTransaction)
{
    struct Case {
        const char* name;
        std::function<void(VLAURemoteView&)> change;
        size_t fences;
        size_t reports;
    };
    const std::vector<Case> cases {
        {"the same size again", [](VLAURemoteView& v) { v.setFrameSize(v.frame().size); }, 0, 1},
        {"a new size", [](VLAURemoteView& v) { v.setFrameSize({v.frame().size.width + 10, 240}); }, 1, 1},
        {"two moves in one transaction",
            [](VLAURemoteView& v) {
                platform::quartz::Transaction::begin();
                v.setFrameOrigin({5, 5});
                v.setFrameOrigin({6, 6});
                platform::quartz::Transaction::commit();
            },
            0, 1},
        {"a move and a window resize",
            [](VLAURemoteView& v) {
                platform::quartz::Transaction::begin();
                v.setFrameOrigin({7, 7});
                v.window()->setFrame(CGRectMake(100, 100, 420, 300));
                platform::quartz::Transaction::commit();
            },
            0, 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const size_t fences = heard(kFence);
        const size_t reports = heard(kGeometry);
        row.change(*view);
        world.runUntilIdle();
        // A report is the view's geometry followed by the window's frame: wait for the last of them.
        service.waitFor(world, "hostWindowDidChangeFrame:windowNumber:scaleFactor:level:", 1);
        world.runUntilIdle();
        EXPECT_EQ(heard(kFence) - fences, row.fences);
        EXPECT_EQ(heard(kGeometry) - reports, row.reports);
    }
    const Arguments last = service.heard(kGeometry).back();
    EXPECT_EQ(VLAURemoteViewDecodeRect(platform::xpc::valueAt(last, 0)), view->viewFrameInScreen());
    EXPECT_EQ(platform::xpc::valueAt(last, 2), Value(int64_t(window->windowNumber())));
}

TEST_F(HostedView, WhileThePlacementIsHeldNothingIsReportedAndReleasingItReportsOnce)
{
    const size_t before = heard(kGeometry);
    view->setHoldsGuestPlacement(true);
    view->setFrameSize({300, 200});
    view->setFrameOrigin({20, 20});
    world.runUntilIdle();
    EXPECT_EQ(heard(kGeometry), before);
    EXPECT_TRUE(view->geometryReportHeld());

    view->setHoldsGuestPlacement(false);
    world.runUntilIdle();
    service.waitFor(world, kGeometry, before + 1);
    world.runUntilIdle();
    EXPECT_EQ(heard(kGeometry), before + 1);
    EXPECT_FALSE(view->geometryReportHeld());
    view->setHoldsGuestPlacement(false);
    world.runUntilIdle();
    EXPECT_EQ(heard(kGeometry), before + 1) << "nothing was held the second time";
}

TEST_F(HostedView, AGuestSizeTheViewSentWithinHalfASecondIsNotTheGuestResizingItself)
{
    view->setFrameSize({300, 200});
    world.runUntilIdle();
    struct Case {
        const char* name;
        std::chrono::milliseconds after;
        std::optional<CGSize> viewSize; // The view takes it first.
        CGSize guest;
        CGSize ahead;
    };
    // A guest ahead at the view's own height is no longer ahead: the last step makes the view taller first.
    for (const Case& row : {Case {"the size just sent", 0ms, std::nullopt, {300, 200}, {0, 0}},
             Case {"a size never sent", 0ms, std::nullopt, {250, 180}, {250, 180}},
             Case {"the size sent, back within half a second", 400ms, std::nullopt, {300, 200}, {0, 0}},
             Case {"the size sent, back after half a second", 200ms, CGSize {300, 240}, {300, 200}, {300, 200}}}) {
        SCOPED_TRACE(row.name);
        world.advance(row.after);
        if (row.viewSize) {
            view->setFrameSize(*row.viewSize);
            world.runUntilIdle();
        }
        guestShows(row.guest);
        EXPECT_EQ(view->guestAheadSize().width, row.ahead.width);
        EXPECT_EQ(view->guestAheadSize().height, row.ahead.height);
    }
}

TEST_F(HostedView, AGuestThatFollowsSlowlyIsStretchedOnEveryResizeUntilItReportsTheViewsSize)
{
    view->setFrameSize({300, 200});
    world.runUntilIdle();
    world.advance(40ms);
    guestShows({300, 200});
    EXPECT_FALSE(view->guestFollowsSlowly()) << "40 ms is in time";

    view->setFrameSize({320, 200});
    world.runUntilIdle();
    world.advance(60ms);
    guestShows({320, 200});
    EXPECT_TRUE(view->guestFollowsSlowly());
    EXPECT_FALSE(view->stretchesToGuest());

    // From now on a resize stretches the old content, without a fence, until the guest follows.
    for (const CGSize size : {CGSize {360, 240}, CGSize {400, 260}}) {
        SCOPED_TRACE(VLAURemoteViewStringFromSize(size));
        const size_t fences = heard(kFence);
        const CGSize shown = view->guestWindowSize();
        view->setFrameSize(size);
        world.runUntilIdle();
        EXPECT_TRUE(view->stretchesToGuest());
        EXPECT_EQ(heard(kFence), fences);
        const auto& layer = *view->remoteLayer();
        EXPECT_EQ(layer.frame().size.width, size.width) << "over the whole view";
        ASSERT_TRUE(layer.shownPart());
        EXPECT_EQ(layer.shownPart()->size.width, shown.width) << "from the guest's old frame";
        EXPECT_EQ(layer.shownPart()->size.height, shown.height);

        guestShows(size);
        EXPECT_FALSE(view->stretchesToGuest());
        EXPECT_EQ(layer.shownPart()->size.width, size.width) << "one to one again";
    }
}

TEST_F(HostedView, ContentHandlersRunOnceForAContextAndNeverForContextZero)
{
    int first = 0;
    int second = 0;
    view->performWhenContentArrivesOrInvalidates([&] { ++first; });
    view->performWhenContentArrivesOrInvalidates([&] { ++second; });
    service.sendToHost("serviceDidPublishContextID:", {Value(uint64_t(0))});
    world.runUntil([&] { return controller->marshal()->contextID() == 0; });
    world.runUntilIdle();
    EXPECT_FALSE(view->hostingContent());
    EXPECT_EQ(second, 0);

    service.sendToHost("serviceDidPublishContextID:", {Value(uint64_t(77))});
    world.runUntil([&] { return view->hostingContent(); });
    EXPECT_EQ(view->remoteLayer()->contextId(), 77u);
    EXPECT_EQ(first, 0) << "only the block given last runs";
    EXPECT_EQ(second, 1);
    int late = 0;
    view->performWhenContentArrivesOrInvalidates([&] { ++late; });
    EXPECT_EQ(late, 1) << "content is there: at once";
    EXPECT_EQ(VLAURemoteViewExcludedTouchContexts().count(77), 1u);

    // Publishing 0 takes the view's own context out of the exclusions but keeps the guest's.
    service.sendToHost("serviceTouchContextsDidChange:", {Value(platform::foundation::Array {Value(int64_t(5))})});
    service.sendToHost("serviceDidPublishContextID:", {Value(uint64_t(0))});
    world.runUntil([&] { return !view->hostingContent(); });
    EXPECT_EQ(view->excludedTouchContexts(), std::set<uint32_t> {5});
}

namespace {

// A remote view whose rendezvous windows are only counted.
struct CountedRendezvousView : HostedView {
    void SetUp() override
    {
        VLAURemoteView::setRendezvousFactory(
            [ends = ends](VLAURemoteView&) { return std::make_unique<RecordingRendezvous>(ends); });
        HostedView::SetUp();
    }
    std::shared_ptr<int> ends = std::make_shared<int>(0);
};

} // namespace

TEST_F(CountedRendezvousView, MovingWithinTheWindowKeepsItsStateAndAnInvalidatedViewNeverAssociatesAgain)
{
    ASSERT_TRUE(dynamic_cast<RecordingRendezvous*>(view->rendezvousWindows()));
    *ends = 0;
    auto other = platform::appkit::View::create(CGRectMake(0, 0, 400, 300));
    window->contentView()->addSubview(other);
    other->addSubview(view);
    world.runUntilIdle();
    EXPECT_EQ(*ends, 0) << "the same window";
    EXPECT_EQ(heard(kAssociate), 1u);
    EXPECT_TRUE(view->hasMouseRelayMonitor());

    view->removeFromSuperview();
    EXPECT_EQ(*ends, 1) << "leaving the window ends the rendezvous windows";
    EXPECT_FALSE(view->hasMouseRelayMonitor());

    view->invalidate();
    EXPECT_FALSE(view->isValid());
    EXPECT_EQ(view->phase(), 2);
    EXPECT_FALSE(view->isLoading());
    int ran = 0;
    view->performWhenContentArrivesOrInvalidates([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    window->contentView()->addSubview(view);
    world.runUntilIdle();
    EXPECT_EQ(heard(kAssociate), 1u);
}

TEST_F(HostedView, TheWindowsModalAndOcclusionStatesAreSentOnlyWhenTheyChange)
{
    const char* modal = "hostWindowModalStateDidChange:";
    const char* occlusion = "hostWindowOcclusionStateDidChange:";
    auto sheet = platform::appkit::Window::create(CGRectMake(0, 0, 200, 100));
    window->beginSheet(sheet);
    view->reportHostWindowState();
    view->reportHostWindowState();
    service.waitFor(world, modal);
    world.runUntilIdle();
    ASSERT_EQ(heard(modal), 1u);
    EXPECT_EQ(platform::xpc::valueAt(service.heard(modal).at(0), 0), Value(true));

    window->endSheet(sheet);
    window->setOcclusionState(0);
    world.runUntilIdle();
    service.waitFor(world, occlusion);
    view->reportHostWindowState();
    service.waitFor(world, modal, 2);
    world.runUntilIdle();
    EXPECT_EQ(heard(modal), 2u);
    EXPECT_EQ(platform::xpc::valueAt(service.heard(modal).at(1), 0), Value(false));
    ASSERT_EQ(heard(occlusion), 1u);
    EXPECT_EQ(platform::xpc::valueAt(service.heard(occlusion).at(0), 0), Value(false));
    window->setOcclusionState(std::nullopt);
}

namespace {

using namespace green_guest;

const RemoteTestSupport::Roles kRoles {{"green-guest", serveGreenGuest},
    {"green-guest-defer", serveGreenGuestInDeferMode}};
const int kRolesInstalled = RemoteTestSupport::runRoleIfAsked(kRoles);

struct ErrorsHeard : VLAURemoteViewControllerDelegate {
    void remoteViewControllerDidEncounterError(VLAURemoteViewController&,
        const platform::foundation::ErrorValue& error) override
    {
        codes.push_back(error.code());
    }
    std::vector<int64_t> codes;
};

// The colour at a screen point of what the host's windows show.
uint32_t shownAt(const platform::appkit::Window& window, CGPoint screenPoint)
{
    const CGRect area = window.frame();
    auto bitmap = platform::graphics::Bitmap::create(int(area.size.width), int(area.size.height));
    platform::graphics::CairoDrawingContext context(*bitmap);
    platform::appkit::drawWindow(window, context, area);
    const auto pixel = bitmap->pixel(int(screenPoint.x - area.origin.x),
        int(area.size.height - (screenPoint.y - area.origin.y)));
    return uint32_t(pixel.alpha) << 24 | uint32_t(pixel.red) << 16 | uint32_t(pixel.green) << 8 | pixel.blue;
}

} // namespace

TEST(RemoteViewAcrossProcesses, AGuestDrawnInAnotherProcessIsShownClickedThroughAndKeptUntilItsContextGoes)
{
    (void)kRolesInstalled;
    RemoteTestSupport::Directory directory;
    platform::testing::World world;
    ASSERT_TRUE(platform::quartz::WindowServer::serve());
    const std::string name = "com.velmora.test.remotehost.green";
    RemoteTestSupport::Peer guest("green-guest", name);
    ASSERT_TRUE(guest.ready());

    auto window = platform::appkit::Window::create(CGRectMake(50, 50, 400, 300), platform::appkit::WindowStyleMask(0));
    window->setLevel(10);
    window->orderFront();
    bool connected = false;
    auto controller = VLAURemoteViewController::requestViewControllerWithServiceViewControllerClassName(
        "GreenController", name, [&](auto, auto error) { connected = !error; });
    auto errors = std::make_shared<ErrorsHeard>();
    controller->setDelegate(errors);
    auto view = controller->remoteView();
    view->setFrame(CGRectMake(40, 40, 120, 80));
    window->contentView()->addSubview(view);
    world.runUntil([&] { return connected && view->hostingContent(); });
    EXPECT_EQ(controller->serviceProcessIdentifier(), guest.pid());

    // The guest's pixels, drawn over there, show here where the view is.
    const CGRect onScreen = view->viewFrameInScreen();
    const CGPoint middle {CGRectGetMidX(onScreen), CGRectGetMidY(onScreen)};
    world.runUntil([&] { return shownAt(*window, middle) == 0xFF00FF00u; });

    // A click over the view reaches the guest's process; one on a handle drawn above the view stays here.
    auto handle = platform::appkit::View::create(CGRectMake(140, 40, 20, 20));
    window->contentView()->addSubview(handle);
    platform::quartz::Transaction::begin();
    platform::quartz::Transaction::commit();
    auto click = [&](CGPoint point) {
        return platform::appkit::HostedInput::routePointerEventToProcess(platform::appkit::Event::mouseEvent(
            platform::appkit::EventType::LeftMouseDown, point, 0, 0, 0, 1, 1)).pid;
    };
    EXPECT_EQ(click(middle), guest.pid());
    EXPECT_EQ(click(CGPointMake(onScreen.origin.x + 110, onScreen.origin.y + 10)), ::getpid());

    // Killed: the last frame stays until the end reaches the view; then the context is cleared and nothing shows.
    guest.kill();
    EXPECT_EQ(shownAt(*window, middle), 0xFF00FF00u);
    world.runUntil([&] { return view->invalidated(); });
    EXPECT_EQ(view->remoteLayer()->contextId(), 0u);
    EXPECT_NE(shownAt(*window, middle), 0xFF00FF00u);
    EXPECT_EQ(errors->codes, std::vector<int64_t> {2});
    EXPECT_NE(click(middle), guest.pid());
    view->removeFromSuperview();
    window->orderOut();
    platform::appkit::HostedInput::reset();
    world.runUntilIdle();
}

TEST(RemoteViewAcrossProcesses, KeysReachTheGuestWhileItsViewHasTheFocusByKeyFocusOrByTheHostsDeferral)
{
    (void)kRolesInstalled;
    using platform::quartz::WindowServer;
    struct Case {
        const char* name;
        const char* role;
        VLAURemoteViewKeyboardMode mode;
    };
    for (const Case& row : {Case {"focus mode", "green-guest", VLAURemoteViewKeyboardMode::Focus},
             Case {"defer mode", "green-guest-defer", VLAURemoteViewKeyboardMode::Defer}}) {
        SCOPED_TRACE(row.name);
        RemoteTestSupport::Directory directory;
        platform::testing::World world;
        ASSERT_TRUE(WindowServer::serve());
        platform::appkit::HostedInput::offerKeyboardDeferral();
        const std::string name = std::string("com.velmora.test.remotehost.keys.") + row.role;
        RemoteTestSupport::Peer guest(row.role, name);
        ASSERT_TRUE(guest.ready());
        auto window = platform::appkit::Window::create(CGRectMake(50, 50, 400, 300),
            platform::appkit::WindowStyleMask(0));
        window->orderFront();
        window->makeKeyWindow();
        bool connected = false;
        auto controller = VLAURemoteViewController::requestViewControllerWithServiceViewControllerClassName(
            "GreenController", name, [&](auto, auto error) { connected = !error; });
        auto view = controller->remoteView();
        view->setKeyboardMode(row.mode);
        window->contentView()->addSubview(view);
        world.runUntil([&] { return connected && view->hostingContent(); });
        auto key = [] {
            return platform::appkit::HostedInput::routeKeyEvent(platform::appkit::Event::keyEvent(
                platform::appkit::EventType::KeyDown, {}, 0, 0, 0, "a", "a", false, platform::appkit::kVK_ANSI_A));
        };
        EXPECT_EQ(key().pid, ::getpid()) << "the view does not have the focus yet";

        window->makeFirstResponder(view);
        world.runUntil([&] {
            return row.mode == VLAURemoteViewKeyboardMode::Defer
                ? view->keyboardDeferral() && view->keyboardDeferral()->isActive()
                : WindowServer::keyFocusOwner() == guest.pid();
        });
        const auto delivery = key();
        EXPECT_EQ(delivery.pid, guest.pid());
        if (row.mode == VLAURemoteViewKeyboardMode::Defer) {
            EXPECT_EQ(int64_t(delivery.windowNumber), controller->marshal()->serviceWindowNumber())
                << "the deferral names the guest's window";
        }

        window->makeFirstResponder(nullptr);
        world.runUntil([&] { return key().pid == ::getpid(); });
        EXPECT_FALSE(view->keyboardDeferral());
        controller->disconnect();
        world.runUntilIdle();
        view->removeFromSuperview();
        window->orderOut();
        guest.kill();
        platform::appkit::HostedInput::reset();
        for (const char* className : VLAURemoteViewDeferralClassNames)
            platform::runtime::ClassRegistry::unregisterClass(className);
    }
}
