// TNQXMaterialView: the material words, their effect-view settings, and the classes' makers.
#include "TNQXMaterialView.h"

#include <array>
#include <mutex>
#include <utility>

#include "platform/ObjectRuntime/ClassRegistry.h"

using platform::appkit::VisualEffectBlendingMode;
using platform::appkit::VisualEffectMaterial;
using platform::appkit::VisualEffectState;

namespace {

struct MaterialWord {
    std::string_view word;
    VisualEffectMaterial material;
};

// Any word not here, "regular" among them, is the window background.
constexpr VisualEffectMaterial kRegularMaterial = VisualEffectMaterial::WindowBackground;

// Compared exactly, letter case included; the first match wins.
constexpr std::array<MaterialWord, 8> kMaterialWords {{
    {"ultraThin", VisualEffectMaterial::UnderWindowBackground},
    {"ultraThinMaterial", VisualEffectMaterial::UnderWindowBackground},
    {"thin", VisualEffectMaterial::ContentBackground},
    {"thinMaterial", VisualEffectMaterial::ContentBackground},
    {"thick", VisualEffectMaterial::Sidebar},
    {"thickMaterial", VisualEffectMaterial::Sidebar},
    {"hudWindow", VisualEffectMaterial::HUDWindow},
    {"popover", VisualEffectMaterial::Popover},
}};

} // namespace

// The whole word must match, so "thin" and "thinMaterial" need an entry each, and "Thin" or an
// empty word falls through to the window background.
VisualEffectMaterial materialForWord(std::string_view word)
{
    for (const MaterialWord& entry : kMaterialWords) {
        if (entry.word == word)
            return entry.material;
    }
    return kRegularMaterial;
}

// The three words already hold their defaults when this body runs, so apply() sets the window
// background, blending behind the window and the active state.
TNQXMaterialView::TNQXMaterialView() : VisualEffectView(CGRectZero)
{
    // The layer stays wanted: this platform's effect view draws its material only through its own layer.
    setState(VisualEffectState::Active);
    setBlendingMode(VisualEffectBlendingMode::BehindWindow);
    apply();
}

// The word is stored as given, without a check: after an unknown word qxMaterial() still returns
// that word while the view shows the regular material.
void TNQXMaterialView::setQXMaterial(std::string word)
{
    m_material = std::move(word);
    apply();
}

void TNQXMaterialView::setQXBlendingMode(std::string word)
{
    m_blendingMode = std::move(word);
    apply();
}

void TNQXMaterialView::setQXState(std::string word)
{
    m_state = std::move(word);
    apply();
}

platform::Result<void> TNQXMaterialView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // A null info counts as success and leaves both the words and the view's settings as they
    // were.
    if (!info)
        return {};
    // The current word is passed as the fallback, so an info that gives only "qxState" changes the
    // state and keeps the material and blending set before.
    m_material = info->stringForKey("qxMaterial", m_material);
    m_blendingMode = info->stringForKey("qxBlendingMode", m_blendingMode);
    m_state = info->stringForKey("qxState", m_state);
    apply();
    return {};
}

void TNQXMaterialView::viewDidMoveToWindow()
{
    VisualEffectView::viewDidMoveToWindow();
    apply();
}

// All three settings are worked out again from the stored words, so the setters may be called in
// any order. The words "thin", "withinWindow" and "followsWindow", for example, give
// ContentBackground, WithinWindow and FollowsWindowActiveState. A material, blending mode or state
// set directly on the effect view lasts only until the next call here.
void TNQXMaterialView::apply()
{
    setMaterial(materialForWord(m_material));
    setBlendingMode(m_blendingMode == "withinWindow" ? VisualEffectBlendingMode::WithinWindow : VisualEffectBlendingMode::BehindWindow);
    if (m_state == "inactive")
        setState(VisualEffectState::Inactive);
    else if (m_state == "followsWindow")
        setState(VisualEffectState::FollowsWindowActiveState);
    else
        setState(VisualEffectState::Active);
    setNeedsDisplay(true);
}

void TNQXRegisterMaterialViews()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        using platform::runtime::ClassRegistry;
        // Superclasses come first: NSVisualEffectView before TNQXMaterialView, and that before the
        // backdrop. The underlay is a plain NSView, without any effect settings.
        ClassRegistry::declareClass("NSVisualEffectView", "NSView");
        ClassRegistry::declareClass("TNQXMaterialView", "NSVisualEffectView");
        ClassRegistry::declareClass("TNQXMaterialBackdropView", "TNQXMaterialView");
        ClassRegistry::declareClass("TNQXMaterialUnderlayView", "NSView");
        QXRegisterInfoClass("TNQXMaterialView", [] { return std::make_shared<TNQXMaterialView>(); });
        QXRegisterInfoClass("TNQXMaterialBackdropView", [] { return std::make_shared<TNQXMaterialBackdropView>(); });
        QXRegisterInfoClass("TNQXMaterialUnderlayView", [] { return std::make_shared<TNQXMaterialUnderlayView>(); });
    });
}
