// TNQXMaterialContainerViewTests: the info keys and their defaults, the underlay's alpha under light and dark, the
// corner radius, the two subviews kept lowest and over the bounds, the outline masks (converted, unconverted, kept,
// reused, never animated) and the shared masking operation.
#include "TNQXMaterialContainerView.h"

#include <chrono>

#include <gtest/gtest.h>

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Path.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/QuartzCore/Animation.h"
#include "platform/QuartzCore/ShapeLayer.h"
#include "platform/QuartzCore/Transaction.h"

#include "QXClasses.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "TNQXMaterialView.h"

using namespace std::chrono_literals;
using platform::appkit::Appearance;
using platform::appkit::VisualEffectBlendingMode;
using platform::appkit::VisualEffectMaterial;
using platform::appkit::VisualEffectState;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::graphics::Path;
using platform::quartz::Layer;
using platform::quartz::ShapeLayer;
using platform::quartz::Transaction;

namespace {

// Builds the view the way markup does: the class is registered first, because the info names it
// through nsClass, and the object is then made from that info. The frame is set last, so the
// subviews reach their size through a resize and not through the info.
std::shared_ptr<TNQXMaterialContainerView> container(Dictionary info = {}, CGRect frame = CGRectMake(0, 0, 200, 100))
{
    TNQXRegisterMaterialContainerView();
    info.set("nsClass", Value(QXClass("TNQXMaterialContainerView")));
    auto made = vlObjectFromInfo<TNQXMaterialContainerView>(QXInfo::infoWithDictionary(Value(std::move(info))), "TNQXMaterialContainerView");
    // The function returns a value, so a fatal Google Test assertion cannot be used here; the
    // check stands before value() is taken.
    platform::check(made.ok(), "a test's container");
    auto view = made.value();
    view->setFrame(frame);
    return view;
}

// The path begins at the rectangle's origin. The tests use that corner as a tracer: where it ends
// up in a mask shows how the outline was converted.
Path rectangle(CGRect rect)
{
    Path path;
    path.addRect(rect);
    return path;
}

// Null stands for three cases: no layer, no mask, or a mask that is not a shape layer. A test that
// must prove there is no mask at all asks the layer directly.
std::shared_ptr<ShapeLayer> shapeMask(const View& view)
{
    return view.layer() ? std::dynamic_pointer_cast<ShapeLayer>(view.layer()->mask()) : nullptr;
}

// The first point of the mask's path: where the outline's corner landed.
CGPoint firstPoint(const ShapeLayer& shape)
{
    // A missing or empty path gives (-1, -1), a point no test here expects, so it shows up as a
    // mismatch instead of a read from an empty list.
    return shape.path() && !shape.path()->isEmpty() ? shape.path()->elements().front().points[0] : CGPointMake(-1, -1);
}

void expectPoint(CGPoint actual, CGPoint expected)
{
    EXPECT_DOUBLE_EQ(actual.x, expected.x);
    EXPECT_DOUBLE_EQ(actual.y, expected.y);
}

// A source layer inside the container's own layer, `offset` from its top left: an outline drawn in it lands there.
std::shared_ptr<Layer> sourceLayerAt(TNQXMaterialContainerView& view, CGPoint offset, CGSize size)
{
    // A container without a corner radius has no layer of its own, so one must be adopted before a
    // sublayer can be added to it.
    view.adoptBackingLayer();
    auto source = Layer::create();
    source->setFrame(CGRectMake(offset.x, offset.y, size.width, size.height));
    // From here the container's layer also owns the source. To let the source die, a test must
    // both remove it from its superlayer and drop its own pointer.
    view.layer()->addSublayer(source);
    return source;
}

double underlayAlpha(const TNQXMaterialContainerView& view)
{
    // No colour gives -1, which no real alpha can equal, so a missing tint fails the comparison.
    const auto color = view.materialUnderlay()->layer()->backgroundColor();
    return color ? color->alpha : -1;
}

} // namespace

TEST(TNQXMaterialContainerView, InfoKeysSetTheMaterialAndFallBackToTheirDefaults)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        Dictionary info;
        VisualEffectMaterial material;
        VisualEffectBlendingMode blending;
        VisualEffectState state;
        double cornerRadius;
    };
    // The words are matched exactly: "Thin" falls back to the same material as no key at all. A
    // value of another type, such as 3 or true, falls back in the same way and does not make
    // loading fail.
    const Row rows[] = {
        {"no keys", {}, VisualEffectMaterial::WindowBackground, VisualEffectBlendingMode::BehindWindow, VisualEffectState::Active, 0},
        {"thin", {{"qxMaterial", "thin"}}, VisualEffectMaterial::ContentBackground, VisualEffectBlendingMode::BehindWindow,
            VisualEffectState::Active, 0},
        {"thinMaterial", {{"qxMaterial", "thinMaterial"}}, VisualEffectMaterial::ContentBackground,
            VisualEffectBlendingMode::BehindWindow, VisualEffectState::Active, 0},
        {"Thin does not match", {{"qxMaterial", "Thin"}}, VisualEffectMaterial::WindowBackground,
            VisualEffectBlendingMode::BehindWindow, VisualEffectState::Active, 0},
        {"the panel's words", {{"qxMaterial", "thick"}, {"qxBlendingMode", "behindWindow"}, {"qxState", "followsWindow"}},
            VisualEffectMaterial::Sidebar, VisualEffectBlendingMode::BehindWindow, VisualEffectState::FollowsWindowActiveState, 0},
        {"within the window, inactive, rounded",
            {{"qxMaterial", "hudWindow"}, {"qxBlendingMode", "withinWindow"}, {"qxState", "inactive"}, {"qxCornerRadius", 8}},
            VisualEffectMaterial::HUDWindow, VisualEffectBlendingMode::WithinWindow, VisualEffectState::Inactive, 8},
        {"values that are not strings", {{"qxMaterial", 3}, {"qxBlendingMode", true}, {"qxState", 1}},
            VisualEffectMaterial::WindowBackground, VisualEffectBlendingMode::BehindWindow, VisualEffectState::Active, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh container for each row, so a key absent from one row cannot pass thanks to the
        // value set by the row before.
        auto view = container(row.info);
        EXPECT_EQ(view->materialView()->material(), row.material);
        EXPECT_EQ(view->materialView()->blendingMode(), row.blending);
        EXPECT_EQ(view->materialView()->state(), row.state);
        EXPECT_DOUBLE_EQ(view->cornerRadius(), row.cornerRadius);
    }
}

TEST(TNQXMaterialContainerView, UnderlayAlphaFollowsTheLookWithoutANewInfo)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 200, 100));
    auto view = container();
    // The view must be in a window for this test, since it also checks that the window's own
    // appearance reaches it.
    window->contentView()->addSubview(view);
    auto& application = platform::appkit::Application::shared();
    // The application object is shared by the process; its appearance is remembered here and put
    // back at the end, so later tests start from the same look.
    const auto before = application.effectiveAppearance();
    application.setAppearance(Appearance::named(platform::appkit::kAppearanceNameAqua));
    EXPECT_DOUBLE_EQ(underlayAlpha(*view), 0.6);
    application.setAppearance(Appearance::named(platform::appkit::kAppearanceNameDarkAqua));
    EXPECT_DOUBLE_EQ(underlayAlpha(*view), 0.2) << "the application's switch reaches the container";
    // The application is still dark at this point, so a return to 0.6 shows that the window's own
    // appearance takes precedence over the application's.
    window->setAppearance(Appearance::named(platform::appkit::kAppearanceNameAqua));
    EXPECT_DOUBLE_EQ(underlayAlpha(*view), 0.6) << "and so does the window's";
    // The tint is the window background of the look in force, not only its alpha.
    const auto light = view->materialUnderlay()->layer()->backgroundColor();
    // Only the window is switched. The light colour was copied before this line, so the two reads
    // can be compared; a light background has more red than a dark one.
    window->setAppearance(Appearance::named(platform::appkit::kAppearanceNameDarkAqua));
    const auto dark = view->materialUnderlay()->layer()->backgroundColor();
    ASSERT_TRUE(light && dark);
    EXPECT_GT(light->red, dark->red);
    application.setAppearance(before);
    window->close();
}

TEST(TNQXMaterialContainerView, CornerRadiusGivesARoundedCuttingLayerAndZeroTakesItBack)
{
    platform::testing::World world;
    auto plain = container();
    EXPECT_EQ(plain->layer(), nullptr) << "a container without a radius stays without a layer";
    // A resize runs the container's sizing code, which must not create a layer either.
    plain->setFrame(CGRectMake(0, 0, 300, 120));
    EXPECT_EQ(plain->layer(), nullptr);

    auto rounded = container({{"qxCornerRadius", 12}});
    ASSERT_NE(rounded->layer(), nullptr);
    EXPECT_DOUBLE_EQ(rounded->layer()->cornerRadius(), 12);
    EXPECT_TRUE(rounded->layer()->masksToBounds());
    // The same view gets a second info. Its layer stays once it has been made; only the radius and
    // the clipping are taken back.
    ASSERT_TRUE(rounded->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary {{"qxCornerRadius", 0}}))));
    ASSERT_NE(rounded->layer(), nullptr);
    EXPECT_DOUBLE_EQ(rounded->layer()->cornerRadius(), 0);
    EXPECT_FALSE(rounded->layer()->masksToBounds());
}

TEST(TNQXMaterialContainerView, UnderlayAndMaterialStayTheFirstTwoSubviewsOverTheBounds)
{
    platform::testing::World world;
    const Dictionary child {{"nsClass", Value(QXClass("QXDrawView"))}};
    // Two children from markup and the container's own two make the 4 subviews expected below.
    auto view = container({{"qxChildViews", Value(Array {Value(child), Value(child)})}});
    // The lambda returns nothing, so the fatal count check may be used in it; it has to come
    // first, because the lines after it index the list. A failure there leaves only the lambda,
    // not the test.
    auto expectLowestOverBounds = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(view->subviews().size(), 4u);
        EXPECT_EQ(view->subviews()[0], view->materialUnderlay());
        EXPECT_EQ(view->subviews()[1], view->materialView());
        // Both are cast to the base view because the list in braces needs a single element type.
        for (const auto& layer : {std::static_pointer_cast<View>(view->materialUnderlay()), std::static_pointer_cast<View>(view->materialView())}) {
            EXPECT_TRUE(CGRectEqualToRect(layer->frame(), view->bounds()));
            EXPECT_FALSE(layer->isAccessibilityElement());
        }
    };
    expectLowestOverBounds("loaded from markup");
    // The last size is one point square. Masks are left alone at that size, but the frames must
    // still follow the bounds.
    for (CGSize size : {CGSizeMake(320, 240), CGSizeMake(40, 30), CGSizeMake(1, 1)}) {
        view->setFrameSize(size);
        expectLowestOverBounds("resized");
    }
    // Markup that sets the children anew knows nothing of the two; the next layout puts them back beneath.
    auto children = view->vlChildren();
    view->vlSetChildren(QXChildren(children.begin(), children.end()));
    // Setting the children does not restore the order by itself as far as the test relies on it;
    // this explicit layout is the moment by which the two must be back at the bottom.
    view->layout();
    expectLowestOverBounds("children set again");
}

TEST(TNQXMaterialContainerView, WithoutAnOutlineLayoutsLeaveTheSubviewsUnmasked)
{
    platform::testing::World world;
    auto view = container();
    // The width changes in each pass, from 200 to 240, so the layouts have real work to do and
    // still must not invent a mask.
    for (int pass = 0; pass < 5; ++pass) {
        view->setFrameSize(CGSizeMake(200 + pass * 10, 100));
        view->layout();
    }
    EXPECT_EQ(shapeMask(*view->materialUnderlay()), nullptr);
    EXPECT_EQ(shapeMask(*view->materialView()), nullptr);
}

TEST(TNQXMaterialContainerView, OutlineIsCarriedFromItsLiveSourceIntoEachSubviewAndUnconvertedOnceTheSourceIsGone)
{
    platform::testing::World world;
    auto view = container();
    auto source = sourceLayerAt(*view, CGPointMake(10, 20), CGSizeMake(120, 60));
    const Path outline = rectangle(CGRectMake(0, 0, 120, 60));
    // The outline is given in the source layer's coordinates. Its corner (0, 0) lies at (10, 20)
    // in the container, and since both subviews start at the container's origin, the same point is
    // expected in both masks.
    view->tnApplyPopoverShapeMask(outline, source);
    for (const auto& subview : {std::static_pointer_cast<View>(view->materialUnderlay()), std::static_pointer_cast<View>(view->materialView())}) {
        auto mask = shapeMask(*subview);
        ASSERT_NE(mask, nullptr);
        expectPoint(firstPoint(*mask), CGPointMake(10, 20));
        EXPECT_TRUE(CGRectEqualToRect(mask->frame(), subview->layer()->bounds()));
        EXPECT_EQ(mask->fillColor(), platform::graphics::Color::white());
        // A mask lets through what its own alpha covers: the fill alone marks the inside, and a
        // stroke would widen it past the outline.
        EXPECT_EQ(mask->strokeColor(), std::nullopt);
    }
    // Moved within the container, the source carries the outline along at the next layout.
    source->setFrame(CGRectMake(30, 5, 120, 60));
    // Moving the source does not call the container, so the new place is picked up when a layout
    // converts the kept outline again: (0, 0) now lands at (30, 5).
    view->layout();
    expectPoint(firstPoint(*shapeMask(*view->materialUnderlay())), CGPointMake(30, 5));

    // Both steps are needed, since the superlayer and the local variable each own the source;
    // afterwards the container's weak reference reads null.
    source->removeFromSuperlayer();
    source.reset();
    EXPECT_EQ(view->popoverMaskSourceLayer(), nullptr) << "held weakly";
    view->layout();
    // The outline itself is kept by the container. With no source to convert from, it is used as
    // given, so the corner returns to (0, 0) and the mask is not removed.
    expectPoint(firstPoint(*shapeMask(*view->materialUnderlay())), CGPointMake(0, 0));
    expectPoint(firstPoint(*shapeMask(*view->materialView())), CGPointMake(0, 0));
}

TEST(TNQXMaterialContainerView, SourceTurnedUpsideDownGivesThePathAsItStands)
{
    platform::testing::World world;
    auto view = container();
    auto source = sourceLayerAt(*view, CGPointMake(10, 20), CGSizeMake(120, 60));
    // Turning y over leaves the sideways offset of 10 alone, so a converted corner would have x =
    // 10. Finding (0, 0) shows that the path was taken without conversion.
    source->setTransform(CATransform3DMakeAffineTransform(CGAffineTransformMakeScale(1, -1)));
    view->tnApplyPopoverShapeMask(rectangle(CGRectMake(0, 0, 120, 60)), source);
    expectPoint(firstPoint(*shapeMask(*view->materialUnderlay())), CGPointMake(0, 0));
}

TEST(TNQXMaterialContainerView, LayerOfAPointOrLessKeepsItsMask)
{
    platform::testing::World world;
    auto tiny = container({}, CGRectMake(0, 0, 1, 1));
    // A null source is allowed here and means an outline already in the right coordinates. The
    // shared applyShapeMask differs: there a missing source removes the mask.
    tiny->tnApplyPopoverShapeMask(rectangle(CGRectMake(0, 0, 1, 1)), nullptr);
    EXPECT_EQ(shapeMask(*tiny->materialUnderlay()), nullptr) << "never masked";

    auto view = container();
    view->tnApplyPopoverShapeMask(rectangle(CGRectMake(0, 0, 200, 100)), nullptr);
    const auto before = shapeMask(*view->materialUnderlay());
    ASSERT_NE(before, nullptr);
    // One side of a point is enough to stop the update, although the other is 40. The resize alone
    // triggers it, with no call to layout, and both the mask object and its 200 × 100 frame stay.
    view->setFrameSize(CGSizeMake(1, 40));
    EXPECT_EQ(shapeMask(*view->materialUnderlay()), before);
    EXPECT_TRUE(CGRectEqualToRect(before->frame(), CGRectMake(0, 0, 200, 100))) << "left as it was";
}

TEST(TNQXMaterialContainerView, RepeatedLayoutsReuseTheMaskAndAnimateNothing)
{
    platform::testing::World world;
    auto view = container();
    auto source = sourceLayerAt(*view, CGPointMake(0, 0), CGSizeMake(200, 100));
    // As a popover resizes inside an animated change of its own.
    Transaction::begin(platform::quartz::Animation::easeInOut(300ms));
    // The first mask is made inside the open transaction, so neither its creation nor the later
    // updates may pick up the 300 ms animation.
    view->tnApplyPopoverShapeMask(rectangle(CGRectMake(0, 0, 200, 100)), source);
    const auto mask = shapeMask(*view->materialView());
    ASSERT_NE(mask, nullptr);
    for (int pass = 1; pass <= 6; ++pass) {
        view->setFrameSize(CGSizeMake(200 + pass, 100 + pass));
        view->layout();
        EXPECT_EQ(shapeMask(*view->materialView()), mask) << "the same shape layer, pass " << pass;
        // pathAction tells whether the last path change took an animation; it is read in every
        // pass because each one sets the path again for the new size.
        EXPECT_EQ(mask->pathAction(), std::nullopt) << "a jump, pass " << pass;
        EXPECT_TRUE(CGRectEqualToRect(mask->frame(), CGRectMake(0, 0, 200 + pass, 100 + pass)));
    }
    // The same change made with actions on would have animated: the record tells the two apart.
    auto control = ShapeLayer::create();
    // Must run before the commit: it shows that the surrounding transaction really would animate a
    // path, without which the empty pathAction of the mask would prove nothing.
    control->setPath(rectangle(CGRectMake(0, 0, 1, 1)));
    EXPECT_NE(control->pathAction(), std::nullopt);
    Transaction::commit();
    // Checked after the commit, so animations added only at that point would be seen too.
    EXPECT_TRUE(mask->animationKeys().empty());
}

TEST(TNQXMaterialContainerView, SharedMaskingRemovesKeepsOrCarriesTheMask)
{
    platform::testing::World world;
    // Removed takes the mask off, Kept leaves the earlier one with its old path, and Carried
    // reuses the earlier shape layer with the converted path.
    enum class Outcome { Removed, Kept, Carried };
    struct Row {
        const char* name;
        bool path;
        bool source;
        CGSize sourceSize;
        double sourceScale;
        CGSize targetSize;
        Outcome outcome;
    };
    // A side of one point already counts as too small: 80 × 1 removes the mask just as 0 × 0 does.
    // Scale 0 is another case: the size is fine, but a flattened layer cannot be converted from,
    // and then the earlier mask is kept.
    const Row rows[] = {
        {"carried", true, true, CGSizeMake(80, 40), 1, CGSizeMake(100, 60), Outcome::Carried},
        {"no path", false, true, CGSizeMake(80, 40), 1, CGSizeMake(100, 60), Outcome::Removed},
        {"no source", true, false, CGSizeMake(80, 40), 1, CGSizeMake(100, 60), Outcome::Removed},
        {"a source of zero size", true, true, CGSizeMake(0, 0), 1, CGSizeMake(100, 60), Outcome::Removed},
        {"a source a point high", true, true, CGSizeMake(80, 1), 1, CGSizeMake(100, 60), Outcome::Removed},
        {"a target of a point", true, true, CGSizeMake(80, 40), 1, CGSizeMake(1, 1), Outcome::Removed},
        {"a source folded flat: the copy fails", true, true, CGSizeMake(80, 40), 0, CGSizeMake(100, 60), Outcome::Kept},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto host = View::create(CGRectMake(0, 0, 200, 200));
        host->adoptBackingLayer();
        auto target = View::create(CGRectMake(0, 0, row.targetSize.width, row.targetSize.height));
        host->addSubview(target);
        target->adoptBackingLayer();
        auto earlier = ShapeLayer::create();
        // The corner (1, 2) differs from the converted (7, 9) and from an unconverted (0, 0), so
        // the first point tells which path the mask holds.
        earlier->setPath(rectangle(CGRectMake(1, 2, 3, 4)));
        target->layer()->setMask(earlier);
        auto source = Layer::create();
        source->setFrame(CGRectMake(7, 9, row.sourceSize.width, row.sourceSize.height));
        source->setScale(row.sourceScale);
        source->setAnchorPoint(CGPointMake(0, 0));
        // The source sits directly in the target's layer, so for the carried row the conversion is
        // only its offset: (0, 0) becomes (7, 9).
        target->layer()->addSublayer(source);

        TNQXMaterialContainerView::applyShapeMask(*target, row.path ? std::optional(rectangle(CGRectMake(0, 0, 80, 40))) : std::nullopt,
            row.source ? source : nullptr);
        const auto mask = shapeMask(*target);
        switch (row.outcome) {
        case Outcome::Removed:
            // Asks the layer itself, because shapeMask would also give null for a mask of another
            // kind.
            EXPECT_EQ(target->layer()->mask(), nullptr);
            break;
        case Outcome::Kept:
            // Checks the object and its path: the same shape layer with a changed path would not
            // count as kept.
            EXPECT_EQ(mask, earlier);
            expectPoint(firstPoint(*earlier), CGPointMake(1, 2));
            break;
        case Outcome::Carried:
            EXPECT_EQ(mask, earlier) << "the shape layer is reused";
            expectPoint(firstPoint(*mask), CGPointMake(7, 9));
            EXPECT_TRUE(CGRectEqualToRect(mask->frame(), target->layer()->bounds()));
            break;
        }
    }
}

TEST(TNQXMaterialContainerView, ClippingAnotherViewFollowsTheMaterialsOutlineOrRemovesItsMask)
{
    platform::testing::World world;
    auto view = container();
    auto glow = View::create(CGRectMake(0, 0, 200, 100));
    view->addSubview(glow);
    glow->adoptBackingLayer();
    auto earlier = ShapeLayer::create();
    glow->layer()->setMask(earlier);
    // The material has no outline yet, so the view handed in loses even a mask that was set on it
    // by someone else.
    view->tnClipToPopoverShape(*glow);
    EXPECT_EQ(glow->layer()->mask(), nullptr) << "no outline on the material: the glow's mask goes";

    auto source = sourceLayerAt(*view, CGPointMake(12, 6), CGSizeMake(150, 80));
    // Has to come before the second clip, which takes the outline the material has at the time of
    // the call.
    view->tnApplyPopoverShapeMask(rectangle(CGRectMake(0, 0, 150, 80)), source);
    view->tnClipToPopoverShape(*glow);
    auto mask = shapeMask(*glow);
    ASSERT_NE(mask, nullptr);
    // The glow covers the same rectangle as the container, so the outline lands at the source's
    // offset, as it does in the material.
    expectPoint(firstPoint(*mask), CGPointMake(12, 6));
}

TEST(TNQXMaterialContainerView, MaterialModifierWritesTheThreeWords)
{
    QXMarkupNode node;
    // The inner call runs first and writes three words; the outer one must replace them all, so
    // the modifier applied last decides.
    node = QXMarkupNodeMaterial(QXMarkupNodeMaterial(node, "thin", "withinWindow", "inactive"), "thick", "behindWindow", "followsWindow");
    EXPECT_EQ(*node.attributes.find("qxMaterial"), Value("thick"));
    EXPECT_EQ(*node.attributes.find("qxBlendingMode"), Value("behindWindow"));
    EXPECT_EQ(*node.attributes.find("qxState"), Value("followsWindow"));
}
