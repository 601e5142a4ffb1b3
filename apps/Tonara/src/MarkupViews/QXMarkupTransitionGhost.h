// QXMarkupTransitionGhost: a snapshot of a removed or hidden view standing in its place while the transition's
// removal effect moves, scales and fades it away.
#pragma once

// Main queue only. Made by QXMarkupTransition::makeGhost, placed in the
// container by placeGhost (backed by a layer when the container has one),
// it plays as one layer sweep while on screen,
// else frame by frame on the QX animation driver, and removes itself once
// finished (a fading ghost as soon as it is invisible and still moving
// out). It is not hit, never takes the focus and is no accessibility
// element, so clicks and assistive technologies reach what lies beneath.
// A finished ghost is never added back.

#include <memory>

#include "platform/AppKit/View.h"
#include "platform/CoreGraphics/Bitmap.h"

#include "QXAnimationDriver.h"
#include "QXSpring.h"

class QXMarkupTransitionGhost : public platform::appkit::View, public QXAnimationTarget {
public:
    struct Removal {
        std::shared_ptr<const platform::graphics::Bitmap> image;
        CGRect restFrame = CGRectZero;
        CGFloat startAlpha = 1;
        CGSize startOffset = CGSizeZero;   // Container coordinates, as the end.
        CGSize endOffset = CGSizeZero;
        CGFloat endScale = 1;
        bool fades = false;
        QXSpring spring;
    };
    static std::shared_ptr<QXMarkupTransitionGhost> create(Removal removal);
    // A ghost without a removal (an image nobody sees), for code that only needs one to be there.
    explicit QXMarkupTransitionGhost(CGRect frame = CGRectZero);
    std::string className() const override { return "QXMarkupTransitionGhost"; }

    const Removal& removal() const { return m_removal; }
    CGFloat progress() const { return m_progress; }
    bool isRunning() const { return m_running; }
    bool isFinished() const { return m_finished; }
    bool isSweeping() const { return m_sweeping; }

    // Plays the ghost as layer animations; false when it has no layer or is not on screen for animation.
    bool startSweep();
    // Shows progress() through the frame and alpha (the per-frame path).
    void applyProgress();
    // Frame by frame on the QX animation driver.
    void startFrames();
    // Ends: out of its container, never to come back.
    void finish();
    bool animateFrame(double frameTime, bool shouldStop) override;

    std::shared_ptr<View> hitTest(CGPoint point) override;
    bool acceptsFirstResponder() const override { return false; }
    bool canBecomeKeyView() const override { return false; }
    bool isAccessibilityElement() const override { return false; }
    std::optional<platform::appkit::AccessibilityElements> accessibilityChildren() const override { return {}; }
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

private:
    Removal m_removal;
    CGFloat m_progress = 0;
    CGFloat m_velocity = 0;
    bool m_running = false;
    bool m_finished = false;
    bool m_sweeping = false;
};
