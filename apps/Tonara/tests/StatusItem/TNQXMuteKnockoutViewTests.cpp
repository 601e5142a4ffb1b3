// TNQXMuteKnockoutViewTests: a gauge behind the mute modifier, made from markup as the application's start-up installs
// it: the mark and the cut glide in over 0.3 s when the key turns true and out when it turns false; while they show,
// the gauge (a view inside the knock-out, drawn apart from its layer) has a hole around the mark and the mark sits in
// it; at 0 the mask goes and the gauge is whole again; the mark stays out of hit testing.
#include "TNQXMuteKnockoutView.h"

#include <gtest/gtest.h>

#include <chrono>

#include "MuteMarkMarkup.h"
#include "QXBuilderRenderer.h"
#include "QXElement.h"
#include "QXFlexHostView.h"
#include "QXMarkupColor.h"
#include "QXModelBase.h"
#include "apps/Tonara/tools/ApplicationDrawing.h"
#include "apps/Tonara/tools/PictureLooks.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/Layer.h"

using platform::foundation::Value;
using platform::graphics::Bitmap;
using platform::graphics::Pixel;

namespace {

constexpr double kSide = 30;

// The smallest model the modifier can bind to: one key, read through a closure each time, so the
// views get the present value and not a copy from construction.
class MuteModel : public QXModelBase {
public:
    MuteModel()
    {
        registerKey("muted", [this] { return platform::observation::AnyValue(Value(muted)); });
    }
    // The field changes before the announcement, because whoever is told reads the key again and
    // must find the new value.
    void setMuted(bool value)
    {
        muted = value;
        modelChanged();
    }
    bool muted = false;
};

// Builds the modifier around a plain blue gauge and shows it over white, so gauge, hole and mark
// can be told apart by colour.
class MuteKnockout : public ::testing::Test {
protected:
    MuteKnockout()
    {
        tools::installApplicationDrawing();
        const QXMarkupNode gauge
            = QXMarkupNode::drawView().selectableBackground(QXMarkupColor::hex(0x0000FF), std::nullopt, 0).size(kSide, kSide);
        auto made = QXBuilderRenderer::viewFromMarkup(Value(muteKnockoutOverlay(gauge, "muted").compileInfo()));
        EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().message);
        overlay = made.ok() ? std::dynamic_pointer_cast<QXView>(made.value()) : nullptr;
        // Leaves knockout and mark null when the markup cannot be built. The tests assert both
        // pointers before using them.
        if (!overlay)
            return;
        host->vlSetChildren(QXChildren {overlay}, false);
        host->setFrame(CGRectMake(0, 0, kSide, kSide));
        window->setContentView(host);
        vlAttachViewsToModel(*overlay, model);
        // Forces a full layout now that the frame and the model are set, so the views have their
        // sizes before the first picture.
        host->vlFlexLayout()->forceMarkNeedsLayout();
        host->vlLayoutFlexNow();
        world.runUntilIdle();
        // Sorts the views by type. The plain pointers stay valid because the fixture holds the
        // overlay that contains them.
        vlForViewAndSubviews(*overlay, [&](platform::appkit::View& view) {
            if (auto* found = dynamic_cast<TNQXMuteKnockoutView*>(&view))
                knockout = found;
            else if (auto* mark = dynamic_cast<TNQXMuteMarkView*>(&view))
                this->mark = mark;
        });
    }

    // The window as a display cycle composes it, over white.
    Bitmap picture()
    {
        tools::displayMarkedLayers(*host);
        return platform::appkit::pictureOfWindow(*window, platform::graphics::Color {1, 1, 1, 1});
    }
    // Pure blue passes here and white passes below. A blend of the two, as on a smoothed edge, can
    // fail both tests.
    static bool isGauge(Pixel p) { return p.blue > 200 && p.red < 60 && p.green < 60; }
    static bool isBackdrop(Pixel p) { return p.red > 200 && p.green > 200 && p.blue > 200; }
    // A view that has no glide recorded yet counts as 0, the same as one that has glided back.
    double shown(QXView& view) const { return view.vlHelper().glideValueForPainterKey("qxForePainter").value_or(0); }
    // Longer than the 0.3 s glide, so the value has reached its end afterwards.
    void settle() { world.advance(std::chrono::milliseconds(400)); }

    platform::testing::World world;
    const std::shared_ptr<MuteModel> model = std::make_shared<MuteModel>();
    const std::shared_ptr<platform::appkit::Window> window
        = platform::appkit::Window::create(CGRectMake(0, 0, kSide, kSide), platform::appkit::kWindowStyleMaskBorderless);
    const std::shared_ptr<QXFlexHostView> host = std::make_shared<QXFlexHostView>();
    std::shared_ptr<QXView> overlay;
    TNQXMuteKnockoutView* knockout = nullptr;
    TNQXMuteMarkView* mark = nullptr;
};

} // namespace

// Mark and cut are two views with a glide of their own, so both are checked at each end; if they
// drifted apart, the mark would stand without its hole.
TEST_F(MuteKnockout, TheMarkAndTheCutGlideInWithTheKeyAndOutAgain)
{
    ASSERT_TRUE(knockout && mark) << "the modifier makes a knock-out around the gauge and a mark over it";
    EXPECT_EQ(shown(*knockout), 0);
    model->setMuted(true);
    // The model's change is delivered first and starts the glide; time moves on after that.
    world.runUntilIdle();
    world.advance(std::chrono::milliseconds(150));
    // 150 ms is half of the glide. The wide range from 0.2 to 0.8 leaves room for an eased curve.
    EXPECT_GT(shown(*mark), 0.2);
    EXPECT_LT(shown(*mark), 0.8) << "halfway through its 0.3 s";
    settle();
    EXPECT_EQ(shown(*mark), 1);
    EXPECT_EQ(shown(*knockout), 1);
    model->setMuted(false);
    world.runUntilIdle();
    settle();
    EXPECT_EQ(shown(*mark), 0);
    EXPECT_EQ(shown(*knockout), 0);
}

TEST_F(MuteKnockout, WhileMutedTheGaugeHasAHoleAroundTheMarkAndIsWholeAgainAfter)
{
    ASSERT_TRUE(knockout && mark);
    const int centre = int(kSide / 2);
    // Pictures are taken before the mask is inspected, since drawing is what brings the mask up to
    // date.
    const Bitmap whole = picture();
    ASSERT_TRUE(isGauge(whole.pixel(centre, centre))) << "unmuted, the gauge is drawn where the mark will be";
    EXPECT_FALSE(knockout->maskLayer());

    model->setMuted(true);
    world.runUntilIdle();
    settle();
    const Bitmap muted = picture();
    ASSERT_TRUE(knockout->maskLayer()) << "a mask while the mark shows";
    EXPECT_EQ(knockout->layer()->mask(), knockout->maskLayer());
    EXPECT_EQ(knockout->maskValue(), 1.0);
    EXPECT_TRUE(isGauge(muted.pixel(1, 1))) << "the gauge away from the mark";
    // Across the middle from the left edge: the gauge, then the cut down to the backdrop, then the mark's ink.
    int firstCut = -1, firstInk = -1;
    // Walks the middle row from the left edge to the centre and notes the first pixel of each
    // kind. A kind that is not found stays at -1 and fails the comparisons below.
    for (int x = 0; x <= centre; ++x) {
        const Pixel p = muted.pixel(x, centre);
        if (firstCut < 0 && isBackdrop(p))
            firstCut = x;
        if (firstInk < 0 && !isGauge(p) && !isBackdrop(p))
            firstInk = x;
    }
    EXPECT_GT(firstCut, 0) << "the widened mark is cut out of the gauge down to the backdrop";
    EXPECT_GT(firstInk, firstCut) << "the mark itself sits inside the cut";
    // Neither blue nor white, so the pixel must be the mark's own ink.
    EXPECT_FALSE(isGauge(muted.pixel(centre, centre)) || isBackdrop(muted.pixel(centre, centre))) << "the mark's ink at its centre";

    model->setMuted(false);
    world.runUntilIdle();
    settle();
    const Bitmap after = picture();
    EXPECT_FALSE(knockout->maskLayer()) << "at 0 the mask goes";
    EXPECT_FALSE(knockout->layer()->mask());
    // The whole half row is checked, as a mask left behind could still cut a part away from the
    // centre.
    for (int x = 0; x <= centre; ++x)
        EXPECT_TRUE(isGauge(after.pixel(x, centre))) << x;
}

TEST_F(MuteKnockout, TheMarkIsFifteenPointsSquareAndOutOfHitTesting)
{
    ASSERT_TRUE(knockout && mark);
    EXPECT_EQ(mark->frame().size.width, 15);
    EXPECT_EQ(mark->frame().size.height, 15);
    EXPECT_EQ(mark->vlHelper().denyHitTest(), 2);
    // The mark is centred and spans 7.5 to 22.5 points, so this point at 15 lies well inside it.
    const CGPoint centre = CGPointMake(kSide / 2, kSide / 2);
    const auto hit = host->hitTest(centre);
    // The cast brings both pointers to the same base type before the addresses are compared.
    EXPECT_NE(hit.get(), static_cast<platform::appkit::View*>(mark)) << "a click on the mark reaches what lies below";
}
