// platform::appkit key bindings: the arrow keys as the standard movement actions.
#include "platform/AppKit/KeyBindings.h"

#include <string>

#include "platform/AppKit/ActionSending.h"
#include "platform/AppKit/Event.h"

namespace platform::appkit {

namespace {

struct Binding {
    KeyCode keyCode;
    const char* character; // The arrow's function key, U+F700 to U+F703, in UTF-8.
    std::string_view action;
};

constexpr Binding kBindings[] = {
    {kVK_UpArrow, "\xEF\x9C\x80", "moveUp:"},
    {kVK_DownArrow, "\xEF\x9C\x81", "moveDown:"},
    {kVK_LeftArrow, "\xEF\x9C\x82", "moveLeft:"},
    {kVK_RightArrow, "\xEF\x9C\x83", "moveRight:"},
};

} // namespace

std::optional<std::string_view> movementActionForKey(const Event& event)
{
    if (event.type != EventType::KeyDown)
        return std::nullopt;
    for (const Binding& binding : kBindings) {
        if (event.keyCode == binding.keyCode || event.charactersIgnoringModifiers == binding.character)
            return binding.action;
    }
    return std::nullopt;
}

bool interpretKeyEvent(const std::shared_ptr<Responder>& responder, const Event& event)
{
    const auto action = movementActionForKey(event);
    return action && tryToPerform(responder, *action, MenuItem{});
}

} // namespace platform::appkit
