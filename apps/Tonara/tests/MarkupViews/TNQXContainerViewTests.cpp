// TNQXContainerViewTests: the reduction rule, the layer update's branches, the redraw policy, bitmaps, the run-time
// layer class and its redisplay filter, the installation into plain view classes, and the presses a container takes.
#include "TNQXContainerView.h"

#include <cmath>
#include <limits>

#include "platform/AppKit/ViewLayerDelegate.h"
#include "platform/ObjectRuntime/MemberTable.h"
#include "platform/QuartzCore/Layer.h"

#include "LayerPaintingFixtures.h"
#include "QXClassMembers.h"
#include "QXDrawView.h"
#include "QXLabelView.h"
#include "TNQXContainerLayerClass.h"
#include "TNQXDriverKeys.h"
#include "TNQXLabelView.h"
#include "TNQXLayerPainting.h"

#include <gtest/gtest.h>

using namespace layerpainting;
using platform::graphics::Pixel;
using platform::runtime::ClassRegistry;
using platform::runtime::Implementation;
using platform::runtime::MemberTable;

namespace {

// A drawing view whose class draws for itself, as a subclass of the runtime's drawing view may.
class OwnDrawingView : public QXDrawView {
public:
    // Must run before a view of this class is made by name. The drawRect: body is empty because
    // the class test looks at whether the class has an entry of its own, not at what it paints.
    static void declare()
    {
        auto cls = ClassRegistry::declareClass("ContainerTestsOwnDrawingView", "QXDrawView");
        MemberTable::define(*cls, "drawRect:", Implementation::make<QXDrawRectMember>([](const auto&, auto&, CGRect) { }, kQXRectMemberTypes));
    }
    std::string className() const override { return "ContainerTestsOwnDrawingView"; }
};

// Paints its top half red between its painters, to show which way up its picture is.
class TopHalfContainer : public TNQXContainerView {
protected:
    // Leaves the lower half untouched, so a pixel there stays transparent. Reading one pixel near
    // each end then tells an upright picture from one turned over, whether or not the view is
    // flipped.
    void drawContent() const override
    {
        auto* context = QXPainter::currentContext();
        context->setFillColor(platform::graphics::Color::sRGB(1, 0, 0));
        context->beginPath();
        context->addRect(CGRectMake(0, 0, bounds().size.width, bounds().size.height / 2));
        context->fillPath();
    }
};

// Counts the calls and still runs the real update, so one test can tell an update that was not
// called from one that was called and changed nothing.
class CountingContainer : public TNQXContainerView {
public:
    void updateLayer() override
    {
        ++updates;
        TNQXContainerView::updateLayer();
    }
    int updates = 0;
};

QXColor hex(const char* text)
{
    // The result is dereferenced unchecked, so pass only text that parses as a colour.
    return *QXColor::fromHex(text);
}

// Stands in for contents left by an earlier update. Tests put it on a layer beforehand, so that
// finding null afterwards proves the contents were removed and not merely never set.
std::shared_ptr<const platform::graphics::Bitmap> someContents()
{
    return platform::graphics::Bitmap::freeze(platform::graphics::Bitmap::create(2, 2).value());
}

} // namespace

// A view's painters reduce to a layer style when a single plain back painter is all there is to
// show. The rows begin with one that passes and then add one obstacle at a time, with neighbouring
// rows that differ in a small detail and pass.
TEST(TNQXLayerPainting, ReductionRuleRunsItsChecksInOrder)
{
    platform::testing::World world;
    // The rows make their views by class name, so this class is declared and given its factory
    // before the table is used.
    OwnDrawingView::declare();
    QXRegisterInfoClass("ContainerTestsOwnDrawingView", [] { return std::make_shared<OwnDrawingView>(); });
    TNQXRegisterContainerView();
    const ReducedLayerStyle plain{hex("#336699"), 6, std::nullopt, 0};
    // The fill matches the plain case, so the painter's class is the only thing left to cause the
    // refusal.
    const Dictionary circle{{"nsClass", Value(QXClass("QXCirclePainter"))}, {"qxFillColor", "#336699"}};
    // Comparisons such as "greater than zero" are false for NaN, so a check written that way would
    // take it for no glide at all. The row that uses it demands a refusal.
    const double notANumber = std::numeric_limits<double>::quiet_NaN();

    struct Row {
        const char* name;
        const char* className;
        Dictionary info;
        bool skipClassTest;
        // Runs on the finished view, for painter state that the row sets directly rather than
        // through the dictionary. An empty function means the view is tested as built.
        std::function<void(QXView&)> change;
        // Null means the view cannot be reduced and has to be drawn. That differs from an empty
        // ReducedLayerStyle, which is a successful reduction with nothing to show, as for a clear
        // fill without a border.
        std::optional<ReducedLayerStyle> style;
    };
    // Some rows come in pairs that mark a limit. Radii of 6,6,6,6 collapse to the single radius 6,
    // while 4,4,4,6 cannot, as the style holds one radius. A frame colour with stroke width 2
    // gives a border, and with width 0 both colour and width are dropped from the style.
    const std::vector<Row> rows = {
        {"a container with a plain back painter", "TNQXContainerView", plainBack(), false, {}, plain},
        {"the runtime's drawing view passes the class test", "QXDrawView", plainBack(), false, {}, plain},
        {"a class with a drawRect: of its own fails it", "ContainerTestsOwnDrawingView", plainBack(), false, {}, std::nullopt},
        {"unless the class test is skipped", "ContainerTestsOwnDrawingView", plainBack(), true, {}, plain},
        {"no painters", "TNQXContainerView", {}, false, {}, std::nullopt},
        {"a fore painter beside it", "TNQXContainerView",
            Dictionary{{"qxBackPainter", Value(Dictionary{{"qxFillColor", "#336699"}})}, {"qxForePainter", Value(Dictionary{})}}, false, {},
            std::nullopt},
        {"an extra painter beside it", "TNQXContainerView",
            Dictionary{{"qxBackPainter", Value(Dictionary{{"qxFillColor", "#336699"}})}, {"qxExtraPainter", Value(Dictionary{})}}, false, {},
            std::nullopt},
        {"only a fore painter", "TNQXContainerView", Dictionary{{"qxForePainter", Value(Dictionary{})}}, false, {}, std::nullopt},
        {"a subclass of the plain painter", "TNQXContainerView", plainBack(circle), false, {}, std::nullopt},
        {"a child painter", "TNQXContainerView", plainBack(), false,
            [](QXView& v) { painterOf(v, "qxBackPainter")->childPainters.push_back(QXPainter::create()); }, std::nullopt},
        {"empty child painters", "TNQXContainerView", plainBack(), false,
            [](QXView& v) { painterOf(v, "qxBackPainter")->childPainters.clear(); }, plain},
        {"an intro painter", "TNQXContainerView", plainBack(), false,
            [](QXView& v) { painterOf(v, "qxBackPainter")->introPainter = QXPainter::create(); }, std::nullopt},
        {"a shadow", "TNQXContainerView", plainBack(), false,
            [](QXView& v) { painterOf(v, "qxBackPainter")->shadow = QXShadow{}; }, std::nullopt},
        {"an inner shadow", "TNQXContainerView", plainBack(), false,
            [](QXView& v) { painterOf(v, "qxBackPainter")->innerShadow = QXShadow{}; }, std::nullopt},
        {"a back colour", "TNQXContainerView", plainBack(), false,
            [](QXView& v) { painterOf(v, "qxBackPainter")->backColor = hex("#FFFFFF"); }, std::nullopt},
        {"a dash", "TNQXContainerView", plainBack(), false,
            [](QXView& v) { painterOf(v, "qxBackPainter")->dash = {2, 2}; }, std::nullopt},
        {"a loop", "TNQXContainerView", plainBack(), false,
            [](QXView& v) { painterOf(v, "qxBackPainter")->loop = true; }, std::nullopt},
        {"a glide time", "TNQXContainerView", plainBack(), false,
            [](QXView& v) { painterOf(v, "qxBackPainter")->glideTime = 0.2; }, std::nullopt},
        {"a glide time that is not a number", "TNQXContainerView", plainBack(), false,
            [=](QXView& v) { painterOf(v, "qxBackPainter")->glideTime = notANumber; }, std::nullopt},
        {"insets", "TNQXContainerView", plainBack(), false,
            [](QXView& v) { painterOf(v, "qxBackPainter")->insets.left = 1; }, std::nullopt},
        {"equal radii", "TNQXContainerView", plainBack(Dictionary{{"qxFillColor", "#336699"}, {"qxCornerRadii", "6,6,6,6"}}), false, {}, plain},
        {"unequal radii", "TNQXContainerView", plainBack(Dictionary{{"qxFillColor", "#336699"}, {"qxCornerRadii", "4,4,4,6"}}), false, {},
            std::nullopt},
        {"\"_radii\" switched off", "TNQXContainerView", plainBack(), false, [](QXView&) { QXPainter::setFieldMissing("_radii", true); },
            std::nullopt},
        {"a rotation driver attached", "TNQXContainerView", plainBack(), false,
            [](QXView& v) { v.setAssociatedObject(QXRotationDriverAssociationKey(), std::make_shared<int>(0)); }, std::nullopt},
        {"a scale driver attached", "TNQXContainerView", plainBack(), false,
            [](QXView& v) { v.setAssociatedObject(QXScaleDriverAssociationKey(), std::make_shared<int>(0)); }, std::nullopt},
        {"a clear fill and no border", "TNQXContainerView", plainBack(Dictionary{{"qxFillColor", "#33669900"}}), false, {},
            ReducedLayerStyle{}},
        {"a solid border", "TNQXContainerView",
            plainBack(Dictionary{{"qxFillColor", "#336699"}, {"qxFrameColor", "#112233"}, {"qxStrokeWidth", 2}, {"qxCornerRadius", 3}}),
            false, {}, ReducedLayerStyle{hex("#336699"), 3, hex("#112233"), 2}},
        {"a frame colour without stroke width", "TNQXContainerView",
            plainBack(Dictionary{{"qxFillColor", "#336699"}, {"qxFrameColor", "#112233"}, {"qxStrokeWidth", 0}}), false, {},
            ReducedLayerStyle{hex("#336699"), 0, std::nullopt, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto view = makeView<QXDrawView>(row.className, row.info);
        if (row.change)
            row.change(*view);
        EXPECT_EQ(reducedLayerStyle(*view, row.skipClassTest), row.style);
        // The switch belongs to the painter class and not to one view, so it is put back after
        // each row. Left on, it would make later rows fail to reduce.
        QXPainter::setFieldMissing("_radii", false);
    }
    auto plainView = platform::appkit::View::create(CGRectMake(0, 0, 10, 10));
    EXPECT_EQ(reducedLayerStyle(*plainView, false), std::nullopt) << "a view of the platform has no painters";
}

// Applies a style, applies one without colours, then clears twice: once with a style of ours in
// place and once with values set directly on the layer.
TEST(TNQXLayerPainting, AppliedStylesClampTheRadiusAndClearOnlyWhatTheyApplied)
{
    platform::testing::World world;
    // The size is picked to make the clamp bite: half of the shorter side is 10 / 2 = 5, less than
    // the requested radius of 6.
    auto view = makeView<TNQXContainerView>("TNQXContainerView", plainBack(), CGRectMake(0, 0, 10, 40));
    // The layer is dereferenced on the next line, so the view has to have adopted one by then.
    view->adoptBackingLayer();
    auto& layer = *view->layer();
    applyReducedLayerStyle(ReducedLayerStyle{hex("#336699"), 6, hex("#112233"), 2}, *view, layer);
    EXPECT_EQ(layer.cornerRadius(), 5) << "half the shorter side";
    EXPECT_EQ(layer.cornerCurve(), platform::graphics::CornerStyle::Continuous);
    EXPECT_EQ(layer.backgroundColor(), QXPainter::color(hex("#336699")));
    EXPECT_EQ(layer.borderWidth(), 2);
    EXPECT_EQ(layer.borderColor(), QXPainter::color(hex("#112233")));
    // The radius is asked for again but there is neither fill nor border, so it comes out as 0 and
    // not as the clamped 5.
    applyReducedLayerStyle(ReducedLayerStyle{std::nullopt, 6, std::nullopt, 0}, *view, layer);
    EXPECT_EQ(layer.cornerRadius(), 0) << "without colours there is nothing to round";

    clearReducedLayerStyle(layer);
    EXPECT_EQ(layer.backgroundColor(), std::nullopt);
    // A layer styled by someone else is not ours to clear.
    layer.setBackgroundColor(QXPainter::color(hex("#FF0000")));
    layer.setCornerRadius(4);
    // The earlier clear also ended our claim on the layer. This one must therefore leave the
    // radius of 4 and the red background, so clearing cannot just reset whatever values it finds.
    clearReducedLayerStyle(layer);
    EXPECT_EQ(layer.cornerRadius(), 4);
    EXPECT_TRUE(layer.backgroundColor().has_value());
}

// Covers the three ways an update can end. Each starts from a layer that has both a style and
// contents, so the update must remove what it does not use as well as set what it does.
TEST(TNQXLayerPainting, TheLayerUpdateStylesDrawsOrEmpties)
{
    platform::testing::World world;
    struct Row { const char* name; Dictionary info; bool styled; bool contents; };
    // The two flags are never both true: a layer shows either a style or a bitmap, and with no
    // painters it shows neither.
    const Row rows[] = {
        {"no painters: nothing", {}, false, false},
        {"a plain background: the layer's style", plainBack(), true, false},
        {"a fore painter: a bitmap", Dictionary{{"qxForePainter", Value(Dictionary{{"qxFillColor", "#336699"}})}}, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto view = makeView<TNQXContainerView>("TNQXContainerView", row.info);
        view->adoptBackingLayer();
        auto layer = view->layer();
        // Styled and with contents before, as an earlier update may have left it.
        applyReducedLayerStyle(ReducedLayerStyle{hex("#000000"), 2, std::nullopt, 0}, *view, *layer);
        // Together with the black style above, this gives each row something stale. The plain
        // background must drop these contents, the fore painter must drop the background colour,
        // and the row without painters must drop both.
        layer->setContents(someContents());
        updateLayerFromPainters(*view);
        EXPECT_EQ(layer->backgroundColor().has_value(), row.styled);
        EXPECT_EQ(layer->contents() != nullptr, row.contents);
    }
}

// Redrawing during a resize is needed only if the result changes with the size. The test changes
// one painter step by step and checks the policy after the updates.
TEST(TNQXLayerPainting, TheRedrawPolicyFollowsWhatTheDrawingDependsOn)
{
    platform::testing::World world;
    // A fill with no corner radius, unlike the default background used elsewhere, because a radius
    // alone would already tie the result to the size.
    auto square = plainBack(Dictionary{{"qxFillColor", "#336699"}});
    auto view = makeView<TNQXContainerView>("TNQXContainerView", square);
    view->adoptBackingLayer();
    // The starting policy is asserted because the next expectation is about the update moving away
    // from it.
    ASSERT_EQ(view->layerContentsRedrawPolicy(), kLayerRedrawDuringViewResize);

    updateLayerFromPainters(*view);
    EXPECT_EQ(view->layerContentsRedrawPolicy(), kLayerRedrawOnSetNeedsDisplay) << "a square fill does not depend on the size";
    // The applied radius is limited by the view's shorter side, so a layer with rounded corners
    // has to be brought up to date as the size changes.
    painterOf(*view, "qxBackPainter")->radii = {4, 4, 4, 4};
    updateLayerFromPainters(*view);
    EXPECT_EQ(view->layerContentsRedrawPolicy(), kLayerRedrawDuringViewResize) << "rounded corners do";
    // Goes back to square corners and updates once more, so that the last expectation is down to
    // the shadow and not to a policy left over from the rounded step.
    painterOf(*view, "qxBackPainter")->radii = {0, 0, 0, 0};
    updateLayerFromPainters(*view);
    // A shadow cannot be reduced to a layer style, so the update draws a bitmap, and a bitmap is
    // made for one size.
    painterOf(*view, "qxBackPainter")->shadow = QXShadow{};
    updateLayerFromPainters(*view);
    EXPECT_EQ(view->layerContentsRedrawPolicy(), kLayerRedrawDuringViewResize) << "a bitmap does";

    // A view that chose its own policy keeps it, whatever it draws.
    auto own = makeView<TNQXContainerView>("TNQXContainerView", square);
    own->adoptBackingLayer();
    // Set by the view itself after it adopted its layer, so the policy is no longer the one the
    // update code may manage.
    own->setLayerContentsRedrawPolicy(kLayerRedrawOnSetNeedsDisplay);
    // Both values are tried, since the chosen policy must survive a request for resize redraws as
    // well as a request to do without them.
    for (bool needed : {false, true}) {
        setResizeRedraw(needed, *own);
        EXPECT_EQ(own->layerContentsRedrawPolicy(), kLayerRedrawOnSetNeedsDisplay);
    }
    // The same shadow switched the first view to redrawing during a resize. Here the view's own
    // choice wins.
    painterOf(*own, "qxBackPainter")->shadow = QXShadow{};
    updateLayerFromPainters(*own);
    EXPECT_EQ(own->layerContentsRedrawPolicy(), kLayerRedrawOnSetNeedsDisplay);
}

// Checks the pixel size, the scale and the orientation of the drawn contents, and the two cases in
// which nothing is drawn and old contents are removed.
TEST(TNQXLayerPainting, BitmapsAreDrawnAtTheBackingScaleUprightOrNotAtAll)
{
    platform::testing::World world;
    // An empty fore painter rules out the layer style, so the update has to take the bitmap path
    // and the container's own drawing ends up in the contents.
    const Dictionary drawn{{"qxForePainter", Value(Dictionary{})}};
    // A window scale of 0 means the view is in no window. A pixel width of 0 means no contents are
    // expected, and such a row ends before the pixel checks.
    struct Row { const char* name; CGFloat windowScale; CGFloat layerScale; bool flipped; CGSize size; int pixelsWide; int pixelsHigh; CGFloat contentsScale; };
    // Sizes are multiplied by the scale and rounded up to whole pixels: a height of 10.5 gives 11
    // at scale 1 and exactly 21 at scale 2. The window's scale wins over the layer's, so 20 points
    // become 40 pixels although the layer says 1. Without a window the layer's 3 counts, giving 60
    // by 30.
    const Row rows[] = {
        {"a window at scale 1", 1, 1, true, {20, 10.5}, 20, 11, 1},
        {"a window at scale 2", 2, 1, true, {20, 10.5}, 40, 21, 2},
        {"no window: the layer's scale", 0, 3, true, {20, 10}, 60, 30, 3},
        {"a view that is not flipped, upright too", 2, 1, false, {20, 10}, 40, 20, 2},
        {"no pixels: no contents", 2, 1, true, {0, 10}, 0, 0, 2},
        {"too many pixels: no contents", 1, 1, true, {20000, 10}, 0, 0, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto view = std::make_shared<TopHalfContainer>();
        ASSERT_TRUE(view->vlSetInfo(QXInfo::infoWithDictionary(Value(drawn))).ok());
        view->setFlipped(row.flipped);
        // Declared outside the branch so that the window lives until the end of the row, while the
        // view is still drawing at its scale.
        std::shared_ptr<ScaledWindow> window;
        if (row.windowScale > 0) {
            window = windowAtScale(row.windowScale);
            window->contentView()->addSubview(view);
        }
        view->setFrame(CGRectMake(0, 0, row.size.width, row.size.height));
        view->adoptBackingLayer();
        // Set after the layer is adopted and before the update. In the scale 2 rows it disagrees
        // with the window on purpose, to show which of the two is used.
        view->layer()->setContentsScale(row.layerScale);
        // Old contents, so that the rows with no pixels or too many prove they are taken away.
        view->layer()->setContents(someContents());
        updateLayerFromPainters(*view);
        const auto& contents = view->layer()->contents();
        if (row.pixelsWide == 0) {
            EXPECT_EQ(contents, nullptr);
            continue;
        }
        ASSERT_NE(contents, nullptr);
        EXPECT_EQ(contents->width(), row.pixelsWide);
        EXPECT_EQ(contents->height(), row.pixelsHigh);
        // The scale has to agree with the bitmap's size. With 40 pixels for 20 points, a scale
        // left at 1 would describe a picture twice as large.
        EXPECT_EQ(view->layer()->contentsScale(), row.contentsScale);
        EXPECT_EQ(contents->pixel(1, 1).red, 255) << "the top half is at the top";
        // The last pixel row lies in the half that is not painted. At 11 pixels high the red ends
        // at 5.25, so row 10 is clear, while a picture upside down would be red here.
        EXPECT_EQ(contents->pixel(1, row.pixelsHigh - 1).alpha, 0);
        view->removeFromSuperview();
    }
}

// The class is built at run time below the class of the layer a view has, so the tests look at its
// name, its superclass and its table, and then at two ways in which it cannot be made.
TEST(TNQXContainerLayerClass, IsMadeOncePerLayerClassUnlessAMemberIsMissingOrMakingFails)
{
    platform::testing::World world;
    QXDeclareClasses();
    auto view = makeView<TNQXContainerView>("TNQXContainerView", plainBack());
    view->adoptBackingLayer();
    // The name is a fixed prefix followed by the class name of the layer the view had, which gives
    // each layer class a subclass of its own.
    EXPECT_EQ(view->layer()->className(), "TNQXContainerLayer_NSViewBackingLayer");
    auto made = ClassRegistry::lookUpClass("TNQXContainerLayer_NSViewBackingLayer");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->runtimeSuperclass(), QXClass("NSViewBackingLayer"));
    // The comparison covers the whole table in order, so adding an override to the layer class
    // means changing this list too.
    EXPECT_EQ(MemberTable::ownSelectors(*made), (std::vector<std::string>{"setNeedsDisplayInRect:", "setNeedsDisplay", "display"}));
    EXPECT_EQ(MemberTable::ownImplementation(*made, "setNeedsDisplayInRect:")->typeEncoding(), kQXRectMemberTypes);
    EXPECT_EQ(containerLayerClass(QXClass("NSViewBackingLayer")), containerLayerClass(QXClass("NSViewBackingLayer"))) << "cached";

    // A layer class without a display of its own or inherited.
    auto bare = ClassRegistry::declareClass("ContainerTestsBareLayer", "NSObject");
    // Borrows both redisplay members from CALayer, which leaves display as the one that is
    // lacking, since NSObject does not supply it.
    MemberTable::define(*bare, "setNeedsDisplay", MemberTable::implementation(*QXClass("CALayer"), "setNeedsDisplay"));
    MemberTable::define(*bare, "setNeedsDisplayInRect:", MemberTable::implementation(*QXClass("CALayer"), "setNeedsDisplayInRect:"));
    EXPECT_EQ(containerLayerClass(bare), nullptr);
    // The refusal must also leave no class registered under the name it would have had.
    EXPECT_EQ(ClassRegistry::lookUpClass("TNQXContainerLayer_ContainerTestsBareLayer"), nullptr);

    // Being below CALayer, this class inherits the members that the previous one lacked, so only
    // the forced failure can stop it.
    auto layerClass = ClassRegistry::declareClass("ContainerTestsLayer", "CALayer");
    MemberTable::setClassPairAllocationFails(true);
    EXPECT_EQ(containerLayerClass(layerClass), nullptr);
    // The flag stays set until it is switched back. The same layer class is then tried again, and
    // it succeeds only if the earlier null was not remembered.
    MemberTable::setClassPairAllocationFails(false);
    EXPECT_NE(containerLayerClass(layerClass), nullptr) << "a failure is not cached";
}

// While the visible rectangle is moving, a redisplay is let through only if something about the
// container differs from its last display, or if the view itself asks. Outside such a change the
// filter lets requests pass.
TEST(TNQXContainerLayerClass, RedisplaysOfAnUnchangedContainerAreDroppedWhileTheVisibleRectangleMoves)
{
    platform::testing::World world;
    auto view = makeView<TNQXContainerView>("TNQXContainerView", plainBack());
    view->adoptBackingLayer();
    auto layer = view->layer();
    // Brings the new view to a displayed state. Until then its display is pending, and the rows
    // need a container that counts as unchanged.
    layer->display();
    EXPECT_FALSE(view->pendingDisplay());

    struct Row { const char* name; bool flag; std::function<void()> change; bool passes; };
    // The rows share one view and their changes add up. Each row therefore begins with a display,
    // which makes the state left by the row before it the new basis for comparison.
    const Row rows[] = {
        {"outside a change, an unchanged container", false, {}, true},
        {"during a change, an unchanged container", true, {}, false},
        {"during a change, a new back painter object", true, [&] { view->vlHelper().setStyles({"hover"}); }, true},
        {"during a change, a new width", true, [&] { view->setFrameSize(CGSizeMake(41, 20)); }, true},
        {"during a change, the view asking itself", true, [&] { view->vlSetNeedsDisplay(); }, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        layer->display();   // what the filter compares with
        // Raised after the display and before the change, so that the change and the requests fall
        // inside the movement but the basis for comparison does not.
        setMarkupVisibleRectChangeInProgress(row.flag);
        if (row.change)
            row.change();
        layer->setNeedsDisplay();
        EXPECT_EQ(layer->needsDisplay(), row.passes);
        // The filter covers both ways of asking. In the row where requests are dropped, the layer
        // must still be clean after this one as well.
        layer->setNeedsDisplayInRect(CGRectMake(0, 0, 4, 4));
        EXPECT_EQ(layer->needsDisplay(), row.passes);
        // The flag is not tied to a view, so it is lowered before the next row displays the layer
        // again.
        setMarkupVisibleRectChangeInProgress(false);
    }
}

// Without painters, displaying the layer empties it directly and does not go through updateLayer.
// With painters the update is called, but it leaves the layer alone while the view holds its
// drawing.
TEST(TNQXContainerView, WithoutPaintersItsContentsAreEmptyAndItsLayerUpdateIsNeverCalled)
{
    platform::testing::World world;
    TNQXRegisterContainerView();
    auto view = std::make_shared<CountingContainer>();
    ASSERT_TRUE(view->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary{}))).ok());
    view->setFrame(CGRectMake(0, 0, 30, 30));
    view->adoptBackingLayer();
    // Something for the display to remove, as a container whose painters were taken away would
    // have.
    view->layer()->setContents(someContents());
    view->layer()->display();
    EXPECT_EQ(view->layer()->contents(), nullptr);
    EXPECT_EQ(view->updates, 0);

    // Set before the painters arrive, so that no display can style the layer in between.
    view->setHoldsDrawing(true);
    ASSERT_TRUE(view->vlSetInfo(QXInfo::infoWithDictionary(Value(plainBack()))).ok());
    view->layer()->display();
    // Read with the next line: the count shows that the update was reached this time, and the
    // missing background shows that it stopped short of styling.
    EXPECT_EQ(view->updates, 1);
    EXPECT_FALSE(view->layer()->backgroundColor()) << "held by a width transition: nothing updated";
}

TEST(TNQXContainerView, ItsRowsOpenContextMenuAddsAStyle)
{
    platform::testing::World world;
    auto view = makeView<TNQXContainerView>("TNQXContainerView", plainBack());
    EXPECT_TRUE(view->pendingDisplay()) << "a new view has never displayed";
    // Taken before the menu shows. The expected list is this one with "contextMenu" at its end, so
    // the check covers the order of the styles and that the earlier ones are kept.
    const auto without = view->vlHelper().styles();
    view->setContextMenuShowing(true);
    auto with = without;
    with.push_back("contextMenu");
    EXPECT_EQ(view->vlHelper().styles(), with);
}

// Checks which classes receive the layer update and in what order, that a second installation adds
// nothing, and that a label then really draws through its layer.
TEST(TNQXLayerPainting, TheLayerUpdateIsInstalledIntoThePlainViewClassesInOrderOnce)
{
    platform::testing::World world;
    QXDeclareClasses();
    // The classes of later parts of the interface, as they will be declared.
    const std::vector<std::string> later = {"TNQXDeviceNameLabelView", "TNQXCountingLabelView", "TNQXDisabledOpacityView",
        "TNQXEffectRowDynamicView", "TNQXSourceHeaderLayoutView", "TNQXColumnTitlesLayoutView", "TNQXSectionStackLayoutView",
        "TNQXHiddenSourceTabsLayoutView", "QXMarkupPopoverAnchorView", "TNQXBoostChevronsView", "TNQXBoostChevronView"};
    for (const auto& name : later) {
        // One name is left undeclared on purpose. It must be missing from the result without
        // stopping the installation of the others.
        if (name != "TNQXBoostChevronView")
            ClassRegistry::declareClass(name, "QXDrawView");
    }
    // This is the order of installation, not of declaration: classes declared just above appear
    // between ones that QXDeclareClasses has already provided.
    const std::vector<std::string> expected = {"TNQXLabelView", "TNQXFlexSpacerView", "TNQXDeviceNameLabelView",
        "TNQXCountingLabelView", "TNQXDisabledOpacityView", "QXMarkupAccessibilityHostView", "TNQXWidthProgressContentView",
        "TNQXCompactExpandingSlotView", "TNQXSwitchView", "TNQXSlider", "QXListAccessibilityRowView", "TNQXEffectRowDynamicView",
        "TNQXSourceHeaderLayoutView", "TNQXColumnTitlesLayoutView", "TNQXSectionStackLayoutView", "TNQXHiddenSourceTabsLayoutView",
        "QXMarkupPopoverAnchorView", "QXMarkupDisclosureView", "TNQXBoostChevronsView", "MarkupFlexHostView", "TNQXListView"};
    // The return value lists the classes that were given the methods by this call, which is why an
    // identical call on the next line returns nothing.
    EXPECT_EQ(installPlainViewLayerUpdates(), expected) << "a class not declared yet is passed over";
    EXPECT_TRUE(installPlainViewLayerUpdates().empty()) << "once per process";
    auto label = QXClass("TNQXLabelView");
    // Looks in the label's own table. A responds check would also be satisfied by a member
    // inherited from a superclass.
    EXPECT_TRUE(MemberTable::defines(*label, "updateLayer"));
    EXPECT_EQ(MemberTable::ownImplementation(*label, "wantsUpdateLayer")->typeEncoding(), kQXBoolMemberTypes);
    // This class is not in the list above, yet its instances answer to updateLayer.
    EXPECT_TRUE(MemberTable::instancesRespond(*QXClass("QXEmbeddedListView"), "updateLayer"));

    // A label now draws through its layer: its text becomes the layer's contents.
    TNQXRegisterLabelViews();
    auto view = makeView<TNQXLabelView>("TNQXLabelView",
        Dictionary{{"qxForePainter", Value(Dictionary{{"nsClass", Value(QXClass("QXStringPainter"))}, {"qxFontColor", "#000000"}})},
            {"qxDefaultValue", "Speakers"}});
    // AppKit calls updateLayer in place of drawRect: only when this is true, so installing
    // updateLayer alone would not change how the label draws.
    EXPECT_TRUE(view->wantsUpdateLayer());
    view->adoptBackingLayer();
    view->layer()->display();
    EXPECT_NE(view->layer()->contents(), nullptr);
    // The general installer also skips a class it has already handled, so it cannot put the
    // methods in a second time.
    EXPECT_EQ(installLayerUpdateMethods({"TNQXLabelView"}), std::vector<std::string>{}) << "examined once";
}

// A class that defines updateLayer, or inherits one from a class that does, must be passed over
// whole, or its own way of updating would be replaced.
TEST(TNQXLayerPainting, AClassThatHasItsOwnLayerUpdateKeepsIt)
{
    platform::testing::World world;
    QXDeclareClasses();
    auto own = ClassRegistry::declareClass("ContainerTestsOwnUpdateView", "QXDrawView");
    // Kept in a variable so that the checks below can compare the implementation itself. Just
    // finding some updateLayer would not show whose it is.
    auto update = Implementation::make<QXUpdateLayerMember>([](platform::appkit::View&) { }, kQXVoidMemberTypes);
    MemberTable::define(*own, "updateLayer", update);
    // Defines nothing itself. An entry installed here would hide the inherited update, so the
    // installer has to look beyond the class's own table.
    auto below = ClassRegistry::declareClass("ContainerTestsBelowOwnUpdateView", "ContainerTestsOwnUpdateView");
    EXPECT_TRUE(installLayerUpdateMethods({"ContainerTestsOwnUpdateView", "ContainerTestsBelowOwnUpdateView"}).empty());
    EXPECT_EQ(MemberTable::implementation(*own, "updateLayer"), update);
    EXPECT_EQ(MemberTable::implementation(*below, "updateLayer"), update);
    // The companion member is left out too, so the subclass does not end up with half of the pair.
    EXPECT_FALSE(MemberTable::defines(*below, "wantsUpdateLayer"));
}

TEST(TNQXLayerPainting, ButtonsAndPlainViewsThatDrawNothing)
{
    platform::testing::World world;
    QXDeclareClasses();
    auto empty = makeView<QXDrawView>("QXDrawView", {});
    EXPECT_TRUE(viewDrawsNothing(*empty));
    EXPECT_FALSE(viewDrawsNothing(*makeView<QXDrawView>("QXDrawView", plainBack())));
    // The button has a back painter, but one with no settings, and still counts as drawing
    // nothing. The test is therefore about what the painter would show, not whether it exists.
    auto bareButton = makeView<QXView>("QXButtonView", Dictionary{{"qxBackPainter", Value(Dictionary{})}});
    EXPECT_TRUE(buttonDrawsNothing(*bareButton));
    auto filledButton = makeView<QXView>("QXButtonView", plainBack());
    EXPECT_FALSE(buttonDrawsNothing(*filledButton));
    // The plain view draws nothing either, as checked above, so the false comes from its class and
    // not from its painters.
    EXPECT_FALSE(buttonDrawsNothing(*empty)) << "not a button";
}

// For presses, having a painter is what counts. The fore and extra painters in the table are empty
// dictionaries, and the container takes the press all the same.
TEST(TNQXContainerView, AContainerThatPaintsNothingPassesAPressOnItsEmptyPartToWhatLiesBehindIt)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        Dictionary info;
        // Speaks of the empty right half alone. The child in the left half gets its press in every
        // row.
        bool takesThePress;
    };
    const std::vector<Row> rows = {
        {"no painters: a layout box", {}, false},
        {"a back painter", plainBack(), true},
        {"a fore painter", Dictionary{{"qxForePainter", Value(Dictionary{})}}, true},
        {"an extra painter", Dictionary{{"qxExtraPainter", Value(Dictionary{})}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Behind the container, as a background lays a click area behind its node; a child in its left half.
        auto parent = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 100, 40));
        auto behind = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 100, 40));
        auto container = makeView<TNQXContainerView>("TNQXContainerView", row.info, CGRectMake(0, 0, 100, 40));
        auto child = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 50, 40));
        container->addSubview(child);
        // The order matters: the view added later lies in front, so the container is asked first
        // and the view behind it gets the press only if the container declines.
        parent->addSubview(behind);
        parent->addSubview(container);
        // The child covers x from 0 to 50, so x = 75 meets the container's bare part, and x = 25
        // below meets the child.
        EXPECT_EQ(platform::appkit::View::hitTestHook()(*parent, CGPointMake(75, 20)), row.takesThePress ? container : behind)
            << "the empty part";
        EXPECT_EQ(platform::appkit::View::hitTestHook()(*parent, CGPointMake(25, 20)), child) << "a child takes its own";
    }
}
