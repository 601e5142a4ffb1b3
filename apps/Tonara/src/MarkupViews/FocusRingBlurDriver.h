// FocusRingBlurDriver: the per-frame step of a focus glow's appear animation, on the shared animation driver.
#pragma once

// Main thread only. Started on QXAnimationDriver while a glow appears; each
// frame it moves its owner's blur along the appear spring. It holds the owner
// weakly and leaves the driver once the owner is gone or done.
//
//     driver->setOwner(renderer);
//     QXAnimationDriver::driver()->startAnimatingObject(driver);

#include <memory>

#include "QXAnimationDriver.h"

class QXFocusGlowRenderer;

class FocusRingBlurDriver final : public QXAnimationTarget {
public:
    std::shared_ptr<QXFocusGlowRenderer> owner() const { return m_owner.lock(); }
    void setOwner(const std::shared_ptr<QXFocusGlowRenderer>& owner) { m_owner = owner; }

    bool animateFrame(double frameTime, bool shouldStop) override;

private:
    std::weak_ptr<QXFocusGlowRenderer> m_owner;   // None at creation.
};
