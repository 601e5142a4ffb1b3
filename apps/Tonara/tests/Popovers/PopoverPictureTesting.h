// PopoverPictureTesting: what the popover picture tests draw around a popover and how they read its pixels.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QXDrawView.h"
#include "QXView.h"
#include "TNPopoverShapeMasking.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/CoreGraphics/Path.h"

namespace popover_pictures {

// Points just inside a body's edge, a quarter and three quarters along each side (clear of the corners and of a
// pointer at the middle of the side facing the target), each with a point further in, where only the fill shows.
struct EdgeProbe {
    const char* side;
    CGPoint onOutline, inside;
};

inline std::vector<EdgeProbe> outlineProbesOf(CGRect body)
{
    std::vector<EdgeProbe> probes;
    for (const double along : {0.25, 0.75}) {
        const double x = CGRectGetMinX(body) + along * body.size.width;
        const double y = CGRectGetMinY(body) + along * body.size.height;
        probes.push_back({"left", CGPointMake(CGRectGetMinX(body) + 0.5, y), CGPointMake(CGRectGetMinX(body) + 5, y)});
        probes.push_back({"right", CGPointMake(CGRectGetMaxX(body) - 0.5, y), CGPointMake(CGRectGetMaxX(body) - 5, y)});
        probes.push_back({"bottom", CGPointMake(x, CGRectGetMinY(body) + 0.5), CGPointMake(x, CGRectGetMinY(body) + 5)});
        probes.push_back({"top", CGPointMake(x, CGRectGetMaxY(body) - 0.5), CGPointMake(x, CGRectGetMaxY(body) - 5)});
    }
    return probes;
}

// Where the chrome's hosts of the outline's fill and hairline are not over the whole chrome, as their layout formats
// put them: one line each, empty when both are.
inline std::string misplacedOutlineHosts(platform::appkit::Window& popover)
{
    auto* chrome = dynamic_cast<QXView*>(popover.contentView().get());
    if (!chrome)
        return "no markup chrome";
    std::string misplaced;
    for (const char* host : {"popoverBackground", "popoverForeground"}) {
        auto hosting = vlSubviewWithName(*chrome, host);
        if (!hosting) {
            misplaced += std::string(host) + " missing\n";
            continue;
        }
        const CGRect frame = hosting->frame();
        if (!CGRectEqualToRect(frame, chrome->bounds()))
            misplaced += std::string(host) + " at (" + std::to_string(frame.origin.x) + ", " + std::to_string(frame.origin.y)
                + ") " + std::to_string(frame.size.width) + " × " + std::to_string(frame.size.height) + "\n";
    }
    return misplaced;
}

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
