// PopoverWidthTransitionTests: a width change captured before and replayed after: which layers move, grow, appear
// and vanish and from where, what a scroll drops, a change interrupting another, the finish leaving nothing behind,
// and the progress keyframes, all on the virtual clock.
#include "TNQXPopoverWidthTransition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <cmath>
#include <string>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/BasicAnimation.h"
#include "platform/QuartzCore/KeyframeAnimation.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/ShapeLayer.h"

#include "QXClasses.h"
#include "QXDrawView.h"
#include "QXInfo.h"
#include "QXElement.h"
#include "QXMotion.h"
#include "QXObjectFromInfo.h"
#include "TNQXCompactExpandingSlotView.h"
#include "TNQXContainerView.h"
#include "TNQXPopoverColumns.h"

using platform::appkit::View;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::appkit::Window;
using platform::quartz::AnimationValue;
using platform::quartz::BasicAnimation;
using platform::quartz::Layer;

namespace {

// Builds a view whose y runs downward and which has a layer from the start, so that tests can
// write frames from the top and read animations straight off layer().
std::shared_ptr<View> layeredView(CGRect frame)
{
    auto view = View::create(frame);
    view->setFlipped(true);
    view->adoptBackingLayer();
    return view;
}

// Gives nothing both for a missing value and for one of another kind, so a comparison with a point
// fails as an ordinary expectation where std::get would throw.
std::optional<CGPoint> pointOf(const std::optional<AnimationValue>& value)
{
    if (value && std::holds_alternative<CGPoint>(*value))
        return std::get<CGPoint>(*value);
    return std::nullopt;
}

// The same for plain numbers such as opacities: a missing value compares unequal to 0.0 and so
// can't pass for a fade that starts at zero.
std::optional<double> numberOf(const std::optional<AnimationValue>& value)
{
    if (value && std::holds_alternative<double>(*value))
        return std::get<double>(*value);
    return std::nullopt;
}

// Null means either that nothing runs under the key or that what runs there is not a basic
// animation. Tests that expect none therefore ask animationForKey directly, and the keyframe fades
// need a cast of their own.
std::shared_ptr<const BasicAnimation> basic(const Layer& layer, const std::string& key)
{
    return std::dynamic_pointer_cast<const BasicAnimation>(layer.animationForKey(key));
}

// Searching backwards from position 0 can match only at the very start, so this tests for the
// prefix. Animations under other keys don't count.
bool hasWidthAnimation(const Layer& layer)
{
    for (const auto& key : layer.animationKeys())
        if (key.rfind("tnWidth", 0) == 0)
            return true;
    return false;
}

// Everything a transition may leave behind, anywhere under `view`.
void expectNothingLeft(const View& view)
{
    // A view without a layer is passed over, but its subviews are still walked.
    if (const auto& layer = view.layer()) {
        EXPECT_FALSE(hasWidthAnimation(*layer)) << "a view's layer keeps a width animation";
        // Any mask counts as a leftover, so a test that ends with this check can't leave a mask of
        // its own on a view.
        EXPECT_EQ(layer->mask(), nullptr) << "a mask added for the change stays";
        for (const auto& sublayer : layer->sublayers())
            EXPECT_NE(sublayer->name(), "tnProxy") << "a stand-in stays";
    }
    for (const auto& subview : view.subviews())
        expectNothingLeft(*subview);
}

// Gives each test a 430 by 200 window on a virtual clock. The tests share one order of calls:
// build the views, make the transition, which records what shows, change the views to their final
// state, then run it, which adds the animations. Changes made before make would be recorded as the
// starting state.
class WidthChange : public ::testing::Test {
protected:
    WidthChange()
    {
        window = Window::create(CGRectMake(100, 100, 430, 200));
        content = layeredView(CGRectMake(0, 0, 430, 200));
        window->setContentView(content);
        // Set once more after the window has taken the view, so that content starts at the origin
        // at full size whatever frame the window gave it.
        content->setFrame(CGRectMake(0, 0, 430, 200));
    }
    // The running transition, the modifier flags and the watcher are reached through static calls
    // and would outlive the test, so they are reset here. The last step lets work still queued by
    // the closing window run while the world exists.
    ~WidthChange() override
    {
        if (auto running = TNQXWidthTransition::running())
            running->finish(true);
        platform::appkit::Pointer::setModifierFlags(0);
        TNQXPopoverWidthTransition::setAnimationWatcher(nullptr);
        window->close();
        world.runUntilIdle();
    }
    // Without a parent the view goes into content. Views are appended in the order of the calls,
    // which matters where a view that appears takes its movement from the neighbour before it.
    std::shared_ptr<View> add(CGRect frame, const std::shared_ptr<View>& parent = nullptr)
    {
        auto view = layeredView(frame);
        (parent ? parent : content)->addSubview(view);
        return view;
    }
    // Goes 0.05 seconds beyond the spring's own duration, so the end is passed even after the cast
    // to whole clock ticks, and the finishing work has had its turn.
    void advancePast(const TNQXPopoverWidthTransition& transition)
    {
        world.advance(std::chrono::duration_cast<platform::dispatch::Duration>(std::chrono::duration<double>(transition.spring().duration + 0.05)));
    }

    // Declared first, so it is built before the window and content and destroyed after them.
    platform::testing::World world;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> content;
};

} // namespace

// Six views, one per row, each undergo a single kind of change, so that each expected animation
// has one cause and the absence of the others can be checked too.
TEST_F(WidthChange, EachLayerIsCarriedFromWhereItShowedToWhereItIsNow)
{
    auto stays = add(CGRectMake(10, 10, 50, 20));
    auto moves = add(CGRectMake(10, 40, 50, 20));
    auto grows = add(CGRectMake(10, 70, 50, 20));
    auto appears = add(CGRectMake(10, 100, 50, 20));
    appears->setHidden(true);
    auto vanishes = add(CGRectMake(10, 130, 50, 20));
    auto skipped = add(CGRectMake(10, 160, 50, 20));
    // Marked before make, since that call already reads the starting layers.
    skipped->layer()->setValueForKey(TNQXPopoverWidthTransition::kSkipsKey, platform::foundation::Value(true));

    auto transition = TNQXPopoverWidthTransition::make(window);
    EXPECT_EQ(transition->startLayers().count(skipped->layer().get()), 0u) << "a skipped layer is not read";
    moves->setFrame(CGRectMake(100, 40, 50, 20));
    grows->setFrame(CGRectMake(10, 70, 200, 20));
    appears->setHidden(false);
    vanishes->setHidden(true);
    skipped->setFrame(CGRectMake(200, 160, 50, 20));
    transition->run(696, 200);

    EXPECT_EQ(TNQXWidthTransition::running(), transition);
    EXPECT_TRUE(stays->layer()->animationKeys().empty()) << "what did not change is not animated";
    EXPECT_TRUE(skipped->layer()->animationKeys().empty()) << "a layer marked to skip the change is left alone";

    // A view's layer moves from where it stood, in its own space: it ends where the view is.
    auto moved = basic(*moves->layer(), "tnWidthPosition");
    ASSERT_NE(moved, nullptr);
    // Positions are offsets from where the view now stands: it was at 10 and is at 100, so it
    // starts at 10 - 100 = -90 and ends at 0.
    EXPECT_EQ(pointOf(moved->fromValue()), CGPointMake(-90, 0));
    EXPECT_EQ(pointOf(moved->toValue()), CGPointMake(0, 0));
    // Filling backwards shows the starting value until the animation begins, so the view doesn't
    // flash at its final place. Nothing is held after the end, where the model value already is
    // the right one.
    EXPECT_EQ(moved->fillMode(), platform::quartz::FillMode::Backwards);
    EXPECT_EQ(moves->layer()->animationForKey("tnWidthBounds"), nullptr);

    auto grown = basic(*grows->layer(), "tnWidthBounds");
    ASSERT_NE(grown, nullptr);
    // Bounds, unlike positions, are given as full rectangles, from the old width of 50 to the new
    // one of 200.
    EXPECT_EQ(std::get<CGRect>(*grown->fromValue()), CGRectMake(0, 0, 50, 20));
    EXPECT_EQ(std::get<CGRect>(*grown->toValue()), CGRectMake(0, 0, 200, 20));
    EXPECT_EQ(grows->layer()->animationForKey("tnWidthPosition"), nullptr);

    // It comes along with its neighbour before it, whose trailing corner moved 150 points right.
    auto arriving = basic(*appears->layer(), "tnWidthPosition");
    ASSERT_NE(arriving, nullptr);
    // The neighbour is the growing view: its right edge went from 10 + 50 = 60 to 10 + 200 = 210,
    // so the newcomer starts 150 to the left of its own place.
    EXPECT_EQ(pointOf(arriving->fromValue()), CGPointMake(-150, 0));
    auto fadeIn = basic(*appears->layer(), "tnWidthOpacity");
    ASSERT_NE(fadeIn, nullptr);
    EXPECT_EQ(numberOf(fadeIn->fromValue()), 0.0);
    EXPECT_EQ(numberOf(fadeIn->toValue()), 1.0);

    // The view that went is drawn by a picture of it that fades, its own layer untouched.
    ASSERT_EQ(transition->standIns().size(), 1u);
    const auto& standIn = transition->standIns().front();
    // The picture hangs in the parent's layer, beside the hidden view's own, because a sublayer of
    // a hidden layer would not show.
    EXPECT_EQ(standIn->superlayer(), content->layer());
    auto fadeOut = basic(*standIn, "tnWidthOpacity");
    ASSERT_NE(fadeOut, nullptr);
    EXPECT_EQ(numberOf(fadeOut->fromValue()), 1.0);
    EXPECT_EQ(numberOf(fadeOut->toValue()), 0.0);
    EXPECT_TRUE(vanishes->layer()->animationKeys().empty());

    // Halfway, what shows lies between the two ends.
    world.advance(std::chrono::milliseconds(60));
    // The presentation gives the offset alone, without the frame's 100, so a view on its way reads
    // between -90 and 0. The bounds are strict: either end would mean that it hadn't started or
    // had already arrived.
    const double halfway = moves->layer()->presentation(CACurrentMediaTime()).position.x;
    EXPECT_LT(halfway, 0);
    EXPECT_GT(halfway, -90);

    advancePast(*transition);
    EXPECT_TRUE(transition->isFinished());
    EXPECT_EQ(TNQXWidthTransition::running(), nullptr);
    EXPECT_TRUE(transition->standIns().empty());
    expectNothingLeft(*content);
    EXPECT_EQ(moves->frame(), CGRectMake(100, 40, 50, 20)) << "the model was final throughout";
}

// Both views are hidden when the start is recorded, so neither has a shown place to come from, and
// the slot's change from 48 to 100 has to supply it. The one that spans the slot stretches with
// it; the one at its right end keeps its width of 18 and moves.
TEST_F(WidthChange, InsideAGrowingSlotWhatFillsItStretchesAndWhatSitsAtItsEndTravelsWithIt)
{
    auto slot = std::make_shared<TNQXCompactExpandingSlotView>(CGRectMake(0, 0, 48, 20));
    slot->adoptBackingLayer();
    content->addSubview(slot);
    auto filling = add(CGRectMake(0, 0, 48, 20), slot);
    auto trailing = add(CGRectMake(30, 0, 18, 20), slot);
    filling->setHidden(true);
    trailing->setHidden(true);
    auto transition = TNQXPopoverWidthTransition::make(window);
    slot->setFrame(CGRectMake(0, 0, 100, 20));
    filling->setFrame(CGRectMake(0, 0, 100, 20));
    // The right edge stays on the slot's: 30 + 18 = 48 before and 82 + 18 = 100 now, which makes
    // the starting offset 30 - 82 = -52.
    trailing->setFrame(CGRectMake(82, 0, 18, 20));
    filling->setHidden(false);
    trailing->setHidden(false);
    transition->run(696, 200);

    auto stretched = basic(*filling->layer(), "tnWidthBounds");
    ASSERT_NE(stretched, nullptr);
    EXPECT_EQ(std::get<CGRect>(*stretched->fromValue()).size.width, 48) << "from the old slot's width";
    EXPECT_EQ(std::get<CGRect>(*stretched->toValue()).size.width, 100);
    EXPECT_EQ(filling->layer()->animationForKey("tnWidthPosition"), nullptr);
    auto travels = basic(*trailing->layer(), "tnWidthPosition");
    ASSERT_NE(travels, nullptr);
    EXPECT_EQ(pointOf(travels->fromValue()), CGPointMake(30 - 82, 0)) << "from the old trailing edge";
    EXPECT_EQ(trailing->layer()->animationForKey("tnWidthBounds"), nullptr) << "at its own size";
}

// These views fade along a curve of the width progress, not from their old opacity to their new
// one. Each row gives the curve and the values it must have at both ends while the window widens.
TEST_F(WidthChange, ColumnTitlesAndWidthContentFadeByTheProgressWhateverTheyShowedBefore)
{
    struct Case {
        const char* name;
        bool underColumnTitles;
        Dictionary info;
        double first, last;
        std::function<double(double)> ease;
    };
    // The title stays at 0 until progress 0.4 and then rises evenly, so 0.7 gives 0.3 / 0.6 = 0.5.
    // Expanded content follows the cube, 0.125 at progress 0.5, and compact content the cube of
    // what remains, running from 1 down to 0.
    const Case cases[] = {
        {"a column title", true, {}, 0, 1, [](double p) { return std::clamp((p - 0.4) / 0.6, 0.0, 1.0); }},
        {"expanded content", false, {{"qxWidthProgressEaseIn", Value(true)}, {"qxExpandedContent", Value(true)}}, 0, 1,
            [](double p) { return p * p * p; }},
        {"compact content", false, {{"qxWidthProgressEaseIn", Value(true)}}, 1, 0, [](double p) { return (1 - p) * (1 - p) * (1 - p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for every row, so that each change starts at 430 and matches the samples taken from
        // 430 to 696 below.
        window->setFrame(CGRectMake(100, 100, 430, 200));
        std::shared_ptr<View> parent = content;
        if (c.underColumnTitles) {
            // The title's info carries no fade keys; being inside this view is all that sets it
            // apart.
            parent = std::make_shared<TNQXColumnTitlesLayoutView>(CGRectMake(0, 0, 430, 40));
            parent->adoptBackingLayer();
            content->addSubview(parent);
        }
        Dictionary info = c.info;
        info.set("nsClass", Value(QXClass("QXDrawView")));
        auto made = vlObjectFromInfo<QXDrawView>(QXInfo::infoWithDictionary(Value(std::move(info))), "QXDrawView");
        ASSERT_TRUE(made.ok());
        auto faded = made.value();
        faded->setFrame(CGRectMake(0, 0, 40, 10));
        faded->adoptBackingLayer();
        // Half visible when recorded and fully visible afterwards. A fade built from those
        // opacities would start at 0.5, which none of the expected first values allows.
        faded->setAlphaValue(0.5);
        parent->addSubview(faded);
        auto transition = TNQXPopoverWidthTransition::make(window);
        faded->setAlphaValue(1);
        transition->run(696, 200);
        auto fade = std::dynamic_pointer_cast<const platform::quartz::KeyframeAnimation>(faded->layer()->animationForKey("tnWidthOpacity"));
        ASSERT_NE(fade, nullptr);
        // Samples taken afresh from the transition's spring must pair one to one with the
        // keyframes, in count and in key times, for the comparison by index below to mean
        // anything.
        const auto samples = transition->spring().progressSamples(430, 696);
        ASSERT_EQ(fade->values().size(), samples.progress.size());
        EXPECT_EQ(fade->keyTimes(), samples.keyTimes);
        EXPECT_NEAR(std::get<double>(fade->values().front()), c.first, 1e-9);
        // Looser than the first value, because the spring's last sample may still lie a little
        // short of full progress.
        EXPECT_NEAR(std::get<double>(fade->values().back()), c.last, 0.05);
        // A sample a third of the way in checks the shape of the curve, which the two ends alone
        // would not.
        const size_t middle = samples.progress.size() / 3;
        EXPECT_NEAR(std::get<double>(fade->values()[middle]), c.ease(samples.progress[middle]), 1e-9);
        // Ended at once and its views removed, so the next row neither interrupts this change nor
        // finds this row's layers.
        transition->finish(true);
        faded->removeFromSuperview();
        if (parent != content)
            parent->removeFromSuperview();
    }
}

TEST_F(WidthChange, AGrowingCardKeepsItsOldDrawingStretchedInTheMiddleUntilTheEnd)
{
    // Registered before the object is built from its info, which names the class only through
    // nsClass.
    TNQXRegisterContainerView();
    auto made = vlObjectFromInfo<TNQXContainerView>(
        QXInfo::infoWithDictionary(Value(Dictionary {{"nsClass", Value(QXClass("TNQXContainerView"))}})), "TNQXContainerView");
    ASSERT_TRUE(made.ok());
    auto card = made.value();
    card->setFrame(CGRectMake(10, 10, 200, 40));
    card->adoptBackingLayer();
    content->addSubview(card);
    // A picture of the card's own size serves as its old drawing. The checks below ask whether
    // this very picture is still the layer's content, so they tell a held drawing from a fresh one
    // without looking at pixels.
    auto drawn = platform::graphics::Bitmap::create(200, 40);
    ASSERT_TRUE(drawn.ok());
    const auto before = platform::graphics::Bitmap::freeze(std::move(*drawn));
    card->layer()->setContents(before);
    auto transition = TNQXPopoverWidthTransition::make(window);
    card->setFrame(CGRectMake(10, 10, 466, 40));
    transition->run(696, 200);

    EXPECT_TRUE(card->holdsDrawing()) << "the card does not redraw at every size on the way";
    EXPECT_EQ(card->layer()->contents(), before);
    // The stretchable part has no width, sits at half the width and takes the full height.
    // Everything left and right of it keeps its shape, so rounded ends are not pulled wide.
    EXPECT_EQ(card->layer()->contentsCenter(), CGRectMake(0.5, 0, 0, 1)) << "only the middle stretches";
    advancePast(*transition);
    EXPECT_FALSE(card->holdsDrawing());
    EXPECT_NE(card->layer()->contents(), before) << "it has drawn afresh at its new size";
    // The whole unit rectangle, the usual value for a layer, has to be back, or the fresh drawing
    // would be stretched by the rule meant for the old one.
    EXPECT_EQ(card->layer()->contentsCenter(), CGRectMake(0, 0, 1, 1));
}

// The view has a motion of its own under way when the change runs. The transition must end that
// motion, put the frame at its target and animate the full distance itself.
TEST_F(WidthChange, AViewStillGlidingOnItsOwnIsCarriedToWhereItIsGoing)
{
    auto made = vlObjectFromInfo<QXDrawView>(
        QXInfo::infoWithDictionary(Value(Dictionary {{"nsClass", Value(QXClass("QXDrawView"))}})), "QXDrawView");
    ASSERT_TRUE(made.ok());
    auto gliding = made.value();
    gliding->setFrame(CGRectMake(10, 10, 50, 20));
    gliding->adoptBackingLayer();
    content->addSubview(gliding);
    auto& motion = gliding->vlHelper().motion();
    // Gives the motion the present frame as its starting point, so that the target set later is a
    // distance to glide and not a first placement.
    motion.seedFrame(gliding->frame());
    auto transition = TNQXPopoverWidthTransition::make(window);
    // Placed by a layout of its parent's that has run already.
    motion.setTargetFrame(CGRectMake(210, 10, 50, 20), QXMotion::kFrameChannels);
    // Marks the layout as done, matching the parent's layout that the comment above supposes; the
    // target frame then is the only thing left pending.
    gliding->vlFlexLayout()->clearNeedsLayout();
    // Without a glide under way the checks after run would pass for the wrong reason, so the test
    // stops here.
    ASSERT_TRUE(motion.moving());
    transition->run(696, 200);

    EXPECT_FALSE(motion.moving()) << "its own glide would fight the transition's";
    EXPECT_EQ(gliding->frame(), CGRectMake(210, 10, 50, 20));
    auto moved = basic(*gliding->layer(), "tnWidthPosition");
    ASSERT_NE(moved, nullptr);
    // From 10 to 210 is 200 points, hence an offset of -200 measured from the target.
    EXPECT_EQ(pointOf(moved->fromValue()), CGPointMake(-200, 0)) << "the transition carries it the whole way";
}

// Checks the picture itself and not the animations: once as drawn for the window, then again after
// it has been shown by an X server and captured.
TEST_F(WidthChange, AFrameHalfwayShowsTheBarOnItsWayAndAppearsSoInARealX11Window)
{
    const platform::graphics::Color blue {0.2, 0.4, 0.9, 1};
    auto bar = add(CGRectMake(10, 10, 410, 30));
    bar->layer()->setBackgroundColor(blue);
    content->layer()->setBackgroundColor(platform::graphics::Color {1, 1, 1, 1});
    auto transition = TNQXPopoverWidthTransition::make(window);
    // The bar's right edge goes from 10 + 410 = 420 to 10 + 676 = 686. The two columns tested
    // below, 425 and 680, lie just inside those edges' gap, so blue at the first and white at the
    // second means a bar between its ends.
    bar->setFrame(CGRectMake(10, 10, 676, 30));
    transition->run(696, 200);
    world.advance(std::chrono::milliseconds(40));
    const auto picture = platform::appkit::pictureOfWindow(*window, platform::graphics::Color {1, 1, 1, 1});
    // The picture is written to disk only when this variable names a folder; an ordinary run
    // leaves no file.
    if (const char* folder = std::getenv("TONARA_PICTURE_DIR")) {
        EXPECT_TRUE(picture.writePNG(std::filesystem::path(folder) / "popover-width-halfway.png").ok());
    }
    // Counted up from the bottom, as the picture may be taller than the 200 rows of content. Row
    // 25 of the content is the middle of the bar, which covers 10 to 40.
    const int barRow = picture.height() - 200 + 25;
    // The bar's blue of 0.9 is about 230 of 255 and its red of 0.2 about 51. White is just as
    // blue, so the limit on red is what tells the two apart.
    const auto isBar = [&](const platform::graphics::Bitmap& shown, int x) {
        const auto pixel = shown.pixel(x, barRow);
        return pixel.blue > 200 && pixel.red < 100;
    };
    EXPECT_TRUE(isBar(picture, 425)) << "past where it started";
    EXPECT_FALSE(isBar(picture, 680)) << "not yet where it ends";

    auto server = platform::graphics::testing::XvfbServer::start(picture.width(), picture.height());
    // Where no server can be started the rest is skipped, but the checks on the drawn picture have
    // already run by then.
    if (!server)
        GTEST_SKIP() << server.error().message;
    auto shownWindow = platform::graphics::X11Window::open((*server)->displayName(), picture.width(), picture.height(), "Width change");
    ASSERT_TRUE(shownWindow) << shownWindow.error().message;
    ASSERT_TRUE((*shownWindow)->present(picture));
    auto shown = (*shownWindow)->capture();
    ASSERT_TRUE(shown) << shown.error().message;
    EXPECT_TRUE(isBar(*shown, 425));
    EXPECT_FALSE(isBar(*shown, 680));
}

// The shape layer is the background view's own layer, and its path is changed between make and
// run. The outline must be missing from the layers read as content and yet get a path animation.
TEST_F(WidthChange, ThePopoversOutlineIsReshapedOnTheSpringAndNeverReadAsContent)
{
    auto made = vlObjectFromInfo<QXDrawView>(QXInfo::infoWithDictionary(Value(Dictionary {
                                                 {"nsClass", Value(QXClass("QXDrawView"))}, {"qxViewName", Value("popoverBackground")}})),
        "QXDrawView");
    ASSERT_TRUE(made.ok());
    auto background = made.value();
    background->setFrame(CGRectMake(0, 0, 430, 200));
    auto outline = platform::quartz::ShapeLayer::create();
    // Both paths are one rounded rectangle with the same radius, so their points correspond and
    // the shape can be blended from one to the other.
    platform::graphics::Path narrow, wide;
    narrow.addRoundedRect(CGRectMake(0, 0, 430, 200), 10);
    wide.addRoundedRect(CGRectMake(0, 0, 696, 200), 10);
    outline->setPath(narrow);
    background->setLayer(outline);
    content->addSubview(background);
    auto transition = TNQXPopoverWidthTransition::make(window);
    EXPECT_EQ(transition->startLayers().count(outline.get()), 0u) << "the chrome is no content";
    outline->setPath(wide);
    transition->run(696, 200);

    auto reshaped = basic(*outline, "tnWidthPath");
    ASSERT_NE(reshaped, nullptr);
    EXPECT_EQ(std::get<platform::graphics::Path>(*reshaped->fromValue()), narrow);
    EXPECT_EQ(std::get<platform::graphics::Path>(*reshaped->toValue()), wide);
}

// Removing the mask would uncover the whole view at once. The transition puts in a mask of its
// own, which opens from the old 80 points to the full 200, and records it so that it can be taken
// away at the end.
TEST_F(WidthChange, AMaskThatWentIsReplacedByOneThatGrowsToTheBoundsAndIsRemovedAtTheEnd)
{
    auto clipped = add(CGRectMake(10, 10, 200, 40));
    auto mask = Layer::create();
    mask->setFrame(CGRectMake(0, 0, 80, 40));
    clipped->layer()->setMask(mask);
    auto transition = TNQXPopoverWidthTransition::make(window);
    clipped->layer()->setMask(nullptr);
    transition->run(696, 200);

    ASSERT_EQ(transition->addedMasks().size(), 1u);
    const auto& added = clipped->layer()->mask();
    ASSERT_NE(added, nullptr);
    auto grows = basic(*added, "tnWidthBounds");
    ASSERT_NE(grows, nullptr);
    EXPECT_EQ(std::get<CGRect>(*grows->fromValue()), CGRectMake(0, 0, 80, 40));
    EXPECT_EQ(std::get<CGRect>(*grows->toValue()), CGRectMake(0, 0, 200, 40));
    // The leftover check also requires a null mask, which is what proves the removal here.
    advancePast(*transition);
    expectNothingLeft(*content);
}

// The row moves 20 across and 60 down, so both axes need an animation. Inside a scroll view they
// are kept apart under two keys, where the first test has a single one for the whole point; that
// lets one go without the other.
TEST_F(WidthChange, AScrollDropsOnlyTheVerticalPartOfTheRowsMovement)
{
    auto scroll = platform::appkit::ScrollView::create(CGRectMake(0, 0, 430, 200));
    content->addSubview(scroll);
    auto list = View::create(CGRectMake(0, 0, 430, 400));
    list->setFlipped(true);
    scroll->setDocumentView(list);
    auto row = add(CGRectMake(0, 0, 430, 40), list);
    auto transition = TNQXPopoverWidthTransition::make(window);
    row->setFrame(CGRectMake(20, 60, 430, 40));
    transition->run(696, 200);

    auto across = basic(*row->layer(), "tnWidthPosition");
    ASSERT_NE(across, nullptr);
    EXPECT_EQ(across->keyPath(), "position.x");
    ASSERT_NE(row->layer()->animationForKey("tnWidthPositionY"), nullptr);

    // Called with the document view, yet what it removes is on the row inside it.
    TNQXWidthTransition::dropVerticalAnimations(*list);
    EXPECT_EQ(row->layer()->animationForKey("tnWidthPositionY"), nullptr);
    EXPECT_NE(row->layer()->animationForKey("tnWidthPosition"), nullptr) << "the horizontal part goes on";
}

// The second transition is made 50 milliseconds into the first. It must read the places on the
// screen before it ends the first one, because taking the animations away puts each view at its
// final frame.
TEST_F(WidthChange, ANewChangeStartsFromWhatShowsAndEndsTheFirstWithNothingLeftOfIt)
{
    auto moves = add(CGRectMake(10, 40, 50, 20));
    auto vanishes = add(CGRectMake(10, 130, 50, 20));
    auto first = TNQXPopoverWidthTransition::make(window);
    moves->setFrame(CGRectMake(110, 40, 50, 20));
    vanishes->setHidden(true);
    first->run(696, 200);
    ASSERT_EQ(first->standIns().size(), 1u);
    world.advance(std::chrono::milliseconds(50));
    // The presentation holds only the offset, so the frame's 110 is added to get the place in
    // content. The limits that follow make sure the view is truly under way, strictly between 10
    // and 110.
    const double shown = moves->layer()->presentation(CACurrentMediaTime()).position.x + 110;
    ASSERT_GT(shown, 10);
    ASSERT_LT(shown, 110);

    auto second = TNQXPopoverWidthTransition::make(window);
    EXPECT_TRUE(first->isFinished());
    EXPECT_TRUE(first->standIns().empty());
    EXPECT_FALSE(hasWidthAnimation(*moves->layer())) << "the first one's animations are gone";
    EXPECT_NEAR(second->startLayers().at(moves->layer().get()).position.x, shown, 0.01) << "read from the screen";

    moves->setFrame(CGRectMake(10, 40, 50, 20));
    second->run(430, 200);
    auto back = basic(*moves->layer(), "tnWidthPosition");
    ASSERT_NE(back, nullptr);
    // The view now ends at 10, so the offset is the shown place less 10: seen at 60, it would
    // start at 50 and glide back without a jump.
    EXPECT_NEAR(pointOf(back->fromValue())->x, shown - 10, 0.01);
    advancePast(*second);
    expectNothingLeft(*content);
    EXPECT_EQ(TNQXWidthTransition::running(), nullptr);
}

// Only the choice of spring is tested, so no transition here is ever run. Caps Lock is a state and
// not a held key, and its row shows that it doesn't spoil Shift alone.
TEST_F(WidthChange, ShiftAloneSlowsTheSpringAndAnyOtherModifierWithItDoesNot)
{
    struct Case {
        const char* name;
        platform::appkit::EventModifierFlags flags;
        double response;
    };
    const Case cases[] = {
        {"no modifier", 0, TNQXWidthSpring::kResponse},
        {"Shift alone", platform::appkit::kEventModifierFlagShift, TNQXWidthSpring::kSlowResponse},
        {"Shift alone with Caps Lock on", platform::appkit::kEventModifierFlagShift | platform::appkit::kEventModifierFlagCapsLock, TNQXWidthSpring::kSlowResponse},
        {"Shift and Control", platform::appkit::kEventModifierFlagShift | platform::appkit::kEventModifierFlagControl, TNQXWidthSpring::kResponse},
        {"Shift and Command", platform::appkit::kEventModifierFlagShift | platform::appkit::kEventModifierFlagCommand, TNQXWidthSpring::kResponse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before make, which is where the spring is chosen. The flags left by the last row are
        // cleared when the fixture is taken down.
        platform::appkit::Pointer::setModifierFlags(c.flags);
        auto transition = TNQXPopoverWidthTransition::make(window);
        EXPECT_EQ(transition->spring().spring, QXSpringMake(c.response, TNQXWidthSpring::kDampingFraction));
    }
}

// The samples are tested on the spring alone, with no window and no clock. They must start at the
// progress of the first width, end close to that of the last, and have key times from exactly 0 to
// exactly 1.
TEST(WidthSpring, ProgressSamplesFollowTheWindowWidthAtTheirRateAndNeverFewerThanThree)
{
    struct Case {
        const char* name;
        TNQXWidthSpring spring;
        double from, to;
    };
    const Case cases[] = {
        {"widening", TNQXWidthSpring::make(false), 430, 696},
        {"narrowing slowly", TNQXWidthSpring::make(true), 696, 430},
        {"past both ends", TNQXWidthSpring::make(false), 300, 900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto samples = c.spring.progressSamples(c.from, c.to);
        EXPECT_DOUBLE_EQ(samples.duration, c.spring.duration);
        // One sample for each 120th of a second, rounded up, plus one for the start: half a second
        // would give 60 + 1 = 61.
        EXPECT_EQ(samples.keyTimes.size(), size_t(std::ceil(120 * samples.duration)) + 1);
        ASSERT_EQ(samples.progress.size(), samples.keyTimes.size());
        EXPECT_EQ(samples.keyTimes.front(), 0);
        EXPECT_EQ(samples.keyTimes.back(), 1);
        EXPECT_DOUBLE_EQ(samples.progress.front(), transitionWidthProgress(c.from));
        EXPECT_NEAR(samples.progress.back(), transitionWidthProgress(c.to), 0.02);
        // Every sample is checked and not just the ends, since a spring can swing past its target
        // on the way.
        for (double progress : samples.progress) {
            EXPECT_GE(progress, 0);
            EXPECT_LE(progress, 1);
        }
    }
    // A spring over in a frame still gives a start, a middle and an end.
    TNQXWidthSpring quick;
    // So short a response makes the usual count too small: a duration of 0.005 seconds would give
    // one step and two samples, a start and an end. The minimum of three adds the middle.
    quick.spring = QXSpringMake(0.001, 0.9);
    const auto few = quick.progressSamples(430, 696);
    // At most a 60th of a second means at most two steps of a 120th, so three key times are right
    // whether the count or the minimum decides.
    ASSERT_LE(few.duration, 1.0 / 60);
    EXPECT_EQ(few.keyTimes, (std::vector<double>{0, 0.5, 1}));
}
