// TNQXOutputGroupsModel: the window's key equivalents: the member volume keys, a new group, delete, undo and redo.
#include "TNQXOutputGroupsModel.h"

#include <algorithm>
#include <cctype>

#include "platform/AppKit/Event.h"

#include "ModelUndoBridge.h"
#include "OutputGroupsMemberKeys.h"
#include "TNAnimationStatus.h"
#include "TNAudio.h"
#include "TNOutputGroupList.h"
#include "TNQXMainModel.h"
#include "platform/AppKit/Sound.h"
#include "platform/AppKit/TextView.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

namespace {

using platform::appkit::EventModifierFlags;

// Tries a key press against a fixed chain: volume keys go to the member rows, then the shortcuts
// for a new group and for deleting act on the model directly, and what is left is offered to undo
// and redo. A true result reports the key as handled. Undo works in two parts: the handler checks
// at once that there is a step to take, and the step itself runs later from the main queue.
constexpr EventModifierFlags kShift = platform::appkit::kEventModifierFlagShift;
constexpr EventModifierFlags kControl = platform::appkit::kEventModifierFlagControl;
constexpr EventModifierFlags kOption = platform::appkit::kEventModifierFlagOption;
constexpr EventModifierFlags kCommand = platform::appkit::kEventModifierFlagCommand;
constexpr uint16_t kNKeyCode = 45;
constexpr uint16_t kDeleteKeyCode = platform::appkit::kVK_Delete;
constexpr uint16_t kForwardDeleteKeyCode = platform::appkit::kVK_ForwardDelete;

// Caps Lock and other flags are dropped, so the exact comparisons with == still match:
// Command-Delete with Caps Lock on compares as plain Command.
EventModifierFlags heldModifiers(const platform::appkit::Event& event)
{
    return event.modifierFlags & (kShift | kControl | kOption | kCommand);
}

// Volume changes restored by an undo glide instead of jumping.
void runUndoStep(platform::undo::UndoManager& manager, bool redo)
{
    TNAnimationStatus::runAnimation(
        [&manager, redo] {
            TNAudio::performWithVolumeSmoothing(TNQXOutputGroupsModel::kUndoVolumeSmoothing, [&manager, redo] {
                if (redo)
                    manager.redo();
                else
                    manager.undo();
            });
        },
        [] { });
}

} // namespace

bool TNQXOutputGroupsModel::handleWindowKeyEquivalent(const Event& event, Window& window)
{
    // A recognised volume command ends the handling here, even when the row handler returns false;
    // the shortcuts below are not tried then.
    if (const std::optional<TNQXVolumeKeyCommand> command = TNQXMainModel::volumeKeyCommand(event))
        return handleMemberRowKey(command->step, command->kind == TNQXVolumeKeyCommand::Kind::ToggleMute, event, window);
    const EventModifierFlags held = heldModifiers(event);
    // Compares the key code, so the shortcut stays on one physical key in every keyboard layout,
    // while undo compares the typed character. An extra Option or Control makes the equality fail.
    if (held == (kShift | kCommand) && event.keyCode == kNKeyCode) {
        createGroup();
        return true;
    }
    if (held == kCommand && (event.keyCode == kDeleteKeyCode || event.keyCode == kForwardDeleteKeyCode)) {
        deleteSelectedGroup();
        return true;
    }
    return handleUndoKey(event, window);
}

bool TNQXOutputGroupsModel::handleUndoKey(const Event& event, Window& window)
{
    std::string characters = event.charactersIgnoringModifiers;
    // Shift turns the character into "Z", so redo needs the lower-casing. The unsigned char
    // parameter matters because tolower is undefined for negative values.
    std::transform(characters.begin(), characters.end(), characters.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (characters != "z")
        return false;
    const EventModifierFlags held = heldModifiers(event);
    if (held != kCommand && held != (kShift | kCommand))
        return false;
    // The text being edited has an undo of its own.
    if (std::dynamic_pointer_cast<platform::appkit::TextView>(window.firstResponder()))
        return false;
    const bool redo = held == (kShift | kCommand);
    platform::undo::UndoManager* manager = m_groupList->undoManager();
    // Must come before canUndo() and canRedo() are asked, so that captures still pending count in
    // their answer.
    if (manager)
        ModelUndoBridge::flushPendingCapturesFor(*manager);
    if (!manager || !(redo ? manager->canRedo() : manager->canUndo())) {
        // With nothing to undo or redo the key still counts as handled, and the beep is the only
        // effect.
        platform::appkit::Sound::beep();
        return true;
    }
    // Holds the list, not the raw manager pointer, and asks for the manager again when the block
    // runs, since the pointer could be stale by then.
    platform::dispatch::Queue::main()->async([list = m_groupList, redo] {
        if (platform::undo::UndoManager* stepper = list->undoManager())
            runUndoStep(*stepper, redo);
    });
    return true;
}
