// What a person sees of the parametric equaliser's popover: attached below the control that opened it, with its
// pointer, and torn off into a free window with its pin button; the header, the plot of the bands and the list of
// presets in both, drawn as the windows are drawn on screen.
#include "NodesTestSupport.h"

#include "PXEditableLabel.h"
#include "PXHeaderButton.h"
#include "PXParametricEqualizerNode.h"
#include "PXPopover.h"
#include "PXPopoverModel.h"
#include "QXView.h"

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"

#include <cstdlib>
#include <filesystem>

using platform::appkit::View;
using platform::appkit::Window;
using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::Pixel;

namespace {

// The host window, the bitmap and the drawn area share this size, so one point is one pixel. The
// control reaches up to y 594 and has to stay below the height.
constexpr int kWidth = 760;
constexpr int kHeight = 620;
const Color kDesktop = Color::sRGB(0.23, 0.27, 0.33);

class Painted : public View {
public:
    Painted(CGRect frame, Color colour) : View(frame), m_colour(colour) { }
    void drawRect(platform::graphics::DrawingContext& context, CGRect) const override
    {
        context.setFillColor(m_colour);
        context.beginPath();
        // The rounding leaves the outermost corners unpainted, so a sample of the desktop has to
        // keep clear of them, as (30, 30) does.
        context.addRoundedRect(bounds(), 5);
        context.fillPath();
    }

private:
    Color m_colour;
};

bool near(Pixel pixel, Color colour)
{
    // Colours run from 0 to 1 and pixels from 0 to 255, so the value is scaled and rounded: 0.23
    // becomes int(58.65 + 0.5) = 59, and reds from 55 to 63 pass. Alpha is not compared.
    auto channel = [](double value) { return int(value * 255 + 0.5); };
    return std::abs(pixel.red - channel(colour.red)) <= 4 && std::abs(pixel.green - channel(colour.green)) <= 4
        && std::abs(pixel.blue - channel(colour.blue)) <= 4;
}

// hang() sets the scene, draw() renders it and at() and drawnOver() sample the picture. hang() has
// to run first, as it fills the pointers below. A failed ASSERT inside it returns from hang()
// alone, so the test checks `popover` again before going on.
class NodePopoverPictureTest : public NodesTest {
protected:
    void TearDown() override
    {
        // Either pointer is null when hang() stopped early. The popover closes before the host,
        // whose child window it is.
        if (popover)
            popover->close();
        if (host)
            host->close();
        world.runUntilIdle();
        NodesTest::TearDown();
    }

    // The equaliser with three bands, its popover hanging below a control near the top of a desktop window.
    void hang()
    {
        eq = makeNode<PXParametricEqualizerNode>("com.velmora.ParametricEQ");
        ASSERT_TRUE(eq);
        eq->setNickname(std::string("Speech EQ"));
        // Tops the bands up to three, however many the node starts with. If addBand() fails, the
        // ASSERT leaves hang(), so the loop cannot run forever.
        while (eq->bandModels().size() < 3)
            ASSERT_TRUE(eq->addBand());
        const struct {
            int type;
            float hertz, gain;
        } bands[] = {{6, 90, -5}, {0, 1200, 4}, {7, 9000, 6}};
        for (size_t i = 0; i < 3; ++i) {
            eq->bandModels()[i]->setBandType(bands[i].type);
            eq->bandModels()[i]->setFrequency(bands[i].hertz);
            eq->bandModels()[i]->setGain(bands[i].gain);
            eq->bandModels()[i]->setIsEnabled(true);
            // Announced last, when all four values of the band are in place.
            eq->bandModels()[i]->modelChanged();
        }
        eq->setPopoverConfiguration(std::make_shared<PXPopoverConfiguration>(true, true, true));
        popover = eq->popover();
        ASSERT_TRUE(popover);
        // Without a border and with its origin at (0, 0), a point in the content view is the same
        // point on screen. That is why the control's lower edge, 570, can be compared with the
        // popover's frame later.
        host = Window::create(CGRectMake(0, 0, kWidth, kHeight), platform::appkit::kWindowStyleMaskBorderless);
        host->contentView()->addSubview(std::make_shared<Painted>(CGRectMake(0, 0, kWidth, kHeight), kDesktop));
        target = std::make_shared<Painted>(CGRectMake(350, 570, 60, 24), Color::sRGB(0.85, 0.85, 0.88));
        host->contentView()->addSubview(target);
        host->orderFront();
        // Pointer, margins and target are set before frameForContentSize() is asked, so the frame
        // is worked out with them in place.
        popover->setPointerLength(10);
        popover->setMargins({12, 12, 12, 12});
        popover->setTargetView(target, target->bounds());
        popover->applyFrame(popover->frameForContentSize(kBody), false);
        // The host fills the whole picture, so the popover has to be ordered above it to be seen.
        host->addChildWindow(popover, platform::appkit::WindowOrderingMode::Above);
        popover->show();
        popover->vlUpdate();
    }

    Bitmap draw() const
    {
        auto bitmap = Bitmap::create(kWidth, kHeight);
        // ASSERT cannot be used here, as it needs a function returning void.
        platform::check(bitmap.ok(), "bitmap");
        platform::graphics::CairoDrawingContext context(*bitmap);
        platform::appkit::drawWindows(context, CGRectMake(0, 0, kWidth, kHeight));
        return std::move(bitmap).value();
    }

    // A screen point (y upwards) of the picture.
    static Pixel at(const Bitmap& picture, CGPoint point) { return picture.pixel(int(point.x), int(kHeight - point.y)); }

    // How many pixels inside the view's place on screen differ from `colour`.
    static int drawnOver(const Bitmap& picture, const View& view, Color colour)
    {
        // Converting to a null view gives window coordinates; the window then turns them into the
        // screen points that at() takes.
        const CGRect inWindow = view.convertRectToView(view.bounds(), nullptr);
        const CGRect onScreen = view.window()->convertRectToScreen(inWindow);
        int count = 0;
        // The half point samples pixel centres: a view from x 10 to 13 is read at 10.5, 11.5 and
        // 12.5. It also keeps the flip in at() off the border between two rows: y 100.5 gives
        // int(519.5), row 519. Nothing is clipped, so the view must lie within the picture.
        for (CGFloat x = CGRectGetMinX(onScreen) + 0.5; x < CGRectGetMaxX(onScreen); ++x)
            for (CGFloat y = CGRectGetMinY(onScreen) + 0.5; y < CGRectGetMaxY(onScreen); ++y)
                count += !near(at(picture, CGPointMake(x, y)), colour);
        return count;
    }

    static std::shared_ptr<PXHeaderButton> button(const PXPopover& popover, const std::string& name)
    {
        // Looks only among the stacked header views. The result is null when no view has the name,
        // or when the one that has it is not a header button.
        for (const auto& view : popover.stackedHeaderViews())
            if (view->vlName() == name)
                return std::dynamic_pointer_cast<PXHeaderButton>(view);
        return nullptr;
    }

    void keep(const Bitmap& picture, const std::string& file) const
    {
        // The temporary copy is written even when no folder is given, so writing the PNG is
        // checked on every run.
        ASSERT_TRUE(picture.writePNG(std::filesystem::path(::testing::TempDir()) / file));
        // With the variable set, a second copy stays in that folder for a person to look at;
        // otherwise nothing is left behind.
        if (const char* folder = std::getenv("TONARA_PICTURE_DIR")) {
            ASSERT_TRUE(picture.writePNG(std::filesystem::path(folder) / file));
        }
        std::filesystem::remove(std::filesystem::path(::testing::TempDir()) / file);
    }

    static constexpr CGSize kBody {576, 422};
    std::shared_ptr<PXParametricEqualizerNode> eq;
    std::shared_ptr<PXPopover> popover;
    std::shared_ptr<Window> host;
    std::shared_ptr<View> target;
};

TEST_F(NodePopoverPictureTest, TheEqualisersPopoverAttachedBelowItsControlAndTornOff)
{
    hang();
    ASSERT_TRUE(popover);
    // This has to equal the popover's background, 242, 242, 247, because drawnOver() counts
    // whatever differs from it.
    const Color body = Color::sRGB(0xF2 / 255.0, 0xF2 / 255.0, 0xF7 / 255.0);
    auto plot = vlSubviewWithName(*popover->qxContentView(), "bandPlot");
    auto title = std::dynamic_pointer_cast<PXEditableLabel>(vlSubviewWithName(*popover->qxContentView(), "title"));
    auto presets = vlSubviewWithName(*popover->qxContentView(), "preset.0");
    ASSERT_TRUE(plot && title && presets);
    EXPECT_EQ(title->textField()->stringValue(), "Speech EQ");
    EXPECT_EQ(popover->state(), QXPopover::kStateAttached);
    EXPECT_LT(CGRectGetMaxY(popover->bodyForFrame(popover->frame())), 570) << "below its control";

    const Bitmap attached = draw();
    const CGRect bodyRect = popover->bodyForFrame(popover->frame());
    EXPECT_TRUE(near(at(attached, CGPointMake(CGRectGetMinX(bodyRect) + 20, CGRectGetMaxY(bodyRect) - 30)), body))
        << "the popover's own colour around its header";
    // The bounds of 40 are low on purpose of the count: a blank button gives about 0, while the
    // exact shape of what is drawn stays free.
    EXPECT_GT(drawnOver(attached, *button(*popover, "closeBtn"), body), 40) << "the close button drawn";
    EXPECT_GT(drawnOver(attached, *button(*popover, "detachBtn"), body), 40) << "the detach button drawn";
    EXPECT_TRUE(button(*popover, "pinBtn")->isHidden()) << "no pin while attached";
    EXPECT_GT(drawnOver(attached, *title->textField(), body), 40) << "the name drawn";
    // The list has a white ground, so it is counted against white. Against the body colour the
    // empty list would count too, since 255 and 242 are further apart than the 4 allowed.
    EXPECT_GT(drawnOver(attached, *presets, Color::white()), 40) << "the first preset's name drawn on the list";
    // The curve of the bands crosses the plot.
    const int curve = drawnOver(attached, *plot, body);
    EXPECT_GT(curve, 500);
    EXPECT_TRUE(near(at(attached, CGPointMake(30, 30)), kDesktop)) << "the desktop around it";
    keep(attached, "equaliser-popover-attached.png");

    // Torn off by a drag: a free window away from the control, the pin showing.
    popover->windowWillDrag(*popover);
    // 90 points right and 60 down. The views measured afterwards must still lie inside the
    // picture.
    popover->setFrameOrigin(CGPointMake(popover->frame().origin.x + 90, popover->frame().origin.y - 60));
    popover->windowDragged(*popover, true);
    ASSERT_EQ(popover->state(), QXPopover::kStateTornOff);
    const Bitmap tornOff = draw();
    EXPECT_FALSE(button(*popover, "pinBtn")->isHidden());
    EXPECT_GT(drawnOver(tornOff, *button(*popover, "pinBtn"), body), 40) << "the pin drawn";
    // Integer division allows about 5 percent: a curve of 2000 pixels may differ by 100.
    EXPECT_NEAR(drawnOver(tornOff, *plot, body), curve, curve / 20) << "the same plot, moved with the window";
    keep(tornOff, "equaliser-popover-torn-off.png");
}

} // namespace
