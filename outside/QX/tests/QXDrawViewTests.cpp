// QXDrawViewTests: the painters drawn in their order with the view's value or their glide value, and bad
// painter markup refused by its key.
#include "QXDrawView.h"

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Dictionary.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"

#include <gtest/gtest.h>

using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::graphics::Pixel;

namespace {

// Pixels are compared whole, alpha included, so the painters use opaque pure colours: one sampled
// in the wrong place or blended with another matches none of the three.
constexpr Pixel kRed {255, 0, 0, 255};
constexpr Pixel kGreen {0, 255, 0, 255};
constexpr Pixel kBlue {0, 0, 255, 255};

std::shared_ptr<QXDrawView> drawViewFrom(Dictionary info)
{
    // The class is set here, so a test's dictionary holds just the keys it is about.
    info.set(Value("nsClass"), Value(QXClass("QXDrawView")));
    auto made = vlObjectFromInfo<QXDrawView>(QXInfo::infoWithDictionary(Value(std::move(info))), "QXView");
    platform::check(made.ok(), "a draw view");
    return made.value();
}

} // namespace

// With a frame 40 wide, a left inset of 20 leaves the fore painter x 20 to 40, and one of 30
// leaves the extra painter x 30 to 40. The sample at x 5 meets the back alone, 25 the fore over
// the back, and 35 all three, where the one drawn last shows.
TEST(QXDrawView, BackThenForeThenExtraPainters)
{
    // Back over everything, fore over the right half, extra over the right quarter.
    auto view = drawViewFrom(Dictionary {{"qxBackPainter", Dictionary {{"qxFillColor", "#FF0000"}}},
        {"qxForePainter", Dictionary {{"qxFillColor", "#00FF00"}, {"qxInsets", Dictionary {{"l", 20}}}}},
        {"qxExtraPainter", Dictionary {{"qxFillColor", "#0000FF"}, {"qxInsets", Dictionary {{"l", 30}}}}}});
    EXPECT_TRUE(view->isFlipped());
    view->setFrame(CGRectMake(0, 0, 40, 10));
    auto bitmap = view->cacheDisplayInRect(view->bounds(), 1);
    ASSERT_TRUE(bitmap.ok());
    EXPECT_EQ(bitmap->pixel(5, 5), kRed);
    EXPECT_EQ(bitmap->pixel(25, 5), kGreen);
    EXPECT_EQ(bitmap->pixel(35, 5), kBlue);
}

TEST(QXDrawView, PaintersGetTheirGlideValueElseTheViewsValue)
{
    auto view = drawViewFrom(Dictionary {{"qxBackPainter", Dictionary {}}, {"qxForePainter", Dictionary {}}});
    EXPECT_FALSE(view->painterValue("qxBackPainter"));
    view->vlSetViewValue(Value(0.3));
    EXPECT_EQ(view->painterValue("qxBackPainter"), Value(0.3));
    // Snapping sets the glide value of this one key. The back painter has none of its own and so
    // still answers with the view's 0.3.
    view->vlHelper().snapGlideValue(1, "qxForePainter");
    EXPECT_EQ(view->painterValue("qxForePainter"), Value(1.0));
    EXPECT_EQ(view->painterValue("qxBackPainter"), Value(0.3));
}

TEST(QXDrawView, BadPainterMarkupIsRefusedByItsKey)
{
    // Made directly and not through drawViewFrom, which insists on success; here the error itself
    // is wanted. The markup names a view class where a painter belongs.
    auto view = std::make_shared<QXDrawView>();
    auto taken = view->vlSetInfo(QXInfo::infoWithDictionary(
        Value(Dictionary {{"qxForePainter", Dictionary {{"nsClass", Value(QXClass("QXDrawView"))}}}})));
    ASSERT_FALSE(taken);
    EXPECT_NE(taken.error().message.find("qxForePainter"), std::string::npos) << taken.error().message;
}
