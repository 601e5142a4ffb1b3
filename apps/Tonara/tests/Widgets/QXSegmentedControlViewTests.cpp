// QXSegmentedControlViewTests: equal slots (hidden segments taking none), the selected index by value, by an "on"
// segment, else 0; the capsule's eased samples on screen and its timed glide off screen; the glide-time table; the
// white titles only inside the capsule and only in the key window of an active scene; the picture of the capsule at
// rest and half-way; and the control as the application's markup builds it, drawn whole with its segments' titles.
#include "QXSegmentedControlView.h"

#include <cmath>
#include <filesystem>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/QuartzCore/MediaTime.h"

#include "platform/AppKit/Application.h"

#include "QXBuilderRenderer.h"
#include "QXElement.h"
#include "QXMarkupNode.h"
#include "QXMotion.h"
#include "SubviewSearch.h"
#include "TNApplicationMarkup.h"
#include "ThemeApplication.h"
#include "TNContentsSweep.h"
#include "TNQXSegmentButtonView.h"
#include "TNQXSwitchView.h"
#include "ValueWidgetsTesting.h"

using namespace valuewidgets;
using platform::appkit::View;
using platform::graphics::Bitmap;

namespace {

Dictionary painter(const char* fill)
{
    return Dictionary{{"nsClass", Value(QXClass("QXPainter"))}, {"qxFillColor", fill}, {"qxCornerRadius", 1000}};
}

class SegmentedControl : public ValueWidgetsTest {
protected:
    SegmentedControl() { TNQXRegisterControlViews(); }

    std::shared_ptr<TNQXSegmentButtonView> segment(std::optional<Value> value, const char* title = "")
    {
        Dictionary info{{"qxTitle", title}};
        if (value)
            info.set("qxSegmentValue", *value);
        return makeView<TNQXSegmentButtonView>("TNQXSegmentButtonView", std::move(info), CGRectZero);
    }

    // A 300 × 28 control with the segments given, inside a parent whose styles are `parentStyles`.
    std::shared_ptr<QXSegmentedControlView> control(
        std::vector<std::shared_ptr<View>> segments, std::vector<std::string> parentStyles = {"keyWindow"}, Dictionary info = {})
    {
        info.set("qxBackPainter", Value(painter("#E0E0E0")));
        info.set("qxForePainter", Value(painter("#2060E0")));
        parent = makeView<QXDrawView>("QXDrawView", {}, CGRectMake(0, 0, 320, 40));
        parent->vlHelper().setStyles(std::move(parentStyles));
        auto made = makeView<QXSegmentedControlView>("QXSegmentedControlView", std::move(info), CGRectZero);
        for (const auto& each : segments)
            made->addSubview(each);
        parent->addSubview(made);
        made->setFrame(CGRectMake(10, 6, 300, 28));
        return made;
    }

    // The control in a shown window, layer-backed, so that its glides are swept.
    std::shared_ptr<QXSegmentedControlView> shownControl(std::vector<std::shared_ptr<View>> segments)
    {
        auto made = control(std::move(segments));
        shownWindow()->contentView()->addSubview(parent);
        parent->adoptBackingLayer();
        made->adoptBackingLayer();
        made->capsuleOverlay()->adoptBackingLayer();
        return made;
    }

    std::vector<std::shared_ptr<View>> three()
    {
        return {segment(Value("left"), "Left"), segment(Value("middle"), "Middle"), segment(Value("right"), "Right")};
    }

    std::shared_ptr<QXDrawView> parent;
};

Bitmap picture(QXSegmentedControlView& control, std::optional<CGFloat> capsuleAt = std::nullopt)
{
    auto bitmap = Bitmap::create(300, 28).value();
    {
        platform::graphics::CairoDrawingContext context(bitmap);
        control.drawRect(context, control.bounds());
        platform::graphics::GraphicsContext::Scope scope(platform::graphics::GraphicsContext::borrowing(&context));
        if (capsuleAt)
            control.renderCapsuleFrame(*capsuleAt);
        else
            control.drawCapsule(control.bounds());
    }
    return bitmap;
}

// Pixels of the slot `slot` (of three, each `slotWidth` pixels wide) that are nearly white.
int whitePixels(const Bitmap& bitmap, int slot, int slotWidth = 100)
{
    int count = 0;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = slot * slotWidth; x < slot * slotWidth + slotWidth; ++x)
            if (const auto pixel = bitmap.pixel(x, y); pixel.alpha > 200 && pixel.red > 230 && pixel.green > 230 && pixel.blue > 230)
                ++count;
    return count;
}

// Pixels of the slot that are nearly black: a title's ink in the light look.
int inkPixels(const Bitmap& bitmap, int slot, int slotWidth)
{
    int count = 0;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = slot * slotWidth; x < slot * slotWidth + slotWidth; ++x)
            if (const auto pixel = bitmap.pixel(x, y); pixel.alpha > 200 && pixel.red < 90 && pixel.green < 90 && pixel.blue < 90)
                ++count;
    return count;
}

// The middles of the two slots (where a title is, clear of the track's round ends) hold the same pixels.
bool sameSlots(const Bitmap& bitmap, int first, int second, int slotWidth)
{
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = slotWidth / 4; x < slotWidth * 3 / 4; ++x)
            if (!(bitmap.pixel(first * slotWidth + x, y) == bitmap.pixel(second * slotWidth + x, y)))
                return false;
    return true;
}

// The model a control's segments choose a side in.
class Sides : public QXModelTree {
public:
    Sides()
    {
        setRegisteringClass("Sides");
        registerKey("side", [this] { return platform::observation::AnyValue(side); }, nullptr);
    }
    std::string side = "left";
};

} // namespace

TEST_F(SegmentedControl, SegmentsShareTheWidthEquallyAndHiddenOnesTakeNone)
{
    auto segments = three();
    auto made = control(segments);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(segments[i]->frame(), CGRectMake(100 * CGFloat(i), 0, 100, 28)) << i;
    EXPECT_EQ(made->capsuleSegmentCount(), 3);
    EXPECT_EQ(made->capsuleOverlay()->frame(), CGRectMake(0, 0, 300, 28));
    EXPECT_EQ(made->subviews().back(), made->capsuleOverlay()) << "the capsule lies above the segments";
    EXPECT_EQ(made->capsuleOverlay()->hitTest(CGPointMake(50, 10)), nullptr) << "clicks go through to the segments";

    segments[1]->setHidden(true);
    made->layoutChildren(made->subviews(), made->bounds(), false);
    EXPECT_EQ(segments[0]->frame(), CGRectMake(0, 0, 150, 28));
    EXPECT_EQ(segments[2]->frame(), CGRectMake(150, 0, 150, 28));
    EXPECT_EQ(made->capsuleSegmentCount(), 2);

    auto empty = control({});
    EXPECT_EQ(empty->capsuleSegmentCount(), 1) << "no segments: one slot";
    EXPECT_TRUE(empty->visibleSegments().empty()) << "the overlay is never a segment";
}

TEST_F(SegmentedControl, TheSelectionIsByValueElseTheFirstSegmentOnElseTheFirst)
{
    struct Row {
        const char* name;
        std::optional<Value> value;
        std::vector<std::optional<Value>> segmentValues;
        int onSegment;   // -1: none is on.
        size_t selected;
    };
    const Row rows[] = {
        {"by value", Value("right"), {Value("left"), Value("middle"), Value("right")}, -1, 2},
        {"numbers by value", Value(int64_t{2}), {Value(int64_t{1}), Value(int64_t{2})}, -1, 1},
        {"no match: the first that is on", Value("elsewhere"), {Value("left"), Value("middle"), Value("right")}, 1, 1},
        {"no match and none on: the first", Value("elsewhere"), {Value("left"), Value("middle")}, -1, 0},
        {"no value matches a segment without one", std::nullopt, {Value("left"), std::nullopt}, -1, 1},
        {"a value does not match a segment without one", Value("x"), {std::nullopt, Value("x")}, -1, 1},
        {"no segments", Value("x"), {}, -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::shared_ptr<View>> segments;
        for (const auto& value : row.segmentValues)
            segments.push_back(segment(value));
        if (row.onSegment >= 0)
            std::static_pointer_cast<QXView>(segments[size_t(row.onSegment)])->vlSetViewValue(Value(true));
        auto made = control(segments);
        made->vlSetViewValue(row.value);
        EXPECT_EQ(made->selectedSegmentIndex(made->visibleSegments()), row.selected);
        EXPECT_EQ(made->targetIndex(), CGFloat(row.selected));
    }
}

TEST_F(SegmentedControl, TheSameValueAgainChangesNothing)
{
    auto made = control(three());
    EXPECT_FALSE(made->vlSetViewValue(std::nullopt)) << "none when none";
    EXPECT_TRUE(made->vlSetViewValue(Value("middle")));
    made->setNeedsDisplay(false);
    EXPECT_FALSE(made->vlSetViewValue(Value("middle")));
    EXPECT_FALSE(made->needsDisplay()) << "nothing redrawn";
}

TEST_F(SegmentedControl, TheGlideTimeFollowsTheModifiersAndJumpsWhereAnimationIsOff)
{
    struct Row {
        const char* name;
        std::function<void()> arrange;
        double glide;   // 0: the capsule jumps.
    };
    const Row rows[] = {
        {"plain", [] {}, 0.15},
        {"Shift alone", [] { ModifierFlagMonitor::shared().modifiersPressed.set(ModifierFlagMonitor::kShiftKeyMask); }, 0.6},
        {"Shift with Option",
            [] {
                ModifierFlagMonitor::shared().modifiersPressed.set(
                    ModifierFlagMonitor::kShiftKeyMask | ModifierFlagMonitor::kOptionKeyMask);
            },
            0.15},
        {"Reduce Motion", [] { platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, true); }, 0},
        {"VoiceOver", [] { MWSetVoiceOverActive(true); }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Off screen the glide is timed, so its time can be read.
        auto made = control(three());
        made->vlSetViewValue(Value("left"));
        ASSERT_TRUE(made->hasPlacedCapsule());
        row.arrange();
        made->vlSetViewValue(Value("right"));
        if (row.glide > 0) {
            EXPECT_GT(made->sweepStart(), 0);
            EXPECT_EQ(made->glideTime(), row.glide);
            EXPECT_EQ(made->shownIndex(), 0);
        } else {
            EXPECT_EQ(made->sweepStart(), 0);
            EXPECT_EQ(made->shownIndex(), 2) << "jumped";
        }
        EXPECT_EQ(made->targetIndex(), 2);
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        MWSetVoiceOverActive(false);
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
    }
}

TEST_F(SegmentedControl, TheFirstPlacementAndAChangeOfSegmentsJump)
{
    auto segments = three();
    auto made = control(segments);
    EXPECT_TRUE(made->hasPlacedCapsule()) << "placed by the first layout";
    made->vlSetViewValue(Value("right"));
    EXPECT_GT(made->sweepStart(), 0) << "a plain change glides";
    world.advance(1s);

    made->addSubview(segment(Value("extra"), "Extra"));
    made->vlSetViewValue(Value("extra"));
    EXPECT_EQ(made->sweepStart(), 0);
    EXPECT_EQ(made->shownIndex(), 3) << "the segments changed: the capsule jumps";
}

TEST_F(SegmentedControl, OnScreenTheGlideIsSampledEasedOutOncePerFrame)
{
    auto made = shownControl(three());
    made->vlSetViewValue(Value("left"));
    made->vlSetViewValue(Value("right"));
    ASSERT_TRUE(made->capsuleSweep() && made->capsuleSweep()->path());
    const TNSweepPath path = *made->capsuleSweep()->path();
    ASSERT_EQ(path.samples.size(), 10u) << "0.15 s at 60 Hz: nine frames and the end";
    for (size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(path.samples[i], 2 * (1 - std::pow(1 - double(i) / 9, 3)), 1e-9) << i;
    EXPECT_EQ(path.samples.back(), 2);
    EXPECT_NEAR(path.step, 0.15 / 9, 1e-12);
    EXPECT_EQ(made->sweepStart(), 0) << "no timed glide beside the sweep";
    EXPECT_EQ(made->shownIndex(), 2);

    // Retargeted mid-glide, the new sweep starts where the capsule is shown.
    made->capsuleOverlay()->displayLayer();
    world.advance(50ms);
    const auto shown = made->capsuleSweep()->value(CACurrentMediaTime());
    ASSERT_TRUE(shown);
    ASSERT_GT(*shown, 0.5);
    ASSERT_LT(*shown, 2);
    made->vlSetViewValue(Value("middle"));
    const TNSweepPath back = *made->capsuleSweep()->path();
    EXPECT_NEAR(back.samples.front(), *shown, 1e-9);
    EXPECT_EQ(back.samples.back(), 1);
}

TEST_F(SegmentedControl, OffScreenTheGlideIsTimedOnTheDriverAndEnds)
{
    auto made = control(three());
    made->vlSetViewValue(Value("left"));
    made->vlSetViewValue(Value("right"));
    ASSERT_GT(made->sweepStart(), 0);
    EXPECT_TRUE(made->vlHelper().animating());
    EXPECT_EQ(made->capsuleSweep(), nullptr) << "no sweep off screen";

    world.advance(50ms);
    const double t = std::clamp((QXAnimationDriver::now() - made->sweepStart()) / 0.15, 0.0, 1.0);
    EXPECT_NEAR(made->glidePosition(), 2 * (1 - std::pow(1 - t, 3)), 1e-9);

    // Retargeted mid-glide: on from where the glide is.
    const CGFloat at = made->glidePosition();
    made->vlSetViewValue(Value("left"));
    EXPECT_EQ(made->shownIndex(), at);
    EXPECT_EQ(made->targetIndex(), 0);

    // Nothing draws the overlay here, and the glide still ends on time, at the
    // driver's next frame (sent here too: the driver is shared with other tests).
    EXPECT_TRUE(QXAnimationDriver::driver()->isRunning());
    world.advance(300ms);
    EXPECT_TRUE(made->vlAnimate(QXAnimationDriver::now()));
    EXPECT_EQ(made->sweepStart(), 0);
    EXPECT_EQ(made->shownIndex(), 0);
    EXPECT_FALSE(made->vlHelper().animating());
}

TEST_F(SegmentedControl, TitlesTurnWhiteOnlyInsideTheCapsuleOfAnActiveKeyWindow)
{
    struct Row {
        const char* name;
        std::vector<std::string> parentStyles;
        bool inactiveScene;
        bool white;
    };
    const Row rows[] = {
        {"key window, active scene", {"keyWindow"}, false, true},
        {"not the key window", {}, false, false},
        {"an inactive scene", {"keyWindow"}, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto made = control(three(), row.parentStyles, Dictionary{{"qxScenePhaseInactive", row.inactiveScene}});
        made->vlSetViewValue(Value("middle"));
        world.advance(1s);   // The glide, timed off screen, ends.
        const Bitmap drawn = picture(*made);
        EXPECT_EQ(whitePixels(drawn, 1) > 0, row.white);
        EXPECT_EQ(whitePixels(drawn, 0), 0) << "outside the capsule no title is white";
        EXPECT_EQ(whitePixels(drawn, 2), 0);
    }
    // Between two slots the parts of both titles over the capsule turn white.
    auto made = control({segment(Value("a"), "MMMMMMMMMMMM"), segment(Value("b"), "MMMMMMMMMMMM"), segment(Value("c"))});
    const Bitmap halfWay = picture(*made, 0.5);
    EXPECT_GT(whitePixels(halfWay, 0), 0);
    EXPECT_GT(whitePixels(halfWay, 1), 0);
}

// With TONARA_PICTURE_DIR set, writes the control with its capsule at rest on
// the first segment and half-way to the second, one over the other.
TEST_F(SegmentedControl, PictureOfTheCapsuleAtRestAndHalfWay)
{
    auto made = control(three());
    made->vlSetViewValue(Value("left"));
    const Bitmap rest = picture(*made);
    const Bitmap halfWay = picture(*made, 0.5);
    // Above the titles: the capsule's colour where the capsule is, the track's beside it.
    EXPECT_EQ(rest.pixel(50, 3), halfWay.pixel(100, 3));
    EXPECT_EQ(rest.pixel(150, 3), halfWay.pixel(250, 3));
    EXPECT_NE(rest.pixel(50, 3), rest.pixel(150, 3));
    EXPECT_NE(halfWay.pixel(100, 3), halfWay.pixel(250, 3));

    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        auto both = Bitmap::create(320, 76).value();
        {
            platform::graphics::CairoDrawingContext context(both);
            context.setFillColor(platform::graphics::Color::white());
            context.beginPath();
            context.addRect(CGRectMake(0, 0, 320, 76));
            context.fillPath();
            context.drawImage(rest, CGRectMake(10, 10, 300, 28));
            context.drawImage(halfWay, CGRectMake(10, 42, 300, 28));
        }
        ASSERT_TRUE(both.writePNG(std::filesystem::path(keep) / "segmented-capsule.png"));
    }
}

// The control as the application's markup builds it (its track, segment buttons and capsule, in the palette the
// start-up installs), in the key window of the active application, drawn whole as a view's cached drawing: each
// segment draws its own title, and the selected one shows over the capsule in white. With TONARA_PICTURE_DIR set, the
// picture is written as segmented-control.png.
TEST_F(SegmentedControl, TheMarkupsControlIsDrawnWithEverySegmentsTitleAndTheCapsule)
{
    // As the application's launch does: its markup, then its theme (the accent the capsule is filled with).
    TNInstallApplicationMarkup();
    ThemeApplication::applySelectedAppColor();
    platform::appkit::Application::shared().activateIgnoringOtherApps(true);
    const QXMarkupNode control = QXMarkupNode::segmentedControl("side", false, [] {
        std::vector<QXMarkupNode> segments;
        for (const char* title : {"Left", "Middle", "Right"}) {
            std::string value = title;
            value[0] = char(std::tolower(value[0]));
            segments.push_back(QXMarkupNode::segmentButton(
                title, QXMarkupSegmentValue(Value(value)), "side", std::nullopt, 13, 0, std::nullopt, false, nullptr));
        }
        return segments;
    }, 28);
    // In a row of its own: a host's one node would be the host itself.
    const QXMarkupNode row = QXMarkupNode::stack("row", "left", MarkupDictionary{{"w", markupCGFloat(0)}}, "x", {}, {control});
    auto made = QXBuilderRenderer::viewFromMarkup(Value(QXMarkupNode::frameHost(300, 28, false, {row}).compileInfo()));
    ASSERT_TRUE(made.ok()) << made.error().message;
    auto root = std::dynamic_pointer_cast<QXView>(made.value());
    ASSERT_TRUE(root);
    auto window = shownWindow();
    window->makeKeyWindow();
    root->vlHelper().setAnimDisabled(true);
    vlAttachViewsToModel(*root, std::make_shared<Sides>());
    root->setFrame(CGRectMake(0, 0, 300, 28));
    window->contentView()->addSubview(root);
    root->vlLayoutFlexNow();
    world.advance(1s);
    auto shown = firstSubviewOfKind<QXSegmentedControlView>(*root);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->visibleSegments().size(), 3u);
    const int slot = int(shown->bounds().size.width / 3) * 2;

    const Bitmap drawn = shown->cacheDisplayInRect(shown->bounds(), 2).value();
    EXPECT_GT(whitePixels(drawn, 0, slot), 0) << "the chosen segment's title, white over the capsule";
    EXPECT_EQ(inkPixels(drawn, 0, slot), 0) << "over the capsule no title is dark";
    for (int other : {1, 2}) {
        EXPECT_GT(inkPixels(drawn, other, slot), 20) << "segment " << other << " draws its title over the track";
        EXPECT_EQ(whitePixels(drawn, other, slot), 0) << "segment " << other << " lies outside the capsule";
    }
    EXPECT_FALSE(sameSlots(drawn, 1, 2, slot)) << "each segment draws its own title, not the choice they share";
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        EXPECT_TRUE(drawn.writePNG(std::filesystem::path(keep) / "segmented-control.png"));
    }
    platform::appkit::Application::shared().reset();
}
