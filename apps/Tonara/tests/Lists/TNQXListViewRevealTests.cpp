// TNQXListViewRevealTests: rows brought into view: the list spring as the framework makes it, the glide of the clip
// view (arriving exactly, ended by a user scroll of a point, by the document's end, slower with Shift alone), a stray
// display link, a row already in view leaving a running glide alone, a tall row aligned under the pinned one, and
// keyboard reveals in one turn scrolling once, at once, to the last.
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "platform/QuartzCore/DisplayLink.h"

#include "ListTesting.h"
#include "ModifierFlagMonitor.h"
#include "QXListScrollView.h"
#include "QXSpring.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using listtesting::ListWorld;
using listtesting::Row;

namespace {

constexpr auto kFrame = 16'666'667ns;

// A list whose reveals a test may ask for directly; the row keyed "pinned" stays at the top.
class RevealList : public TNQXListView {
public:
    using TNQXListView::TNQXListView;
    using TNQXListView::scheduleKeyboardScroll;
    using TNQXListView::scrollToRow;
    bool isPinnedItem(const Item& item) const override { return rowKey(item) == "pinned"; }
};

// 50 rows of 20 points in a list scroll view 100 points high, in the world's window.
struct RevealWorld {
    explicit RevealWorld(TNQXListView::Items items = listtesting::rows(50))
    {
        TNQXListView::registerClasses();
        scroll = QXListScrollView::create(CGRectMake(0, 0, 200, 100));
        scroll->contentView()->setFlipped(true);
        (void)scroll->vlSetInfo(QXInfo::infoWithDictionary(listtesting::Value(
            listtesting::Dictionary{{"qxFlex", listtesting::Value(listtesting::Dictionary{{"hugy", false}})}})));
        world.window->contentView()->addSubview(scroll);
        list = std::make_shared<RevealList>(CGRectMake(0, 0, 200, 0));
        platform::check(list->vlSetInfo(listtesting::listInfo({{"qxItemHeight", 20}})).ok(), "the list's info");
        scroll->setDocumentView(list);
        scroll->observeDocument();
        list->setItems(std::move(items));
        list->setFrameSize(CGSizeMake(200, list->contentHeight()));
    }
    CGFloat y() const { return scroll->contentView()->bounds().origin.y; }
    // Frames until the glide ends (at most five seconds of them).
    int framesToRest()
    {
        int frames = 0;
        while (list->revealGlide() && frames < 300) {
            world.world.advance(kFrame);
            ++frames;
        }
        return frames;
    }

    ListWorld world {100};
    std::shared_ptr<QXListScrollView> scroll;
    std::shared_ptr<RevealList> list;
};

} // namespace

TEST(TNQXListViewReveal, TheListSpringTakesTheFrameworksSpringAsItIsAndSlowsWithShiftAlone)
{
    ListWorld world;
    TNQXListServices::shared().reset();   // The held modifiers as the application reads them.
    struct Case {
        uint64_t modifiers;
        double response;
    };
    using namespace platform::appkit;
    for (const Case& c : {Case{0, 0.25}, Case{kEventModifierFlagShift, 1.0},
             Case{kEventModifierFlagShift | kEventModifierFlagCommand, 0.25}, Case{kEventModifierFlagOption, 0.25},
             Case{kEventModifierFlagShift | kEventModifierFlagCapsLock, 1.0}}) {
        SCOPED_TRACE(c.modifiers);
        ModifierFlagMonitor::shared().modifiersPressed.set(c.modifiers);
        EXPECT_EQ(TNQXListView::listSpring(), QXSpringMake(c.response, 0.9));
    }
    ModifierFlagMonitor::shared().modifiersPressed.set(0);
}

TEST(TNQXListViewReveal, AGlideArrivesExactlyAndEndsWithItsLink)
{
    RevealWorld w;
    w.list->scrollToRow(40, true, false);
    ASSERT_TRUE(w.list->revealGlide());
    auto link = w.list->revealGlide()->link;
    EXPECT_EQ(w.list->revealGlide()->target, 820 - 100);
    EXPECT_EQ(w.y(), 0);   // Nothing moves before the first frame.
    w.world.world.advance(kFrame);
    const CGFloat first = w.y();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 720);
    const int frames = w.framesToRest();
    EXPECT_GT(frames, 5);
    EXPECT_EQ(w.y(), 720);   // Snapped onto the target.
    EXPECT_FALSE(link->isValid());
}

TEST(TNQXListViewReveal, AFrameThatComesLateIntegratesATenthOfASecondInTwelveSteps)
{
    RevealWorld w;
    w.list->scrollToRow(40, true, false);
    w.world.world.advance(3 * kFrame);
    ASSERT_TRUE(w.list->revealGlide());
    const auto before = *w.list->revealGlide();
    const QXSpring spring = TNQXListView::listSpring();
    // The glide's rule, run here for `seconds` in `steps` equal sub-steps from where the glide stands.
    auto integrate = [&](double seconds, int steps) {
        double x = before.position, v = before.velocity;
        for (int i = 0; i < steps; ++i) {
            v += (-spring.stiffness * (x - before.target) - spring.damping * v) / spring.mass * (seconds / steps);
            x += v * (seconds / steps);
        }
        return x;
    };

    listtesting::stallMainThread(500ms);
    w.world.world.advance(0ms);   // The frame due during the stall, late.
    ASSERT_TRUE(w.list->revealGlide());
    const double capped = integrate(0.1, 12);
    EXPECT_NEAR(w.y(), capped, 1e-9);
    EXPECT_NEAR(w.list->revealGlide()->lastTime, before.lastTime + 0.5, 0.02);
    // Not the whole stall, in steps of 1/120 s (60 of them), nor a tenth in one step that would overshoot.
    EXPECT_GT(std::abs(integrate(0.5, 60) - capped), 10);
    EXPECT_GT(std::abs(integrate(0.1, 1) - capped), 10);
    // The glide goes on from there and arrives.
    w.framesToRest();
    EXPECT_EQ(w.y(), 720);
}

TEST(TNQXListViewReveal, AUserScrollOfAPointEndsTheGlideAtTheNextFrame)
{
    RevealWorld w;
    w.list->scrollToRow(40, true, false);
    w.world.world.advance(3 * kFrame);
    const CGFloat reached = w.y();
    w.scroll->contentView()->scrollToPoint(CGPointMake(0, reached + 1));
    w.world.world.advance(kFrame);
    EXPECT_FALSE(w.list->revealGlide());
    EXPECT_EQ(w.y(), reached + 1);

    // Less than a point is the glide's own rounding: it goes on.
    w.list->scrollToRow(0, true, false);
    w.world.world.advance(2 * kFrame);
    w.scroll->contentView()->scrollToPoint(CGPointMake(0, w.y() - 0.5));
    w.world.world.advance(kFrame);
    EXPECT_TRUE(w.list->revealGlide());
    w.framesToRest();
    EXPECT_EQ(w.y(), 0);
}

TEST(TNQXListViewReveal, RevealingTheLastRowStopsAtTheDocumentsEnd)
{
    RevealWorld w;
    w.list->scrollToRow(49, true, false);
    EXPECT_EQ(w.list->revealGlide()->target, 1000 - 100);
    w.framesToRest();
    EXPECT_EQ(w.y(), 900);
    EXPECT_FALSE(w.list->revealGlide());
}

TEST(TNQXListViewReveal, ShiftAloneSlowsTheGlide)
{
    RevealWorld w;
    w.list->scrollToRow(40, true, false);
    const int normal = w.framesToRest();
    TNQXListServices::shared().shiftAloneHeld = [] { return true; };
    w.list->scrollToRow(0, true, false);
    const int slow = w.framesToRest();
    EXPECT_EQ(w.y(), 0);
    EXPECT_GT(slow, 2 * normal);   // A response four times as long.
}

TEST(TNQXListViewReveal, AStrayLinkIsInvalidatedWhenItFiresAndTheGlideGoesOn)
{
    RevealWorld w;
    w.list->scrollToRow(40, true, false);
    auto stray = platform::quartz::DisplayLink::create(60, [](platform::quartz::DisplayLink&) { });
    w.list->revealGlideFired(*stray);
    EXPECT_FALSE(stray->isValid());
    ASSERT_TRUE(w.list->revealGlide());
    EXPECT_TRUE(w.list->revealGlide()->link->isValid());

    // A new reveal replaces the glide and ends the old link.
    auto first = w.list->revealGlide()->link;
    w.list->scrollToRow(30, true, false);
    EXPECT_FALSE(first->isValid());
    w.framesToRest();
}

TEST(TNQXListViewReveal, ARowAlreadyInViewLeavesARunningGlideAlone)
{
    RevealWorld w;
    w.list->scrollToRow(40, true, false);
    w.world.world.advance(2 * kFrame);
    auto link = w.list->revealGlide()->link;
    // The row at the top of what shows now.
    const size_t shown = static_cast<size_t>(std::ceil(w.y() / 20));
    w.list->scrollToRow(shown, true, false);
    ASSERT_TRUE(w.list->revealGlide());
    EXPECT_EQ(w.list->revealGlide()->link, link);
    w.framesToRest();
    EXPECT_EQ(w.y(), 720);
}

TEST(TNQXListViewReveal, ARowTallerThanTheViewIsAlignedByItsTopUnderThePinnedRow)
{
    TNQXListView::Items items{Row::make("pinned")};
    for (int i = 1; i < 30; ++i)
        items.push_back(Row::make("r" + std::to_string(i), i == 10 ? 150 : -1));
    RevealWorld w(items);
    ASSERT_EQ(w.list->tops()[10], 200);
    EXPECT_EQ(w.list->revealMargin(10), 20);
    w.list->scrollToRow(10, false, false);
    EXPECT_EQ(w.y(), 200 - 20);
    // A short row below the view lines up with the bottom.
    w.list->scrollToRow(12, false, false);
    EXPECT_EQ(w.y(), w.list->tops()[12] + 20 - 100);
}

TEST(TNQXListViewReveal, KeyboardMovesInOneTurnScrollOnceAtOnceToTheLast)
{
    RevealWorld w;
    w.list->scheduleKeyboardScroll("r10");
    w.list->scheduleKeyboardScroll("r30");
    w.list->scheduleKeyboardScroll("r20");
    EXPECT_EQ(w.y(), 0);
    w.world.world.advance(1ms);
    EXPECT_EQ(w.list->pendingKeyboardScrollKey(), std::nullopt);
    EXPECT_FALSE(w.list->revealGlide());   // At once: a keyboard step never waits for a glide.
    EXPECT_EQ(w.y(), 420 - 100);

    // An unknown key scrolls nowhere.
    w.list->scheduleKeyboardScroll("gone");
    w.world.world.advance(1ms);
    EXPECT_EQ(w.y(), 320);
}

TEST(TNQXListViewReveal, AnInstantKeyboardScrollKeepsGlidingRowsWhereTheyAreOnScreen)
{
    RevealWorld w;
    w.world.world.advance(100ms);
    auto items = *w.list->items();
    items.insert(items.begin() + 1, Row::make("new"));
    w.list->setItems(items);   // The rows below glide down from their old slots.
    w.world.world.advance(2 * kFrame);
    ASSERT_TRUE(w.list->hasMovingRows());
    auto onScreen = [&] {
        std::map<std::string, CGFloat> ys;
        for (const auto& [key, view] : w.list->viewMap())
            ys[key] = view->frame().origin.y - w.y();
        return ys;
    };
    const auto before = onScreen();
    w.list->scheduleKeyboardScroll("r7");
    w.list->performKeyboardScroll();
    ASSERT_EQ(w.y(), 8 * 20 + 20 - 100);   // Row 7 is the ninth now, its bottom at the view's.
    const auto after = onScreen();
    int kept = 0;
    for (const auto& [key, y] : before) {
        auto found = after.find(key);
        if (found == after.end())
            continue;
        SCOPED_TRACE(key);
        EXPECT_NEAR(found->second, y, 0.01);
        ++kept;
    }
    EXPECT_GT(kept, 5);
    // Then each glides on to its place.
    w.world.world.advance(2s);
    for (const auto& [key, view] : w.list->viewMap()) {
        SCOPED_TRACE(key);
        EXPECT_NEAR(view->frame().origin.y, w.list->tops()[*w.list->indexForKey(key)], 0.01);
    }
}
