// QXSharedBatteryIconHostViewTests: the symbol for each level, nothing for no level or one of 0 or less, the level
// read from the model and clamped, the point size from the smaller side, the fitted rectangle and the default size.
#include "QXSharedBatteryIconHostView.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"
#include "platform/AppKit/SymbolImage.h"
#include "platform/Observation/AnyValue.h"

#include "QXElement.h"
#include "QXModelBase.h"
#include "SmallWidgetsTesting.h"

using namespace smallwidgets;
using platform::observation::AnyValue;

namespace {

// A device row's model: its level under "battery", whatever the test puts there.
class DeviceModel : public QXModelBase {
public:
    // The getter captures `this` and reads `level` at each query, so a test may set the level
    // after the model is built.
    DeviceModel()
    {
        registerKey("battery", [this] { return level; });
    }
    // Left unset it holds an empty value. The key is then still registered but yields nothing,
    // which is the "missing" case below.
    AnyValue level;
};

// Builds the view from its info through makeWidget. The info is taken by value, so a caller can
// pass the same dictionary again.
std::shared_ptr<QXSharedBatteryIconHostView> icon(Dictionary info, CGRect frame = CGRectMake(0, 0, 14, 14))
{
    return makeWidget<QXSharedBatteryIconHostView>("QXSharedBatteryIconHostView", std::move(info), frame);
}

} // namespace

// The level is multiplied by four and rounded, then kept within 1 to 4: 0.7 gives 2.8, so 3 and
// "battery.75", while 1.7 gives 6.8 and is held at 4. Whether there is a symbol at all is settled
// by the level itself and not by the rounded quarter, since 0.1 still shows one and 0 does not.
TEST(QXSharedBatteryIconHostView, EachLevelShowsItsNearestQuarterAtLeastOne)
{
    struct Case {
        double level;
        const char* symbol;   // null: none
    };
    const Case cases[] = {
        {0.1, "battery.25"},    // 0.4 rounds to 0 and is raised to 1
        {0.125, "battery.25"},  // 0.5 rounds away from zero
        {0.375, "battery.50"},  // 1.5 rounds up
        {0.62, "battery.50"},   // 2.48 rounds down
        {0.7, "battery.75"},
        {1.0, "battery.100"},
        {1.7, "battery.100"},
        {0, nullptr},
        {-0.3, nullptr},
        {std::numeric_limits<double>::quiet_NaN(), nullptr},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.level);
        // The function gets the raw level here, with no view to clamp it first, so it has to cope
        // with values above 1, below 0 and NaN by itself.
        const auto name = batterySymbolName(row.level);
        if (row.symbol)
            EXPECT_EQ(name, std::string(row.symbol));
        else
            EXPECT_FALSE(name);
    }
}

// With a model and a key of text the level is always set, falling back to 0 for a value that can't
// be used. It is empty only when there is no model or no usable key. Both outcomes draw nothing,
// so the level is compared as well as the placement.
TEST(QXSharedBatteryIconHostView, TheLevelComesFromTheModelAndNothingIsDrawnWithoutOne)
{
    platform::testing::World world;
    struct Case {
        const char* name;
        AnyValue value;
        // An optional, so that a level of 0 and no level at all compare as different results.
        std::optional<double> level;
        const char* symbol;   // null: nothing drawn
    };
    const Case cases[] = {
        {"a level", AnyValue(0.62), 0.62, "battery.50"},
        {"above 1: clamped", AnyValue(1.5), 1.0, "battery.100"},
        {"0", AnyValue(0.0), 0.0, nullptr},
        {"negative: clamped to 0", AnyValue(-0.5), 0.0, nullptr},
        {"a text is no number", AnyValue(std::string("0.8")), 0.0, nullptr},
        {"NaN", AnyValue(std::nan("")), 0.0, nullptr},
        {"missing", AnyValue(), 0.0, nullptr},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A new model and view for each row, so no level carries over from the row before.
        auto model = std::make_shared<DeviceModel>();
        model->level = row.value;
        auto view = icon(Dictionary{{"qxBatteryLevelKey", "battery"}});
        view->vlHelper().setModel(model);
        // NaN equals nothing, itself included, so the NaN row passes only if the view has turned
        // it into 0.
        EXPECT_EQ(view->batteryLevel(), row.level);
        const auto placed = view->placement();
        if (row.symbol) {
            ASSERT_TRUE(placed);
            EXPECT_EQ(placed->symbolName, row.symbol);
        } else {
            EXPECT_FALSE(placed);
        }
    }
    auto unbound = icon(Dictionary{{"qxBatteryLevelKey", "battery"}});
    EXPECT_FALSE(unbound->batteryLevel()) << "no model";
    // The number 3 is not accepted as a key and reads back as empty text, so the level stays empty
    // although a model is set.
    auto keyless = icon(Dictionary{{"qxBatteryLevelKey", 3}});
    keyless->vlHelper().setModel(std::make_shared<DeviceModel>());
    EXPECT_EQ(keyless->levelKey(), "");
    EXPECT_FALSE(keyless->batteryLevel()) << "a key that is no text";
}

// In a frame of 30 × 10 the smaller side gives a point size of 10. The symbol's image at that size
// is then scaled to fit while keeping its proportions, and centred.
TEST(QXSharedBatteryIconHostView, TheSymbolIsSizedByTheSmallerSideFittedAndCentred)
{
    platform::testing::World world;
    auto model = std::make_shared<DeviceModel>();
    model->level = AnyValue(0.7);
    auto view = icon(Dictionary{{"qxBatteryLevelKey", "battery"}, {"qxBatteryIconWidth", 30}, {"qxBatteryIconHeight", 10}},
        CGRectMake(0, 0, 30, 10));
    view->vlHelper().setModel(model);
    EXPECT_DOUBLE_EQ(view->vlDesiredSize().width, 30);
    EXPECT_DOUBLE_EQ(view->vlDesiredSize().height, 10);
    const auto placed = view->placement();
    ASSERT_TRUE(placed);
    EXPECT_DOUBLE_EQ(placed->pointSize, 10);
    // The symbol image at point size 10, scaled to the view's height.
    const CGSize natural = platform::appkit::SymbolImage::systemSymbol("battery.75")->withConfiguration({10, 0})->size();
    // The height is the side that limits the fit here, so the same factor must give the width. A
    // width scaled by any other factor would stretch the battery.
    const double scale = 10 / natural.height;
    EXPECT_DOUBLE_EQ(placed->rect.size.height, 10) << "as high as the view";
    EXPECT_DOUBLE_EQ(placed->rect.size.width, natural.width * scale);
    EXPECT_GT(placed->rect.size.width, placed->rect.size.height) << "a battery is wide";
    // The middle of the 30 × 10 frame is (15, 5).
    EXPECT_DOUBLE_EQ(CGRectGetMidX(placed->rect), 15);
    EXPECT_DOUBLE_EQ(CGRectGetMidY(placed->rect), 5);

    // The smaller side is now 0.5, which is raised to 1. The placement follows the new frame, with
    // the model and level unchanged.
    view->setFrame(CGRectMake(0, 0, 0.5, 0.5));
    ASSERT_TRUE(view->placement());
    EXPECT_DOUBLE_EQ(view->placement()->pointSize, 1) << "at least 1";
}

// A size given as text or as a boolean counts as no size: "20" and true both leave the default of
// 14.
TEST(QXSharedBatteryIconHostView, WithoutSizeKeysItMeasuresFourteenSquare)
{
    platform::testing::World world;
    for (const Dictionary& info : {Dictionary{}, Dictionary{{"qxBatteryIconWidth", "20"}, {"qxBatteryIconHeight", true}}}) {
        auto view = icon(info);
        EXPECT_DOUBLE_EQ(view->vlDesiredSize().width, 14);
        EXPECT_DOUBLE_EQ(view->vlDesiredSize().height, 14);
    }
    auto view = icon(Dictionary{});
    // The flag is cleared first, so finding it set afterwards shows that vlUpdateCustom raised it.
    view->setNeedsDisplay(false);
    view->vlUpdateCustom();
    EXPECT_TRUE(view->needsDisplay()) << "every model change redraws it";
}
