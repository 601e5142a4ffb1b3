// TNQXMaterialContainerView: the background of popovers and floating panels: a material over a faint window-coloured
// underlay, the markup's children above them, both cut to a popover's outline once the popover hands one over.
#pragma once

// The underlay and the material are the container's first two subviews,
// always, and fill its bounds; what the markup loads lies above them. The
// underlay is the window background at 0.2 under a dark look and 0.6 under
// any other, followed at every change of look. A corner radius above 0 gives
// the container a layer that rounds and cuts its corners; 0 takes that back
// (a container that never had a layer gets none).
//
// The outline arrives with the layer it is drawn in (the popover's background
// shape): the container keeps the path, and the layer weakly, and masks both
// subviews to it now and at every later layout, converted from that layer's
// space into each subview's while the layer lives, the path as it stands once
// it has gone. Masks change inside a transaction with actions off and reuse
// their shape layer, so a popover that resizes neither animates its outline
// nor makes layers. Main thread.
//
//     auto container = TNQXMaterialContainerView::create();
//     (void)container->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary {{"qxMaterial", Value("thick")}})));
//     container->tnApplyPopoverShapeMask(outline, backgroundShape);
//     container->tnClipToPopoverShape(*glow);   // the glow follows the same outline

#include <memory>
#include <optional>
#include <string>

#include "platform/CoreGraphics/Path.h"

#include "QXDrawView.h"
#include "QXMarkupNode.h"
#include "TNPopoverShapeMasking.h"
#include "TNQXShapeMask.h"

class TNQXMaterialBackdropView;
class TNQXMaterialUnderlayView;

namespace platform::quartz {
class Layer;
}

class TNQXMaterialContainerView : public QXDrawView, public TNPopoverShapeMasking, public TNQXPopoverMaskSyncing {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // The container with its two subviews in place.
    static std::shared_ptr<TNQXMaterialContainerView> create(CGRect frame = CGRectZero);
    TNQXMaterialContainerView(PassKey, CGRect frame);
    std::string className() const override { return "TNQXMaterialContainerView"; }

    // "qxMaterial", "qxBlendingMode", "qxState" (strings; "regular",
    // "behindWindow", "active" when missing or not strings) go to the
    // material, "qxCornerRadius" (a number, 0 when missing) rounds the container.
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void viewFrameDidChange(CGRect oldFrame) override;
    // The layout pass: the two subviews over the bounds again and, with an outline, masked again.
    void layout();
    void viewDidMoveToWindow() override;
    void viewDidChangeEffectiveAppearance() override;

    // Keeps `path` (in `layer`'s coordinates) and `layer`, weakly, and masks both subviews at once.
    void tnApplyPopoverShapeMask(const platform::graphics::Path& path, const std::shared_ptr<platform::quartz::Layer>& layer) override;
    // Cuts `view` to the material's current outline (its mask's path, in its
    // layer's space); removes `view`'s mask when the material has none.
    void tnClipToPopoverShape(platform::appkit::View& view);
    // The same, for views that follow any popover-shaped host (a focus glow).
    void syncPopoverMask(platform::appkit::View& view) override;

    // Cuts `target` to `path`, drawn in `source`'s coordinates, through a
    // shape layer it reuses. Without a path or a source, or when either layer
    // is not more than a point each way, the mask goes; when the path cannot
    // be carried into the target's space, the mask stays as it was.
    static void applyShapeMask(platform::appkit::View& target, const std::optional<platform::graphics::Path>& path,
        const std::shared_ptr<platform::quartz::Layer>& source);

    // The window background at the alpha of the current look, as the underlay's layer shows it.
    void updateUnderlayTint();
    // A layer with rounded, cutting corners for a radius above 0; none of that for 0.
    void applyCornerRadius();

    double cornerRadius() const { return m_cornerRadius; }
    const std::optional<platform::graphics::Path>& popoverMaskPath() const { return m_popoverMaskPath; }
    std::shared_ptr<platform::quartz::Layer> popoverMaskSourceLayer() const { return m_popoverMaskSourceLayer.lock(); }
    const std::shared_ptr<TNQXMaterialUnderlayView>& materialUnderlay() const { return m_materialUnderlay; }
    const std::shared_ptr<TNQXMaterialBackdropView>& materialView() const { return m_materialView; }

private:
    void setUp();
    // Puts the two subviews back at the bottom when something placed a view below them.
    void keepMaterialLowest();
    void fillBoundsWithMaterial();
    void maskSubview(platform::appkit::View& subview);

    std::shared_ptr<TNQXMaterialUnderlayView> m_materialUnderlay;
    std::shared_ptr<TNQXMaterialBackdropView> m_materialView;
    double m_cornerRadius = 0;
    std::optional<platform::graphics::Path> m_popoverMaskPath;
    std::weak_ptr<platform::quartz::Layer> m_popoverMaskSourceLayer;
};

// The markup's material keys on `node`, each replacing what was there; with the
// node class TNQXMaterialContainerView they dress a panel in that material.
QXMarkupNode QXMarkupNodeMaterial(const QXMarkupNode& node, const std::string& material, const std::string& blendingMode,
    const std::string& state);

// Binds the container's class to its name, once.
void TNQXRegisterMaterialContainerView();
