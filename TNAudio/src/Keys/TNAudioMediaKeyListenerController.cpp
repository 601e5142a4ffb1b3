// TNAudioMediaKeyListenerController: when the taps are on, and what each key does to the controlled device.
#include "TNAudioMediaKeyListenerController.h"

#include "TNAudio.h"
#include "TNAudioCancellableBag.h"
#include "TNAudioDebugLog.h"
#include "TNAudioStandardDefaults.h"
#include "TNAudioSystemOutput.h"
#include "TNAudioVolumeKeysDisplay.h"
#include "TNVolumePop.h"

#include "HDXDevice.h"
#include "HDXDeviceManager.h"

#include "MWModifierKeys.h"
#include "MWOperatingSystem.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/Observation/Observable.h"

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;
using platform::dispatch::MonotonicClock;
using platform::observation::Observable;

namespace {

constexpr double kStep = 1.0 / 16;
constexpr double kFineStep = 1.0 / 64;
// How long after a brightness key a volume key still hides the on-screen display first.
constexpr platform::dispatch::Duration kBrightnessHideWindow = 3s;
constexpr CGSize kIconSize{22, 22};

// The volume a key leaves, and whether the device is then muted.
struct KeyResult {
    double volume;
    bool muted;
};

KeyResult applyKey(int32_t keyCode, bool repeat, double volume, bool muted, bool fineSteps)
{
    const double step = fineSteps ? kFineStep : kStep;
    double next = volume;
    bool candidate = muted;
    if (keyCode == TNAudioMediaKeyVolumeUp) {
        next = std::min(1.0, volume + step);
        candidate = next <= 0;
    } else if (keyCode == TNAudioMediaKeyVolumeDown) {
        candidate = volume - step <= 0;
        next = candidate ? 0 : volume - step;
    }
    // Only the first press of mute toggles; a held mute key keeps the current state instead of
    // flickering.
    const bool newMuted = (keyCode == TNAudioMediaKeyMute && !repeat) ? !muted : candidate;
    if (!fineSteps) {
        // Up rounds towards the lower sixteenth and everything else towards
        // the upper one, so that a volume between steps lands on the next
        // step in the key's direction.
        const double bias = keyCode == TNAudioMediaKeyVolumeUp ? -0.45 : 0.35;
        // From 0.53, up gives 0.5925, which is 9.48 sixteenths, less 0.45 is 9.03, so 9/16. Down
        // gives 0.4675, which is 7.48 sixteenths, plus 0.35 is 7.83, so 8/16. Fine steps skip
        // this, or a sixty-fourth would be rounded away.
        next = std::clamp(std::round(16 * next + bias) / 16, 0.0, 1.0);
    }
    return {next, newMuted};
}

} // namespace

std::shared_ptr<TNAudioMediaKeyListenerController> TNAudioMediaKeyListenerController::create(
    std::weak_ptr<TNMediaKeyVolumeChangedDelegate> delegate, std::shared_ptr<TNAudio> engine)
{
    auto controller = std::make_shared<TNAudioMediaKeyListenerController>(PassKey(), std::move(delegate),
        engine ? std::move(engine) : TNAudio::shared());
    // Done here and not in the constructor: both this and subscribe() need weak references to the
    // controller, which exist only once a shared_ptr owns it.
    controller->m_listener->setDelegate(controller);
    controller->subscribe();
    return controller;
}

TNAudioMediaKeyListenerController::TNAudioMediaKeyListenerController(PassKey, std::weak_ptr<TNMediaKeyVolumeChangedDelegate> delegate,
    std::shared_ptr<TNAudio> engine)
    : m_listener(TNAudioMediaKeyListener::create())
    , m_engine(std::move(engine))
    , m_delegate(std::move(delegate))
    , m_shouldEnableForDevice([](const std::shared_ptr<HDXDevice>&) { return false; })
{
}

TNAudioMediaKeyListenerController::~TNAudioMediaKeyListenerController()
{
    // The subscriptions go before the listener is switched off, so that none of them is left to
    // switch it on again.
    m_cancellable.clear();
    if (m_deviceBag)
        m_deviceBag->cancelAll();
    // The taps' thread holds the listener: it must not outlive its owner.
    m_listener->cleanup();
}

void TNAudioMediaKeyListenerController::subscribe()
{
    // Made before the subscriptions, because followOutput() uses it without a check and may be
    // called as soon as the output is observed.
    m_deviceBag = TNAudioCancellableBag::init();
    std::weak_ptr<TNAudioMediaKeyListenerController> weak = weak_from_this();
    m_cancellable.push_back(TNAudioObserveCurrentSystemOutput(*HDXDeviceManager::sharedDeviceManager(),
        [weak](const std::shared_ptr<HDXDevice>& device) {
            if (auto self = weak.lock())
                self->followOutput(device);
        }));
    m_cancellable.push_back(m_engine->observe("isActiveSession", Observable::Initial | Observable::New, [weak](const Observable::Change&) {
        if (auto self = weak.lock())
            self->updateEnabled();
    }));
    m_cancellable.push_back(platform::observation::NotificationCenter::defaultCenter().addObserver(
        TNAudioMediaKeyListenerPermissionsChangedNotification, nullptr, nullptr, [weak](const platform::observation::Notification&) {
            if (auto self = weak.lock()) {
                // Rebuilt under the new permission.
                self->m_listener->setEnabled(false);
                // setEnabled(true) returns early on a running listener, so without the switch-off
                // above the old taps would stay. updateEnabled() then decides afresh whether they
                // come back.
                self->updateEnabled();
            }
        }));
}

void TNAudioMediaKeyListenerController::followOutput(const std::shared_ptr<HDXDevice>& device)
{
    // Drops the observation of the previous device first, so that its changes no longer count.
    m_deviceBag->cancelAll();
    if (device) {
        std::weak_ptr<TNAudioMediaKeyListenerController> weak = weak_from_this();
        auto observation = device->observe("hasVolume", Observable::Initial | Observable::New, [weak](const Observable::Change&) {
            if (auto self = weak.lock())
                self->updateEnabled();
        });
        // The closure owns the observation, so it lives until the bag is cancelled for the next
        // device or in the destructor.
        m_deviceBag->cancellable.insert(platform::combine::AnyCancellable([observation]() mutable { observation.reset(); }));
    }
    // Needed for a null device too, where nothing is observed and the listener has to be switched
    // off.
    updateEnabled();
}

std::shared_ptr<TNMediaKeyVolumeChangedDelegate> TNAudioMediaKeyListenerController::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate.lock();
}

void TNAudioMediaKeyListenerController::setDelegate(std::weak_ptr<TNMediaKeyVolumeChangedDelegate> delegate)
{
    // Checked before the move below empties the argument.
    const bool none = delegate.expired();
    {
        std::lock_guard lock(m_mutex);
        m_delegate = std::move(delegate);
    }
    // Outside the lock, since updateEnabled() takes m_mutex again through shouldEnableForDevice().
    // Losing the delegate also stores the setting as off, so a new delegate alone does not bring
    // the keys back.
    if (none)
        setEnabled(false);
}

bool TNAudioMediaKeyListenerController::enabled() const
{
    // Either key is enough, the older one included.
    return TNAudioDefaultsBool(TNAudioKeyboardVolumeKey) || TNAudioDefaultsBool(TNAudioLegacySuperVolumeKeysKey);
}

void TNAudioMediaKeyListenerController::setEnabled(bool enabled)
{
    // The older key is cleared first; left at true, it would keep enabled() true after a
    // switch-off.
    TNAudioDefaultsSet(TNAudioLegacySuperVolumeKeysKey, std::nullopt);
    TNAudioDefaultsSet(TNAudioKeyboardVolumeKey, platform::foundation::Value(enabled));
    updateEnabled();
}

TNAudioMediaKeyListenerController::DevicePredicate TNAudioMediaKeyListenerController::shouldEnableForDevice() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so the predicate is called without the lock and may itself use this
    // controller.
    return m_shouldEnableForDevice;
}

void TNAudioMediaKeyListenerController::setShouldEnableForDevice(DevicePredicate predicate)
{
    {
        std::lock_guard lock(m_mutex);
        // An empty predicate becomes one that says no, because updateEnabled() calls it unchecked.
        m_shouldEnableForDevice = predicate ? std::move(predicate) : [](const std::shared_ptr<HDXDevice>&) { return false; };
    }
    updateEnabled();
}

// The one place that switches the listener from the current state: device, setting and session all
// have to agree. Every observer ends here, and repeated calls are harmless to running taps, as
// setEnabled(true) leaves them in place.
void TNAudioMediaKeyListenerController::updateEnabled()
{
    const auto device = TNAudioCurrentSystemOutput(*HDXDeviceManager::sharedDeviceManager());
    // A device without a volume of its own qualifies by itself; one that has a volume needs the
    // predicate's consent. No device means off.
    const bool forDevice = device && (shouldEnableForDevice()(device) || !device->hasVolume());
    m_listener->setEnabled(forDevice && enabled() && m_engine->isActiveSession());
}

bool TNAudioMediaKeyListenerController::listenerEnabled() const
{
    return m_listener->enabled();
}

void TNAudioMediaKeyListenerController::mediaKeyEvent(int32_t keyCode, bool state, bool repeat, TNAudioMediaKeyEventSource)
{
    auto delegate = this->delegate();
    if (!delegate)
        return;
    TNAudioDebugLog([&] {
        return "TNAudioMediaKeyListenerController- keyCode:" + std::to_string(keyCode) + ", state:" + (state ? "true" : "false")
            + ", isRepeat:" + (repeat ? "true" : "false");
    });
    const double volume = delegate->mediaKeysCurrentVolume();
    const bool fineSteps = MWIsOptionDownEvenIfWeAreInBackground() && MWIsShiftDownEvenIfWeAreInBackground();
    const bool muted = delegate->mediaKeysCurrentMute();
    // Key ups end here, having changed nothing: the volume and mute steps belong to the down and
    // its repeats.
    if (!state)
        return;
    const auto display = TNAudioVolumeKeysDisplay::shared();
    if (keyCode == TNAudioMediaKeyBrightnessUp || keyCode == TNAudioMediaKeyBrightnessDown) {
        // Only the time is kept and the display asked to hide; a brightness key never reaches the
        // volume code below.
        m_lastNonVolumeMediaKey = MonotonicClock::now();
        display->requestHide();
        return;
    }
    // Applies to the first volume key within 3 s of a brightness key. The reset lets later volume
    // keys skip it until brightness is used again.
    if (MWOperatingSystemSupports2600() && m_lastNonVolumeMediaKey && MonotonicClock::now() - *m_lastNonVolumeMediaKey < kBrightnessHideWindow) {
        display->hideOSD();
        m_lastNonVolumeMediaKey.reset();
    }
    const KeyResult result = applyKey(keyCode, repeat, volume, muted, fineSteps);
    // The tolerance absorbs rounding noise: volume up at 1.0 yields 1.0 again, so the device is
    // not set, yet the display below still appears.
    if (std::abs(volume - result.volume) > 0.001)
        delegate->mediaKeysVolumeSet(static_cast<float>(result.volume));
    const std::string name = delegate->mediaKeysCurrentDeviceName();
    if (result.muted != muted)
        delegate->mediaKeysMuteSet(result.muted);
    const auto symbolName = delegate->mediaKeysCurrentDeviceSymbolName();
    const auto icon = delegate->mediaKeysCurrentDeviceIcon(kIconSize);
    display->show(result.muted, name, symbolName, icon, static_cast<float>(result.volume));
    // Silent for a muted result and for the repeats of a held key, so holding a key plays one
    // sound at most.
    if (!result.muted && !repeat)
        TNVolumePop::play(MWIsShiftDownEvenIfWeAreInBackground(), 1.0);
}
