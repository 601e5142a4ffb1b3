// platform::appkit::drawWindows: windows, their title bars and view trees in device coordinates.
#include "platform/AppKit/WindowDrawing.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/Scroller.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/Foundation/Check.h"
#include "platform/QuartzCore/Layer.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace platform::appkit {
namespace {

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

// The title bar's window buttons: close, minimise and zoom, each in its colour in the key window and grey in
// others; those the style leaves out are not drawn.
constexpr CGFloat kButtonDiameter = 12;
constexpr CGFloat kButtonSpacing = 20;
constexpr CGFloat kFirstButtonInset = 8;
constexpr graphics::Color kCloseButton{1.0, 0.37, 0.34, 1};
constexpr graphics::Color kMinimiseButton{1.0, 0.74, 0.18, 1};
constexpr graphics::Color kZoomButton{0.16, 0.78, 0.25, 1};

// The chrome's colours in the look the window draws in: its own appearance, else the application's.
struct ChromeColours {
    graphics::Color background, titleBar, title, inactiveButton;
};

ChromeColours chromeColours(const Window& window)
{
    const auto look = window.appearance() ? window.appearance() : Application::shared().effectiveAppearance();
    ChromeColours colours;
    auto read = [&] {
        colours.background = SystemColors::windowBackgroundColor().resolved();
        colours.title = SystemColors::labelColor().resolved();
        colours.inactiveButton = SystemColors::systemGrayColor().resolved().withAlpha(0.5);
    };
    if (look)
        look->performAsCurrentDrawingAppearance(read);
    else
        read();
    // The bar a shade off the window's own background: darker on a light window, lighter on a dark one.
    const bool dark = look && look->isDark();
    const CGFloat shade = dark ? 0.08 : -0.08;
    auto shifted = [shade](double component) { return std::clamp(component + shade, 0.0, 1.0); };
    const graphics::Color back = colours.background.converted(graphics::ColorSpace::SRGB).value_or(colours.background);
    colours.titleBar = graphics::Color::sRGB(shifted(back.red), shifted(back.green), shifted(back.blue));
    if (!window.isKeyWindow())
        colours.title = colours.title.withAlpha(colours.title.alpha * 0.5);
    return colours;
}

void drawTitleBar(const Window& window, graphics::DrawingContext& context, CGRect bar, const ChromeColours& colours)
{
    fill(context, bar, colours.titleBar);
    const WindowStyleMask style = window.styleMask();
    const std::pair<WindowStyleMask, graphics::Color> buttons[] = {
        {kWindowStyleMaskClosable, kCloseButton},
        {kWindowStyleMaskMiniaturizable, kMinimiseButton},
        {kWindowStyleMaskResizable, kZoomButton},
    };
    const CGFloat top = bar.origin.y + (bar.size.height - kButtonDiameter) / 2;
    for (size_t index = 0; index < std::size(buttons); ++index) {
        if (!(style & buttons[index].first))
            continue;
        const CGRect button = CGRectMake(bar.origin.x + kFirstButtonInset + CGFloat(index) * kButtonSpacing, top,
            kButtonDiameter, kButtonDiameter);
        fill(context, button, window.isKeyWindow() ? buttons[index].second : colours.inactiveButton, kButtonDiameter / 2);
    }
    // Centred over the whole bar, as long as it clears the buttons; else it starts after them.
    const graphics::Font font = graphics::Font::system(13, graphics::FontWeight::Semibold);
    const CGSize size = context.measureText(window.title(), font);
    const CGFloat buttonsEnd = kFirstButtonInset + CGFloat(std::size(buttons)) * kButtonSpacing;
    const CGFloat left = std::max(buttonsEnd, (bar.size.width - size.width) / 2);
    context.setFillColor(colours.title);
    context.drawText(window.title(), font,
        CGRectMake(bar.origin.x + left, bar.origin.y + (bar.size.height - size.height) / 2,
            std::max<CGFloat>(0, bar.size.width - left - kFirstButtonInset), size.height));
}

void drawScroller(const Scroller& scroller, graphics::DrawingContext& context, CGRect device)
{
    const bool vertical = device.size.height >= device.size.width;
    if (scroller.scrollerStyle() == ScrollerStyle::Legacy)
        fill(context, device, kScrollerTrack);
    const CGFloat length = vertical ? device.size.height : device.size.width;
    const CGFloat knob = std::max<CGFloat>(18, length * scroller.knobProportion());
    const CGFloat offset = (length - knob) * scroller.doubleValue();
    // The device's y runs down, as a vertical value does from the document's top.
    const CGRect rect = vertical ? CGRectMake(device.origin.x + 3, device.origin.y + offset, device.size.width - 6, knob)
                                 : CGRectMake(device.origin.x + offset, device.origin.y + 3, knob, device.size.height - 6);
    fill(context, rect, kScrollerKnob, 3);
}

void drawView(const View& view, const Window& window, graphics::DrawingContext& context, CGRect area)
{
    // A view faded out all the way (an overlay scroller with nothing to scroll) shows nothing of its own or below.
    if (view.isHidden() || view.alphaValue() <= 0)
        return;
    const CGRect device = toDevice(window, view.convertRectToView(view.bounds(), nullptr), area);
    context.save();
    // A view drawn part-transparent fades with everything inside it, as one picture.
    const bool faded = view.alphaValue() < 1;
    if (faded) {
        context.setAlpha(view.alphaValue());
        context.beginTransparencyLayer();
    }
    if (view.clipsToBounds()) {
        context.beginPath();
        context.addRect(device);
        context.clipToPath();
    }
    // A masked layer masks the views inside its view as well, as their layers would be its sublayers.
    if (const auto& layer = view.layer(); layer && layer->mask()) {
        context.translate(device.origin.x, device.origin.y);
        layer->clipToMask(context);
        context.translate(-device.origin.x, -device.origin.y);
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
    if (faded)
        context.endTransparencyLayer();
    context.restore();
}

} // namespace

void drawWindow(const Window& window, graphics::DrawingContext& context, CGRect area)
{
    const CGRect frame = window.frame();
    const CGRect whole = toDevice(window, CGRectMake(0, 0, frame.size.width, frame.size.height), area);
    context.save();
    context.setAlpha(window.alphaValue());
    const CGRect content = window.contentRectForFrameRect(CGRectMake(0, 0, frame.size.width, frame.size.height));
    const bool titled = content.size.height < frame.size.height;
    if (window.isOpaque() || titled) {
        const ChromeColours colours = chromeColours(window);
        if (window.isOpaque())
            fill(context, whole, colours.background);
        if (titled)
            drawTitleBar(window, context,
                CGRectMake(whole.origin.x, whole.origin.y, whole.size.width, frame.size.height - content.size.height), colours);
    }
    if (const auto& view = window.contentView())
        drawView(*view, window, context, area);
    context.restore();
}

graphics::Bitmap pictureOfWindow(const Window& window, graphics::Color backdrop)
{
    const CGRect frame = window.frame();
    auto bitmap = graphics::Bitmap::create(std::max(1, int(frame.size.width)), std::max(1, int(frame.size.height)));
    platform::check(bitmap.ok(), "a window's picture has room in memory");
    graphics::CairoDrawingContext context(*bitmap);
    context.setFillColor(backdrop);
    context.beginPath();
    context.addRect(CGRectMake(0, 0, frame.size.width, frame.size.height));
    context.fillPath();
    drawWindow(window, context, frame);
    return std::move(*bitmap);
}

void drawWindows(graphics::DrawingContext& context, CGRect area)
{
    const auto windows = orderedWindows();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window)
        drawWindow(**window, context, area);
}

} // namespace platform::appkit
