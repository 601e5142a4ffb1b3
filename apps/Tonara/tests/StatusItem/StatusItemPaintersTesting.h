// StatusItemPaintersTesting: painters of the menu-bar item made from their info and drawn into bitmaps under a
// light or dark appearance, over a colour catalogue of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "QXInfo.h"
#include "QXPainter.h"
#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/ColorCatalog.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/Foundation/Dictionary.h"

namespace status_item_painters_testing {

using platform::appkit::DynamicColor;
using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::Pixel;

inline const Color kLightInk = Color::sRGB(0, 0, 0, 0.8);
inline const Color kDarkInk = Color::sRGB(1, 1, 1, 0.9);

class PaintersTest : public ::testing::Test {
protected:
    PaintersTest()
    {
        platform::appkit::ColorCatalog::setApplicationColors({
            {"statusItem", DynamicColor(DynamicColor::Looks {kLightInk, kDarkInk, kLightInk, kDarkInk})},
            {"halfInk", Color::sRGB(0.2, 0.4, 0.6, 0.5)},
            // A colour with no components to convert: it cannot be drawn in Display P3.
            {"patterned", Color::pattern()},
        });
    }
    ~PaintersTest() override { platform::appkit::ColorCatalog::setApplicationColors(m_held); }

    template<class Painter>
    static std::shared_ptr<Painter> made(platform::foundation::Dictionary info)
    {
        auto painter = std::make_shared<Painter>();
        EXPECT_TRUE(painter->vlSetInfo(QXInfo::infoWithDictionary(platform::foundation::Value(std::move(info)))).ok());
        return painter;
    }

    // `draw` into a bitmap of `width` × `height` points at `scale`, under the light or dark appearance, over `ground`.
    static Bitmap drawn(int width, int height, double scale, bool dark, const std::function<void()>& draw,
        Color ground = Color::clear())
    {
        Bitmap bitmap = Bitmap::create(int(width * scale), int(height * scale)).value();
        {
            auto context = platform::graphics::GraphicsContext::withBitmap(bitmap, scale);
            platform::graphics::GraphicsContext::Scope scope(context);
            auto& drawing = *context->drawingContext();
            drawing.setFillColor(ground);
            drawing.beginPath();
            drawing.addRect(CGRectMake(0, 0, width, height));
            drawing.fillPath();
            platform::appkit::Appearance::named(dark ? platform::appkit::kAppearanceNameDarkAqua : platform::appkit::kAppearanceNameAqua)
                ->performAsCurrentDrawingAppearance(draw);
        }
        return bitmap;
    }

private:
    platform::appkit::ColorCatalog::Colors m_held = platform::appkit::ColorCatalog::applicationColors();
};

} // namespace status_item_painters_testing
