// ListScrollPictureTests: a thousand rows in a window's scroll view, wheel-scrolled: a picture after each scroll with
// only the rows near the visible part built, and a trace of the keys each pass built.
#include "TNQXListView.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/DrawingContext.h"

#include "ListTesting.h"
#include "QXElement.h"
#include "QXListAccessibilityRowView.h"

#include <gtest/gtest.h>

using namespace listtesting;
using platform::graphics::Bitmap;
using platform::graphics::Color;

namespace {

constexpr CGFloat kWidth = 220;
constexpr CGFloat kHeight = 240;
constexpr CGFloat kRowHeight = 24;
constexpr size_t kRows = 1000;

const Color kEven{0.93, 0.95, 0.99, 1};
const Color kOdd{0.99, 0.99, 0.99, 1};

// A row that draws a stripe and its model's name, as a row template's painters would.
class PictureRow : public QXListAccessibilityRowView {
public:
    std::string className() const override { return "ListTestPictureRow"; }
    void drawRect(platform::graphics::DrawingContext& context, CGRect) const override
    {
        auto model = const_cast<PictureRow*>(this)->vlHelper().model();
        const std::string name = model ? model->uid() : "";
        const int number = name.size() > 1 ? std::atoi(name.c_str() + 1) : 0;
        context.setFillColor(number % 2 ? kOdd : kEven);
        context.beginPath();
        context.addRect(CGRectMake(0, 0, bounds().size.width, bounds().size.height));
        context.fillPath();
        context.setFillColor(Color{0.15, 0.15, 0.2, 1});
        context.drawText("Row " + std::to_string(number), platform::graphics::Font::system(12), CGRectMake(10, 4, 200, 16));
    }
};

std::shared_ptr<QXInfo> pictureListInfo()
{
    static const bool declared = [] {
        platform::runtime::ClassRegistry::declareClass("ListTestPictureRow", "QXListAccessibilityRowView");
        QXRegisterInfoClass("ListTestPictureRow", [] { return std::make_shared<PictureRow>(); });
        return true;
    }();
    (void)declared;
    return QXInfo::infoWithDictionary(Value(Dictionary{{"qxListItemView", Value(rowTemplate("ListTestPictureRow"))},
        {"qxItemHeight", kRowHeight}}));
}

Bitmap pictureOf(platform::appkit::View& view)
{
    auto picture = view.cacheDisplayInRect(view.bounds(), 1);
    platform::check(picture.ok(), "the list's picture");
    return std::move(picture).value();
}

// "r40…r55 (16)": the keys of one pass, in the order built; a few are named one by one.
std::string describe(const std::vector<std::string>& keys)
{
    if (keys.empty())
        return "nothing";
    std::ostringstream text;
    if (keys.size() <= 3) {
        for (size_t i = 0; i < keys.size(); ++i)
            text << (i ? ", " : "") << keys[i];
        return text.str();
    }
    text << keys.front() << "…" << keys.back() << " (" << keys.size() << ")";
    return text.str();
}

} // namespace

TEST(ListScrollPicture, AThousandRowsWheelScrolledBuildOnlyTheRowsNearWhatIsShown)
{
    ListWorld world(kHeight, kWidth);
    auto list = makeList(pictureListInfo(), CGRectMake(0, 0, kWidth, 0));
    list->setRecyclesRowViews(true);
    world.show(list);
    list->setItems(rows(kRows));
    ASSERT_EQ(list->contentHeight(), kRows * kRowHeight);

    struct Scroll {
        CGFloat wheel;        // Points, precise; negative scrolls down the list.
        const char* firstShown;
    };
    const Scroll scrolls[] = {{0, "r0"}, {-2400, "r100"}, {-9600, "r500"}, {-30000, "r990"}};
    std::vector<Bitmap> pictures;
    std::ostringstream trace;
    size_t passesSeen = 0;
    for (const Scroll& scroll : scrolls) {
        SCOPED_TRACE(scroll.firstShown);
        if (scroll.wheel != 0) {
            world.scroll->scrollWheel(platform::appkit::Event::scrollEvent(CGPointMake(100, 100), world.window->windowNumber(), 0,
                scroll.wheel, true, platform::appkit::kEventPhaseChanged));
        }
        world.world.advance(std::chrono::milliseconds(50));
        const CGFloat top = world.scroll->contentView()->bounds().origin.y;
        trace << "scrolled to " << top << ": " << shownKeys(*list).size() << " rows shown\n";
        for (size_t i = passesSeen; i < list->passRecords().size(); ++i) {
            const auto& pass = list->passRecords()[i];
            trace << "  pass " << pass.pass << " built " << describe(pass.built) << "\n";
        }
        passesSeen = list->passRecords().size();

        // Only the rows meeting the visible part widened by 100 points (one more where both ends cut a row), and
        // the first and last.
        const auto shown = shownKeys(*list);
        EXPECT_LE(shown.size(), size_t(std::ceil((kHeight + 200) / kRowHeight)) + 1 + 2);
        EXPECT_NE(std::find(shown.begin(), shown.end(), scroll.firstShown), shown.end());
        EXPECT_NE(std::find(shown.begin(), shown.end(), "r0"), shown.end());
        EXPECT_NE(std::find(shown.begin(), shown.end(), "r999"), shown.end());
        pictures.push_back(pictureOf(*world.scroll));
        EXPECT_LE(list->subviews().size(), shown.size() + TNQXListView::kPoolCapacity);
    }
    EXPECT_EQ(world.scroll->contentView()->bounds().origin.y, kRows * kRowHeight - kHeight) << "the last scroll stops at the end";

    // The first row of each picture is the stripe of the row scrolled to.
    EXPECT_EQ(pictures[1].pixel(200, 2), pictures[0].pixel(200, 2)) << "row 100 is even, as row 0";

    auto picture = Bitmap::create(int(kWidth) * int(pictures.size()), int(kHeight));
    ASSERT_TRUE(picture.ok());
    {
        platform::graphics::CairoDrawingContext context(*picture);
        for (size_t i = 0; i < pictures.size(); ++i)
            context.drawImage(pictures[i], CGRectMake(CGFloat(i) * kWidth, 0, kWidth, kHeight));
    }
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture->writePNG(std::filesystem::path(keep) / "list-wheel-scrolled.png"));
        std::ofstream(std::filesystem::path(keep) / "list-wheel-scrolled-trace.txt") << trace.str();
    }
    std::cout << trace.str();
}
