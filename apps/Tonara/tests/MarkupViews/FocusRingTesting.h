// FocusRingTesting: a window with a focusable source in it, the conditions a focus ring looks at, and a renderer that
// records what the ring asks of it, for the focus ring's tests.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Dispatch/testing/World.h"

#include "QXFocusRingTabNavigation.h"
#include "QXMarkupFocusRingGlow.h"
#include "QXMarkupFocusRingView.h"
#include "TNVoiceOver.h"

namespace focusring_testing {

// Renders nothing: records the calls, and places a glow 40 points larger than the source each way.
class RecordingRenderer final : public QXFocusGlowRendering {
public:
    explicit RecordingRenderer(QXFocusGlowRingAccess& ring) : m_ring(ring) { }

    void renderGlow(bool live) override
    {
        calls.push_back(live ? "render live" : "render");
        auto source = m_ring.glowSource();
        if (!source || source->bounds().size.width <= 0 || source->bounds().size.height <= 0)
            return;
        captured = source->bounds().size;
        pointSize = CGSizeMake(captured->width + 40, captured->height + 40);
        m_ring.layoutGlow(pointSize);
    }
    void clearCapture() override
    {
        calls.push_back("clear capture");
        captured.reset();
    }
    std::optional<CGSize> capturedBoundsSize() const override { return captured; }
    CGSize glowPointSize() const override { return pointSize; }
    void restoreSourceShadows() override { calls.push_back("restore shadows"); }
    void forgetRenders() override
    {
        calls.push_back("forget");
        captured.reset();
    }
    void startAppearAnimation(double) override
    {
        calls.push_back("appear");
        m_ring.installGlowViews();
        renderGlow(false);
        m_ring.glowOverlay()->setAlphaValue(0.7);
    }
    void holdForSplash() override { calls.push_back("hold"); }
    void stopAppear() override { calls.push_back("stop appear"); }
    CGFloat appearProgress() const override { return progress; }
    void setAppearProgress(CGFloat value) override { progress = value; }
    void endSplashHold(const void* splash, const BounceFactory& bounce, double elapsed) override
    {
        if (!m_ring.isGlowHeldBy(splash))
            return;
        calls.push_back(bounce ? "end hold bounced" : "end hold");
        endedHoldElapsed = elapsed;
        m_ring.clearSplashHold();
        if (m_ring.isShowingGlow())
            startAppearAnimation(elapsed);
    }
    // A one-pixel image where the overlay lies, while the glow shows unheld on a placed overlay.
    std::optional<CurrentGlowImage> currentGlowImage(const platform::appkit::View& view) override
    {
        auto overlay = m_ring.glowOverlay();
        if (!m_ring.isShowingGlow() || m_ring.glowHeldForSplash() || !overlay->superview())
            return std::nullopt;
        auto image = platform::graphics::Bitmap::freeze(platform::graphics::Bitmap::create(1, 1).value());
        return CurrentGlowImage{image, overlay->convertRectToView(overlay->bounds(), &view)};
    }
    std::optional<CGRect> sourceInkRect() override { return inkRect; }
    bool showsTabFocus() override
    {
        if (!m_ring.isShowingGlow() || !m_ring.glowDrawsForFirstResponder() || m_ring.glowNotificationFocused())
            return false;
        for (auto view = m_ring.glowSource(); view; view = view->superview())
            if (view->isHidden())
                return false;
        return true;
    }

    size_t count(const std::string& call) const { return size_t(std::count(calls.begin(), calls.end(), call)); }

    std::vector<std::string> calls;
    std::optional<CGSize> captured;
    CGSize pointSize = CGSizeZero;
    CGFloat progress = 1;
    std::optional<CGRect> inkRect;
    std::optional<double> endedHoldElapsed;

private:
    QXFocusGlowRingAccess& m_ring;
};

// Rings made while it lives get recording renderers; the plain maker comes back after.
class RecordingRenderers {
public:
    RecordingRenderers() : m_saved(focusGlowRendererFactory())
    {
        focusGlowRendererFactory() = [](QXFocusGlowRingAccess& ring) -> std::shared_ptr<QXFocusGlowRendering> {
            return std::make_shared<RecordingRenderer>(ring);
        };
    }
    ~RecordingRenderers() { focusGlowRendererFactory() = m_saved; }
    static RecordingRenderer& of(QXMarkupFocusRingView& ring) { return static_cast<RecordingRenderer&>(ring.renderer()); }

private:
    QXFocusGlowRendererFactory m_saved;
};

// A control that takes the keyboard focus.
class FocusableView : public platform::appkit::View {
public:
    using View::View;
    bool acceptsFirstResponder() const override { return true; }
};

// A key window of an active application, holding a 100 x 30 source at (50, 50), with tab navigation off.
struct FocusScene {
    FocusScene()
    {
        window->contentView()->addSubview(source);
        window->makeKeyAndOrderFront();
        platform::appkit::Application::shared().activateIgnoringOtherApps(true);
    }
    ~FocusScene()
    {
        QXFocusRingTabNavigation::setActive(false);
        TNVoiceOverState::shared()->active.set(false);
        platform::appkit::Workspace::shared().reset();
        platform::appkit::Application::shared().deactivate();
    }

    platform::testing::World world;
    RecordingRenderers renderers;
    std::shared_ptr<platform::appkit::Window> window = platform::appkit::Window::create(CGRectMake(0, 0, 400, 300));
    std::shared_ptr<FocusableView> source = std::make_shared<FocusableView>(CGRectMake(50, 50, 100, 30));
};

// A ring bound to `view` as markup's "qxDrawsFocusRing" gives it.
inline std::shared_ptr<QXMarkupFocusRingView> bindRing(platform::appkit::View& view)
{
    auto ring = QXMarkupFocusRingView::create();
    ring->bindSource(view.shared_from_this());
    return ring;
}

} // namespace focusring_testing
