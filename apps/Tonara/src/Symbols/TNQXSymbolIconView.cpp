// TNQXSymbolIconView: the request built on the main thread, rendered on the symbol queue, applied when still wanted.
#include "TNQXSymbolIconView.h"

#include <atomic>
#include <cmath>

#include "QXElement.h"
#include "TNQXDynamicSymbolPainter.h"
#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/QuartzCore/Layer.h"

using platform::dispatch::Queue;
using platform::dispatch::WorkItem;
using platform::graphics::Bitmap;

namespace {

// Touched on the render queue only; atomic so that tests may read them.
std::atomic<int64_t> g_renders {0};
// Goes up by one after each render and back to zero at a trim, so zero tells the idle trim that
// there is nothing to do.
std::atomic<int> g_rendersSinceTrim {0};
std::atomic<int64_t> g_trims {0};

// Touched on the main thread only.
std::shared_ptr<WorkItem>& scheduledTrim()
{
    // Allocated once and not destroyed, so no static destructor runs on it at exit.
    static auto& trim = *new std::shared_ptr<WorkItem>();
    return trim;
}

// The system's glyph caches would be purged here; this platform keeps none, so the trim only counts itself.
void trimGlyphCaches()
{
    g_trims.fetch_add(1);
}

// Replaces the trim already scheduled, so the wait starts again with each finished render. Renders
// coming back at 0, 0.4 and 0.9 seconds lead to one trim, at about 1.9 seconds.
void scheduleIdleTrim()
{
    auto& trim = scheduledTrim();
    if (trim)
        trim->cancel();
    trim = WorkItem::create([] {
        // A trim by count may have reset the counter while this one was waiting.
        if (g_rendersSinceTrim.load() <= 0)
            return;
        g_rendersSinceTrim.store(0);
        trimGlyphCaches();
    });
    TNQXSymbolIconView::renderQueue()->after(
        std::chrono::duration_cast<platform::dispatch::Duration>(std::chrono::duration<double>(TNQXSymbolIconView::kIdleTrimDelay)), trim);
}

// Called when a new render is queued; once that render is back on the main queue, the idle trim is
// scheduled afresh.
void cancelIdleTrim()
{
    auto& trim = scheduledTrim();
    if (trim)
        trim->cancel();
    trim.reset();
}

} // namespace

// Sizes and scale are compared exactly, with no tolerance, so the slightest change of size makes a
// different request.
bool operator==(const TNQXSymbolIconView::Request& a, const TNQXSymbolIconView::Request& b)
{
    return a.name == b.name && a.configuration == b.configuration && a.tint == b.tint && a.size.width == b.size.width
        && a.size.height == b.size.height && a.scale == b.scale && a.flipped == b.flipped && a.colorSpace == b.colorSpace;
}

TNQXSymbolIconView::TNQXSymbolIconView(CGRect frame) : QXDrawView(frame) { }

platform::Result<void> TNQXSymbolIconView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (auto base = QXDrawView::vlSetInfo(info); !base)
        return base;
    // Here and not in the constructor: the layer's delegate holds the view weakly, which needs it made.
    adoptBackingLayer();
    return {};
}

const std::shared_ptr<Queue>& TNQXSymbolIconView::renderQueue()
{
    static const auto& queue = *new const std::shared_ptr<Queue>(
        Queue::createSerial("com.velmora.Tonara.symbol-icons", platform::dispatch::QoS::UserInitiated));
    return queue;
}

TNQXSymbolIconView::RenderCounts TNQXSymbolIconView::renderCounts()
{
    // Three separate loads: while the render queue is busy, the numbers may not belong to the same
    // moment.
    return RenderCounts {g_renders.load(), g_rendersSinceTrim.load(), g_trims.load()};
}

// Collects on the main thread all that the picture depends on, so that render() can work from the
// copy without touching the view.
std::optional<TNQXSymbolIconView::Request> TNQXSymbolIconView::currentRequest() const
{
    const auto value = vlViewValue();
    const std::string* name = value ? value->string() : nullptr;
    if (!name || name->empty())
        return std::nullopt;
    auto painter = std::dynamic_pointer_cast<TNQXDynamicSymbolPainter>(QXViewPainter(*this, "qxForePainter"));
    if (!painter)
        return std::nullopt;
    const CGSize size = bounds().size;
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(size.width > 0) || !(size.height > 0))
        return std::nullopt;
    std::optional<platform::graphics::Color> tint;
    if (painter->tintColor) {
        // The colour is resolved under the view's own appearance before the request leaves the
        // main thread. The request then holds a fixed colour, and if another appearance yields
        // another colour, the requests differ and the symbol is rendered again.
        effectiveAppearance()->performAsCurrentDrawingAppearance([&] {
            const auto resolved = QXPainter::color(*painter->tintColor);
            // A colour that cannot be converted to sRGB is used as it was resolved.
            tint = resolved.converted(platform::graphics::ColorSpace::SRGB).value_or(resolved);
        });
    }
    auto host = window();
    // Without a window the layer's scale is used, and without a layer 2.0.
    const CGFloat scale = host ? host->backingScaleFactor() : layer() ? layer()->contentsScale() : 2.0;
    // Windows here draw in sRGB: there is no other window colour space to follow.
    return Request {*name, preferringMonochrome(painter->symbolConfiguration), tint, size, scale, isFlipped(),
        platform::graphics::ColorSpace::SRGB};
}

void TNQXSymbolIconView::updateLayer()
{
    if (!layer())
        return;
    auto request = currentRequest();
    if (!request) {
        reset();
        return;
    }
    if (m_shown == request || m_pending == request)
        return;
    if (!m_shown || m_shown->name != request->name) {
        layer()->setContents(nullptr);
        m_shown.reset();
    }
    // This spares a render that has not started. One already running goes on to its end, and
    // deliver() then drops its picture because m_pending has changed.
    if (m_work)
        m_work->cancel();
    m_pending = request;
    cancelIdleTrim();
    std::weak_ptr<TNQXSymbolIconView> weak = std::static_pointer_cast<TNQXSymbolIconView>(shared_from_this());
    // The block owns a copy of the request and holds the view weakly. It locks the view only on
    // the main queue, so the render queue neither reads the view nor keeps it alive.
    m_work = WorkItem::create([weak, wanted = *request] {
        auto picture = render(wanted);
        g_renders.fetch_add(1);
        // fetch_add() returns the value before the addition, hence the + 1: the render that finds
        // 149 is the 150th and trims.
        if (g_rendersSinceTrim.fetch_add(1) + 1 >= kRendersPerTrim) {
            g_rendersSinceTrim.store(0);
            trimGlyphCaches();
        }
        Queue::main()->async([weak, wanted, picture] {
            // Scheduled before the view is looked up, so a render whose view has gone still leads
            // to a trim.
            scheduleIdleTrim();
            if (auto view = weak.lock())
                view->deliver(wanted, picture);
        });
    });
    renderQueue()->async(m_work);
}

void TNQXSymbolIconView::deliver(const Request& request, std::shared_ptr<const Bitmap> picture)
{
    if (m_pending != request)
        return;
    m_pending.reset();
    m_work.reset();
    // Recorded even when the picture is null. A symbol that cannot be rendered leaves the layer
    // empty and is not asked for again on every update.
    m_shown = request;
    if (layer()) {
        // The scale has to match the bitmap's pixels: 20 points at scale 2 give 40 pixels, which
        // the layer must show as 20 points again.
        layer()->setContentsScale(request.scale);
        layer()->setContents(std::move(picture));
    }
}

std::shared_ptr<const Bitmap> TNQXSymbolIconView::render(const Request& request)
{
    auto symbol = platform::appkit::SymbolImage::systemSymbol(request.name);
    auto configured = symbol ? symbol->withConfiguration(request.configuration) : nullptr;
    if (!configured)
        return nullptr;
    // Rounded up so that a fractional size loses no edge: 15.3 points at scale 2 are 30.6 pixels
    // and get 31.
    auto pixels = Bitmap::create(int(std::ceil(request.size.width * request.scale)), int(std::ceil(request.size.height * request.scale)));
    if (!pixels)
        return nullptr;
    {
        // The picture is upright whichever way the view counts y: only the request's equality follows the flag.
        auto context = platform::graphics::GraphicsContext::withBitmap(*pixels, request.scale);
        // The inner block ends the scope and releases the context before the pixels are moved into
        // the frozen bitmap.
        platform::graphics::GraphicsContext::Scope scope(context);
        const CGSize natural = configured->size();
        // The symbol keeps its natural size and is not scaled to fit. One 24 points wide in a
        // 20-point view starts at -2 and loses 2 points on either side.
        const CGRect centred = CGRectMake((request.size.width - natural.width) / 2, (request.size.height - natural.height) / 2,
            natural.width, natural.height);
        configured->draw(*context->drawingContext(), centred, platform::graphics::CompositeOperation::SourceOver, 1, request.tint);
    }
    return Bitmap::freeze(std::move(*pixels));
}

// With m_pending empty, deliver() matches no request, so even a render already under way cannot
// fill the layer again.
void TNQXSymbolIconView::reset()
{
    if (m_work)
        m_work->cancel();
    m_work.reset();
    m_pending.reset();
    m_shown.reset();
    if (layer())
        layer()->setContents(nullptr);
}

void TNQXSymbolIconView::viewDidHide()
{
    QXDrawView::viewDidHide();
    reset();
}

void TNQXSymbolIconView::viewDidUnhide()
{
    QXDrawView::viewDidUnhide();
    // Hiding cleared both the shown and the pending request, so the next updateLayer() renders
    // anew.
    setNeedsDisplay(true);
}

void TNQXSymbolIconView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    adoptBackingLayer();
    if (window())
        setNeedsDisplay(true);
    else
        reset();
}
