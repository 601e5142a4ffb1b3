// MWIs*DownEvenIfWeAreInBackground: read from the session's modifier state.
#include "MWModifierKeys.h"

#include "platform/System/EventTap.h"

using platform::system::EventTaps;

bool MWIsOptionDownEvenIfWeAreInBackground()
{
    return (EventTaps::shared().modifierFlags() & platform::system::kEventFlagOption) != 0;
}

bool MWIsShiftDownEvenIfWeAreInBackground()
{
    return (EventTaps::shared().modifierFlags() & platform::system::kEventFlagShift) != 0;
}
