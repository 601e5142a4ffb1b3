// MWIs*DownEvenIfWeAreInBackground: read from the session's modifier state.
#include "MWModifierKeys.h"

#include <cstdint>

#include "platform/System/EventTap.h"

namespace {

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
