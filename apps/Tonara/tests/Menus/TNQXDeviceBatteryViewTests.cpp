// TNQXDeviceBatteryViewTests: the battery symbol of each level, the read-out's measured width and height with and
// without a symbol the system lacks, equal parts leaving the view alone, and the read-out as the application's markup
// draws it, right-aligned with its leading room free (written as "battery-readout.png" where TONARA_PICTURE_DIR says).
#include "TNQXDeviceBatteryView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "QXBuilderRenderer.h"
#include "QXFlexHostView.h"
#include "QXModelBase.h"
#include "QXView.h"
#include "apps/Tonara/tools/ApplicationDrawing.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/SystemSymbols.h"
#include "platform/Dispatch/testing/World.h"

using Part = TNDeviceBatteryLevels::Part;
using platform::foundation::Value;

namespace {

// Both the sample levels and SystemSymbols::remove below use this one name, so the symbol taken
// away is exactly the one the parts ask for.
const std::string kCase = "airpodspro.chargingcase.wireless.fill";

// The first two constructor arguments stay 0 and only left, right and case vary. The tests rely on
// how these become parts: 80 and 70 share one battery showing the lower 70, 80 and 50 get a
// lettered battery each, and a case level of 0 adds no case part.
std::shared_ptr<TNDeviceBatteryLevels> levels(int64_t left, int64_t right, int64_t caseLevel)
{
    return std::make_shared<TNDeviceBatteryLevels>(0, 0, left, right, caseLevel, kCase);
}

// A model with the read-out's one key.
class BatteryModel : public QXModelBase {
public:
    BatteryModel()
    {
        // The getter reads the member each time it is asked, so a test may set it after
        // construction. A null pointer is handed out as an empty Value, not as a Value holding a
        // null object.
        registerKey("battery", [this] { return platform::observation::AnyValue(battery ? Value(battery) : Value()); });
    }
    std::shared_ptr<TNDeviceBatteryLevels> battery;
};

} // namespace

TEST(TNQXDeviceBatteryView, ABatteryShowsTheSymbolOfItsNearestQuarter)
{
    // The percentage is rounded to the nearest 25, with the switch between 12 and 13: 12 / 25 is
    // 0.48 and gives 0, 13 / 25 is 0.52 and gives 25. Likewise 80 / 25 is 3.2 and gives 75, while
    // 90 / 25 is 3.6 and already gives 100.
    const std::pair<int64_t, const char*> cases[] = {
        {10, "battery.0"}, {12, "battery.0"}, {13, "battery.25"}, {50, "battery.50"}, {80, "battery.75"},
        {90, "battery.100"}, {100, "battery.100"},
    };
    for (auto [percent, name] : cases)
        EXPECT_EQ(TNQXDeviceBatteryView::batterySymbolName(percent), name) << percent;
}

TEST(TNQXDeviceBatteryView, TheWidthIsThePartsGapsAndLeadingRoomRoundedUpAndTheHeightAlways16)
{
    // With no parts even the leading room of 10 is dropped, so an empty read-out takes no width.
    EXPECT_EQ(TNQXDeviceBatteryView::measuredSize({}).width, 0);
    EXPECT_EQ(TNQXDeviceBatteryView::measuredSize({}).height, 16);
    const CGSize battery = TNQXDeviceBatteryView::partSize(Part::battery(70));
    const CGSize caseSymbol = TNQXDeviceBatteryView::partSize(Part::symbol(kCase));
    const CGSize letter = TNQXDeviceBatteryView::partSize(Part::text("L"));
    EXPECT_GT(battery.width, 0);
    EXPECT_DOUBLE_EQ(caseSymbol.height, 12) << "the case scaled to 12 points high";
    EXPECT_GT(letter.width, 0);
    const std::vector<Part> parts = levels(80, 70, 40)->parts();
    ASSERT_EQ(parts.size(), 3u);
    const CGSize size = TNQXDeviceBatteryView::measuredSize(parts);
    // Three parts have two gaps of 8, and the leading 10 comes once. Doubling one battery's width
    // works only while the symbols for 70 and 40 are equally wide. Rounding up is done once, on
    // the sum, not part by part.
    EXPECT_EQ(size.width, std::ceil(battery.width * 2 + caseSymbol.width + 8 * 2 + 10));
    EXPECT_EQ(size.height, 16);

    // A system without the case symbol: no room for it, the gaps around it kept.
    platform::graphics::SystemSymbols::remove(kCase);
    EXPECT_EQ(TNQXDeviceBatteryView::partSize(Part::symbol(kCase)).width, 0);
    // Gaps follow the number of parts, not the number of drawable ones, so 8 * 2 stays although
    // only two batteries are left to draw.
    EXPECT_EQ(TNQXDeviceBatteryView::measuredSize(parts).width, std::ceil(battery.width * 2 + 8 * 2 + 10));
    // The removal is not tied to any object of this test, so it has to be undone here or later
    // tests would measure the case as 0 wide.
    platform::graphics::SystemSymbols::reset();
}

TEST(TNQXDeviceBatteryView, EqualPartsLeaveTheViewAloneAndOthersRedrawIt)
{
    platform::testing::World world;
    TNQXDeviceBatteryView view;
    EXPECT_TRUE(view.vlSetViewValue(Value(levels(80, 70, 0))));
    EXPECT_EQ(view.parts(), std::vector<Part> {Part::battery(70)});
    // Clearing the flag first means the next check sees only what the following call does.
    view.setNeedsDisplay(false);
    // Left and right are swapped, but the lower value is 70 again, so the parts come out equal.
    // The comparison is made on the parts, not on the levels behind them.
    EXPECT_FALSE(view.vlSetViewValue(Value(levels(70, 80, 0)))) << "another reading, the same read-out";
    EXPECT_FALSE(view.needsDisplay());
    EXPECT_TRUE(view.vlSetViewValue(Value(levels(80, 50, 0))));
    EXPECT_TRUE(view.needsDisplay());
    EXPECT_EQ(view.vlDesiredSize().width, TNQXDeviceBatteryView::measuredSize(view.parts()).width);
    view.setNeedsDisplay(false);
    EXPECT_TRUE(view.vlSetViewValue(Value("not levels")));
    EXPECT_TRUE(view.parts().empty()) << "anything else shows nothing";
    EXPECT_EQ(view.vlDesiredSize().width, 0);
}

TEST(TNQXDeviceBatteryView, TheMarkupsReadOutIsDrawnRightAlignedWithItsLeadingRoomFree)
{
    platform::testing::World world;
    tools::installApplicationDrawing();
    // Going through compiled markup also covers the node's keys and its binding to the model,
    // which building the view directly would skip.
    auto made = QXBuilderRenderer::viewFromMarkup(Value(TNQXDeviceBatteryView::markupNode("battery").compileInfo()));
    ASSERT_TRUE(made.ok()) << made.error().message;
    auto view = std::dynamic_pointer_cast<TNQXDeviceBatteryView>(made.value());
    ASSERT_TRUE(view) << "the node makes the read-out's view";
    auto model = std::make_shared<BatteryModel>();
    // At 80 and 50 the two sides are too far apart to share a battery, which gives the longest
    // read-out of these tests, with letters, batteries and case together.
    model->battery = levels(80, 50, 40);
    auto host = std::make_shared<QXFlexHostView>();
    host->vlSetChildren(QXChildren {view}, false);
    host->setFrame(CGRectMake(0, 0, 160, 16));
    vlAttachViewsToModel(*view, model);
    // The view joined the host before it had a model, so layout is forced again once the levels
    // can be read. Otherwise the frame could still be that of an empty read-out.
    host->vlFlexLayout()->forceMarkNeedsLayout();
    host->vlLayoutFlexNow();
    world.runUntilIdle();
    ASSERT_EQ(view->parts().size(), 6u) << "L, its battery, R, its battery, the case and its battery";
    const double width = view->frame().size.width;
    EXPECT_EQ(width, TNQXDeviceBatteryView::measuredSize(view->parts()).width) << "sized to its content";

    // At scale 2 each point becomes two pixels, so the column numbers below are twice the
    // distances in points.
    auto picture = view->cacheDisplayInRect(view->bounds(), 2);
    ASSERT_TRUE(picture.ok());
    // A column counts as inked once a single pixel has an alpha above 64, so faint smoothing at a
    // glyph's edge is ignored.
    const auto inkedColumn = [&](int x) {
        for (int y = 0; y < picture->height(); ++y)
            if (picture->pixel(x, y).alpha > 64)
                return true;
        return false;
    };
    // The 10 points of leading room are 20 pixels. Columns 0 to 17 must be empty, and the last two
    // are left out as tolerance at the first glyph's edge.
    for (int x = 0; x < 2 * 10 - 2; ++x)
        EXPECT_FALSE(inkedColumn(x)) << "the leading room, column " << x;
    bool inkNearTheEnd = false;
    // Ink in any of the last 12 pixels, 6 points, is enough, since a symbol may carry a little
    // blank margin of its own.
    for (int x = picture->width() - 12; x < picture->width(); ++x)
        inkNearTheEnd = inkNearTheEnd || inkedColumn(x);
    EXPECT_TRUE(inkNearTheEnd) << "the last battery ends at the right edge";
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        EXPECT_TRUE(picture->writePNG((std::filesystem::path(keep) / "battery-readout.png").string()).ok());
    }
}
