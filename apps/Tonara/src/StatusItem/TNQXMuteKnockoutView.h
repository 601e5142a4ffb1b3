// TNQXMuteMarkView and TNQXMuteKnockoutView: the mute mark's drawing view, gliding its fore painter in and out with its
// value, and the wrapper that cuts the mark's silhouette out of content drawn in a layer of its own.
#pragma once

// Main queue only. Both take a Boolean value (a muted flag): when it turns
// true the fore painter's value glides from where it shows to 1 over the
// painter's glide time, and back to 0 when it turns false; the first value
// sets off from 0. The knock-out view, on each drawing with its layer, masks
// that layer (and so every layer below it) with a mask that is opaque
// except for what its fore painter erases in the 15-point square centred in
// its bounds: with the knock-out painter, the mark widened by its gap, at
// the glide's opacity. At a glide value of 0 the mask goes. The mask holds
// the view weakly.
//
//     auto strip = QXMarkupNode::drawView().size(8, 16);
//     auto cut = muteKnockoutOverlay(strip, "muteOverlayVisible");   // markup: see MuteMarkMarkup.h

#include <memory>
#include <optional>

#include "QXDrawView.h"

namespace platform::quartz {
class Layer;
}

class TNQXMuteMarkView : public QXDrawView {
public:
    static constexpr const char* kForePainterKey = "qxForePainter";

    explicit TNQXMuteMarkView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    std::string className() const override { return "TNQXMuteMarkView"; }

    bool vlSetViewValue(const std::optional<Value>& value) override;
};

class TNQXMuteKnockoutView : public TNQXMuteMarkView {
public:
    static constexpr double kMaskSquare = 15;

    static std::shared_ptr<TNQXMuteKnockoutView> create(CGRect frame = CGRectZero);
    explicit TNQXMuteKnockoutView(CGRect frame = CGRectZero) : TNQXMuteMarkView(frame) { }
    std::string className() const override { return "TNQXMuteKnockoutView"; }

    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

    // The mask while the mark shows, and the glide value it was last drawn for.
    const std::shared_ptr<platform::quartz::Layer>& maskLayer() const { return m_maskLayer; }
    std::optional<double> maskValue() const { return m_maskValue; }

private:
    void updateMask() const;
    void drawMask(platform::graphics::DrawingContext& context) const;

    // Drawing is const on the platform, and the mask follows what is drawn.
    mutable std::shared_ptr<platform::quartz::Layer> m_maskLayer;
    mutable std::optional<double> m_maskValue;
};

// Binds both views to their class names, once per process.
void TNQXRegisterMuteMarkViews();
