// VLAudioUnitHostingViewTests: the sizing-policy probes and their cache, the loaded notice, the layout with insets,
// resizing, the remembered size and its fade, and the plug-in's own size changes, on the virtual clock.
#include "HostEditorTestSupport.h"

#include "platform/AppKit/Event.h"
#include "platform/AppKit/SystemRemoteView.h"
#include "platform/AudioToolbox/Editors/AUGenericView.h"
#include "platform/AudioToolbox/Editors/TestUnitEditors.h"
#include "platform/Foundation/KeyedArchiver.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/QuartzCore/Layer.h"

using namespace hosteditor::testing;
using namespace std::chrono_literals;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::NotificationCenter;

namespace {

// Adds to the shared fixture what these tests have in common: counting notices and putting a view
// in a window. Most tests follow one path: build a hosting view around a made-up plug-in view,
// call requestAUView(), whose block answers before the call returns, then move the virtual clock
// by hand to see deferred work happen.
class HostingViewTest : public HostEditorTest {
protected:
    // How often the hosting view posted each of its two notices.
    struct Notices {
        int loaded = 0;
        int frames = 0;
    };
    // Both observers filter on this one view, so notices from other views are not counted. The two
    // tokens are packed into one untyped pointer, so the caller keeps a single value to hold both.
    // The callbacks write to `notices` by reference, so it must be declared before the token and
    // outlive it.
    std::shared_ptr<void> count(const std::shared_ptr<VLAudioUnitHostingView>& view, Notices& notices)
    {
        auto loaded = NotificationCenter::defaultCenter().addObserver(kVLAudioUnitHostingViewViewLoadedNotification,
            view.get(), nullptr, [&notices](const auto&) { ++notices.loaded; });
        auto frames = NotificationCenter::defaultCenter().addObserver(platform::appkit::kViewFrameDidChangeNotification,
            view.get(), nullptr, [&notices](const auto&) { ++notices.frames; });
        return std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(loaded, frames);
    }
    // Adding the view to the content view is what moves it into a window, which the loaded notice
    // and the layer clipping wait for. The caller has to keep the returned window for as long as
    // the view should count as being in one.
    static std::shared_ptr<Window> windowFor(const std::shared_ptr<View>& view)
    {
        auto window = Window::create(CGRectMake(0, 0, 900, 700));
        window->contentView()->addSubview(view);
        return window;
    }
};

// Rows that bound only the width take just the height from this; rows with neither axis bounded
// take it whole.
const CGSize kUnlimited = VLAUViewSizingPolicy::unlimitedSize();

} // namespace

TEST_F(HostingViewTest, TheProbesTellHowAPluginViewMayBeResized)
{
    // `make` is a function, not a view, so each row gets a fresh plug-in view only when its turn
    // comes.
    struct Row {
        const char* name;
        std::function<std::shared_ptr<View>()> make;
        VLAUEdgeInsets insets;
        VLAUViewSizingPolicy expected;
    };
    // Insets read top, left, bottom, right, and come off the probed limits: with {1, 2, 3, 4} a
    // width of 200 becomes 200 − (2 + 4) = 194 and a height of 300 becomes 300 − (1 + 3) = 296. A
    // maximum of 9999.4 floors to 9999, then 9999 − 6 = 9993. A width from 200 to 239 spans 39,
    // under 40, so it counts as not resizable, yet both limits are still recorded. Frame-based
    // views have no constraints to read, so their limits stay zero and unlimited.
    const Row rows[] = {
        {"constrained 200…800 wide, 300 up high, insets of 10",
            [] { return constrainedPluginView({400, 400}, 200, 800, 300); }, {10, 10, 10, 10},
            VLAUViewSizingPolicy(true, true, {180, 280}, {780, kUnlimited.height}, false)},
        {"constrained width that varies by less than 40", [] { return constrainedPluginView({210, 400}, 200, 239, 300); },
            {}, VLAUViewSizingPolicy(false, true, {200, 300}, {239, kUnlimited.height}, false)},
        {"a probed maximum of 9999.5 is unlimited", [] { return constrainedPluginView({400, 400}, 200, 9999.5, 300); },
            {1, 2, 3, 4}, VLAUViewSizingPolicy(true, true, {194, 296}, kUnlimited, false)},
        {"9999.4 is floored less the axis' insets", [] { return constrainedPluginView({400, 400}, 200, 9999.4, 300); },
            {1, 2, 3, 4}, VLAUViewSizingPolicy(true, true, {194, 296}, {9993, kUnlimited.height}, false)},
        {"frame-based, refuses width, its child moves with the height",
            [] { return std::make_shared<FramePluginView>(CGSizeMake(300, 200), false, true, true); }, {},
            VLAUViewSizingPolicy(false, true, {}, kUnlimited, false)},
        {"frame-based, takes both sizes but nothing inside moves",
            [] { return std::make_shared<FramePluginView>(CGSizeMake(300, 200), true, true, false); }, {},
            VLAUViewSizingPolicy(false, false, {}, kUnlimited, true)},
        {"frame-based without subviews",
            [] { return std::make_shared<FramePluginView>(CGSizeMake(300, 200), true, true, false, false); }, {},
            VLAUViewSizingPolicy(false, false, {}, kUnlimited, true)},
        {"the fixed test editor refuses both",
            [] {
                return platform::audiotoolbox::TestUnitEditors::makeEditor(platform::audiotoolbox::TestEditorStyle::Fixed,
                    nullptr);
            },
            {}, VLAUViewSizingPolicy(false, false, {}, kUnlimited, false)},
        {"the resizable test editor, through its constraints",
            [] {
                return platform::audiotoolbox::TestUnitEditors::makeEditor(
                    platform::audiotoolbox::TestEditorStyle::Resizable, nullptr);
            },
            {}, VLAUViewSizingPolicy(true, true, {200, 300}, {800, kUnlimited.height}, false)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto unit = descriptor();
        auto plugin = row.make();
        // Taken before the request, because probing and installing may change the plug-in's frame.
        const CGRect before = plugin->frame();
        auto view = hosting(registration(unit), plugin, row.insets);
        view->requestAUView();
        EXPECT_EQ(view->sizingPolicy(), row.expected);
        EXPECT_EQ(view->auView(), plugin);
        EXPECT_FALSE(view->isGeneric());
        // A frame-based view is left at its size; a constrained one is laid
        // out in a clip that starts empty, so it ends at its smallest.
        const CGSize after = plugin->constraints().empty() ? before.size : row.expected.minimumSize;
        // The policy's minimum has the insets already taken off, so they are added back here: in
        // the first row 180 + 10 + 10 = 200, the width the constraint demands. The frame-based
        // rows have no insets, so for them the sum is just the old size.
        EXPECT_EQ(plugin->frame().size.width, after.width + row.insets.left + row.insets.right);
        EXPECT_EQ(plugin->frame().size.height, after.height + row.insets.top + row.insets.bottom);
        // And the answer is cached for the unit.
        EXPECT_EQ(VLAUViewMemoryCachedSizingPolicy(VLAUViewMemory(unit)), row.expected);
    }
}

TEST_F(HostingViewTest, ACachedPolicyIsUsedAndABadEntryIsProbedAgainAndOverwritten)
{
    // Differs from `probed` in both resize flags and in its limits, so the resulting policy tells
    // whether the cache or a probe supplied it.
    const VLAUViewSizingPolicy cached(true, false, {50, 60}, {700, 800}, false);
    const VLAUViewSizingPolicy probed(false, true, {}, kUnlimited, false);
    // A well-formed archive, shared by the rows with a wrong version, so that the version is the
    // one thing wrong with them.
    const Data policyData = *platform::foundation::KeyedArchiver::archivedData(cached.encodeWithCoder().root);
    struct Row {
        const char* name;
        std::optional<Value> entry;
        VLAUViewSizingPolicy expected;
    };
    // One defect per row. The version has to match in type as well as value: a floating 1.0 and a
    // boolean true are turned down just like 2. The rows with a bad policy carry the integer 1, so
    // they get past the version and fail on the policy itself.
    const Row rows[] = {
        {"a good entry", VLAUSizingPolicyCacheEntry(cached), cached},
        {"version 2", Value(Dictionary {{"cacheVersion", Value(2)}, {"policy", Value(policyData)}}), probed},
        {"version 1.0, not an integer",
            Value(Dictionary {{"cacheVersion", Value(1.0)}, {"policy", Value(policyData)}}), probed},
        {"version true", Value(Dictionary {{"cacheVersion", Value(true)}, {"policy", Value(policyData)}}), probed},
        {"policy that is no data", Value(Dictionary {{"cacheVersion", Value(1)}, {"policy", Value("policy")}}), probed},
        {"policy data that is no archive",
            Value(Dictionary {{"cacheVersion", Value(1)}, {"policy", Value(Data(std::vector<uint8_t> {1, 2, 3}))}}),
            probed},
        {"an entry that is no dictionary", Value(1), probed},
        {"no entry", std::nullopt, probed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto unit = descriptor();
        // Must be stored before the request, which is when the cache is consulted. The nullopt row
        // leaves the unit without an entry.
        unit->setStoredValue(row.entry, kVLAUSizingPolicyCacheKey);
        auto view = hosting(registration(unit), std::make_shared<FramePluginView>(CGSizeMake(300, 200), false, true, true));
        view->requestAUView();
        EXPECT_EQ(view->sizingPolicy(), row.expected);
        // Read back through the cache: the good entry is still there, and a rejected one has been
        // replaced by the probe's result, so the next host of this unit need not probe again.
        EXPECT_EQ(VLAUViewMemoryCachedSizingPolicy(VLAUViewMemory(unit)), row.expected);
    }
    // Setting no policy removes the entry.
    auto unit = descriptor();
    VLAUViewMemorySetCachedSizingPolicy(VLAUViewMemory(unit), cached);
    VLAUViewMemorySetCachedSizingPolicy(VLAUViewMemory(unit), std::nullopt);
    // Checked on the raw stored value, so a leftover entry that merely fails to decode would not
    // pass.
    EXPECT_FALSE(unit->storedValueForKey(kVLAUSizingPolicyCacheKey));
}

TEST_F(HostingViewTest, AGenericEditorOrNoneTakesTheFixedPolicyWithoutTheCache)
{
    struct Row {
        const char* name;
        bool customView;
        std::shared_ptr<View> delivered;
    };
    // An ordinary view that only answers with the generic editor's class name; that is enough for
    // the host to treat it as generic.
    auto generic = std::make_shared<NamedPluginView>("AUGenericView", CGSizeMake(360, 80));
    const Row rows[] = {
        {"the generic editor", true, generic},
        {"no editor view", true, nullptr},
        {"a unit without a custom view delivers one anyway", false, generic},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto unit = descriptor(row.customView);
        auto view = hosting(registration(unit), row.delivered);
        Notices notices;
        // Counting starts before the request, since for these editors the notice is posted during
        // that call and a later observer would miss it.
        auto token = count(view, notices);
        // Before anything is delivered the answer rests on the unit's custom-view flag alone. The
        // first two rows therefore start as not generic and turn generic once the delivery is
        // seen.
        EXPECT_EQ(view->isGeneric(), !row.customView);
        view->requestAUView();
        EXPECT_TRUE(view->isGeneric());
        EXPECT_EQ(view->sizingPolicy(), VLAUViewSizingPolicy::fallback());
        EXPECT_FALSE(unit->storedValueForKey(kVLAUSizingPolicyCacheKey));
        // Announced at once, without a window.
        EXPECT_EQ(notices.loaded, 1);
        if (!row.delivered) {
            // With nothing delivered the host supplies an empty view of its own rather than null,
            // which the size check below relies on.
            EXPECT_TRUE(view->auView() && view->auView()->subviews().empty());
        }
        // A generic editor is never resized.
        const CGSize size = view->auView()->frame().size;
        view->resizeAUView({500, 500});
        EXPECT_EQ(view->auView()->frame().size.width, size.width);
    }
}

TEST_F(HostingViewTest, TheLoadedNoticeComesOnceWhenTheEditorIsInAWindow)
{
    auto plugin = std::make_shared<NamedPluginView>("AUNBandEQView", CGSizeMake(300, 200));
    auto view = hosting(registration(descriptor()), plugin);
    Notices notices;
    auto token = count(view, notices);
    view->requestAUView();
    // The editor is already installed and has been asked to prepare its drawing once, but the
    // notice is held back until there is a window.
    EXPECT_EQ(notices.loaded, 0);
    EXPECT_EQ(plugin->willDraw, 1);
    auto window = windowFor(view);
    EXPECT_EQ(notices.loaded, 1);
    // Leaving the window and coming back must not announce the same editor again.
    view->removeFromSuperview();
    window->contentView()->addSubview(view);
    EXPECT_EQ(notices.loaded, 1);

    // Requested once, whoever asks first: the window or the view controller.
    int requests = 0;
    // The block counts its own calls, so a second request would show up as 2.
    auto counted = VLAudioUnitHostingView::create(registration(descriptor()), nullptr, {},
        [&](VLAUSubUnit::ViewCompletion completion) {
            ++requests;
            completion(View::create(CGRectMake(0, 0, 100, 100)), nullptr);
        });
    Notices already;
    auto second = count(counted, already);
    // Entering the window makes the request by itself, so the explicit call after it finds the
    // work done and the block does not run again.
    auto other = windowFor(counted);
    counted->requestAUView();
    EXPECT_EQ(requests, 1);
    // In a window at install time: announced at once, and not again.
    EXPECT_EQ(already.loaded, 1);
    // Still 1 after the first view entered, left and re-entered its window: preparation belongs to
    // the installation, not to each appearance.
    EXPECT_EQ(plugin->willDraw, 1);
}

TEST_F(HostingViewTest, AnEditorInThePlatformsRemoteViewHasItsLayersClippedOnceItIsInAWindow)
{
    // The registry is shared by the whole process, so the class is registered just for this test
    // and unregistered at its end.
    platform::runtime::ClassRegistry::registerClass(
        std::make_shared<platform::runtime::RuntimeClass>(platform::appkit::kSystemRemoteViewClassName));
    auto plugin = View::create(CGRectMake(0, 0, 300, 200));
    auto remote = platform::appkit::SystemRemoteView::create(CGRectMake(0, 0, 300, 200));
    remote->setLayer(platform::quartz::Layer::create());
    auto sublayer = platform::quartz::Layer::create();
    remote->layer()->addSublayer(sublayer);
    // The remote view sits below the plug-in's own view, so the host has to search the subviews to
    // find it, and then clip the sublayer as well as the top layer.
    plugin->addSubview(remote);
    auto view = hosting(registration(descriptor()), plugin);
    view->requestAUView();
    EXPECT_FALSE(remote->layer()->masksToBounds()) << "not yet shown";
    auto window = windowFor(view);
    EXPECT_TRUE(remote->layer()->masksToBounds());
    EXPECT_TRUE(sublayer->masksToBounds());
    platform::runtime::ClassRegistry::unregisterClass(platform::appkit::kSystemRemoteViewClassName);
}

TEST_F(HostingViewTest, TheInsetsLieOutsideTheClipAndResizingRoundsToEven)
{
    // Odd sizes on purpose, so that both axes need rounding once the insets are off.
    auto plugin = std::make_shared<FramePluginView>(CGSizeMake(321, 241), true, true, true);
    auto view = hosting(registration(descriptor()), plugin, {10, 20, 30, 40});
    view->requestAUView();
    // 321 − 60 = 261 → 262; 241 − 40 = 201 → 202.
    EXPECT_EQ(view->intrinsicContentSize(), (CGSize {262, 202}));
    EXPECT_EQ(view->clipView()->frame().size, (CGSize {262, 202}));
    // The plug-in is shifted by the left inset (20) and the bottom inset (30), so its margins fall
    // outside the clip. The background has to follow the same frame.
    EXPECT_EQ(plugin->frame().origin, (CGPoint {-20, -30}));
    EXPECT_EQ(view->background()->frame(), plugin->frame());

    struct Row {
        CGSize asked;
        CGSize pluginSize;
    };
    // The rows run in order on one view, so an ignored request shows as the size left by the row
    // before. The insets are added first and the sum is rounded: 400 + 60 = 460 is even and stays,
    // 401 + 60 = 461 becomes 462. One axis below 40 is enough to drop the whole request.
    const Row rows[] = {
        {{400, 300}, {460, 340}},
        {{401, 300}, {462, 340}},   // 461 has an odd whole part.
        {{39, 300}, {462, 340}},    // Below 40: ignored.
        {{400, 39.9}, {462, 340}},
    };
    Notices notices;
    auto token = count(view, notices);
    for (const Row& row : rows) {
        // Folds both numbers into one label, so 400 × 300 is traced as 400300.
        SCOPED_TRACE(row.asked.width * 1000 + row.asked.height);
        view->resizeAUView(row.asked);
        EXPECT_EQ(plugin->frame().size, row.pluginSize);
        // The three sizes must agree after each request, including the ignored ones.
        EXPECT_EQ(view->settingSize(), view->contentSize());
        EXPECT_EQ(view->intrinsicContentSize(), view->contentSize());
    }
    // The view's own changes start no drag and no deferred publication.
    m_world.advance(100ms);
    EXPECT_EQ(notices.frames, 0);
    EXPECT_FALSE(view->isWatchingForMouseUp());
}

TEST_F(HostingViewTest, ARememberedSizeIsAppliedOrFadedInAndNeverBelowFortyPoints)
{
    struct Row {
        const char* name;
        CGSize remembered;
        bool withController;
        CGSize pluginAfter;
        bool faded;
    };
    // With no insets the remembered size is the plug-in's size too. In the second row the width of
    // 39 alone rules the size out, though the height would do.
    const Row rows[] = {
        {"remembered 500 × 400, no controller", {500, 400}, false, {500, 400}, false},
        {"39 × 500 is not applied", {39, 500}, false, {300, 200}, false},
        {"with a controller the editor fades until it gets there", {500, 400}, true, {300, 200}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto unit = descriptor();
        // Stored before the request and under the registration's own instance name, because sizes
        // are remembered per instance and looked up when the editor arrives.
        VLAUViewMemory(unit).setSizeForInstanceUID(row.remembered, "instance");
        auto plugin = std::make_shared<FramePluginView>(CGSizeMake(300, 200), true, true, true);
        auto controller = std::make_shared<platform::appkit::ViewController>();
        auto view = hosting(registration(unit, "instance"), plugin, {},
            row.withController ? controller : nullptr);
        Notices notices;
        auto token = count(view, notices);
        view->requestAUView();
        EXPECT_EQ(plugin->frame().size, row.pluginAfter);
        // A held size and the 0.01 alpha go together: both are set while the host waits and both
        // are gone once the editor is released.
        EXPECT_EQ(view->heldUntilSize().has_value(), row.faded);
        EXPECT_EQ(plugin->alphaValue(), row.faded ? 0.01 : 1.0);
        if (!row.faded)
            continue;
        // The host asks for the size through the controller and leaves the plug-in alone. Nothing
        // here acts on that wish, so the wait runs out: at 10 + 1400 = 1410 ms the editor is still
        // faded, at 1510 ms it is past the 1.5 s limit and shown.
        m_world.advance(10ms);
        EXPECT_EQ(controller->preferredContentSize(), row.remembered);
        // Never reached: the fade ends at 1.5 s.
        m_world.advance(1400ms);
        EXPECT_EQ(plugin->alphaValue(), 0.01);
        m_world.advance(100ms);
        EXPECT_EQ(plugin->alphaValue(), 1.0);
        EXPECT_FALSE(view->heldUntilSize());
    }

    // Reached: released 0.05 s after the plug-in's view gets within a point of the size.
    auto unit = descriptor();
    VLAUViewMemory(unit).setSizeForInstanceUID({500, 400}, "instance");
    auto plugin = std::make_shared<FramePluginView>(CGSizeMake(300, 200), true, true, true);
    auto view = hosting(registration(unit, "instance"), plugin, {}, std::make_shared<platform::appkit::ViewController>());
    view->requestAUView();
    m_world.advance(10ms);
    // The test plays the plug-in's part in answering the controller. The size is off by 0.5 and
    // 0.8, both under a point, so it counts as reached. After 40 ms the editor is still faded;
    // after 60 ms the 50 ms delay is over.
    plugin->setFrameSize({500.5, 399.2});
    m_world.advance(40ms);
    EXPECT_EQ(plugin->alphaValue(), 0.01);
    m_world.advance(20ms);
    EXPECT_EQ(plugin->alphaValue(), 1.0);
}

TEST_F(HostingViewTest, ThePluginsOwnChangesArePublishedLaterUnlessTheUserDrags)
{
    auto plugin = std::make_shared<FramePluginView>(CGSizeMake(300, 200), true, true, true);
    auto view = hosting(registration(descriptor()), plugin);
    view->requestAUView();
    std::vector<CGSize> settings;
    // Observed only after the request, so the size set at installation is not in the list.
    auto observed = view->observeSettingSize([&](CGSize size) { settings.push_back(size); });
    Notices notices;
    auto token = count(view, notices);
    int began = 0, ended = 0;
    view->setResizeDragDidBegin([&] { ++began; });
    view->setResizeDragDidEnd([&] { ++ended; });

    // Without a drag: settingSize at once, the notice coalesced to one 0.01 s after the last change.
    plugin->setFrameSize({320, 200});
    plugin->setFrameSize({340, 220});
    EXPECT_EQ(settings, (std::vector<CGSize> {{320, 200}, {340, 220}}));
    m_world.advance(5ms);
    EXPECT_EQ(notices.frames, 0);
    // Now 15 ms after the last change. Two changes, one notice, and the intrinsic size is the
    // final one.
    m_world.advance(10ms);
    EXPECT_EQ(notices.frames, 1);
    EXPECT_EQ(view->intrinsicContentSize(), (CGSize {340, 220}));
    EXPECT_EQ(began, 0);

    // With the button held: published at once, the drag reported, and its end seen within 100 ms of the release.
    platform::appkit::Pointer::press(0);
    plugin->setFrameSize({360, 240});
    // The count goes from 1 to 2 without the clock moving, which is the difference a drag makes.
    EXPECT_EQ(notices.frames, 2);
    EXPECT_EQ(view->intrinsicContentSize(), (CGSize {360, 240}));
    // A second change within the same drag must not report another beginning.
    plugin->setFrameSize({380, 240});
    EXPECT_EQ(began, 1);
    // Time alone does not end a drag: while the button is down the host keeps watching, even with
    // no further changes.
    m_world.advance(350ms);
    EXPECT_EQ(ended, 0);
    platform::appkit::Pointer::release(0);
    m_world.advance(100ms);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(view->isWatchingForMouseUp());

    // A host-driven drag counts as the user's, and ends only when it does.
    VLAudioUnitHostingView::setGuestHoldsCursor(true);
    plugin->setFrameSize({400, 240});
    EXPECT_EQ(began, 2);
    m_world.advance(300ms);
    EXPECT_EQ(ended, 1);
    VLAudioUnitHostingView::setGuestHoldsCursor(false);
    m_world.advance(100ms);
    EXPECT_EQ(ended, 2);
}

TEST(HostEditorSizes, MeasuredSizesRoundUpAfterTakingOffAThousandth)
{
    struct Row {
        double in;
        double out;
    };
    // 300.0009 − 0.001 = 299.9999 rounds up to 300, so tiny measuring noise does not cost a whole
    // point, while 300.002 − 0.001 = 300.001 still goes to 301. Whole numbers stay as they are,
    // and zero does not turn negative.
    const Row rows[] = {{300.0009, 300}, {300.002, 301}, {299.5, 300}, {300, 300}, {199.9995, 200}, {0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(VLAUEditorSizeRoundedUp({row.in, row.in}), (CGSize {row.out, row.out}));
    }
}
