// TNQXSourceMeterView: a source row's level meter: it runs the source's meter only while a person can see the row,
// and shows the level, the clip light, the disabled hatch and the tap-activity ring from four named children.
#pragma once

// Main thread only; the meter must deliver its mixes on the main thread.
//
// The children are found by their view names, "fill", "clip", "disabled"
// (a TNQXMeterDisabledView) and "activityRing"; a missing one is a fresh
// view outside the hierarchy, so that part simply does not show. The view
// meters while it is configured, in a window (a markup popover window that
// is shown), that window's occlusion state says visible, the view and its
// ancestors are shown, and its model is a source; otherwise it stops.
// While running it counts its source in a process-wide table, and the
// source's meter goes to 0 fps only when the last view counting it stops.
//
// Levels are drawn by Core Animation: each delivery that departs from the
// running animation restarts one linear "decay" animation of the fill's
// mask (0.3 per second after the meter's hold, as the meter decays
// itself), and one "fade" of the clip light's mask (twice the clip value,
// so twice the rate). Between deliveries the view does nothing.
//
//     auto meter = vlObjectFromInfo<TNQXSourceMeterView>(info, "TNQXSourceMeterView").value();
//     vlAttachViewsToModel(*meter, source);   // in a visible window: the source's meter runs at 15 fps

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Combine/AnyCancellable.h"
#include "platform/Observation/NotificationCenter.h"

#include "QXDrawView.h"

namespace platform::quartz {
class Layer;
}
class TNAudioTapActivityTracker;
class TNMeter;
class TNModelSource;
class TNQXMeterDisabledView;

class TNQXSourceMeterView : public QXDrawView {
public:
    // The rates in level units a second, as the meter's single-precision constant widened.
    static constexpr double kLevelDecayPerSecond = double(0.3f);
    static constexpr double kClipDecayPerSecond = double(0.6f);
    static constexpr double kClipBandHeight = 3;
    static constexpr double kRunningFps = 15;

    explicit TNQXSourceMeterView(CGRect frame = CGRectZero);
    ~TNQXSourceMeterView() override;
    std::string className() const override { return "TNQXSourceMeterView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void viewDidMoveToWindow() override;
    void viewDidHide() override;
    void viewDidUnhide() override;
    void vlDidAttachToModel() override;
    bool vlUpdateCustom() override;

    // Whether the meter runs, and everything bound to the current model.
    void refreshMetering();
    // A new delivery of levels.
    void drawFromMeter();

    // How many meter views count `source` as running now.
    static int runningViewCount(const TNModelSource& source);
    bool isRunning() const { return m_runningModel != nullptr; }
    const std::shared_ptr<platform::quartz::Layer>& levelMask() const { return m_levelMask; }
    const std::shared_ptr<platform::quartz::Layer>& clipMask() const { return m_clipMask; }
    double ringOpacity() const { return m_ringOpacity; }
    std::shared_ptr<QXView> fill() const;
    std::shared_ptr<QXView> clip() const;
    std::shared_ptr<TNQXMeterDisabledView> disabled() const;
    std::shared_ptr<QXView> activityRing() const;

private:
    bool canBeSeen() const;
    void stopMetering();
    void retainRunningModel(const std::shared_ptr<TNModelSource>& model);
    void releaseRunningModel();
    void observeWindow();
    void removeWindowObservers();
    void drawLevel(double level, double hold);
    void drawClip(double value, double hold);
    void syncActivityRing(TNModelSource& model);
    void setRingOpacity(double target, bool animated);
    std::shared_ptr<TNQXSourceMeterView> self();

    mutable std::shared_ptr<QXView> m_fill, m_clip, m_activityRing;
    mutable std::shared_ptr<TNQXMeterDisabledView> m_disabled;
    std::shared_ptr<platform::quartz::Layer> m_levelMask, m_clipMask;
    std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>> m_windowObservers;
    std::shared_ptr<TNModelSource> m_runningModel;
    bool m_configured = false;
    platform::combine::AnyCancellable m_mixSubscription, m_tapSubscription, m_ringSubscription;
    std::weak_ptr<TNMeter> m_subscribedMeter;
    std::weak_ptr<TNModelSource> m_subscribedModel;
    std::weak_ptr<TNAudioTapActivityTracker> m_subscribedTracker;
    std::optional<std::string> m_preparedName, m_preparedUID;
    std::optional<bool> m_drawnDisabled;
    std::optional<CGSize> m_maskSize;
    double m_levelStart = 0;
    double m_levelHoldUntil = 0;
    double m_drawnHoldUntil = 0;
    double m_ringOpacity = 0;
    double m_clipOpacityStart = 0;
    double m_clipHoldUntil = 0;
    std::optional<double> m_clipMaskWidth;
};
