// TNQXSymbolIconView: a layer-backed view that shows a system symbol rendered off the main thread.
#pragma once

// The view's value names the symbol and its fore painter (a
// TNQXDynamicSymbolPainter, "qxForePainter") gives the configuration and
// the tint. updateLayer() makes a Request of everything that decides the
// picture and renders it only when it differs from the one shown and the
// one under way, on the one serial queue "com.velmora.Tonara.symbol-icons"
// (user-initiated); the bitmap comes back on the main queue and is applied
// only while the view still waits for exactly that request, so late
// results are dropped. A new name empties the layer at once; a new size or
// tint keeps the old picture until the new one arrives. Hiding the view or
// taking it out of its window empties it. The glyph caches would be trimmed
// after every 150 renders and a second after the last delivery; this
// platform has no such caches, so a trim only counts itself.
// Main thread, but for the rendering.
//
//     auto view = vlObjectFromInfo<TNQXSymbolIconView>(info, "TNQXSymbolIconView").value();
//     view->vlSetViewValue(Value("star.fill"));
//     view->updateLayer();   // the picture arrives on a later turn of the main queue

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "QXDrawView.h"
#include "platform/AppKit/SymbolImage.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/WorkItem.h"

class TNQXSymbolIconView : public QXDrawView {
public:
    struct Request {
        std::string name;
        platform::appkit::SymbolConfiguration configuration;
        std::optional<platform::graphics::Color> tint;
        CGSize size;
        CGFloat scale;
        bool flipped;
        platform::graphics::ColorSpace colorSpace;
        friend bool operator==(const Request& a, const Request& b);
    };

    // Renders before the glyph caches are trimmed at once, and the wait after the last delivery before they are.
    static constexpr int kRendersPerTrim = 150;
    static constexpr double kIdleTrimDelay = 1.0;

    explicit TNQXSymbolIconView(CGRect frame = CGRectZero);
    std::string className() const override { return "TNQXSymbolIconView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    bool wantsUpdateLayer() const override { return true; }
    void updateLayer() override;
    void viewDidHide() override;
    void viewDidUnhide() override;
    void viewDidMoveToWindow() override;

    const std::optional<Request>& shown() const { return m_shown; }
    const std::optional<Request>& pending() const { return m_pending; }
    // What updateLayer() would ask for now; none without a name, a dynamic painter or a size.
    std::optional<Request> currentRequest() const;

    static const std::shared_ptr<platform::dispatch::Queue>& renderQueue();
    // The bitmap of a request, drawn on the render queue; none for an unknown symbol or a size without pixels.
    static std::shared_ptr<const platform::graphics::Bitmap> render(const Request& request);
    // Tests: renders made, renders since the last trim, and the trims run (each a no-op here).
    struct RenderCounts {
        int64_t renders = 0;
        int sinceTrim = 0;
        int64_t trims = 0;
    };
    static RenderCounts renderCounts();

private:
    void reset();
    void deliver(const Request& request, std::shared_ptr<const platform::graphics::Bitmap> picture);

    std::optional<Request> m_shown;
    std::optional<Request> m_pending;
    std::shared_ptr<platform::dispatch::WorkItem> m_work;
};
