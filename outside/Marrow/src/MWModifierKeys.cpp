// MWIs*DownEvenIfWeAreInBackground: read from the session's modifier state; MWIsShiftDown from the application's.
#include "MWModifierKeys.h"

#include <cstdint>

#include "platform/AppKit/Event.h"
#include "platform/System/EventTap.h"

namespace {

// The mask leaves just the asked-for key's bit, so other modifiers held at the same time don't
// affect the answer. Nothing is cached: each call reads the shared event taps' flags again.
bool isDown(uint64_t flag)
{
    return (platform::system::EventTaps::shared().modifierFlags() & flag) != 0;
}

} // namespace

bool MWIsCommandDownEvenIfWeAreInBackground()
{
    return isDown(platform::system::kEventFlagCommand);
}

bool MWIsOptionDownEvenIfWeAreInBackground()
{
    return isDown(platform::system::kEventFlagOption);
}

bool MWIsControlDownEvenIfWeAreInBackground()
{
    return isDown(platform::system::kEventFlagControl);
}

bool MWIsShiftDownEvenIfWeAreInBackground()
{
    return isDown(platform::system::kEventFlagShift);
}

// Asks AppKit's event state rather than isDown(), so it can differ from the background variant.
bool MWIsShiftDown()
{
    return (platform::appkit::Event::modifierFlagsNow() & platform::appkit::kEventModifierFlagShift) != 0;
}
