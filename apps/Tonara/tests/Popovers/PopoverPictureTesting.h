// PopoverPictureTesting: what the popover picture tests draw around a popover and how they read its pixels.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>

#include "QXDrawView.h"
#include "TNPopoverShapeMasking.h"
#include "platform/AppKit/View.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/CoreGraphics/Path.h"

namespace popover_pictures {

// The material stand-in: a pale frosted fill inside the outline it was handed.
class MaterialStandIn : public QXDrawView, public TNPopoverShapeMasking {
public:
    explicit MaterialStandIn(double alpha = 1) : m_alpha(alpha) { }
    void tnApplyPopoverShapeMask(const platform::graphics::Path& path, const std::shared_ptr<platform::quartz::Layer>&) override
    {
        m_outline = path;
    }
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override
    {
        QXDrawView::drawRect(context, dirty);
        if (!m_outline)
            return;
        context.setFillColor(platform::graphics::Color {0.86, 0.87, 0.9, m_alpha});
        context.beginPath();
        context.addPath(*m_outline);
        context.fillPath();
    }

private:
    double m_alpha;
    std::optional<platform::graphics::Path> m_outline;
};

// A filled rounded rectangle: a desktop, a menu bar, a target.
class Painted : public platform::appkit::View {
public:
    Painted(CGRect frame, platform::graphics::Color colour, CGFloat radius) : View(frame), m_colour(colour), m_radius(radius) { }
    void drawRect(platform::graphics::DrawingContext& context, CGRect) const override
    {
        context.setFillColor(m_colour);
        context.beginPath();
        context.addRoundedRect(CGRectMake(0, 0, frame().size.width, frame().size.height), m_radius);
        context.fillPath();
    }

private:
    platform::graphics::Color m_colour;
    CGFloat m_radius;
};

inline platform::graphics::Pixel pixelOf(platform::graphics::Color colour)
{
    auto channel = [](double value) { return uint8_t(value * 255 + 0.5); };
    return platform::graphics::Pixel {channel(colour.red), channel(colour.green), channel(colour.blue), 255};
}

inline bool near(platform::graphics::Pixel a, platform::graphics::Pixel b, int tolerance = 3)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance
        && std::abs(a.blue - b.blue) <= tolerance;
}

} // namespace popover_pictures
