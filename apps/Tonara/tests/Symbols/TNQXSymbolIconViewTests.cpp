// The symbol icon view: a render only for a new request, old pictures kept or dropped, late results dropped,
// the idle and counted trims, all on the virtual clock; and the painters that draw a symbol by its name.
#include <gtest/gtest.h>

#include "QXClasses.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "TNQXConfiguredSymbolPainter.h"
#include "TNQXDynamicSymbolPainter.h"
#include "TNQXSymbolIconView.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/Layer.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;
using namespace std::chrono_literals;

namespace {

// The symbol name is left empty because the view passes its own value as the name when it draws.
// The red tint is what a later test looks for in the picture.
Dictionary painterInfo()
{
    return Dictionary {{"nsClass", Value(QXClass("TNQXDynamicSymbolPainter"))}, {"qxSymbolName", ""}, {"qxFontSize", 20},
        {"qxFontWeight", "regular"}, {"qxTintColor", "#FF0000"}};
}

// Builds a view through its info, as markup would, outside any window. It renders nothing by
// itself here: the test calls `updateLayer` and then runs the world.
std::shared_ptr<TNQXSymbolIconView> iconView(const std::string& symbol, CGRect frame = CGRectMake(0, 0, 30, 30))
{
    TNQXRegisterSymbolIconClasses();
    Dictionary info {{"nsClass", Value(QXClass("TNQXSymbolIconView"))}, {"qxForePainter", Value(painterInfo())}};
    auto view = vlObjectFromInfo<TNQXSymbolIconView>(QXInfo::infoWithDictionary(Value(std::move(info))), "TNQXSymbolIconView").value();
    view->setFrame(frame);
    (void)view->vlSetViewValue(Value(symbol));
    return view;
}

// The render counts are shared by the whole process, so a test compares them with the value at its
// start instead of expecting absolute numbers.
struct IconView : ::testing::Test {
    platform::testing::World world;
    const int64_t rendersBefore = TNQXSymbolIconView::renderCounts().renders;
    int64_t rendersSince() const { return TNQXSymbolIconView::renderCounts().renders - rendersBefore; }
    ~IconView() override
    {
        // Waits for renders already queued, then runs their deliveries on the main queue while
        // `world` is still alive. In the other order a delivery could be queued after the main
        // queue was emptied and reach the next test.
        TNQXSymbolIconView::renderQueue()->sync([] { });
        world.runUntilIdle();
    }
};

} // namespace

TEST_F(IconView, NothingToDrawQueuesNoRender)
{
    struct Case {
        const char* name;
        std::string symbol;
        CGRect frame;
    };
    // An empty width, an empty height and an empty name each suffice on their own; the other
    // values of each case would be drawable.
    for (const Case& each : {Case {"no width", "star.fill", CGRectMake(0, 0, 0, 30)}, Case {"no height", "star.fill", CGRectMake(0, 0, 30, 0)},
             Case {"no name", "", CGRectMake(0, 0, 30, 30)}}) {
        SCOPED_TRACE(each.name);
        auto view = iconView(each.symbol, each.frame);
        view->updateLayer();
        EXPECT_FALSE(view->pending());
        world.runUntilIdle();
        EXPECT_EQ(view->layer()->contents(), nullptr);
    }
    EXPECT_EQ(rendersSince(), 0);
}

TEST_F(IconView, TwoUnchangedUpdatesRenderOnceAndThePictureArrivesOnTheMainQueue)
{
    auto view = iconView("star.fill");
    view->layer()->setContentsScale(2);
    view->updateLayer();
    // The first request is still pending, so the second update finds the same request under way
    // and must not queue another.
    view->updateLayer();
    ASSERT_TRUE(view->pending());
    EXPECT_EQ(view->layer()->contents(), nullptr);
    world.runUntilIdle();
    EXPECT_EQ(rendersSince(), 1);
    EXPECT_FALSE(view->pending());
    ASSERT_TRUE(view->shown());
    EXPECT_EQ(view->shown()->scale, 2) << "outside a window: the layer's scale";
    EXPECT_EQ(view->shown()->colorSpace, platform::graphics::ColorSpace::SRGB);
    ASSERT_NE(view->layer()->contents(), nullptr);
    // 30 points at scale 2 make 60 pixels, so pixel 30, 30 below is the middle of the star.
    EXPECT_EQ(view->layer()->contents()->width(), 60);
    EXPECT_EQ(view->layer()->contentsScale(), 2);
    // Tinted red where the star is.
    const auto centre = view->layer()->contents()->pixel(30, 30);
    EXPECT_GT(centre.alpha, 200);
    EXPECT_GT(centre.red, 200);
    EXPECT_LT(centre.green, 50);
    // This time the request is compared with the picture shown, not with a pending one.
    view->updateLayer();
    world.runUntilIdle();
    EXPECT_EQ(rendersSince(), 1) << "the shown request again: nothing rendered";
}

TEST_F(IconView, ANewSizeKeepsTheOldPictureUntilTheNewOneAndANewNameEmptiesAtOnce)
{
    auto view = iconView("star.fill");
    view->updateLayer();
    world.runUntilIdle();
    const auto first = view->layer()->contents();
    ASSERT_NE(first, nullptr);

    // Only the size changes, so the old picture still shows the right symbol and may stay. A new
    // name further down makes it the wrong symbol, so it has to go at once.
    view->setFrame(CGRectMake(0, 0, 40, 40));
    view->updateLayer();
    EXPECT_EQ(view->layer()->contents(), first) << "no blink while the new size renders";
    world.runUntilIdle();
    ASSERT_NE(view->layer()->contents(), first);
    // The layer's scale was not changed here, so 40 points give 40 pixels.
    EXPECT_EQ(view->layer()->contents()->width(), 40);

    (void)view->vlSetViewValue(Value("pencil"));
    view->updateLayer();
    EXPECT_EQ(view->layer()->contents(), nullptr);
    EXPECT_FALSE(view->shown());
    world.runUntilIdle();
    EXPECT_EQ(view->shown()->name, "pencil");
}

TEST_F(IconView, AResultThatArrivesAfterTheRequestChangedIsDropped)
{
    auto view = iconView("star.fill");
    view->updateLayer();
    // The star's render finishes; its delivery waits on the main queue.
    TNQXSymbolIconView::renderQueue()->sync([] { });
    (void)view->vlSetViewValue(Value("pencil"));
    // Replaces the request while the star's finished picture is waiting. When the main queue runs,
    // that delivery no longer matches what is wanted.
    view->updateLayer();
    world.runUntilIdle();
    ASSERT_TRUE(view->shown());
    EXPECT_EQ(view->shown()->name, "pencil");
    EXPECT_FALSE(view->pending());
}

TEST_F(IconView, HidingOrLeavingTheWindowEmptiesAndComingBackRendersAgain)
{
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 100, 100));
    auto view = iconView("star.fill");
    window->contentView()->addSubview(view);
    EXPECT_TRUE(view->needsDisplay());
    view->updateLayer();
    world.runUntilIdle();
    EXPECT_EQ(view->shown()->scale, window->backingScaleFactor()) << "in a window: the window's scale";
    ASSERT_NE(view->layer()->contents(), nullptr);

    view->setHidden(true);
    EXPECT_EQ(view->layer()->contents(), nullptr);
    EXPECT_FALSE(view->shown());
    // Cleared by hand, so that the check after unhiding shows that unhiding itself asks for
    // display.
    view->setNeedsDisplay(false);
    view->setHidden(false);
    EXPECT_TRUE(view->needsDisplay());
    view->updateLayer();
    world.runUntilIdle();
    ASSERT_NE(view->layer()->contents(), nullptr);

    view->removeFromSuperview();
    EXPECT_EQ(view->layer()->contents(), nullptr);
    EXPECT_FALSE(view->shown());
    // One render on entering the window and one after unhiding; hiding and leaving add none.
    EXPECT_EQ(rendersSince(), 2);
}

TEST_F(IconView, TheCachesAreTrimmedAfterEveryHundredAndFiftyRendersAndASecondAfterTheLast)
{
    auto view = iconView("star.fill");
    auto counts = [] { return TNQXSymbolIconView::renderCounts(); };
    // The layer displays once by itself (and so renders); its idle trim then starts the count afresh.
    world.advance(2s);
    // Baselines, since earlier tests in the same process have also rendered and trimmed.
    const int64_t trims = counts().trims;
    const int before = counts().sinceTrim;
    // Renders just as many as are missing to the limit. The names alternate, starting with one
    // that is not on show, so each update is a new request; running the world each time lets it
    // finish before the next replaces it.
    for (int i = 0; i < TNQXSymbolIconView::kRendersPerTrim - before; ++i) {
        (void)view->vlSetViewValue(Value(i % 2 ? "star.fill" : "pencil"));
        view->updateLayer();
        world.runUntilIdle();
    }
    EXPECT_EQ(counts().trims, trims + 1) << "the hundred and fiftieth render trims at once";
    EXPECT_EQ(counts().sinceTrim, 0);
    // The count was already set back by the trim in the loop, so the idle timer finds nothing to
    // do.
    world.advance(1s);
    EXPECT_EQ(counts().trims, trims + 1) << "nothing rendered since: the idle trim does nothing";

    (void)view->vlSetViewValue(Value("checkmark"));
    view->updateLayer();
    world.runUntilIdle();
    EXPECT_EQ(counts().sinceTrim, 1);
    // One millisecond short of the second, so the trim must not have come; the next step lands
    // exactly on it.
    world.advance(999ms);
    EXPECT_EQ(counts().trims, trims + 1);
    world.advance(1ms);
    EXPECT_EQ(counts().trims, trims + 2) << "a second after the last delivery";
    EXPECT_EQ(counts().sinceTrim, 0);
}

TEST(SymbolPainters, TheConfiguredPainterReadsItsSizeAndTheDynamicOneDrawsOnlyNames)
{
    TNQXRegisterSymbolIconClasses();
    // `painterForKey` reads a painter from inside another info, so the painter's info is wrapped
    // under a key first.
    auto holder = QXInfo::infoWithDictionary(Value(Dictionary {{"painter", Value(painterInfo())}}));
    auto made = QXPainter::painterForKey(*holder, "painter");
    ASSERT_TRUE(made.ok());
    auto painter = std::dynamic_pointer_cast<TNQXDynamicSymbolPainter>(made.value());
    ASSERT_NE(painter, nullptr);
    EXPECT_EQ(painter->symbolConfiguration.pointSize, 20);
    // The copy must carry the configuration along, or a copied painter would draw at another size.
    EXPECT_EQ(std::dynamic_pointer_cast<TNQXConfiguredSymbolPainter>(painter->copy())->symbolConfiguration.pointSize, 20);

    // Draws into a new bitmap made current for the length of the call and counts the pixels that
    // are not fully transparent, so ink from one value cannot show up in the next count.
    auto inkOf = [&](const std::optional<Value>& value) {
        auto bitmap = platform::graphics::Bitmap::create(40, 40).value();
        platform::graphics::GraphicsContext::Scope scope(platform::graphics::GraphicsContext::withBitmap(bitmap, 1));
        painter->drawInRect(CGRectMake(0, 0, 40, 40), value);
        int inked = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                inked += bitmap.pixel(x, y).alpha > 0;
        return inked;
    };
    // No value, a number, an empty name and an unknown name: none may draw or leave an image
    // behind. They come before the valid name because that one fills the cache.
    for (const auto& value : {std::optional<Value>(), std::optional(Value(3)), std::optional(Value("")), std::optional(Value("no.such.symbol"))}) {
        EXPECT_EQ(inkOf(value), 0);
        EXPECT_EQ(painter->cachedImage(), nullptr);
    }
    EXPECT_GT(inkOf(Value("star.fill")), 50);
    ASSERT_NE(painter->cachedImage(), nullptr);
    // Holds on to the first image, so the comparison after the second draw tells a kept image from
    // a new one.
    const auto kept = painter->cachedImage();
    (void)inkOf(Value("star.fill"));
    EXPECT_EQ(painter->cachedImage(), kept) << "the same name keeps its image";
}
