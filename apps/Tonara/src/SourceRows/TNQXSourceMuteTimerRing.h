// TNQXSourceMuteTimerRing: the ring around a mute glyph that counts down a timed mute: its painter, which draws the
// track and the time left for a progress, and its view, which watches the row's source's mute timer and repaints
// 30 times a second while the timer runs.
#pragma once

// The track is 288° of arc from 126° to 414° (the gap of 72° at the bottom,
// between 54° and 126°; angles from the x axis, in the view's own y-downward
// coordinates); the time left runs from 126° over 0.8 − 0.8 × progress of a
// turn, the whole track at progress 0, nothing from progress 1 on. Both are
// stroked with round ends on a circle 2 points outside the rectangle given,
// shifted 1 point left; the line is the painter's stroke width, else 2. The
// track is in the fill colour, the time left in the frame colour; either is
// left out without its colour. Main thread.
//
// The view draws only while its source's timer (the row's model, a
// TNModelSource, its volume controller's `muteTimer`) is active: the fore
// painter in its bounds moved 2 points right, with the timer's progress. Its
// 30 Hz tick timer runs on the main run loop in the common modes only while
// the timer is active, and asks for drawing only while the window is visible
// and the view shown. The view follows a change of window, model or info.
//
//     auto ring = vlObjectFromInfo<TNQXSourceMuteTimerRingView>(info, "TNQXSourceMuteTimerRingView").value();
//     vlAttachViewsToModel(*ring, source);   // watches source->volumeController()->muteTimer()

#include <memory>

#include "platform/Combine/AnyCancellable.h"

#include "QXDrawView.h"
#include "QXPainter.h"

namespace platform::dispatch {
class RunLoopTimer;
}
class TNAudioFeatureTimer;

class TNQXSourceMuteTimerPainter : public QXPainter {
public:
    static constexpr double kTrackStartDegrees = 126;
    static constexpr double kTrackSweepDegrees = 288;
    static constexpr double kDefaultLineWidth = 2;

    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    // Nothing for a value that is not a number.
    void drawInRect(CGRect rect, const std::optional<Value>& value) override;

    struct Ring {
        CGPoint centre{0, 0};
        double radius = 0;
        double lineWidth = kDefaultLineWidth;
        // The time left: from the track's start over this many degrees; 0 draws none.
        double remainingSweepDegrees = 0;
    };
    // Where the ring of `progress` goes for the rectangle `rect`.
    Ring ringFor(CGRect rect, double progress) const;
};

class TNQXSourceMuteTimerRingView : public QXDrawView {
public:
    static constexpr double kTicksPerSecond = 30;

    explicit TNQXSourceMuteTimerRingView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    ~TNQXSourceMuteTimerRingView() override;
    std::string className() const override { return "TNQXSourceMuteTimerRingView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void viewDidMoveToWindow() override;
    void vlDidAttachToModel() override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

    // Watches the timer of the source the view shows now, if any.
    void syncMuteTimer();
    bool ticking() const { return m_tickTimer != nullptr; }
    std::shared_ptr<TNAudioFeatureTimer> observedTimer() const { return m_observedTimer.lock(); }

private:
    std::shared_ptr<TNAudioFeatureTimer> currentTimer() const;
    void muteTimerActiveChanged(bool active);
    void stopTicking();

    std::shared_ptr<platform::dispatch::RunLoopTimer> m_tickTimer;
    platform::combine::AnyCancellable m_activeSubscription;
    std::weak_ptr<TNAudioFeatureTimer> m_observedTimer;
    // A timer is watched (it may have gone since).
    bool m_observing = false;
};
