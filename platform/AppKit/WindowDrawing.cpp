// platform::appkit::drawWindows: windows, their title bars and view trees in device coordinates.
#include "platform/AppKit/WindowDrawing.h"

#include "platform/AppKit/Scroller.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/QuartzCore/Layer.h"

#include <algorithm>

namespace platform::appkit {
namespace {

constexpr graphics::Color kWindowBackground{0.93, 0.93, 0.93, 1};
constexpr graphics::Color kTitleBar{0.85, 0.85, 0.85, 1};
constexpr graphics::Color kTitleText{0.2, 0.2, 0.2, 1};
constexpr graphics::Color kScrollerTrack{0.97, 0.97, 0.97, 1};
constexpr graphics::Color kScrollerKnob{0.55, 0.55, 0.55, 1};

// A rectangle of the window (window coordinates, y upwards) in the context's space.
CGRect toDevice(const Window& window, CGRect rect, CGRect area)
{
    const CGRect frame = window.frame();
    const CGFloat left = frame.origin.x - area.origin.x;
    const CGFloat top = CGRectGetMaxY(area) - CGRectGetMaxY(frame);
    return CGRectMake(left + rect.origin.x, top + frame.size.height - (rect.origin.y + rect.size.height), rect.size.width,
        rect.size.height);
}

void fill(graphics::DrawingContext& context, CGRect rect, graphics::Color color, CGFloat radius = 0)
{
    context.setFillColor(color);
    context.beginPath();
    context.addRoundedRect(rect, radius);
    context.fillPath();
}

void drawScroller(const Scroller& scroller, graphics::DrawingContext& context, CGRect device)
{
    const bool vertical = device.size.height >= device.size.width;
    if (scroller.scrollerStyle() == ScrollerStyle::Legacy)
        fill(context, device, kScrollerTrack);
    const CGFloat length = vertical ? device.size.height : device.size.width;
    const CGFloat knob = std::max<CGFloat>(18, length * scroller.knobProportion());
    const CGFloat offset = (length - knob) * scroller.doubleValue();
    // A vertical knob starts at the top; the value counts from the document's bottom, y upwards.
    const CGRect rect = vertical ? CGRectMake(device.origin.x + 3, device.origin.y + (length - knob - offset), device.size.width - 6, knob)
                                 : CGRectMake(device.origin.x + offset, device.origin.y + 3, knob, device.size.height - 6);
    fill(context, rect, kScrollerKnob, 3);
}

void drawView(const View& view, const Window& window, graphics::DrawingContext& context, CGRect area)
{
    if (view.isHidden())
        return;
    const CGRect device = toDevice(window, view.convertRectToView(view.bounds(), nullptr), area);
    context.save();
    if (view.clipsToBounds()) {
        context.beginPath();
        context.addRect(device);
        context.clipToPath();
    }
    context.save();
    context.translate(device.origin.x, device.origin.y);
    // A view backed by a layer of its own shows its drawing through the layer's contents.
    if (!view.hasBackingLayer())
        view.drawRect(context, CGRectMake(0, 0, device.size.width, device.size.height));
    if (const auto& layer = view.layer())
        layer->render(context);
    context.restore();
    if (auto scroller = dynamic_cast<const Scroller*>(&view))
        drawScroller(*scroller, context, device);
    for (const auto& subview : view.subviews())
        drawView(*subview, window, context, area);
    context.restore();
}

} // namespace

void drawWindow(const Window& window, graphics::DrawingContext& context, CGRect area)
{
    const CGRect frame = window.frame();
    const CGRect whole = toDevice(window, CGRectMake(0, 0, frame.size.width, frame.size.height), area);
    context.save();
    context.setAlpha(window.alphaValue());
    if (window.isOpaque())
        fill(context, whole, kWindowBackground);
    const CGRect content = window.contentRectForFrameRect(CGRectMake(0, 0, frame.size.width, frame.size.height));
    if (content.size.height < frame.size.height) {
        const CGRect bar = CGRectMake(whole.origin.x, whole.origin.y, whole.size.width, frame.size.height - content.size.height);
        fill(context, bar, kTitleBar);
        context.setFillColor(kTitleText);
        context.drawText(window.title(), graphics::Font::system(13, graphics::FontWeight::Semibold), CGRectInset(bar, 80, 6));
    }
    if (const auto& view = window.contentView())
        drawView(*view, window, context, area);
    context.restore();
}

void drawWindows(graphics::DrawingContext& context, CGRect area)
{
    const auto windows = orderedWindows();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window)
        drawWindow(**window, context, area);
}

} // namespace platform::appkit
