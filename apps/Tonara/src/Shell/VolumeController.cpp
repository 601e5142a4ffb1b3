// VolumeController: the rules every item's volume and mute share, over its closures.
#include "VolumeController.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice.h"
#include "MWCoalesceOnMainQueue.h"
#include "MWVoiceOver.h"
#include "TNAudio.h"
#include "TNAudioCancellableBag.h"
#include "TNDeviceMaxVolume.h"
#include "TNVolumePop.h"
#include "VolumeEnvironment.h"
#include "platform/AppKit/Event.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Dispatch/WorkItem.h"
#include "platform/Foundation/UUID.h"

using platform::combine::keyValuePublisher;
using platform::dispatch::durationFromSeconds;
using platform::observation::Observable;

namespace {

// Applies one set of volume and mute rules over replaceable closures, so the same code drives a
// controller's own store or an audio device. A user's change enters through setUserSetVolume or
// setUserMuted, passes the clamp, fade and mute rules in setVolume and setMuted, and reaches the
// store or device through setVolumeClosure and setMute. Binding swaps those closures and
// subscribes to the device, whose changes come back as empty mutations on the registrar. Deferred
// work checks m_lifetime or a weak pointer before it touches the controller.
constexpr std::chrono::milliseconds kReleasePollInterval{100};
constexpr std::chrono::milliseconds kFeedbackCoalescing{200};
constexpr double kTimedMuteRamp = 0.1;
constexpr double kTimedUnmuteRamp = 2.0;
// Marks the absence of a ramp hint. NaN compares unequal even to itself, so readers have to test
// for it with std::isnan.
const double kNoSmoothing = std::numeric_limits<double>::quiet_NaN();


// The subscriptions to one resolved device, replaced together when the placeholder resolves anew. Any thread.
struct ResolvedDeviceFollower {
    std::mutex mutex;
    std::shared_ptr<TNAudioCancellableBag> bag;  // Guarded by mutex.

    // Two threads may resolve at once: each swap takes out one bag, and the thread that took it
    // out cancels it. The bag swapped in last stays.
    void replace(std::shared_ptr<TNAudioCancellableBag> next)
    {
        std::shared_ptr<TNAudioCancellableBag> previous;
        {
            std::lock_guard lock(mutex);
            previous = std::exchange(bag, std::move(next));
        }
        // Cancelled outside the lock: a subscription's end may call out.
        if (previous)
            previous->cancelAll();
    }
};

} // namespace

// Starts the closures on the controller's own store. A factory can replace them afterwards because
// the rules call through the members and not through the store.
VolumeController::VolumeController()
    : m_uuid(platform::foundation::UUID::random().uuidString()), m_pendingMuteSmoothingDuration(kNoSmoothing),
      m_muteTimer(TNAudioFeatureTimer::create())
{
    // The closures live in the controller, so they may hold it by its address.
    getVolume = [this] { return internalVolume(); };
    setVolumeClosure = [this](double value) { setInternalVolume(value); };
    getMute = [this] { return internalMute(); };
    setMute = [this](bool value) { setInternalMute(value); };
    tapVolume = [this] { return effectiveVolume(); };
    routeVolume = [this] { return volume(); };
    userSetVolumeCB = [](double level) {
        // Shift is read now and captured, so letting go of the key before the coalesced block runs
        // does not change the pop.
        const bool shiftIsDown = (VolumeEnvironment::shared().modifiers() & kShiftKeyMask) != 0;
        MWCoalesceOnMainQueue("VolumeBeep", [shiftIsDown, level] { TNVolumePop::play(shiftIsDown, level); }, kFeedbackCoalescing);
    };
    armMuteTimer();
}

// Ends the work that captured the controller's address. What still runs afterwards finds its weak
// pointer to m_lifetime expired.
VolumeController::~VolumeController()
{
    if (m_setTask)
        m_setTask->cancel();
    if (m_pendingMuteSmoothingClear)
        m_pendingMuteSmoothingClear->cancel();
    platform::combine::cancelAll(cancellable);
}

// Factories.

std::shared_ptr<VolumeController> VolumeController::initWithDevice(const std::shared_ptr<HDXDevice>& device,
    std::optional<std::string> muteRejection)
{
    // bindToDevice calls weak_from_this(), which is empty until a shared_ptr owns the object, so
    // the binding cannot move into the constructor. A null device leaves the closures on the own
    // store.
    auto controller = std::make_shared<VolumeController>();
    if (device)
        controller->bindToDevice(device);
    controller->VOMuteRejection = std::move(muteRejection);
    return controller;
}

const std::shared_ptr<VolumeController>& VolumeController::systemOutput()
{
    static const auto& controller = *new std::shared_ptr<VolumeController>(initWithDevice(virtualDefaultOutput(), "Output"));
    return controller;
}

const std::shared_ptr<VolumeController>& VolumeController::systemInput()
{
    static const auto& controller = *new std::shared_ptr<VolumeController>(initWithDevice(virtualDefaultInput(), std::nullopt));
    return controller;
}

std::shared_ptr<VolumeController> VolumeController::forDevice(const std::shared_ptr<HDXDevice>& device)
{
    // Main thread only, like the shared system controllers; kept for the process.
    static auto& controllers = *new std::map<std::shared_ptr<HDXDevice>, std::shared_ptr<VolumeController>>;
    // The key compares by pointer, and the map's shared_ptr keeps the device alive, so its address
    // cannot be reused by another device.
    auto [entry, added] = controllers.try_emplace(device);
    if (added)
        entry->second = initWithDevice(device, std::nullopt);
    return entry->second;
}

float VolumeController::constrainVolumeWithVol(float volume, float max)
{
    if (!std::isfinite(volume))
        return 0;
    // std::min would return the volume uncapped for a NaN max, so NaN is passed on and becomes 0
    // below. With max 1.0, a volume of 1.5 gives 1.0 and -0.2 gives 0.
    const float capped = std::isnan(max) ? max : std::min(volume, max);
    return std::isnan(capped) || capped < 0 ? 0 : capped;
}

double VolumeController::mediaTime()
{
    using Seconds = std::chrono::duration<double>;
    return std::chrono::duration_cast<Seconds>(platform::dispatch::MonotonicClock::now().time_since_epoch()).count();
}

// Stored values.

const std::string& VolumeController::uuid() const
{
    registrar.access("uuid");
    return m_uuid;
}

void VolumeController::setUuid(std::string uuid)
{
    if (uuid == m_uuid)
        return;
    registrar.withMutation("uuid", [&] { m_uuid = std::move(uuid); });
}

double VolumeController::internalVolume() const
{
    registrar.access("_internalVolume");
    return m_internalVolume.load();
}

void VolumeController::setInternalVolume(double volume)
{
    // An equal value returns before withMutation, so observers are not woken for nothing; the
    // other setters of stored values do the same.
    if (volume == m_internalVolume.load())
        return;
    registrar.withMutation("_internalVolume", [&] { m_internalVolume.store(volume); });
}

bool VolumeController::internalMute() const
{
    registrar.access("_internalMute");
    return m_internalMute.load();
}

void VolumeController::setInternalMute(bool muted)
{
    if (muted == m_internalMute.load())
        return;
    registrar.withMutation("_internalMute", [&] { m_internalMute.store(muted); });
}

double VolumeController::limit() const
{
    registrar.access("limit");
    return m_limit.load();
}

void VolumeController::setLimit(double limit)
{
    if (limit == m_limit.load())
        return;
    registrar.withMutation("limit", [&] { m_limit.store(limit); });
}

// Volume and mute.

double VolumeController::volume() const
{
    registrar.access("volume");
    return getVolume();
}

void VolumeController::setVolume(double requested)
{
    // Not a number says nothing about the level wanted; taking it as the
    // upper bound would jump to the loudest the item allows.
    if (std::isnan(requested))
        return;
    // Read before the closure runs; afterwards it would already be the new level and no change
    // would be seen.
    const double old = getVolume();
    const double lowest = rangeMin();
    // No item's range ends below unity, and asking a source for its boost's end may load effects it
    // keeps back until its application runs: a volume within unity never asks.
    const double highest = requested <= 1.0 ? 1.0 : rangeMax();
    // With a range of 0 to 1.5, a request of 1.7 gives 1.5 and one of -0.2 gives 0. The lower
    // bound is applied last, so it wins if the two bounds ever cross.
    const double capped = requested < highest ? requested : highest;
    const double value = lowest <= capped ? capped : lowest;
    registrar.withMutation("volume", [&] { setVolumeClosure(value); });
    // The level has been applied by now; only the fade and the mute are skipped. Going from 0.5 to
    // 0.50005 stops here. The negated comparison also stops when the old volume is NaN.
    if (!(std::abs(value - old) > kNegligibleChange))
        return;
    const double smoothing = TNAudio::smoothVolumeDuration();
    if (smoothing > 0)
        m_volumeFade = TNVolumeFade{mediaTime(), smoothing};
    else
        m_volumeFade.reset();
    // Works both ways: 0.001 mutes an audible item, and 0.3 unmutes a muted one. It goes through
    // setMuted, so no VoiceOver question is asked.
    const bool shouldMute = value <= kMuteThreshold;
    if (getMute() != shouldMute)
        setMuted(shouldMute);
}

bool VolumeController::muted() const
{
    registrar.access("muted");
    return getMute();
}

// Unmuting by any route that comes here also ends a running timed mute. Muting drops the ramp
// hint, but only after setMute has returned, so the hint can still be read while the mute is
// applied.
void VolumeController::setMuted(bool muted)
{
    registrar.withMutation("muted", [&] { setMute(muted); });
    if (!muted)
        m_muteTimer->cancel();
    else
        clearPendingMuteSmoothing();
}

double VolumeController::userSetVolume() const
{
    // Only the reported value is capped: a volume of 1.5 under a limit of 1.0 reads as 1.0 here
    // while volume() still returns 1.5.
    return std::min(volume(), limit());
}

double VolumeController::effectiveVolume() const
{
    registrar.access("effectiveVolume");
    return muted() ? 0.0 : volume();
}

VolumeIdentity VolumeController::volumeIdentity() const
{
    return VolumeIdentity{this, target()};
}

void VolumeController::announceVolume()
{
    // The mutation is empty because the device already holds the new value; observers only need to
    // be told to read again.
    registrar.withMutation("volume", [] { });
}

void VolumeController::announceMuted()
{
    registrar.withMutation("muted", [] { });
}

// A user's changes.

void VolumeController::setUserSetVolume(double volume)
{
    setVolume(volume);
    // The volume above has been applied all the same. An earlier notice task is left as it is,
    // neither cancelled nor replaced.
    if (VolumeEnvironment::shared().isSliderAdjusting() && (VolumeEnvironment::shared().modifiers() & kShiftKeyMask) != 0)
        return;
    if (m_setTask)
        m_setTask->cancel();
    registrar.withMutation("setTask", [&] { m_setTask = platform::concurrency::runTask(noticeWhenReleased, std::weak_ptr<int>(m_lifetime), this); });
}

// Static, with the token and a raw pointer as parameters, so that the suspended coroutine does not
// keep the controller alive.
platform::concurrency::Async<void> VolumeController::noticeWhenReleased(std::weak_ptr<int> lifetime, VolumeController* controller)
{
    // A change that came before this task first ran has replaced it.
    if (platform::concurrency::isCancelled())
        co_return;
    while (platform::appkit::Event::pressedMouseButtons() != 0)
        co_await platform::concurrency::sleep(kReleasePollInterval);
    // The controller may have ended during a sleep, so the token is checked before the pointer is
    // used. Both happen on the main thread with no suspension between them.
    if (!lifetime.lock())
        co_return;
    // The level is read after the release and not taken from the request, so it is the one the
    // gesture ended at.
    controller->userSetVolumeCB(controller->routeVolume() * controller->getVolume());
}

void VolumeController::setUserSetMuted(bool muted)
{
    if (muted && VOMuteRejection) {
        std::weak_ptr<int> lifetime = m_lifetime;
        // A true result means the user declined or the question was put off. In the second case
        // this completion does the muting later, so the caller returns without touching the mute
        // in both.
        const bool mustWait = confirmMuteWithVoiceOver(*VOMuteRejection, [lifetime, this] {
            if (!lifetime.lock())
                return;
            // Sets the mute directly: going back through setUserSetMuted would ask the question
            // again.
            registrar.withMutation("muted", [&] { setMute(true); });
            clearPendingMuteSmoothing();
        });
        if (mustWait)
            return;
    }
    setMuted(muted);
}

void VolumeController::setUserMuted(bool muted, std::optional<bool> sound)
{
    setUserSetMuted(muted);
    // getMute() is asked after the change, so the sound names the state the item is really in,
    // even when the mute was declined.
    if (sound.value_or(playsSFX))
        VolumeEnvironment::shared().playSound(getMute() ? "mute" : "unmute");
}

// Mute smoothing and the timed mute.

void VolumeController::prepareMuteSmoothing(double duration)
{
    // Without this, an older timeout would erase a newer hint. A 0.1 s hint followed 0.05 s later
    // by a 2.0 s one would take the second away after another 0.05 s.
    if (m_pendingMuteSmoothingClear)
        m_pendingMuteSmoothingClear->cancel();
    m_pendingMuteSmoothingDuration.store(duration);
    std::weak_ptr<int> lifetime = m_lifetime;
    m_pendingMuteSmoothingClear = platform::dispatch::WorkItem::create([lifetime, this] {
        if (!lifetime.lock())
            return;
        m_pendingMuteSmoothingDuration.store(kNoSmoothing);
        m_pendingMuteSmoothingClear.reset();
    });
    platform::dispatch::Queue::main()->after(durationFromSeconds(duration), m_pendingMuteSmoothingClear);
}

std::optional<double> VolumeController::pendingMuteSmoothingDuration() const
{
    // One atomic carries both whether a hint exists and its length, so a reader on another thread
    // cannot see the two out of step.
    const double duration = m_pendingMuteSmoothingDuration.load();
    return std::isnan(duration) ? std::nullopt : std::optional<double>(duration);
}

void VolumeController::clearPendingMuteSmoothing()
{
    if (m_pendingMuteSmoothingClear)
        m_pendingMuteSmoothingClear->cancel();
    m_pendingMuteSmoothingClear.reset();
    m_pendingMuteSmoothingDuration.store(kNoSmoothing);
}

void VolumeController::armMuteTimer()
{
    std::weak_ptr<int> lifetime = m_lifetime;
    // The first value is dropped so that subscribing alone never changes the mute. Later values
    // are moved to the main queue, where the controller may be changed.
    m_muteTimer->active.publisher()
        .dropFirst()
        .receiveOn(platform::dispatch::Queue::main())
        .sink([lifetime, this](const bool& active) {
            // The mute may already match: when the user unmutes by hand, setMuted cancels the
            // timer, and the timer going inactive must not start another ramp or sound.
            if (!lifetime.lock() || active == getMute())
                return;
            // The hint has to be in place before the mute changes, or whoever applies the change
            // would find none.
            prepareMuteSmoothing(active ? kTimedMuteRamp : kTimedUnmuteRamp);
            setUserMuted(active, std::nullopt);
        })
        .store(cancellable);
}

// Device binding.

void VolumeController::bindToDevice(const std::shared_ptr<HDXDevice>& device)
{
    // Held weakly because the subscriptions may fire on another thread, where a strong reference
    // could be the last one and a raw pointer could dangle.
    std::weak_ptr<VolumeController> weak = weak_from_this();
    // Shared, because the lambda is copied into the subscription below; each copy must replace the
    // same bag.
    auto follower = std::make_shared<ResolvedDeviceFollower>();
    // Any thread: the placeholder resolves anew on the thread that tracks the system devices.
    auto follow = [weak, device, follower] {
        std::shared_ptr<HDXDevice> current = resolved(device);
        auto bag = TNAudioCancellableBag::init();
        if (current) {
            keyValuePublisher(current, "isMuted", Observable::New)
                .sink([weak](const auto&) {
                    if (auto self = weak.lock())
                        self->announceMuted();
                })
                .store(bag->cancellable);
            keyValuePublisher(current, "volume", Observable::New)
                .sink([weak](const auto&) {
                    if (auto self = weak.lock())
                        self->announceVolume();
                })
                .store(bag->cancellable);
            maxVolumeOfDevice(*current)
                ->publisher()
                .sink([weak](const double& maximum) {
                    if (auto self = weak.lock())
                        self->setLimit(maximum);
                })
                .store(bag->cancellable);
        }
        // Runs even when nothing resolved: the empty bag then ends the subscriptions to the
        // previous device.
        follower->replace(std::move(bag));
        // A different device may have another volume and mute without having changed either
        // itself, so both are announced here.
        if (auto self = weak.lock()) {
            self->announceMuted();
            self->announceVolume();
        }
    };
    // Run once by hand for the device resolved now; later changes of "resolved" run it again.
    follow();
    keyValuePublisher(device, "resolved", Observable::New).sink([follow](const auto&) { follow(); }).store(cancellable);

    // Every call asks the placeholder again, so the controller acts on the device of the moment.
    getMute = [this, device] {
        std::shared_ptr<HDXDevice> current = resolved(device);
        return current ? current->isMuted() : internalMute();
    };
    getVolume = [this, device] {
        std::shared_ptr<HDXDevice> current = resolved(device);
        // With nothing resolved, the controller's own store stands in, so a volume set meanwhile
        // can still be read back.
        return current ? current->volume() : internalVolume();
    };
    setVolumeClosure = [this, device](double value) {
        if (std::shared_ptr<HDXDevice> current = resolved(device))
            (void)current->setVolume(value);
        else
            setInternalVolume(value);
    };
    setMute = [this, device](bool value) {
        if (std::shared_ptr<HDXDevice> current = resolved(device))
            (void)current->setMuted(value);
        else
            setInternalMute(value);
    };
    routeVolume = [device] {
        std::shared_ptr<HDXDevice> current = resolved(device);
        return !current || current->hasVolume() ? 1.0 : current->volume();
    };
    // The volume is written to the device itself, so the tap stays at unity and does not apply it
    // a second time.
    tapVolume = [] { return 1.0; };
    // Resolved at each call, so volumeIdentity() compares unequal once the placeholder moves to
    // another device.
    target = [device] { return std::shared_ptr<const void>(resolved(device)); };
    // If nothing is resolved yet, kDefaultLimit stays until a device's maximum arrives.
    if (std::shared_ptr<HDXDevice> current = resolved(device))
        setLimit(maxVolumeOfDevice(*current)->get());
}

// The alert volume.

VolumeEnvironment& VolumeEnvironment::shared()
{
    static auto& environment = *new VolumeEnvironment;
    return environment;
}
