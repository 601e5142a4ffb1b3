// platform::quartz::LayerHost: a layer that shows the layer tree of a context named by its id.
#pragma once

// Id 0, an id no live context has, or a context that admits no host in this
// process shows nothing. The context's tree is drawn into the host's bounds,
// scaled from the context layer's own size; a context hosted inside its own
// tree is drawn a few levels deep, not for ever. With a shown part set, that
// part of the tree (in the context's points, top-left origin) fills the
// host's bounds instead: the part's size against the bounds' size stretches,
// its origin trims. A context of another process is drawn from its front
// buffer, which the window server hands over; its last good frame stays
// when the owner dies, until the id changes. Main queue only.
//
// The class is private, so code checks that it exists before making one by
// its name. It exists unless a test withdraws it; while it is missing,
// create() answers nothing, as making an object of a missing class would.
//
//     auto host = LayerHost::create();
//     host->setContextId(idFromTheGuest);
//     view->layer()->addSublayer(host);

#include "platform/QuartzCore/Layer.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace platform::quartz {

class Context;

class LayerHost : public Layer {
public:
    static constexpr const char* kClassName = "CALayerHost";
    // Nothing while the class is missing.
    static std::shared_ptr<LayerHost> create();
    // Any thread.
    static bool classExists();
    static void withdrawClass();
    static void offerClass();
    explicit LayerHost(PassKey key);

    std::string ownClassName() const override { return kClassName; }
    ~LayerHost() override;
    uint32_t contextId() const { return m_contextId; }
    void setContextId(uint32_t contextId);
    // The context shown now, if it is one of this process's.
    std::shared_ptr<Context> hostedContext() const;
    const std::optional<CGRect>& shownPart() const { return m_shownPart; }
    void setShownPart(std::optional<CGRect> part) { m_shownPart = part; }
    // The size in points of the other process's newest frame; none before one came.
    std::optional<CGSize> remoteFrameSize() const;

protected:
    void drawOwnContents(graphics::DrawingContext& context) const override;

private:
    struct Remote;
    void drawRemote(graphics::DrawingContext& context) const;

    uint32_t m_contextId = 0;
    std::optional<CGRect> m_shownPart;
    mutable std::unique_ptr<Remote> m_remote;
};

} // namespace platform::quartz
