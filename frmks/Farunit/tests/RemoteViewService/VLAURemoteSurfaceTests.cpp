// VLAURemoteSurfaceTests: windows a guest opens beside its main window, shown by a host in process: which windows
// are captured, what the host is told when they begin, change and end, placement, drags, and modal windows whose
// host goes away.
#include "RemoteViewServiceTestHost.h"
#include "VLAURemoteSurface.h"
#include "VLAURemoteViewRendezvousCapture.h"
#include "VLAURemoteViewRendezvousHooks.h"
#include "VLAURemoteViewListener.h"
#include "VLAURemoteViewServiceMarshal.h"

#include "VLAURendezvousParameters.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/WindowInterposition.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::appkit::Window;
using platform::appkit::WindowOrderingMode;
using platform::foundation::Dictionary;

namespace {

// A window of the serving process of a class the platform names.
class NamedWindow : public VLAURemoteGuestWindow {
public:
    // Window::create supplies the key, so callers pass only the rectangle, the style and the name.
    NamedWindow(Key key, CGRect rect, platform::appkit::WindowStyleMask style, std::string name)
        : VLAURemoteGuestWindow(key, rect, style), m_name(std::move(name))
    {
        // A VLAURemoteGuestWindow starts out as a guest, and a guest is refused as a surface.
        // Without this line the rows that expect a capture would fail whatever their class name.
        setGuest(false);
    }
    std::string className() const override { return m_name; }

private:
    std::string m_name;
};

constexpr platform::appkit::WindowStyleMask kTitled = platform::appkit::kWindowStyleMaskTitled;
constexpr CGRect kPanelRect = {{300, 300}, {200, 120}};

// Decodes the first argument of a rendezvous request. If it does not decode, the result is a
// default-constructed value, so the test fails at its expectations and does not dereference an
// empty optional.
VLAURendezvousParameters parametersOf(const Arguments& request)
{
    auto decoded = VLAURendezvousParameters::decode(platform::xpc::valueAt(request, 0));
    return decoded ? *decoded : VLAURendezvousParameters();
}

// Returns a copy, or an empty dictionary when the argument is absent or of another type. A pointer
// that find() gives on the returned temporary lasts only until the end of that expression; to hold
// it longer, keep the dictionary in a variable first.
Dictionary dictionaryAt(const Arguments& arguments, size_t index)
{
    const Dictionary* dictionary = platform::xpc::valueAt(arguments, index).dictionary();
    return dictionary ? *dictionary : Dictionary {};
}

// Both ends of the connection live in this process. A test drives the serving side through its
// functions or through window calls, pumps `world` so that messages travel, and then reads what
// `host` recorded. Host requests are answered YES unless setAnswer() says otherwise.
struct Surfaces : ::testing::Test {
    // A main guest window served to a host in this process, associated.
    void SetUp() override
    {
        guestWindow = Window::create<VLAURemoteGuestWindow>(CGRectMake(100, 100, 400, 300),
            platform::appkit::WindowStyleMask(0));
        listener = VLAURemoteViewListener::createWithGuestWindow(guestWindow);
        host = std::make_unique<Host>(listener->endpoint());
        // call() pumps until the reply is there, so bootstrap and association are both complete,
        // in this order, before the marshal is asked for below.
        host->call(world, "bootstrapWithParameters:reply:", {Value(Dictionary {})});
        host->call(world, kAssociate, associateArguments(CGRectMake(100, 100, 400, 300)));
        marshal = listener->currentMarshal();
        // Everything below passes this marshal on; stop here if association produced none.
        ASSERT_TRUE(marshal);
    }
    void TearDown() override
    {
        // Surfaces go first, while their connection still exists. The host and the listener are
        // then cut off, the queued work they leave behind is drained, and only after that is the
        // shared application reset for the next test.
        for (const auto& window : platform::appkit::applicationWindows())
            VLAURemoteViewEndSurface(*window, false);
        host.reset();
        listener->invalidate();
        world.runUntilIdle();
        platform::appkit::Application::shared().reset();
    }

    // Makes a new window that is not on screen yet. Being a VLAURemoteGuestWindow without the
    // guest flag, it is a candidate for a surface. The title is set so that the request can be
    // checked for it.
    std::shared_ptr<VLAURemoteGuestWindow> panel(CGRect rect = kPanelRect, platform::appkit::WindowStyleMask style = kTitled)
    {
        auto window = VLAURemoteGuestWindow::createServiceWindow(rect, style, true);
        window->setTitle("Panel");
        return window;
    }
    // Begins a surface of `kind` the way the hooks do, and waits for the host's request.
    std::shared_ptr<VLAURemoteSurface> begin(const std::shared_ptr<VLAURemoteGuestWindow>& window,
        VLAURendezvousKind kind)
    {
        // Style and frame are read before the window is converted, because the host has to be told
        // of the window as its owner left it.
        const auto style = window->styleMask();
        const CGRect frame = window->frame();
        // The host keeps each request it ever heard, so the wait below is for one more than now.
        // Waiting for a plain count of 1 would return at once for a second surface.
        const size_t before = host->heard(kRequest).size();
        VLAURemoteViewMakeSurfaceWindow(*window);
        auto surface = VLAURemoteViewBeginSurface(window, marshal, kind, WindowOrderingMode::Above, style, frame);
        host->waitFor(world, kRequest, before + 1);
        // The wait ends when the request reaches the host; this lets its answer travel back. On
        // return the surface is therefore already accepted, or ended if the host refused.
        world.runUntilIdle();
        return surface;
    }
    // Delivers what is still under way before reading, which makes both exact counts and "nothing
    // was sent" meaningful. host->heard() reads without pumping, for tests that need to look
    // before a message arrives.
    std::vector<Arguments> heard(const char* selector)
    {
        world.runUntilIdle();
        return host->heard(selector);
    }

    static constexpr const char* kRequest = "serviceRequestsRendezvousWindow:listenerEndpoint:reply:";
    static constexpr const char* kFrame = "serviceRendezvousWindow:didChangeFrame:fence:";
    static constexpr const char* kEnd = "serviceEndsRendezvousWindow:";
    static constexpr const char* kProperties = "serviceRendezvousWindow:didChangeProperties:";
    static constexpr const char* kWantsKey = "serviceRendezvousWindowWantsKey:";
    static constexpr const char* kDrag = "serviceRendezvousWindow:wantsDragFromScreenPoint:";

    // Members are destroyed in reverse order, so the directory and the world, declared first,
    // outlast the windows, the listener and the host that were built on them.
    RemoteTestSupport::Directory directory;
    platform::testing::World world;
    std::shared_ptr<VLAURemoteGuestWindow> guestWindow;
    std::shared_ptr<VLAURemoteViewListener> listener;
    std::unique_ptr<Host> host;
    std::shared_ptr<VLAURemoteViewServiceMarshal> marshal;
};

} // namespace

// The windows of the table differ in nothing but their class name, so the name alone decides each
// row. The checks after it each take away one other condition: being able to be a guest, not being
// one yet, having a connection, and not being a surface already.
TEST_F(Surfaces, OnlyTheServingProcessesOwnWindowsOfNoLocalClassAreCaptured)
{
    struct Row {
        std::string className;
        bool captured;
    };
    const Row rows[] = {{"NSPanel", true}, {"NSWindow", true}, {"NSAccessoryViewWindow", false},
        {"_NSMagnifierWindow", false}, {"NSGlobalPreferenceTransitionOverlay", false},
        {"NSLocalWindowWrappingRemoteWindow", false}, {"NSMenuWindowManagerWindow", false},
        {"NSPopupMenuWindow", false}, {"NSToolTipPanel", false}, {"QLPreviewImageWindow", false},
        {"QLPreviewPanel", false}, {"QLTransitionWindow", false}, {"TrackpadWindow", false},
        {"NSCarbonMenuWindow", false}, {"NSComboBoxWindow", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.className);
        auto window = Window::create<NamedWindow>(kPanelRect, kTitled, row.className);
        EXPECT_EQ(VLAURemoteViewWindowMayBecomeSurface(window.get(), marshal), row.captured);
    }
    auto plain = Window::create(kPanelRect, kTitled);
    EXPECT_FALSE(VLAURemoteViewWindowMayBecomeSurface(plain.get(), marshal)) << "a window that cannot be a guest";
    EXPECT_FALSE(VLAURemoteViewWindowMayBecomeSurface(guestWindow.get(), marshal)) << "a guest window already";
    EXPECT_FALSE(VLAURemoteViewWindowMayBecomeSurface(panel().get(), nullptr)) << "no connection";
    // The same kind of panel that would be accepted if fresh; only the surface begun on it makes
    // the answer no.
    auto shown = panel();
    begin(shown, VLAURendezvousKind::ServiceChildWindow);
    EXPECT_FALSE(VLAURemoteViewWindowMayBecomeSurface(shown.get(), marshal)) << "a surface already";
}

// Values are set before the surface begins and looked up afterwards in the host's request. Some
// travel twice, as a field of the parameters and in the property dictionary: level 3 is checked in
// both.
TEST_F(Surfaces, ABegunSurfaceDescribesTheWindowAsItWasAndLeavesThisProcesssScreen)
{
    auto window = panel();
    window->setLevel(3);
    window->setOpaque(false);
    window->setMinSize({50, 40});
    window->setContentMaxSize({600, 400});
    // 0x100000 is bit 20. The host must receive the style without it, so the expected mask is the
    // titled bit and 2, the closable one.
    window->setStyleMask(kTitled | platform::appkit::kWindowStyleMaskClosable | 0x100000);
    // withOriginal goes round the capturing of window calls, so the window is on screen here
    // without a surface. Otherwise its being invisible after begin() would prove nothing.
    platform::appkit::withOriginal([&] { window->orderFront(); });
    const CGRect frame = window->frame();
    auto surface = begin(window, VLAURendezvousKind::FreeStanding);
    ASSERT_TRUE(surface);
    EXPECT_TRUE(window->isRemoteViewGuestWindow());
    EXPECT_FALSE(window->isVisible()) << "ordered out here: the host shows it";
    EXPECT_TRUE(VLAURemoteViewWindowIsSurface(*window));

    const VLAURendezvousParameters parameters = parametersOf(host->heard(kRequest).back());
    EXPECT_EQ(parameters.kind, int64_t(VLAURendezvousKind::FreeStanding));
    EXPECT_EQ(parameters.identifier, surface->identifier);
    EXPECT_TRUE(CGRectEqualToRect(parameters.contentRect, frame)) << "the window's frame";
    EXPECT_EQ(parameters.windowLevel, 3);
    EXPECT_EQ(parameters.keyness, 1);
    EXPECT_EQ(parameters.title, "Panel");
    EXPECT_FALSE(parameters.opaque);
    // Points into `parameters`, which therefore has to stay a named local for as long as the
    // lookups below run.
    const Dictionary* properties = parameters.properties.dictionary();
    ASSERT_TRUE(properties);
    EXPECT_EQ(*properties->find(VLAURendezvousPropertyLevel), Value(int64_t(3)));
    EXPECT_EQ(*properties->find(VLAURendezvousPropertyStyleMask), Value(uint64_t(kTitled | 2))) << "bit 20 cleared";
    EXPECT_EQ(*properties->find(VLAURendezvousPropertyMinSize), Value(VLAURemoteViewStringFromSize({50, 40})));
    // The owner limited the content to 600 by 400, but the host is given the limit of the frame:
    // the width stays 600 and the title bar's height is added to 400.
    EXPECT_EQ(*properties->find(VLAURendezvousPropertyMaxSize),
        Value(VLAURemoteViewStringFromSize({600, 400 + Window::kTitleBarHeight})))
        << "the frame that holds the content maximum";
    EXPECT_TRUE(properties->contains(VLAURendezvousPropertyWorksWhenModal)) << "a panel's own properties";
    EXPECT_TRUE(surface->accepted);
}

// A refusal undoes the conversion: no surface and no guest flag remain. What differs is the
// screen. A child window stays hidden, while a modal or a free-standing one is shown by this
// process instead.
TEST_F(Surfaces, ARefusedSurfaceEndsQuietlyAndOnlyApplicationLevelWindowsShowHere)
{
    struct Row {
        VLAURendezvousKind kind;
        bool shownHere;
    };
    // Set once, before the first begin(), so the host refuses all three kinds.
    host->setAnswer(false);
    for (const Row& row : {Row {VLAURendezvousKind::ServiceChildWindow, false},
             Row {VLAURendezvousKind::ApplicationModal, true}, Row {VLAURendezvousKind::FreeStanding, true}}) {
        SCOPED_TRACE(int(row.kind));
        auto window = panel();
        // Each window starts out visible, so the hidden child below was hidden by the attempt and
        // not by never having been shown.
        platform::appkit::withOriginal([&] { window->orderFront(); });
        auto surface = begin(window, row.kind);
        // Can be checked at once, because begin() returns only after the host's answer has been
        // handled.
        EXPECT_TRUE(surface->ended);
        EXPECT_FALSE(VLAURemoteViewSurfaceOf(window.get()));
        EXPECT_FALSE(window->isRemoteViewGuestWindow());
        EXPECT_EQ(window->isVisible(), row.shownHere);
    }
    EXPECT_TRUE(heard(kEnd).empty()) << "the host that refused is not told of the end";
}

// A popover starts with keyness 0 and cannot become key, where the ordinary panels in these tests
// are sent keyness 1.
TEST_F(Surfaces, APopoverBecomesKeyInTheHostOnlyOnceItAsked)
{
    auto popover = Window::create<NamedWindow>(kPanelRect, platform::appkit::WindowStyleMask(0), "_NSPopoverWindow");
    auto surface = begin(popover, VLAURendezvousKind::ServiceChildWindow);
    const VLAURendezvousParameters parameters = parametersOf(host->heard(kRequest).back());
    EXPECT_EQ(parameters.keyness, 0);
    EXPECT_EQ(*parameters.properties.dictionary()->find(VLAURendezvousPropertyCanBecomeKey), Value(false));

    // One call has two effects on the host: a property change that lets the window become key, and
    // the request to make it so. Without the first, the host would still hold the false it got at
    // the start.
    VLAURemoteViewWindowAsksToBeKey(*popover);
    auto changes = heard(kProperties);
    // Checked with ASSERT because the next line indexes the first element.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(*dictionaryAt(changes[0], 1).find(VLAURendezvousPropertyCanBecomeKey), Value(true));
    ASSERT_EQ(heard(kWantsKey).size(), 1u);
    EXPECT_EQ(platform::xpc::valueAt(heard(kWantsKey)[0], 0), Value(surface->identifier));
}

// Covers the two places where an early key request waits: on the surface while the host has not
// answered yet, and on the window itself while there is no surface at all.
TEST_F(Surfaces, AKeyRequestBeforeTheHostAcceptedIsSentOnceItDoes)
{
    auto window = panel();
    const auto style = window->styleMask();
    // Done by hand and not with begin(), which would pump until the host had accepted and leave no
    // moment in between to ask.
    VLAURemoteViewMakeSurfaceWindow(*window);
    auto surface = VLAURemoteViewBeginSurface(window, marshal, VLAURendezvousKind::FreeStanding,
        WindowOrderingMode::Above, style, window->frame());
    VLAURemoteViewWindowAsksToBeKey(*window);
    EXPECT_TRUE(surface->wantsKeyOnAccept);
    // Reads the host directly: the fixture's heard() would pump, the acceptance would arrive and
    // the request would go out before this check.
    EXPECT_TRUE(host->heard(kWantsKey).empty());
    host->waitFor(world, kWantsKey);
    EXPECT_TRUE(surface->accepted);
    EXPECT_FALSE(surface->wantsKeyOnAccept);

    auto hidden = panel();
    VLAURemoteViewWindowAsksToBeKey(*hidden);
    EXPECT_TRUE(hidden->pendingKey()) << "a hidden window without a surface remembers it";
    // Beginning the surface takes over the window's remembered request, so the flag is cleared and
    // cannot ask a second time later.
    begin(hidden, VLAURendezvousKind::FreeStanding);
    EXPECT_FALSE(hidden->pendingKey());
    EXPECT_EQ(parametersOf(host->heard(kRequest).back()).keyness, 1);
    // The first window's request is still in the host's record, so this one is the second.
    host->waitFor(world, kWantsKey, 2);
}

// Outside a service resize a move is reported at once, and a frame equal to the last one sent is
// not reported again. During a resize each move restarts a delay of 100 ms, and only the final
// frame goes out.
TEST_F(Surfaces, AWindowMovingItselfIsReportedOnceAndHeldWhileAServiceResizeRuns)
{
    auto window = panel();
    auto surface = begin(window, VLAURendezvousKind::FreeStanding);
    window->setFrame(CGRectMake(310, 300, 200, 120));
    ASSERT_EQ(heard(kFrame).size(), 1u);
    EXPECT_EQ(platform::xpc::valueAt(heard(kFrame)[0], 1), VLAURemoteViewEncodeRect(CGRectMake(310, 300, 200, 120)));
    window->setFrame(CGRectMake(310, 300, 200, 120));
    EXPECT_EQ(heard(kFrame).size(), 1u) << "the frame already sent";

    VLAURemoteViewServiceResizeBegan();
    window->setFrame(CGRectMake(320, 300, 200, 120));
    world.advance(60ms);
    // Restarts the delay. Counted from the first move, 60 ms and 99 ms make 159 ms, past the first
    // move's 100 ms, and there is still no report; it comes at 160 ms, which is 100 ms after this
    // move.
    window->setFrame(CGRectMake(330, 300, 220, 120));
    world.advance(99ms);
    EXPECT_EQ(heard(kFrame).size(), 1u) << "held while the resize runs";
    world.advance(1ms);
    ASSERT_EQ(heard(kFrame).size(), 2u) << "one report 0.1 s after the last move";
    // Only the last frame was sent; the stop at x = 320 is never reported.
    EXPECT_EQ(platform::xpc::valueAt(heard(kFrame)[1], 1), VLAURemoteViewEncodeRect(CGRectMake(330, 300, 220, 120)));

    window->setFrame(CGRectMake(340, 300, 220, 120));
    // Returns to exactly the frame of the last report. The delay runs out with no difference to
    // send, and ending the resize adds nothing either.
    window->setFrame(CGRectMake(330, 300, 220, 120));
    world.advance(200ms);
    VLAURemoteViewServiceResizeEnded();
    EXPECT_EQ(heard(kFrame).size(), 2u) << "back where it was last reported: nothing to say";
}

// Attached children move along with their parent: this move by 100 on both axes would carry the
// child from 150 to 250. The host places child surfaces itself, so the child must keep its frame,
// and no move may be sent back.
TEST_F(Surfaces, PlacingAParentLeavesItsChildSurfacesWhereTheyWereWithoutAReport)
{
    auto child = panel(CGRectMake(150, 150, 100, 80));
    // Attached past the capturing, which would otherwise begin a surface by itself before begin()
    // does.
    platform::appkit::withOriginal([&] { guestWindow->addChildWindow(child, WindowOrderingMode::Above); });
    begin(child, VLAURendezvousKind::ServiceChildWindow);
    const CGRect frame = child->frame();
    const size_t reports = heard(kFrame).size();
    // The three calls belong together in this order: announce the new frame, move inside the
    // wrapper that holds attached surfaces still, then report the placement done.
    VLAURemoteViewSurfaceWillPlace(*guestWindow, CGRectMake(200, 200, 400, 300));
    VLAURemoteViewPlaceKeepingAttachedSurfaces(*guestWindow, [&] { guestWindow->setFrame(CGRectMake(200, 200, 400, 300)); });
    VLAURemoteViewSurfaceDidPlace(*guestWindow, CGRectMake(200, 200, 400, 300));
    EXPECT_TRUE(CGRectEqualToRect(child->frame(), frame));
    EXPECT_EQ(heard(kFrame).size(), reports);
}

// The tested function answers whether the window ignores a frame its host proposes. For a
// free-standing window it does, and a differing proposal is answered by sending the window's own
// frame to the host.
TEST_F(Surfaces, AFreeWindowLeadsItsHostWindowUnlessTheUserDragsIt)
{
    auto window = panel();
    begin(window, VLAURendezvousKind::FreeStanding);
    const CGRect frame = window->frame();
    EXPECT_TRUE(VLAURemoteViewSurfaceKeepsOwnFrame(*window, frame)) << "where it is: nothing to do";
    EXPECT_TRUE(heard(kFrame).empty());
    // The proposal differs from where the window is, so this call has the side effect checked
    // next, where the one above with the same frame had none.
    EXPECT_TRUE(VLAURemoteViewSurfaceKeepsOwnFrame(*window, CGRectMake(0, 0, 200, 120)));
    ASSERT_EQ(heard(kFrame).size(), 1u);
    EXPECT_EQ(platform::xpc::valueAt(heard(kFrame)[0], 1), VLAURemoteViewEncodeRect(frame)) << "its own frame";
    // While the user moves the host's window the roles are reversed, and the guest has to accept
    // the frame it is given.
    VLAURemoteViewSurfaceHostMoveDidChange(*window, true);
    EXPECT_FALSE(VLAURemoteViewSurfaceKeepsOwnFrame(*window, CGRectMake(0, 0, 200, 120))) << "the user drags the host";

    auto child = panel();
    begin(child, VLAURendezvousKind::ServiceChildWindow);
    EXPECT_FALSE(VLAURemoteViewSurfaceKeepsOwnFrame(*child, CGRectMake(0, 0, 200, 120))) << "only free windows lead";
}

// A drag starts on the title bar, or on the content if the window moves by its background, but not
// for a window that is not movable and not for a child window.
TEST_F(Surfaces, AMouseDownDragsTheHostWindowFromTheTitleBarOrAMovableBackground)
{
    struct Row {
        const char* name;
        VLAURendezvousKind kind;
        bool movable;
        bool byBackground;
        CGPoint location;
        bool drags;
    };
    // Locations are in window coordinates with y growing upward. The panels are made 120 high, so
    // y = 130 is above the content, in the title bar, and y = 50 is well inside it.
    const CGPoint inTitleBar {50, 130};
    const CGPoint inContent {50, 50};
    const Row rows[] = {
        {"title bar of a free window", VLAURendezvousKind::FreeStanding, true, false, inTitleBar, true},
        {"title bar of a modal window", VLAURendezvousKind::ApplicationModal, true, false, inTitleBar, true},
        {"content", VLAURendezvousKind::FreeStanding, true, false, inContent, false},
        {"content movable by its background", VLAURendezvousKind::FreeStanding, true, true, inContent, true},
        {"a window that is not movable", VLAURendezvousKind::FreeStanding, false, false, inTitleBar, false},
        {"a child window", VLAURendezvousKind::ServiceChildWindow, true, false, inTitleBar, false},
    };
    // The host's record spans all rows, so the expected count is a running one: adding the bool
    // adds 1 for a row that drags and 0 for one that does not, which makes 3 after the last row.
    size_t drags = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto window = panel();
        window->setMovable(row.movable);
        window->setMovableByWindowBackground(row.byBackground);
        auto surface = begin(window, row.kind);
        const auto down = platform::appkit::Event::mouseEvent(platform::appkit::EventType::LeftMouseDown,
            row.location, 0, 0, window->windowNumber(), 1, 1);
        EXPECT_EQ(VLAURemoteViewSurfaceDragsForMouseDown(*window, down), row.drags);
        drags += row.drags;
        ASSERT_EQ(heard(kDrag).size(), drags);
        if (row.drags) {
            EXPECT_TRUE(surface->dragging);
            // The event carries a point in the window, but the host needs one on the screen, so
            // the converted point is what must arrive.
            EXPECT_EQ(platform::xpc::valueAt(heard(kDrag).back(), 1),
                VLAURemoteViewEncodePoint(window->convertPointToScreen(row.location)));
        }
    }
}

// While it is a surface, the window's opacity, hiding and background may differ from what its
// owner chose. Closing has to put the owner's values back, tell the host once, and cut the window
// from its marshal.
TEST_F(Surfaces, EndingRestoresTheOwnersValuesAndClosingTellsTheHost)
{
    const platform::graphics::Color owners {0.5, 0.25, 0.0, 1.0};
    auto window = panel();
    window->setOpaque(false);
    window->setHidesOnDeactivate(true);
    window->setBackgroundColor(owners);
    auto surface = begin(window, VLAURendezvousKind::FreeStanding);
    // The serving side's own changes while it configures the window, not the owner's.
    VLAURemoteViewConfiguringGuestWindow(true);
    // Both calls are inside the configuring bracket, so they change the window without replacing
    // the remembered owner's values: not opaque, and hiding on deactivation.
    window->setOpaque(true);
    window->setHidesOnDeactivate(false);
    VLAURemoteViewConfiguringGuestWindow(false);
    // Set after the bracket is closed, and still the end brings back the color from before the
    // surface began.
    window->setBackgroundColor(platform::graphics::Color::clear());
    window->close();
    ASSERT_EQ(heard(kEnd).size(), 1u);
    EXPECT_EQ(platform::xpc::valueAt(heard(kEnd)[0], 0), Value(surface->identifier));
    EXPECT_TRUE(surface->ended);
    EXPECT_FALSE(window->isOpaque());
    EXPECT_TRUE(window->hidesOnDeactivate());
    EXPECT_EQ(window->backgroundColor(), owners);
    EXPECT_FALSE(window->isRemoteViewGuestWindow());
    EXPECT_FALSE(window->remoteViewMarshal());
}

// Each window starts not opaque and hiding on deactivation, and each case makes one change. An
// owner's change is sent to the host and lasts beyond the end. The same change made while
// configuring is neither sent nor kept: setOpaque(true) ends as true in the first case and as
// false in the second.
TEST_F(Surfaces, TheOwnersPropertyChangesAreSentAgainAndItsOpacityAndHidingAreKeptForTheEnd)
{
    struct Case {
        const char* name;
        bool configuring; // made while the serving side configures the window
        std::function<void(VLAURemoteGuestWindow&)> change;
        const char* property; // sent again with `sent`; none when nothing is sent
        Value sent;
        bool opaqueAfterTheEnd;
        bool hidesAfterTheEnd;
    };
    const std::vector<Case> cases {
        {"the owner makes it opaque", false, [](auto& w) { w.setOpaque(true); }, VLAURendezvousPropertyOpaque,
            Value(true), true, true},
        {"the serving side makes it opaque", true, [](auto& w) { w.setOpaque(true); }, nullptr, Value(), false, true},
        {"the owner stops it hiding", false, [](auto& w) { w.setHidesOnDeactivate(false); },
            VLAURendezvousPropertyHidesOnDeactivate, Value(false), false, false},
        {"the serving side stops it hiding", true, [](auto& w) { w.setHidesOnDeactivate(false); }, nullptr, Value(),
            false, true},
        {"the owner sets its level", false, [](auto& w) { w.setLevel(7); }, VLAURendezvousPropertyLevel,
            Value(int64_t(7)), false, true},
        {"the owner retitles it", false, [](auto& w) { w.setTitle("Renamed"); }, VLAURendezvousPropertyTitle,
            Value("Renamed"), false, true},
        {"the owner lets clicks through", false, [](auto& w) { w.setIgnoresMouseEvents(true); },
            VLAURendezvousPropertyIgnoresMouseEvents, Value(true), false, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto window = panel();
        window->setOpaque(false);
        window->setHidesOnDeactivate(true);
        begin(window, VLAURendezvousKind::FreeStanding);
        // Taken after begin(), so that only messages caused by the change itself are counted.
        const size_t before = heard(kProperties).size();
        if (row.configuring)
            VLAURemoteViewConfiguringGuestWindow(true);
        row.change(*window);
        if (row.configuring)
            VLAURemoteViewConfiguringGuestWindow(false);
        const auto changes = heard(kProperties);
        if (row.property) {
            ASSERT_EQ(changes.size(), before + 1);
            // Kept in a variable because `sent` points into it.
            const Dictionary properties = dictionaryAt(changes.back(), 1);
            const Value* sent = properties.find(row.property);
            ASSERT_TRUE(sent);
            EXPECT_EQ(*sent, row.sent);
        } else {
            EXPECT_EQ(changes.size(), before) << "what the host shows did not change";
        }
        // Closing ends the surface and restores the remembered values, so the two expectations
        // after it see the owner's choice and not the surface's.
        window->close();
        EXPECT_EQ(window->isOpaque(), row.opaqueAfterTheEnd);
        EXPECT_EQ(window->hidesOnDeactivate(), row.hidesAfterTheEnd);
    }
}

// Three calls give two messages: the repeated true is no change and is not sent. A free-standing
// window sends none, so the count stays at 2.
TEST_F(Surfaces, ASheetReportsTheServingProcesssModalStateOncePerChange)
{
    auto sheet = panel();
    auto surface = begin(sheet, VLAURendezvousKind::Sheet);
    VLAURemoteViewSurfaceReportHostModal(*sheet, true);
    VLAURemoteViewSurfaceReportHostModal(*sheet, true);
    VLAURemoteViewSurfaceReportHostModal(*sheet, false);
    const auto changes = heard("serviceRendezvousWindow:didChangeModalSession:");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(platform::xpc::valueAt(changes[0], 1), Value(true));
    EXPECT_EQ(platform::xpc::valueAt(changes[1], 1), Value(false));

    auto free = panel();
    begin(free, VLAURendezvousKind::FreeStanding);
    VLAURemoteViewSurfaceReportHostModal(*free, true);
    EXPECT_EQ(heard("serviceRendezvousWindow:didChangeModalSession:").size(), 2u) << "only sheets report";
}

namespace {

// A main guest window shown by a host of its own.
struct HostedGuest {
    // Takes the same steps as the fixture's SetUp, but as an object, so that a test can bring up a
    // host and take it away at a chosen moment.
    HostedGuest(platform::testing::World& world, CGRect frame)
    {
        window = Window::create<VLAURemoteGuestWindow>(frame, platform::appkit::WindowStyleMask(0));
        listener = VLAURemoteViewListener::createWithGuestWindow(window);
        host = std::make_unique<Host>(listener->endpoint());
        host->call(world, "bootstrapWithParameters:reply:", {Value(Dictionary {})});
        host->call(world, kAssociate, associateArguments(frame));
        marshal = listener->currentMarshal();
    }
    // Invalidates the listener before the members go. They are then destroyed in reverse order,
    // the host and with it its connection before the listener and the window.
    ~HostedGuest() { listener->invalidate(); }

    std::shared_ptr<VLAURemoteGuestWindow> window;
    std::shared_ptr<VLAURemoteViewListener> listener;
    std::unique_ptr<Host> host;
    std::shared_ptr<VLAURemoteViewServiceMarshal> marshal;
};

} // namespace

// When its host is lost, an application-modal panel looks for another one every 0.5 s. After the
// sixth try without success, at 3 s, this process shows it itself, since a modal session whose
// panel cannot be seen could not be answered.
TEST_F(Surfaces, AModalPanelWhoseHostWentBeforeAcceptingIsShownAgainOrHereAfterSixTries)
{
    struct Row {
        const char* name;
        // Time after the loss at which a second host is connected; empty for none.
        std::optional<std::chrono::milliseconds> anotherHostAt;
        std::chrono::milliseconds shownAt;
        bool shownHere;
    };
    const Row rows[] = {
        {"another host appears: the next try finds it", 1200ms, 1500ms, false},
        {"no host at all: tries every 0.5 s, then here", std::nullopt, 3000ms, true},
    };
    // Only the hosts of each row may show the panel.
    listener->invalidate();
    // Without this the fixture's own host would still be there to take the panel at the first try,
    // and neither row's timing would hold.
    world.runUntilIdle();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto first = std::make_unique<HostedGuest>(world, CGRectMake(100, 100, 400, 300));
        auto window = panel();
        // No modal session is running in this test, so the panel is entered in the list of modal
        // windows by hand and taken out again at the end of the row.
        VLAURemoteViewAddModalWindow(window);
        const auto style = window->styleMask();
        VLAURemoteViewMakeSurfaceWindow(*window);
        auto surface = VLAURemoteViewBeginSurface(window, first->marshal, VLAURendezvousKind::ApplicationModal,
            WindowOrderingMode::Above, style, window->frame());
        // The host goes before its answer is heard.
        const auto start = world.now();
        // Nothing was pumped since the surface began, so the host has not answered yet: this is
        // the loss before acceptance.
        first->marshal->invalidateWithReason(0);
        EXPECT_TRUE(surface->ended);
        world.runUntilIdle();
        EXPECT_FALSE(VLAURemoteViewSurfaceOf(window.get()));

        std::unique_ptr<HostedGuest> second;
        if (row.anotherHostAt) {
            // At 1200 ms the tries at 500 and 1000 ms have already found nothing. The one at 1500
            // ms is the first that can find the new host.
            world.advance(*row.anotherHostAt);
            second = std::make_unique<HostedGuest>(world, CGRectMake(0, 0, 300, 200));
        }
        // Goes to 1 ms before the expected moment, counted from `start`, so any time spent on
        // connecting the second host is taken off. In the first row that leaves at most 1500 - 1 -
        // 1200 = 299 ms.
        world.advance(start + row.shownAt - 1ms - world.now());
        // Visible without being a guest means shown by this process; a window shown through a host
        // has the guest flag.
        EXPECT_FALSE(window->isVisible() && !window->isRemoteViewGuestWindow()) << "not shown here yet";
        EXPECT_FALSE(VLAURemoteViewSurfaceOf(window.get())) << "nor through a host yet";
        world.advance(1ms);
        if (row.shownHere) {
            EXPECT_TRUE(window->isVisible());
            EXPECT_FALSE(window->isRemoteViewGuestWindow()) << "shown natively";
        } else {
            auto again = VLAURemoteViewSurfaceOf(window.get());
            ASSERT_TRUE(again);
            EXPECT_EQ(again->kind, int64_t(VLAURendezvousKind::ApplicationModal));
            // The surface refers to its marshal weakly, so it has to be locked for the comparison.
            // It must be the second host's, not the lost one.
            EXPECT_EQ(again->parentMarshal.lock(), second->marshal);
            second->host->waitFor(world, kRequest);
            // Ended while its host is still connected, so that no surface is left when the row's
            // hosts are destroyed.
            VLAURemoteViewEndSurface(*window, false);
        }
        VLAURemoteViewRemoveModalWindow(*window);
        second.reset();
        first.reset();
        world.runUntilIdle();
    }
}

// Two children are attached before they are considered: one visible and ordinary, one already made
// a guest window and marked as pending. One call has to begin a surface for both and clear the
// mark.
TEST_F(Surfaces, ChildWindowsAlreadyOpenAtAssociationBecomeSurfaces)
{
    // Opened before the guest window had a host: the toolkit's own calls, which nothing saw.
    auto child = panel(CGRectMake(150, 150, 100, 80));
    platform::appkit::withOriginal([&] { child->orderFront(); });
    platform::appkit::withOriginal([&] { guestWindow->addChildWindow(child, WindowOrderingMode::Above); });
    auto pending = panel(CGRectMake(160, 160, 100, 80));
    VLAURemoteViewMakeGuestWindow(pending.get());
    pending->setPendingChild(true);
    platform::appkit::withOriginal([&] { guestWindow->addChildWindow(pending, WindowOrderingMode::Above); });
    const size_t before = host->heard(kRequest).size();
    VLAURemoteViewConsiderChildWindows(*marshal);
    // Two more requests than before, one for each child.
    host->waitFor(world, kRequest, before + 2);
    for (const auto& window : {child, pending}) {
        auto surface = VLAURemoteViewSurfaceOf(window.get());
        ASSERT_TRUE(surface);
        EXPECT_EQ(surface->kind, int64_t(VLAURendezvousKind::ServiceChildWindow));
    }
    EXPECT_FALSE(pending->pendingChild());
    // Beginning a surface takes the child off this process's screen but must not detach it from
    // its parent.
    EXPECT_EQ(child->parentWindow(), guestWindow) << "still the guest window's child";

    // Ending the parent's surface would end theirs: here the parent is the main guest, whose end is its marshal's.
    VLAURemoteViewEndSurface(*child, true);
    EXPECT_EQ(heard(kEnd).size(), 1u);
}

namespace {

// The same host, with the serving process's own toolkit calls doing the capturing.
struct Capture : Surfaces {
    // Pumps first and then decodes all requests heard so far, in the order they arrived, so
    // requests()[n] is the surface begun n-th, counting from 0. Ended surfaces stay in the list.
    std::vector<VLAURendezvousParameters> requests()
    {
        world.runUntilIdle();
        std::vector<VLAURendezvousParameters> all;
        for (const auto& request : host->heard(kRequest))
            all.push_back(parametersOf(request));
        return all;
    }
};

} // namespace

// Here orderFront() itself leads to the surface; no begin() is called. A window of an excluded
// class and one that cannot be a guest take the ordinary way and appear in this process.
TEST_F(Capture, AFreeWindowOrderedInIsShownThroughAHostOrNotAtAll)
{
    auto window = panel();
    window->orderFront();
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].kind, int64_t(VLAURendezvousKind::FreeStanding));
    EXPECT_TRUE(window->isRemoteViewGuestWindow());
    EXPECT_TRUE(VLAURemoteViewWindowIsSurface(*window));

    auto tooltip = Window::create<NamedWindow>(kPanelRect, platform::appkit::WindowStyleMask(0), "NSToolTipPanel");
    tooltip->orderFront();
    auto plain = Window::create(kPanelRect);
    plain->orderFront();
    // Still the one request of the first panel, so neither of the two windows was offered to the
    // host.
    EXPECT_EQ(requests().size(), 1u);
    EXPECT_TRUE(tooltip->isVisible() && !tooltip->isRemoteViewGuestWindow()) << "a local class stays here";
    EXPECT_TRUE(plain->isVisible()) << "no window of a guest";

    // With no host to show it, a guest's free window is not shown at all.
    listener->invalidate();
    world.runUntilIdle();
    testing::internal::CaptureStderr();
    // Differs from the first panel only in that the listener is gone. Instead of falling back to
    // this process's screen, it stays hidden and a line on stderr says so.
    auto alone = panel();
    alone->orderFront();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[RemoteView] guest keeps NSPanel off screen"),
        std::string::npos);
    EXPECT_FALSE(alone->isVisible());
    EXPECT_FALSE(VLAURemoteViewSurfaceOf(alone.get()));
}

// A surface does not change its kind in place. Attaching the window ends the free-standing surface
// and begins one with a new identifier, so the host sees an end and a second request.
TEST_F(Capture, AFreeSurfaceAttachedAsAChildStartsAgainAsAChildWindow)
{
    auto window = panel();
    window->orderFront();
    // Remembered now, because the end message has to name this identifier and the second request
    // has to carry another.
    const std::string first = requests().at(0).identifier.value_or("");
    testing::internal::CaptureStderr();
    guestWindow->addChildWindow(window, WindowOrderingMode::Below);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("becomes a child window"), std::string::npos);
    ASSERT_EQ(heard(kEnd).size(), 1u);
    EXPECT_EQ(platform::xpc::valueAt(heard(kEnd)[0], 0), Value(first));
    ASSERT_EQ(requests().size(), 2u);
    EXPECT_EQ(requests()[1].kind, int64_t(VLAURendezvousKind::ServiceChildWindow));
    // The order given to addChildWindow has to reach the host, and Below is not the order that the
    // fixture's begin() uses.
    EXPECT_EQ(requests()[1].ordered, int64_t(WindowOrderingMode::Below));
    EXPECT_NE(requests()[1].identifier, first);
    EXPECT_EQ(window->parentWindow(), guestWindow);

    // Detaching ends the second surface as well, which makes two ends in the host's record.
    guestWindow->removeChildWindow(window);
    EXPECT_EQ(heard(kEnd).size(), 2u) << "removed as a child: the host is told";
    EXPECT_FALSE(VLAURemoteViewWindowIsSurface(*window));
}

TEST_F(Capture, OrderingOutOrClosingEndsTheSurfaceAndTellsTheHost)
{
    struct Row {
        const char* name;
        std::function<void(Window&)> end;
    };
    const Row rows[] = {
        {"ordered out", [](Window& window) { window.orderOut(); }},
        {"ordered out by its mode", [](Window& window) { window.orderWindow(WindowOrderingMode::Out, 0); }},
        {"closed", [](Window& window) { window.close(); }},
    };
    // The host's record is not cleared between rows, so each way of ending must add exactly one
    // message to this count.
    size_t ends = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto window = panel();
        window->orderFront();
        ASSERT_TRUE(VLAURemoteViewWindowIsSurface(*window));
        row.end(*window);
        EXPECT_EQ(heard(kEnd).size(), ++ends);
        EXPECT_FALSE(window->isRemoteViewGuestWindow());
    }
}

// Requests are counted along the way: 1 for the first sheet, still 1 while the second is queued, 2
// with the critical sheet, and 3 once both sheets in front of the second have ended.
TEST_F(Capture, ASheetBehindAnotherBeginsWhenItEndsAndKeepsItsCriticalFlag)
{
    auto first = panel(CGRectMake(0, 0, 200, 100), platform::appkit::WindowStyleMask(0));
    auto second = panel(CGRectMake(0, 0, 180, 90), platform::appkit::WindowStyleMask(0));
    guestWindow->beginSheet(first);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].kind, int64_t(VLAURendezvousKind::Sheet));
    EXPECT_FALSE(requests()[0].critical);

    // Queued behind the first by the toolkit, it waits.
    testing::internal::CaptureStderr();
    guestWindow->beginSheet(second);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("waits behind"), std::string::npos);
    EXPECT_EQ(requests().size(), 1u);
    // The mark on the waiting window is what remains of the request until the toolkit attaches the
    // sheet; it is cleared when the surface begins.
    ASSERT_TRUE(second->pendingSheet());

    // A critical sheet goes in front at once.
    auto critical = panel(CGRectMake(0, 0, 160, 80), platform::appkit::WindowStyleMask(0));
    guestWindow->beginCriticalSheet(critical);
    ASSERT_EQ(requests().size(), 2u);
    EXPECT_TRUE(requests()[1].critical);

    guestWindow->endSheet(critical);
    // The critical sheet ended first, so this removes the last sheet in front of the waiting one,
    // and the third request follows from it.
    guestWindow->endSheet(first);
    EXPECT_EQ(heard(kEnd).size(), 2u);
    ASSERT_EQ(requests().size(), 3u) << "the waiting sheet begins once it is attached";
    // The frame may change while the sheet waits, so the host must get the 180 by 90 it had when
    // beginSheet was called.
    EXPECT_TRUE(CGRectEqualToRect(requests()[2].contentRect, CGRectMake(0, 0, 180, 90)))
        << "as it was when begun";
    EXPECT_FALSE(second->pendingSheet());
}

// The session's start begins the surface and its end ends it. For a sheet the session is only a
// state reported to the host: the surface belongs to the sheet and outlives the session.
TEST_F(Capture, AModalSessionShowsItsPanelThroughTheHostUntilItEnds)
{
    auto window = panel();
    auto& application = platform::appkit::Application::shared();
    auto session = application.beginModalSessionForWindow(window);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].kind, int64_t(VLAURendezvousKind::ApplicationModal));
    EXPECT_TRUE(VLAURemoteViewWindowRunsModalSession(window.get()));
    EXPECT_EQ(VLAURemoteViewBeginningPresentation(), 0);
    application.endModalSession(session);
    EXPECT_EQ(heard(kEnd).size(), 1u);
    EXPECT_FALSE(VLAURemoteViewWindowRunsModalSession(window.get()));

    // A sheet that runs a session of its own tells the host, which runs one for its sheet.
    auto sheet = panel(CGRectMake(0, 0, 200, 100), platform::appkit::WindowStyleMask(0));
    // The sheet has its surface before the session starts, so the session has to be reported on
    // that surface, as one true and one false.
    guestWindow->beginSheet(sheet);
    auto sheetSession = application.beginModalSessionForWindow(sheet);
    application.endModalSession(sheetSession);
    const auto changes = heard("serviceRendezvousWindow:didChangeModalSession:");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(platform::xpc::valueAt(changes[0], 1), Value(true));
    EXPECT_EQ(platform::xpc::valueAt(changes[1], 1), Value(false));
    EXPECT_TRUE(VLAURemoteViewWindowIsSurface(*sheet)) << "the sheet stays until it ends";
}

// The window has no surface yet when it is asked to become key. The request has to survive until
// the host accepts, be sent then, and leave no pending mark on the window.
TEST_F(Capture, AHiddenWindowMadeKeyAndFrontAsksForKeyOnceTheHostAccepts)
{
    auto window = panel();
    window->makeKeyAndOrderFront();
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].keyness, 1);
    host->waitFor(world, kWantsKey);
    EXPECT_FALSE(window->pendingKey());
}
