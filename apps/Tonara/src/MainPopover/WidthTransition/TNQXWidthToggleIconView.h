// TNQXWidthToggleIconView: the width toggle's icon, a frame between two arrow heads that morphs with the popover's
// width: while the window's width springs from one mode to the other, the icon follows the spring frame by frame.
#pragma once

// The icon is drawn by its fore painter (an art painter) at the width
// progress where the view is: the spring step response of the payload's
// running "bounds" spring at the media time now, else the payload's width,
// else the outermost flex host's, else the window mode's flag. A change of
// the expanded flag marks the icon for display and, with animations on
// (not switched off at launch, no Reduce Motion, no VoiceOver) and the view
// in a window, follows the width at every display frame until the progress
// is within 0.001 of the new mode's, for 2 seconds at most. Main thread.
//
//     auto icon = makeWidthToggleIconMarkup();   // inside the title bar's width toggle

#include <memory>

#include "platform/Combine/AnyCancellable.h"

#include "QXDrawView.h"
#include "QXMarkupNode.h"

namespace platform::quartz {
class DisplayLink;
}

class TNQXWidthToggleIconView : public QXDrawView {
public:
    static constexpr double kFollowSeconds = 2;
    static constexpr double kArrivedWithin = 0.001;
    static constexpr double kFramesPerSecond = 60;

    explicit TNQXWidthToggleIconView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    ~TNQXWidthToggleIconView() override;
    std::string className() const override { return "TNQXWidthToggleIconView"; }
    // Binds the class name and puts the icon into the title bar's width toggle; once.
    static void install();

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;
    void viewDidMoveToWindow() override;

    // One display frame of the follow (`end` ends it at once); true when the follow is over.
    bool vlAnimate(bool end);
    // The expanded flag changed.
    void windowModeDidChange();

    double followDeadline() const { return m_followDeadline; }
    bool isFollowing() const { return m_followDeadline > 0; }
    double drawnProgress() const { return m_drawnProgress; }
    double currentWidthProgress() const;

private:
    void stopFollowing();

    platform::combine::AnyCancellable m_windowModeObserver;
    bool m_observingWindowMode = false;
    double m_followDeadline = 0;
    mutable double m_drawnProgress = -1;
    std::shared_ptr<platform::quartz::DisplayLink> m_frames;
};

// The icon's art: a rounded frame that widens and two arrow heads that turn over as the progress goes to 1.
const platform::foundation::Value& widthToggleIconArt();
// The icon's node, a leaf named "widthToggleIcon".
QXMarkupNode makeWidthToggleIconMarkup();
