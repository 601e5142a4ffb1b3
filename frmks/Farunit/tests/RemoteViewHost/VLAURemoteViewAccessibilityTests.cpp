// VLAURemoteViewAccessibilityTests: the guest's accessibility children from exchanged tokens, the union of the
// touch contexts remote views exclude and the background touch monitors that keep out of them, and the layers
// raised above the siblings drawn over them.
#include "RemoteViewHostTestSupport.h"

#include "VLAUBackgroundTouchMonitor.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/BackgroundTouchMonitor.h"
#include "platform/AppKit/RemoteAccessibility.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/LayerHost.h"

#include <gtest/gtest.h>

using platform::appkit::RemoteAccessibilityToken;
using platform::foundation::Data;

namespace {

// The fixture's scripted service plays the guest, so the tests choose which tokens and touch
// contexts the host hears and then read what the view made of them. Touch contexts gather in one
// set for the whole process, fed by each view, and a change to it makes the background monitors
// anew. Tests that touch such shared state compare with an earlier reading or undo their change at
// the end. The layer test stands apart: it builds small view trees and checks only the resulting z
// positions.
const char* const kExchange = "exchangeAccessibilityToken:windowToken:enhancedUserInterface:reply:";

// The last field is the same for all tokens, so they differ only by process and element.
Data tokenOf(int32_t pid, uint64_t element)
{
    return RemoteAccessibilityToken {pid, element, 99}.encode();
}

} // namespace

TEST_F(HostedView, TokensAreExchangedOnlyInTheRunPhaseAndOnlyTheGuestsDataTokensBecomeChildren)
{
    // The fixture has connected and associated the view but sent no phase yet, so this call must
    // send nothing.
    view->updateAccessibilityChildren();
    world.runUntilIdle();
    EXPECT_EQ(heard(kExchange), 0u) << "not before the run phase";

    // Scripted before the phase message, because reaching that phase starts the exchange. Of the
    // five entries, the text and the three stray bytes are no tokens, and the last names process
    // 5555 while the bootstrap reply gave 4242. That leaves elements 1 and 2.
    service.answerWith(kExchange,
        {Value(platform::foundation::Array {Value(tokenOf(4242, 1)), Value("no token"), Value(Data {1, 2, 3}),
            Value(tokenOf(4242, 2)), Value(tokenOf(5555, 3))})});
    service.sendToHost("serviceDidAdvanceToPhase:", {Value(int64_t(1))});
    world.runUntil([&] { return !view->remoteAccessibilityChildren().empty(); });
    EXPECT_FALSE(view->isLoading());
    // The first argument carries the view's own token, which must lead back to this very view when
    // looked up in this process.
    const Arguments exchange = service.heard(kExchange).at(0);
    const auto* element = platform::xpc::valueAt(exchange, 0).data();
    ASSERT_TRUE(element);
    EXPECT_EQ(platform::appkit::RemoteAccessibility::localElementForToken(*element), view)
        << "the view stands for itself in the guest's tree";

    std::vector<uint64_t> children;
    for (const auto& child : view->remoteAccessibilityChildren())
        children.push_back(child.token.elementId);
    EXPECT_EQ(children, (std::vector<uint64_t> {1, 2})) << "data that is a token of the guest's process, in order";

    const CGRect onScreen = view->viewFrameInScreen();
    // The middle of the view's screen frame finds the first child; a point 5 to the left of the
    // frame finds nothing.
    auto hit = view->accessibilityHitTestRemote({CGRectGetMidX(onScreen), CGRectGetMidY(onScreen)});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->token.elementId, 1u);
    EXPECT_FALSE(view->accessibilityHitTestRemote({onScreen.origin.x - 5, onScreen.origin.y}));

    service.answerWith("accessibilityTokenForFocusedElementWithReply:", {Value(tokenOf(4242, 2))});
    auto focused = view->accessibilityFocusedRemoteElement();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->token.elementId, 2u);

    // The view object is still held by the fixture, so the children go because the connection
    // ended, not because the view died.
    controller->disconnect();
    world.runUntilIdle();
    EXPECT_TRUE(view->remoteAccessibilityChildren().empty()) << "the end drops them";
}

TEST_F(HostedView, EachExchangeSendsWhetherTheApplicationsEnhancedInterfaceIsOn)
{
    auto& application = platform::appkit::Application::shared();
    const std::string attribute = platform::appkit::Application::kEnhancedUserInterfaceAttribute;
    // An empty list is enough here: the test reads what the exchange sends, not what it brings
    // back.
    service.answerWith(kExchange, {Value(platform::foundation::Array {})});
    service.sendToHost("serviceDidAdvanceToPhase:", {Value(int64_t(1))});
    service.waitFor(world, kExchange);
    EXPECT_EQ(platform::xpc::valueAt(service.heard(kExchange).back(), 2), Value(false)) << "never set: off";

    // As an assistive client sets it, read as a boolean.
    struct Row { const char* name; Value value; bool sent; };
    // The rows run in order on one shared application. The number 1 counts as on and an empty
    // value as off, and the last row shows that an empty value does not block turning it on again.
    const Row rows[] = {
        {"turned on", Value(true), true},
        {"turned off again", Value(false), false},
        {"a number", Value(int64_t(1)), true},
        {"no value", Value(), false},
        {"on once more", Value(true), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        application.accessibilitySetValueForAttribute(row.value, attribute);
        // Counted before the update, so the wait ends only when a new exchange has arrived and the
        // last one heard belongs to this row.
        const size_t before = heard(kExchange);
        view->updateAccessibilityChildren();
        service.waitFor(world, kExchange, before + 1);
        EXPECT_EQ(platform::xpc::valueAt(service.heard(kExchange).back(), 2), Value(row.sent));
    }
    // The attribute belongs to the shared application and would otherwise stay on for later tests.
    application.accessibilitySetValueForAttribute(Value(false), attribute);
}

TEST(RemoteViewTouchContexts, EveryLiveViewsContextsAreExcludedAndAChangeReinstallsTheMonitors)
{
    platform::testing::World world;
    int reinstalls = 0;
    // The callback is installed once and outlives the test, so it reaches the counter through this
    // pointer and not by capturing a local that goes away.
    static int* s_reinstalls = nullptr;
    s_reinstalls = &reinstalls;
    static const bool installed = [] {
        VLAURemoteViewOnExcludedTouchContextsChange([] {
            if (s_reinstalls)
                ++*s_reinstalls;
        });
        return true;
    }();
    (void)installed;
    // A baseline, so that the last check also holds if other views have contexts in the set.
    const auto before = VLAURemoteViewExcludedTouchContexts();

    auto first = VLAURemoteView::create(CGRectMake(0, 0, 100, 100));
    auto second = VLAURemoteView::create(CGRectMake(0, 0, 100, 100));
    // Both views report 12, so it must stay excluded until neither of them names it. Each of these
    // two calls changes a view's set, which gives two reinstalls.
    first->transportServiceTouchContextsDidChange({11, 12});
    second->transportServiceTouchContextsDidChange({12, 21});
    EXPECT_EQ(reinstalls, 2);
    // The order of the contexts does not count, only which ones they are.
    first->transportServiceTouchContextsDidChange({12, 11});
    EXPECT_EQ(reinstalls, 2) << "the same set again changes nothing";

    auto excluded = VLAURemoteViewExcludedTouchContexts();
    for (uint32_t context : {11u, 12u, 21u})
        EXPECT_EQ(excluded.count(context), 1u) << context;

    // Destroying the view withdraws 21, which only it had reported, while 12 remains through the
    // first view.
    second.reset();
    excluded = VLAURemoteViewExcludedTouchContexts();
    EXPECT_EQ(excluded.count(21), 0u) << "a view that went excludes nothing";
    EXPECT_EQ(excluded.count(12), 1u);
    first->invalidate();
    EXPECT_EQ(VLAURemoteViewExcludedTouchContexts(), before) << "the end empties the view's set";
    // Cleared before the local counter goes out of scope; a later change then finds null and
    // counts nothing.
    s_reinstalls = nullptr;
}

using platform::appkit::BackgroundTouchMonitors;
using platform::appkit::BackgroundTouch;

TEST(RemoteViewTouchMonitors, WithoutThePlatformsMembersNothingIsReplacedAndNoMonitorIsMade)
{
    platform::testing::World world;
    // Made first, since creating a remote view is what normally installs the hook; here nothing
    // has offered the platform's members.
    auto view = VLAURemoteView::create(CGRectMake(0, 0, 100, 100));
    EXPECT_FALSE(VLAUInstallBackgroundTouchHook());
    EXPECT_EQ(BackgroundTouchMonitors::addHook().installCount(), 0u);
    EXPECT_FALSE(BackgroundTouchMonitors::addBackgroundTouchMonitorWithHandler([](const BackgroundTouch&) { }));
}

namespace {

// A hosted view in a process whose platform has background touch monitors: the view's making installs the hook.
struct TouchMonitoredView : HostedView {
    void SetUp() override
    {
        // Has to come before the fixture's own setup, which creates the view and with it the hook.
        // The teardown runs the other way round, so the view is taken down before the members are
        // withdrawn.
        BackgroundTouchMonitors::offer();
        HostedView::SetUp();
    }
    void TearDown() override
    {
        HostedView::TearDown();
        BackgroundTouchMonitors::withdraw();
    }
    // The contexts of the touches that `heard` got, of one on each context given.
    static std::vector<uint32_t> touchesHeard(std::vector<uint32_t>& heard, std::initializer_list<uint32_t> contexts)
    {
        // Clears only the list passed in. Lists of other monitors go on growing and need clearing
        // by the test.
        heard.clear();
        for (uint32_t context : contexts)
            BackgroundTouchMonitors::deliverTouch({context, {150, 150}});
        return heard;
    }
    using Exclusions = std::vector<std::optional<std::set<uint32_t>>>;
};

} // namespace

TEST_F(TouchMonitoredView, MonitorsLeaveOutTouchesOnEveryRemoteViewsContextsAndAreRemadeWhenThoseChange)
{
    // A context left by another test would make the first monitor start with exclusions and break
    // the checks below.
    ASSERT_TRUE(VLAURemoteViewExcludedTouchContexts().empty()) << "no earlier view left contexts behind";
    std::vector<uint32_t> heard;
    auto token = BackgroundTouchMonitors::addBackgroundTouchMonitorWithHandler(
        [&](const BackgroundTouch& touch) { heard.push_back(touch.contextId); });
    auto monitor = std::dynamic_pointer_cast<VLAUBackgroundTouchMonitor>(token);
    ASSERT_TRUE(monitor) << "the application's own monitor answers for the platform's";
    EXPECT_EQ(BackgroundTouchMonitors::liveMonitorExclusions(), Exclusions {std::nullopt})
        << "nothing to exclude yet: made without exclusions";
    // A weak reference, so the test doesn't keep the replaced monitor alive and can see that it
    // was let go.
    std::weak_ptr<platform::appkit::TouchMonitorToken> madeFirst = monitor->systemMonitor();

    service.sendToHost("serviceDidPublishContextID:", {Value(uint64_t(77))});
    world.runUntil([&] { return view->hostingContent(); });
    // The published context is excluded as soon as the view hosts it, without a separate touch
    // context message.
    EXPECT_EQ(BackgroundTouchMonitors::liveMonitorExclusions(), (Exclusions {std::set<uint32_t> {77}}));
    EXPECT_TRUE(madeFirst.expired()) << "the platform's monitor was made again";
    EXPECT_EQ(touchesHeard(heard, {0, 5, 77}), (std::vector<uint32_t> {0, 5}));

    service.sendToHost("serviceTouchContextsDidChange:", {Value(platform::foundation::Array {Value(int64_t(5))})});
    // This message has no visible result to wait for, so the barrier makes sure the view has
    // handled it. The excluded set is then 5 and 77, and only the touch on 0 gets through.
    barrier();
    EXPECT_EQ(touchesHeard(heard, {0, 5, 77}), std::vector<uint32_t> {0});

    // A monitor asked for later excludes the union at once; another view's contexts join it for both.
    std::vector<uint32_t> heardLater;
    auto later = BackgroundTouchMonitors::addBackgroundTouchMonitorWithHandler(
        [&](const BackgroundTouch& touch) { heardLater.push_back(touch.contextId); });
    auto other = VLAURemoteView::create(CGRectMake(0, 0, 50, 50));
    other->transportServiceTouchContextsDidChange({9});
    // One entry for each live monitor: both get the full union of 5 and 77 from the first view and
    // 9 from the second.
    EXPECT_EQ(BackgroundTouchMonitors::liveMonitorExclusions(),
        (Exclusions {std::set<uint32_t> {5, 9, 77}, std::set<uint32_t> {5, 9, 77}}));
    EXPECT_EQ(touchesHeard(heard, {9, 6}), std::vector<uint32_t> {6});
    EXPECT_EQ(heardLater, std::vector<uint32_t> {6});

    // A removed monitor is out of the table: later changes remake only the other.
    BackgroundTouchMonitors::removeMonitor(token);
    // The test still holds the object, so this shows that removal itself ends the platform's
    // monitor, without waiting for the last reference to go.
    EXPECT_FALSE(monitor->systemMonitor());
    EXPECT_EQ(touchesHeard(heard, {6}), std::vector<uint32_t> {});
    controller->disconnect();
    world.runUntil([&] { return !view->isValid(); });
    world.runUntilIdle();
    // The disconnected view's 5 and 77 have left the union, and the single entry shows that the
    // removed monitor was not made again.
    EXPECT_EQ(BackgroundTouchMonitors::liveMonitorExclusions(), (Exclusions {std::set<uint32_t> {9}}));
    EXPECT_FALSE(monitor->systemMonitor());
    other->invalidate();
    // An empty union gives a monitor without exclusions, not one with an empty set.
    EXPECT_EQ(BackgroundTouchMonitors::liveMonitorExclusions(), Exclusions {std::nullopt});

    // Emptied by hand, as the helper below clears only the first monitor's list.
    heardLater.clear();
    touchesHeard(heard, {77});
    EXPECT_EQ(heardLater, std::vector<uint32_t> {77}) << "nothing is excluded any more";
    later.reset();
    EXPECT_TRUE(BackgroundTouchMonitors::liveMonitorExclusions().empty()) << "a dropped token ends its monitor";
}

namespace {

class StaysAboveView : public platform::appkit::View, public VLAURemoteViewOverlap {
public:
    using View::View;
    bool vlauStaysAboveRemoteView() const override { return true; }
};

} // namespace

TEST(RemoteViewLayers, TheViewsLayerIsRaisedAboveSiblingsDrawnOverItButNotAboveThoseThatStayAbove)
{
    platform::testing::World world;
    struct Sibling {
        double z;
        bool after;      // After the remote view's layer among the sublayers.
        bool hidden;
        bool staysAbove;
    };
    struct Case {
        const char* name;
        std::vector<Sibling> siblings;
        double expectedZ;
    };
    // The layer goes one above the highest visible sibling drawn over it: a sibling at 5 gives 6.
    // At equal z the later sublayer is drawn on top, so only the later sibling at 0 raises it to
    // 1. Hidden siblings don't count, nor do those that stay above: with 4 and 9 the result is 5,
    // not 10.
    const std::vector<Case> cases {
        {"a later sibling at the same z", {{0, true, false, false}}, 1},
        {"an earlier sibling at the same z", {{0, false, false, false}}, 0},
        {"an earlier sibling higher up", {{5, false, false, false}}, 6},
        {"a later sibling lower down", {{-2, true, false, false}}, 0},
        {"a hidden sibling above", {{3, true, true, false}}, 0},
        {"one above and one staying above", {{4, true, false, false}, {9, true, false, true}}, 5},
        {"only one staying above", {{0, true, false, true}}, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto window = platform::appkit::Window::create(CGRectMake(0, 0, 300, 200), platform::appkit::WindowStyleMask(0));
        auto container = platform::appkit::View::create(CGRectMake(0, 0, 300, 200));
        container->setLayer(platform::quartz::Layer::create());
        window->contentView()->addSubview(container);
        auto remote = VLAURemoteView::create(CGRectMake(0, 0, 100, 100));
        std::vector<std::shared_ptr<platform::appkit::View>> siblings;
        auto addSibling = [&](const Sibling& sibling) {
            std::shared_ptr<platform::appkit::View> view = sibling.staysAbove
                ? std::make_shared<StaysAboveView>(CGRectMake(0, 0, 50, 50))
                : platform::appkit::View::create(CGRectMake(0, 0, 50, 50));
            view->setLayer(platform::quartz::Layer::create());
            view->layer()->setZPosition(sibling.z);
            view->layer()->setHidden(sibling.hidden);
            container->addSubview(view);
            // The sublayers are added by hand in the same order as the subviews, since that order
            // decides who is drawn on top at equal z.
            container->layer()->addSublayer(view->layer());
            return view;
        };
        for (const Sibling& sibling : row.siblings)
            if (!sibling.after)
                siblings.push_back(addSibling(sibling));
        // Added between the two groups, which is what makes a sibling earlier or later than the
        // remote view.
        container->addSubview(remote);
        container->layer()->addSublayer(remote->layer());
        for (const Sibling& sibling : row.siblings)
            if (sibling.after)
                siblings.push_back(addSibling(sibling));

        remote->raiseAboveOverlappingLayers();
        EXPECT_EQ(remote->layer()->zPosition(), row.expectedZ);
        for (const auto& sibling : siblings) {
            if (std::dynamic_pointer_cast<StaysAboveView>(sibling)) {
                // In the last case both layers start at z 0, so this holds only if the call also
                // lifts the sibling that stays above.
                EXPECT_GT(sibling->layer()->zPosition(), remote->layer()->zPosition());
            }
        }
    }
}
