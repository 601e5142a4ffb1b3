// QXLayerBridgeViewTests: "qxChildLayers" entries laid out as layers and drawn by their painters; a bad entry
// refused with the layers left as they were.
#include "QXLayerBridgeView.h"

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/QuartzCore/Layer.h"

#include "QXClasses.h"
#include "QXInfo.h"

#include <gtest/gtest.h>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::graphics::Pixel;

namespace {

Value layerEntry(const char* colour, double width)
{
    return Value(Dictionary {{"qxFlex", Dictionary {{"sizex", width}, {"sizey", 10}}},
        {"qxBackPainter", Dictionary {{"qxFillColor", colour}}}});
}

} // namespace

TEST(QXLayerBridgeView, ItsLayersTakeRoomAndAreDrawnWhereTheyLie)
{
    auto made = vlObjectFromInfo<QXLayerBridgeView>(
        QXInfo::infoWithDictionary(Value(Dictionary {{"nsClass", Value(QXClass("QXLayerBridgeView"))},
            {"qxFlex", Dictionary {{"flow", "left"}}},
            {"qxChildLayers", Array {layerEntry("#FF0000", 10), layerEntry("#0000FF", 30)}}})),
        "QXView");
    ASSERT_TRUE(made.ok()) << made.error().message;
    auto bridge = made.value();
    EXPECT_TRUE(CGSizeEqualToSize(
        bridge->vlFlexLayout()->measure({QXFlexLayout::kOpen, QXFlexLayout::kOpen}), CGSizeMake(40, 10)));
    bridge->setFrame(CGRectMake(0, 0, 40, 10));
    bridge->vlFlexLayout()->layoutInBounds(CGRectMake(0, 0, 40, 10));
    auto layers = bridge->childLayers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_TRUE(CGRectEqualToRect(layers[1]->frame(), CGRectMake(10, 0, 30, 10)));
    auto bitmap = bridge->cacheDisplayInRect(bridge->bounds(), 1);
    ASSERT_TRUE(bitmap.ok());
    EXPECT_EQ(bitmap->pixel(5, 5), (Pixel {255, 0, 0, 255}));
    EXPECT_EQ(bitmap->pixel(25, 5), (Pixel {0, 0, 255, 255}));

    auto refused = bridge->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary {{"qxChildLayers",
        Array {
            Value(Dictionary {{"qxBackPainter", Dictionary {{"nsClass", Value(QXClass("QXView"))}}}})}}})));
    EXPECT_FALSE(refused);
    EXPECT_EQ(bridge->childLayers().size(), 2u);
}
