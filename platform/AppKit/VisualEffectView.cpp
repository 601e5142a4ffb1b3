// platform::appkit::VisualEffectView: the materials' colours, drawn as the layer's background.
#include "platform/AppKit/VisualEffectView.h"

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/DynamicColor.h"
#include "platform/AppKit/SystemAccent.h"
#include "platform/AppKit/Window.h"
#include "platform/QuartzCore/Layer.h"

namespace platform::appkit {
namespace {

using graphics::Color;

// The selection as rows show it while they are not the row acted on, or while their window is not active.
const DynamicColor& quietSelection()
{
    static const auto& color = *new DynamicColor(DynamicColor::Looks {Color::sRGB(0, 0, 0, 0.1), Color::sRGB(1, 1, 1, 0.15),
        Color::sRGB(0, 0, 0, 0.25), Color::sRGB(1, 1, 1, 0.3)});
    return color;
}

} // namespace

std::shared_ptr<VisualEffectView> VisualEffectView::create(CGRect frame)
{
    auto view = std::make_shared<VisualEffectView>(frame);
    view->adoptBackingLayer();
    return view;
}

VisualEffectView::VisualEffectView(CGRect frame) : View(frame)
{
    setWantsLayer(true);
    // Redrawn whenever marked: the material follows emphasis, state and the window's activity.
    setLayerContentsRedrawPolicy(1);
}

void VisualEffectView::setMaterial(VisualEffectMaterial material)
{
    if (material == m_material)
        return;
    m_material = material;
    changed();
}

void VisualEffectView::setState(VisualEffectState state)
{
    if (state == m_state)
        return;
    m_state = state;
    changed();
}

void VisualEffectView::setEmphasized(bool emphasized)
{
    if (emphasized == m_emphasized)
        return;
    m_emphasized = emphasized;
    changed();
}

void VisualEffectView::setBlendingMode(VisualEffectBlendingMode mode)
{
    if (mode == m_blendingMode)
        return;
    m_blendingMode = mode;
    changed();
}

void VisualEffectView::changed()
{
    setNeedsDisplay(true);
}

bool VisualEffectView::isActive() const
{
    switch (m_state) {
    case VisualEffectState::Active:
        return true;
    case VisualEffectState::Inactive:
        return false;
    case VisualEffectState::FollowsWindowActiveState:
        break;
    }
    auto owner = window();
    return owner && owner->isKeyWindow();
}

std::optional<graphics::Color> VisualEffectView::materialColor() const
{
    if (m_material != VisualEffectMaterial::Selection)
        return std::nullopt;
    if (m_emphasized && isActive())
        return SystemAccent::effectiveAccentColor();
    const auto appearance = effectiveAppearance();
    return appearance ? quietSelection().resolvedFor(*appearance) : quietSelection().resolved();
}

void VisualEffectView::viewDidChangeEffectiveAppearance()
{
    View::viewDidChangeEffectiveAppearance();
    changed();
}

void VisualEffectView::updateLayer()
{
    updateLayerHook()(*this);
}

runtime::HookSlot<void(VisualEffectView&)>& VisualEffectView::updateLayerHook()
{
    static auto* slot
        = new runtime::HookSlot<void(VisualEffectView&)>("updateLayer", [](VisualEffectView& view) { view.applyMaterial(); });
    return *slot;
}

void VisualEffectView::applyMaterial()
{
    if (const auto& backing = layer())
        backing->setBackgroundColor(materialColor());
}

} // namespace platform::appkit
