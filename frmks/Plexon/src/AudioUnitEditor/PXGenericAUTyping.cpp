/*
 * Turns key events into edits of an entry held by the item's typing face, with no state of its
 * own. claimsTypedKey decides and handleKey acts: the first character makes a face, later ones
 * extend it, and Return, Escape, deleting the last character or endTyping takes it off the item.
 * Nothing here writes the parameter directly; accepting goes through the face.
 */
#include "PXGenericAUTyping.h"

#include <cstring>

#include "PXGenericAUItems.h"
#include "PXTypedEntryFace.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "QXSliderView.h"
#include "platform/AppKit/Sound.h"

using namespace platform::appkit;

namespace PXGenericAUTyping {

namespace {

bool endsOrEditsEntry(uint16_t keyCode)
{
    return keyCode == kReturnKeyCode || keyCode == kDeleteKeyCode || keyCode == kEscapeKeyCode || keyCode == kEnterKeyCode
        || keyCode == kForwardDeleteKeyCode;
}

// Never returns null: without the info, or when building from it fails, a plain face is made. The
// item must be owned by a shared_ptr, or shared_from_this throws.
std::shared_ptr<PXTypedEntryFace> newFace(PXGenericAUParameter& item)
{
    const auto self = std::static_pointer_cast<PXGenericAUParameter>(item.shared_from_this());
    if (auto info = QXInfo::infoForKey("GenericAUTypedEntryFace")) {
        auto made = vlObjectFromInfo<PXTypedEntryFace>(info, "PXTypedEntryFace");
        if (made.ok() && made.value()) {
            made.value()->setModel(self);
            return made.value();
        }
    }
    return std::make_shared<PXTypedEntryFace>(self);
}

} // namespace

std::optional<char> typedCharacter(const Event& event)
{
    // Shift and Option pass, since on many keyboard layouts "+" needs Shift.
    if (event.modifierFlags & (kEventModifierFlagControl | kEventModifierFlagCommand))
        return std::nullopt;
    const std::string& text = event.charactersIgnoringModifiers;
    if (text.size() != 1 || !std::strchr("0123456789+-.", text[0]))
        return std::nullopt;
    return text[0];
}

bool claimsTypedKey(const Event& event, const QXSliderView* focusedSlider, const PXGenericAUParameter& item)
{
    if (!focusedSlider)
        return false;
    // With no entry open these keys are not claimed, so Return or Escape keeps its usual meaning.
    if (endsOrEditsEntry(event.keyCode))
        return item.typingFace() != nullptr;
    return typedCharacter(event).has_value();
}

Outcome handleKey(const Event& event, PXGenericAUParameter& item, const std::shared_ptr<QXSliderView>& focusedSlider)
{
    Outcome outcome;
    const std::shared_ptr<PXTypedEntryFace> face = item.typingFace();
    switch (event.keyCode) {
    case kReturnKeyCode:
    case kEnterKeyCode:
        if (!face)
            return outcome;
        // The local `face` keeps the entry alive once the item lets go of it. It goes first
        // because PXGenericAUParameter::setParamValue drops any entry still on the item.
        item.setTypingFace(nullptr);
        if (face->editorAccept())
            outcome.valueChanged = true;
        else
            face->editorCancel();
        return outcome;
    case kDeleteKeyCode:
    case kForwardDeleteKeyCode:
        if (!face)
            return outcome;
        // "12" becomes "1", while "1" ends the entry, so no empty one is left open.
        if (face->textViewValue().size() > 1) {
            const std::string& text = face->textViewValue();
            face->setTextViewValue(text.substr(0, text.size() - 1));
            // The face is the same one, so setTypingFace would announce nothing; the item has to
            // announce the new text itself.
            item.modelChanged();
        } else {
            face->editorCancel();
            item.setTypingFace(nullptr);
        }
        return outcome;
    case kEscapeKeyCode:
        if (face) {
            face->editorCancel();
            item.setTypingFace(nullptr);
        }
        return outcome;
    default:
        break;
    }

    const auto character = typedCharacter(event);
    if (!character)
        return outcome;
    std::shared_ptr<PXTypedEntryFace> typing = face;
    if (!typing) {
        typing = newFace(item);
        typing->setSourceView(focusedSlider);
        typing->setFormatter(item.formatter);
        typing->setEditing(true);
        // Editing may not begin; the face is then dropped without ever reaching the item, and
        // without a beep.
        if (!typing->editing())
            return outcome;
        item.setTypingFace(typing);
    }
    if (typing->appendText(std::string(1, *character))) {
        item.modelChanged();
        return outcome;
    }
    // A refused first character would leave an empty entry on the item, so it is removed; an entry
    // with text stays open.
    if (typing->textViewValue().empty()) {
        typing->editorCancel();
        item.setTypingFace(nullptr);
    }
    outcome.beep = true;
    Sound::beep();
    return outcome;
}

void endTyping(PXGenericAUParameter& item)
{
    if (auto face = item.typingFace()) {
        // Once the face is off the item a further call finds none, so losing the focus and then
        // the window ends the entry only once.
        item.setTypingFace(nullptr);
        face->endEditing();
    }
}

} // namespace PXGenericAUTyping
