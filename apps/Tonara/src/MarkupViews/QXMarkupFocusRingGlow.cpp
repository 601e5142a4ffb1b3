// QXMarkupFocusRingGlow: the renderer maker, and the plain renderer it makes until a ring is given another.
#include "QXMarkupFocusRingGlow.h"

#include "platform/AppKit/View.h"

#include "QXFocusGlowGeometry.h"

namespace {

// Places an empty glow of the source's size and the halo's margin, and shows it at once: the ring's
// placement and show rules work without an image.
class PlainGlowRenderer final : public QXFocusGlowRendering {
public:
    explicit PlainGlowRenderer(QXFocusGlowRingAccess& ring) : m_ring(ring) { }

    void renderGlow(bool) override
    {
        auto source = m_ring.glowSource();
        if (!source || !(source->bounds().size.width > 0) || !(source->bounds().size.height > 0))
            return;
        m_captured = source->bounds().size;
        m_pointSize = CGSizeMake(m_captured->width + 2 * kHaloMargin, m_captured->height + 2 * kHaloMargin);
        m_ring.layoutGlow(m_pointSize);
    }
    void clearCapture() override { m_captured.reset(); }
    std::optional<CGSize> capturedBoundsSize() const override { return m_captured; }
    CGSize glowPointSize() const override { return m_pointSize; }
    void restoreSourceShadows() override { }
    void forgetRenders() override { m_captured.reset(); }
    void startAppearAnimation(double elapsed) override
    {
        m_progress = QXFocusGlowGeometry::appearProgress(elapsed);
        m_ring.installGlowViews();
        renderGlow(false);
        m_ring.glowOverlay()->setAlphaValue(kShownAlpha);
    }
    void holdForSplash() override
    {
        m_progress = 0;
        m_ring.installGlowViews();
        renderGlow(false);
        m_ring.glowOverlay()->setAlphaValue(0);
    }
    void stopAppear() override { m_progress = 1; }
    CGFloat appearProgress() const override { return m_progress; }
    void setAppearProgress(CGFloat progress) override { m_progress = progress; }

private:
    static constexpr CGFloat kHaloMargin = 20;
    static constexpr CGFloat kShownAlpha = 0.7;

    QXFocusGlowRingAccess& m_ring;
    std::optional<CGSize> m_captured;
    CGSize m_pointSize = CGSizeZero;
    CGFloat m_progress = 1;
};

} // namespace

QXFocusGlowRendererFactory& focusGlowRendererFactory()
{
    static auto* factory = new QXFocusGlowRendererFactory(
        [](QXFocusGlowRingAccess& ring) -> std::shared_ptr<QXFocusGlowRendering> { return std::make_shared<PlainGlowRenderer>(ring); });
    return *factory;
}
