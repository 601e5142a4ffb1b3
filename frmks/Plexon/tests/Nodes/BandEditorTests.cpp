// The parametric equaliser's band editor: the band's context menu, dragging a dot, adding a band by a double click,
// and the wheel's width steps; each gesture changes its band live and commits once.
#include "NodesTestSupport.h"

#include "PXParametricBand.h"
#include "PXParametricBandEditor.h"
#include "PXParametricEqualizerNode.h"
#include "QXElement.h"
#include "QXView.h"

#include <cmath>

using platform::appkit::Event;
using platform::appkit::EventType;

namespace {

// Builds a view of the plot's size, 576 by 290 points, and binds it to the model. The draggers and
// the wheeler below are given just an event and a view, so the view's model is how they reach the
// band or the equaliser.
std::shared_ptr<QXView> viewShowing(const std::shared_ptr<QXModelBase>& model)
{
    auto view = std::make_shared<QXView>(CGRectMake(0, 0, 576, 290));
    view->vlHelper().setModel(model);
    return view;
}

Event mouse(EventType type, CGPoint at, int clicks = 1, platform::appkit::EventModifierFlags flags = 0)
{
    return Event::mouseEvent(type, at, flags, 0, 0, clicks, 0);
}

TEST_F(NodesTest, TheBandsContextMenuTogglesRetypesAndDeletesIt)
{
    auto eq = makeNode<PXParametricEqualizerNode>("com.velmora.ParametricEQ");
    ASSERT_TRUE(eq && !eq->bandModels().empty());
    auto band = eq->bandModels().front();
    auto items = band->contextMenuItems();
    std::vector<std::string> titles;
    for (const auto& item : items)
        titles.push_back(item->isSeparatorItem() ? "-" : item->title());
    const std::vector<std::string> expected {"Disable Band", "-", "<menuIcon.content1.peq-hp/> High Pass",
        "<menuIcon.content1.peq-ls/> Low Shelf", "<menuIcon.content1.peq-pk/> Peaking",
        "<menuIcon.content1.peq-hs/> High Shelf", "<menuIcon.content1.peq-lp/> Low pass", "-", "Delete Band"};
    EXPECT_EQ(titles, expected);

    // Each row is an item's index and the type it sets, for example item 3, Low Shelf, sets type
    // 6. Peaking comes last, when the type is 7, so reading 0 afterwards proves that its item ran.
    const struct {
        size_t item;
        int type;
    } types[] = {{3, 6}, {2, 1}, {6, 2}, {5, 7}, {4, 0}};
    for (const auto& row : types) {
        SCOPED_TRACE(titles[row.item]);
        items[row.item]->perform();
        EXPECT_EQ(band->bandType(), row.type);
    }
    items[0]->perform();
    EXPECT_FALSE(band->isEnabled());
    // The title is made from the band's state when the menu is asked for, so it takes a fresh
    // contextMenuItems() call to see it flip.
    EXPECT_EQ(band->contextMenuItems().front()->title(), "Enable Band");
    band->contextMenuItems().front()->perform();
    EXPECT_TRUE(band->isEnabled());

    const size_t before = eq->bandModels().size();
    items.back()->perform();
    if (before > 1) {
        EXPECT_EQ(eq->bandModels().size(), before - 1);
    } else {
        EXPECT_EQ(eq->bandModels().size(), 1u) << "deleting the last band leaves one new band";
    }
    EXPECT_EQ(std::find(eq->bandModels().begin(), eq->bandModels().end(), band), eq->bandModels().end());
}

TEST_F(NodesTest, DraggingADotMovesGainUpAndFrequencyRightAndCommitsOnce)
{
    auto eq = makeNode<PXParametricEqualizerNode>("com.velmora.ParametricEQ");
    ASSERT_TRUE(eq && !eq->bandModels().empty());
    auto band = eq->bandModels().front();
    // Type 0 takes a gain. A type that doesn't would ignore setGain(), and the gain rows would
    // fail.
    band->setBandType(0);
    band->setGain(-6);
    band->setLogFrequency(0.2f);
    const float frequency = band->frequency();
    // The scale is 12 dB per 125 points up and three decades per 576 points right, so 62.5 points
    // up from −6 dB reach 0 dB, and a full width multiplies the frequency by 1000.
    const struct {
        const char* name;
        CGPoint to;
        float gain;
        float frequencyFactor;
        bool ended;
    } rows[] = {
        {"125 points up: 12 dB more", {100, 225}, 6, 1, true},
        {"576 points right: three decades", {676, 100}, -6, 1000, true},
        {"abandoned half way: what was reached is kept", {100, 162.5}, 0, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        band->setGain(-6);
        band->setLogFrequency(0.2f);
        // The counter is attached after the resets, so the counts hold what the drag caused and
        // nothing from the setup.
        ChangeCounter counter;
        band->addChangeObserver(counter);
        band->addCommitObserver(counter);
        PXParametricBandDragger dragger;
        auto view = viewShowing(band);
        dragger.dragStarted(mouse(EventType::LeftMouseDown, {100, 100}), *view);
        EXPECT_EQ(dragger.bandModel(), band);
        EXPECT_EQ(eq->selectedBand(), band) << "the dragged band is the selection";
        dragger.dragMoved(mouse(EventType::LeftMouseDragged, row.to));
        EXPECT_NEAR(band->gain(), row.gain, 1e-3);
        EXPECT_NEAR(band->frequency() / frequency, row.frequencyFactor, row.frequencyFactor * 1e-3);
        EXPECT_GE(counter.changes, 1) << "live";
        EXPECT_EQ(counter.commits, 0);
        if (row.ended)
            dragger.dragEnded(mouse(EventType::LeftMouseUp, row.to));
        else
            EXPECT_TRUE(dragger.dragCancelled());
        EXPECT_EQ(counter.commits, 1);
        EXPECT_FALSE(dragger.bandModel());
        // The counter is a local of this pass, so the band must let go of it before the pass ends.
        band->removeObserver(counter);
    }
}

TEST_F(NodesTest, ADoubleClickOnThePlotAddsABandThereAndASingleClickNone)
{
    auto eq = makeNode<PXParametricEqualizerNode>("com.velmora.ParametricEQ");
    ASSERT_TRUE(eq);
    auto plot = viewShowing(eq);
    const size_t before = eq->bandModels().size();
    {
        // A single click ends the gesture at once, which finished() reports, and leaves the band
        // list as it was.
        PXParametricNewBandDragger single;
        single.dragStarted(mouse(EventType::LeftMouseDown, {288, 145}), *plot);
        EXPECT_TRUE(single.finished());
        EXPECT_EQ(eq->bandModels().size(), before);
    }
    PXParametricNewBandDragger dragger;
    // x 288 is half of 576, so log frequency 0.5; 62.5 points from the 0 dB line is half of the
    // 125 that stand for 12 dB, so 6 dB in size.
    dragger.dragStarted(mouse(EventType::LeftMouseDown, {288, 145 + 125.0 / 2}, 2), *plot);
    ASSERT_EQ(eq->bandModels().size(), before + 1);
    auto band = dragger.bandModel();
    ASSERT_TRUE(band);
    EXPECT_TRUE(band->isEnabled()) << "made off, turned on by the double click";
    EXPECT_NEAR(band->logFrequency(), 0.5f, 1e-4);
    EXPECT_NEAR(band->gain(), -6, 1e-3) << "y grows upwards in the window; the plot's 145 is 0 dB";
    dragger.dragEnded(mouse(EventType::LeftMouseUp, {288, 0}));

    // With ten bands, no band and nothing dragged.
    while (eq->bandModels().size() < 10)
        ASSERT_TRUE(eq->addBand());
    PXParametricNewBandDragger full;
    // An Option click is tried here in place of a double click; at the limit of ten neither the
    // list nor the dragger gains a band.
    full.dragStarted(mouse(EventType::LeftMouseDown, {10, 10}, 1, platform::appkit::kEventModifierFlagOption), *plot);
    EXPECT_EQ(eq->bandModels().size(), 10u);
    EXPECT_FALSE(full.bandModel());
}

TEST_F(NodesTest, TheWheelWidensABandByItsStepsAndCommitsWhenItEnds)
{
    auto eq = makeNode<PXParametricEqualizerNode>("com.velmora.ParametricEQ");
    ASSERT_TRUE(eq && !eq->bandModels().empty());
    auto band = eq->bandModels().front();
    const struct {
        const char* name;
        double delta;
        bool precise;
        // A notch moves the logarithmic Q by 0.02 and a precise point by a tenth of that; the sign
        // of the delta gives the direction.
        float step;
    } rows[] = {{"a wheel's notch", 1, false, 0.02f}, {"a trackpad's point", 1, true, 0.002f}, {"down", -1, false, -0.02f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        band->setLogQ(0.5f);
        const float before = band->logQ();
        ChangeCounter counter;
        band->addCommitObserver(counter);
        PXParametricBandWheeler wheeler;
        // The view shows the equaliser, not a band, so the wheeler has to fall back on the
        // selected band; the button value set next makes that selection.
        auto view = viewShowing(eq);
        eq->bandModels().front()->setBandBtnValue(true);
        wheeler.wheelStarted(Event::scrollEvent({}, 0, 0, row.delta, row.precise, platform::appkit::kEventPhaseBegan), *view);
        EXPECT_EQ(wheeler.bandModel(), band) << "the equaliser's selected band";
        // Both the began and the changed event carry the delta, yet the total expected is one
        // step, so the two together must not count it twice.
        wheeler.wheelContinued(Event::scrollEvent({}, 0, 0, row.delta, row.precise, platform::appkit::kEventPhaseChanged));
        EXPECT_NEAR(band->logQ() - before, row.step, 2e-4);
        EXPECT_EQ(counter.commits, 0);
        wheeler.wheelEnded();
        EXPECT_EQ(counter.commits, 1);
        band->removeObserver(counter);
    }
}

} // namespace
