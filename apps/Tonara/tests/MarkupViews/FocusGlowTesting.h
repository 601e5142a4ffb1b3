// FocusGlowTesting: a ring of the tests' own around a drawn source, for the focus glow's renderer tests.
#pragma once

#include <memory>
#include <vector>

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/View.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/QuartzCore/Layer.h"

#include "QXFocusGlowGeometry.h"
#include "QXMarkupFocusRingGlow.h"

namespace focusglow {

// A source that draws a rounded pill inset by `inset` points from its edges.
class PillView : public platform::appkit::View {
public:
    using View::View;
    CGFloat inset = 2;
    void drawRect(platform::graphics::DrawingContext& context, CGRect) const override
    {
        const CGRect b = bounds();
        context.setFillColor(platform::graphics::Color::sRGB(0.2, 0.2, 0.2));
        context.beginPath();
        context.addRoundedRect(CGRectMake(inset, inset, b.size.width - 2 * inset, b.size.height - 2 * inset), 4);
        context.fillPath();
    }
};

// The ring's side, as the tests set it: the source sits in `host` at
// (100, 60), the overlay joins `host` when the glow views are installed, and
// each layout centres it on the source.
class TestRing : public QXFocusGlowRingAccess {
public:
    TestRing()
    {
        overlay->setLayer(platform::quartz::Layer::create());
        host->addSubview(source);
    }

    std::shared_ptr<platform::appkit::View> glowSource() override { return withSource ? source : nullptr; }
    platform::appkit::View& glowRingView() override { return *ring; }
    std::shared_ptr<platform::appkit::View> glowOverlay() override { return overlay; }
    bool isShowingGlow() const override { return showing; }
    bool glowDrawsForFirstResponder() const override { return drawsForFirstResponder; }
    bool glowNotificationFocused() const override { return notificationFocused; }
    bool glowHeldForSplash() const override { return splash != nullptr; }
    bool isGlowHeldBy(const void* candidate) const override { return candidate && candidate == splash; }
    void clearSplashHold() override { splash = nullptr; }
    bool glowAnimationsAllowed() const override { return animationsAllowed; }
    void installGlowViews() override
    {
        ++installs;
        if (overlay->superview() != host)
            host->addSubview(overlay);
    }
    void layoutGlow(CGSize size) override
    {
        layouts.push_back(size);
        overlay->setFrame(QXFocusGlowGeometry::centredGlowFrame(source->frame(), size));
        if (const auto& layer = overlay->layer())
            layer->setFrame(CGRectMake(0, 0, size.width, size.height));
    }

    void setDark(bool dark)
    {
        host->setAppearance(platform::appkit::Appearance::named(dark ? platform::appkit::kAppearanceNameDarkAqua
                                                                      : platform::appkit::kAppearanceNameAqua));
    }

    std::shared_ptr<platform::appkit::View> host = platform::appkit::View::create(CGRectMake(0, 0, 400, 200));
    std::shared_ptr<PillView> source = std::make_shared<PillView>(CGRectMake(100, 60, 80, 24));
    std::shared_ptr<platform::appkit::View> ring = platform::appkit::View::create();
    std::shared_ptr<platform::appkit::View> overlay = platform::appkit::View::create();
    bool withSource = true;
    bool showing = true;
    bool drawsForFirstResponder = true;
    bool notificationFocused = false;
    bool animationsAllowed = true;
    const void* splash = nullptr;
    int installs = 0;
    std::vector<CGSize> layouts;
};

} // namespace focusglow
