// TNQXMainModelUndoKeys: which events are the undo keys of a window, and the record of the requests they made.
#include "TNQXMainModelUndoKeys.h"

#include "platform/AppKit/TextField.h"
#include "platform/AppKit/TextView.h"

using platform::appkit::Event;
using platform::appkit::Window;

namespace {

// The flag stands apart from the list because an offer that is refused still makes the model: it
// can exist with no requests.
struct Model {
    bool exists = false;
    std::vector<TNQXMainModelUndoKeys::Request> requests;
};

Model& model()
{
    static auto* shared = new Model;
    return *shared;
}

} // namespace

bool TNQXMainModelUndoKeys::handleUndoKeyEquivalent(const Event& event, Window& window)
{
    // Set ahead of the tests, so even an event that is not taken marks the model as made.
    model().exists = true;
    if (event.type != platform::appkit::EventType::KeyDown || event.windowNumber != window.windowNumber()
        || window.attachedSheet())
        return false;
    const auto responder = window.firstResponder();
    if (std::dynamic_pointer_cast<platform::appkit::TextView>(responder)
        || std::dynamic_pointer_cast<platform::appkit::TextField>(responder))
        return false;
    if (event.charactersIgnoringModifiers != "z" && event.charactersIgnoringModifiers != "Z")
        return false;
    constexpr auto kCommand = platform::appkit::kEventModifierFlagCommand;
    constexpr auto kShift = platform::appkit::kEventModifierFlagShift;
    // Caps Lock is dropped and what remains must match exactly: Command-Z with Caps Lock on is
    // still an undo, while Option-Command-Z is not taken.
    const auto modifiers = event.deviceIndependentModifierFlags() & ~platform::appkit::kEventModifierFlagCapsLock;
    if (modifiers != kCommand && modifiers != (kCommand | kShift))
        return false;
    model().requests.push_back({modifiers == kCommand ? Action::Undo : Action::Redo, window.windowNumber()});
    return true;
}

bool TNQXMainModelUndoKeys::modelExists()
{
    return model().exists;
}

const std::vector<TNQXMainModelUndoKeys::Request>& TNQXMainModelUndoKeys::requests()
{
    return model().requests;
}

void TNQXMainModelUndoKeys::reset()
{
    // Empties the same object that requests() refers to, so a reference obtained earlier stays
    // valid and now shows an empty list.
    model() = {};
}
