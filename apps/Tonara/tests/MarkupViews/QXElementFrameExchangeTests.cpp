// QXElementFrameExchangeTests: the frame exchange's decision order outside and inside a boundary-synchronised pass,
// and appear suppression: one pass long, not for an element's own switch, absent when gliding on appear is asked.
#include "QXElementFrameExchange.h"

#include <string>
#include <vector>

#include "platform/AppKit/Workspace.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/RunLoop.h"

#include "QXElement.h"
#include "QXMarkupTransition.h"
#include "QXMotion.h"
#include "ViewMotionTesting.h"

using namespace viewmotion;
using platform::appkit::View;

namespace {

// One call that got through the exchange to the recorder below. `animated` is the flag as the
// exchange passed it on, which can differ from the flag the test asked with.
struct Applied {
    CGRect frame;
    bool animated;
};

// A view anchored and stretched on both axes, which is what makes it count as filling its parent.
// The style is read into a local copy, so it takes effect only through setStyle.
std::shared_ptr<QXView> stretchedChild(CGRect frame)
{
    auto child = std::make_shared<QXDrawView>(frame);
    auto style = child->vlFlexLayout()->style();
    style.anchored = true;
    style.stretch = {true, true};
    child->vlFlexLayout()->setStyle(style);
    return child;
}

// Runs `during` while its host synchronises its layout with a moving boundary.
class SyncWitness : public QXDrawView, public MarkupBoundaryLayoutSynchronizing {
public:
    using QXDrawView::QXDrawView;
    void synchronizeBoundaryLayout() override
    {
        // Rows that need no action leave `during` empty, and calling an empty std::function
        // throws.
        if (during)
            during();
    }
    void boundaryLayoutWillBegin() override { }
    void boundaryLayoutDidEnd() override { }
    std::function<void()> during;
};

} // namespace

// Each test works in the same tree: a 300 x 200 host as the window's content, and inside it a
// container of the same size that is not stretched. The container matters for the fill rules: a
// view under it is neither the host's direct child nor linked to the host by a stretched chain, so
// it shows the ordinary behaviour.
class FrameExchangeTest : public ViewMotionTest {
protected:
    FrameExchangeTest()
    {
        window->setContentView(host);
        host->addSubview(container);
    }
    ~FrameExchangeTest() override
    {
        // The hook is shared by the whole process, and a test may have set a lambda that refers to
        // its own locals. Putting back one that answers nothing keeps later tests from calling it.
        QXElementFrameExchange::rowFillFrame() = [](const View&) { return std::optional<CGRect>(); };
        QXElementFrameExchange::uninstallForTesting();
        window->close();
    }

    // The exchange with a framework that records what reaches it.
    void apply(QXView& view, CGRect frame, bool animated)
    {
        // The lambda stands where the framework's own applyFrame would be called. It records the
        // frame and flag but does not move the view, so view.frame() stays as the test left it
        // between calls.
        QXElementFrameExchange::applyFrame(
            [&](QXElement&, CGRect applied, bool glides) { applied_.push_back({applied, glides}); }, view.vlHelper(), frame,
            animated);
    }
    // Hands out the latest record and empties the list, so each check sees just the calls made
    // since the previous one. An empty result means that the exchange handled or dropped the frame
    // itself. Reading twice in a row gives nothing the second time, which is why tests keep the
    // result in a local when they check several parts of it.
    std::optional<Applied> lastApplied()
    {
        if (applied_.empty())
            return std::nullopt;
        auto last = applied_.back();
        applied_.clear();
        return last;
    }

    std::shared_ptr<platform::appkit::Window> window = shownWindow(CGRectMake(100, 100, 300, 200));
    std::shared_ptr<MarkupFlexHostView> host = markupView<MarkupFlexHostView>({}, CGRectMake(0, 0, 300, 200));
    std::shared_ptr<QXDrawView> container = markupView({}, CGRectMake(0, 0, 300, 200));
    std::vector<Applied> applied_;
};

// The steps run from the earliest decision to the latest, and each one sets up a view that the
// steps before it let through. All calls ask for animation, so a false flag in a record is the
// exchange's own decision.
TEST_F(FrameExchangeTest, OutsideASynchronisedPassTheFirstDecidingStepEndsTheCall)
{
    const CGRect target = CGRectMake(10, 10, 50, 20);
    // 1. An insertion handles a fresh view with a transition: nothing reaches the framework.
    TNQXRegisterMarkupTransitions();
    installTransitionSwizzles();
    auto inserted = markupView();
    container->addSubview(inserted);
    QXMarkupTransition::attachFromInfo(*inserted, *QXInfo::infoWithDictionary(Value(
        Dictionary {{"qxTransition", Value(std::make_shared<QXMarkupTransitionBox>(QXTransition::opacity()))}})));
    // Called for its effect: the view has a motion before the frame arrives.
    inserted->vlHelper().motion();
    apply(*inserted, target, true);
    EXPECT_FALSE(lastApplied()) << "insertion";
    EXPECT_TRUE(QXMarkupTransition::runningInsertion(*inserted));
    // Takes the transition exchanges out again, so that the remaining steps exercise the frame
    // exchange without them.
    TNQXResetTransitionExchangesForTesting();

    // 2. No motion and the frame it has already: nothing is sent.
    auto still = markupView({}, target);
    // Its frame is already the target, so even an animated request is dropped. The next step asks
    // for (0, 5), a real change that is off the origin and so stays clear of the fill rules tested
    // further down.
    container->addSubview(still);
    apply(*still, target, true);
    EXPECT_FALSE(lastApplied()) << "unchanged";

    // 3. The plain case passes the flag on.
    apply(*still, CGRectMake(0, 5, 50, 20), true);
    auto plain = lastApplied();
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->animated);

    // 4. A host's filling content at the origin snaps to the host's fill frame, stopping a moving motion there.
    auto filling = stretchedChild(CGRectMake(0, 0, 100, 100));
    host->addSubview(filling);
    auto& motion = filling->vlHelper().motion();
    // Seeding at 100 x 100 and then aiming at 120 x 120 leaves the motion under way. The request
    // for 90 x 90 must then end it at the host's 300 x 200, taking neither the size asked for nor
    // the one it was moving to.
    motion.seedFrame(filling->frame());
    motion.setTargetFrame(CGRectMake(0, 0, 120, 120), QXMotion::kFrameChannels);
    ASSERT_TRUE(motion.moving());
    apply(*filling, CGRectMake(0, 0, 90, 90), true);
    auto snapped = lastApplied();
    ASSERT_TRUE(snapped);
    EXPECT_TRUE(CGRectEqualToRect(snapped->frame, CGRectMake(0, 0, 300, 200)));
    EXPECT_FALSE(snapped->animated);
    EXPECT_FALSE(motion.moving());
    EXPECT_TRUE(CGRectEqualToRect(motion.targetFrame(), CGRectMake(0, 0, 300, 200)));

    // 5. A list row's filling content likewise, at the origin only.
    QXElementFrameExchange::rowFillFrame() = [&](const View& view) {
        // Answers for `still` alone. A request for 10 x 10 at the origin becomes the row's 280 x
        // 44, while the same size at x = 1 passes through unchanged.
        return &view == still.get() ? std::optional(CGRectMake(0, 0, 280, 44)) : std::nullopt;
    };
    apply(*still, CGRectMake(0, 0, 10, 10), true);
    auto row = lastApplied();
    ASSERT_TRUE(row);
    EXPECT_TRUE(CGRectEqualToRect(row->frame, CGRectMake(0, 0, 280, 44)));
    EXPECT_FALSE(row->animated);
    apply(*still, CGRectMake(1, 0, 10, 10), true);
    EXPECT_TRUE(CGRectEqualToRect(lastApplied()->frame, CGRectMake(1, 0, 10, 10))) << "not at the origin";
}

TEST_F(FrameExchangeTest, InsideASynchronisedPassTheHostsFillersNeverAnimateAndMovingViewsGlide)
{
    // The witness sits inside the host so that the host's pass reaches it. Its callback is the
    // place where the rows run, since the rules under test hold only while a pass is in progress.
    auto witness = std::make_shared<SyncWitness>(CGRectMake(0, 0, 10, 10));
    container->addSubview(witness);
    auto direct = markupView({}, CGRectMake(0, 0, 20, 20));
    host->addSubview(direct);
    auto fresh = markupView({}, CGRectMake(0, 30, 20, 20));
    container->addSubview(fresh);
    // A fresh motion has no earlier position to glide from, so the flag goes to the framework
    // instead.
    fresh->vlHelper().motion().markFresh();
    auto moving = markupView({}, CGRectMake(0, 60, 20, 20));
    container->addSubview(moving);
    auto resting = markupView({}, CGRectMake(0, 90, 20, 20));
    container->addSubview(resting);
    // Two levels down through anchored, stretched views, and the same chain broken by the container.
    auto outer = stretchedChild(CGRectMake(0, 0, 300, 200));
    host->addSubview(outer);
    auto chained = stretchedChild(CGRectMake(0, 0, 300, 200));
    outer->addSubview(chained);
    auto unchained = stretchedChild(CGRectMake(0, 120, 20, 20));
    container->addSubview(unchained);

    // One request made inside the pass. `prepare` runs just before it, so a row can change a
    // motion or a setting without affecting the rows above. The Reduce Motion row comes last
    // because its setting stays on until all rows are done.
    struct Row {
        const char* name;
        QXView* view;
        bool animated;
        std::optional<bool> expected;   // None: glides on the motion, nothing applied.
        std::function<void()> prepare;
    };
    auto& workspace = platform::appkit::Workspace::shared();
    const Row rows[] = {
        {"the host's direct child", direct.get(), true, false, [] { }},
        {"a view filling the host through a stretched chain", chained.get(), true, false, [] { }},
        {"a stretched view under an unstretched container glides", unchained.get(), true, std::nullopt, [] { }},
        {"a fresh motion passes the flag", fresh.get(), true, true, [] { }},
        {"a moving motion glides", moving.get(), true, std::nullopt, [&] {
             auto& motion = moving->vlHelper().motion();
             motion.seedFrame(moving->frame());
             motion.setTargetFrame(CGRectMake(5, 60, 20, 20), QXMotion::kFrameChannels);
         }},
        {"not animated", resting.get(), false, false, [] { }},
        {"animatable glides", resting.get(), true, std::nullopt, [] { }},
        {"Reduce Motion: the framework animates", resting.get(), true, true,
            [&] { workspace.postAccessibilityDisplayOptions(false, true); }},
    };
    bool ran = false;
    // The pass may reach the witness more than once, and `ran` keeps the rows to a single complete
    // run. An ASSERT in here leaves just this lambda, not the test.
    witness->during = [&] {
        if (ran)
            return;
        ASSERT_GT(MarkupFlexHostView::boundarySyncDepth(), 0);
        for (const Row& row : rows) {
            row.prepare();
            applied_.clear();
            apply(*row.view, CGRectMake(3, 3, 30, 30), row.animated);
            auto applied = lastApplied();
            if (!row.expected) {
                EXPECT_FALSE(applied) << row.name;
                // With nothing applied, the proof of a glide is the motion's new target. For the
                // moving view this also shows that its earlier target (5, 60, 20, 20) was replaced
                // by (3, 3, 30, 30).
                auto* motion = row.view->vlHelper().motionIfExists();
                ASSERT_TRUE(motion) << row.name;
                EXPECT_TRUE(CGRectEqualToRect(motion->targetFrame(), CGRectMake(3, 3, 30, 30))) << row.name;
                // Ends the glide before the next row. `resting` is used again afterwards, and a
                // motion still under way could decide that row's outcome.
                motion->cancel();
            } else {
                ASSERT_TRUE(applied) << row.name;
                EXPECT_EQ(applied->animated, *row.expected) << row.name;
            }
        }
        workspace.postAccessibilityDisplayOptions(false, false);
        ran = true;
    };
    host->setSynchronizeLayoutToBoundaryWhileMoving(true);
    // The size differs from the host's 300 x 200, and the synchronising switch is on just around
    // this call.
    host->synchronizeBoundary(320, 240);
    host->setSynchronizeLayoutToBoundaryWhileMoving(false);
    // Without this check the test would pass with no row tried if the witness were not reached.
    EXPECT_TRUE(ran) << "the pass ran the rows";
}

TEST_F(FrameExchangeTest, AnElementThatBecameAnimatableDoesNotGlideUntilTheNextPass)
{
    QXElementFrameExchange::install(false, [](bool, const char*) { });
    auto disabled = markupView({}, CGRectMake(0, 0, 100, 100));
    // Builds container > disabled > {child, sibling}. The switch set on `disabled` reaches the two
    // below it through the push, and the assertion makes sure that the child starts out disabled;
    // otherwise moving it would change nothing.
    container->vlSetChildren(QXChildren {disabled});
    auto child = markupView({}, CGRectMake(0, 0, 20, 20));
    auto sibling = markupView({}, CGRectMake(0, 0, 20, 20));
    disabled->vlSetChildren(QXChildren {child, sibling});
    disabled->vlHelper().setAnimDisabled(true);
    disabled->vlHelper().pushEffectiveAnimDisabled();
    ASSERT_TRUE(child->vlHelper().animEffectivelyDisabled());

    // Moved under an animatable container: its context changed.
    disabled->vlSetChildren(QXChildren {sibling});
    // The child leaves its old parent before it joins the new one. The push then works out its
    // state again under the animatable container, and the change from disabled to enabled is what
    // marks it as appearing.
    container->vlSetChildren(QXChildren {disabled, child});
    child->vlHelper().pushEffectiveAnimDisabled();
    EXPECT_TRUE(QXElementFrameExchange::isAppearing(child->vlHelper()));
    // An element's own switch, and what it pushes below, is no appearing.
    disabled->vlHelper().setAnimDisabled(false);
    disabled->vlHelper().pushEffectiveAnimDisabled();
    EXPECT_FALSE(QXElementFrameExchange::isAppearing(disabled->vlHelper()));
    EXPECT_FALSE(QXElementFrameExchange::isAppearing(sibling->vlHelper()));
    // The sibling did become animatable, so its not appearing above comes from how the change
    // reached it and not from a lack of change.
    EXPECT_FALSE(sibling->vlHelper().animEffectivelyDisabled());

    apply(*child, CGRectMake(0, 40, 20, 20), true);
    auto first = lastApplied();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->animated) << "placed without a glide in the pass it appeared in";

    // Appearing lasts until the run loop goes idle. The same kind of request that was placed
    // unanimated a moment ago now keeps its flag.
    world.runUntilIdle();   // The main loop waits: the pass is over.
    EXPECT_FALSE(QXElementFrameExchange::isAppearing(child->vlHelper()));
    apply(*child, CGRectMake(0, 80, 20, 20), true);
    EXPECT_TRUE(lastApplied()->animated) << "the next pass glides";
}

TEST_F(FrameExchangeTest, TheExchangesGoInOnceInTheirOrderAndGlidingOnAppearLeavesTheSuppressionOut)
{
    // The whole list is compared, so order counts as well as presence. The two appear exchanges
    // come after these twelve, making fourteen when gliding on appear is off.
    const std::vector<std::string> always {
        "NSView vlSetHidden: qx_tr_vlSetHidden:",
        "NSView vlSetChildren:animated: qx_tr_vlSetChildren:animated:",
        "NSView vlSetOpacity: qx_tr_vlSetOpacity:",
        "NSWindow selectNextKeyView: qx_tr_selectNextKeyView:",
        "NSWindow selectPreviousKeyView: qx_tr_selectPreviousKeyView:",
        "NSWindow selectKeyViewFollowingView: qx_tr_selectKeyViewFollowingView:",
        "NSWindow selectKeyViewPrecedingView: qx_tr_selectKeyViewPrecedingView:",
        "QXWindow selectNextKeyView: tn_rows_selectNextKeyView:",
        "QXWindow selectPreviousKeyView: tn_rows_selectPreviousKeyView:",
        "QXWindow selectKeyViewFollowingView: tn_rows_selectKeyViewFollowingView:",
        "QXWindow selectKeyViewPrecedingView: tn_rows_selectKeyViewPrecedingView:",
        "QXElement applyFrame:animated: qx_tr_applyFrame:animated:",
    };
    auto withAppear = always;
    withAppear.push_back("QXElement pushEffectiveAnimDisabled tn_appear_pushEffectiveAnimDisabled");
    withAppear.push_back("QXElement setAnimDisabled: tn_appear_setAnimDisabled:");

    // The test's own standard defaults: parallel runs must not see each other's.
    platform::defaults::testing::ScratchDirectory scratch;
    auto defaults = platform::defaults::UserDefaults::suite("test.transitions", scratch.path());
    platform::defaults::standardUserDefaultsHook().install("test", [defaults](const auto&) { return defaults; });
    for (bool glide : {false, true}) {
        // Set before the installation, whose result depends on it. The loop starts with false, so
        // the second round also shows that the two appear exchanges are gone after a reset.
        ASSERT_TRUE(defaults->setObject("TNGlideOnAppear", Value(glide)).ok());
        TNQXRegisterMarkupTransitions();
        installTransitionSwizzles();
        EXPECT_EQ(TNQXInstalledTransitionExchanges(), glide ? always : withAppear) << glide;
        EXPECT_EQ(QXElementFrameExchange::appearSuppressionInstalled(), !glide) << glide;
        EXPECT_TRUE(QXElement::applyFrameSlot().isInstalled("qx_tr")) << "the frame exchange either way";
        EXPECT_EQ(QXElement::setAnimDisabledSlot().isInstalled("tn_appear"), !glide);
        // A second installation must add nothing: the count stays at twelve with gliding on and
        // fourteen without.
        installTransitionSwizzles();
        EXPECT_EQ(TNQXInstalledTransitionExchanges().size(), (glide ? always : withAppear).size()) << "once";
        TNQXResetTransitionExchangesForTesting();
    }
    platform::defaults::standardUserDefaultsHook().restore("test");
}

// Through the runtime's own placement, which records a frame as the last placed before the exchange sees it.
TEST_F(FrameExchangeTest, ALayoutsPlacementAfterTheFirstReachesTheView)
{
    TNQXRegisterMarkupTransitions();
    installTransitionSwizzles();
    struct Row {
        const char* name;
        CGRect first;
        CGRect then;
    };
    const Row rows[] = {
        {"moved up, as a pane above it hides", CGRectMake(15, 571, 410, 243), CGRectMake(15, 15, 410, 243)},
        {"narrowed", CGRectMake(0, 0, 300, 115), CGRectMake(0, 0, 280, 115)},
        {"grown and moved", CGRectMake(10, 10, 20, 20), CGRectMake(30, 40, 50, 60)},
        {"placed where it is", CGRectMake(5, 5, 40, 40), CGRectMake(5, 5, 40, 40)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new view for each row, so that no placement recorded for an earlier row is compared
        // with this one.
        auto view = markupView();
        container->addSubview(view);
        view->vlSetFrame(row.first);
        ASSERT_TRUE(CGRectEqualToRect(view->frame(), row.first));
        view->vlSetFrame(row.then);
        // The frame is already recorded as last placed when the exchange runs. If that record were
        // taken for the view's position, the second placement would look unchanged and be dropped:
        // the first row's view would stay at y = 571 instead of 15. Hence both the view's frame
        // and the recorded one are checked.
        EXPECT_TRUE(CGRectEqualToRect(view->frame(), row.then));
        EXPECT_TRUE(CGRectEqualToRect(view->vlFrame(), row.then));
        // Asked through motionIfExists, which reports a missing motion as null.
        EXPECT_FALSE(view->vlHelper().motionIfExists()) << "an unanimated placement makes no motion";
    }
    TNQXResetTransitionExchangesForTesting();
}
