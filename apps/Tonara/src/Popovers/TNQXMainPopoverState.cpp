/*
 * Turns a stored defaults record into the main popover's in-memory state and back. The constructor
 * runs reload(), which hands the current record to load() or, failing that, the older one to
 * loadLegacy(); both fill the same members, and reload() then drops a frame that cannot be used.
 * Later changes stay in those members until saveFrom() combines them with the window's frame into
 * a new record.
 */
#include "TNQXMainPopoverState.h"

#include <string>

#include "platform/Defaults/StandardDefaults.h"
#include "platform/Foundation/GeometryDictionaries.h"
#include "platform/Foundation/UUID.h"
#include "platform/Foundation/Value.h"

#include "DefaultsTextForms.h"
#include "TNQXMainPopoverWindow.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Gives a copy, so the record outlives the Value it was read from. A missing key and an entry that
// is no dictionary both give nullopt, which sends reload() on to the legacy key.
std::optional<Dictionary> storedPopoverRecord(const char* key)
{
    const std::optional<Value> value = platform::defaults::standardUserDefaults()->objectForKey(key);
    const Dictionary* record = value ? value->dictionary() : nullptr;
    if (!record)
        return std::nullopt;
    return *record;
}

// A Bool entry; a number in its place is no Bool.
bool popoverRecordFlag(const Dictionary& record, const char* key)
{
    const Value* value = record.find(key);
    return value && value->isBoolean() && value->boolValue().value_or(false);
}

} // namespace

TNQXMainPopoverState& TNQXMainPopoverState::shared()
{
    // Lives as long as the process: queued work may read it at exit.
    static TNQXMainPopoverState& state = *new TNQXMainPopoverState();
    return state;
}

TNQXMainPopoverState::TNQXMainPopoverState()
{
    reload();
}

void TNQXMainPopoverState::reload()
{
    // Reset first, because the loaders touch m_restoredFrame only when the record has a frame
    // entry of the expected kind; a second reload() would otherwise keep the previous frame.
    m_shown = false;
    m_pinned = false;
    m_reopensPinned = false;
    m_restoredFrame.reset();
    if (const std::optional<Dictionary> record = storedPopoverRecord(kRecordKey))
        load(*record);
    else if (const std::optional<Dictionary> legacy = storedPopoverRecord(kLegacyRecordKey))
        loadLegacy(*legacy);
    // An unpinned popover is saved with CGRectZero, so its record ends here without a frame.
    if (!m_pinned || (m_restoredFrame && CGRectIsEmpty(*m_restoredFrame)))
        m_restoredFrame.reset();
}

void TNQXMainPopoverState::load(const Dictionary& record)
{
    m_pinned = popoverRecordFlag(record, "isPinned");
    m_reopensPinned = m_pinned && popoverRecordFlag(record, "isShown");
    const Value* frame = record.find("frame");
    if (const Dictionary* dictionary = frame ? frame->dictionary() : nullptr)
        m_restoredFrame = platform::foundation::rectFromDictionaryRepresentation(*dictionary);
}

void TNQXMainPopoverState::loadLegacy(const Dictionary& record)
{
    const Value* state = record.find("state");
    // Only an integer 2 counts as pinned; a stored 2.0 is floating point and loads as unpinned.
    m_pinned = state && state->isNumber() && !state->number()->isFloatingPoint() && state->integerValue() == kLegacyPinnedState;
    m_reopensPinned = m_pinned && popoverRecordFlag(record, "isShown");
    const Value* frame = record.find("frame");
    if (const std::string* text = frame ? frame->string() : nullptr)
        m_restoredFrame = rectFromRawValue(*text);
}

void TNQXMainPopoverState::setPinned(bool pinned)
{
    if (pinned == m_pinned)
        return;
    // Written before the send, so a subscriber that asks isPinned() already reads the new value.
    m_pinned = pinned;
    pinnedChanges.send(pinned);
}

void TNQXMainPopoverState::restorePlacementOf(TNQXMainPopoverWindow& window)
{
    const std::optional<CGRect> frame = m_restoredFrame;
    // Cleared before the window is called, so code reached from the placing finds no frame left to
    // place again.
    m_restoredFrame.reset();
    if (frame)
        window.placeRestoredFrame(*frame);
}

Dictionary TNQXMainPopoverState::record(std::string uuid, bool pinned, bool shown, CGRect frame)
{
    return Dictionary {
        {"type", Value(kRecordType)},
        {"uuid", Value(std::move(uuid))},
        {"version", Value(1)},
        {"frame", Value(platform::foundation::rectDictionaryRepresentation(frame))},
        {"contentSize", Value(platform::foundation::sizeDictionaryRepresentation(CGSizeMake(0, 0)))},
        {"isPinned", Value(pinned)},
        {"isShown", Value(pinned && shown)},
    };
}

void TNQXMainPopoverState::saveFrom(const TNQXMainPopoverWindow& window)
{
    // The identity carries over from the record being replaced; a new one is made only when that
    // has no uuid text or an empty one.
    std::string uuid;
    if (const std::optional<Dictionary> previous = storedPopoverRecord(kRecordKey)) {
        const Value* stored = previous->find("uuid");
        if (const std::string* text = stored ? stored->string() : nullptr)
            uuid = *text;
    }
    if (uuid.empty())
        uuid = platform::foundation::UUID::random().uuidString();
    const CGRect frame = m_pinned && !CGRectIsEmpty(window.frame()) ? window.frame() : CGRectZero;
    // A store that cannot be written leaves the previous record: the next launch comes up as this one did.
    (void)platform::defaults::standardUserDefaults()->setObject(kRecordKey, Value(record(std::move(uuid), m_pinned, m_shown, frame)));
}
