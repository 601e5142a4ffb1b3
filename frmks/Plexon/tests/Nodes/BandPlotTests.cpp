// The parametric equaliser's plot: a button on every band's dot, the summed curve drawn from the bands, the gestures
// reaching the bands through it, and a band brought into view when it is added or chosen by its number.
#include "NodesTestSupport.h"

#include "PXParametricBand.h"
#include "PXParametricBandPathGenerator.h"
#include "PXParametricBandPlotView.h"
#include "PXParametricEqualizerNode.h"
#include "QXElement.h"

#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/MenuPopUp.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"

#include <cmath>
#include <functional>
#include <tuple>

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Window;

namespace {

CGPoint centreOf(CGRect rect)
{
    return CGPointMake(rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2);
}

// Puts the plot view into a borderless window of the plot's own size and binds it to an equaliser,
// so the tests can send events and read button frames while the node's changes arrive through the
// binding. Tests change the bands through eq and look at the result through plot.
class BandPlotTest : public NodesTest {
protected:
    void SetUp() override
    {
        NodesTest::SetUp();
        eq = makeNode<PXParametricEqualizerNode>("com.velmora.ParametricEQ");
        ASSERT_TRUE(eq);
        window = Window::create(CGRectMake(0, 0, 576, 290), platform::appkit::kWindowStyleMaskBorderless);
        plot = std::make_shared<PXParametricBandPlotView>();
        window->contentView()->addSubview(plot);
        vlAttachViewsToModel(*plot, eq);
    }
    void TearDown() override
    {
        // The plot is detached while it still exists, then plot, window and node are let go in
        // that order, so the binding is gone before the model is; the base fixture's teardown
        // comes last.
        vlDetachViewsFromModel(*plot);
        plot.reset();
        window.reset();
        eq.reset();
        NodesTest::TearDown();
    }

    // Only the given bands, as (type, hertz, dB).
    void setBands(const std::vector<std::tuple<int, float, float>>& bands)
    {
        // Grows or shrinks the list to the wanted length, then sets the bands in place. The list
        // passed in must hold one band or more: deleting the last band brings a new one, so the
        // shrinking loop would not end for an empty list.
        while (eq->bandModels().size() < bands.size())
            ASSERT_TRUE(eq->addBand());
        while (eq->bandModels().size() > bands.size())
            eq->deleteBand(eq->bandModels().back());
        for (size_t i = 0; i < bands.size(); ++i) {
            const auto& band = eq->bandModels()[i];
            band->setBandType(std::get<0>(bands[i]));
            band->setFrequency(std::get<1>(bands[i]));
            band->setGain(std::get<2>(bands[i]));
            band->modelChanged();
        }
    }

    // A point of the plot as the window gives it.
    Event mouse(EventType type, CGPoint inPlot, int clicks = 1, platform::appkit::EventModifierFlags flags = 0) const
    {
        // Event locations are in the window's coordinates, where y grows upwards, while the plot's
        // y grows downwards, so the plot does the conversion; a null view stands for the window.
        return Event::mouseEvent(type, plot->convertPointToView(inPlot, nullptr), flags, 0, window->windowNumber(), clicks, 0);
    }

    std::shared_ptr<PXParametricEqualizerNode> eq;
    std::shared_ptr<Window> window;
    std::shared_ptr<PXParametricBandPlotView> plot;
};

TEST_F(BandPlotTest, EveryBandHasAButtonCentredOnItsDot)
{
    // x is log10(hertz / 20) / 3 × 576 and y is 145 − gain × 125 / 12. So 200 Hz and 6 dB give 192
    // and 82.5, while type 1 ignores its 9 dB and stays at 145.
    const struct {
        const char* name;
        int type;
        float hertz;
        float gain;
        CGPoint centre;
    } rows[] = {
        {"the bottom of the range at the left edge, +12 dB at the top", 0, 20, 12, {0, 20}},
        {"the top of the range at the right edge, −12 dB at the bottom", 6, 20000, -12, {576, 270}},
        {"a decade above 20 Hz is a third of the way", 7, 200, 6, {192, 82.5}},
        {"a type without gain sits on the 0 dB line", 1, 2000, 9, {384, 145}},
    };
    std::vector<std::tuple<int, float, float>> bands;
    for (const auto& row : rows)
        bands.emplace_back(row.type, row.hertz, row.gain);
    setBands(bands);

    ASSERT_EQ(plot->bandButtons().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const auto& button = plot->bandButtons()[i];
        EXPECT_EQ(button->superview().get(), plot.get());
        EXPECT_EQ(button->vlHelper().model(), eq->bandModels()[i]) << "bound to its own band";
        const CGPoint centre = centreOf(button->frame());
        EXPECT_NEAR(centre.x, rows[i].centre.x, 0.05);
        EXPECT_NEAR(centre.y, rows[i].centre.y, 0.05);
        EXPECT_EQ(button->frame().size, CGSizeMake(24, 24));
    }

    // A band moved alone moves its button; a deleted band takes its button with it.
    eq->bandModels()[0]->setGain(0);
    eq->bandModels()[0]->modelChanged();
    EXPECT_NEAR(centreOf(plot->bandButtons()[0]->frame()).y, 145, 0.05);
    auto gone = plot->bandButtons()[1];
    eq->deleteBand(eq->bandModels()[1]);
    ASSERT_EQ(plot->bandButtons().size(), std::size(rows) - 1);
    EXPECT_EQ(gone->superview(), nullptr);
    EXPECT_EQ(gone->vlHelper().model(), nullptr);
    EXPECT_NEAR(centreOf(plot->bandButtons()[1]->frame()).x, 192, 0.05) << "the rest keep theirs";
}

TEST_F(BandPlotTest, TheCurveIsDrawnWhereTheBandsSummedResponseLies)
{
    // The dots come to x ≈ 326 for 1000 Hz and x ≈ 92 for 60 Hz; the columns sampled below keep
    // about 26 points or more away, so a dot's pixels aren't mixed up with the curve's.
    setBands({{0, 1000, 9}, {6, 60, -6}});
    auto bitmap = platform::graphics::Bitmap::create(576, 290);
    ASSERT_TRUE(bitmap.ok());
    {
        // The block ends the drawing context before the pixels are read.
        platform::graphics::CairoDrawingContext context(bitmap.value());
        plot->drawRect(context, plot->bounds());
    }
    const auto curve = eq->magnitudeShapeValue();
    ASSERT_TRUE(curve);
    // Counts a pixel as the curve's when it is nearly opaque and its red, green and blue are
    // within 40 of the curve colour on the 0 to 255 scale; the line's faint smoothed edges fall
    // outside.
    const auto isCurve = [](platform::graphics::Pixel p) {
        const auto c = PXParametricBandPlotView::kDefaultCurveColor;
        return p.alpha > 200 && std::abs(p.red - int(c.red * 255)) < 40 && std::abs(p.green - int(c.green * 255)) < 40
            && std::abs(p.blue - int(c.blue * 255)) < 40;
    };
    // Columns away from the dots: the curve's pixels centre on the response there, and nothing else is drawn.
    for (int column : {40, 150, 300, 470, 560}) {
        SCOPED_TRACE(column);
        // The column's middle is curve point 2c + 1.
        const double expected = curve->points[size_t(column) * 2 + 1].y;
        // The mean of the matching rows gives the line's middle, with y + 0.5 as a row's own
        // middle: rows 99, 100 and 101 give 100.5. The curve has two points per plot point, so
        // point 2c + 1 lies at x = c + 0.5.
        double sum = 0;
        int count = 0;
        for (int y = 0; y < 290; ++y) {
            const auto pixel = bitmap.value().pixel(column, y);
            if (isCurve(pixel)) {
                sum += y + 0.5;
                ++count;
            } else if (std::abs(y + 0.5 - expected) > 6) {
                // Within 6 points of the curve other colours are let through as its smoothed edge;
                // farther off the column must be empty.
                EXPECT_EQ(pixel.alpha, 0) << "at y " << y;
            }
        }
        ASSERT_GT(count, 0);
        EXPECT_NEAR(sum / count, expected, 1.5);
    }
    for (const auto& band : eq->bandModels()) {
        const auto dot = PXParametricBandPathGenerator().pointPathForBand(*band, false).center;
        const auto pixel = bitmap.value().pixel(int(dot.x), int(dot.y));
        EXPECT_EQ(pixel, (platform::graphics::Pixel{255, 255, 255, 255})) << "the band's dot at " << dot.x;
    }
    ASSERT_TRUE(bitmap.value().writePNG(testing::TempDir() + "band-plot.png").ok());
}

TEST_F(BandPlotTest, PressingDraggingAndTurningTheWheelEditTheBands)
{
    setBands({{0, 100, 0}, {0, 5000, 0}});
    auto second = eq->bandModels()[1];
    const CGPoint start = centreOf(plot->bandButtons()[1]->frame());
    const float logQ = second->logQ();
    const float firstLogQ = eq->bandModels()[0]->logQ();

    plot->mouseDown(mouse(EventType::LeftMouseDown, start));
    EXPECT_EQ(eq->selectedBand(), second) << "pressing a button selects its band";
    // 57.6 points right is a tenth of the width, 0.3 of a decade, which takes 5000 Hz to about
    // 9976 Hz. 62.5 points up is a smaller y here and adds 6 dB.
    plot->mouseDragged(mouse(EventType::LeftMouseDragged, CGPointMake(start.x + 57.6f, start.y - 62.5f)));
    plot->mouseUp(mouse(EventType::LeftMouseUp, CGPointMake(start.x + 57.6f, start.y - 62.5f)));
    EXPECT_NEAR(second->gain(), 6, 1e-3) << "half the way up";
    EXPECT_NEAR(second->frequency(), 5000 * std::pow(10.0f, 0.3f), 5);
    EXPECT_NEAR(centreOf(plot->bandButtons()[1]->frame()).y, start.y - 62.5, 0.05) << "the button follows";

    // The pointer is over the first band's button while the second is still selected, so this
    // shows that the band under the pointer wins. The event has no phase, so it must take effect
    // by itself, without a start or an end.
    plot->scrollWheel(Event::scrollEvent(plot->convertPointToView(centreOf(plot->bandButtons()[0]->frame()), nullptr),
        window->windowNumber(), 0, 1, false, platform::appkit::kEventPhaseNone));
    EXPECT_NEAR(eq->bandModels()[0]->logQ(), firstLogQ + 0.02f, 1e-5) << "one notch over the first band's button";
    EXPECT_NEAR(second->logQ(), logQ, 1e-6) << "the wheel over the first band leaves the second";

    const size_t before = eq->bandModels().size();
    plot->mouseDown(mouse(EventType::LeftMouseDown, CGPointMake(288, 270)));
    plot->mouseUp(mouse(EventType::LeftMouseUp, CGPointMake(288, 270)));
    EXPECT_EQ(eq->bandModels().size(), before) << "a single click on empty space adds nothing";
    plot->mouseDown(mouse(EventType::LeftMouseDown, CGPointMake(288, 270), 2));
    plot->mouseUp(mouse(EventType::LeftMouseUp, CGPointMake(288, 270), 2));
    ASSERT_EQ(eq->bandModels().size(), before + 1);
    const auto added = eq->bandModels().back();
    EXPECT_TRUE(added->isEnabled());
    EXPECT_NEAR(added->gain(), -12, 1e-3);
    EXPECT_NEAR(added->logFrequency(), 0.5f, 1e-4);
    EXPECT_NEAR(centreOf(plot->bandButtons().back()->frame()).x, 288, 0.05);
}

TEST_F(BandPlotTest, AnAddedOrNumberedBandIsScrolledIntoView)
{
    using platform::appkit::ScrollView;
    plot->removeFromSuperview();
    auto scroll = ScrollView::create(CGRectMake(0, 0, 200, 290));
    scroll->setDocumentView(plot);
    window->contentView()->addSubview(scroll);
    setBands({{0, 25, 0}, {0, 12000, 0}});
    const auto origin = [&] { return scroll->contentView()->bounds().origin.x; };
    const auto key = [](const char* typed, uint16_t code) {
        return Event::keyEvent(EventType::KeyDown, {}, 0, 0, 0, typed, typed, false, code);
    };
    const auto rightEdgeOf = [&](size_t band) {
        // The least scroll that shows a button from the left puts its right edge at the right edge
        // of the 200 points: 12000 Hz lies at about 533, so 545 − 200 gives an origin near 345.
        return CGRectGetMaxX(plot->bandButtons()[band]->frame()) - 200;
    };
    const auto leftEdgeOf = [&](size_t band) { return plot->bandButtons()[band]->frame().origin.x; };

    // The steps build on one another: a step starts from the scroll position the one before it
    // left. The expected value is a function, so that it is worked out from the frames after the
    // key has been handled.
    const struct {
        const char* name;
        const char* typed;
        uint16_t code;
        std::function<CGFloat()> expected;
    } steps[] = {
        {"the second band, far to the right: just far enough that it shows", "2", 19, [&] { return rightEdgeOf(1); }},
        {"no fifth band: stays", "5", 23, [&] { return rightEdgeOf(1); }},
        {"the first band, back to the left", "1", 18, [&] { return std::max<CGFloat>(0, leftEdgeOf(0)); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // handleKeyDown() returns true even for the 5 that has no band: the key is taken, and
        // nothing scrolls.
        EXPECT_TRUE(eq->handleKeyDown(key(step.typed, step.code)));
        EXPECT_NEAR(origin(), step.expected(), 0.05);
    }

    // No key this time: adding the band has to scroll its button in by itself.
    auto added = eq->addBand();
    ASSERT_TRUE(added);
    ASSERT_EQ(plot->bandButtons().size(), 3u);
    const CGRect shown = scroll->contentView()->bounds();
    const CGRect button = plot->bandButtons().back()->frame();
    EXPECT_GE(button.origin.x, shown.origin.x);
    EXPECT_LE(CGRectGetMaxX(button), CGRectGetMaxX(shown)) << "the new band's button is in view";
    EXPECT_GT(shown.origin.x, 0) << "the new band lies beyond the first view";
}

} // namespace

namespace {

// What a right click at `point` popped up, with `choose` (an item index, or none to close it unchosen) chosen in it.
struct PoppedMenu {
    bool opened = false;
    std::vector<std::string> titles;
    std::vector<bool> icons;
};

// Queues the look at the menu on the main run loop before sending the click, because an open menu
// holds rightMouseDown() until its tracking ends. The queued block runs inside that tracking,
// records the items, performs the chosen one and cancels the tracking so that the click can
// return. The block refers to locals, so it must have run before this function returns.
PoppedMenu rightClick(
    platform::testing::World& world, PXParametricBandPlotView& plot, const Event& event, std::optional<int> choose)
{
    using namespace platform::appkit;
    // Forgets earlier pop-ups, so that a click that opens nothing isn't credited with the last
    // menu.
    resetMenuPopUps();
    PoppedMenu popped;
    platform::dispatch::RunLoop::main().perform([&] {
        auto menu = menuPopUps().empty() ? nullptr : menuPopUps().back().menu.lock();
        if (!menu)
            return;
        popped.opened = true;
        for (const auto& item : menu->items()) {
            popped.titles.push_back(item->isSeparatorItem() ? "-" : item->title());
            popped.icons.push_back(item->attributedTitle() && item->attributedTitle()->image);
        }
        if (choose)
            menu->performActionForItemAtIndex(*choose);
        menu->cancelTracking();
    });
    plot.rightMouseDown(event);
    // Where nothing popped up, the look above runs now and finds no menu.
    world.runUntilIdle();
    return popped;
}

} // namespace

TEST_F(BandPlotTest, ARightClickOnABandsButtonOpensItsMenuWhoseItemsActOnTheBand)
{
    setBands({{0, 1000, 0}, {0, 100, 3}});
    const CGPoint onFirst = centreOf(plot->bandButtons()[0]->frame());
    const auto first = eq->bandModels()[0];

    const auto menu = rightClick(world, *plot, mouse(EventType::RightMouseDown, onFirst), std::nullopt);
    ASSERT_TRUE(menu.opened);
    // The icon markup in the band's own titles is gone here; items 2 to 6 carry an image instead.
    EXPECT_EQ(menu.titles, (std::vector<std::string> {"Disable Band", "-", "High Pass", "Low Shelf", "Peaking",
                               "High Shelf", "Low pass", "-", "Delete Band"}));
    EXPECT_EQ(menu.icons, (std::vector<bool> {false, false, true, true, true, true, true, false, false}));
    // Reads the record the last rightClick() left, so it has to come before the next call, which
    // clears it.
    EXPECT_EQ(platform::appkit::menuPopUps().back().view.lock(), plot);

    (void)rightClick(world, *plot, mouse(EventType::RightMouseDown, onFirst), 3);
    EXPECT_EQ(first->bandType(), 6) << "Low Shelf";
    (void)rightClick(world, *plot, mouse(EventType::RightMouseDown, onFirst), 0);
    EXPECT_FALSE(first->isEnabled());
    EXPECT_EQ(rightClick(world, *plot, mouse(EventType::RightMouseDown, onFirst), std::nullopt).titles.front(), "Enable Band");
    (void)rightClick(world, *plot, mouse(EventType::RightMouseDown, onFirst), 8);
    ASSERT_EQ(eq->bandModels().size(), 1u);
    EXPECT_NE(eq->bandModels()[0], first);

    // Empty plot space has no menu.
    EXPECT_FALSE(rightClick(world, *plot, mouse(EventType::RightMouseDown, CGPointMake(5, 280)), std::nullopt).opened);
}

TEST_F(BandPlotTest, ADoubleOrOptionClickInEmptySpaceMakesNoEleventhBand)
{
    std::vector<std::tuple<int, float, float>> ten;
    // Ten bands from 30 to 300 Hz at 0 dB lie at x from about 34 to 226, well clear of the click
    // at (540, 40).
    for (int i = 0; i < 10; ++i)
        ten.emplace_back(0, 30.0f * float(i + 1), 0);
    setBands(ten);
    const auto before = eq->bandModels();
    const CGPoint empty = CGPointMake(540, 40);
    for (const auto& [clicks, flags] : {std::pair {2, platform::appkit::EventModifierFlags(0)},
             std::pair {1, platform::appkit::EventModifierFlags(platform::appkit::kEventModifierFlagOption)}}) {
        plot->mouseDown(mouse(EventType::LeftMouseDown, empty, clicks, flags));
        // The drag goes on after the refused click: it must not take hold of another band, which
        // the gains still at 0 show.
        plot->mouseDragged(mouse(EventType::LeftMouseDragged, CGPointMake(500, 60)));
        plot->mouseUp(mouse(EventType::LeftMouseUp, CGPointMake(500, 60)));
        EXPECT_EQ(eq->bandModels(), before);
        for (const auto& band : before)
            EXPECT_FLOAT_EQ(band->gain(), 0);
    }
}
