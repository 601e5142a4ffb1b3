// TNQXLoadingShimmerView: content dimmed while a bound Boolean is true, as an effect's name is while its node loads.
#pragma once

// Main thread. The bound value is read as a Boolean (a number; anything else,
// or nothing, is false); only a change starts or stops the dimming. The
// content shows at the base opacity while loading: 0.3 under a dark
// appearance, 0.55 under a light one, full once loading ends.
//
// FIXME: the light band sweeping across the dimmed content, and the 0.25 s
// fades in and out, need a gradient mask of three stops, which the platform's
// gradient layer (two stops) cannot draw yet; until it can, the view shows
// the plain dimming that animations-off asks for in every case.

#include <string_view>

#include "QXDrawView.h"
#include "QXMarkupNode.h"

class TNQXLoadingShimmerView : public QXDrawView {
public:
    explicit TNQXLoadingShimmerView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    std::string className() const override { return "TNQXLoadingShimmerView"; }

    // False: the runtime still treats the value as its own.
    bool vlSetViewValue(const std::optional<Value>& value) override;
    void viewDidChangeEffectiveAppearance() override;

    bool loading() const { return m_loading; }
    // The opacity of the dimmed content under the view's appearance.
    double baseAlpha() const;

private:
    void apply();

    bool m_loading = false;
};

// `node` in a shimmer container (stem "loadingShimmer") bound to the model key `loadingKey`, layer-backed.
QXMarkupNode loadingShimmer(const QXMarkupNode& node, std::string_view loadingKey);
