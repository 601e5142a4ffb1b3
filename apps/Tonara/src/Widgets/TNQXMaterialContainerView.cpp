// TNQXMaterialContainerView: the two subviews, their tint and frames, the corner radius, and the outline masks.
#include "TNQXMaterialContainerView.h"

#include <mutex>
#include <utility>

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/PathTransform.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/QuartzCore/ShapeLayer.h"
#include "platform/QuartzCore/Transaction.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "TNQXMaterialView.h"
#include "TNQXShapeMask.h"

using platform::appkit::View;
using platform::graphics::Path;
using platform::quartz::Layer;
using platform::quartz::ShapeLayer;
using platform::quartz::Transaction;

// Builds a two-part backdrop and keeps its order, size, tint and masks right through the changes
// that can disturb them. Construction ends in setUp, which gives the underlay its layer and adds
// both subviews. After that the markup, frame, window and appearance callbacks redo the parts they
// affect, and layout is the common pass that restores order, frames and masks. The kept popover
// path is the state they share: until it is set, layout touches no mask, and maskSubview must not
// run.
std::shared_ptr<TNQXMaterialContainerView> TNQXMaterialContainerView::create(CGRect frame)
{
    auto container = std::make_shared<TNQXMaterialContainerView>(PassKey{}, frame);
    container->setUp();
    return container;
}

TNQXMaterialContainerView::TNQXMaterialContainerView(PassKey, CGRect frame)
    : QXDrawView(frame)
    , m_materialUnderlay(std::make_shared<TNQXMaterialUnderlayView>())
    , m_materialView(std::make_shared<TNQXMaterialBackdropView>())
{
    setFlipped(true);
}

void TNQXMaterialContainerView::setUp()
{
    // The layer must exist before updateUnderlayTint runs below, since that method returns without
    // colouring anything when there is no layer.
    m_materialUnderlay->adoptBackingLayer();
    m_materialUnderlay->setAccessibilityElement(false);
    m_materialView->setAccessibilityElement(false);
    addSubview(m_materialUnderlay);
    addSubview(m_materialView);
    updateUnderlayTint();
    fillBoundsWithMaterial();
}

platform::Result<void> TNQXMaterialContainerView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // The base loads the markup's children too, above the two subviews made first.
    auto applied = QXDrawView::vlSetInfo(info);
    // A failed base load returns here, before the material, radius and order are touched, so they
    // keep their earlier values.
    if (!applied)
        return applied;
    m_materialView->setQXMaterial(info->stringForKey("qxMaterial", "regular"));
    m_materialView->setQXBlendingMode(info->stringForKey("qxBlendingMode", "behindWindow"));
    m_materialView->setQXState(info->stringForKey("qxState", "active"));
    m_cornerRadius = info->floatForKey("qxCornerRadius", 0);
    updateUnderlayTint();
    // The children the base has just loaded may have upset the order of the subviews, so the two
    // backdrop views are checked once loading is done.
    keepMaterialLowest();
    applyCornerRadius();
    fillBoundsWithMaterial();
    return {};
}

void TNQXMaterialContainerView::viewFrameDidChange(CGRect oldFrame)
{
    QXDrawView::viewFrameDidChange(oldFrame);
    // A pure move skips the corner and fill work but still reaches layout, so the masks are
    // converted again even when only the origin changed.
    if (!CGSizeEqualToSize(oldFrame.size, frame().size)) {
        applyCornerRadius();
        fillBoundsWithMaterial();
    }
    // There is no deferred layout pass for plain views here: a new frame lays out at once.
    layout();
}

void TNQXMaterialContainerView::layout()
{
    keepMaterialLowest();
    fillBoundsWithMaterial();
    if (!m_popoverMaskPath)
        return;
    maskSubview(*m_materialUnderlay);
    maskSubview(*m_materialView);
}

void TNQXMaterialContainerView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    if (auto* helper = vlHelperMaybe(*this))
        helper->viewDidMoveToWindow();
    // The effective appearance can be inherited from the window, so the tint is worked out again
    // once the view has joined or left one.
    updateUnderlayTint();
}

void TNQXMaterialContainerView::viewDidChangeEffectiveAppearance()
{
    QXDrawView::viewDidChangeEffectiveAppearance();
    updateUnderlayTint();
}

void TNQXMaterialContainerView::tnApplyPopoverShapeMask(const Path& path, const std::shared_ptr<Layer>& layer)
{
    // Path and layer are stored before masking because maskSubview reads both from the members, as
    // each later layout does.
    m_popoverMaskPath = path;
    m_popoverMaskSourceLayer = layer;
    maskSubview(*m_materialUnderlay);
    maskSubview(*m_materialView);
}

void TNQXMaterialContainerView::tnClipToPopoverShape(View& view)
{
    // The outline is read back from the backdrop's mask and not from m_popoverMaskPath: the mask's
    // path is already in the backdrop layer's space, so that layer goes along as the source.
    const auto& backdrop = m_materialView->layer();
    const auto shape = backdrop ? std::dynamic_pointer_cast<ShapeLayer>(backdrop->mask()) : nullptr;
    if (!shape) {
        applyShapeMask(view, std::nullopt, nullptr);
        return;
    }
    applyShapeMask(view, shape->path(), backdrop);
}

void TNQXMaterialContainerView::applyShapeMask(View& target, const std::optional<Path>& path, const std::shared_ptr<Layer>& source)
{
    TNQXApplyShapeMask(target, path, source);
}

void TNQXMaterialContainerView::syncPopoverMask(View& view)
{
    tnClipToPopoverShape(view);
}

// Precondition: m_popoverMaskPath holds a path, as it is dereferenced unchecked. Both callers see
// to that, one by testing it and the other by setting it first.
void TNQXMaterialContainerView::maskSubview(View& subview)
{
    subview.adoptBackingLayer();
    const auto& layer = subview.layer();
    // A layer of a point or less keeps whatever mask it had: the outline would not survive the conversion.
    if (!layer || !TNQXWiderAndTallerThanAPoint(*layer))
        return;
    // Works on a copy, so the kept path stays in the source layer's coordinates. Storing the
    // converted path instead would apply the transform once more at each layout.
    Path chosen = *m_popoverMaskPath;
    if (auto source = m_popoverMaskSourceLayer.lock(); source && TNQXWiderAndTallerThanAPoint(*source)) {
        const CGAffineTransform transform = TNQXLayerTransformBetween(*source, *layer);
        // A source that runs the other way up (or is folded flat) is taken as it stands.
        if (transform.d > 0) {
            // If the path cannot be transformed, the unconverted copy is used, so the subview
            // still gets a mask.
            if (auto moved = platform::graphics::copyByTransformingPath(chosen, transform))
                chosen = std::move(*moved);
        }
    }
    Transaction::begin();
    Transaction::setDisableActions(true);
    auto shape = TNQXReusedShapeMask(*layer);
    // A mask's frame is in the coordinates of the layer it masks, hence the bounds and not the
    // frame.
    shape->setFrame(layer->bounds());
    shape->setPath(std::move(chosen));
    // Only the mask's alpha counts, so any opaque fill would do. The stroke is removed so that it
    // cannot widen the outline.
    shape->setFillColor(platform::graphics::Color::white());
    shape->setStrokeColor(std::nullopt);
    layer->setMask(shape);
    Transaction::commit();
}

void TNQXMaterialContainerView::updateUnderlayTint()
{
    using namespace platform::appkit;
    const auto appearance = effectiveAppearance();
    const auto match = appearance ? appearance->bestMatchFromAppearancesWithNames({kAppearanceNameDarkAqua, kAppearanceNameAqua})
                                  : std::nullopt;
    // With no appearance, or no match, the comparison is false and the lighter look's 0.6 applies.
    const double alpha = match == kAppearanceNameDarkAqua ? 0.2 : 0.6;
    const auto& layer = m_materialUnderlay->layer();
    if (!layer)
        return;
    const DynamicColor tint = SystemColors::windowBackgroundColor().colorWithAlphaComponent(alpha);
    platform::graphics::Color resolved = tint.resolved();
    // The dynamic colour resolves against the current drawing appearance, so it is resolved again
    // under this view's own. The value from the line above stands only when there is none.
    if (appearance)
        appearance->performAsCurrentDrawingAppearance([&] { resolved = tint.resolved(); });
    layer->setBackgroundColor(resolved);
}

void TNQXMaterialContainerView::applyCornerRadius()
{
    if (m_cornerRadius > 0) {
        adoptBackingLayer();
        if (const auto& own = layer()) {
            own->setCornerRadius(m_cornerRadius);
            own->setMasksToBounds(true);
        }
        return;
    }
    // Going from a radius of 12 to 0 resets the layer made for the 12; the layer itself stays.
    if (const auto& own = layer()) {
        own->setCornerRadius(0);
        own->setMasksToBounds(false);
    }
}

void TNQXMaterialContainerView::keepMaterialLowest()
{
    const auto& views = subviews();
    if (views.size() >= 2 && views[0] == m_materialUnderlay && views[1] == m_materialView)
        return;
    using platform::appkit::WindowOrderingMode;
    // Each call puts its view at the very bottom, so the material goes first and the underlay
    // second, which leaves the underlay at index 0 and the material at 1.
    addSubview(m_materialView, WindowOrderingMode::Below, nullptr);
    addSubview(m_materialUnderlay, WindowOrderingMode::Below, nullptr);
}

void TNQXMaterialContainerView::fillBoundsWithMaterial()
{
    const CGRect own = bounds();
    for (View* subview : {static_cast<View*>(m_materialUnderlay.get()), static_cast<View*>(m_materialView.get())}) {
        // Writing only a differing frame spares the subviews needless frame changes, as one resize
        // can come through here twice.
        if (!CGRectEqualToRect(subview->frame(), own))
            subview->setFrame(own);
    }
}

QXMarkupNode QXMarkupNodeMaterial(const QXMarkupNode& node, const std::string& material, const std::string& blendingMode,
    const std::string& state)
{
    // These are the keys vlSetInfo reads, so a renamed key must change in both places.
    return node.attribute("qxMaterial", MarkupValue(material))
        .attribute("qxBlendingMode", MarkupValue(blendingMode))
        .attribute("qxState", MarkupValue(state));
}

void TNQXRegisterMaterialContainerView()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXDeclareClasses();
        TNQXRegisterMaterialViews();
        platform::runtime::ClassRegistry::declareClass("TNQXMaterialContainerView", "QXDrawView");
        QXRegisterInfoClass("TNQXMaterialContainerView", [] { return TNQXMaterialContainerView::create(); });
    });
}
