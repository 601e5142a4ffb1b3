// HDXDevice+TNAudioDeviceChangeMuter: the muting tap, its delegate, the teardown task and the debug lines that trace a muting period.
#include "HDXDevice+TNAudioDeviceChangeMuter.h"

#include <algorithm>
#include <mutex>

#include "HDXDevice+TNAudioReference.h"
#include "HDXTapIOContext.h"
#include "TNAudio.h"
#include "TNAudioDebugLog.h"
#include "TNAudioMutingDeviceRoles.h"
#include "platform/Dispatch/Seconds.h"

using namespace std::chrono_literals;
using platform::concurrency::Async;
using platform::concurrency::CancellationError;
using platform::concurrency::hopTo;
using platform::concurrency::runTask;
using platform::dispatch::MonotonicClock;
using platform::dispatch::durationFromSeconds;

namespace {

// Only the address matters, as the key of the associated object; the value is never read.
const char kMuterSlot = 0;

std::string describe(const HDXProcessSet& processes)
{
    std::string text = "[";
    for (const auto& process : processes) {
        // The text is longer than the opening bracket only after the first entry, so two processes
        // give "[a, b]" and an empty set "[]".
        if (text.size() > 1)
            text += ", ";
        text += process->description();
    }
    return text + "]";
}

} // namespace

// Hands the daemon a context whose IO leaves every buffer as it is: the
// tap's own muting mode does the work. Called on the tap's queue.
class HDXDeviceChangeMuter::Delegate : public HDXTapDelegate {
public:
    std::shared_ptr<HDXTapIOContext> tapCreateIOContext(const std::shared_ptr<HDXTap>& tap,
        const HDXTapIOContextConfig& config) override
    {
        return HDXTapIOContext::initWithTap(tap, config, nullptr, [](int64_t, HDXBuffer&) { });
    }
};

// The lock spans both the look-up and the attaching, so two threads asking first for the same
// device get one muter and not two competing taps.
std::shared_ptr<HDXDeviceChangeMuter> HDXDeviceChangeMuter::of(HDXDevice& device)
{
    static std::mutex making;
    std::lock_guard lock(making);
    if (auto attached = device.associatedObject(&kMuterSlot))
        return std::static_pointer_cast<HDXDeviceChangeMuter>(attached);
    auto made = std::make_shared<HDXDeviceChangeMuter>();
    device.setAssociatedObject(&kMuterSlot, made);
    return made;
}

HDXDeviceChangeMuter::HDXDeviceChangeMuter(std::shared_ptr<HDXProcessManager> processes, std::shared_ptr<KSAudiodClient> client)
    : Actor("HDXDevice.DeviceChangeMuter")
    , m_processes(processes ? std::move(processes) : HDXProcessManager::sharedProcessManager())
    , m_client(std::move(client))
{
}

// Stops a tap that is still set when the last reference goes, since the teardown task holds the
// muter only weakly until it starts running.
HDXDeviceChangeMuter::~HDXDeviceChangeMuter()
{
    if (m_tap)
        m_tap->stop();
}

HDXProcessSet HDXDeviceChangeMuter::activeProcesses() const
{
    HDXProcessSet active;
    for (const auto& process : m_processes->runningProcesses()) {
        if (process->isActive() && !process->isExempt())
            active.insert(process);
    }
    return active;
}

void HDXDeviceChangeMuter::startTap(const HDXDevice& owner)
{
    // Taken once per tap. Extending a running period keeps this snapshot, so teardown() compares
    // against the processes active when muting began, not those at the latest extension.
    m_activeProcessesInitial = activeProcesses();
    platform::foundation::Array references;
    for (const auto& process : m_activeProcessesInitial)
        references.append(process->reference().value());
    HDXSource source;
    platform::foundation::Value referenceList(std::move(references));
    source.setProcessReferences(&referenceList);
    source.setMutingMode(HDXMutingModeAlways);
    source.setExclusive(false);
    source.setDeviceReference(HDXReference(owner, false));
    HDXTapConfig config;
    std::vector<HDXSource> sources {source};
    config.setSources(&sources);
    config.setSampleRate(44100);
    config.setLeadout(4);
    config.setVariety(HDXTapVarietyApplication);
    config.setPriority(10);
    m_tap = HDXTap::initWithConfig(config, nullptr, m_client);
    m_delegate = std::make_shared<Delegate>();
    // The delegate is in place before start(), so the tap has its source of IO contexts from the
    // outset; m_delegate keeps it alive until endMuting().
    m_tap->setDelegate(m_delegate);
    m_tap->start();
}

// Follows the device's role while the tap runs: if the owner becomes a default device, the
// application variety changes to the system one. Needs m_tap to be set. Polled by teardown(), so
// an unchanged variety returns before the tap is updated.
void HDXDeviceChangeMuter::keepVariety(const HDXDevice& owner)
{
    std::string_view variety = TNAudioMutingDeviceRoles::isDefault(owner) ? HDXTapVarietySystem : HDXTapVarietyApplication;
    HDXTapConfig config = m_tap->config();
    if (config.variety() == variety)
        return;
    config.setVariety(variety);
    m_tap->updateWithConfig(config);
}

void HDXDeviceChangeMuter::endMuting(int64_t generation, const HDXDevice& owner)
{
    // Each extend() raises m_generation, so a teardown started as generation 1 does nothing here
    // once generation 2 exists, and the tap stays up for the newer one.
    if (generation != m_generation || !m_tap)
        return;
    TNAudioDebugLog([&] { return "Stopping device change mute for " + owner.description(); });
    m_tap->stop();
    m_tap.reset();
    m_delegate.reset();
}

Async<void> HDXDeviceChangeMuter::extend(std::shared_ptr<HDXDeviceChangeMuter> muter, double duration,
    std::shared_ptr<HDXDevice> owner)
{
    // The muter's fields are touched only after the hop to its actor, which keeps extend() and
    // teardown() from changing them at the same time.
    co_await hopTo(*muter);
    int64_t generation = ++muter->m_generation;
    if (muter->m_tap) {
        TNAudioDebugLog([&] { return "Extending device change mute for " + owner->description(); });
    } else {
        muter->startTap(*owner);
        TNAudioDebugLog([&] { return "Starting device change mute for " + owner->description(); });
    }
    // Cancelling wakes the old teardown from its sleep. It still reaches endMuting(), where its
    // outdated generation keeps it from stopping the tap, so the number must be raised before
    // this.
    if (muter->m_teardown)
        muter->m_teardown->cancel();
    // Weak: the muter keeps the task, and the task must not keep the muter past its end.
    muter->m_teardown = runTask(teardown, std::weak_ptr(muter), generation, std::weak_ptr(owner), duration);
}

Async<void> HDXDeviceChangeMuter::teardown(std::weak_ptr<HDXDeviceChangeMuter> weakMuter, int64_t generation,
    std::weak_ptr<HDXDevice> weakOwner, double duration)
{
    // Held for the task's run only: its frame goes when it ends.
    std::shared_ptr<HDXDeviceChangeMuter> muter = weakMuter.lock();
    std::shared_ptr<HDXDevice> owner = weakOwner.lock();
    if (!muter || !owner)
        co_return;
    co_await hopTo(*muter);
    bool cancelled = false;
    try {
        // For these two seconds the active processes are not compared, so a newly active one
        // cannot end the muting yet.
        co_await platform::concurrency::sleep(2s);
    } catch (const CancellationError&) {
        cancelled = true;
    }
    // Counted from the end of the first sleep: a duration of 4 leaves 2 more seconds of polling, 4
    // in all. A duration of 2 or less gives 0, so the loop is skipped and muting lasts about 2
    // seconds.
    auto deadline = MonotonicClock::now()
        + durationFromSeconds(std::max(duration - 2, 0.0));
    while (!cancelled && MonotonicClock::now() < deadline) {
        try {
            co_await platform::concurrency::sleep(100ms);
        } catch (const CancellationError&) {
            cancelled = true;
            break;
        }
        HDXProcessSet current = muter->activeProcesses();
        // Only a rise in the count ends the period early: 2 processes becoming 3 stops it, while a
        // drop to 1 or one process replacing another lets it run on.
        if (muter->m_activeProcessesInitial.size() < current.size()) {
            TNAudioDebugLog([&] {
                return "Stopping device change muting due to active device configuration change old="
                    + describe(muter->m_activeProcessesInitial) + " new=" + describe(current);
            });
            break;
        }
        if (muter->m_tap)
            muter->keepVariety(*owner);
    }
    // Reached on timeout, early stop and cancellation alike; the generation passed in decides
    // whether the tap really stops.
    muter->endMuting(generation, *owner);
}

// Returns without waiting for the tap to start, as extend() runs in its own task. A second call
// within the 4 seconds reaches the same muter and restarts the period instead of adding a tap.
void beginDeviceChangeMuting(const std::shared_ptr<HDXDevice>& device)
{
    if (!TNAudioMutingDeviceRoles::changeAffectsPlayback(*device))
        return;
    TNAudio::shared()->temporarilyEnforceOnDemandTaps(std::nullopt, [] { });
    (void)runTask(HDXDeviceChangeMuter::extend, HDXDeviceChangeMuter::of(*device), 4.0, device);
}

// Same check and on-demand enforcement as beginDeviceChangeMuting(), but no muting tap is started.
void beginSystemOutputChange(const std::shared_ptr<HDXDevice>& device)
{
    if (!TNAudioMutingDeviceRoles::changeAffectsPlayback(*device))
        return;
    TNAudio::shared()->temporarilyEnforceOnDemandTaps(std::nullopt, [] { });
}
