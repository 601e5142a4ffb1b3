// platform::appkit::VisualEffectView: a view that shows one of the system's materials, such as the selection behind
// a menu row.
#pragma once

// The view is backed by a layer of its own and draws through updateLayer():
// the material's colour in the view's effective appearance becomes the
// layer's background, so the layer's corner radius and masking shape it.
// The selection material shows the system accent while emphasised and a
// quiet grey while not, or while inactive. The window materials (content,
// window, header, sheet and under-window backgrounds, the sidebar and the
// popover; the HUD window's is dark in every look) are a translucent
// tint, denser while inactive: blended behind the window the tint alone,
// blended within it the tint over a blur of what the window shows behind
// the view (the layer's contents). The other materials have no colour of
// their own here yet and leave the layer clear. Every change marks the view
// for display. Main thread.
//
//     auto selection = VisualEffectView::create(CGRectMake(0, 0, 200, 22));
//     selection->setMaterial(VisualEffectMaterial::Selection);
//     selection->setState(VisualEffectState::Active);
//     selection->setEmphasized(true);

#include <cstdint>
#include <optional>

#include "platform/AppKit/View.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/ObjectRuntime/HookSlot.h"

namespace platform::appkit {

// The platform's numbers.
enum class VisualEffectMaterial : int64_t {
    Titlebar = 3,
    Selection = 4,
    Menu = 5,
    Popover = 6,
    Sidebar = 7,
    HeaderView = 10,
    Sheet = 11,
    WindowBackground = 12,
    HUDWindow = 13,
    FullScreenUI = 15,
    ToolTip = 17,
    ContentBackground = 18,
    UnderWindowBackground = 21,
    UnderPageBackground = 22,
};

enum class VisualEffectState : int64_t { FollowsWindowActiveState = 0, Active = 1, Inactive = 2 };

enum class VisualEffectBlendingMode : int64_t { BehindWindow = 0, WithinWindow = 1 };

class VisualEffectView : public View {
public:
    // Backed by its layer: a subclass made otherwise calls adoptBackingLayer() once it is shared.
    static std::shared_ptr<VisualEffectView> create(CGRect frame = CGRectZero);
    explicit VisualEffectView(CGRect frame);
    std::string className() const override { return "NSVisualEffectView"; }

    VisualEffectMaterial material() const { return m_material; }
    void setMaterial(VisualEffectMaterial material);
    VisualEffectState state() const { return m_state; }
    void setState(VisualEffectState state);
    bool isEmphasized() const { return m_emphasized; }
    void setEmphasized(bool emphasized);
    VisualEffectBlendingMode blendingMode() const { return m_blendingMode; }
    void setBlendingMode(VisualEffectBlendingMode mode);

    // Whether the material shows as active: always, never, or as its window is key.
    bool isActive() const;
    // The colour the material shows now, in the view's effective appearance; none for a material without one.
    std::optional<graphics::Color> materialColor() const;

    void viewDidChangeEffectiveAppearance() override;
    // The blur over what lies behind a material blended within the window, as a Gaussian's sigma in points.
    static constexpr double kWithinWindowBlurSigma = 6;

    bool wantsUpdateLayer() const override { return true; }
    // Goes through updateLayerHook(), whose original gives the layer the material's colour.
    void updateLayer() override;
    // "updateLayer" of every effect view, for code that draws over what the material gives.
    static runtime::HookSlot<void(VisualEffectView&)>& updateLayerHook();

private:
    void applyMaterial();
    // What the window shows behind the view, blurred, with `tint` over it; none outside a window.
    std::shared_ptr<const graphics::Bitmap> blurredBackdrop(const graphics::Color& tint) const;
    void changed();

    VisualEffectMaterial m_material = VisualEffectMaterial::Sidebar;
    VisualEffectState m_state = VisualEffectState::FollowsWindowActiveState;
    VisualEffectBlendingMode m_blendingMode = VisualEffectBlendingMode::BehindWindow;
    bool m_emphasized = false;
    bool m_showsBackdrop = false;
};

} // namespace platform::appkit
