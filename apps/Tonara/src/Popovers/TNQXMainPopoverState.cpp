#include "TNQXMainPopoverState.h"

#include <cmath>

#include "platform/Defaults/StandardDefaults.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Value.h"

using platform::foundation::Array;
using platform::foundation::Value;

namespace {

bool storedFlag(const char* key)
{
    const std::optional<Value> value = platform::defaults::standardUserDefaults()->objectForKey(key);
    return value && value->boolValue().value_or(false);
}

void store(const char* key, std::optional<Value> value)
{
    // A store that cannot be written leaves this launch's state as it is; the next one starts from what was kept.
    (void)platform::defaults::standardUserDefaults()->setObject(key, std::move(value));
}

std::optional<CGRect> storedFrame()
{
    const std::optional<Value> value = platform::defaults::standardUserDefaults()->objectForKey(TNQXMainPopoverState::kRestoredFrameKey);
    const Array* numbers = value ? value->array() : nullptr;
    if (!numbers || numbers->size() != 4)
        return std::nullopt;
    double parts[4];
    for (size_t i = 0; i < 4; ++i) {
        // Only numbers: a word would read as 0 and place the window at a corner nobody chose.
        const std::optional<double> number = (*numbers)[i].isNumber() ? (*numbers)[i].doubleValue() : std::nullopt;
        if (!number || !std::isfinite(*number))
            return std::nullopt;
        parts[i] = *number;
    }
    if (!(parts[2] > 0) || !(parts[3] > 0))
        return std::nullopt;
    return CGRectMake(parts[0], parts[1], parts[2], parts[3]);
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
    m_shown = storedFlag(kShownKey);
    m_pinned = storedFlag(kPinnedKey);
    m_restoredFrame = storedFrame();
}

void TNQXMainPopoverState::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    store(kShownKey, Value(shown));
}

void TNQXMainPopoverState::setPinned(bool pinned)
{
    if (pinned == m_pinned)
        return;
    m_pinned = pinned;
    store(kPinnedKey, Value(pinned));
    pinnedChanges.send(pinned);
}

void TNQXMainPopoverState::setRestoredWindowFrame(std::optional<CGRect> frame)
{
    if (frame && !(frame->size.width > 0 && frame->size.height > 0))
        frame.reset();
    m_restoredFrame = frame;
    if (!frame) {
        store(kRestoredFrameKey, std::nullopt);
        return;
    }
    store(kRestoredFrameKey, Value(Array {Value(frame->origin.x), Value(frame->origin.y), Value(frame->size.width), Value(frame->size.height)}));
}
