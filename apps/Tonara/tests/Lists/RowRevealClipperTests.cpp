// RowRevealClipperTests: the edges rows are uncovered and covered by: the spring's progress against the spring itself,
// rows inserted together sharing one edge unscaled, a lone row with an insertion scale growing and fading in, a covered
// row never showing again when its cover bounces, the edge of rows removed at the end stopping at the new end of the
// content, the one-second and four-second limits, and a stop request cleaning every row up.
#include <cmath>
#include <memory>
#include <string>

#include "platform/CoreGraphics/AffineTransform.h"
#include "platform/QuartzCore/Layer.h"

#include "ListTesting.h"
#include "QXAnimationDriver.h"
#include "QXElement.h"
#include "QXMarkupTransition.h"
#include "QXMotion.h"
#include "QXTransition.h"
#include "RowRevealClipper.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using listtesting::kDisplayFrame;
using listtesting::MotionWorld;
using listtesting::Row;
using listtesting::Value;
using platform::appkit::View;

namespace {

// Taken from the world so that the helpers below follow its row height. The literal positions in
// the tests fit 20-point rows: four rows end at 80, and two more end at 120.
constexpr CGFloat kRow = MotionWorld::kRow;

// A row whose markup gives it a transition (its info's "qxTransition"), as the modifiers' transition step does.
class TransitionRow : public QXListAccessibilityRowView {
public:
    // This must be the same name that scaledRowsInfo declares and registers, because the row
    // template refers to the class by it.
    std::string className() const override { return "ListTestTransitionRow"; }
    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override
    {
        // The base class takes the info first. The transition is attached only when that succeeded
        // and there is an info to read, and the base's result is returned either way, so a refusal
        // still reaches the caller.
        auto taken = QXListAccessibilityRowView::vlSetInfo(info);
        if (taken && info)
            QXMarkupTransition::attachFromInfo(*this, *info);
        return taken;
    }
};

// Rows that come in growing from `scale` and fading in.
std::shared_ptr<QXInfo> scaledRowsInfo(CGFloat scale)
{
    // The initialiser of a static local runs once per process, so the class is declared a single
    // time however many tests ask for these rows.
    static const bool declared = [] {
        platform::runtime::ClassRegistry::declareClass("ListTestTransitionRow", "QXListAccessibilityRowView");
        QXRegisterInfoClass("ListTestTransitionRow", [] { return std::make_shared<TransitionRow>(); });
        return true;
    }();
    (void)declared;
    QXTransition transition;
    transition.insertion.scale = scale;
    transition.insertion.opacity = true;
    auto row = listtesting::rowTemplate("ListTestTransitionRow");
    // The transition travels boxed inside the row template. Each row built from the template finds
    // it again in its own info when vlSetInfo runs.
    row.set("qxTransition", Value(std::make_shared<QXMarkupTransitionBox>(transition)));
    return QXInfo::infoWithDictionary(Value(listtesting::Dictionary{{"qxListItemView", Value(row)}, {"qxItemHeight", kRow}}));
}

// Gives the clipper's record of a view, or null when the list has made no clipper or the clipper
// doesn't track the view. The tests read null as "this row's reveal is over". The pointer leads
// into the clipper's own records, so it is looked up again after each advance.
const RowRevealClipper::Tracked* recordOf(const TNQXListView& list, const View& view)
{
    auto* clipper = list.revealClipperIfMade();
    if (!clipper)
        return nullptr;
    for (const auto& record : clipper->tracked()) {
        if (record.view.get() == &view)
            return &record;
    }
    return nullptr;
}

// The edge of a group of `extent` after `ticks` frames of its time.
CGFloat groupEdge(const QXSpring& spring, int ticks, CGFloat top, CGFloat bottom, bool entering)
{
    // Ticks are sixtieths of a second. An entering group's edge runs from top to bottom and a
    // leaving group's from bottom to top: between 80 and 120, a progress of 0.25 puts it at 90 or
    // at 110. Progress can exceed 1 on a bouncing spring, so the edge may pass its end.
    const double p = RowRevealClipper::revealProgress(spring, ticks / 60.0);
    return entering ? top + (bottom - top) * CGFloat(p) : bottom - (bottom - top) * CGFloat(p);
}

// The share of a row lying above the edge, held between 0 and 1. With the edge at 110, a row at 80
// gives 1.5 and counts as whole, while a row at 100 shows half.
CGFloat shownAbove(CGFloat edge, CGFloat top)
{
    return std::clamp<CGFloat>((edge - top) / kRow, 0, 1);
}

// What a finished row must look like: opaque, uncut and untransformed. The layer is asserted first
// because the checks after it dereference it; a failed assertion leaves only this helper, not the
// calling test.
void expectWhole(const View& view)
{
    EXPECT_EQ(view.alphaValue(), 1);
    ASSERT_TRUE(view.layer());
    EXPECT_FALSE(view.layer()->mask());
    EXPECT_TRUE(CATransform3DIsIdentity(view.layer()->transform()));
}

} // namespace

TEST(RowRevealClipper, RevealProgressIsTheDampedSpringItself)
{
    // The spring from rest at 0 towards 1, stepped finely (fourth-order Runge-Kutta).
    auto integrated = [](const QXSpring& spring, double until) {
        double x = 0, v = 0;
        // The step is far finer than a display frame, which keeps the integration error well below
        // the 1e-6 allowed in the comparison.
        const double h = 1e-5;
        // The spring's acceleration: the pull towards 1 less the damping, divided by the mass. The
        // mass has to be included because one case uses 2.
        auto a = [&](double position, double speed) { return (-spring.stiffness * (position - 1) - spring.damping * speed) / spring.mass; };
        // Adding h repeatedly gathers rounding error, so the loop stops half a step early instead
        // of risking one step too many. For a time of 0 it doesn't run and the position stays 0.
        for (double t = 0; t < until - h / 2; t += h) {
            // Each pair holds a slope of position and a slope of speed. Both must be taken at the
            // same trial point, so the second to fourth pairs build on the pair before them.
            const double k1x = v, k1v = a(x, v);
            const double k2x = v + h / 2 * k1v, k2v = a(x + h / 2 * k1x, v + h / 2 * k1v);
            const double k3x = v + h / 2 * k2v, k3v = a(x + h / 2 * k2x, v + h / 2 * k2v);
            const double k4x = v + h * k3v, k4v = a(x + h * k3x, v + h * k3v);
            x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
            v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
        }
        return x;
    };
    struct Case {
        const char* name;
        QXSpring spring;
    };
    // The cases reach both sides of the formula: damping ratios below 1, and 40 / (2 · √400) = 1
    // exactly. The last has a ratio of 30 / (2 · √(800 · 2)) = 0.375, which comes out wrong if the
    // mass is left out.
    for (const Case& c : {Case{"the list spring", QXSpringMake(0.25, 0.9)}, Case{"in slow motion", QXSpringMake(1.0, 0.9)},
             Case{"bouncy", QXSpringMake(0.5, 0.3)}, Case{"critically damped", QXSpring{400, 40, 1}},
             Case{"a heavier mass", QXSpring{800, 30, 2}}}) {
        SCOPED_TRACE(c.name);
        for (double t : {0.0, 0.016, 0.05, 0.1, 0.2, 0.35, 0.6, 1.0}) {
            SCOPED_TRACE(t);
            EXPECT_NEAR(RowRevealClipper::revealProgress(c.spring, t), integrated(c.spring, t), 1e-6);
        }
        EXPECT_EQ(RowRevealClipper::revealProgress(c.spring, -1), 0) << "no time before the start";
    }
}

TEST(RowRevealClipper, RevealProgressStartsAtZeroTakesTheCriticalCurvePastOneAndPeaksWhereTheSpringDoes)
{
    const auto progress = RowRevealClipper::revealProgress;
    // Same ω (k / m = 400): ζ = 1, ζ = 2, and just under 1.
    const QXSpring critical {400, 40, 1}, over {400, 80, 1}, nearlyCritical {400, 39.9999, 1};
    // One spring from each damping range goes through the same limits: nothing before or at the
    // start, and a settled value after 30 seconds.
    for (const QXSpring& spring : {critical, over, QXSpringMake(0.5, 0.3)}) {
        EXPECT_EQ(progress(spring, 0), 0);
        EXPECT_EQ(progress(spring, -0.5), 0);
        EXPECT_EQ(progress(spring, std::nan("")), 0) << "a time that is not a number starts the curve";
        EXPECT_NEAR(progress(spring, 30), 1, 1e-9) << "settled";
    }
    for (double t : {0.01, 0.05, 0.1, 0.3, 1.0}) {
        SCOPED_TRACE(t);
        // The comparison is exact because ratios above 1 are treated as 1. A true spring with
        // ratio 2 would creep up more slowly than this curve.
        EXPECT_EQ(progress(over, t), progress(critical, t)) << "an over-damped spring follows the critical curve";
        EXPECT_NEAR(progress(nearlyCritical, t), progress(critical, t), 1e-5) << "the two branches meet at ζ = 1";
    }

    const QXSpring bouncy {100, 6, 1};  // ω 10, ζ 0.3
    // Stiffness 100 with mass 1 gives ω = 10, and 6 / (2 · 10) gives ζ = 0.3. The damped frequency
    // is then about 9.54, so the first peak comes near 0.329 s at a height of about 1.372.
    const double zeta = 0.3, damped = 10 * std::sqrt(1 - zeta * zeta);
    const double peakTime = M_PI / damped;
    const double peak = 1 + std::exp(-zeta * M_PI / std::sqrt(1 - zeta * zeta));
    EXPECT_NEAR(progress(bouncy, peakTime), peak, 1e-12);
    EXPECT_LT(progress(bouncy, peakTime - 0.01), peak);
    EXPECT_LT(progress(bouncy, peakTime + 0.01), peak);
    // Each further half period swings to the other side of 1 and shrinks by the same factor, about
    // 0.372: the trough lies near 0.861 and the next peak near 1.052.
    EXPECT_LT(progress(bouncy, 2 * peakTime), 1) << "then below 1 again";
    EXPECT_LT(std::abs(progress(bouncy, 3 * peakTime) - 1), peak - 1) << "with a smaller swing";
}

TEST(RowRevealClipper, RowsInsertedTogetherShareOneEdgeAndAreNeverScaled)
{
    // Four rows fill 0 to 80, so the two rows appended next start at 80 and 100 and their group
    // covers 80 to 120.
    MotionWorld w(4, scaledRowsInfo(0.9));
    auto next = w.items;
    next.push_back(Row::make("a"));
    next.push_back(Row::make("b"));
    w.setItems(next);
    auto a = w.row("a"), b = w.row("b");
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->frame().origin.y, 80);
    ASSERT_EQ(recordOf(*w.list, *a)->block, recordOf(*w.list, *b)->block) << "one group";
    // Before the first frame each record still carries its own transition's scale. The first frame
    // turns it to 1 for rows that share a group, which the loop below checks.
    EXPECT_EQ(recordOf(*w.list, *a)->scale, 0.9) << "each alone would scale";
    // Copied, not referenced, since the record disappears when the reveal ends.
    const QXSpring spring = recordOf(*w.list, *a)->block->spring;
    EXPECT_EQ(spring, QXSpringMake(0.25, 0.9));

    int frames = 0;
    // The count bounds the loop, so a reveal that never ends fails the check after it instead of
    // hanging the test.
    while (recordOf(*w.list, *a) && frames < 120) {
        w.world.world.advance(kDisplayFrame);
        ++frames;
        const auto* record = recordOf(*w.list, *a);
        if (!record)
            break;
        SCOPED_TRACE(frames);
        EXPECT_EQ(record->scale, 1);
        EXPECT_EQ(recordOf(*w.list, *b)->scale, 1);
        // The extent is optional, so it is asserted before it is dereferenced.
        ASSERT_TRUE(record->block->extent);
        EXPECT_EQ(*record->block->extent, std::make_pair(CGFloat(80), CGFloat(120)));
        const CGFloat edge = groupEdge(spring, record->block->ticks, 80, 120, true);
        // Both rows are measured against the one edge, so they appear one after the other. With
        // the edge at 105, the first is whole while the second has an opacity of 0.25 and a mask 5
        // points high.
        EXPECT_NEAR(a->alphaValue(), shownAbove(edge, 80), 1e-9);
        EXPECT_NEAR(b->alphaValue(), shownAbove(edge, 100), 1e-9);
        EXPECT_NEAR(b->layer()->mask()->frame().size.height, kRow * shownAbove(edge, 100), 1e-9);
        EXPECT_TRUE(CATransform3DIsIdentity(a->layer()->transform()));
        EXPECT_TRUE(CATransform3DIsIdentity(b->layer()->transform()));
        EXPECT_NEAR(*w.list->revealClipperIfMade()->furthestUncoveredEdge(), edge, 1e-9);
    }
    EXPECT_GT(frames, 5);
    EXPECT_LT(frames, 60) << "at rest long before four seconds";
    expectWhole(*a);
    expectWhole(*b);

    // The group's spring is the one of the moment its rows came: slow with Shift alone held.
    TNQXListServices::shared().shiftAloneHeld = [] { return true; };
    // The new row gets a group of its own with the slow spring, because the spring is chosen when
    // setItems takes the rows in.
    next.push_back(Row::make("c"));
    w.setItems(next);
    EXPECT_EQ(recordOf(*w.list, *w.row("c"))->block->spring, QXSpringMake(1.0, 0.9));
    // The first group has normally ended by now and left no record, so null stands in for its
    // block.
    EXPECT_NE(recordOf(*w.list, *w.row("c"))->block, recordOf(*w.list, *a) ? recordOf(*w.list, *a)->block : nullptr);
}

TEST(RowRevealClipper, ALoneRowWithAnInsertionScaleGrowsFromItsTopAndFadesIn)
{
    MotionWorld w(4, scaledRowsInfo(0.9));
    auto next = w.items;
    next.push_back(Row::make("a"));
    w.setItems(next);
    auto a = w.row("a");
    ASSERT_EQ(a->frame(), CGRectMake(0, 80, 200, kRow));
    const QXSpring spring = recordOf(*w.list, *a)->block->spring;
    bool sawPartial = false, sawFading = false;
    for (int frames = 0; recordOf(*w.list, *a) && frames < 120; ++frames) {
        w.world.world.advance(kDisplayFrame);
        const auto* record = recordOf(*w.list, *a);
        if (!record)
            break;
        SCOPED_TRACE(frames);
        EXPECT_EQ(record->scale, 0.9);
        // The group is this row alone, so its edge travels just the 20 points from 80 to 100 and
        // the fraction is that of the row itself.
        const CGFloat f = shownAbove(groupEdge(spring, record->block->ticks, 80, 100, true), 80);
        EXPECT_FALSE(a->layer()->mask()) << "scaled, not cut";
        const CGAffineTransform t = CATransform3DGetAffineTransform(a->layer()->transform());
        // The scale is held at 0.9 until the fraction passes it, then follows the fraction up to
        // 1. At 0.5 the scale is 0.9 and the opacity 0; at 0.95 the scale is 0.95 and the opacity
        // half.
        EXPECT_NEAR(t.a, std::max<CGFloat>(0.9, f), 1e-9);
        EXPECT_NEAR(t.d, std::max<CGFloat>(0.9, f), 1e-9);
        // The row's middle starts at its top edge and comes down to its place.
        const CGPoint middle = CGPointApplyAffineTransform(CGPointMake(100, 10), t);
        EXPECT_NEAR(middle.x, 100, 1e-9);
        // The middle of a 200 by 20 row is at (100, 10). At a fraction of 0.5 it sits at 5, so the
        // transform has to move the row up as well as scale it.
        EXPECT_NEAR(middle.y, 10 - (1 - f) * 10, 1e-9);
        EXPECT_NEAR(a->alphaValue(), std::clamp<CGFloat>((f - 0.9) / 0.1, 0, 1), 1e-9);
        // These flags prove that frames were seen halfway through the growth and the fade. Without
        // them the checks could pass on a reveal that jumps straight to its end.
        sawPartial = sawPartial || (f > 0.05 && f < 0.85);
        sawFading = sawFading || (a->alphaValue() > 0.05 && a->alphaValue() < 0.95);
        if (f < 0.9) {
            EXPECT_EQ(a->alphaValue(), 0) << "fading only past nine tenths";
        }
    }
    EXPECT_TRUE(sawPartial);
    EXPECT_TRUE(sawFading);
    expectWhole(*a);
}

TEST(RowRevealClipper, ACoveredRowNeverShowsAgainWhenItsCoverBounces)
{
    MotionWorld w;
    auto removed = w.row("r2");
    auto cover = w.row("r3");
    w.setItems(w.without(2));
    ASSERT_TRUE(recordOf(*w.list, *removed));
    // The row gliding up over it overshoots and comes back down past the removed row's top.
    vlHelperMaybe(*cover)->motion().setSpring(QXSpringMake(0.3, 0.15), QXMotion::kFrameChannels);
    CGFloat least = 1;
    // The removed row's top was at 40, where its neighbour now comes to rest. Below 39 the
    // neighbour has overshot, and above 42 after that it has bounced back and would uncover the
    // row again.
    bool overshot = false, cameBack = false;
    for (int frames = 0; recordOf(*w.list, *removed) && frames < 120; ++frames) {
        w.world.world.advance(kDisplayFrame);
        if (!recordOf(*w.list, *removed))
            break;
        SCOPED_TRACE(frames);
        const CGFloat top = w.top("r3");
        overshot = overshot || top < 39;
        cameBack = cameBack || (overshot && top > 42);
        // A running minimum, as the row keeps what it has lost. With the cover at 50 half shows,
        // at 35 nothing does, and when the cover returns to 44 the result stays 0, not 0.2.
        least = std::min(least, std::clamp<CGFloat>((top - 40) / kRow, 0, 1));
        EXPECT_NEAR(removed->alphaValue(), least, 1e-9) << "the least it showed, however the cover moves";
        EXPECT_NEAR(removed->layer()->mask()->frame().size.height, kRow * least, 1e-9);
    }
    ASSERT_TRUE(overshot && cameBack) << "the cover bounced";
    EXPECT_TRUE(w.pooled(*removed));
}

TEST(RowRevealClipper, RowsRemovedAtTheEndCloseUpToTheNewEndOfTheContent)
{
    // Rows 10 points apart: the content ends 10 points above the first row removed.
    MotionWorld w(6, listtesting::listInfo({{"qxItemHeight", kRow}, {"qxInterItemHeight", 10}}));
    ASSERT_EQ(w.list->tops(), (std::vector<CGFloat>{0, 30, 60, 90, 120, 150}));
    auto r4 = w.row("r4"), r5 = w.row("r5");
    auto next = w.items;
    next.resize(4);
    w.setItems(next);
    // Four rows at a 30-point pitch end at 90 + 20 = 110, while the first removed row starts at
    // 120, so the edge also has to cross the gap between them.
    ASSERT_EQ(w.list->contentHeight(), 110);
    ASSERT_TRUE(recordOf(*w.list, *r4) && recordOf(*w.list, *r5));
    const QXSpring spring = recordOf(*w.list, *r4)->block->spring;
    EXPECT_EQ(w.list->revealClipperIfMade()->furthestUncoveredEdge(), 170) << "the edge starts at the rows' bottom";
    int frames = 0;
    while (recordOf(*w.list, *r4) && frames < 120) {
        w.world.world.advance(kDisplayFrame);
        ++frames;
        const auto* record = recordOf(*w.list, *r4);
        if (!record)
            break;
        SCOPED_TRACE(frames);
        EXPECT_EQ(*record->block->extent, std::make_pair(CGFloat(110), CGFloat(170)));
        // The edge climbs from 170 to 110. At 130 the lower row at 150 is fully covered and the
        // row at 120 still shows half, so the rows go from the bottom up.
        const CGFloat edge = groupEdge(spring, record->block->ticks, 110, 170, false);
        EXPECT_NEAR(r4->alphaValue(), shownAbove(edge, 120), 1e-9);
        EXPECT_NEAR(r5->alphaValue(), shownAbove(edge, 150), 1e-9);
        EXPECT_NEAR(*w.list->revealClipperIfMade()->furthestUncoveredEdge(), edge, 1e-9);
    }
    EXPECT_LT(frames, 60);
    EXPECT_TRUE(w.pooled(*r4) && w.pooled(*r5)) << "hidden, then pooled";
    EXPECT_EQ(w.list->displayedContentHeight(), 110);
}

TEST(RowRevealClipper, ARowWithANeighbourIsDoneAfterASecondAndAGroupAfterFourSeconds)
{
    {
        SCOPED_TRACE("a neighbour that moves but never covers");
        MotionWorld w;
        auto removed = w.row("r2");
        auto neighbour = w.row("r3");
        // The exit is started by hand while the items stay as they are. The neighbour therefore
        // has no reason to move over the row, and the row ends whole in its place, not in the
        // pool.
        w.list->revealClipper().exit(removed);
        // Forever on its way, without moving up.
        auto& motion = vlHelperMaybe(*neighbour)->motion();
        // A very slow spring on the opacity channel keeps the neighbour's motion running without
        // changing its frame, so only the time limit can end the reveal.
        motion.setSpring(QXSpringMake(60, 1), QXMotion::kOpacity);
        motion.setTarget(0.5, QXMotion::kOpacity, true);
        int frames = 0;
        while (recordOf(*w.list, *removed) && frames < 200) {
            w.world.world.advance(kDisplayFrame);
            ++frames;
        }
        EXPECT_GE(frames, 60);
        EXPECT_LE(frames, 62) << "done just over a second after its first frame";
        expectWhole(*removed);
    }
    {
        SCOPED_TRACE("a group whose edge is far from rest");
        MotionWorld w(4);
        auto next = w.items;
        next.push_back(Row::make("a"));
        w.setItems(next);
        auto a = w.row("a");
        // The block's spring is replaced in place after the group has formed. Its edge barely
        // moves in four seconds, so coming to rest can't be what ends the reveal.
        recordOf(*w.list, *a)->block->spring = QXSpringMake(60, 1);
        int lastTicks = -1;
        int frames = 0;
        while (recordOf(*w.list, *a) && frames < 400) {
            w.world.world.advance(kDisplayFrame);
            ++frames;
            if (const auto* record = recordOf(*w.list, *a)) {
                lastTicks = record->block->ticks;
                EXPECT_LT(a->alphaValue(), 0.1) << "its edge has hardly moved";
            }
        }
        // 240 ticks at 60 a second are exactly four seconds. That is the last tick with a record;
        // the following frame drops it.
        EXPECT_EQ(lastTicks, 240) << "shown whole once its group's time passes four seconds";
        expectWhole(*a);
    }
}

TEST(RowRevealClipper, AStopRequestShowsEveryRowWholeAndPoolsTheLeavingOnes)
{
    MotionWorld w(6, scaledRowsInfo(0.9));
    auto next = w.items;
    // Erasing comes before inserting, while index 3 still means "r3". The result has one row
    // leaving, one entering in the middle and one entering at the end, all at once.
    next.erase(next.begin() + 3);
    next.insert(next.begin() + 1, Row::make("middle"));
    next.push_back(Row::make("end"));
    auto removed = w.row("r3");
    w.setItems(next);
    auto middle = w.row("middle"), end = w.row("end");
    // Two frames put the three rows in mid-reveal, so there is unfinished state for the stop to
    // undo.
    w.world.world.advance(2 * kDisplayFrame);
    ASSERT_TRUE(recordOf(*w.list, *removed) && recordOf(*w.list, *middle) && recordOf(*w.list, *end));
    // Low animation is switched on for a single frame, in which the running reveals are told to
    // stop. It is switched off at once because the driver is shared with the other tests.
    QXAnimationDriver::driver()->setUseLowAnimation(true);
    w.world.world.advance(kDisplayFrame);
    QXAnimationDriver::driver()->setUseLowAnimation(false);
    EXPECT_FALSE(w.list->revealClipperIfMade()->isRunning());
    expectWhole(*middle);
    expectWhole(*end);
    EXPECT_TRUE(w.pooled(*removed));
}
