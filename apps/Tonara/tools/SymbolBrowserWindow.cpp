// SymbolBrowserWindow: a browser model over the bundle's lists, the browser's markup built, bound and laid out in a
// window of the markup's size, and its content drawn to a bitmap.
#include "SymbolBrowserWindow.h"

#include <chrono>
#include <thread>

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"

#include "PictureLooks.h"
#include "QXLabelView.h"
#include "QXBuilderRenderer.h"
#include "QXView.h"
#include "TNQXSymbolBrowserMarkup.h"
#include "TNQXSymbolBrowserModel.h"
#include "TNQXSymbolIconView.h"
#include "QXPainter.h"
#include "TNQXWindow.h"

namespace tools {

namespace {

// The browser's own size, as its markup gives it.
constexpr CGSize kBrowserSize{400, 400};

} // namespace

platform::Result<SymbolBrowserWindow> symbolBrowserWindow(const std::string& currentIcon, const std::string& search)
{
    auto browser = TNQXSymbolBrowserModel::create();
    browser->setDefaultSymbol("speaker.wave.2.fill");
    TNQXWindow::registerWindowClass();
    auto window = platform::appkit::Window::create<TNQXWindow>(CGRectMake(80, 80, kBrowserSize.width, kBrowserSize.height));
    window->setContentSize(kBrowserSize);
    window->setTitle(search.empty() ? "Icons" : "Icons: " + search);
    const QXMarkupNode host = QXMarkupNode::frameHost(kBrowserSize.width, kBrowserSize.height, false, {symbolBrowserMarkup()});
    auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(host.compileInfo()));
    if (!made)
        return platform::Error{"SymbolBrowserWindow", 1, "the browser: " + made.error().message};
    auto view = std::dynamic_pointer_cast<QXView>(made.value());
    if (!view)
        return platform::Error{"SymbolBrowserWindow", 2, "the browser is not a markup view"};
    vlAttachViewsToModel(*view, browser);
    view->setFrame(CGRectMake(0, 0, kBrowserSize.width, kBrowserSize.height));
    window->contentView()->addSubview(view);
    // As an owner opens it: presented, then told its current icon; a search as typed into the field.
    browser->setPresented(true);
    browser->updateSelectedIcon(currentIcon);
    if (!search.empty())
        browser->setSearchText(search);
    view->vlLayoutFlexNow();
    return SymbolBrowserWindow{std::move(window), std::move(browser), view};
}

namespace {

// The glyphs render on their own queue and arrive on the main queue: waits (a few seconds at most) until every shown
// icon has its picture.
void waitForIcons(platform::appkit::View& content)
{
    const auto waiting = [&] {
        bool any = false;
        vlForViewAndSubviews(content, [&](platform::appkit::View& view) {
            if (auto* icon = dynamic_cast<TNQXSymbolIconView*>(&view); icon && !view.isHiddenOrHasHiddenAncestor())
                any = any || icon->pending().has_value();
        });
        return any;
    };
    auto& loop = platform::dispatch::RunLoop::main();
    for (int attempt = 0; attempt < 300; ++attempt) {
        displayMarkedLayers(content);
        while (loop.runInMode(platform::dispatch::RunLoop::kDefaultMode, platform::dispatch::MonotonicClock::now(), true)
            == platform::dispatch::RunLoop::Result::HandledSource) {
        }
        if (!waiting())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

platform::Result<platform::graphics::Bitmap> pictureOfContent(const SymbolBrowserWindow& browser, int scale)
{
    waitForIcons(*browser.content);
    displayMarkedLayers(*browser.content);
    const CGRect frame = browser.window->frame();
    auto bitmap = platform::graphics::Bitmap::create(int(frame.size.width) * scale, int(frame.size.height) * scale);
    if (!bitmap)
        return bitmap.error();
    platform::graphics::CairoDrawingContext context(*bitmap, scale);
    platform::graphics::Color backdrop;
    const auto look = browser.window->appearance() ? browser.window->appearance()
                                                   : platform::appkit::Application::shared().effectiveAppearance();
    look->performAsCurrentDrawingAppearance([&] { backdrop = platform::appkit::SystemColors::windowBackgroundColor().resolved(); });
    context.setFillColor(backdrop);
    context.beginPath();
    context.addRect(CGRectMake(0, 0, frame.size.width, frame.size.height));
    context.fillPath();
    platform::appkit::drawWindow(*browser.window, context, frame);
    // The content alone, as the owners' popovers show it: the window's title bar left off.
    const CGRect content = browser.window->contentRectForFrameRect(CGRectMake(0, 0, frame.size.width, frame.size.height));
    const int titleBar = int(frame.size.height - content.size.height) * scale;
    auto cropped = platform::graphics::Bitmap::create(int(content.size.width) * scale, int(content.size.height) * scale);
    if (!cropped)
        return cropped.error();
    platform::graphics::CairoDrawingContext into(*cropped);
    into.drawImage(*bitmap, CGRectMake(0, -titleBar, bitmap->width(), bitmap->height()));
    return std::move(*cropped);
}

bool showsNoResults(const SymbolBrowserWindow& browser)
{
    bool shown = false;
    vlForViewAndSubviews(*browser.content, [&](platform::appkit::View& view) {
        auto* label = dynamic_cast<QXLabelView*>(&view);
        if (!label)
            return;
        const auto value = label->displayValue();
        if (value && value->string() && *value->string() == "No Results" && !view.isHiddenOrHasHiddenAncestor())
            shown = true;
    });
    return shown;
}

} // namespace tools
