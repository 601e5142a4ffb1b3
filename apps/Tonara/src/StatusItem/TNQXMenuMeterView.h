// TNQXMenuMeterView: a menu-bar item's level strip: a 4-point track whose fill rises at once to each new level,
// holds it until the meter's hold time and then falls at the meter's own speed, as one Core Animation animation.
#pragma once

// Main thread. The view finds its TNQXMenuMeterModel through its markup
// companion and shows live levels only while it is in a window and the
// model's meter is shown and not drawn disabled; then it runs the model's
// meter (5 frames a second when it was stopped, unless the source is muted:
// a muted source's meter stays stopped) and refreshes on each of
// the meter's mixes. It touches its layers only for a new hold time or a
// level more than half a point from the falling one; with two or more
// screens it also re-pushes the falling level whenever it drifts half a
// point from the one last pushed, so the item's copies on other screens
// follow it. Leaving the window or the model hiding the meter detaches it
// and drops what was shown to 0; releasing the view stops the meter.
//
// The static drawing (the dim track, the fill colour, the hatch of a meter
// drawn disabled) is drawRect's; the moving fill is the fill layer's.
//
//     auto strip = TNQXMenuMeterView::create(CGRectMake(0, 0, 8, 16));   // markup makes it by class name

#include <memory>

#include "platform/Combine/AnyCancellable.h"

#include "QXDrawView.h"

namespace platform::quartz {
class Layer;
}
class TNMeter;
class TNQXMenuMeterModel;
class TNQXModelChangeObserver;

class TNQXMenuMeterView : public QXDrawView {
public:
    static constexpr double kTrackInset = 2;
    static constexpr double kTrackWidth = 4;
    static constexpr double kCornerRadius = 2;
    // Level units a second: the meter's own single-precision decay, widened.
    static constexpr double kFallPerSecond = double(0.3f);
    static constexpr const char* kDecayAnimationKey = "decay";

    static std::shared_ptr<TNQXMenuMeterView> create(CGRect frame = CGRectZero);
    explicit TNQXMenuMeterView(CGRect frame = CGRectZero);
    ~TNQXMenuMeterView() override;
    std::string className() const override { return "TNQXMenuMeterView"; }

    void viewDidMoveToWindow() override;
    void vlDidAttachToModel() override;
    void viewFrameDidChange(CGRect oldFrame) override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

    // The track rectangle in the view's bounds.
    CGRect trackRect() const;
    // How many hatch lines a track of `size` takes.
    static int hatchLineCount(CGSize size);

    // Whether the strip shows live levels now.
    bool drawsLevels() const;
    // The level shown, fallen as far as it has by media time `time`.
    double decayedLevel(double time) const;
    // What a mix of the subscribed meter does: shows its level again where it moved or has a new hold time.
    void refreshFromMeter();

    const std::shared_ptr<platform::quartz::Layer>& trackLayer() const { return m_trackLayer; }
    const std::shared_ptr<platform::quartz::Layer>& fillLayer() const { return m_fillLayer; }
    double modelLevel() const { return m_modelLevel; }
    std::shared_ptr<TNMeter> subscribedMeter() const { return m_subscribedMeter.lock(); }

private:
    void followModelInWindow();
    std::shared_ptr<TNQXMenuMeterModel> menuMeterModel() const;
    void attachToMeter();
    void detach();
    void showLevel(double level, double holdUntil);
    double trackHeight() const;

    std::shared_ptr<TNQXModelChangeObserver> m_modelObserver;
    std::weak_ptr<TNQXMenuMeterModel> m_lastModel;
    platform::combine::AnyCancellable m_mixSubscription;
    std::weak_ptr<TNMeter> m_subscribedMeter;
    std::shared_ptr<platform::quartz::Layer> m_trackLayer;
    std::shared_ptr<platform::quartz::Layer> m_fillLayer;
    double m_levelStart = 0;
    double m_levelHoldUntil = 0;
    double m_drawnHoldUntil = 0;
    double m_modelLevel = 0;
};
