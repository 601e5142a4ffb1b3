// platform::quartz::LayerHost: the hosted context's tree drawn into the host's bounds.
#include "platform/QuartzCore/LayerHost.h"

#include "platform/QuartzCore/Context.h"

#include <unistd.h>

namespace platform::quartz {

std::shared_ptr<LayerHost> LayerHost::create()
{
    return std::make_shared<LayerHost>(PassKey{});
}

std::shared_ptr<Context> LayerHost::hostedContext() const
{
    auto context = Context::withId(m_contextId);
    if (!context || !context->admitsHost(::getpid()))
        return nullptr;
    return context;
}

void LayerHost::drawOwnContents(graphics::DrawingContext& context) const
{
    Layer::drawOwnContents(context);
    // A context whose tree holds a host of itself would draw for ever.
    static thread_local int depth = 0;
    constexpr int kMaxHostingDepth = 8;
    auto hosted = hostedContext();
    if (!hosted || !hosted->layer() || depth >= kMaxHostingDepth)
        return;
    ++depth;
    const Layer& tree = *hosted->layer();
    const CGSize size = tree.frame().size;
    context.save();
    if (size.width > 0 && size.height > 0)
        context.scale(bounds().size.width / size.width, bounds().size.height / size.height);
    // The tree draws at its own origin: its frame places it in its own context, not in the host.
    context.translate(-tree.frame().origin.x, -tree.frame().origin.y);
    tree.render(context);
    context.restore();
    --depth;
}

} // namespace platform::quartz
