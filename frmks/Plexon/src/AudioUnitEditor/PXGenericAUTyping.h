// PXGenericAUTyping: a number typed into a focused slider of the generic editor's row, collected in a typed-entry
// face on the row's item and applied on Return.
#pragma once

// The row's keys, apart from the row's view so each is seen on its own.
// Digits, signs and the point start or extend an entry only while the row's
// slider has the focus and is not locked (never with Control or Command);
// Return and Enter apply it, Delete drops the last character (or the entry),
// Escape drops it. The row keeps the slider from the keys it claims, posts
// the value change as the outcome says; a refused keystroke beeps. Main thread only.
//
//     if (PXGenericAUTyping::claimsTypedKey(event, slider.get(), *item))
//         auto outcome = PXGenericAUTyping::handleKey(event, *item, slider);

#include <memory>
#include <optional>
#include <string>

#include "platform/AppKit/Event.h"

class PXGenericAUParameter;
class QXSliderView;

namespace PXGenericAUTyping {

inline constexpr uint16_t kReturnKeyCode = 36;
inline constexpr uint16_t kDeleteKeyCode = 51;
inline constexpr uint16_t kEscapeKeyCode = 53;
inline constexpr uint16_t kEnterKeyCode = 76;
inline constexpr uint16_t kForwardDeleteKeyCode = 117;

// The character a key types into an entry: one of "0123456789+-.", without Control or Command.
std::optional<char> typedCharacter(const platform::appkit::Event& event);
// `focusedSlider`: the row's slider while it has the focus and is not locked; none otherwise.
bool claimsTypedKey(const platform::appkit::Event& event, const QXSliderView* focusedSlider, const PXGenericAUParameter& item);

struct Outcome {
    // An entry was applied: the slider's value changed for those who listen.
    bool valueChanged = false;
    // A keystroke the entry refused: the system beep sounded.
    bool beep = false;
};
// Only for a claimed key.
Outcome handleKey(const platform::appkit::Event& event, PXGenericAUParameter& item,
    const std::shared_ptr<QXSliderView>& focusedSlider);
// The focus left the slider or the row its window: a complete, valid entry is applied, anything else dropped.
void endTyping(PXGenericAUParameter& item);

} // namespace PXGenericAUTyping
