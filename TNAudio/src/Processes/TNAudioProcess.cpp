// TNAudioProcess: references, activity, per-device grace and the follow-up requests.
#include "TNAudioProcess.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <unordered_set>

#include "CPKAudioSourceMenu.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXProcessReference+CustomHash.h"
#include "TNAudioDebugLog.h"
#include "TNAudioProcessManager.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"

using platform::dispatch::MonotonicClock;
using platform::dispatch::Queue;
using platform::dispatch::durationFromSeconds;
using platform::foundation::Value;
using TimePoint = TNAudioProcess::TimePoint;

namespace {

// Tracks, for one sound source, which references identify it and when and on which devices it
// played. Update calls bring in devices, unlisted output and the active flag and stamp them with
// monotonic time; queries compare those stamps with grace periods. Where the mere passing of time
// would change an answer, a delayed request asks the manager for another pass. The device and
// unlisted-output stamps are guarded by m_lock, which is released before any such request is made.
constexpr auto kDeviceGrace = std::chrono::duration_cast<platform::dispatch::Duration>(
    std::chrono::duration<double>(TNAudioProcess::deviceActivityGrace));
constexpr auto kUnlistedOutputDelay = std::chrono::seconds(1);
constexpr auto kRecentActivity = std::chrono::seconds(60);

std::mutex& displayNameMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

TNAudioProcess::DisplayNameProvider& displayNameProvider()
{
    static auto* provider = new TNAudioProcess::DisplayNameProvider;
    return *provider;
}

std::string displayNameOf(MWApplicationReference& reference)
{
    TNAudioProcess::DisplayNameProvider provider;
    {
        // The provider is copied out and called with no lock held; one that itself called
        // setDisplayNameProvider would otherwise block on this mutex.
        std::lock_guard lock(displayNameMutex());
        provider = displayNameProvider();
    }
    if (provider)
        return provider(reference);
    // The first non-empty text wins, so a present but empty display name falls through to the
    // custom name, then to the bundle identifier. With none of them the name is empty.
    for (const auto* text : {&reference.displayName(), &reference.customName(), &reference.bundleID()}) {
        if (*text && !(*text)->empty())
            return **text;
    }
    return {};
}

struct OutputChangeDate {
    std::mutex mutex;
    // The earliest possible time, so until a change is recorded any device with a later activity
    // stamp counts as having played since.
    TimePoint date = TimePoint::min();  // Guarded by mutex.
};

OutputChangeDate& outputChangeDate()
{
    static auto* shared = new OutputChangeDate;
    return *shared;
}

// Follow-ups only ask for an ordinary update pass; the pass decides.
void requestUpdateAfter(platform::dispatch::Duration delay)
{
    // The block captures nothing of the source that asked, so that source may be gone by the time
    // it runs.
    Queue::main()->after(delay, [] {
        // Sources exist only once the manager does; a manager let go of (in tests) hears nothing.
        if (auto manager = TNAudioProcessManager::existingShared())
            manager->scheduleUpdate(false, 0.1);
    });
}


bool isSpecial(const MWApplicationReference& reference)
{
    return reference.customName() && CPKAudioSourceMenu::sourceForSpecialApp(*reference.customName()) != nullptr;
}

} // namespace

TNAudioProcessPtr TNAudioProcess::create(MWApplicationReferencePtr appRef,
    std::optional<std::vector<HDXProcessReference>> references, bool unbundled)
{
    // Sources have to be owned by a shared_ptr: isProcessActive calls shared_from_this, which
    // throws without one.
    return std::make_shared<TNAudioProcess>(PassKey(), std::move(appRef), std::move(references), unbundled);
}

// The other initialisers read m_appRef, not the parameter that was moved from, so m_appRef must
// stay declared ahead of those members.
TNAudioProcess::TNAudioProcess(PassKey, MWApplicationReferencePtr appRef,
    std::optional<std::vector<HDXProcessReference>> references, bool unbundled)
    : m_appRef(std::move(appRef))
    , m_name(displayNameOf(*m_appRef))
    , m_usesUnbundledReferences(unbundled || (!isSpecial(*m_appRef) && !m_appRef->bundleID()))
{
    // Given references win, even an empty list. Without them, only a special or bundled
    // application gets derived ones; any other source starts with none and depends on observed
    // references.
    if (references)
        m_baseHDXReferences = std::move(*references);
    else if (isSpecial(*m_appRef) || m_appRef->bundleID())
        m_baseHDXReferences = ::hdxReferences(*m_appRef);
}

TNAudioProcess::~TNAudioProcess()
{
    TNAudioDebugLog([this] { return description() + " deinit"; });
}

void TNAudioProcess::setDisplayNameProvider(DisplayNameProvider provider)
{
    // Names are worked out in the constructor, so a new provider does not rename sources that
    // already exist.
    std::lock_guard lock(displayNameMutex());
    displayNameProvider() = std::move(provider);
}

TimePoint TNAudioProcess::systemOutputChangeDate()
{
    std::lock_guard lock(outputChangeDate().mutex);
    return outputChangeDate().date;
}

void TNAudioProcess::setSystemOutputChangeDate(TimePoint date)
{
    std::lock_guard lock(outputChangeDate().mutex);
    outputChangeDate().date = date;
}

std::string TNAudioProcess::description() const
{
    char address[48];
    std::snprintf(address, sizeof address, "<TNAudioProcess: %p>", static_cast<const void*>(this));
    return std::string(address) + ":" + m_name;
}

std::vector<HDXProcessReference> TNAudioProcess::hdxReferences() const
{
    std::lock_guard lock(m_lock);
    // Base references come first, then observed ones not yet present. Sameness is judged by
    // customHash alone, here and in the matching methods.
    std::vector<HDXProcessReference> result = m_usesUnbundledReferences ? std::vector<HDXProcessReference>{} : m_baseHDXReferences;
    std::unordered_set<size_t> hashes;
    for (const auto& reference : result)
        hashes.insert(customHash(reference));
    for (const auto& observed : m_observedHDXReferences) {
        std::optional<HDXProcessReference> candidate = observed;
        if (m_usesUnbundledReferences) {
            // For an unbundled source each observed reference is reduced to its bare pid, without
            // the process's children. References without a pid are skipped, and so are pids 0 and
            // 1, the kernel and launchd. Two observed references to pid 501 become the same
            // attributes and yield one entry.
            std::optional<Value> pidValue = observed.processID();
            std::optional<int32_t> pid = pidValue ? pidValue->intValue() : std::nullopt;
            if (!pid || *pid < 2)
                continue;
            platform::foundation::Dictionary attributes;
            attributes.set(Value(HDXProcessPIDKey), Value(*pid));
            attributes.set(Value(HDXProcessHierarchalKey), Value(false));
            candidate = HDXProcessReference::initWithAttributes(std::move(attributes));
        }
        if (hashes.insert(customHash(*candidate)).second)
            result.push_back(*candidate);
    }
    return result;
}

bool TNAudioProcess::matchesAllReferences(const std::vector<HDXProcessReference>& references) const
{
    std::unordered_set<size_t> own;
    for (const auto& reference : hdxReferences())
        own.insert(customHash(reference));
    // An empty list matches here, since nothing in it fails, whereas matchesAnyReference returns
    // false for one.
    for (const auto& reference : references) {
        if (!own.count(customHash(reference)))
            return false;
    }
    return true;
}

bool TNAudioProcess::matchesAnyReference(const std::vector<HDXProcessReference>& references) const
{
    std::unordered_set<size_t> own;
    for (const auto& reference : hdxReferences())
        own.insert(customHash(reference));
    return std::any_of(references.begin(), references.end(),
        [&own](const HDXProcessReference& reference) { return own.count(customHash(reference)) != 0; });
}

void TNAudioProcess::appendObserved(const std::vector<HDXProcessReference>& references)
{
    // Seeded with what is already stored, so repeated calls add only new references and keep the
    // order in which they were first seen.
    std::unordered_set<size_t> hashes;
    for (const auto& reference : m_observedHDXReferences)
        hashes.insert(customHash(reference));
    for (const auto& reference : references) {
        if (hashes.insert(customHash(reference)).second)
            m_observedHDXReferences.push_back(reference);
    }
}

void TNAudioProcess::addObservedReferences(const std::vector<HDXProcessReference>& references)
{
    appendObserved(references);
}

void TNAudioProcess::replaceObservedReferences(const std::vector<HDXProcessReference>& references)
{
    m_observedHDXReferences.clear();
    appendObserved(references);
}

HDXDeviceSet TNAudioProcess::activeDevices() const
{
    std::lock_guard lock(m_lock);
    return m_cachedActiveDevices;
}

bool TNAudioProcess::playsOnUnlistedOutput() const
{
    std::lock_guard lock(m_lock);
    // The output has to last a full second: after 0.5 s this is false, from 1 s on it is true.
    return m_unlistedOutputSince && MonotonicClock::now() - *m_unlistedOutputSince >= kUnlistedOutputDelay;
}

bool TNAudioProcess::wasActiveRecently(const std::shared_ptr<HDXDevice>& device) const
{
    std::shared_ptr<HDXDevice> real = resolved(device);
    std::lock_guard lock(m_lock);
    if (m_cachedActiveDevices.count(real))
        return true;
    auto inactive = m_deviceInactiveSince.find(real);
    // Strictly less than the grace, matching the >= that removes entries in updateActiveDevices:
    // at exactly the grace both treat the device as expired.
    return inactive != m_deviceInactiveSince.end() && MonotonicClock::now() - inactive->second < kDeviceGrace;
}

bool TNAudioProcess::hasPlayedSinceSystemOutputChange(const std::shared_ptr<HDXDevice>& device) const
{
    // The static lock is released before the source's is taken: no path holds both.
    TimePoint change = systemOutputChangeDate();
    std::shared_ptr<HDXDevice> real = resolved(device);
    std::lock_guard lock(m_lock);
    auto last = m_deviceLastActive.find(real);
    // Strictly later: a device already playing when the output changed counts only once
    // updateActiveDevices stamps it again.
    return last != m_deviceLastActive.end() && last->second > change;
}

bool TNAudioProcess::isProcessActive(const std::shared_ptr<HDXDevice>& device) const
{
    std::shared_ptr<HDXDevice> real = resolved(device);
    // Once unlisted output has lasted long enough, the cached devices answer without asking the
    // device for its processes. Both calls take and drop m_lock themselves, so it is not held
    // while the manager is asked below.
    if (playsOnUnlistedOutput() && activeDevices().count(real))
        return true;
    if (!real)
        return false;
    auto manager = TNAudioProcessManager::shared();
    auto self = shared_from_this();
    for (const auto& process : real->activeProcesses()) {
        // The manager's sets hold pointers to non-const sources, so constness is cast away for the
        // lookup only.
        if (manager->process(process).count(std::const_pointer_cast<TNAudioProcess>(self)))
            return true;
    }
    return false;
}

void TNAudioProcess::updateActiveDevices(const HDXDeviceSet& devices)
{
    bool anyStopped = false;
    {
        std::lock_guard lock(m_lock);
        TimePoint now = MonotonicClock::now();
        // Has to run before the cached set is replaced, since the difference shows what stopped.
        // From {A, B} to {B, C}, A gets a stop time, while B and C lose theirs and get a fresh
        // activity stamp.
        for (const auto& device : m_cachedActiveDevices) {
            if (!devices.count(device)) {
                m_deviceInactiveSince[device] = now;
                anyStopped = true;
            }
        }
        for (const auto& device : devices) {
            m_deviceInactiveSince.erase(device);
            m_deviceLastActive[device] = now;
        }
        // Keeps the map from collecting long-stopped devices.
        std::erase_if(m_deviceInactiveSince, [&](const auto& entry) { return now - entry.second >= kDeviceGrace; });
        m_cachedActiveDevices = devices;
    }
    // Just past the grace, so the pass that follows sees the stopped devices expired.
    if (anyStopped)
        requestUpdateAfter(durationFromSeconds(deviceActivityGrace + 0.1));
}

bool TNAudioProcess::updateUnlistedOutput(bool hasUnlistedOutput)
{
    bool followUp = false;
    {
        std::lock_guard lock(m_lock);
        if (!hasUnlistedOutput) {
            m_unlistedOutputSince.reset();
        } else if (!m_unlistedOutputSince) {
            m_unlistedOutputSince = MonotonicClock::now();
            followUp = true;
        }
    }
    if (followUp)
        requestUpdateAfter(durationFromSeconds(1.1));
    // Called after the block has closed because it takes m_lock itself.
    return playsOnUnlistedOutput();
}

void TNAudioProcess::setIsActive(bool active)
{
    bool was = m_isActive.get();
    m_isActive.set(active);
    if (active) {
        // The far-future mark means still playing: timeSinceActive then reads 0 and the recency
        // test holds. Going inactive replaces it with the current time, while a repeated inactive
        // call leaves the earlier stop time alone.
        m_timeSinceLastActive.set(platform::dispatch::kDistantFuture);
        m_recentlyActive.set(true);
    } else if (was) {
        m_timeSinceLastActive.set(MonotonicClock::now());
    }
}

bool TNAudioProcess::updateActive(bool active)
{
    bool target = false;
    bool becameActive = false;
    if (active) {
        // A process that is not running is treated as inactive, so a source still marked active is
        // switched off here despite the argument.
        if (!isRunning()) {
            TNAudioDebugLog([this] { return "⚠️ " + description() + "-ignoring active=true for non-running process"; });
        } else {
            target = true;
            // Read before setIsActive changes the flag, so the caller gets true only on the step
            // from inactive to active.
            becameActive = !isActive();
        }
    }
    if (target != isActive()) {
        setIsActive(target);
        TNAudioDebugLog([this, target] { return description() + "-active=" + (target ? "true" : "false"); });
        // No other event marks the end of the recent period, so a pass is requested for that
        // moment to re-evaluate it.
        if (!target)
            requestUpdateAfter(kRecentActivity);
    }
    TimePoint last = m_timeSinceLastActive.get();
    TimePoint now = MonotonicClock::now();
    // Compared without subtracting from the distant marks, which would overflow.
    bool recently = last >= now || (last != TimePoint::min() && now - last < kRecentActivity);
    if (recently != recentlyActive())
        m_recentlyActive.set(recently);
    return becameActive;
}

double TNAudioProcess::timeSinceActive() const
{
    TimePoint last = m_timeSinceLastActive.get();
    TimePoint now = MonotonicClock::now();
    // Covers the far-future mark, giving 0 while active. The earliest time means never active and
    // gives the largest double, which also avoids an overflowing subtraction.
    if (last >= now)
        return 0;
    if (last == TimePoint::min())
        return std::numeric_limits<double>::max();
    return std::chrono::duration<double>(now - last).count();
}

std::vector<TNAudioProcessPtr> activeTNAudioProcesses(const HDXDevice& device)
{
    std::vector<TNAudioProcessPtr> sources;
    auto manager = TNAudioProcessManager::shared();
    for (const auto& process : device.activeProcesses()) {
        // Sources are not made unique: one with two processes playing on the device can appear
        // twice.
        for (const auto& source : manager->process(process))
            sources.push_back(source);
    }
    return sources;
}

TNAudioProcessPtr processHogging(const HDXDevice& device)
{
    std::shared_ptr<HDXProcess> hogging = device.hoggingProcess();
    if (!hogging)
        return nullptr;
    TNAudioProcessSet sources = TNAudioProcessManager::shared()->process(hogging);
    // Null when the hogging process belongs to no known source. With several, the set's own order
    // decides which is returned.
    return sources.empty() ? nullptr : *sources.begin();
}
