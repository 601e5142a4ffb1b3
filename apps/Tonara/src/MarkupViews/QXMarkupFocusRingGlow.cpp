// QXMarkupFocusRingGlow: the renderer maker, which makes the glow renderer unless a test put another in.
#include "QXMarkupFocusRingGlow.h"

#include "QXFocusGlowRenderer.h"

QXFocusGlowRendererFactory& focusGlowRendererFactory()
{
    static auto* factory = new QXFocusGlowRendererFactory(
        [](QXFocusGlowRingAccess& ring) -> std::shared_ptr<QXFocusGlowRendering> { return QXFocusGlowRenderer::create(ring); });
    return *factory;
}
