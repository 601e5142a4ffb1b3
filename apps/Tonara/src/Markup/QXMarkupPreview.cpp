// QXMarkupPreview: the framed preview body, its bridge to the canvas host and the coordinator's size updates.
#include "QXMarkupPreview.h"

#include <cmath>

#include "QXMarkupCanvasHost.h"
#include "WindowMode.h"

namespace {

constexpr CGFloat kSizeTolerance = 0.5;

QXMarkupCanvasHost& canvasHost(platform::appkit::View& view)
{
    // The bridge's view is always the host it made.
    return static_cast<QXMarkupCanvasHost&>(view);
}

} // namespace

std::shared_ptr<const platform::appkit::DeclarativeValue> QXMarkupPreview::body() const
{
    auto bridge = std::make_shared<QXMarkupRepresentable>(markup, hugSize.binding(), WindowMode::shared().currentWidth());
    return std::make_shared<platform::appkit::DeclarativeFrame>(std::move(bridge), hugSize.get());
}

void QXMarkupRepresentable::Coordinator::sizeUpdate(CGSize size)
{
    const CGSize bound = hugSize.get();
    if (std::fabs(bound.width - size.width) > kSizeTolerance || std::fabs(bound.height - size.height) > kSizeTolerance)
        hugSize.set(size);
}

std::shared_ptr<void> QXMarkupRepresentable::makeCoordinator() const
{
    return std::make_shared<Coordinator>(hugSize);
}

std::shared_ptr<platform::appkit::View> QXMarkupRepresentable::makeView(platform::appkit::RepresentableContext& context) const
{
    auto host = QXMarkupCanvasHost::create(markup.size);
    connect(*host, context);
    host->install(markup, windowModeWidth);
    return host;
}

void QXMarkupRepresentable::updateView(platform::appkit::View& view, platform::appkit::RepresentableContext& context) const
{
    connect(view, context);
    canvasHost(view).install(markup, windowModeWidth);
}

std::optional<CGSize> QXMarkupRepresentable::sizeThatFits(
    CGSize /*proposal*/, platform::appkit::View& view, platform::appkit::RepresentableContext& /*context*/) const
{
    return canvasHost(view).reportedSize();
}

void QXMarkupRepresentable::connect(platform::appkit::View& view, platform::appkit::RepresentableContext& context) const
{
    auto coordinator = std::static_pointer_cast<Coordinator>(context.coordinator);
    coordinator->hugSize = hugSize;
    // Weak: the coordinator goes with the bridge's context, and a report the host queued may run later.
    canvasHost(view).setOnReportedSizeChange([weak = std::weak_ptr<Coordinator>(coordinator)](CGSize size) {
        if (auto held = weak.lock())
            held->sizeUpdate(size);
    });
}
