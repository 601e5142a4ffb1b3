// TNQXPresetManagerModel: the confirmed deletion, the selection after it, VoiceOver's focus, and the keys.
#include "TNQXPresetManagerModel.h"

#include <algorithm>
#include <map>
#include <set>

#include "AlertSheets.h"
#include "MWConditionalAlertPanel.h"
#include "MWVoiceOver.h"
#include "ModelUndoBridge.h"
#include "QXAccessibilityPeers.h"
#include "QXHotkeyRecorderView.h"
#include "QXSelection.h"
#include "QXTextField.h"
#include "TNPresetGroup.h"
#include "TNQXListView.h"
#include "TNQXPresetManagerRowModel.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Sound.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppKit/TextView.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

using platform::appkit::Event;
using platform::appkit::Window;

namespace {

constexpr platform::appkit::EventModifierFlags kShift = platform::appkit::kEventModifierFlagShift;
constexpr platform::appkit::EventModifierFlags kControl = platform::appkit::kEventModifierFlagControl;
constexpr platform::appkit::EventModifierFlags kOption = platform::appkit::kEventModifierFlagOption;
constexpr platform::appkit::EventModifierFlags kCommand = platform::appkit::kEventModifierFlagCommand;

// Works on single bytes: a lower-case ASCII letter at the start or right after a space goes up by
// 'A' - 'a', and every other byte is copied as it is, so UTF-8 text passes through whole. "Delete
// config" becomes "Delete Config".
std::string capitalisedWords(const std::string& text)
{
    std::string result = text;
    bool wordStart = true;
    for (char& c : result) {
        if (wordStart && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        wordStart = c == ' ';
    }
    return result;
}

// A text view (a field editor) or a text field holding the keyboard: the text
// system's own Delete and undo apply. Our text fields stay first responder
// while their field editor edits them.
bool textViewHasKeyboard(const Window& window)
{
    // A window without a first responder gives null here; each cast of null is null, so the answer
    // is then false.
    auto* responder = window.firstResponder().get();
    return dynamic_cast<platform::appkit::TextView*>(responder) || dynamic_cast<platform::appkit::TextField*>(responder)
        || dynamic_cast<QXTextField*>(responder);
}

// Depth first, the view itself before its children, in subview order. Null when the view is null
// or its tree holds no list.
std::shared_ptr<TNQXListView> firstListIn(const std::shared_ptr<platform::appkit::View>& view)
{
    if (!view)
        return nullptr;
    if (auto list = std::dynamic_pointer_cast<TNQXListView>(view))
        return list;
    for (const auto& child : view->subviews())
        if (auto list = firstListIn(child))
            return list;
    return nullptr;
}

// Posts the layout change on the window's element and names the view VoiceOver should move to. The
// notification's list holds that view weakly, so posting doesn't extend its life.
void postLayoutChanged(const std::shared_ptr<Window>& window, const std::shared_ptr<platform::appkit::View>& focus)
{
    platform::appkit::postAccessibilityNotification(platform::appkit::AccessibilityElement::window(window),
        platform::appkit::kAccessibilityLayoutChangedNotification,
        {{platform::appkit::kAccessibilityUIElementsKey, std::vector<std::weak_ptr<platform::appkit::View>>{focus}}});
}

} // namespace

// One preset is named in curly quotes; any other count gets the plural, made by adding "s" to the
// type word: "the selected presets", "the selected configs".
std::string TNQXPresetManagerModel::deleteMessage(const TNPresetList& presets) const
{
    const std::string type = typeName();
    if (presets.size() == 1)
        return "Are you sure you want to delete the " + type + " \u201C" + presets.front()->name() + "\u201D?";
    return "Are you sure you want to delete the selected " + type + "s?";
}

std::string TNQXPresetManagerModel::deleteButtonTitle() const
{
    return capitalisedWords("Delete " + typeName());
}

// A row whose preset is gone asks for nothing; otherwise this is the list form with one entry, so
// a locked preset is filtered out there.
void TNQXPresetManagerModel::requestDelete(TNQXPresetManagerRowModel& row)
{
    if (auto preset = row.preset())
        requestDelete(TNPresetList{preset});
}

// Asks first and deletes later: the alert's handler and the queued block carry only uids and a
// weak manager, and the group is searched again for those uids before deletePresets runs. A
// request made while an alert is still up is dropped, not queued.
void TNQXPresetManagerModel::requestDelete(TNPresetList presets)
{
    // The filter runs before the message is built, so the text covers only presets that can go:
    // with two selected and one locked, the alert names the single unlocked one.
    std::erase_if(presets, [](const auto& preset) { return !preset || preset->locked(); });
    if (presets.empty() || m_isConfirmingDelete)
        return;
    auto panel = MWCreateConditionalAlertPanel(kDeleteAlertIdentifier, deleteMessage(presets), "", deleteButtonTitle(), "Cancel");
    m_isConfirmingDelete = true;
    std::set<std::string> named;
    for (const auto& preset : presets)
        named.insert(preset->uid());
    std::shared_ptr<Window> target = presentAlertSheet(platform::appkit::keyWindow(), panel->alert());
    std::weak_ptr<TNQXPresetManagerModel> weak = weakSelf();
    panel->beginSheetModalForWindow(target, [weak, named, panel](int response, bool) {
        auto manager = weak.lock();
        if (!manager)
            return;
        // Cleared before the response is looked at, so that Cancel too leaves the manager ready
        // for the next request.
        manager->m_isConfirmingDelete = false;
        if (response != platform::appkit::Alert::kFirstButtonReturn)
            return;
        // Deletion waits for a later turn of the main queue, so the group and its rows don't
        // change inside the alert's own handler. The manager may be gone by then, hence the second
        // lock.
        platform::dispatch::Queue::main()->async([weak, named] {
            auto confirmed = weak.lock();
            if (!confirmed)
                return;
            // Presets deleted or locked elsewhere meanwhile are left alone.
            TNPresetList still;
            // Walking the group rather than the uids gives the list in group order and drops what
            // has left; if nothing remains, deletePresets returns without a commit.
            for (const auto& preset : confirmed->m_group->presets())
                if (named.contains(preset->uid()) && !preset->locked())
                    still.push_back(preset);
            confirmed->deletePresets(still);
        });
    });
}

// Collects the selected presets in group order. A selected uid that is no longer in the group
// matches nothing, and locked presets are left for requestDelete to drop.
void TNQXPresetManagerModel::deleteSelected()
{
    auto selection = m_group->selection();
    if (!selection)
        return;
    TNPresetList selected;
    for (const auto& preset : m_group->presets())
        if (selection->isSelectedUID(preset->uid()))
            selected.push_back(preset);
    if (!selected.empty())
        requestDelete(std::move(selected));
}

// Removes the presets, commits, then moves the selection and VoiceOver's focus to a neighbour. The
// neighbour is found by comparing positions in the list as it was before the first removal.
void TNQXPresetManagerModel::deletePresets(const TNPresetList& presets)
{
    if (presets.empty())
        return;
    // A copy, taken before anything is removed: the loop below replaces the group's list, and the
    // old positions couldn't be recovered afterwards.
    const TNPresetList old = m_group->presets();
    std::set<std::string> deleted;
    for (const auto& preset : presets)
        deleted.insert(preset->uid());
    std::map<std::string, size_t> oldPosition;
    size_t lastDeleted = 0;
    for (size_t index = 0; index < old.size(); ++index) {
        oldPosition[old[index]->uid()] = index;
        // Ends as the highest old index among the deleted ones. With A, B, C, D and A and C
        // deleted, it is 2.
        if (deleted.contains(old[index]->uid()))
            lastDeleted = index;
    }
    auto selection = m_group->selection();
    for (const auto& preset : presets) {
        TNPresetList current = m_group->presets();
        // Found by identity, not by uid. A preset that isn't in the list is skipped and keeps both
        // its selection and its row.
        auto found = std::find(current.begin(), current.end(), preset);
        if (found == current.end())
            continue;
        current.erase(found);
        m_group->replacePresets(std::move(current));
        if (selection)
            selection->removeUID(preset->uid());
        // Its row holds it and it keeps its row: a preset that leaves the list lets its row go (an undo brings
        // the preset back and the next sync makes it a row again).
        preset->setCachedPresetManagerFace(nullptr);
    }
    // After the loop, so that deleting several presets makes one commit rather than one for each.
    m_group->commitModel();

    // Read again after the commit, so the neighbour is chosen from the order the group has now.
    const TNPresetList remaining = m_group->presets();
    if (remaining.empty()) {
        sync();
        focusListForVoiceOver();
        return;
    }
    // The last remaining preset is the fallback for when nothing followed the deleted ones. From
    // A, B, C, D, deleting B and C leaves A at 0 and D at 3; 3 is past 2, so D is selected.
    // Deleting D finds no later position, and C is selected.
    std::shared_ptr<TNPreset> next = remaining.back();
    for (const auto& preset : remaining) {
        // A preset that wasn't in the old list has no position to compare and is passed over; only
        // the fallback can pick it.
        auto position = oldPosition.find(preset->uid());
        if (position != oldPosition.end() && position->second > lastDeleted) {
            next = preset;
            break;
        }
    }
    // Set before sync(), which selects the first row when it finds no selection. The reveal uid
    // points at the same preset as the selection.
    if (selection) {
        selection->selectOnlyUID(next->uid());
        selection->setRevealUID(next->uid());
    }
    sync();
    focusRowForVoiceOver(next->uid());
}

// Queued, so the row is looked up after the current change has returned. The block holds just the
// uid and takes whichever window is key when it runs; with no such window, content view or row
// view it does nothing.
void TNQXPresetManagerModel::focusRowForVoiceOver(const std::string& uid)
{
    if (!MWIsVoiceOverActive())
        return;
    platform::dispatch::Queue::main()->async([uid] {
        std::shared_ptr<Window> window = platform::appkit::keyWindow();
        if (!window || !window->contentView())
            return;
        auto* row = QXAccessibilityRowElementForUID(*window->contentView(), uid);
        auto* rowView = dynamic_cast<platform::appkit::View*>(row);
        if (!rowView)
            return;
        postLayoutChanged(window, rowView->shared_from_this());
    });
}

// For the emptied group, where no row is left to focus: the list itself becomes first responder,
// and the layout change then names it.
void TNQXPresetManagerModel::focusListForVoiceOver()
{
    if (!MWIsVoiceOverActive())
        return;
    platform::dispatch::Queue::main()->async([] {
        std::shared_ptr<Window> window = platform::appkit::keyWindow();
        if (!window)
            return;
        auto list = firstListIn(window->contentView());
        if (!list)
            return;
        window->makeFirstResponder(list);
        postLayoutChanged(window, list);
    });
}

// False leaves the key to others; true means a deletion was queued, not that anything was deleted,
// since the alert still has to be answered.
bool TNQXPresetManagerModel::handleDeleteKey(const Event& event, Window& window)
{
    if (event.keyCode != platform::appkit::kVK_Delete && event.keyCode != platform::appkit::kVK_ForwardDelete)
        return false;
    if (window.attachedSheet() || textViewHasKeyboard(window)
        || std::dynamic_pointer_cast<QXHotkeyRecorderView>(window.firstResponder()))
        return false;
    // Command is missing from this mask on purpose of the key-equivalent path: Command-Delete goes
    // through, while Shift, Control or Option turns the key down.
    if (event.modifierFlags & (kShift | kControl | kOption))
        return false;
    if (!hasSelection())
        return false;
    std::weak_ptr<TNQXPresetManagerModel> weak = weakSelf();
    platform::dispatch::Queue::main()->async([weak] {
        if (auto manager = weak.lock())
            manager->deleteSelected();
    });
    return true;
}

bool TNQXPresetManagerModel::handleUndoKey(const Event& event, Window& window)
{
    if (window.attachedSheet() || textViewHasKeyboard(window))
        return false;
    // With Shift held the character can arrive as "Z", so it is lowered before the comparison; one
    // test then serves undo and redo.
    std::string characters = event.charactersIgnoringModifiers;
    std::transform(characters.begin(), characters.end(), characters.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (characters != "z")
        return false;
    if (!(event.modifierFlags & kCommand) || (event.modifierFlags & (kControl | kOption)))
        return false;
    platform::undo::UndoManager* undo = m_group->undoManager();
    // Nothing to step is still a handled key: it beeps and returns true, here and below, so the
    // key goes no further.
    if (!undo) {
        platform::appkit::Sound::beep();
        return true;
    }
    // Must come before canUndo and canRedo are asked, so that captures still pending are counted
    // in the answer.
    ModelUndoBridge::flushPendingCapturesFor(*undo);
    const bool redo = (event.modifierFlags & kShift) != 0;
    if (!(redo ? undo->canRedo() : undo->canUndo())) {
        platform::appkit::Sound::beep();
        return true;
    }
    std::weak_ptr<TNQXPresetManagerModel> weak = weakSelf();
    platform::dispatch::Queue::main()->async([weak, redo] {
        auto manager = weak.lock();
        if (!manager)
            return;
        // The undo manager is fetched again instead of being captured, as the raw pointer might
        // not outlast the wait in the queue. sync() follows in either case and brings the rows in
        // line with the restored group.
        if (platform::undo::UndoManager* stepper = manager->m_group->undoManager())
            redo ? stepper->redo() : stepper->undo();
        manager->sync();
    });
    return true;
}
