// TNQXEffectEditorKeyboard: which control the key is left to, closing, and the two commands.
#include "TNQXEffectEditorKeyboard.h"

#include <cctype>

#include "platform/AppKit/TextView.h"

#include "MWVoiceOver.h"
#include "QXFocusRingTabNavigation.h"
#include "QXSelection.h"
#include "TNEffectModel.h"
#include "TNQXEffectRowFace.h"
#include "TNQXSlider.h"

using platform::appkit::Event;
using platform::appkit::Window;

// Asks in a fixed order: the focused slider first, then text being edited, then a manager or sheet
// over the editor. A true result makes handleKeyDown return false, so the key goes on to the
// window's views.
bool TNQXEffectEditorKeyboard::keyBelongsElsewhere(const Event& event, Window& window, TNEffectModel& effect) const
{
    const auto responder = window.firstResponder();
    if (auto slider = std::dynamic_pointer_cast<TNQXSlider>(responder); slider && slider->handleTypedKey(event))
        return true;
    // A focused text view keeps every key, so a space typed into a name does not close the editor
    // and Command-B does not switch the effect.
    if (std::dynamic_pointer_cast<platform::appkit::TextView>(responder))
        return true;
    TNQXEffectRowFace& face = effect.rowFace();
    // A manager that is still pending counts too, so Escape pressed just before it appears does
    // not close the editor under it.
    return face.presetManagerPresented() || face.presetManagerPresentationPending() || window.attachedSheet();
}

void TNQXEffectEditorKeyboard::closeEditor(TNEffectModel& effect)
{
    effect.rowFace().setPopoverPresented(false);
    // The keyboard focus goes back to the effect's row.
    if (auto selection = effect.selection())
        selection->selectAsAnchor(effect.uid());
}

bool TNQXEffectEditorKeyboard::handleKeyDown(const Event& event, Window& window)
{
    auto effect = m_effect.lock();
    if (!effect || keyBelongsElsewhere(event, window, *effect))
        return false;

    TNQXEffectRowFace& face = effect->rowFace();
    const bool pinned = face.popoverPinned();
    // Both close with any modifier keys held; Space stays the focused control's for VoiceOver and Tab navigation.
    const bool closes = !pinned
        && (event.keyCode == kEscapeKeyCode
            || (event.keyCode == kSpaceKeyCode && !MWIsVoiceOverActive() && !QXFocusRingTabNavigation::active()));
    if (closes) {
        closeEditor(*effect);
        return true;
    }
    // Reached by either key while the editor is pinned, and by Space while VoiceOver or Tab
    // navigation is active.
    if (event.keyCode == kEscapeKeyCode || event.keyCode == kSpaceKeyCode)
        return false;

    // The size check also guards the index below against an empty string. Modifiers besides
    // Command are not looked at, and the letter is lowercased, so 'B' works like 'b'.
    if (!(event.modifierFlags & platform::appkit::kEventModifierFlagCommand) || event.charactersIgnoringModifiers.size() != 1)
        return false;
    const char key = char(std::tolower(static_cast<unsigned char>(event.charactersIgnoringModifiers[0])));
    if (key == 'b') {
        effect->setEnabled(!effect->enabled());
        return true;
    }
    if (key == 'p') {
        // The face tells the editor's controller, which pins or unpins the window.
        face.setPopoverPinned(!pinned);
        return true;
    }
    return false;
}

std::function<bool(const Event&, Window&)> TNQXEffectEditorKeyboard::handler(const std::shared_ptr<TNQXEffectEditorKeyboard>& keyboard)
{
    // A strong capture would keep the keyboard alive for as long as the window keeps its handler.
    std::weak_ptr<TNQXEffectEditorKeyboard> weak = keyboard;
    return [weak](const Event& event, Window& window) {
        auto held = weak.lock();
        return held && held->handleKeyDown(event, window);
    };
}
