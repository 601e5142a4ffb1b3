// WidgetPiecesStripTests: one strip of the pieces rows are made of, each off and on: a check-box row, a switch row,
// the favourite star, the boost toggle's face and the Vedid Uvazods icon. It is drawn in a process of its own, since
// the views it registers and the runtime it installs would stay for the other tests of this binary.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <string_view>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/SystemSymbols.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/testing/ScratchFolder.h"
#include "platform/Observation/AnyValue.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/Transform3D.h"
#include "platform/System/testing/ProgramRun.h"

#include "EditableFieldTesting.h"
#include "QXClasses.h"
#include "QXMarkupColor.h"
#include "QXModelBase.h"
#include "QXPainter.h"
#include "SubviewSearch.h"
#include "SmallWidgets.h"
#include "TNQXBoostToggleFace.h"
#include "TNQXFilledWhenOnSymbolPainter.h"
#include "TNQXInnerShadowPainter.h"
#include "TNQXModifierRuntime.h"
#include "TNQXQuickConfigsIconView.h"
#include "TNQXRowMarkup.h"
#include "TNQXSwitchView.h"
#include "TNQXSystemCheckBoxButton.h"
#include "TNQXTransformedDrawing.h"

using platform::foundation::Value;
using platform::graphics::Bitmap;
using platform::graphics::CairoDrawingContext;
using platform::graphics::Color;
using platform::observation::AnyValue;

namespace {

constexpr double kScale = 2;
constexpr int kCellWidth = 200, kCellHeight = 34, kMargin = 6;

// Every key the pieces bind, all off or all on.
class Pieces : public QXModelBase {
public:
    explicit Pieces(bool on) : on(on)
    {
        registerKey("choice", [this] { return AnyValue(int64_t(this->on ? 1 : 0)); });
        for (const char* key : {"on", "favorite", "boost", "saving"})
            registerKey(key, [this] { return AnyValue(this->on); });
        registerKey("token", [this] { return AnyValue(this->on ? 2.0 : 1.0); });
    }
    bool on;
};

// A piece drawn at 2×, the fraction of its pixels with ink, and of those in a colour rather than a grey.
struct Drawn {
    Bitmap picture;
    double inked;
    double coloured;
};

// The bundle's star, as a five-pointed template picture in a bundle of the test's own.
void stageFavoriteImage(const std::filesystem::path& root)
{
    auto star = Bitmap::create(44, 44);
    platform::check(star.ok(), "the star");
    {
        CairoDrawingContext context(*star);
        context.setFillColor(Color::black());
        context.beginPath();
        for (int i = 0; i < 10; ++i) {
            const double radius = i % 2 ? 9 : 21, angle = -1.5707963267948966 + i * 0.6283185307179586;
            const CGPoint point {22 + radius * std::cos(angle), 23 + radius * std::sin(angle)};
            if (i == 0)
                context.moveTo(point);
            else
                context.lineTo(point);
        }
        context.closePath();
        context.fillPath();
    }
    std::filesystem::create_directories(root / "Contents" / "Resources");
    platform::check(star->writePNG(root / "Contents" / "Resources" / "favorite.png").ok(), "the star's file");
    platform::foundation::Bundle::setMainBundlePath(root);
}

// `view` and its subviews as the window server shows them: each view's own
// drawing at its alpha (which drawing into a bitmap leaves out), and a layer's
// sublayer transform on what its view's drawing holds.
void composite(CairoDrawingContext& context, const platform::appkit::View& view, CGPoint origin)
{
    if (view.isHidden() || view.alphaValue() <= 0)
        return;
    const CGRect frame = view.frame();
    auto own = view.cacheDisplayInRect(view.bounds(), kScale);
    if (own.ok()) {
        context.save();
        context.translate(origin.x, origin.y);
        if (const auto& layer = view.layer(); layer && view.subviews().empty()) {
            const CGFloat anchorX = layer->anchorPoint().x * frame.size.width * kScale;
            const auto mirror = CATransform3DGetAffineTransform(layer->sublayerTransform());
            context.translate(anchorX, 0);
            context.concatenateTransform({mirror.a, mirror.b, mirror.c, mirror.d, mirror.tx * kScale, mirror.ty * kScale});
            context.translate(-anchorX, 0);
        }
        context.drawImage(*own, CGRectMake(0, 0, own->width(), own->height()), platform::graphics::CompositeOperation::SourceOver,
            view.alphaValue());
        context.restore();
    }
}

Drawn draw(const QXMarkupNode& piece, bool on, platform::testing::World& world)
{
    auto built = editablefield::build({piece}, std::make_shared<Pieces>(on), {kCellWidth, kCellHeight});
    platform::check(built.root != nullptr, "a piece of the strip");
    // On, the icon is caught in a save's flash: a new token while saving, the fade done.
    auto icon = firstSubviewOfKind<TNQXQuickConfigsIconView>(*built.root);
    if (icon && on) {
        icon->vlSetViewValue(Value(3.0));
        world.advance(std::chrono::milliseconds(300));
    }
    auto picture = built.root->cacheDisplayInRect(built.root->bounds(), kScale);
    platform::check(picture.ok(), "a piece's picture");
    // The icon's layers stand over each other at their alphas: drawn one by one.
    if (icon) {
        auto fresh = Bitmap::create(picture->width(), picture->height());
        platform::check(fresh.ok(), "a fresh picture");
        picture = std::move(fresh);
        CairoDrawingContext context(*picture);
        const CGFloat rootHeight = built.root->bounds().size.height;
        for (const auto& layerView : {icon->saveView(), icon->slidersView(), icon->ringView()}) {
            const CGRect rect = layerView->convertRectToView(layerView->bounds(), built.root.get());
            const CGFloat top = built.root->isFlipped() ? rect.origin.y : rootHeight - CGRectGetMaxY(rect);
            composite(context, *layerView, CGPointMake(rect.origin.x * kScale, top * kScale));
        }
    }
    int inked = 0, coloured = 0;
    for (int y = 0; y < picture->height(); ++y) {
        for (int x = 0; x < picture->width(); ++x) {
            const auto pixel = picture->pixel(x, y);
            inked += pixel.alpha > 64;
            coloured += pixel.alpha > 64 && std::max({pixel.red, pixel.green, pixel.blue}) - std::min({pixel.red, pixel.green, pixel.blue}) > 60;
        }
    }
    const double area = picture->width() * picture->height();
    built.window->close();
    return {std::move(*picture), inked / area, coloured / area};
}

} // namespace

// Run by the test below in a process of its own.
TEST(WidgetPiecesStrip, DISABLED_DrawsThePiecesOffAndOn)
{
    platform::testing::World world;
    platform::foundation::testing::ScratchFolder bundle("widget-pieces");
    stageFavoriteImage(bundle.path());
    platform::graphics::SystemSymbols::add("chevron.compact.up");
    QXDeclareClasses();
    QXRegisterPainterClasses();
    editablefield::registerClasses();
    TNQXRegisterMarkupViewPainters();
    TNQXRegisterSymbolPainters();
    TNQXRegisterControlViews();
    TNQXRegisterSmallWidgets();
    TNQXRegisterQuickConfigsIconView();
    TNQXRegisterViewMotion();
    installQXModifierRuntime();

    const auto accent = QXMarkupColor::catalog("AccentColor");
    const std::vector<std::pair<const char*, QXMarkupNode>> pieces = {
        {"check box row", QXMarkupNode::stack("row", "left", MarkupDictionary{{"w", markupCGFloat(6)}}, "x", {},
             checkBoxRowContent(QXMarkupNode::view()
                                    .attribute("nsClass", Value(QXClass("TNQXSystemCheckBoxButton")))
                                    .valueKey(Value("choice")),
                 "Start at login", 13))},
        {"switch row", TNQXRowMarkup::makeSwitchRowMarkup("on", "Meters", 45, 20)},
        {"favourite star", TNQXRowMarkup::makeFavoriteStarMarkup(accent, "favorite", TNQXRowMarkup::makeFavoriteImageMarkup(accent))},
        {"boost face", TNQXBoostToggleFace::makeBoostToggleFace("boost")},
        {"icon", QXQuickConfigsIconMarkup::quickConfigsIcon("token", "saving")},
    };
    const int width = int(kScale * (kMargin + 2 * (kCellWidth + kMargin)));
    const int height = int(kScale * (kMargin + pieces.size() * (kCellHeight + kMargin)));
    auto strip = Bitmap::create(width, height);
    ASSERT_TRUE(strip.ok());
    {
        CairoDrawingContext context(*strip);
        context.setFillColor(Color::white());
        context.beginPath();
        context.addRect(CGRectMake(0, 0, width, height));
        context.fillPath();
        for (size_t row = 0; row < pieces.size(); ++row) {
            for (bool on : {false, true}) {
                const Drawn drawn = draw(pieces[row].second, on, world);
                const double x = kScale * (kMargin + (on ? 1 : 0) * (kCellWidth + kMargin));
                const double y = kScale * (kMargin + row * (kCellHeight + kMargin));
                context.drawImage(drawn.picture, CGRectMake(x, y, drawn.picture.width(), drawn.picture.height()));
                std::printf("%s %s inked %.4f coloured %.4f\n", pieces[row].first, on ? "on" : "off", drawn.inked, drawn.coloured);
            }
        }
    }
    if (const char* folder = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(strip->writePNG((std::filesystem::path(folder) / "widget-pieces.png").string()).ok());
    }
    std::printf("strip %dx%d\n", width, height);
    platform::foundation::Bundle::setMainBundlePath(std::nullopt);
}

TEST(WidgetPiecesStrip, EachPieceOffAndOnIsOnePictureDrawnApart)
{
    platform::system::testing::ProgramRun run;
    run.arguments = {"--gtest_filter=WidgetPiecesStrip.DISABLED_DrawsThePiecesOffAndOn", "--gtest_also_run_disabled_tests"};
    const auto result = platform::system::testing::runProgram("/proc/self/exe", run);
    ASSERT_EQ(result.status, 0) << result.errors << result.output;
    EXPECT_NE(result.output.find("strip 836x412\n"), std::string::npos) << result.output;
    auto measure = [&](const std::string& piece, const char* state, const char* what) {
        const std::string line = piece + " " + state + " inked ";
        const auto at = result.output.find(line);
        if (at == std::string::npos) {
            ADD_FAILURE() << line << "\n" << result.output;
            return 0.0;
        }
        const char* text = result.output.c_str() + at + line.size();
        return std::string_view(what) == "inked" ? std::atof(text) : std::atof(std::strstr(text, "coloured ") + 9);
    };
    // What draws into a picture shows in both states (the switch's track and the boost face paint
    // through layers that a view's picture leaves out).
    for (const char* piece : {"check box row", "switch row", "favourite star", "icon"}) {
        SCOPED_TRACE(piece);
        EXPECT_GT(measure(piece, "off", "inked"), 0.002);
        EXPECT_GT(measure(piece, "on", "inked"), 0.002);
    }
    EXPECT_GT(measure("check box row", "on", "coloured"), measure("check box row", "off", "coloured") + 0.002) << "the box filled with the accent";
    EXPECT_GT(std::abs(measure("icon", "on", "inked") - measure("icon", "off", "inked")), 0.0005) << "the save glyph in place of the sliders and ring";
}
