// VolumeController: the one volume and mute front of every item the user controls.
#pragma once

// What the controller reads and writes goes through replaceable closures; a
// fresh controller keeps its own volume and mute, and the factories below
// bind them to a device (a placeholder follows the system's choice) or to the
// system alert volume. On top of them every item shares the same rules: a
// volume clamped to [rangeMin(), rangeMax()], mute that follows a volume at or
// below 0.001, a recorded fade, one notice per user gesture after the mouse
// button is released, a mute confirmed under VoiceOver, a timed mute, and a
// ramp hint for graph control's next mute change.
//
// `volume` and `muted` are observable through `registrar` (observation
// tracking follows their reads, the shell's observation bridges make
// publishers of them); a bound device's own changes are announced under the
// same keys. Main thread, except the reads graph control makes on its queue
// (getMute, tapVolume, pendingMuteSmoothingDuration), which the own store
// and the hint serve lock-free; closures are replaced only while an owner
// sets the controller up.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "TNAudioFeatureTimer.h"
#include "TNVolumeFade.h"
#include "VolumeIdentity.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Concurrency/Task.h"
#include "platform/Observation/ObservationTracking.h"

class HDXDevice;

namespace platform::dispatch {
class WorkItem;
}

class VolumeController : public std::enable_shared_from_this<VolumeController> {
public:
    static constexpr double kDefaultLimit = 4.0;
    // A volume at or below this counts as silence and mutes the item.
    static constexpr double kMuteThreshold = 0.001;
    // Changes this small record no fade and leave the mute alone.
    static constexpr double kNegligibleChange = 0.0001;
    // Shift among the modifier flags: with a slider adjusting, the user's change tells nobody.
    static constexpr uint64_t kShiftKeyMask = uint64_t(1) << 17;

    // A free-standing controller with its own volume 1.0, unmuted.
    VolumeController();
    virtual ~VolumeController();
    VolumeController(const VolumeController&) = delete;
    VolumeController& operator=(const VolumeController&) = delete;

    // A controller that drives what `device` resolves to at each call and
    // follows that device's volume, mute and maximum; `muteRejection` is the
    // name a mute under VoiceOver asks about (none: never asks).
    static std::shared_ptr<VolumeController> initWithDevice(const std::shared_ptr<HDXDevice>& device,
        std::optional<std::string> muteRejection);
    // The system output ("Output") and input, bound to their placeholders; made once, kept for the process.
    static const std::shared_ptr<VolumeController>& systemOutput();
    static const std::shared_ptr<VolumeController>& systemInput();
    // One controller per device, made on first use and kept for the process.
    static std::shared_ptr<VolumeController> forDevice(const std::shared_ptr<HDXDevice>& device);
    // A new controller of the system alert volume with its own stored mute; the caller keeps it.
    static std::shared_ptr<VolumeController> sfx();
    static bool sfxMuted();
    static void setSfxMuted(bool muted);
    // `volume` within [0, max]: 0 for what is not finite or below 0, max for a max that is not a number.
    static float constrainVolumeWithVol(float volume, float max);

    // Whether a mute must wait (true) or may happen now (false); under
    // VoiceOver the user is asked first, and `completion` mutes later when
    // the question had to be put off. Main thread.
    static bool confirmMuteWithVoiceOver(const std::string& name, std::function<void()> completion);

    // Media time in seconds, on the dispatch clock, as fades record it.
    static double mediaTime();
    // The alert volume's stored form (0…1, exponential) and the slider's level (0…1) of it.
    static double alertVolumeFromStored(float stored);
    static float storedFromAlertVolume(double volume);

    const std::string& uuid() const;
    void setUuid(std::string uuid);
    const std::string& id() const { return uuid(); }

    double volume() const;
    // Clamped, announced, and (beyond a negligible change) recorded as a fade
    // with the mute following the silence threshold. A request that is not a
    // number changes nothing.
    void setVolume(double volume);
    bool muted() const;
    void setMuted(bool muted);
    // The volume, at most the limit.
    double userSetVolume() const;
    // A user's gesture: the volume, then one call of userSetVolumeCB once no
    // mouse button is held (polled every 0.1 s).
    void setUserSetVolume(double volume);
    bool userSetMuted() const { return muted(); }
    // A user's mute, confirmed under VoiceOver when the controller has a name for it.
    void setUserSetMuted(bool muted);
    // The same, then the mute sound when `sound` says yes (or, unset, when
    // playsSFX does): "mute" when muted afterwards, "unmute" otherwise.
    void setUserMuted(bool muted, std::optional<bool> sound);
    double effectiveVolume() const;
    VolumeIdentity volumeIdentity() const;

    double limit() const;
    void setLimit(double limit);

    // The ramp graph control uses for the next mute change, for `duration` seconds.
    void prepareMuteSmoothing(double duration);
    // Any thread.
    std::optional<double> pendingMuteSmoothingDuration() const;
    std::optional<TNVolumeFade> volumeFade() const { return m_volumeFade; }
    bool hasPendingUserSetNotice() const { return m_setTask.has_value(); }

    const std::shared_ptr<TNAudioFeatureTimer>& muteTimer() const { return m_muteTimer; }

    platform::observation::ObservationRegistrar registrar;

    std::optional<std::string> VOMuteRejection;
    bool playsSFX = false;
    std::function<std::shared_ptr<const void>()> target = [] { return std::shared_ptr<const void>(); };
    std::function<double()> rangeMax = [] { return 1.0; };
    std::function<double()> rangeMin = [] { return 0.0; };
    std::function<double()> getVolume;
    // Applies a volume (named apart from the setter of `volume`).
    std::function<void(double)> setVolumeClosure;
    std::function<bool()> getMute;
    std::function<void(bool)> setMute;
    std::function<double()> tapVolume;
    std::function<double()> routeVolume;
    // Told the level a user's gesture ended at (the volume times routeVolume()).
    std::function<void(double)> userSetVolumeCB;
    // Ended with the controller.
    std::unordered_set<platform::combine::AnyCancellable> cancellable;

protected:
    // The controller's own store, observable under "_internalVolume" and "_internalMute". Any thread.
    double internalVolume() const;
    void setInternalVolume(double volume);
    bool internalMute() const;
    void setInternalMute(bool muted);

private:
    void armMuteTimer();
    void bindToDevice(const std::shared_ptr<HDXDevice>& device);
    void clearPendingMuteSmoothing();
    void announceMuted();
    void announceVolume();
    static platform::concurrency::Async<void> noticeWhenReleased(std::weak_ptr<int> lifetime, VolumeController* controller);

    std::string m_uuid;
    std::optional<TNVolumeFade> m_volumeFade;
    static_assert(std::atomic<double>::is_always_lock_free);
    // Not a number while no smoothing is pending.
    std::atomic<double> m_pendingMuteSmoothingDuration;
    std::shared_ptr<platform::dispatch::WorkItem> m_pendingMuteSmoothingClear;
    std::optional<platform::concurrency::Task<void>> m_setTask;
    const std::shared_ptr<TNAudioFeatureTimer> m_muteTimer;
    std::atomic<double> m_internalVolume{1.0};
    std::atomic<bool> m_internalMute{false};
    std::atomic<double> m_limit{kDefaultLimit};
    // Held weakly by the controller's own deferred work, which runs on the main thread, where the controller ends.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
