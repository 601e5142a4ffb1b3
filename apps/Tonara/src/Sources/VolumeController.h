// VolumeController: the volume and mute front of a source.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TNAudioFeatureTimer.h"
#include "ObservedValue.h"
#include "platform/Observation/ObservationTracking.h"

// `volume`, `muted`, `userSetVolume` and `limit` are observable through the
// controller's registrar: observation tracking follows their reads, and the
// shell's observation bridges (ObservedPublishers.h) make publishers of them.
// Writes clamp the volume to 0 … min(rangeMax(), limit). The range is the
// item's own (above 1 only through a source's boost); the limit is the
// highest volume the user may set, 4 until an owner lowers it (an output
// source to its device's maximum), so it never cuts a boost short by
// itself. Main thread.
class VolumeController {
public:
    enum class Binding { own, systemOutput, systemInput, alertVolume };

    VolumeController() : VolumeController(Binding::own) { }
    explicit VolumeController(Binding binding) : m_binding(binding) { }
    VolumeController(const VolumeController&) = delete;
    VolumeController& operator=(const VolumeController&) = delete;

    static const std::shared_ptr<VolumeController>& systemOutput();
    static const std::shared_ptr<VolumeController>& systemInput();
    // A new controller bound to the system alert volume and its mute.
    static std::shared_ptr<VolumeController> makeAlertVolumeController();

    Binding binding() const { return m_binding; }

    void setVolume(double value) { volume.set(clamped(value)); }
    // A change made by the user: the volume and the user's volume follow, then the callback runs.
    void setUserVolume(double value);

    // Declared before the values it announces.
    platform::observation::ObservationRegistrar registrar;
    ObservedValue<double> volume{registrar, "volume", 1.0};
    ObservedValue<bool> muted{registrar, "muted", false};
    ObservedValue<double> userSetVolume{registrar, "userSetVolume", 1.0};
    static constexpr double kDefaultLimit = 4.0;
    ObservedValue<double> limit{registrar, "limit", kDefaultLimit};
    std::shared_ptr<TNAudioFeatureTimer> muteTimer = TNAudioFeatureTimer::create();
    std::function<double()> rangeMax = [] { return 1.0; };
    // What graph control reads when it builds the source's graph: the mute, and the gain of its volume node
    // (0 while muted, else the volume).
    bool getMute() const { return muted.get(); }
    std::function<double()> tapVolume = [this] { return muted.get() ? 0.0 : volume.get(); };
    // The ramp of the next mute or unmute when it should differ from the graph's smoothing (seconds).
    std::optional<double> pendingMuteSmoothingDuration;
    std::function<void()> userSetVolumeCB;
    bool playsSFX = false;
    std::optional<std::string> VOMuteRejection;

private:
    double clamped(double value) const;
    const Binding m_binding;
};
