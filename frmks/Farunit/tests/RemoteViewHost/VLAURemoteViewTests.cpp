// VLAURemoteViewTests: the remote view against a scripted service: fenced and coalesced geometry reports, held
// reports, the guest's own sizes and a slow guest stretched until it follows, content handlers, window moves and
// the end; a guest served by a second process shown, clicked and killed; and resizes by either side across
// processes, each side committing the new size in the commit that answers the other's fence.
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
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/testing/ClockLink.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/QuartzCore/FenceSupport.h"
#include "platform/QuartzCore/LayerHost.h"
#include "platform/QuartzCore/Transaction.h"
#include "platform/QuartzCore/WindowServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace std::chrono_literals;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::xpc::Arguments;

// Each case changes the view's geometry and compares how many fences and reports the guest heard.
// Only a new view size is fenced; moves are reported without one, and changes inside one
// transaction come out as one report.
TEST_F(HostedView, AResizeIsReportedUnderAFenceOtherChangesUnfencedAndOnlyOncePerTransaction)
{
    struct Case {
        const char* name;
        std::function<void(VLAURemoteView&)> change;
        size_t fences;
        size_t reports;
    };
    // The cases run one after another on the same view, so the new size is worked out from the
    // current width plus 10, which guarantees that it differs.
    const std::vector<Case> cases {
        {"the same size again", [](VLAURemoteView& v) { v.setFrameSize(v.frame().size); }, 0, 1},
        {"a new size", [](VLAURemoteView& v) { v.setFrameSize({v.frame().size.width + 10, 240}); }, 1, 1},
        {"two moves in one transaction",
            [](VLAURemoteView& v) {
                // The explicit transaction is what joins the two moves; the report goes out for
                // the commit, with the last origin.
                platform::quartz::Transaction::begin();
                v.setFrameOrigin({5, 5});
                v.setFrameOrigin({6, 6});
                platform::quartz::Transaction::commit();
            },
            0, 1},
        {"a move and a window resize",
            [](VLAURemoteView& v) {
                // Moving the view and resizing its window both alter the placement on screen, yet
                // the view's own size stays, so one report and no fence are due.
                platform::quartz::Transaction::begin();
                v.setFrameOrigin({7, 7});
                v.window()->setFrame(CGRectMake(100, 100, 420, 300));
                platform::quartz::Transaction::commit();
            },
            0, 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Counts are compared as differences, because the set-up and earlier cases have already
        // sent messages.
        const size_t fences = heard(kFence);
        const size_t reports = heard(kGeometry);
        row.change(*view);
        world.runUntilIdle();
        // A report is the view's geometry followed by the window's frame: wait for the last of them.
        service.waitFor(world, "hostWindowDidChangeFrame:windowNumber:scaleFactor:level:", 1);
        // A second run gives a surplus report time to arrive, so that the exact counts below would
        // catch it.
        world.runUntilIdle();
        EXPECT_EQ(heard(kFence) - fences, row.fences);
        EXPECT_EQ(heard(kGeometry) - reports, row.reports);
    }
    const Arguments last = service.heard(kGeometry).back();
    // The report gives the view's frame in screen coordinates first and the window's number third.
    EXPECT_EQ(VLAURemoteViewDecodeRect(platform::xpc::valueAt(last, 0)), view->viewFrameInScreen());
    EXPECT_EQ(platform::xpc::valueAt(last, 2), Value(int64_t(window->windowNumber())));
}

// While held, changes are gathered into a single pending mark instead of a queue: a resize and a
// move made meanwhile lead to one report on release.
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
    // Waits for the one expected report; the idle run after it would let a second one show up in
    // the count.
    service.waitFor(world, kGeometry, before + 1);
    world.runUntilIdle();
    EXPECT_EQ(heard(kGeometry), before + 1);
    EXPECT_FALSE(view->geometryReportHeld());
    view->setHoldsGuestPlacement(false);
    world.runUntilIdle();
    EXPECT_EQ(heard(kGeometry), before + 1) << "nothing was held the second time";
}

// A size that the view sent less than 500 ms ago and the guest now shows is taken as an echo. Any
// other differing size makes the guest "ahead", meaning it resized itself.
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
        // Making the view 240 high first gives the guest's 200 something to differ from; with
        // equal sizes there would be nothing to be ahead of.
        if (row.viewSize) {
            view->setFrameSize(*row.viewSize);
            world.runUntilIdle();
        }
        guestShows(row.guest);
        EXPECT_EQ(view->guestAheadSize().width, row.ahead.width);
        EXPECT_EQ(view->guestAheadSize().height, row.ahead.height);
    }
}

// The time between sending a size and the guest showing it decides: 40 ms is in time, 60 ms marks
// the guest as slow. A slow guest's old content is stretched over each new size until it catches
// up.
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
    // Being slow does not start a stretch by itself: the guest has just shown 320 by 200, which is
    // the view's size.
    EXPECT_FALSE(view->stretchesToGuest());

    // From now on a resize stretches the old content, without a fence, until the guest follows.
    for (const CGSize size : {CGSize {360, 240}, CGSize {400, 260}}) {
        SCOPED_TRACE(VLAURemoteViewStringFromSize(size));
        const size_t fences = heard(kFence);
        // Taken before the resize, as this is the guest's old frame that gets stretched. In the
        // first round {320, 200} is drawn over {360, 240}, a factor of 1.125 across and 1.2 down.
        const CGSize shown = view->guestWindowSize();
        view->setFrameSize(size);
        world.runUntilIdle();
        EXPECT_TRUE(view->stretchesToGuest());
        // No fence goes out, so the host does not hold its own commit back for a guest known to be
        // late.
        EXPECT_EQ(heard(kFence), fences);
        const auto& layer = *view->remoteLayer();
        EXPECT_EQ(layer.frame().size.width, size.width) << "over the whole view";
        // The shown part is optional and must be there before its size is read.
        ASSERT_TRUE(layer.shownPart());
        EXPECT_EQ(layer.shownPart()->size.width, shown.width) << "from the guest's old frame";
        EXPECT_EQ(layer.shownPart()->size.height, shown.height);

        // Here the guest answers without delay, and the stretch ends. The next round still begins
        // with one, so a single prompt answer does not clear the mark of a slow guest.
        guestShows(size);
        EXPECT_FALSE(view->stretchesToGuest());
        EXPECT_EQ(layer.shownPart()->size.width, size.width) << "one to one again";
    }
}

// The view keeps one content handler, so a second block replaces the first. Context 0 means no
// content and leaves the handler waiting; the first real context runs it.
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
    // With content already hosted, the block runs inside the call, so no run of the world is
    // needed before the check.
    view->performWhenContentArrivesOrInvalidates([&] { ++late; });
    EXPECT_EQ(late, 1) << "content is there: at once";
    EXPECT_EQ(VLAURemoteViewExcludedTouchContexts().count(77), 1u);

    // Publishing 0 takes the view's own context out of the exclusions but keeps the guest's.
    service.sendToHost("serviceTouchContextsDidChange:", {Value(platform::foundation::Array {Value(int64_t(5))})});
    service.sendToHost("serviceDidPublishContextID:", {Value(uint64_t(0))});
    world.runUntil([&] { return !view->hostingContent(); });
    EXPECT_EQ(view->excludedTouchContexts(), std::set<uint32_t> {5});
}

// A hosted view made on a system without the layer host class.
struct HostedViewWithoutLayerHosts : HostedView {
    // The class has to be gone before the base set-up makes the view, and standard error is
    // captured around it because the message is written while the view is being created.
    void SetUp() override
    {
        platform::quartz::LayerHost::withdrawClass();
        testing::internal::CaptureStderr();
        HostedView::SetUp();
        log = testing::internal::GetCapturedStderr();
    }
    void TearDown() override
    {
        // The class returns after the view is gone, so that later tests find it again.
        HostedView::TearDown();
        platform::quartz::LayerHost::offerClass();
    }
    // What was written to standard error during the set-up, for the test to search.
    std::string log;
};

// Without the layer class the view has no remote layer, but its connection and geometry reports go
// on working.
TEST_F(HostedViewWithoutLayerHosts, TheViewSaysSoOnceAndNeverShowsContentButStillTalksToItsGuest)
{
    const std::string line = "[RemoteView] CALayerHost is unavailable; a remote view cannot display content on this "
                             "system.\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(view->remoteLayer(), nullptr);
    EXPECT_TRUE(view->layer()->sublayers().empty());
    EXPECT_EQ(view->layerContentsRedrawPolicy(), 1) << "the rest of the set-up is done all the same";
    EXPECT_EQ(view->layerContentsPlacement(), 0);

    testing::internal::CaptureStderr();
    auto another = VLAURemoteView::create(CGRectMake(0, 0, 50, 50));
    EXPECT_EQ(testing::internal::GetCapturedStderr().find(line), std::string::npos) << "told once";
    EXPECT_EQ(another->remoteLayer(), nullptr);

    service.sendToHost("serviceDidPublishContextID:", {Value(uint64_t(77))});
    // Nothing in the view is expected to change, so there is no condition to wait for; the barrier
    // comes before the checks instead.
    barrier();
    EXPECT_FALSE(view->hostingContent());
    // A context that is not hosted must not be excluded from touches either.
    EXPECT_EQ(VLAURemoteViewExcludedTouchContexts().count(77), 0u);
    const size_t before = heard(kGeometry);
    view->setFrameSize(CGSizeMake(300, 200));
    service.waitFor(world, kGeometry, before + 1);
    EXPECT_EQ(heard(kGeometry), before + 1) << "the guest still hears its placement";

    // The class is offered, a view is made, and the class is withdrawn again before the next view.
    // Losing it a second time must produce the message anew, although it was kept back above.
    platform::quartz::LayerHost::offerClass();
    testing::internal::CaptureStderr();
    EXPECT_NE(VLAURemoteView::create(CGRectMake(0, 0, 50, 50))->remoteLayer(), nullptr);
    platform::quartz::LayerHost::withdrawClass();
    another = VLAURemoteView::create(CGRectMake(0, 0, 50, 50));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(line), std::string::npos) << "missing again: told again";
}

namespace {

// A remote view whose rendezvous windows are only counted.
struct CountedRendezvousView : HostedView {
    // The factory is set before the base set-up because the view gets its rendezvous object when
    // that runs. The closure holds its own share of the counter, so an object that outlives the
    // fixture can still count.
    void SetUp() override
    {
        VLAURemoteView::setRendezvousFactory(
            [ends = ends](VLAURemoteView&) { return std::make_unique<RecordingRendezvous>(ends); });
        HostedView::SetUp();
    }
    // How often the counted rendezvous objects were told to end their windows.
    std::shared_ptr<int> ends = std::make_shared<int>(0);
};

} // namespace

// Reparenting inside one window must not look like leaving it, as leaving ends the rendezvous
// windows and the mouse relay. After invalidation the view stays out of use, even when it is put
// into a window again.
TEST_F(CountedRendezvousView, MovingWithinTheWindowKeepsItsStateAndAnInvalidatedViewNeverAssociatesAgain)
{
    ASSERT_TRUE(dynamic_cast<RecordingRendezvous*>(view->rendezvousWindows()));
    *ends = 0;
    // Adding the view to another superview moves it there directly, without a separate removal.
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
    // Phase 2 is what an invalidated view reports; it is then neither valid nor loading.
    EXPECT_EQ(view->phase(), 2);
    EXPECT_FALSE(view->isLoading());
    int ran = 0;
    // A handler given after the end runs at once, because no later content could ever release it.
    view->performWhenContentArrivesOrInvalidates([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    window->contentView()->addSubview(view);
    world.runUntilIdle();
    // The count is still the one from the set-up: returning to the window started no new
    // association.
    EXPECT_EQ(heard(kAssociate), 1u);
}

// The view remembers the last states it sent. Repeated calls to reportHostWindowState() with
// nothing changed send nothing, so the counts follow the changes and not the calls.
TEST_F(HostedView, TheWindowsModalAndOcclusionStatesAreSentOnlyWhenTheyChange)
{
    const char* modal = "hostWindowModalStateDidChange:";
    const char* occlusion = "hostWindowOcclusionStateDidChange:";
    auto sheet = platform::appkit::Window::create(CGRectMake(0, 0, 200, 100));
    // An attached sheet is what puts the window into the modal state.
    window->beginSheet(sheet);
    view->reportHostWindowState();
    view->reportHostWindowState();
    service.waitFor(world, modal);
    world.runUntilIdle();
    ASSERT_EQ(heard(modal), 1u);
    EXPECT_EQ(platform::xpc::valueAt(service.heard(modal).at(0), 0), Value(true));

    // Ending the sheet and changing the occlusion are two separate changes, each with a message of
    // its own; the extra call below must not repeat either.
    window->endSheet(sheet);
    // With 0 no visible bit is set, which reaches the guest as false.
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
    // Drops the forced state, so the window goes back to its own.
    window->setOcclusionState(std::nullopt);
}

namespace {

using namespace green_guest;

// What the resizing guest does on its own, after its host associated.
struct OwnResize {
    // Counted from the association, not from the previous resize.
    std::chrono::milliseconds after;
    CGSize size;
};
// As both delays start at the association, the second resize comes 300 ms after the first. The
// host test works out its waiting times from these entries.
const OwnResize kOwnResizes[] {{300ms, {180, 130}}, {600ms, {160, 100}}};

// The guest process appends to this file and the test reads it back, so both have to see the same
// directory variable; without it both use /tmp.
std::string fenceJoinsPath()
{
    const char* directory = std::getenv("TONARA_BOOTSTRAP_DIR");
    return std::string(directory ? directory : "/tmp") + "/fence-joins";
}

// A green guest that resizes its window itself on its own timer, as an editor that grows a panel.
class ResizingController : public platform::appkit::ViewController, public VLAURemoteGuestViewControllerHooks {
public:
    // Keeps a weak reference to the view where the timers and the commit observer can find it
    // without prolonging its life.
    void loadView() override
    {
        setView(std::make_shared<GreenView>(CGRectMake(0, 0, 120, 80)));
        shown() = view();
    }
    void remoteViewDidAssociate() override
    {
        // Each delayed block copies its size, since it runs long after this loop has ended.
        for (const OwnResize& resize : kOwnResizes)
            platform::dispatch::Queue::main()->after(resize.after, [size = resize.size] {
                // The view or its window may be gone when the timer fires; the resize is then
                // dropped.
                auto view = shown().lock();
                auto window = view ? view->window() : nullptr;
                if (!window)
                    return;
                // The top edge stays in place. With y pointing up, going from 150 high to 130
                // raises the origin by 150 - 130 = 20.
                const CGRect frame = window->frame();
                window->setFrame(CGRectMake(frame.origin.x, frame.origin.y + frame.size.height - size.height,
                    size.width, size.height));
                // Window and view change in the same block, so both sizes go out in one commit.
                view->setFrameSize(size);
            });
    }
    static std::weak_ptr<platform::appkit::View>& shown()
    {
        // Allocated once and not destroyed, so blocks that run while the process exits still find
        // a valid object.
        static auto* view = new std::weak_ptr<platform::appkit::View>;
        return *view;
    }
};

// The serving process on the test's clock. After each commit that answered a fence of the host's, it notes the
// size its window had in that commit, one line each.
int serveResizingGuest(const std::string& name)
{
    // The guest has a world of its own whose time follows the host's clock, so its timers fire
    // when the test advances. Without a clock to follow it leaves with 4.
    platform::testing::World world;
    auto follower = platform::testing::ClockLink::follow(world);
    if (!follower)
        return 4;
    VLAURemoteViewServiceMarshal::registerViewControllerClass("ResizingController",
        [] { return std::make_shared<ResizingController>(); });
    // The observer is called through copies: what it counted lives apart.
    auto joined = std::make_shared<uint64_t>(platform::quartz::FenceSupport::reportedJoins());
    platform::quartz::Transaction::addCommitObserver([joined] {
        // An unchanged count means that this commit answered no fence of the host's, so it leaves
        // no line.
        if (platform::quartz::FenceSupport::reportedJoins() == *joined)
            return;
        *joined = platform::quartz::FenceSupport::reportedJoins();
        auto view = ResizingController::shown().lock();
        auto window = view ? view->window() : nullptr;
        // The stream is a temporary that closes at the end of the statement, so the line has been
        // handed to the file before the next commit. Appending keeps the earlier lines.
        std::ofstream(fenceJoinsPath(), std::ios::app) << (window ? VLAURemoteViewStringFromSize(window->frame().size)
                                                                 : std::string("no window")) << "\n";
    });
    // Serves under the given name, with the following clock as its loop.
    return offerOpenService(name, [&] { follower->run(); });
}

// Role names that a test passes to Peer, with the function that the started process runs for each.
const RemoteTestSupport::Roles kRoles {{"green-guest", serveGreenGuest},
    {"green-guest-defer", serveGreenGuestInDeferMode}, {"resizing-guest", serveResizingGuest}};
// Initialised before the tests start, which lets a process started for a role serve it instead. It
// must stay below kRoles, since initialisation follows the order of declaration.
const int kRolesInstalled = RemoteTestSupport::runRoleIfAsked(kRoles);

// Collects the codes of the errors reported to the delegate, so a test can check both the kind and
// the number.
struct ErrorsHeard : VLAURemoteViewControllerDelegate {
    void remoteViewControllerDidEncounterError(VLAURemoteViewController&,
        const platform::foundation::ErrorValue& error) override
    {
        codes.push_back(error.code());
    }
    std::vector<int64_t> codes;
};

// A frameless window in front at level 10 and a controller asking the service named `name` for a guest of
// `className`; `connected` once the connection's handler said so.
struct HostedAcrossProcesses {
    HostedAcrossProcesses(const std::string& className, const std::string& name)
        : window(platform::appkit::Window::create(CGRectMake(50, 50, 400, 300), platform::appkit::WindowStyleMask(0)))
    {
        window->setLevel(10);
        window->orderFront();
        // The handler holds its own share of the flag, so an answer that comes after this object
        // is gone does no harm.
        controller = VLAURemoteViewController::requestViewControllerWithServiceViewControllerClassName(className, name,
            [connected = connected](auto, auto error) { *connected = !error; });
    }
    std::shared_ptr<platform::appkit::Window> window;
    // Initialised before the constructor's body runs, which copies it into the handler.
    std::shared_ptr<bool> connected = std::make_shared<bool>(false);
    std::shared_ptr<VLAURemoteViewController> controller;
};

// The colour at a screen point of what the host's windows show.
uint32_t shownAt(const platform::appkit::Window& window, CGPoint screenPoint)
{
    // The window is drawn into a bitmap of its own size, one pixel for each point.
    const CGRect area = window.frame();
    auto bitmap = platform::graphics::Bitmap::create(int(area.size.width), int(area.size.height));
    platform::graphics::CairoDrawingContext context(*bitmap);
    platform::appkit::drawWindow(window, context, area);
    // Bitmap rows count down from the top while screen points count up. For a window at (50, 50)
    // and 300 high, the point (150, 130) is column 100 and row 300 - 80 = 220. Points must lie
    // inside the window and above its bottom edge, where the row would be 300, one past the last.
    const auto pixel = bitmap->pixel(int(screenPoint.x - area.origin.x),
        int(area.size.height - (screenPoint.y - area.origin.y)));
    // Packed as alpha, red, green, blue from the highest byte down, so opaque green is 0xFF00FF00.
    // The casts come before the shifts because 255 shifted by 24 does not fit a signed int.
    return uint32_t(pixel.alpha) << 24 | uint32_t(pixel.red) << 16 | uint32_t(pixel.green) << 8 | pixel.blue;
}

} // namespace

// Follows a guest from connection to death: its pixels show in the host window, clicks go to its
// process unless a host view lies above, and after a kill the last frame stays until the view has
// learned of the end.
TEST(RemoteViewAcrossProcesses, AGuestDrawnInAnotherProcessIsShownClickedThroughAndKeptUntilItsContextGoes)
{
    (void)kRolesInstalled;
    // Declared first so that it goes last, after the world and the guest that work inside it.
    RemoteTestSupport::Directory directory;
    platform::testing::World world;
    // The window server has to be up before the guest starts, as the guest's drawing reaches the
    // host through it.
    ASSERT_TRUE(platform::quartz::WindowServer::serve());
    const std::string name = "com.velmora.test.remotehost.green";
    RemoteTestSupport::Peer guest("green-guest", name);
    ASSERT_TRUE(guest.ready());

    HostedAcrossProcesses hosted("GreenController", name);
    const auto& window = hosted.window;
    const auto& controller = hosted.controller;
    const auto& connected = *hosted.connected;
    // Held here for the whole test, so the codes can still be read after the guest has died.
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
    // Hosting a context does not yet mean that a frame has arrived, so the test waits for the
    // pixel itself.
    world.runUntil([&] { return shownAt(*window, middle) == 0xFF00FF00u; });

    // A click over the view reaches the guest's process; one on a handle drawn above the view stays here.
    auto handle = platform::appkit::View::create(CGRectMake(140, 40, 20, 20));
    window->contentView()->addSubview(handle);
    // An empty transaction commits the new handle, so that the click routing sees it above the
    // view.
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
    // Checked before the world runs again: the host has not yet heard of the death and goes on
    // showing the last frame.
    EXPECT_EQ(shownAt(*window, middle), 0xFF00FF00u);
    world.runUntil([&] { return view->invalidated(); });
    EXPECT_EQ(view->remoteLayer()->contextId(), 0u);
    EXPECT_NE(shownAt(*window, middle), 0xFF00FF00u);
    // Exactly one error with code 2 is reported for the lost guest.
    EXPECT_EQ(errors->codes, std::vector<int64_t> {2});
    EXPECT_NE(click(middle), guest.pid());
    view->removeFromSuperview();
    window->orderOut();
    // Input routing is kept for the whole process and would carry over into the next test.
    platform::appkit::HostedInput::reset();
    world.runUntilIdle();
}

// Two ways lead keys to the guest: in focus mode the window server's key focus moves to its
// process, in defer mode the host hands keys on through a deferral. Both must begin and end with
// the view's focus.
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
        // Every round gets its own directory, world and guest, so the second mode starts from
        // nothing the first one left.
        RemoteTestSupport::Directory directory;
        platform::testing::World world;
        ASSERT_TRUE(WindowServer::serve());
        // Offered in both rounds, so in focus mode the keys go by the key focus although a
        // deferral could be had.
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
        // The mode is chosen before the view enters the window and its connection completes.
        view->setKeyboardMode(row.mode);
        window->contentView()->addSubview(view);
        world.runUntil([&] { return connected && view->hostingContent(); });
        // Routes a fresh key press and tells where it went, so every call tests the current state.
        auto key = [] {
            return platform::appkit::HostedInput::routeKeyEvent(platform::appkit::Event::keyEvent(
                platform::appkit::EventType::KeyDown, {}, 0, 0, 0, "a", "a", false, platform::appkit::kVK_ANSI_A));
        };
        EXPECT_EQ(key().pid, ::getpid()) << "the view does not have the focus yet";

        window->makeFirstResponder(view);
        // Each mode has its own sign of being ready: an active deferral, or the guest owning the
        // key focus. Routing a key before that could still find the host.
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
        // Giving up the focus also takes effect with a delay, so keys are tried until one stays in
        // the host.
        world.runUntil([&] { return key().pid == ::getpid(); });
        EXPECT_FALSE(view->keyboardDeferral());
        controller->disconnect();
        world.runUntilIdle();
        view->removeFromSuperview();
        window->orderOut();
        guest.kill();
        platform::appkit::HostedInput::reset();
        // The deferral classes are registered for the whole process; taking them out lets the next
        // round offer them afresh.
        for (const char* className : VLAURemoteViewDeferralClassNames)
            platform::runtime::ClassRegistry::unregisterClass(className);
    }
}

namespace {

// The host's commits that answered a fence of the guest's, with the view's size in each; for good, as the
// compositor's observers are.
struct HostJoins {
    // Weak, as the record outlives each test's view.
    std::weak_ptr<VLAURemoteView> view;
    uint64_t joined = 0;
    std::vector<std::string> sizes;

    // The observer is added once, on first use, and stays for the life of the process; the object
    // is not freed, since the observer keeps a plain pointer to it. A test therefore has to set
    // view, joined and sizes anew before it counts.
    static HostJoins& shared()
    {
        static auto* joins = [] {
            auto* made = new HostJoins;
            platform::quartz::Transaction::addCommitObserver([made] {
                // The same test as in the guest: commits that answered no fence leave the count as
                // it was and are passed over.
                if (platform::quartz::FenceSupport::reportedJoins() == made->joined)
                    return;
                made->joined = platform::quartz::FenceSupport::reportedJoins();
                auto view = made->view.lock();
                // The size as it stands at that commit, which shows whether the resize went out
                // together with the answer to the fence.
                made->sizes.push_back(view ? VLAURemoteViewStringFromSize(view->bounds().size) : "no view");
            });
            return made;
        }();
        return *joins;
    }
};

struct TakingDelegate : VLAURemoteViewDelegate {
    // Stands for a host application that decides on the guest's own sizes. Each request is noted,
    // whether it is taken or refused.
    std::optional<bool> remoteViewGuestDidResizeItselfToSize(VLAURemoteView& view, CGSize size) override
    {
        asked.push_back(VLAURemoteViewStringFromSize(size));
        if (!takes)
            return false;
        // The size is set inside the callback, so it can still be part of the commit that answers
        // the guest's fence; a later change would miss it.
        view.setFrameSize(size);
        return true;
    }
    std::vector<std::string> asked;
    bool takes = true;
};

std::vector<std::string> guestFenceJoins()
{
    // A file not yet written gives an empty list, which reads as no joins.
    std::vector<std::string> lines;
    std::ifstream file(fenceJoinsPath());
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

// Three steps on one connection: the host resizes, the guest resizes and is followed, the guest
// resizes and is refused. In each step the joins noted on either side tell who answered whose
// fence, and at which size.
TEST(RemoteViewAcrossProcesses, AResizeByEitherSideEndsWithBothAtTheSameSizeEachInTheCommitThatAnswersTheOthersFence)
{
    (void)kRolesInstalled;
    RemoteTestSupport::Directory directory;
    platform::testing::World world;
    // Created before the guest starts, because the guest leaves at once if it finds no clock to
    // follow.
    platform::testing::ClockLink link(world);
    ASSERT_TRUE(platform::quartz::WindowServer::serve());
    const std::string name = "com.velmora.test.remotehost.resizing";
    RemoteTestSupport::Peer guest("resizing-guest", name);
    ASSERT_TRUE(guest.ready());

    HostedAcrossProcesses hosted("ResizingController", name);
    const auto& window = hosted.window;
    const auto& controller = hosted.controller;
    const auto& connected = *hosted.connected;
    auto delegate = std::make_shared<TakingDelegate>();
    auto view = controller->remoteView();
    // Set before the view enters a window, so no request from the guest can come before its
    // delegate.
    view->setDelegate(delegate);
    view->setFrame(CGRectMake(40, 40, 120, 80));
    window->contentView()->addSubview(view);
    world.runUntil([&] { return connected && view->hostingContent(); });
    world.runUntilIdle();
    auto& hostJoins = HostJoins::shared();
    hostJoins.view = view;
    // Joins made while connecting are left out by starting from the present count, and sizes from
    // an earlier run are dropped.
    hostJoins.joined = platform::quartz::FenceSupport::reportedJoins();
    hostJoins.sizes.clear();

    // Both sides show the same size: the guest's newest frame fills the view, green to its corners and no further.
    auto sameSizeShown = [&](CGSize size) {
        const CGRect onScreen = view->viewFrameInScreen();
        EXPECT_EQ(VLAURemoteViewStringFromSize(onScreen.size), VLAURemoteViewStringFromSize(size));
        // For 200 by 150 at (90, 90) the three points are (92, 92) and (287, 237) inside the view
        // and (293, 237) just beyond its right edge. Opposite corners catch a frame that is too
        // small, the outside point one that is too large.
        EXPECT_EQ(shownAt(*window, {onScreen.origin.x + 2, onScreen.origin.y + 2}), 0xFF00FF00u);
        EXPECT_EQ(shownAt(*window, {CGRectGetMaxX(onScreen) - 3, CGRectGetMaxY(onScreen) - 3}), 0xFF00FF00u);
        EXPECT_NE(shownAt(*window, {CGRectGetMaxX(onScreen) + 3, CGRectGetMaxY(onScreen) - 3}), 0xFF00FF00u);
        const auto guestFrame = view->remoteLayer()->remoteFrameSize();
        // Leaves this lambda alone on failure; the test goes on after it.
        ASSERT_TRUE(guestFrame);
        EXPECT_EQ(VLAURemoteViewStringFromSize(*guestFrame), VLAURemoteViewStringFromSize(size));
        EXPECT_FALSE(view->guestFollowsSlowly()) << "followed at once on the shared clock";
        EXPECT_FALSE(view->stretchesToGuest());
    };

    // The host resizes: the guest takes the size in the commit that answers the host's fence, and fences nothing back.
    view->setFrameSize({200, 150});
    // Waits until the guest reports the new size; the idle run then lets any unwanted answer turn
    // up before the counts are checked.
    world.runUntil([&] { return VLAURemoteViewSizesMatch(view->guestWindowSize(), {200, 150}); });
    world.runUntilIdle();
    {
        SCOPED_TRACE("the host resizes");
        sameSizeShown({200, 150});
        // Exactly one line, already at the new size: the guest resized in the very commit that
        // answered the host, not in one after it.
        EXPECT_EQ(guestFenceJoins(), std::vector<std::string> {VLAURemoteViewStringFromSize({200, 150})});
        EXPECT_TRUE(hostJoins.sizes.empty());
        EXPECT_TRUE(delegate->asked.empty()) << "a size the host gave is not the guest's own";
    }

    // The guest resizes itself: the host takes the size in the commit that answers the guest's fence, and its
    // report of the size the guest gave itself goes without a fence.
    const std::string own = VLAURemoteViewStringFromSize(kOwnResizes[0].size);
    // The first resize is due 300 ms after the association, so advancing by that much is enough.
    ASSERT_TRUE(world.advanceUntil([&] { return !delegate->asked.empty(); }, kOwnResizes[0].after));
    world.runUntilIdle();
    {
        SCOPED_TRACE("the guest resizes itself");
        sameSizeShown(kOwnResizes[0].size);
        EXPECT_EQ(delegate->asked, std::vector<std::string> {own});
        // One host commit answered the guest's fence, and the view had the guest's size in it.
        EXPECT_EQ(hostJoins.sizes, std::vector<std::string> {own});
        // Still the single join from the first step: a fence on the host's report would have added
        // a second line here.
        EXPECT_EQ(guestFenceJoins().size(), 1u) << "the guest joined nothing more";
    }

    // Refused: the host keeps its size, and shows the guest's own newest frame over it all the same.
    delegate->takes = false;
    // Only the remaining 600 - 300 = 300 ms are needed, since both timers started at the
    // association.
    ASSERT_TRUE(world.advanceUntil([&] { return delegate->asked.size() == 2; },
        kOwnResizes[1].after - kOwnResizes[0].after));
    world.runUntilIdle();
    {
        SCOPED_TRACE("the host refuses the guest's size");
        // The point is 2 in from the left and 3 below the top, inside the guest's smaller 160 by
        // 100 frame, which sits at the top left of the 180 by 130 view.
        EXPECT_EQ(shownAt(*window, {view->viewFrameInScreen().origin.x + 2, CGRectGetMaxY(view->viewFrameInScreen()) - 3}),
            0xFF00FF00u);
        const auto guestFrame = view->remoteLayer()->remoteFrameSize();
        ASSERT_TRUE(guestFrame);
        EXPECT_EQ(VLAURemoteViewStringFromSize(*guestFrame), VLAURemoteViewStringFromSize(kOwnResizes[1].size));
        EXPECT_EQ(VLAURemoteViewStringFromSize(view->bounds().size), own);
        // The second entry repeats the first size: the host answered the fence in a commit that
        // did not resize, so the guest is not left waiting.
        EXPECT_EQ(hostJoins.sizes, (std::vector<std::string> {own, own})) << "the fence is answered all the same";
    }

    // The observer stays behind, so it is cut loose from this view before the connection and the
    // windows are taken down.
    hostJoins.view.reset();
    controller->disconnect();
    view->removeFromSuperview();
    window->orderOut();
    guest.kill();
    platform::appkit::HostedInput::reset();
    world.runUntilIdle();
}
