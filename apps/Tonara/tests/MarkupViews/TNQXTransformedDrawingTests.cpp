// TNQXTransformedDrawingTests: the inactive-window opacity in key and other windows; drawing skipped at alpha 0,
// composited once at alpha ½ through a subclass chain, turned past the threshold about the middle, scaled when baked,
// left out of a focus-ring capture; the focus ring told after a redraw.
#include "TNQXTransformedDrawing.h"

#include <cmath>
#include <string>
#include <vector>

#include "platform/AppKit/View.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/ObjectRuntime/MemberTable.h"
#include "platform/QuartzCore/Layer.h"

#include "ModifierRuntimeTesting.h"
#include "QXClassMembers.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXMarkupFocusRingCapture.h"
#include "QXMarkupRotationDriver.h"
#include "QXMarkupScaleDriver.h"
#include "QXMotion.h"
#include "SetAlphaValueCancellingGlide.h"
#include "TNQXModifierRuntime.h"
#include "ViewMotionTesting.h"

using namespace viewmotion;
using platform::appkit::View;
using platform::graphics::Bitmap;
using platform::graphics::CairoDrawingContext;
using platform::graphics::Color;
using platform::graphics::DrawingContext;
using platform::runtime::ClassRegistry;
using platform::runtime::Implementation;
using platform::runtime::MemberTable;

namespace {

// A red bar over the top quarter of the bounds.
void drawBar(const View& view, DrawingContext& context)
{
    context.setFillColor(Color::sRGB(1, 0, 0));
    context.beginPath();
    // In a 40 by 40 view the bar spans y 0 to 10, so a probe at (20, 5) falls inside it and one at
    // (20, 30) outside.
    context.addRect(CGRectMake(0, 0, view.bounds().size.width, view.bounds().size.height / 4));
    context.fillPath();
}

// Runs `draw` as the callback of TNQXDrawTransformed, so alpha, turn and scale come from that call
// and `draw` itself stays plain. The bitmap has one pixel per point of the bounds, so the tests
// can name pixels by view coordinates.
Bitmap drawn(const View& view, const std::function<void(const View&, DrawingContext&)>& draw = drawBar)
{
    auto bitmap = Bitmap::create(int(view.bounds().size.width), int(view.bounds().size.height));
    platform::check(bitmap.ok(), "a test's bitmap");
    {
        // The inner block ends the context before the bitmap it draws into is moved out.
        CairoDrawingContext context(*bitmap);
        TNQXDrawTransformed(view, context, view.bounds(), [&] { draw(view, context); });
    }
    return std::move(*bitmap);
}

// Looks at red and alpha only, which is enough while the bar is the sole thing drawn. The bound of
// 200 lets slightly softened pixels pass but turns away a half-transparent one, whose alpha is
// about 128.
bool isRed(const Bitmap& bitmap, int x, int y)
{
    const auto pixel = bitmap.pixel(x, y);
    return pixel.red > 200 && pixel.alpha > 200;
}

bool isClear(const Bitmap& bitmap)
{
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            if (bitmap.pixel(x, y).alpha)
                return false;
    return true;
}

// An absent argument leaves its key out of the dictionary instead of storing a default, so the
// rows can tell "not given" from "given as 1".
Dictionary opacity(std::optional<double> active, std::optional<double> inactive)
{
    Dictionary info;
    if (active)
        info.set("qxOpacity", Value(*active));
    if (inactive)
        info.set("qxInactiveOpacity", Value(*inactive));
    return info;
}

} // namespace

// Takes each view through key, not key and key again. The two opacities multiply while another
// window is key: 0.8 with 0.5 gives 0.4. With neither key in the info, the alpha set by hand
// stays.
TEST_F(ViewMotionTest, OpacityFollowsTheKeyStateOfTheWindow)
{
    struct Row {
        const char* name;
        Dictionary info;
        double key, other;
    };
    const Row rows[] = {
        {"only qxOpacity", opacity(0.5, std::nullopt), 0.5, 0.5},
        {"both", opacity(0.8, 0.5), 0.8, 0.4},
        {"only qxInactiveOpacity", opacity(std::nullopt, 0.5), 1, 0.5},
        {"neither", opacity(std::nullopt, std::nullopt), 0.3, 0.3},
    };
    // Serves every row as the window that takes the key state away, so it is closed only after the
    // loop.
    auto elsewhere = shownWindow(CGRectMake(400, 100, 100, 100));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto window = shownWindow();
        auto host = markupView<MarkupFlexHostView>({}, CGRectMake(0, 0, 200, 200));
        auto view = markupView(row.info);
        // 0.3 differs from what the rows with an opacity expect, so a call that does nothing shows
        // up there, and a call that wrongly writes shows up in the row "neither".
        view->setAlphaValue(0.3);
        host->addSubview(view);
        window->setContentView(host);
        const auto& info = *view->vlInfo();

        window->makeKeyAndOrderFront();
        // Clears what adding and showing the view may have marked, so the check below sees only
        // the effect of the call.
        view->setNeedsDisplay(false);
        TNQXApplyInactiveOpacity(*view, info);
        EXPECT_NEAR(view->alphaValue(), row.key, 1e-6);
        EXPECT_EQ(view->needsDisplay(), row.key != 0.3) << "redrawn when it changed";
        elsewhere->makeKeyAndOrderFront();
        TNQXApplyInactiveOpacity(*view, info);
        EXPECT_NEAR(view->alphaValue(), row.other, 1e-6);
        // The way back shows that the factor is not applied on top of the current alpha: 0.8 goes
        // to 0.4 and returns to 0.8.
        window->makeKeyAndOrderFront();
        TNQXApplyInactiveOpacity(*view, info);
        EXPECT_NEAR(view->alphaValue(), row.key, 1e-6) << "back with the key state";
        window->close();
    }
    elsewhere->close();
}

TEST_F(ViewMotionTest, TheOpacitySetterSettlesThePlacedMotionsFade)
{
    auto view = markupView();
    auto& motion = view->vlHelper().motion();
    motion.seedFrame(view->frame());
    // Puts a fade towards 0 under way. The assertion after it keeps the test from passing with
    // nothing to settle.
    motion.setTarget(0, QXMotion::kOpacity, true);
    ASSERT_TRUE(motion.moving());
    EXPECT_TRUE(setAlphaValueCancellingGlide(*view, 0.4));
    EXPECT_FALSE(motion.moving()) << "the fade finished where the opacity was set";
    EXPECT_DOUBLE_EQ(motion.valueForChannel(QXMotion::kOpacity), 0.4);
    // Gives a fade that had survived the time to write its own value over 0.4.
    world.advance(1s);
    EXPECT_DOUBLE_EQ(view->alphaValue(), 0.4) << "no glide overwrites it";
    // The result tells whether the alpha changed, so setting 0.4 over 0.4 answers false.
    EXPECT_FALSE(setAlphaValueCancellingGlide(*view, 0.4)) << "unchanged";

    auto fresh = markupView();
    fresh->vlHelper().motion().markFresh();
    EXPECT_TRUE(setAlphaValueCancellingGlide(*fresh, 0.5));
    EXPECT_DOUBLE_EQ(fresh->alphaValue(), 0.5);
    EXPECT_TRUE(fresh->vlHelper().motion().fresh()) << "a fresh motion is left to its first placement";
}

// Without a layer the drawing has to apply the alpha itself: half of 255 is about 128. With a
// layer the contents are drawn at full strength, 255, because the layer applies the alpha later;
// doing both would fade the view twice.
TEST_F(ViewMotionTest, AClearViewWithoutALayerDrawsNothingAndATranslucentOneIsComposited)
{
    struct Row {
        const char* name;
        double alpha;
        bool layer;
        // Checked by counting callbacks, since at alpha 0 the pixel would be clear whether or not
        // the drawing ran.
        bool drawsAtAll;
        int alphaNear;
    };
    const Row rows[] = {
        {"alpha 0, no layer", 0, false, false, 0},
        {"alpha 0 with a layer: the layer composites", 0, true, true, 255},
        {"alpha ½, no layer", 0.5, false, true, 128},
        {"alpha ½ with a layer", 0.5, true, true, 255},
        {"opaque", 1, false, true, 255},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto view = markupView();
        view->setAlphaValue(row.alpha);
        if (row.layer)
            view->setLayer(platform::quartz::Layer::create());
        int calls = 0;
        const Bitmap bitmap = drawn(*view, [&](const View& of, DrawingContext& context) {
            ++calls;
            drawBar(of, context);
        });
        EXPECT_EQ(calls, row.drawsAtAll ? 1 : 0);
        EXPECT_NEAR(bitmap.pixel(20, 5).alpha, row.alphaNear, 1);
    }
}

TEST_F(ViewMotionTest, TheRotationThresholdAndAQuarterTurnAboutTheMiddle)
{
    struct Row {
        const char* name;
        double degrees;
        bool turned;
    };
    // The rows lie on both sides of the threshold, and the negative one shows that the size of the
    // angle counts, not its sign.
    const Row rows[] = {{"0.04 degrees", 0.04, false}, {"0.06 degrees", 0.06, true}, {"-0.06 degrees", -0.06, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto view = markupView();
        QXMarkupRotationDriver::attachIfNeededTo(*view, *QXInfo::infoWithDictionary(Value(Dictionary{{"qxRotationDegrees", row.degrees}})));
        // `b` is the sine part of the transform and is zero without a turn. At 0.06 degrees it is
        // only about 0.001, too little to judge from pixels, so the transform is read inside the
        // callback and the bitmap dropped.
        bool turned = false;
        (void)drawn(*view, [&](const View&, DrawingContext& context) { turned = context.currentTransform().b != 0; });
        EXPECT_EQ(turned, row.turned);
    }

    auto window = shownWindow();
    auto view = markupView({}, CGRectMake(20, 30, 40, 40));
    window->contentView()->addSubview(view);
    QXMarkupRotationDriver::attachIfNeededTo(*view, *QXInfo::infoWithDictionary(Value(Dictionary{{"qxRotationDegrees", 90}})));
    const Bitmap bitmap = drawn(*view);
    EXPECT_FALSE(isRed(bitmap, 20, 3)) << "the bar left the top";
    // The bar covers y 0 to 10. A clockwise quarter about (20, 20) takes (20, 5) to (35, 20), so
    // it ends up over x 30 to 40. A turn the other way would redden (3, 20), which the next check
    // rules out.
    EXPECT_TRUE(isRed(bitmap, 36, 20)) << "turned a quarter clockwise about the middle, onto the right";
    EXPECT_FALSE(isRed(bitmap, 3, 20));
    // The turn belongs to the drawing alone: the frame keeps its values, and a point 2 in from its
    // corner still hits the view.
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRectMake(20, 30, 40, 40)));
    EXPECT_EQ(window->contentView()->hitTest(CGPointMake(22, 32)), view) << "the hit area is the frame's";
    EXPECT_TRUE(QXMarkupRotationDriver::driverFor(*view)->hasDrawnVisibly());
    window->close();
}

TEST_F(ViewMotionTest, ABakedScaleShrinksTheDrawingAboutTheMiddle)
{
    auto view = markupView();
    auto driver = [&] {
        QXMarkupScaleDriver::attachIfNeededTo(*view, *QXInfo::infoWithDictionary(Value(Dictionary{{"qxScale", 0.5}})));
        return QXMarkupScaleDriver::driverFor(*view);
    }();
    view->setLayer(nullptr);   // The layer refused: only the drawing can show the scale.
    const Bitmap bitmap = drawn(*view);
    EXPECT_TRUE(driver->contentsHaveBakedScale());
    EXPECT_FALSE(isRed(bitmap, 20, 3)) << "the bar moved in from the top";
    // In a 40 by 40 view, halving about (20, 20) moves the bar from y 0 to 10 into y 10 to 15, and
    // from the full width into x 10 to 30. That leaves (20, 12) red and (5, 12) clear.
    EXPECT_TRUE(isRed(bitmap, 20, 12));
    EXPECT_FALSE(isRed(bitmap, 5, 12)) << "and from the sides";
}

TEST_F(ViewMotionTest, IgnoredViewsLeaveACaptureAndOthersTellTheirFocusRingAfterDrawing)
{
    std::vector<std::string> told;
    auto& slot = QXMarkupFocusRingCapture::maskChangedSlot();
    // The handler holds `told` by reference and the slot outlives this test, so it must be
    // restored before the test ends. The cast relies on each view told of being a QXView.
    slot.install("test", [&](const auto&, const View& view) { told.push_back(static_cast<const QXView&>(view).vlName()); });
    struct Row {
        const char* name;
        bool ignored;
        bool capturing;
        // Drawing is left out only when a view is both ignored and in a capture. Telling needs the
        // opposite of both: not ignored and no capture going on.
        bool draws, tells;
    };
    const Row rows[] = {
        {"plain", false, false, true, true},
        {"plain, in a capture", false, true, true, false},
        {"ignored", true, false, true, false},
        {"ignored, in a capture", true, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        told.clear();
        auto view = markupView(Dictionary{{"qxFocusRingIgnored", row.ignored}, {"qxViewName", row.name}});
        // Filled only for the capturing rows. The scope lasts to the end of the loop body, so it
        // covers the drawing below and is gone before the next row.
        std::optional<QXMarkupFocusRingCapture::Scope> capture;
        if (row.capturing)
            capture.emplace();
        const Bitmap bitmap = drawn(*view);
        EXPECT_EQ(!isClear(bitmap), row.draws);
        EXPECT_EQ(told, row.tells ? std::vector<std::string> {row.name} : std::vector<std::string> {});
    }
    slot.restore("test");
}

class TransformedDrawingThroughTheRuntime : public modifierruntime::ModifierRuntimeTest { };

// A markup view whose class a test declares, drawn by that class's members.
class DeclaredDrawView : public QXDrawView {
public:
    // The class name is handed in, so one C++ type can stand for whichever registered class a test
    // declares.
    explicit DeclaredDrawView(std::string name) : QXDrawView(CGRectMake(0, 0, 40, 40)), m_name(std::move(name)) { }
    std::string className() const override { return m_name; }

private:
    std::string m_name;
};

TEST_F(TransformedDrawingThroughTheRuntime, ASubclassDrawingThroughItsSuperclassIsCompositedOnce)
{
    QXDeclareClasses();
    auto base = ClassRegistry::declareClass("QXMotionTestBarView", "QXDrawView");
    auto sub = ClassRegistry::declareClass("QXMotionTestFramedBarView", "QXMotionTestBarView");
    MemberTable::define(*base, "drawRect:",
        Implementation::make<QXDrawRectMember>([](const View& view, DrawingContext& context, CGRect) { drawBar(view, context); },
            kQXRectMemberTypes));
    // As a subclass's drawRect: sends its superclass's: whatever the superclass has by then.
    MemberTable::define(*sub, "drawRect:",
        Implementation::make<QXDrawRectMember>(
            [base](const View& view, DrawingContext& context, CGRect dirty) {
                // Looks the member up at each call instead of keeping the function. If installing
                // the runtime replaces the superclass's member, the replacement runs here, nested
                // within the subclass's own drawing.
                MemberTable::function<QXDrawRectMember>(*base, "drawRect:")(view, context, dirty);
            },
            kQXRectMemberTypes));
    // Comes after both drawRect: members are defined, so the installation finds the whole chain in
    // place.
    TNQXRegisterViewMotion();
    installQXModifierRuntime();

    DeclaredDrawView view("QXMotionTestFramedBarView");
    view.setAlphaValue(0.5);
    auto bitmap = view.cacheDisplayInRect(view.bounds(), 1);
    ASSERT_TRUE(bitmap.ok());
    // Alpha applied at both levels of the chain would give a quarter, about 64, instead of 128.
    EXPECT_NEAR(bitmap->pixel(20, 5).alpha, 128, 1) << "½ once, not ¼";
    EXPECT_EQ(bitmap->pixel(20, 30).alpha, 0);

    view.setAlphaValue(0);
    bitmap = view.cacheDisplayInRect(view.bounds(), 1);
    ASSERT_TRUE(bitmap.ok());
    EXPECT_EQ(bitmap->pixel(20, 5).alpha, 0) << "the platform's drawing reaches the wrapper";

    // The runtime is reset while the classes still exist, and the subclass is unregistered before
    // the class it derives from.
    resetModifierRuntimeForTesting();
    for (const char* name : {"QXMotionTestFramedBarView", "QXMotionTestBarView"})
        ClassRegistry::unregisterClass(name);
}
