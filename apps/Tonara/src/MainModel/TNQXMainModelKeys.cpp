// TNQXMainModel: the undo and redo keys, the volume-step keys and the installing of the other windows' key-down monitor.
#include "TNQXMainModel.h"

#include <algorithm>
#include <cctype>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Sound.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppKit/TextView.h"
#include "platform/Dispatch/Queue.h"

#include "ModelUndoBridge.h"
#include "ModelUndoManager.h"
#include "TNAudio.h"
#include "TNEffectModel.h"
#include "TNVoiceOver.h"

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Window;

namespace {

constexpr uint16_t kUpArrowKeyCode = 126;
constexpr uint16_t kDownArrowKeyCode = 125;

std::string lowercased(std::string text)
{
    // Going through unsigned char matters because std::tolower is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

// Returns true when the key has been dealt with, which includes the beep for an empty stack, and
// false when the event should carry on to whoever else wants it. Command-Z undoes and
// Command-Shift-Z redoes; adding Control or Option makes it a different shortcut that is left
// alone.
bool TNQXMainModel::handleUndoKey(const Event& event, Window& window)
{
    // A window number of 0 is refused before the comparison, so an event tied to no window can't
    // match. While a sheet is attached, the key isn't taken from it.
    if (event.windowNumber == 0 || event.windowNumber != window.windowNumber() || window.attachedSheet())
        return false;
    // When a text view or text field has the focus, the key is left to it, so typing isn't undone
    // through the model's stack.
    const auto responder = window.firstResponder();
    if (std::dynamic_pointer_cast<platform::appkit::TextView>(responder)
        || std::dynamic_pointer_cast<platform::appkit::TextField>(responder))
        return false;
    // With Shift held the character can arrive as "Z", so it is lowercased to let one test serve
    // both undo and redo.
    if (lowercased(event.charactersIgnoringModifiers) != "z")
        return false;
    const auto modifiers = event.modifierFlags;
    if (!(modifiers & platform::appkit::kEventModifierFlagCommand) || (modifiers & platform::appkit::kEventModifierFlagControl)
        || (modifiers & platform::appkit::kEventModifierFlagOption))
        return false;

    platform::undo::UndoManager& undo = sharedModelUndoManager();
    // An edit still being gathered becomes a step first, so the key undoes it.
    ModelUndoBridge::flushPendingCapturesFor(undo);
    const bool redo = modifiers & platform::appkit::kEventModifierFlagShift;
    // Has to follow the flush: a gathered edit may be the only thing to undo, and asking earlier
    // would beep instead.
    if (redo ? !undo.canRedo() : !undo.canUndo()) {
        platform::appkit::Sound::beep();
        return true;
    }
    // The name is read before the step runs, because undoing or redoing changes which action is on
    // top of the stack.
    const std::string name = redo ? undo.redoActionName() : undo.undoActionName();
    std::string spoken = redo ? "Redo" : "Undo";
    if (!name.empty())
        spoken += " " + name;
    TNAnnounceForVoiceOver(spoken, platform::appkit::kAccessibilityPriorityHigh, kCommandAnnouncementDelay);
    // The step runs in a later main-queue pass, after this handler has returned. The block
    // captures only the direction and fetches the shared manager again, so it holds no reference
    // to this model, the window or the event.
    platform::dispatch::Queue::main()->async([redo] {
        TNAudio::performWithVolumeSmoothing(kUndoVolumeSmoothing, [redo] {
            platform::undo::UndoManager& manager = sharedModelUndoManager();
            if (redo)
                manager.redo();
            else
                manager.undo();
        });
    });
    return true;
}

// Turns a key press into a volume command without touching any state. Command-Up gives a step of
// +0.0625, a sixteenth of a 0 to 1 range, and Command-Option-Down gives -0.01. Command-Shift-Down
// toggles mute, while Command-Shift-Up gives nothing. Without Command, or with Control, there is
// no command.
std::optional<TNQXVolumeKeyCommand> TNQXMainModel::volumeKeyCommand(const Event& event)
{
    if (event.type != EventType::KeyDown)
        return std::nullopt;
    const auto modifiers = event.modifierFlags;
    if (!(modifiers & platform::appkit::kEventModifierFlagCommand) || (modifiers & platform::appkit::kEventModifierFlagControl))
        return std::nullopt;
    const bool up = event.keyCode == kUpArrowKeyCode;
    if (!up && event.keyCode != kDownArrowKeyCode)
        return std::nullopt;
    if (modifiers & platform::appkit::kEventModifierFlagShift) {
        if (up)
            return std::nullopt;
        return TNQXVolumeKeyCommand{TNQXVolumeKeyCommand::Kind::ToggleMute, 0};
    }
    const double step = (modifiers & platform::appkit::kEventModifierFlagOption) ? 0.01 : 0.0625;
    return TNQXVolumeKeyCommand{TNQXVolumeKeyCommand::Kind::Step, up ? step : -step};
}

std::string TNQXMainModel::effectsAnnouncementSubject(const std::vector<std::shared_ptr<TNEffectModel>>& effects)
{
    std::vector<std::string> names;
    for (const auto& effect : effects)
        names.push_back(effect->name());
    return TNAnnouncementSubject(names, "effects");
}

// The handler holds the model weakly, so it can't keep the model alive. Once the model is gone,
// each event is returned unchanged and key presses still reach their targets.
void TNQXMainModel::installCommandNumberMonitor()
{
    std::weak_ptr<QXModelBase> weak = weak_from_this();
    m_commandNumberMonitor = Event::addLocalMonitorForEventsMatchingMask(platform::appkit::kEventMaskKeyDown,
        [weak](const Event& event) -> std::optional<Event> {
            auto self = std::static_pointer_cast<TNQXMainModel>(weak.lock());
            return self ? self->handleCommandNumber(event) : std::optional<Event>(event);
        });
}
