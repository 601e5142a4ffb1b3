// ListMotionPictureTests: what a person sees of a list while its items change: a row entering in the middle and a
// row removed from the middle, drawn at chosen frames into one picture with a trace of the rows' places, and the same
// picture shown in a real X11 window.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"

#include "ListTesting.h"
#include "QXListAccessibilityRowView.h"
#include "RowRevealClipper.h"

#include <gtest/gtest.h>

using namespace listtesting;
using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::Pixel;

namespace {

constexpr CGFloat kWidth = 200;
constexpr CGFloat kRowHeight = 24;
constexpr CGFloat kHeight = 9 * kRowHeight;
// The frames drawn after each change, the first before any frame ran.
constexpr int kFramesShown[] = {0, 2, 4, 7, 12, 40};
constexpr int kShots = int(std::size(kFramesShown));

const Color kEven{0.86, 0.90, 0.98, 1};
const Color kOdd{0.99, 0.99, 0.99, 1};
const Color kEntering{0.55, 0.85, 0.55, 1};
const Color kLeaving{0.95, 0.55, 0.50, 1};
const Color kBackground{1, 1, 1, 1};

Color colourOf(const std::string& uid)
{
    if (uid == "new")
        return kEntering;
    if (uid == "gone")
        return kLeaving;
    const int number = uid.size() > 1 ? std::atoi(uid.c_str() + 1) : 0;
    return number % 2 ? kOdd : kEven;
}

Pixel pixelOf(const Color& colour)
{
    auto channel = [](double value) { return uint8_t(std::lround(value * 255)); };
    return Pixel{channel(colour.red), channel(colour.green), channel(colour.blue), 255};
}

bool near(Pixel a, Pixel b, int tolerance = 3)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance && std::abs(a.blue - b.blue) <= tolerance;
}

// A row that draws its model's colour and name, as a row template's painters would.
class MotionPictureRow : public QXListAccessibilityRowView {
public:
    std::string className() const override { return "ListTestMotionPictureRow"; }
    void drawRect(platform::graphics::DrawingContext& context, CGRect) const override
    {
        auto model = const_cast<MotionPictureRow*>(this)->vlHelper().model();
        const std::string uid = model ? model->uid() : "";
        context.setFillColor(colourOf(uid));
        context.beginPath();
        context.addRect(CGRectMake(0, 0, bounds().size.width, bounds().size.height));
        context.fillPath();
        context.setFillColor(Color{0.15, 0.15, 0.2, 1});
        context.drawText(uid, platform::graphics::Font::system(12), CGRectMake(10, 5, 150, 16));
    }
};

std::shared_ptr<QXInfo> pictureListInfo()
{
    static const bool declared = [] {
        platform::runtime::ClassRegistry::declareClass("ListTestMotionPictureRow", "QXListAccessibilityRowView");
        QXRegisterInfoClass("ListTestMotionPictureRow", [] { return std::make_shared<MotionPictureRow>(); });
        return true;
    }();
    (void)declared;
    return QXInfo::infoWithDictionary(Value(Dictionary{{"qxListItemView", Value(rowTemplate("ListTestMotionPictureRow"))},
        {"qxItemHeight", kRowHeight}}));
}

TNQXListView::Items named(const std::vector<std::string>& uids)
{
    TNQXListView::Items items;
    for (const auto& uid : uids)
        items.push_back(Row::make(uid));
    return items;
}

// The list as its window shows it: each shown row over the ones behind, through its layer (the mask that cuts it,
// the transform that scales it) and at its opacity.
Bitmap compose(TNQXListView& list)
{
    auto picture = Bitmap::create(int(kWidth), int(kHeight));
    platform::check(picture.ok(), "the list's picture");
    platform::graphics::CairoDrawingContext context(*picture);
    context.setFillColor(kBackground);
    context.beginPath();
    context.addRect(CGRectMake(0, 0, kWidth, kHeight));
    context.fillPath();
    for (const auto& row : list.subviews()) {
        if (row->isHidden() || row->alphaValue() <= 0 || row->bounds().size.height < 1)
            continue;
        if (row->hasBackingLayer())
            row->displayLayer();
        auto image = row->cacheDisplayInRect(row->bounds(), 1);
        platform::check(image.ok(), "a row's picture");
        const CGRect frame = row->frame();
        context.drawImage(*image, frame, platform::graphics::CompositeOperation::SourceOver, row->alphaValue());
    }
    return std::move(*picture);
}

struct Strip {
    std::vector<Bitmap> shots;
    std::string trace;
};

// The change made at once, then pictures at the chosen frames, with where each row stood and how much of it showed.
Strip film(MotionWorld& w, const TNQXListView::Items& change)
{
    Strip strip;
    std::ostringstream trace;
    w.setItems(change);
    int frame = 0;
    for (int shown : kFramesShown) {
        while (frame < shown) {
            w.world.world.advance(kDisplayFrame);
            ++frame;
        }
        strip.shots.push_back(compose(*w.list));
        trace << "frame " << frame << ":";
        for (const auto& row : w.list->subviews()) {
            auto* helper = vlHelperMaybe(*row);
            if (row->isHidden() || !helper || !helper->model())
                continue;
            trace << " " << helper->model()->uid() << "@" << std::lround(row->frame().origin.y);
            if (row->alphaValue() < 1)
                trace << "(" << std::lround(row->alphaValue() * 100) << "%)";
        }
        trace << "\n";
    }
    strip.trace = trace.str();
    return strip;
}

// Both strips, one above the other: the entering row's, then the leaving row's.
Bitmap sheetOf(const Strip& entering, const Strip& leaving)
{
    auto sheet = Bitmap::create(int(kWidth) * kShots, int(kHeight) * 2);
    platform::check(sheet.ok(), "the sheet");
    platform::graphics::CairoDrawingContext context(*sheet);
    for (int i = 0; i < kShots; ++i) {
        context.drawImage(entering.shots[size_t(i)], CGRectMake(CGFloat(i) * kWidth, 0, kWidth, kHeight));
        context.drawImage(leaving.shots[size_t(i)], CGRectMake(CGFloat(i) * kWidth, kHeight, kWidth, kHeight));
    }
    return std::move(*sheet);
}

struct Sheet {
    Strip entering;
    Strip leaving;
    Bitmap picture;
};

Sheet makeSheet()
{
    Strip entering, leaving;
    {
        MotionWorld w(8, pictureListInfo());
        entering = film(w, named({"r0", "r1", "new", "r2", "r3", "r4", "r5", "r6", "r7"}));
    }
    {
        MotionWorld w(named({"r0", "r1", "gone", "r3", "r4", "r5", "r6", "r7"}), pictureListInfo());
        leaving = film(w, named({"r0", "r1", "r3", "r4", "r5", "r6", "r7"}));
    }
    Bitmap picture = sheetOf(entering, leaving);
    return {std::move(entering), std::move(leaving), std::move(picture)};
}

// Points of the sheet: the middle of slot `slot` in shot `shot` of the entering (top) or leaving strip.
std::pair<int, int> probe(int shot, bool enteringStrip, int slot)
{
    return {shot * int(kWidth) + int(kWidth) - 20, (enteringStrip ? 0 : int(kHeight)) + slot * int(kRowHeight) + int(kRowHeight) / 2};
}

} // namespace

TEST(ListMotionPicture, ARowEntersInTheMiddleAndAnotherLeavesFrameByFrame)
{
    Sheet sheet = makeSheet();
    auto at = [&](int shot, bool enteringStrip, int slot) {
        const auto [x, y] = probe(shot, enteringStrip, slot);
        return sheet.picture.pixel(x, y);
    };
    const int last = kShots - 1;

    // Entering: nothing of the new row before the first frame (the row below still in its old slot), part of it while
    // the rows below glide down, all of it at the end with the rows below one slot further down.
    EXPECT_TRUE(near(at(0, true, 2), pixelOf(kEven))) << "row r2 still shows in slot 2";
    EXPECT_FALSE(near(at(2, true, 2), pixelOf(kEven)) && near(at(2, true, 2), pixelOf(kEntering))) << "a blend";
    EXPECT_TRUE(near(at(last, true, 2), pixelOf(kEntering)));
    EXPECT_TRUE(near(at(last, true, 3), pixelOf(kEven))) << "r2 a slot further down";
    EXPECT_TRUE(near(at(last, true, 8), pixelOf(kOdd))) << "r7 in the last slot";
    // Nothing moved sideways: the first and last columns of every shot are the rows' own.
    for (int shot = 0; shot < kShots; ++shot)
        EXPECT_TRUE(near(sheet.picture.pixel(shot * int(kWidth) + 1, int(kRowHeight) / 2), pixelOf(kEven))) << shot;

    // Leaving: the removed row whole at first, covered from below as the row under it glides up, gone at the end.
    EXPECT_TRUE(near(at(0, false, 2), pixelOf(kLeaving)));
    EXPECT_TRUE(near(at(last, false, 2), pixelOf(kOdd))) << "r3 in its place";
    EXPECT_TRUE(near(at(last, false, 7), pixelOf(kBackground))) << "the list a row shorter";
    int covered = 0;
    for (int shot = 1; shot < last; ++shot)
        covered += near(at(shot, false, 2), pixelOf(kLeaving)) ? 0 : 1;
    EXPECT_GT(covered, 0) << "covered while the shots are taken";

    std::cout << "entering\n" << sheet.entering.trace << "leaving\n" << sheet.leaving.trace;
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(sheet.picture.writePNG(std::filesystem::path(keep) / "list-item-change-motion.png"));
        std::ofstream(std::filesystem::path(keep) / "list-item-change-motion-trace.txt")
            << "entering\n" << sheet.entering.trace << "leaving\n" << sheet.leaving.trace;
    }
}

TEST(ListMotionPicture, TheFramesAppearInARealX11Window)
{
    auto server = platform::graphics::testing::XvfbServer::start(int(kWidth) * kShots, int(kHeight) * 2);
    if (!server)
        GTEST_SKIP() << server.error().message;
    Sheet sheet = makeSheet();
    auto window = platform::graphics::X11Window::open(
        (*server)->displayName(), int(kWidth) * kShots, int(kHeight) * 2, "List motion");
    ASSERT_TRUE(window) << window.error().message;
    ASSERT_TRUE((*window)->present(sheet.picture));
    auto shown = (*window)->capture();
    ASSERT_TRUE(shown) << shown.error().message;
    for (int shot = 0; shot < kShots; ++shot) {
        for (bool enteringStrip : {true, false}) {
            for (int slot : {1, 2, 3, 7}) {
                const auto [x, y] = probe(shot, enteringStrip, slot);
                EXPECT_EQ(shown->pixel(x, y), sheet.picture.pixel(x, y)) << x << "," << y;
            }
        }
    }
}
