// SmallWidgetsGalleryTests: one picture of the small widgets at 1× and 2×: the spinner's eight steps, the four
// battery symbols, a template image in two tints fitted into three boxes, and a dimmed container; pixels probed.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "platform/AppKit/SymbolImage.h"
#include "platform/CoreGraphics/Image.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/AnyValue.h"

#include "QXDrawView.h"
#include "QXElement.h"
#include "QXModelBase.h"
#include "QXSharedBatteryIconHostView.h"
#include "SmallWidgetsTesting.h"
#include "TNQXDisabledOpacityView.h"
#include "TNQXSpinnerView.h"

using namespace smallwidgets;
using namespace std::chrono_literals;
using platform::appkit::SymbolImage;
using platform::graphics::Bitmap;
using platform::graphics::CairoDrawingContext;
using platform::graphics::Color;
using platform::graphics::CompositeOperation;
using platform::graphics::DrawingContext;
using platform::graphics::Image;

namespace {

constexpr int kCell = 44;     // points a cell, at 1×
constexpr int kMargin = 6;
constexpr int kColumns = 8;
constexpr int kRows = 4;

class Level : public QXModelBase {
public:
    explicit Level(double level) : value(level) { registerKey("level", [this] { return platform::observation::AnyValue(value); }); }
    double value;
};

// A template picture 16 × 8: a bar with a notch, so the fit shows.
std::shared_ptr<const SymbolImage> templateArt()
{
    auto image = Image::drawn(CGSizeMake(16, 8), true, [](DrawingContext& context, CGRect) {
        context.setFillColor(Color::black());
        context.beginPath();
        context.addRect(CGRectMake(0, 0, 16, 8));
        context.addRect(CGRectMake(6, 0, 4, 3));
        context.fillPath(platform::graphics::FillRule::EvenOdd);
        return true;
    });
    platform::check(image.ok(), "the template art");
    image->setTemplate(true);
    return SymbolImage::plain(*image);
}

// A view drawing `image` through the template painter in `tint`.
std::shared_ptr<QXDrawView> templateView(const std::shared_ptr<const SymbolImage>& image, const char* tint, CGSize box)
{
    Dictionary painter{{"nsClass", Value(QXClass("TNQXTemplateImagePainter"))}, {"qxTintColor", Value(Dictionary{{"qxHexColor", tint}})}};
    // Framed, so the box it is fitted into shows.
    Dictionary frame{{"qxFrameColor", "#C8C8C8"}, {"qxStrokeWidth", 1}};
    auto view = makeWidget<QXDrawView>("QXDrawView", Dictionary{{"qxForePainter", Value(painter)}, {"qxBackPainter", Value(frame)}},
        CGRectMake(0, 0, box.width, box.height));
    view->vlFlexLayout()->layoutInBounds(CGRectMake(0, 0, box.width, box.height));
    view->vlSetViewValue(imageValue(image));
    return view;
}

class Gallery {
public:
    Gallery() { fill(picture, Color::white()); }
    // `tile` at cell (column, row) of the section for `scale` (1× on top, 2× below it, twice the size).
    void place(const Bitmap& tile, double scale, int column, int row, double opacity = 1)
    {
        CairoDrawingContext context(picture);
        const double top = scale == 1 ? 0 : kMargin + kRows * (kCell + kMargin);
        const double x = scale * (kMargin + column * (kCell + kMargin));
        const double y = top + scale * (kMargin + row * (kCell + kMargin));
        context.drawImage(tile, CGRectMake(x, y, tile.width(), tile.height()), CompositeOperation::SourceOver, opacity);
    }
    // 1× on top, 2× below, each with its margins.
    Bitmap picture = made(2 * (kMargin + kColumns * (kCell + kMargin)), 3 * (kMargin + kRows * (kCell + kMargin)));

private:
    static Bitmap made(int width, int height)
    {
        auto bitmap = Bitmap::create(width, height);
        platform::check(bitmap.ok(), "the gallery");
        return std::move(*bitmap);
    }
};

Bitmap tileOf(const platform::appkit::View& view, double scale)
{
    auto tile = view.cacheDisplayInRect(view.bounds(), scale);
    platform::check(tile.ok(), "a gallery tile");
    return std::move(*tile);
}

// Pixels of `tile` along row `y` whose alpha passes half.
int inkedAlong(const Bitmap& tile, int y)
{
    int inked = 0;
    for (int x = 0; x < tile.width(); ++x)
        inked += tile.pixel(x, y).alpha > 128;
    return inked;
}

} // namespace

TEST(SmallWidgetsGallery, SpinnerStepsBatteriesFittedTemplatesAndADimmedContainerAreAPicture)
{
    platform::testing::World world;
    Gallery gallery;
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const int s = int(scale);

        // Row 0: the spinner's eight steps, 40 × 40 so the spokes show.
        auto window = windowAtScale(scale);
        auto spinner = makeWidget<TNQXSpinnerView>("TNQXSpinnerView",
            Dictionary{{"qxSpinnerColor", Value(Dictionary{{"qxHexColor", "#202020"}})}}, CGRectMake(0, 0, 40, 40));
        window->contentView()->addSubview(spinner);
        spinner->vlSetViewValue(Value(true));
        std::vector<Bitmap> steps;
        for (int step = 0; step < TNQXSpinnerView::kSteps; ++step) {
            ASSERT_EQ(spinner->step(), step);
            steps.push_back(tileOf(*spinner, scale));
            gallery.place(steps.back(), scale, step, 0);
            world.advance(100ms);
        }
        // The opaque spoke points right at step 0 and down (the view is flipped) at step 2, 16 to 19 points out.
        const int out = int(37.5 * s), centre = 20 * s;
        EXPECT_GT(steps[0].pixel(out, centre).alpha, 150);
        EXPECT_LT(steps[2].pixel(out, centre).alpha, 100) << "a quarter turn on, that spoke is faint";
        EXPECT_GT(steps[2].pixel(centre, out).alpha, 150);
        EXPECT_EQ(steps[0].pixel(centre, centre).alpha, 0) << "nothing at the centre";
        spinner->removeFromSuperview();
        window->close();

        // Row 1: the battery symbols for levels of a quarter to a whole.
        std::vector<int> inked;
        int column = 0;
        for (double level : {0.25, 0.5, 0.75, 1.0}) {
            auto icon = makeWidget<QXSharedBatteryIconHostView>("QXSharedBatteryIconHostView",
                Dictionary{{"qxBatteryLevelKey", "level"}}, CGRectMake(0, 0, 40, 20));
            icon->vlHelper().setModel(std::make_shared<Level>(level));
            const Bitmap tile = tileOf(*icon, scale);
            inked.push_back(inkedAlong(tile, 10 * s));
            gallery.place(tile, scale, column++, 1);
        }
        for (size_t i = 1; i < inked.size(); ++i)
            EXPECT_GT(inked[i], inked[i - 1]) << "a fuller bar at level " << (i + 1) * 0.25;

        // Row 2: one template picture in two tints, fitted into three boxes.
        const auto art = templateArt();
        column = 0;
        for (const char* tint : {"#1E64DC", "#E6780A"}) {
            for (CGSize box : {CGSizeMake(40, 40), CGSizeMake(40, 12), CGSizeMake(12, 40)}) {
                const Bitmap tile = tileOf(*templateView(art, tint, box), scale);
                gallery.place(tile, scale, column++, 2);
                // 16 × 8 fits 40 × 40 as 40 × 20 from y 10; 40 × 12 as 24 × 12 from x 8; 12 × 40 as 12 × 6 from
                // y 17. Probed left of the notch.
                const auto inside = box.width == 40 && box.height == 40 ? tile.pixel(8 * s, 20 * s)
                    : box.width == 40                                  ? tile.pixel(12 * s, 6 * s)
                                                                       : tile.pixel(2 * s, 20 * s);
                EXPECT_GT(inside.alpha, 250);
                if (tint[1] == '1')
                    EXPECT_GT(inside.blue, 200) << "the first tint";
                else
                    EXPECT_GT(inside.red, 200) << "the second tint";
                const auto outside = box.width == 40 && box.height == 40 ? tile.pixel(20 * s, 5 * s)
                    : box.width == 40                                   ? tile.pixel(4 * s, 6 * s)
                                                                        : tile.pixel(6 * s, 10 * s);
                EXPECT_EQ(outside.alpha, 0) << "outside the fitted picture";
            }
        }

        // Row 3: a red card at full opacity, and inside a disabled container dimmed to 0.3.
        for (bool disabled : {false, true}) {
            auto container = makeWidget<TNQXDisabledOpacityView>("TNQXDisabledOpacityView",
                Dictionary{{"qxDisabledOpacity", 0.3}}, CGRectMake(0, 0, 40, 40));
            auto card = makeWidget<QXDrawView>("QXDrawView",
                Dictionary{{"qxBackPainter", Value(Dictionary{{"qxFillColor", "#DC2828"}, {"qxCornerRadius", 6}})}},
                CGRectMake(4, 4, 32, 32));
            container->addSubview(card);
            container->setDisabled(disabled);
            // Composited at the container's alpha, as the window server shows it.
            gallery.place(tileOf(*container, scale), scale, disabled ? 1 : 0, 3, container->alphaValue());
        }
    }
    // The dimmed card over white is a pale red; the full one a strong red.
    const int full = (kMargin + kCell / 2), dimmedX = kMargin + (kCell + kMargin) + kCell / 2;
    const int rowY = kMargin + 3 * (kCell + kMargin) + 20;
    EXPECT_LT(gallery.picture.pixel(full, rowY).green, 60);
    EXPECT_GT(gallery.picture.pixel(dimmedX, rowY).green, 160);
    EXPECT_GT(gallery.picture.pixel(dimmedX, rowY).red, 235);

    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(gallery.picture.writePNG(std::filesystem::path(keep) / "small-widgets.png"));
    }
}
