// TNQXDeviceLevelMeterView: the input level of the device the Audio Devices window shows, as a bar of 30 rounded
// segments: a lit strip and an unlit strip drawn once, each inside a clip layer the level moves.
#pragma once

// Main thread. The view meters the window model's selectedMeterDevice()
// while it is an input that is connected, not hidden and not output-only,
// with a meter of its own (DeviceLevelMeters); otherwise it holds none and
// lights nothing. A new selection of the same device keeps the meter. It
// reads the meter every 1/30 s (tolerance 1/120 s, main run loop, common
// modes) while its window's occlusion state says visible; a frame whose
// lit count did not change does nothing. The bar's geometry for a width W:
// segments max((W − 116) / 30, 1) wide, 4 apart (filling W exactly from
// 146 up; beyond the edge they are cut off); the lit part ends in the
// middle of the gap after the last lit segment.
//
//     auto meter = vlObjectFromInfo<TNQXDeviceLevelMeterView>(info, "TNQXDeviceLevelMeterView").value();
//     vlAttachViewsToModel(*meter, TNQXDevicesWindowModel::shared());   // in a window: meters the shown input

#include <memory>
#include <optional>
#include <string>

#include "platform/Dispatch/RunLoopTimer.h"
#include "platform/Observation/NotificationCenter.h"

#include "QXDrawView.h"

namespace platform::quartz {
class Layer;
}
class HDXDevice;
class TNAudioMeterProtocol;
class TNQXModelChangeObserver;

class TNQXDeviceLevelMeterView : public QXDrawView {
public:
    static constexpr int kSegmentCount = 30;
    static constexpr double kSegmentGap = 4;
    static constexpr double kCornerRadius = 3;
    static constexpr double kFramesPerSecond = 30;

    struct Geometry {
        double segmentWidth;
        double pitch;
        // Where the lit part ends with `lit` segments lit, within 0 … width.
        double splitPoint(int lit, double width) const;
    };
    static Geometry geometry(double width);
    // The segments a level lights: none while inactive, else the level (within 0 … 1) times 30, rounded up.
    static int litSegments(bool active, float level);
    // An input that is connected, not hidden and not output-only.
    static bool canMeter(const HDXDevice& device);

    explicit TNQXDeviceLevelMeterView(CGRect frame = CGRectZero);
    ~TNQXDeviceLevelMeterView() override;
    std::string className() const override { return "TNQXDeviceLevelMeterView"; }

    void viewDidMoveToWindow() override;
    void vlDidAttachToModel() override;
    void viewDidChangeBackingProperties() override;
    void viewFrameDidChange(CGRect oldFrame) override;

    // Picks the meter for the model's device (or none) and brings the timer up to date.
    void chooseMeter();
    // Lays the lit count out when it changed.
    void updateBar();

    bool isMetering() const { return m_meter != nullptr; }
    const std::shared_ptr<TNAudioMeterProtocol>& meter() const { return m_meter; }
    const std::optional<std::string>& meterAddress() const { return m_meterAddress; }
    bool timerRunning() const { return m_timer != nullptr; }
    const std::shared_ptr<platform::dispatch::RunLoopTimer>& timer() const { return m_timer; }
    std::optional<int> shownSegments() const { return m_shownSegments; }
    const std::shared_ptr<platform::quartz::Layer>& litClip() const { return m_litClip; }
    const std::shared_ptr<platform::quartz::Layer>& unlitClip() const { return m_unlitClip; }
    const std::shared_ptr<platform::quartz::Layer>& unlitStrip() const { return m_unlitStrip; }

private:
    void setUp();
    void layOutStrips();
    void stopMeter();
    void refreshTimer();
    void observeModel();
    void drawStrip(platform::graphics::DrawingContext& context, bool lit) const;
    std::shared_ptr<TNQXDeviceLevelMeterView> self();

    std::shared_ptr<TNAudioMeterProtocol> m_meter;
    std::shared_ptr<platform::dispatch::RunLoopTimer> m_timer;
    std::shared_ptr<TNQXModelChangeObserver> m_modelObserver;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_occlusionObserver;
    std::shared_ptr<platform::quartz::Layer> m_litClip;
    std::shared_ptr<platform::quartz::Layer> m_unlitClip;
    std::shared_ptr<platform::quartz::Layer> m_litStrip;
    std::shared_ptr<platform::quartz::Layer> m_unlitStrip;
    std::optional<int> m_shownSegments;
    std::optional<std::string> m_meterAddress;
};

// The meter view's and the link painter's classes, for markup to name.
void TNQXRegisterDeviceLevelMeterView();
