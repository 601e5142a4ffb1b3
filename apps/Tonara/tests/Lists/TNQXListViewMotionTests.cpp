// TNQXListViewMotionTests: rows as the items change: a row inserted in the middle revealed in place while the rows
// below glide down, a removed row covered by the row below or played as a ghost behind the rows, off-screen removals
// at once, Reduce Motion and VoiceOver dropping the ghost but not the cover, a row taken back while it leaves, landing
// rows in place, and the list's frame growing at once and shrinking by a glide.
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "platform/AppKit/Workspace.h"
#include "platform/QuartzCore/Layer.h"

#include "ListTesting.h"
#include "MWVoiceOver.h"
#include "QXElement.h"
#include "QXMarkupTransition.h"
#include "QXMarkupTransitionGhost.h"
#include "QXMotion.h"
#include "QXTransition.h"
#include "RowRevealClipper.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using listtesting::kDisplayFrame;
using listtesting::MotionWorld;
using listtesting::Row;

namespace {

// The literal tops in the tests below (40, 60, 240) are slot numbers times a row height of 20, so
// they have to change together with this constant.
constexpr CGFloat kRow = MotionWorld::kRow;

// The row's opacity fade as a removal of its own.
void giveRemovalFade(platform::appkit::View& row)
{
    // The transition travels as a boxed value under the "qxTransition" key, and attachFromInfo
    // reads it from there, so the row gets its removal through an info dictionary. It has to be
    // attached before the items change, because the list picks ghost or cover while it applies
    // that change.
    auto box = std::make_shared<QXMarkupTransitionBox>(QXTransition::opacity());
    auto info = QXInfo::infoWithDictionary(listtesting::Value(listtesting::Dictionary{{"qxTransition", listtesting::Value(box)}}));
    QXMarkupTransition::attachFromInfo(row, *info);
}

size_t ghostCount(const TNQXListView& list)
{
    return QXMarkupTransition::ghostSubviews(list).size();
}

} // namespace

// Inserts at index 2, so the new row owns the slot from 40 to 60 and r2 has to travel from 40 to
// 60. The reveal is tied to that neighbour frame by frame: with r2 at 50, half of the new row is
// uncovered, so its alpha is 0.5 and its mask 10 points high.
TEST(TNQXListViewMotion, AnInsertionInTheMiddleIsRevealedInPlaceWhileTheRowsBelowGlideDown)
{
    MotionWorld w;
    auto next = w.items;
    next.insert(next.begin() + 2, Row::make("new"));
    w.setItems(next);
    auto inserted = w.row("new");
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted->frame(), CGRectMake(0, 40, 200, kRow)) << "in its place from the start";
    EXPECT_TRUE(w.tracked(*inserted));
    EXPECT_EQ(inserted->alphaValue(), 0) << "nothing shows before the first frame";
    EXPECT_EQ(w.top("r2"), 40) << "the row below starts from its old slot";

    CGFloat lastShown = 0;
    int frames = 0;
    // The limit of 120 frames ends the loop if the reveal does not finish, and the frame count
    // checks after it then fail instead of the test hanging.
    while (w.tracked(*inserted) && frames < 120) {
        w.world.world.advance(kDisplayFrame);
        ++frames;
        SCOPED_TRACE(frames);
        for (const char* key : {"r0", "r2", "r5", "r7"}) {
            EXPECT_EQ(w.row(key)->frame().origin.x, 0) << key << ": nothing moves sideways";
            EXPECT_EQ(w.row(key)->frame().size.width, 200) << key;
        }
        // The frame just played may have ended the reveal and taken the mask away, so the checks
        // of a partly shown row stop here.
        if (!w.tracked(*inserted))
            break;
        // What shows of the new row is what the row below has uncovered of it.
        const CGFloat uncovered = std::clamp<CGFloat>((w.top("r2") - 40) / kRow, 0, 1);
        // The clamp in this value matters at the end of the glide: a spring may carry r2 a little
        // past 60, and the row must then count as fully uncovered, not as more than 1.
        EXPECT_NEAR(inserted->alphaValue(), uncovered, 1e-9);
        ASSERT_TRUE(inserted->layer() && inserted->layer()->mask());
        EXPECT_NEAR(inserted->layer()->mask()->frame().size.height, kRow * uncovered, 1e-9);
        EXPECT_GE(inserted->alphaValue(), lastShown - 1e-9);
        lastShown = inserted->alphaValue();
    }
    EXPECT_GT(frames, 5);
    EXPECT_LT(frames, 70) << "done with its neighbour, well within a second";
    w.framesUntilStill();
    EXPECT_EQ(inserted->alphaValue(), 1);
    EXPECT_FALSE(inserted->layer()->mask()) << "the mask goes when the row is done";
    // r2 to r7 each end one slot lower than their number, so r2 rests at 60 and r7 at 160.
    for (size_t i = 2; i < 8; ++i)
        EXPECT_EQ(w.top("r" + std::to_string(i)), CGFloat(i + 1) * kRow);
}

TEST(TNQXListViewMotion, ARemovedShownRowIsCoveredByTheRowBelowAndThenPooled)
{
    MotionWorld w;
    // Fetched before the change, since the key leaves the view map as soon as the items are set
    // and the view could not be looked up by it afterwards.
    auto removed = w.row("r2");
    w.setItems(w.without(2));
    EXPECT_FALSE(w.list->viewMap().contains("r2")) << "out of the rows at once";
    EXPECT_EQ(removed->superview(), w.list) << "but still shown, at the back";
    EXPECT_TRUE(w.tracked(*removed));
    const auto subviews = w.list->subviews();
    // Subviews are drawn in order, so an earlier place means further back. The leaving row has to
    // come before r3, or r3 would slide beneath it and cover nothing.
    EXPECT_LT(std::find(subviews.begin(), subviews.end(), removed), std::find(subviews.begin(), subviews.end(), w.row("r3")));

    CGFloat lastShown = 1;
    while (w.tracked(*removed)) {
        w.world.world.advance(kDisplayFrame);
        if (!w.tracked(*removed))
            break;
        // r3 glides from 60 to 40, so its distance from 40 is the part of the removed row still to
        // be seen: at 45 that is 5 of 20 points, an alpha of 0.25.
        const CGFloat left = std::clamp<CGFloat>((w.top("r3") - 40) / kRow, 0, 1);
        // Taking the smaller of the two keeps the fade one-way. If the spring passes its target
        // and swings back, r3 uncovers a sliver again, but the leaving row must not brighten with
        // it.
        EXPECT_NEAR(removed->alphaValue(), std::min(left, lastShown), 1e-9);
        EXPECT_LE(removed->alphaValue(), lastShown);
        lastShown = removed->alphaValue();
    }
    EXPECT_TRUE(w.pooled(*removed)) << "covered, it waits in the pool";
    // A pooled view is hidden by its hidden flag alone. The mask is gone and alpha is back at 1,
    // so the next item that takes the view does not start out clipped or faded.
    EXPECT_TRUE(removed->isHidden());
    EXPECT_FALSE(removed->layer()->mask());
    EXPECT_EQ(removed->alphaValue(), 1);
}

// A row with its own removal takes another path than the cover: a separate ghost view plays the
// fade while the row's real view goes to the pool at once, free for reuse. The ghost takes over
// the old frame, 40 to 60, and sits at the front of the subview array, which is the very back on
// screen.
TEST(TNQXListViewMotion, ARowWithARemovalOfItsOwnLeavesAsAGhostBehindTheRows)
{
    MotionWorld w;
    auto removed = w.row("r2");
    giveRemovalFade(*removed);
    w.setItems(w.without(2));
    ASSERT_EQ(ghostCount(*w.list), 1u);
    auto ghost = QXMarkupTransition::ghostSubviews(*w.list).front();
    EXPECT_EQ(w.list->subviews().front(), ghost) << "behind every row, the pool's too";
    EXPECT_EQ(ghost->frame(), CGRectMake(0, 40, 200, kRow));
    EXPECT_TRUE(w.pooled(*removed)) << "the row itself leaves at once";
    EXPECT_FALSE(w.tracked(*removed));
    EXPECT_TRUE(ghost->isRunning());
    w.world.world.advance(3 * kDisplayFrame);
    EXPECT_LT(ghost->alphaValue(), 1) << "the ghost fades";
    EXPECT_LT(w.top("r3"), 60) << "while the row below glides up";
    w.world.world.advance(1s);
    EXPECT_EQ(ghostCount(*w.list), 0u) << "and goes when its removal ends";
}

TEST(TNQXListViewMotion, ReduceMotionAndVoiceOverDropTheGhostButKeepTheCover)
{
    struct Case {
        const char* name;
        bool reduceMotion;
        bool voiceOver;
    };
    // Each case sets both switches, one on and one off, so a failure can be laid to a single
    // setting. They are set before the items change, because that is when the list decides how a
    // row leaves.
    for (const Case& c : {Case{"Reduce Motion", true, false}, Case{"VoiceOver", false, true}}) {
        SCOPED_TRACE(c.name);
        MotionWorld w;
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, c.reduceMotion);
        MWSetVoiceOverActive(c.voiceOver);
        auto faded = w.row("r2");
        auto plain = w.row("r5");
        giveRemovalFade(*faded);
        auto next = w.items;
        // The higher index goes first. Erasing index 2 first would move r5 down to index 4, and
        // the second erase would then hit r6.
        next.erase(next.begin() + 5);
        next.erase(next.begin() + 2);
        w.setItems(next);
        EXPECT_EQ(ghostCount(*w.list), 0u);
        EXPECT_TRUE(w.pooled(*faded)) << "the row with a removal of its own goes at once";
        EXPECT_FALSE(w.tracked(*faded));
        EXPECT_TRUE(w.tracked(*plain)) << "the plain one is still covered";
        w.framesUntilStill();
        EXPECT_TRUE(w.pooled(*plain));
    }
}

TEST(TNQXListViewMotion, ARemovalOffScreenHappensAtOnce)
{
    MotionWorld w(30);
    auto below = w.row("r12");   // Built within the window's margin, not shown.
    ASSERT_TRUE(below);
    ASSERT_FALSE(CGRectIntersectsRect(below->frame(), w.list->placementRect()));
    w.setItems(w.without(12));
    // The clipper is made on demand, so a list that has had nothing to reveal or cover may have
    // none. No clipper and an idle one both pass.
    EXPECT_FALSE(w.list->revealClipperIfMade() && w.list->revealClipperIfMade()->isRunning()) << "nothing to cover";
    // Searches the subviews and not the view map, since a covered row leaves the map at once but
    // stays a subview. A hidden view still bound to r12 is allowed: that is a pooled row keeping
    // its model.
    for (const auto& subview : w.list->subviews()) {
        auto* helper = vlHelperMaybe(*subview);
        EXPECT_FALSE(helper && helper->model() && helper->model()->uid() == "r12" && !subview->isHidden()) << "the row left";
    }
    w.world.world.advance(1s);
    EXPECT_EQ(w.top("r13"), 240) << "the row below takes its place";
}

// Stops a cover halfway and puts the key back. The leaving view must turn round and enter again
// from its present alpha; a second view for r2 would show the row twice, and a restart from 0
// would flicker. The second round returns a new model object under the same key, so the view must
// also be rebound.
TEST(TNQXListViewMotion, ARowAddedBackWhileItIsCoveredIsTakenBackWithoutASecondView)
{
    for (const bool sameModel : {true, false}) {
        SCOPED_TRACE(sameModel ? "the same model" : "another model under the key");
        MotionWorld w;
        auto original = w.items;
        auto removed = w.row("r2");
        w.setItems(w.without(2));
        w.world.world.advance(4 * kDisplayFrame);
        const CGFloat shown = removed->alphaValue();
        // The reversal means something only from partway. At alpha 0 or 1 a restarted reveal could
        // look the same as a continued one.
        ASSERT_GT(shown, 0.01);
        ASSERT_LT(shown, 0.99);
        const auto passesBefore = w.list->passRecords().size();
        auto back = original;
        if (!sameModel)
            back[2] = Row::make("r2");
        w.setItems(back);
        EXPECT_EQ(w.row("r2"), removed) << "the leaving row is taken back";
        EXPECT_EQ(vlHelperMaybe(*removed)->model(), back[2]);
        for (size_t i = passesBefore; i < w.list->passRecords().size(); ++i)
            EXPECT_TRUE(w.list->passRecords()[i].built.empty()) << "no row is built for it";
        EXPECT_EQ(removed->alphaValue(), shown) << "it goes on from what shows";
        EXPECT_TRUE(removed->layer()->mask());
        const auto exiting = w.list->revealClipperIfMade()->exitingViews();
        EXPECT_TRUE(exiting.empty()) << "entering now";
        w.framesUntilStill();
        EXPECT_EQ(removed->alphaValue(), 1);
        EXPECT_FALSE(removed->isHidden());
        EXPECT_EQ(w.top("r3"), 60);
    }
}

TEST(TNQXListViewMotion, LandingRowsShowInPlaceAtOnce)
{
    MotionWorld w;
    auto dropped = Row::make("dropped");
    auto next = w.items;
    next.insert(next.begin() + 3, dropped);
    // The mark has to be set before the items change, as the pass run by setItems is the one that
    // would otherwise start the reveal and glide.
    w.list->markLanding({dropped});
    w.setItems(next);
    auto landed = w.row("dropped");
    ASSERT_TRUE(landed);
    EXPECT_EQ(landed->frame(), CGRectMake(0, 60, 200, kRow));
    EXPECT_FALSE(w.tracked(*landed)) << "no reveal";
    EXPECT_EQ(landed->alphaValue(), 1);
    auto* landedMotion = vlHelperMaybe(*landed)->motionIfExists();
    EXPECT_FALSE(landedMotion && landedMotion->moving()) << "no glide";
    EXPECT_EQ(w.top("r3"), 60) << "the rows below still glide from their slots";
    w.world.world.advance(kDisplayFrame);
    EXPECT_EQ(landed->frame().origin.y, 60);
    EXPECT_GT(w.top("r3"), 60);
}

TEST(TNQXListViewMotion, TheFrameGrowsAtOnceAndShrinksByAGlideSlowerWithShiftAlone)
{
    MotionWorld w;
    std::map<const QXMotion*, QXSpring> springs;
    int stamps = 0;
    // The hook replaces the service that applies springs, so it has to set the spring on the
    // motion itself besides recording it. The record is kept by motion, which lets the list's own
    // frame and a row be checked apart.
    TNQXListServices::shared().applySpring = [&](QXMotion& motion, const QXSpring& spring) {
        springs[&motion] = spring;
        motion.setSpring(spring, QXMotion::kFrameChannels);
    };
    TNQXListServices::shared().stampSpring = [&](QXMotion&, const QXSpring&) { ++stamps; };
    ASSERT_EQ(w.list->frame().size.height, 8 * kRow);
    auto grown = w.items;
    grown.push_back(Row::make("a"));
    grown.push_back(Row::make("b"));
    w.setItems(grown);
    EXPECT_EQ(w.list->frame().size.height, 10 * kRow) << "room for the new rows at once";

    struct Case {
        bool shift;
        double response;
    };
    int normalFrames = 0;
    // The normal speed runs first because the slow case is measured against its frame count. Each
    // case removes the last item, so the height goes from 200 to 180, then from 180 to 160.
    for (const Case& c : {Case{false, 0.25}, Case{true, 1.0}}) {
        SCOPED_TRACE(c.response);
        TNQXListServices::shared().shiftAloneHeld = [&] { return c.shift; };
        // Lets the movement left by the growth or by the previous case finish, so that the height
        // read next is one at rest and the stamps counted belong to this removal.
        w.framesUntilStill();
        stamps = 0;
        const CGFloat before = w.list->frame().size.height;
        w.setItems(w.without(w.items.size() - 1));
        EXPECT_EQ(w.list->frame().size.height, before) << "nothing moves before the first frame";
        auto* motion = w.list->vlHelper().motionIfExists();
        ASSERT_TRUE(motion && motion->moving());
        EXPECT_EQ(springs[motion], QXSpringMake(c.response, 0.9));
        EXPECT_EQ(springs[vlHelperMaybe(*w.row("r0"))->motionIfExists()], QXSpringMake(c.response, 0.9)) << "and every row's";
        EXPECT_EQ(stamps > 0, c.shift) << "stamped only in slow motion";
        w.world.world.advance(kDisplayFrame);
        EXPECT_LT(w.list->frame().size.height, before);
        EXPECT_GT(w.list->frame().size.height, before - kRow);
        const int frames = w.framesUntilStill(400);
        EXPECT_EQ(w.list->frame().size.height, before - kRow);
        if (!c.shift)
            normalFrames = frames;
        else
            EXPECT_GT(frames, 2 * normalFrames);
    }
}

TEST(TNQXListViewMotion, EnteringRowsTheBudgetPutsOffEnterWhenTheyAreBuilt)
{
    MotionWorld w(8, listtesting::slowListInfo(0.0025));
    auto next = w.items;
    for (int i = 0; i < 4; ++i)
        next.insert(next.begin() + 2, Row::make("new" + std::to_string(i)));
    // Building costs time just for this one call, which uses up the budget partway through the
    // four new rows. It is switched off again before the deferred pass, so that one frame is
    // enough to build the rest.
    listtesting::SlowRow::costsTime() = true;
    w.setItems(next);
    listtesting::SlowRow::costsTime() = false;
    const auto putOff = w.list->pendingEnteringKeys();
    ASSERT_FALSE(putOff.empty()) << "the budget built some of them only";
    for (const auto& key : putOff)
        EXPECT_FALSE(w.row(key)) << key;
    w.world.world.advance(kDisplayFrame);   // The deferred pass builds them.
    for (const auto& key : putOff) {
        SCOPED_TRACE(key);
        auto row = w.row(key);
        ASSERT_TRUE(row);
        EXPECT_TRUE(w.tracked(*row)) << "revealed as the rows built with the change are";
        EXPECT_LT(row->alphaValue(), 1);
    }
    w.framesUntilStill();
    for (const auto& key : putOff)
        EXPECT_EQ(w.row(key)->alphaValue(), 1) << key;
}

// The last row has no neighbour below to glide over it, and the new item takes the very slot, 140
// to 160, that r7 leaves. The cover is therefore dropped at the first frame, while the new row's
// own reveal goes on.
TEST(TNQXListViewMotion, ARemovedRowARowComingInCoversIsDroppedAtOnce)
{
    MotionWorld w;
    auto last = w.row("r7");
    auto next = w.without(7);
    next.push_back(Row::make("new"));
    w.setItems(next);
    ASSERT_TRUE(w.tracked(*last)) << "no row below covers it";
    w.world.world.advance(kDisplayFrame);
    EXPECT_FALSE(w.tracked(*last)) << "the new row in its place hides it already";
    EXPECT_TRUE(w.pooled(*last));
    EXPECT_TRUE(w.tracked(*w.row("new")));
}
