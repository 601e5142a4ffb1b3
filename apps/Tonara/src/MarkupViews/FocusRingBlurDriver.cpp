// FocusRingBlurDriver: one appear step of its owner's glow a frame.
#include "FocusRingBlurDriver.h"

#include "QXFocusGlowRenderer.h"

bool FocusRingBlurDriver::animateFrame(double, bool shouldStop)
{
    auto owner = m_owner.lock();
    if (!owner)
        return true;
    return owner->stepAppear(shouldStop);
}
