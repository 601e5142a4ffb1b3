// platform::quartz::LayerHost: a layer that shows the layer tree of a context named by its id.
#pragma once

// Id 0, an id no live context has, or a context that admits no host in this
// process shows nothing. The context's tree is drawn into the host's bounds,
// scaled from the context layer's own size; a context hosted inside its own
// tree is drawn a few levels deep, not for ever. Main queue only.
//
//     auto host = LayerHost::create();
//     host->setContextId(idFromTheGuest);
//     view->layer()->addSublayer(host);

#include "platform/QuartzCore/Layer.h"

#include <cstdint>

namespace platform::quartz {

class Context;

class LayerHost : public Layer {
public:
    static std::shared_ptr<LayerHost> create();
    explicit LayerHost(PassKey key) : Layer(key) { }

    std::string className() const override { return "CALayerHost"; }
    uint32_t contextId() const { return m_contextId; }
    void setContextId(uint32_t contextId) { m_contextId = contextId; }
    // The context shown now, if any.
    std::shared_ptr<Context> hostedContext() const;

protected:
    void drawOwnContents(graphics::DrawingContext& context) const override;

private:
    uint32_t m_contextId = 0;
};

} // namespace platform::quartz
