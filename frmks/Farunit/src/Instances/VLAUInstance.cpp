// VLAUInstance: loads a unit over as many sub-units as its channels need, renders, reconfigures and reports.
#include "VLAUInstance.h"

#include "VLAUDebugLogger.h"
#include "VLAUHelpers.h"
#include "VLAUInstanceAudioPorts.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"

#include <cmath>

using platform::audiotoolbox::AUAudioUnitPreset;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::Notification;
using platform::observation::NotificationCenter;

namespace {

// One channel or any positive even count can be divided; 0, 3 or 5 cannot. Both the loader and the
// render path rely on this test before dividing by a sub-unit count.
bool hasSplit(uint32_t channels)
{
    return channels == 1 || (channels > 0 && channels % 2 == 0);
}

// Treats a missing value, a value that is not a dictionary and an empty dictionary alike as "no
// settings", so callers have a single case to test.
std::optional<Value> usableSettings(const std::optional<Value>& settings)
{
    if (!settings || !settings->dictionary() || settings->dictionary()->empty())
        return std::nullopt;
    return settings;
}

} // namespace

// Returns how many sub-units to make and the channels each takes, or a zeroed split when the count
// cannot be divided. For 6 channels with maxima of 2 in and 2 out, the result is 3 sub-units of 2;
// with maxima of 8, it is 1 sub-unit of 6; with maxima of 1, it is 6 sub-units of 1.
VLAUChannelSplit VLAUSplitChannels(uint32_t channels, uint32_t maxInputChannels, uint32_t maxOutputChannels, bool wrapped)
{
    if (!hasSplit(channels))
        return {};
    // A wrapped unit takes all the channels in one sub-unit, whatever the descriptor's maxima say.
    if (wrapped)
        return {1, channels};
    // An odd maximum above 1, or an even one smaller than the channel count, is cut to 2 so that
    // the division leaves no remainder. With 6 channels a maximum of 4 becomes 2, giving three
    // pairs rather than one group of 4 and a rest of 2.
    auto limit = [channels](uint32_t maximum) {
        return maximum >= 2 && (maximum % 2 == 1 || maximum < channels) ? 2u : maximum;
    };
    uint32_t in = limit(maxInputChannels);
    uint32_t out = limit(maxOutputChannels);
    // The larger side decides, so a unit with no inputs and 2 outputs still gets 2 channels. After
    // this step the value is 0, 1, 2 or the full channel count; the next test lifts 0 to 1, which
    // keeps the division below valid.
    uint32_t per = std::max(std::min(channels, in), std::min(channels, out));
    if (per < 2)
        per = 1;
    uint32_t count = channels / per;
    return {count, channels / count};
}

std::shared_ptr<VLAUInstance> VLAUInstance::initWithDescriptor(std::shared_ptr<VLAUDescriptor> descriptor)
{
    return initWithConfig(VLAUInstanceConfig::initWithDescriptor(std::move(descriptor)));
}

std::shared_ptr<VLAUInstance> VLAUInstance::initWithDescriptor(std::shared_ptr<VLAUDescriptor> descriptor,
    std::optional<std::string> uid, bool inProcess)
{
    return initWithConfig(VLAUInstanceConfig::initWithDescriptor(std::move(descriptor), std::move(uid), inProcess));
}

// The steps that need weak_from_this() run here and not in the constructor, because that call
// gives nothing until a shared_ptr owns the object. The config is stored before setDescriptor,
// which would otherwise build a default one from the descriptor.
std::shared_ptr<VLAUInstance> VLAUInstance::initWithConfig(std::shared_ptr<VLAUInstanceConfig> config)
{
    auto instance = std::make_shared<VLAUInstance>(PassKey());
    {
        std::lock_guard lock(instance->m_fieldsLock);
        instance->m_config = config;
    }
    instance->setDescriptor(config ? config->descriptor() : nullptr);
    instance->m_audioPorts = VLAUInstanceAudioPorts::create(instance);
    return instance;
}

// Registers two observable keys whose values are read through the normal getters. A missing preset
// is reported as an empty value.
VLAUInstance::VLAUInstance(PassKey)
{
    setRegisteringClass("VLAUInstance");
    registerKey("processingLatency", [this] { return platform::observation::AnyValue(processingLatency()); }, nullptr, false);
    registerKey("selectedPreset", [this] {
        auto preset = selectedPreset();
        return preset ? platform::observation::AnyValue(*preset) : platform::observation::AnyValue();
    }, nullptr, false);
}

VLAUInstance::~VLAUInstance()
{
    {
        std::lock_guard lock(m_fieldsLock);
        m_completion = nullptr;
        m_invalidationObserver.reset();
    }
    m_validityObserver.reset();
    // The list is moved out under the lock and the sub-units are destroyed after it is released,
    // so their teardown never runs with m_unitsLock held. The observations go first, so none of
    // them outlives the list.
    std::vector<std::shared_ptr<VLAUSubUnit>> old;
    {
        std::lock_guard lock(m_unitsLock);
        m_subUnitObservations.clear();
        old.swap(m_units);
    }
    for (const auto& subUnit : old)
        subUnit->destroyUnit();
}

// Replaces the descriptor and moves the on-disk validity observer to it. An existing config is
// kept; one is made only when there is none. A null descriptor leaves the instance with no
// observer.
void VLAUInstance::setDescriptor(std::shared_ptr<VLAUDescriptor> descriptor)
{
    {
        std::lock_guard lock(m_fieldsLock);
        if (!m_config && descriptor)
            m_config = VLAUInstanceConfig::initWithDescriptor(descriptor);
        m_descriptor = descriptor;
    }
    m_validityObserver.reset();
    if (!descriptor)
        return;
    // The observer holds only a weak reference, so the notification center does not keep the
    // instance alive.
    std::weak_ptr<VLAUInstance> weak = weak_from_this();
    m_validityObserver = NotificationCenter::defaultCenter().addObserver(VLAUDescriptorDidChangeValidityOnDiskNotification,
        descriptor.get(), nullptr, [weak](const Notification&) {
            if (auto self = weak.lock())
                self->descriptorValidityChanged();
        });
}

std::shared_ptr<VLAUDescriptor> VLAUInstance::descriptor() const
{
    std::lock_guard lock(m_fieldsLock);
    return m_descriptor;
}

std::shared_ptr<VLAUInstanceConfig> VLAUInstance::config() const
{
    std::lock_guard lock(m_fieldsLock);
    return m_config;
}

// Without a config the instance counts as in-process, which also makes isWrapped() false.
bool VLAUInstance::inProcess() const
{
    auto config = this->config();
    return config ? config->inProcess() : true;
}

bool VLAUInstance::liveParameters() const
{
    auto config = this->config();
    return config ? config->liveParameters() : false;
}

std::string VLAUInstance::uid() const
{
    auto config = this->config();
    return config ? config->uid() : std::string();
}

std::optional<std::string> VLAUInstance::hostServiceLabel() const
{
    auto config = this->config();
    return config ? config->hostServiceLabel() : std::nullopt;
}

// True only for an out-of-process unit seen from outside the remote host. Inside that host the
// unit is driven directly, so the descriptor's channel limits apply there.
bool VLAUInstance::isWrapped() const
{
    if (VLAUIsRemoteHost())
        return false;
    return !inProcess();
}

// Must run after m_channels is set. Unwrapped, each direction is capped by the descriptor: 6
// channels with maxima of 2 in and 8 out give 2 and 6. Without a descriptor both become 0.
void VLAUInstance::updateChannelCounts()
{
    uint32_t channels = m_channels;
    if (isWrapped()) {
        m_ch_in = int32_t(channels);
        m_ch_out = int32_t(channels);
        return;
    }
    auto descriptor = this->descriptor();
    m_ch_in = int32_t(std::min(channels, descriptor ? descriptor->maxInputChannels() : 0u));
    m_ch_out = int32_t(std::min(channels, descriptor ? descriptor->maxOutputChannels() : 0u));
}

// Drops the present sub-units and starts a new load. Early failures go to the completion, if there
// is one, before this returns, and the same code is the return value: 6009 for a descriptor that
// cannot be used, 6007 for a channel count with no split.
int32_t VLAUInstance::instantiateAudioUnitWithSettings(const std::optional<Value>& givenSettings, double rate,
    uint32_t channels, bool wait, Completion completion)
{
    std::optional<Value> settings = usableSettings(givenSettings);
    auto descriptor = this->descriptor();
    // Only an in-process load needs the unit to be valid on disk at this point; an out-of-process
    // one goes ahead regardless.
    if (!descriptor || (inProcess() && !descriptor->validOnDisk())) {
        if (completion)
            completion(nullptr, 6009);
        return 6009;
    }
    m_channels = channels;
    updateChannelCounts();
    VLAUChannelSplit split = VLAUSplitChannels(channels, descriptor->maxInputChannels(), descriptor->maxOutputChannels(),
        isWrapped());
    if (split.subUnits == 0) {
        VLAUDebugLogger::sharedLogger()->logMessage(platform::foundation::format(
            "AudioUnit has bad channel count in: %i out:%i", m_ch_in.load(), m_ch_out.load()));
        if (completion)
            completion(nullptr, 6007);
        return 6007;
    }

    std::weak_ptr<VLAUInstance> weak = weak_from_this();
    // Registered for any sender, so invalidations of units owned by other instances arrive here
    // too. unitInvalidated compares the handle with its own sub-units to sort them out.
    auto invalidation = NotificationCenter::defaultCenter().addObserver(kAudioComponentInstanceInvalidationNotification,
        nullptr, nullptr, [weak](const Notification& notice) {
            auto self = weak.lock();
            const Value* entry = notice.userInfo.find("audioUnit");
            if (!self || !entry || !entry->integerValue())
                return;
            self->unitInvalidated(reinterpret_cast<AudioUnit>(uintptr_t(uint64_t(*entry->integerValue()))));
        });
    // Cleared before the sub-units are made, because finishAudioUnitInit reports no unit, even
    // after a load without error, while this flag is set. It also lets destroyAudioUnit work
    // again.
    m_destroyed = false;
    // Emptying the list forces createRequiredInstances to build every sub-unit anew; it only fills
    // the gap up to the wanted count.
    setUnits({});
    {
        // The completion is stored before any sub-unit starts, since a sub-unit may report while
        // createRequiredInstances is still running.
        std::lock_guard lock(m_fieldsLock);
        m_invalidationObserver = std::move(invalidation);
        m_loadSettings = settings;
        m_completion = std::move(completion);
    }
    m_rate = rate;
    return createRequiredInstances(split.subUnits, settings, wait, true);
}

// Loads again with the channel count already held, waiting, and reports through the return value
// alone.
int32_t VLAUInstance::instantiateAudioUnitWithSettings(const std::optional<Value>& settings, double rate)
{
    return instantiateAudioUnitWithSettings(settings, rate, m_channels, true, nullptr);
}

// Grows or shrinks the list to count, which must not be 0 because the channels are divided by it.
// Sub-units already in the list are not initialized again, so a caller that changes rate or
// channels has to pass those on itself, as reconfigure does.
int32_t VLAUInstance::createRequiredInstances(uint32_t count, const std::optional<Value>& settings, bool wait,
    bool notifyOnComplete)
{
    std::shared_ptr<VLAUInstanceInitToken> token;
    // The token marks one load. Storing it makes reports from an earlier load stale, and its
    // counter says how many sub-units have yet to report. Growth during reconfigure has no token,
    // so it triggers neither the completion nor the loaded notification.
    if (notifyOnComplete) {
        token = std::make_shared<VLAUInstanceInitToken>();
        token->remainingInit = int32_t(count);
        std::atomic_store(&m_loadToken, token);
    }
    // m_channels has to hold the new count already: 6 channels over 3 sub-units gives 2 each.
    const uint32_t channelsEach = m_channels / count;
    std::weak_ptr<VLAUInstance> weak = weak_from_this();
    int32_t result = 0;
    // Held while the sub-units are initialized, so a render call that comes meanwhile fails its
    // try-lock and passes its block through. Code called back from inside the loop must not need
    // this lock.
    std::unique_lock lock(m_unitsLock);
    while (m_units.size() < count) {
        auto config = this->config();
        auto subUnit = VLAUSubUnit::initWithConfig(config, isWrapped());
        subUnit->setRenderWorkgroup(renderWorkgroup());
        bool first = m_units.empty();
        m_units.push_back(subUnit);
        // Only the first sub-unit reports interruptions, so that a split instance does not post
        // the invalidated notification once per sub-unit.
        if (first) {
            subUnit->setInterruptionHandler([weak] {
                VLAUAsyncOnMainQueue([weak] {
                    if (auto self = weak.lock())
                        self->post(VLAUInstanceDidChangeTypeInvalidated, VLAUInstanceInvalidatedNotification);
                });
            });
        }
        // A weak reference, so the callback does not itself keep the sub-unit alive.
        std::weak_ptr<VLAUSubUnit> weakSubUnit = subUnit;
        int32_t status = subUnit->initializeWithRate(m_rate, int32_t(channelsEach), settings, wait,
            [weak, weakSubUnit, token, notifyOnComplete](AudioUnit unit, int32_t error) {
                auto self = weak.lock();
                auto subUnit = weakSubUnit.lock();
                if (!notifyOnComplete || !self)
                    return;
                self->finishAudioUnitInit(subUnit, unit, error, token);
                if (subUnit)
                    self->m_unitAcceptsInput = subUnit->acceptsInput();
            });
        // The first failure ends the loop, and its status becomes the result. Sub-units added so
        // far, the failing one included, stay in the list.
        if (status != 0) {
            result = status;
            break;
        }
    }
    // Surplus sub-units leave from the back, so the first one, which the observers and most
    // getters use, stays in place. They are destroyed after the lock is released.
    std::vector<std::shared_ptr<VLAUSubUnit>> dropped;
    while (m_units.size() > count) {
        dropped.push_back(m_units.back());
        m_units.pop_back();
    }
    lock.unlock();
    for (const auto& subUnit : dropped)
        subUnit->destroyUnit();
    // Called without the lock because updateObservers takes it itself. The first sub-unit or the
    // number of sub-units may have changed.
    updateObservers();
    return result;
}

// Counts down one load. With 3 sub-units, the first two successes bring the counter to 2 and 1 and
// the completion stays held; the third brings it to 0, runs the completion and posts the loaded
// notification. One error ends the load at once.
void VLAUInstance::finishAudioUnitInit(const std::shared_ptr<VLAUSubUnit>&, AudioUnit unit, int32_t error,
    const std::shared_ptr<VLAUInstanceInitToken>& token)
{
    // Ignores reports from a load that was replaced, destroyed or already ended by an error.
    if (!token || std::atomic_load(&m_loadToken) != token || token->remainingInit.load() <= 0)
        return;
    int32_t remaining = --token->remainingInit;
    // Clears the stored token only if it is still this load's, so a newer load that began
    // meanwhile keeps its own.
    auto clearToken = [&] {
        auto expected = token;
        std::atomic_compare_exchange_strong(&m_loadToken, &expected, std::shared_ptr<VLAUInstanceInitToken>());
    };
    if (error == 0 && !m_destroyed) {
        // The token must go before audioUnitInitialized is called, because that method holds the
        // completion back for as long as a token is stored.
        if (remaining == 0)
            clearToken();
        audioUnitInitialized(unit, 0);
        if (remaining == 0)
            postOnMain(VLAUInstanceDidChangeTypeLoaded, VLAUInstanceLoadedNotification);
    } else if (error == 0) {
        clearToken();
        audioUnitInitialized(nullptr, 0);
    } else {
        // With the counter at 0, later reports from the other sub-units of this load are dropped,
        // and the completion sees only the first error.
        token->remainingInit = 0;
        clearToken();
        audioUnitInitialized(nullptr, error);
    }
}

// Takes the completion out under the lock and calls it after release, so it runs at most once and
// may use the instance's locked getters. No error but no unit either is reported as 6001.
void VLAUInstance::audioUnitInitialized(AudioUnit unit, int32_t error)
{
    Completion completion;
    {
        std::lock_guard lock(m_fieldsLock);
        if (error == 0 && unit && std::atomic_load(&m_loadToken))
            return;  // Held until the last sub-unit reports.
        completion = std::move(m_completion);
        m_completion = nullptr;
    }
    if (!completion)
        return;
    if (error != 0)
        completion(nullptr, error);
    else if (unit)
        completion(unit, 0);
    else
        completion(nullptr, 6001);
}

// Swaps the list under the lock, then destroys the old sub-units that are not in the new list. One
// that appears in both is kept.
void VLAUInstance::setUnits(std::vector<std::shared_ptr<VLAUSubUnit>> units)
{
    std::vector<std::shared_ptr<VLAUSubUnit>> old;
    {
        std::lock_guard lock(m_unitsLock);
        m_subUnitObservations.clear();
        old.swap(m_units);
        m_units = std::move(units);
    }
    for (const auto& subUnit : old) {
        if (std::find(m_units.begin(), m_units.end(), subUnit) == m_units.end())
            subUnit->destroyUnit();
    }
    updateObservers();
}

std::shared_ptr<VLAUSubUnit> VLAUInstance::firstUnit() const
{
    std::lock_guard lock(m_unitsLock);
    return m_units.empty() ? nullptr : m_units.front();
}

// Drops the observations and makes them anew for the present first sub-unit, then sets what it
// posts. With more than one sub-unit, both kinds of posting are on even if nobody observes.
void VLAUInstance::updateObservers()
{
    // The first sub-unit's listeners are made and dropped outside the list's
    // lock: their events take it (through the "settings" reaction), and the
    // event listeners' own lock is held while they are delivered.
    std::shared_ptr<VLAUSubUnit> first;
    bool split = false;
    std::vector<std::shared_ptr<platform::observation::Observable::Observation>> dropped;
    {
        std::lock_guard lock(m_unitsLock);
        if (m_units.empty())
            return;
        first = m_units.front();
        split = m_units.size() > 1;
        dropped.swap(m_subUnitObservations);
    }
    // The old observations end before new ones are made, so one change is not handled twice.
    dropped.clear();
    bool parameterChanges = false;
    bool listChanges = false;
    {
        std::lock_guard fields(m_fieldsLock);
        // Posting needs both a registered observer and the active flag; either one alone leaves it
        // off for a single sub-unit.
        parameterChanges = m_parameterChangeObserverCount > 0 && m_parameterChangeObservationsActive;
        listChanges = m_parameterListChangeObserverCount > 0 && m_parameterListChangeObservationsActive;
    }
    first->setPostsParameterChanges(split || parameterChanges);
    first->setPostsParameterListChanges(split || listChanges);
    auto observations = observeFirstSubUnit(first);
    std::lock_guard lock(m_unitsLock);
    // The first sub-unit may have been replaced while the lock was free. In that case the new
    // observations are not stored and end with this function.
    if (!m_units.empty() && m_units.front() == first)
        m_subUnitObservations = std::move(observations);
}

std::vector<std::shared_ptr<platform::observation::Observable::Observation>> VLAUInstance::observeFirstSubUnit(
    const std::shared_ptr<VLAUSubUnit>& first)
{
    using platform::observation::Observable;
    std::weak_ptr<VLAUInstance> weak = weak_from_this();
    std::vector<std::shared_ptr<Observable::Observation>> observations;
    // Keeps a split instance in step: a settings change in the first sub-unit is remembered for
    // the next load and copied to those from index 1 on. A null value is remembered but not
    // copied, and usableSettings filters it out at the next load.
    observations.push_back(first->observe("settings", Observable::Old | Observable::New,
        [weak](const Observable::Change& change) {
            auto self = weak.lock();
            const Value* settings = change.newValue.get<Value>();
            if (!self || !settings || change.isPrior)
                return;
            std::vector<std::shared_ptr<VLAUSubUnit>> units = self->units();
            {
                std::lock_guard lock(self->m_fieldsLock);
                self->m_loadSettings = *settings;
            }
            if (!settings->isNull())
                for (size_t i = 1; i < units.size(); ++i)
                    units[i]->setSettings(*settings);
            self->post(VLAUInstanceDidChangeTypeParameterChanged, VLAUInstanceParameterChangedNotification);
        }));
    observations.push_back(first->observe("processingLatency", Observable::Old | Observable::New,
        [weak](const Observable::Change& change) {
            if (change.isPrior)
                return;
            // Hops to the main queue before telling observers. The instance's own latency is read
            // from the first sub-unit, so the will/did pair is what announces the change to those
            // who observe the instance.
            VLAUAsyncOnMainQueue([weak] {
                auto self = weak.lock();
                if (!self)
                    return;
                self->willChangeValueForKey("processingLatency");
                self->didChangeValueForKey("processingLatency");
                self->post(VLAUInstanceDidChangeTypeParameterChanged, VLAUInstanceParameterChangedNotification);
            });
        }));
    observations.push_back(first->observe("parameterTreeUpdated", Observable::Old | Observable::New,
        [weak](const Observable::Change& change) {
            if (change.isPrior)
                return;
            VLAUAsyncOnMainQueue([weak] {
                if (auto self = weak.lock())
                    self->post(VLAUInstanceDidChangeTypeParameterListChanged, VLAUInstanceParameterListChangedNotification);
            });
        }));
    return observations;
}

// Posts twice: the general notification with the type in its user info, then the older one, which
// has a name per event and no user info. The observers added through addObserverOf listen to the
// older names. The instance must be owned by a shared_ptr.
void VLAUInstance::post(const char* type, const char* olderName)
{
    std::shared_ptr<VLAUInstance> self = shared_from_this();
    Dictionary info;
    info.set(VLAUInstanceDidChangeTypeUserInfoKey, Value(type));
    NotificationCenter::defaultCenter().post(VLAUInstanceDidChangeNotification, self, Value(std::move(info)));
    NotificationCenter::defaultCenter().post(olderName, self);
}

void VLAUInstance::postOnMain(const char* type, const char* olderName)
{
    std::weak_ptr<VLAUInstance> weak = weak_from_this();
    VLAUAsyncOnMainQueue([weak, type, olderName] {
        if (auto self = weak.lock())
            self->post(type, olderName);
    });
}

// Reloads the valid sub-units in place; only when none is valid does it tear down and load from
// scratch, without waiting.
void VLAUInstance::reload()
{
    bool anyValid = false;
    for (const auto& subUnit : units()) {
        if (subUnit->valid()) {
            subUnit->reload();
            anyValid = true;
        }
    }
    if (anyValid)
        return;
    // Read before destroyAudioUnit, which empties the list these settings come from.
    std::optional<Value> settings = audioUnitSettings();
    destroyAudioUnit();
    // Lower limits cover an instance that was never configured: a rate of 0 becomes 44100 and 0
    // channels become 2. Higher values are kept.
    instantiateAudioUnitWithSettings(settings, std::max(rate(), 44100.0), std::max(channels(), 2u), false, nullptr);
}

// Runs once per load: repeated calls return at the exchange until the next instantiation clears
// the flag. A completion still waiting is dropped without being called.
void VLAUInstance::destroyAudioUnit()
{
    if (m_destroyed.exchange(true))
        return;
    {
        std::lock_guard lock(m_fieldsLock);
        m_completion = nullptr;
    }
    if (m_audioPorts)
        m_audioPorts->instanceDestroyed();
    // Without a stored token, sub-units that report late are ignored by finishAudioUnitInit.
    std::atomic_store(&m_loadToken, std::shared_ptr<VLAUInstanceInitToken>());
    setUnits({});
}

// Acts only on a handle that belongs to one of this instance's sub-units. Losing one of them takes
// down the whole instance, since each carries a part of the channels.
void VLAUInstance::unitInvalidated(AudioUnit unit)
{
    if (!unit)
        return;
    bool ours = false;
    for (const auto& subUnit : units())
        ours = ours || subUnit->audioUnit() == unit;
    if (!ours)
        return;
    {
        // Dropped right away, before the queued teardown, so further invalidations of the same
        // load do not queue it again through this observer.
        std::lock_guard lock(m_fieldsLock);
        m_invalidationObserver.reset();
    }
    std::weak_ptr<VLAUInstance> weak = weak_from_this();
    VLAUAsyncOnMainQueue([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->destroyAudioUnit();
        self->post(VLAUInstanceDidChangeTypeInvalidated, VLAUInstanceInvalidatedNotification);
    });
}

void VLAUInstance::descriptorValidityChanged()
{
    auto descriptor = this->descriptor();
    if (!descriptor)
        return;
    if (descriptor->validOnDisk()) {
        // With the list emptied first, reload finds no valid sub-unit and takes its full path. The
        // settings then come from m_loadSettings, as there is no live unit to ask.
        destroyAudioUnit();
        descriptor->setLastLoadError(0);
        reload();
        return;
    }
    // A unit gone from disk is handled like an invalidated one, so teardown and notification
    // happen on the main queue.
    if (auto first = firstUnit())
        unitInvalidated(first->audioUnit());
}

// The first sub-unit speaks for the instance here and in the other getters; writes go to all
// sub-units.
bool VLAUInstance::valid() const
{
    auto first = firstUnit();
    return first && first->valid();
}

AudioUnit VLAUInstance::audioUnit() const
{
    auto first = firstUnit();
    return first ? first->audioUnit() : nullptr;
}

bool VLAUInstance::isV3audioUnit() const
{
    auto descriptor = this->descriptor();
    return descriptor && descriptor->isV3();
}

// Returns a copy, so callers can walk the sub-units and call into them without holding
// m_unitsLock.
std::vector<std::shared_ptr<VLAUSubUnit>> VLAUInstance::units() const
{
    std::lock_guard lock(m_unitsLock);
    return m_units;
}

void VLAUInstance::forEachInstance(const std::function<void(AudioUnit)>& block) const
{
    for (const auto& subUnit : units())
        block(subUnit->audioUnit());
}

// Brings the sub-units to a new rate and channel count without a full reload. Returns true when
// the format already matches or was applied, and false when the count has no split or there is no
// descriptor.
bool VLAUInstance::reconfigure(double rate, uint32_t channels)
{
    // A channel count without a split leaves the instance as it is; the block passes through.
    if (!hasSplit(channels))
        return false;
    // rate() and channels() take this lock too, so the fields are read directly below.
    std::lock_guard lock(m_audioProcessingLock);
    const double currentRate = m_rate;
    const bool rateDiffers = currentRate != rate || std::isnan(currentRate) || std::isnan(rate);
    if (!rateDiffers && m_channels == channels)
        return true;
    auto descriptor = this->descriptor();
    if (!descriptor)
        return false;
    // Rate and channels are stored first because createRequiredInstances reads both. Going from 2
    // to 6 channels with maxima of 2 turns one sub-unit into three of 2 channels.
    m_rate = rate;
    m_channels = channels;
    updateChannelCounts();
    VLAUChannelSplit split = VLAUSplitChannels(channels, descriptor->maxInputChannels(), descriptor->maxOutputChannels(),
        isWrapped());
    std::optional<Value> settings = usableSettings(audioUnitSettings());
    (void)createRequiredInstances(split.subUnits, settings, false, false);
    // Sub-units that were already in the list keep their old format until this loop passes the new
    // one on.
    for (const auto& subUnit : units()) {
        subUnit->setChannels(split.channelsEach);
        subUnit->setRate(rate);
    }
    return true;
}

void VLAUInstance::setRateIfNecessary(double rate, uint32_t channels)
{
    (void)reconfigure(rate, channels);
}

// The visualizer gets the samples before rendering, that is, the input and not the processed
// sound.
float* const* VLAUInstance::processSamples(float* const* channelData, uint32_t channels, int32_t frames, double rate) noexcept
{
    if (m_audioPorts)
        m_audioPorts->sendSamplesToRemoteVisualizer(channelData, channels, frames, rate);
    return renderSamples(channelData, channels, frames, rate);
}

// Works in place: the returned pointer is the one passed in, whether or not anything was
// processed. When the format cannot be applied, the block goes through unchanged.
float* const* VLAUInstance::renderSamples(float* const* channelData, uint32_t channels, int32_t frames, double rate) noexcept
{
    if (!channelData || !hasSplit(channels))
        return channelData;
    const double currentRate = m_rate.load(std::memory_order_relaxed);
    if (currentRate != rate || std::isnan(currentRate) || std::isnan(rate) || m_channels.load() != channels) {
        if (!reconfigure(rate, channels))
            return channelData;
    }
    // Does not wait for the list: if another thread is changing it, this block passes through
    // unprocessed.
    std::unique_lock lock(m_unitsLock, std::try_to_lock);
    if (!lock.owns_lock())
        return channelData;
    uint32_t offset = 0;
    for (const auto& subUnit : m_units) {
        const uint32_t each = subUnit->channels();
        // A sub-unit with 0 channels would not advance the offset, and the next one would be given
        // the same channels.
        platform::check(each > 0, "processChannels > 0");
        // Stops before a sub-unit would reach past the buffers. With 6 channels and three
        // sub-units of 2, the offsets are 0, 2 and 4; any channels left over stay as they came.
        if (offset + each > channels)
            break;
        subUnit->processSamples(channelData + offset, each, frames, rate);
        offset += each;
    }
    return channelData;
}

void VLAUInstance::getViewWithBlock(VLAUSubUnit::ViewCompletion completion)
{
    getViewWithBlock(std::move(completion), VLAUEdgeInsets {}, false);
}

void VLAUInstance::getViewWithBlock(VLAUSubUnit::ViewCompletion completion, const VLAUEdgeInsets& insets)
{
    const bool visualizer = m_audioPorts && m_audioPorts->visualizerRecievePortName().has_value();
    getViewWithBlock(std::move(completion), insets, visualizer);
}

// Uses the first sub-unit if there is one; otherwise loads without waiting and asks for the view
// afterwards. The completion must not be empty, and a failed load calls it with two nulls.
void VLAUInstance::getViewWithBlock(VLAUSubUnit::ViewCompletion completion, const VLAUEdgeInsets& insets, bool visualizer)
{
    platform::check(bool(completion), "completion != nil");
    if (auto first = firstUnit()) {
        first->getViewWithBlock(std::move(completion), insets, visualizer);
        return;
    }
    std::weak_ptr<VLAUInstance> weak = weak_from_this();
    // Shared, so that both nested callbacks refer to one completion, which is moved out when it is
    // finally used.
    auto pending = std::make_shared<VLAUSubUnit::ViewCompletion>(std::move(completion));
    instantiateAudioUnitWithSettings(audioUnitSettings(), std::max(rate(), 44100.0), channels(), false,
        [weak, pending, insets, visualizer](AudioUnit unit, int32_t error) {
            // The load may report while createRequiredInstances holds m_unitsLock, and firstUnit()
            // takes that lock, so the lookup waits for the main queue.
            VLAUAsyncOnMainQueue([weak, pending, insets, visualizer, unit, error] {
                auto self = weak.lock();
                auto first = self ? self->firstUnit() : nullptr;
                if (error != 0 || !unit || !first) {
                    (*pending)(nullptr, nullptr);
                    return;
                }
                first->getViewWithBlock(std::move(*pending), insets, visualizer);
            });
        });
}

void VLAUInstance::reset()
{
    for (const auto& subUnit : units())
        subUnit->reset();
}

// The group is stored as well as passed on, so that sub-units made later receive it in
// createRequiredInstances.
void VLAUInstance::setRenderWorkgroup(std::shared_ptr<platform::system::WorkGroup> workgroup)
{
    {
        std::lock_guard lock(m_fieldsLock);
        m_renderWorkgroup = workgroup;
    }
    for (const auto& subUnit : units())
        subUnit->setRenderWorkgroup(workgroup);
}

std::shared_ptr<platform::system::WorkGroup> VLAUInstance::renderWorkgroup() const
{
    std::lock_guard lock(m_fieldsLock);
    return m_renderWorkgroup;
}

// Shares the lock with reconfigure and so waits until a format change in progress is done.
double VLAUInstance::rate() const
{
    std::lock_guard lock(m_audioProcessingLock);
    return m_rate;
}

uint32_t VLAUInstance::channels() const
{
    std::lock_guard lock(m_audioProcessingLock);
    return m_channels;
}

double VLAUInstance::processingLatency() const
{
    auto first = firstUnit();
    return first ? first->processingLatency() : 0.0;
}

// Asks the live unit first and remembers its answer. With no sub-unit, or a null answer, the last
// remembered settings are returned, which is how a reload after teardown gets its state back.
std::optional<Value> VLAUInstance::audioUnitSettings()
{
    if (auto first = firstUnit()) {
        Value settings = first->settings();
        if (!settings.isNull()) {
            std::lock_guard lock(m_fieldsLock);
            m_loadSettings = settings;
            return settings;
        }
    }
    std::lock_guard lock(m_fieldsLock);
    return m_loadSettings;
}

std::optional<Value> VLAUInstance::loadSettings() const
{
    std::lock_guard lock(m_fieldsLock);
    return m_loadSettings;
}

void VLAUInstance::setAudioUnitSettings(const std::optional<Value>& settings)
{
    setAudioUnitSettings(settings, false, true);
}

void VLAUInstance::setAudioUnitSettings(const std::optional<Value>& settings, bool ignoreMainInstance)
{
    setAudioUnitSettings(settings, ignoreMainInstance, true);
}

// Unusable settings are ignored and do not clear what is stored. Otherwise they are remembered for
// the next load even when no sub-unit exists yet.
void VLAUInstance::setAudioUnitSettings(const std::optional<Value>& givenSettings, bool ignoreMainInstance, bool notify)
{
    std::optional<Value> settings = usableSettings(givenSettings);
    if (!settings)
        return;
    {
        std::lock_guard lock(m_fieldsLock);
        m_loadSettings = settings;
    }
    const Value* name = settings->find("name");
    const Value* number = settings->find("presetNumber");
    // A dictionary with both keys selects a preset in place of setting the state: name "Hall" with
    // presetNumber 3 selects preset 3, "Hall". This goes to every sub-unit, whatever
    // ignoreMainInstance says. A number that is not an integer becomes 0, and a name that is not
    // text becomes empty.
    if (name && number) {
        selectPreset(AUAudioUnitPreset {number->integerValue().value_or(0), name->string() ? *name->string() : std::string()});
        return;
    }
    auto units = this->units();
    // Starting at index 1 leaves the first sub-unit alone.
    for (size_t i = ignoreMainInstance ? 1 : 0; i < units.size(); ++i)
        units[i]->setSettings(*settings, notify);
}

// Keys are the parameter ids as decimal text, so id 12 is stored under "12"; setParameterValues
// accepts that form.
Value VLAUInstance::parametersValues()
{
    Dictionary values;
    if (auto first = firstUnit())
        for (AudioUnitParameterID id : first->parameterIDs())
            values.set(Value(platform::foundation::format("%i", int(id))), Value(first->valueForParameter(id)));
    return Value(std::move(values));
}

void VLAUInstance::setParameterValues(const Value& values)
{
    const Dictionary* entries = values.dictionary();
    if (!entries)
        return;
    auto units = this->units();
    for (const auto& entry : *entries) {
        // Takes the id as an integer or as decimal text, so both 12 and "12" address parameter 12.
        // Entries whose value is not a number are skipped and the rest still apply.
        std::optional<int64_t> id = entry.key.integerValue();
        if (!id && entry.key.string())
            id = std::strtoll(entry.key.string()->c_str(), nullptr, 10);
        std::optional<float> value = entry.value.floatValue();
        if (!id || !value)
            continue;
        for (const auto& subUnit : units)
            subUnit->setValue(*value, AudioUnitParameterID(*id));
    }
}

void VLAUInstance::forEachParameter(const VLAUSubUnit::ParameterBlock& block)
{
    if (auto first = firstUnit())
        first->forEachParameter(block);
}

std::vector<AudioUnitParameterID> VLAUInstance::parameterIDs()
{
    auto first = firstUnit();
    return first ? first->parameterIDs() : std::vector<AudioUnitParameterID>();
}

std::optional<std::vector<std::string>> VLAUInstance::valueStringsForParameter(AudioUnitParameterID id)
{
    auto first = firstUnit();
    return first ? first->valueStringsForParameter(id) : std::nullopt;
}

float VLAUInstance::valueForParameter(AudioUnitParameterID id)
{
    auto first = firstUnit();
    return first ? first->valueForParameter(id) : 0.0f;
}

std::map<AudioUnitParameterID, std::string> VLAUInstance::parameterGroupNames()
{
    auto first = firstUnit();
    return first ? first->parameterGroupNames() : std::map<AudioUnitParameterID, std::string>();
}

void VLAUInstance::setValue(float value, AudioUnitParameterID id)
{
    for (const auto& subUnit : units())
        subUnit->setValue(value, id);
}

// The will/did pair encloses the whole loop, so observers hear of one change however many
// sub-units there are. No preset means nothing happens; it does not clear the current one.
void VLAUInstance::selectPreset(const std::optional<AUAudioUnitPreset>& preset)
{
    if (!preset)
        return;
    willChangeValueForKey("selectedPreset");
    for (const auto& subUnit : units())
        subUnit->setSelectedPreset(*preset);
    didChangeValueForKey("selectedPreset");
}

std::optional<AUAudioUnitPreset> VLAUInstance::selectedPreset()
{
    auto first = firstUnit();
    return first ? first->selectedPreset() : std::nullopt;
}

// Asked of the unit once and then served from the cache. Without a loaded unit the empty answer is
// not cached, so a later call asks again.
std::vector<AUAudioUnitPreset> VLAUInstance::factoryPresets()
{
    {
        std::lock_guard lock(m_fieldsLock);
        if (m_factoryPresets)
            return *m_factoryPresets;
    }
    auto first = firstUnit();
    if (!first || !first->audioUnit())
        return {};
    std::vector<AUAudioUnitPreset> presets = first->factoryPresets();
    std::lock_guard lock(m_fieldsLock);
    m_factoryPresets = presets;
    return presets;
}

// Registers for this instance's notifications only, with delivery on the main queue. The count is
// passed by reference so that both observer kinds share the code; m_fieldsLock guards it.
VLAUInstance::ObserverToken VLAUInstance::addObserverOf(const char* name, ObserverBlock block, int32_t& count,
    bool reevaluate)
{
    if (!block)
        return nullptr;
    auto token = NotificationCenter::defaultCenter().addObserver(name, this, platform::dispatch::Queue::main(),
        std::move(block));
    {
        std::lock_guard lock(m_fieldsLock);
        ++count;
    }
    // Comes after the count is raised, because updateObservers reads it, and outside the lock,
    // because it takes the same one.
    if (reevaluate)
        updateObservers();
    return token;
}

// Pass each token once, since every non-null token lowers the count. The count stops at 0, and the
// sub-unit's posting is worked out again only when the last observer is gone.
void VLAUInstance::removeObserverOf(const ObserverToken& token, int32_t& count)
{
    if (!token)
        return;
    NotificationCenter::defaultCenter().removeObserver(token);
    bool last = false;
    {
        std::lock_guard lock(m_fieldsLock);
        count = std::max(count - 1, 0);
        last = count == 0;
    }
    if (last)
        updateObservers();
}

VLAUInstance::ObserverToken VLAUInstance::addParameterChangeObserver(ObserverBlock block)
{
    return addObserverOf(VLAUInstanceParameterChangedNotification, std::move(block), m_parameterChangeObserverCount, true);
}

void VLAUInstance::removeParameterChangeObserver(const ObserverToken& token)
{
    removeObserverOf(token, m_parameterChangeObserverCount);
}

VLAUInstance::ObserverToken VLAUInstance::addParameterListChangeObserver(ObserverBlock block)
{
    return addObserverOf(VLAUInstanceParameterListChangedNotification, std::move(block),
        m_parameterListChangeObserverCount, false);
}

void VLAUInstance::removeParameterListChangeObserver(const ObserverToken& token)
{
    removeObserverOf(token, m_parameterListChangeObserverCount);
}

// Pauses or resumes posting while the observers stay registered. In a split instance the first
// sub-unit goes on posting, as updateObservers keeps it on there.
void VLAUInstance::setParameterChangeObservationsActive(bool active)
{
    {
        std::lock_guard lock(m_fieldsLock);
        m_parameterChangeObservationsActive = active;
    }
    updateObservers();
}

void VLAUInstance::setParameterListChangeObservationsActive(bool active)
{
    {
        std::lock_guard lock(m_fieldsLock);
        m_parameterListChangeObservationsActive = active;
    }
    updateObservers();
}

// Relies on the ports object that initWithConfig creates. The name set here also decides whether
// the two-argument getViewWithBlock asks for a visualizer.
void VLAUInstance::setVisualizerRecievePortName(const std::optional<std::string>& name)
{
    m_audioPorts->setVisualizerRecievePortName(name);
}

std::optional<std::string> VLAUInstance::visualizerRecievePortName() const
{
    return m_audioPorts->visualizerRecievePortName();
}
