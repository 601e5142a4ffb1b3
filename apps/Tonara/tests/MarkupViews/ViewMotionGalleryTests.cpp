// ViewMotionGalleryTests: one picture of the transformed drawing: a view turned by 0°, 45° and 90°, one with a baked
// scale, one at half opacity in a key and a non-key window, and the frames of a rotation sweep.
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/AppKit/View.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/ObjectRuntime/MemberTable.h"
#include "platform/QuartzCore/KeyframeAnimation.h"
#include "platform/QuartzCore/Layer.h"

#include "ModifierRuntimeTesting.h"
#include "QXClassMembers.h"
#include "QXClasses.h"
#include "QXMarkupRotationDriver.h"
#include "QXMarkupScaleDriver.h"
#include "TNContentsSweep.h"
#include "TNQXTransformedDrawing.h"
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

constexpr int kTile = 64;
constexpr int kMargin = 8;

// An arrow-like card: a blue square with a red bar along its top, so that turns and scales show.
void drawCard(const View& view, DrawingContext& context)
{
    const CGSize size = view.bounds().size;
    context.setFillColor(Color::sRGB(0.2, 0.4, 0.8));
    context.beginPath();
    context.addRect(CGRectMake(0, 0, size.width, size.height));
    context.fillPath();
    context.setFillColor(Color::sRGB(0.9, 0.1, 0.1));
    context.beginPath();
    context.addRect(CGRectMake(0, 0, size.width, size.height / 4));
    context.fillPath();
}

class GalleryCardView : public QXDrawView {
public:
    GalleryCardView() : QXDrawView(CGRectMake(0, 0, 48, 48)) { }
    std::string className() const override { return "QXMotionGalleryCardView"; }
};

class ViewMotionGallery : public ViewMotionTest {
protected:
    ~ViewMotionGallery() override
    {
        resetModifierRuntimeForTesting();
        modifierCallouts() = TNQXModifierCallouts();
        ClassRegistry::unregisterClass("QXMotionGalleryCardView");
    }

    // The view as its window draws it, through its class's wrapped drawing, into a tile at `column`, `row`.
    static void drawTile(Bitmap& picture, int column, int row, const View& view)
    {
        auto tile = view.cacheDisplayInRect(view.bounds(), 1);
        platform::check(tile.ok(), "a gallery tile");
        CairoDrawingContext context(picture);
        const CGFloat inset = (kTile - view.bounds().size.width) / 2;
        context.drawImage(*tile, CGRectMake(kMargin + column * (kTile + kMargin) + inset, kMargin + row * (kTile + kMargin) + inset,
                                     view.bounds().size.width, view.bounds().size.height));
    }
};

} // namespace

TEST_F(ViewMotionGallery, TurnedScaledTranslucentViewsAndARotationSweepsFramesAreAPicture)
{
    QXDeclareClasses();
    auto card = ClassRegistry::declareClass("QXMotionGalleryCardView", "QXDrawView");
    MemberTable::define(*card, "drawRect:",
        Implementation::make<QXDrawRectMember>([](const View& view, DrawingContext& context, CGRect) { drawCard(view, context); },
            kQXRectMemberTypes));
    TNQXRegisterViewMotion();
    installQXModifierRuntime();

    auto picture = Bitmap::create(kMargin + 6 * (kTile + kMargin), kMargin + 2 * (kTile + kMargin));
    ASSERT_TRUE(picture.ok());
    {
        CairoDrawingContext backdrop(*picture);
        backdrop.setFillColor(Color::white());
        backdrop.beginPath();
        backdrop.addRect(CGRectMake(0, 0, picture->width(), picture->height()));
        backdrop.fillPath();
    }

    // Top row: 0°, 45°, 90°, a baked half scale, half opacity in the key window and in another.
    int column = 0;
    for (double degrees : {0.0, 45.0, 90.0}) {
        auto view = std::make_shared<GalleryCardView>();
        QXMarkupRotationDriver::attachIfNeededTo(*view, *QXInfo::infoWithDictionary(Value(Dictionary{{"qxRotationDegrees", degrees}})));
        drawTile(*picture, column++, 0, *view);
    }
    {
        auto view = std::make_shared<GalleryCardView>();
        QXMarkupScaleDriver::attachIfNeededTo(*view, *QXInfo::infoWithDictionary(Value(Dictionary{{"qxScale", 0.5}})));
        view->setLayer(nullptr);
        drawTile(*picture, column++, 0, *view);
    }
    auto other = shownWindow(CGRectMake(500, 100, 100, 100));
    for (bool key : {true, false}) {
        auto window = shownWindow();
        auto host = markupView<MarkupFlexHostView>({}, CGRectMake(0, 0, 200, 200));
        auto view = std::make_shared<GalleryCardView>();
        ASSERT_TRUE(view->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary{{"qxOpacity", 1.0}, {"qxInactiveOpacity", 0.5}}))).ok());
        host->addSubview(view);
        window->setContentView(host);
        (key ? window : other)->makeKeyAndOrderFront();
        TNQXApplyInactiveOpacity(*view, *view->vlInfo());
        EXPECT_DOUBLE_EQ(view->alphaValue(), key ? 1.0 : 0.5);
        // Drawn alone at its own size: the host's layout stretched it.
        view->removeFromSuperview();
        view->setFrame(CGRectMake(0, 0, 48, 48));
        drawTile(*picture, column++, 0, *view);
        window->close();
    }
    other->close();

    // Bottom row: six frames of a quarter-turn sweep, as the view's layer plays them.
    auto window = shownWindow();
    auto view = std::make_shared<GalleryCardView>();
    window->contentView()->addSubview(view);
    view->adoptBackingLayer();
    QXMarkupRotationDriver::attachIfNeededTo(*view,
        *QXInfo::infoWithDictionary(Value(Dictionary{{"qxRotationDegrees", 90}, {"qxRotationValueDriven", true}})));
    auto driver = QXMarkupRotationDriver::driverFor(*view);
    driver->valueDidUpdate(Value(false));
    driver->noteVisibleDraw();
    driver->valueDidUpdate(Value(true));
    view->displayLayer();
    auto contents = std::dynamic_pointer_cast<const platform::quartz::KeyframeAnimation>(view->layer()->animationForKey(TNContentsSweepKey));
    ASSERT_TRUE(contents);
    const auto& frames = contents->values();
    ASSERT_GE(frames.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const auto& frame = std::get<std::shared_ptr<const Bitmap>>(frames[i * (frames.size() - 1) / 5]);
        CairoDrawingContext context(*picture);
        const CGFloat inset = (kTile - 48) / 2.0;
        context.drawImage(*frame, CGRectMake(kMargin + i * (kTile + kMargin) + inset, 2 * kMargin + kTile + inset, 48, 48));
    }
    // The first frame upright, the last nearly a quarter turned: its red bar on the right.
    const auto& first = *std::get<std::shared_ptr<const Bitmap>>(frames.front());
    const auto& last = *std::get<std::shared_ptr<const Bitmap>>(frames.back());
    const int w = first.width();
    EXPECT_GT(first.pixel(w / 2, w / 12).red, 200);
    EXPECT_LT(last.pixel(w / 2, w / 12).red, 100);
    EXPECT_GT(last.pixel(w - w / 12, w / 2).red, 200);
    window->close();

    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture->writePNG(std::filesystem::path(keep) / "view-motion.png"));
    }
}
