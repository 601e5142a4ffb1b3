// TNQXLoadingShimmerView: content dimmed with a light band sweeping across it while a bound Boolean is true, as an
// effect's name is while its node loads.
#pragma once

// Main thread. The bound value is read as a Boolean (a number; anything else,
// or nothing, is false); only a change starts or stops the shimmer. While
// loading, a gradient masks the view's layer: black at the base alpha (0.3
// under a dark appearance, 0.55 under a light one), with a peak of 0.95 in the
// middle, whose band enters from the left and leaves to the right every
// 1.25 s; the mask fades in from, and out to, full visibility in 0.25 s. With
// animations off (TNAnimationStatus's gate) the content is dimmed evenly, with
// no band and no fades, and the mask goes at once. A view that starts loading
// outside a window gets its sweep when it enters one. Turning loading on again
// during the fade-out keeps the mask.
//
//     auto name = loadingShimmer(nameLabel, "nodeLoading");

#include <memory>
#include <string_view>
#include <vector>

#include "platform/CoreGraphics/Color.h"
#include "platform/QuartzCore/GradientLayer.h"

#include "QXDrawView.h"
#include "QXMarkupNode.h"

class TNQXLoadingShimmerView : public QXDrawView {
public:
    static constexpr const char* kSweepKey = "loadingShimmerSweep";
    static constexpr const char* kFadeKey = "fade";
    static constexpr double kFadeSeconds = 0.25;
    static constexpr double kSweepSeconds = 1.25;

    explicit TNQXLoadingShimmerView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    std::string className() const override { return "TNQXLoadingShimmerView"; }

    // False: the runtime still treats the value as its own.
    bool vlSetViewValue(const std::optional<Value>& value) override;
    void viewFrameDidChange(CGRect oldFrame) override;
    void viewDidChangeEffectiveAppearance() override;
    void viewDidMoveToWindow() override;

    bool loading() const { return m_loading; }
    // The mask while it shows (fading out included); none otherwise.
    const std::shared_ptr<platform::quartz::GradientLayer>& shimmer() const { return m_shimmer; }
    // The opacity of the dimmed content under the view's appearance.
    double baseAlpha() const;
    // Base, peak, base; base three times over with animations off.
    std::vector<platform::graphics::Color> shimmerColors() const;

private:
    void start();
    void stop();
    void removeShimmer();
    void addSweep();
    bool animates() const;

    bool m_loading = false;
    std::shared_ptr<platform::quartz::GradientLayer> m_shimmer;
};

// `node` in a shimmer container (stem "loadingShimmer") bound to the model key `loadingKey`, layer-backed.
QXMarkupNode loadingShimmer(const QXMarkupNode& node, std::string_view loadingKey);
