// TNAudioTap: coalesced passes that start, update and stop the device taps, the connected outputs' observations, and the players kept current between passes.
#include "TNAudioTap.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "HDXDeviceReference+TNAudioTap.h"
#include "HDXProcess.h"
#include "HDXProcessManager.h"
#include "TNAudio.h"
#include "TNAudioImmediateDispatch.h"
#include "TNChannelMapHash.h"
#include "TNTap.h"

#include "platform/Combine/ObservationPublishers.h"

using namespace std::chrono_literals;
using platform::combine::AnyCancellable;
using platform::combine::keyValuePublisher;
using platform::observation::AnyValue;

namespace {

// Folds requests for a pass into one queued run on the update queue, and brings the running taps
// in line with the devices wanted at that moment. A request records its kind and queues
// performUpdate, which refreshes the per-device observations, picks the targets, updates or
// creates a tap for each target and stops the other taps. The observations feed back into this: a
// change of volume, balance or default state goes straight to updateTapPlayer, while the others
// ask for another pass. The maps of taps and observations belong to the update queue, so the
// accessors copy them out through syncImmed.
constexpr double kValueTolerance = 0.0001;

HDXDeviceSet connectedOutputs()
{
    HDXDeviceSet outputs;
    for (const auto& device : HDXDeviceManager::sharedDeviceManager()->connectedDevices()) {
        if (!device->isInput())
            outputs.insert(device);
    }
    return outputs;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text = "[";
    for (const auto& name : names)
        text += (text.size() > 1 ? ", " : "") + name;
    return text + "]";
}

platform::dispatch::Duration delayOf(double seconds)
{
    return std::chrono::duration_cast<platform::dispatch::Duration>(std::chrono::duration<double>(seconds));
}

// With a stereo mixdown only the source on the mixdown device is heard, at 1.0, and a source on
// another device gets 0.0. Without it the answer is 1.0 whatever the device.
double wantedSourceVolume(const TNAudioTapConfig& config, const HDXDevice& device)
{
    if (!config.stereoMixDown)
        return 1.0;
    return device.deviceUID() == std::optional<std::string>(std::string(HDXStereoMixdownDeviceUID)) ? 1.0 : 0.0;
}

} // namespace

// Takes two hops on the serial update queue. The first block touches the scheduling state without
// a lock, and the second runs the pass behind whatever is already queued. If requests A, B and C
// are queued in a row, A queues the pass, B and C only overwrite the pending kind, and a single
// pass runs with the kind C asked for.
void TNAudioTap::scheduleUpdate(std::optional<TNAudioTapUpdatePass> pass)
{
    m_updateQueue->async([weak = weak_from_this(), pass] {
        auto tap = weak.lock();
        if (!tap)
            return;
        // The pending kind is not reset after a pass, so a request without a kind repeats the last
        // one recorded: after a Final pass it runs as Final again.
        if (pass)
            tap->m_pendingPass = *pass;
        if (tap->m_updateScheduled)
            return;
        tap->m_updateScheduled = true;
        tap->m_updateQueue->async([weak] {
            if (auto tap = weak.lock()) {
                tap->m_updateScheduled = false;
                tap->performUpdate(tap->m_pendingPass);
            }
        });
    });
}

// The kind is recorded only when the delay ends, because the work item goes through the plain
// scheduleUpdate. Until then, requests without a kind still run with the earlier one.
void TNAudioTap::scheduleUpdate(std::optional<TNAudioTapUpdatePass> pass, double seconds)
{
    auto task = platform::dispatch::WorkItem::create([weak = weak_from_this(), pass] {
        if (auto tap = weak.lock())
            tap->scheduleUpdate(pass);
    });
    // Written only on the update queue, where the passes that ask for it run.
    syncImmed(m_updateQueue, [&] {
        // Cancelling the earlier item makes the delay count from the latest request. Non-final
        // passes at 0 s and 1 s therefore lead to one Final pass at about 3.5 s, not to two.
        if (m_activeUpdateTask)
            m_activeUpdateTask->cancel();
        m_activeUpdateTask = task;
    });
    m_updateQueue->after(delayOf(seconds), std::move(task));
}

// Must run on the update queue, since it reads and changes m_deviceTaps and m_asleep directly. The
// format is settled first because each tap configuration built below uses the same frame count,
// channel count and sample rate.
void TNAudioTap::performUpdate(TNAudioTapUpdatePass pass)
{
    // Returning here also skips the request for a Final pass at the end, so a skipped pass does
    // not keep itself going during sleep.
    if (m_asleep) {
        log(" skipping update due to sleep");
        return;
    }
    // invalidate may be called from another thread while a pass is already queued; such a pass
    // must not create taps again.
    if (m_invalidated.load())
        return;
    updateTrackedDevices();
    const auto [targets, ignored] = targetDevices(pass);

    const auto engine = TNAudio::shared();
    const double sampleRate = engine->sampleRate();
    const uint32_t frameCount = engine->framesForRate(sampleRate);
    // With no targets the count stays at 2, which also keeps max_element from being dereferenced
    // on an empty range. Otherwise the widest device decides for all: counts of 2 and 6 give each
    // tap 6 channels.
    uint32_t channelCount = 2;
    if (!targets.empty()) {
        const auto counts = channelCounts(targets);
        channelCount = *std::max_element(counts.begin(), counts.end());
    }
    // The dummy runner belongs to the context queue. The call waits for the block, so capturing
    // the local format values by reference is sound.
    m_contextQueue->dispatchSyncImmed([&] { updateDummyRunner(frameCount, channelCount, sampleRate); });

    // These two sets serve only the log line; the loops further down compare targets and taps
    // again for themselves.
    HDXDeviceSet added;
    HDXDeviceSet removed;
    for (const auto& device : targets) {
        if (!m_deviceTaps.count(device))
            added.insert(device);
    }
    for (const auto& [device, tap] : m_deviceTaps) {
        if (!targets.count(device))
            removed.insert(device);
    }
    if (!added.empty() || !removed.empty()) {
        log(" updating tracked devices.\nnew:" + joined(deviceNames(added)) + "\nremoved:" + joined(deviceNames(removed))
            + " \nignored:" + joined(deviceNames(ignored)));
    }

    const auto config = tapConfig();
    const auto model = this->model();
    for (const auto& device : TNAudioTapDevicesInOrder(targets)) {
        const double startDelay = tapStartDelay(*device, config, model, canTapOnDemand(device));
        auto [source, players] = makeSource(device, channelCount, config.processes, pass);
        HDXTapConfig tapConfig;
        tapConfig.setLeadout(leadout(*device));
        tapConfig.setFrameCount(frameCount);
        tapConfig.setChannelCount(channelCount);
        tapConfig.setPlayers(std::move(players));
        const std::vector<HDXSource> sources{source};
        tapConfig.setSources(&sources);
        tapConfig.setVariety(config.variety);
        tapConfig.setPriority(config.priority);
        tapConfig.setSampleRate(sampleRate);

        // A running tap is changed in place, so its playback need not be torn down for a new
        // volume or format. updatedTapConfig returns null when nothing differs, and the tap is
        // then left alone.
        if (const auto found = m_deviceTaps.find(device); found != m_deviceTaps.end()) {
            const auto& tap = found->second;
            HDXTapConfig running = tap->config();
            if (const auto* changed = updatedTapConfig(running, tapConfig))
                tap->updateWithConfig(*changed);
            // A tap still waiting out its idle delay is brought forward once the delay computed
            // now is 0, for example when one of its processes has begun to play on the device. A
            // pending tap whose delay is still 10 s keeps its original start time.
            if (tap->isStartPending() && startDelay == 0) {
                log(" tap start " + device->name() + "->" + model.sourceName() + " reschecduled to immediate");
                tap->startAfter(0);
            }
            continue;
        }
        auto tap = TNTap::create(tapConfig, m_tapQueue);
        // The delegate is set before the start is requested, since the tap asks it for IO contexts
        // through tapCreateIOContext.
        tap->setDelegate(shared_from_this());
        m_deviceTaps[device] = tap;
        tap->startAfter(startDelay);
        double seconds = 0;
        // Used for the log only. The difference is clamped at 0 because the start date of an
        // immediate start may already lie in the past.
        if (const auto date = tap->startDate())
            seconds = std::max(0.0, std::chrono::duration<double>(*date - platform::dispatch::MonotonicClock::now()).count());
        char text[32];
        std::snprintf(text, sizeof text, "%0.2f", seconds);
        log(" tap start " + device->name() + "->" + model.sourceName() + " schecduled for " + text + " seconds from now");
    }

    if (pass != TNAudioTapUpdatePass::Final) {
        // Iterates over a copy because stopTap erases the device from m_deviceTaps, which would
        // invalidate the iterator of a loop over the map itself.
        const auto taps = m_deviceTaps;
        for (const auto& [device, tap] : taps) {
            if (targets.count(device))
                continue;
            HDXTapConfig silenced = tap->config();
            std::vector<HDXPlayer> players = silenced.players();
            for (auto& player : players)
                player.setVolume(0);
            silenced.setPlayers(std::move(players));
            tap->updateWithConfig(silenced);
            stopTap(device, kRemovedTapStopDelay);
        }
    }
    // After a non-final pass the block above has already taken the unwanted taps out of the map,
    // so this loop finds work only in a Final pass. An unwanted tap thus stops after 2 s in an
    // earlier pass and after 1 s in a Final one.
    const auto left = m_deviceTaps;
    for (const auto& [device, tap] : left) {
        if (!targets.count(device))
            stopTap(device, kStopDelay);
    }
    if (pass != TNAudioTapUpdatePass::Final)
        scheduleUpdate(TNAudioTapUpdatePass::Final, kFinalPassDelay);
}

// Brings m_deviceCancellable in line with the connected outputs: observations of devices that are
// gone are cancelled, new devices get theirs, and devices that stay keep the tokens they have.
void TNAudioTap::updateTrackedDevices()
{
    const HDXDeviceSet connected = connectedOutputs();
    const auto output = currentSystemOutput(*HDXDeviceManager::sharedDeviceManager());
    // Passes are frequent and mostly find the same devices, so the work is skipped unless the set
    // of outputs or the default output has changed.
    if (connected == m_lastTrackedDevices && output == m_lastDefaultOutput)
        return;
    m_lastTrackedDevices = connected;
    m_lastDefaultOutput = output;
    log(" Updating tracked devices");
    for (auto entry = m_deviceCancellable.begin(); entry != m_deviceCancellable.end();) {
        if (connected.count(entry->first)) {
            ++entry;
            continue;
        }
        platform::combine::cancelAll(entry->second);
        // erase returns the following entry, which is why the loop header does not advance the
        // iterator itself.
        entry = m_deviceCancellable.erase(entry);
    }
    for (const auto& device : TNAudioTapDevicesInOrder(connected)) {
        if (!m_deviceCancellable.count(device))
            m_deviceCancellable[device] = observe(device);
    }
}

std::vector<AnyCancellable> TNAudioTap::observe(const std::shared_ptr<HDXDevice>& device)
{
    // The tokens are stored in this manager, so a strong capture of it in their handlers would
    // form a cycle and keep it alive. The device is held weakly too, and a handler does nothing
    // once either is gone.
    std::weak_ptr<TNAudioTap> weak = weak_from_this();
    std::weak_ptr<HDXDevice> observed = device;
    const auto refreshPlayers = [weak, observed](const AnyValue&) {
        auto tap = weak.lock();
        if (auto device = observed.lock(); tap && device)
            tap->updateTapPlayer(device);
    };
    const auto passRequest = [weak](std::optional<TNAudioTapUpdatePass> pass) {
        return [weak, pass](const auto&) {
            if (auto tap = weak.lock())
                tap->scheduleUpdate(pass);
        };
    };
    // Decided once, when the observation is made. For the default output a change of layout or
    // sample rate asks for an Initial pass with no debounce time; for another device it asks for a
    // Final pass after 16 ms.
    const bool wasDefault = isDefaultTN(device);
    const auto formatDebounce = wasDefault ? 0ms : 16ms;
    const auto formatPass = wasDefault ? TNAudioTapUpdatePass::Initial : TNAudioTapUpdatePass::Final;

    std::vector<AnyCancellable> tokens;
    // These keys change only gains, so they refresh the players in place without a pass. The value
    // is received on the update queue because updateTapPlayer walks m_deviceTaps.
    for (const char* key : {"virtualVolume", "isDefaultTN", "balance"})
        tokens.push_back(keyValuePublisher(device, key).receiveOn(m_updateQueue).dropFirst().sink(refreshPlayers));
    // Capturing this raw is fine here: the lambda is called only while observe runs and is not
    // stored in a subscription.
    const auto debounced = [this](platform::combine::Publisher<AnyValue> publisher, platform::dispatch::Duration debounce) {
        return publisher.dropFirst().debounce(debounce, m_updateQueue);
    };
    for (const char* key : {"reference", "preferredSourceDevice", "activeSubdevices", "isIgnored"})
        tokens.push_back(debounced(keyValuePublisher(device, key), 16ms).sink(passRequest(std::nullopt)));
    tokens.push_back(debounced(keyValuePublisher(device, "preferredChannelsForCurrentLayout"), formatDebounce).sink(passRequest(formatPass)));
    tokens.push_back(debounced(keyValuePublisher(device, "isActive").filter([](const AnyValue& value) {
        const bool* active = value.get<bool>();
        return active && *active;
    }),
        16ms)
                         .sink(passRequest(std::nullopt)));
    for (const char* key : {"hoggingProcess", "streamFormat"})
        tokens.push_back(debounced(keyValuePublisher(device, key), 16ms).sink(passRequest(std::nullopt)));
    tokens.push_back(debounced(keyValuePublisher(device, "sampleRate"), formatDebounce).sink(passRequest(formatPass)));
    tokens.push_back(debounced(keyValuePublisher(device, "isHidden"), 16ms).sink(passRequest(std::nullopt)));

    const auto config = tapConfig();
    // Only an application source without a fixed target device depends on where its processes
    // play, so other configurations skip this subscription.
    if (config.targetDevice.empty() && config.variety == HDXTapVarietyApplication) {
        const auto references = config.processes;
        auto ours = keyValuePublisher<HDXProcessSet>(device, "activeProcesses").receiveOn(m_updateQueue).map([references](const HDXProcessSet& active) {
            HDXProcessSet mine;
            const auto processes = HDXProcessManager::sharedProcessManager();
            for (const auto& reference : references) {
                for (const auto& process : processes->processesWithReference(&reference)) {
                    if (active.count(process))
                        mine.insert(process);
                }
            }
            return mine;
        });
        // Duplicates are removed after the set has been narrowed to this source's own processes,
        // so another application starting or stopping on the device does not cause a pass.
        tokens.push_back(ours.removeDuplicates().dropFirst().debounce(16ms, m_updateQueue).sink(passRequest(std::nullopt)));
    }
    return tokens;
}

// Works between passes and changes only volumes and route coefficients. One device can appear in
// several taps, as the player of one and the source of another, so each tap is searched for both.
void TNAudioTap::updateTapPlayer(const std::shared_ptr<HDXDevice>& device)
{
    const auto config = tapConfig();
    for (const auto& [tapDevice, tap] : m_deviceTaps) {
        bool changed = false;
        HDXTapConfig running = tap->config();
        std::vector<HDXPlayer> players = running.players();
        for (auto& player : players) {
            if (resolved(player.deviceReference()) != device)
                continue;
            const double volume = playerVolume(device);
            if (std::abs(player.volume() - volume) > kValueTolerance) {
                player.setVolume(volume);
                changed = true;
            }
            const auto computed = channelMappings(uint32_t(device->preferredChannelsForCurrentLayout().size()), *tapDevice, *device);
            std::unordered_map<TNChannelMapHash, HDXChannelMappingPtr, TNChannelMapHash::Hasher> current;
            for (const auto& mapping : player.channelMappings())
                current.emplace(TNChannelMapHash(*mapping), mapping);
            for (const auto& mapping : computed) {
                const auto found = current.find(TNChannelMapHash(*mapping));
                // A computed route the player does not have is passed over: this path neither adds
                // nor removes routes. Differences up to 0.0001 count as equal, which keeps
                // rounding from causing updates.
                if (found == current.end() || std::abs(found->second->mixcoeff() - mapping->mixcoeff()) <= kValueTolerance)
                    continue;
                found->second->setMixcoeff(mapping->mixcoeff());
                changed = true;
            }
        }
        std::vector<HDXSource> sources = running.sources();
        for (auto& source : sources) {
            if (resolved(source.deviceReference()) != device)
                continue;
            const double wanted = wantedSourceVolume(config, *device);
            if (std::abs(source.volume() - wanted) > kValueTolerance) {
                source.setVolume(wanted);
                changed = true;
            }
        }
        // Only a tap with a real change is given a new configuration; the others are not disturbed
        // by the notification.
        if (!changed)
            continue;
        running.setPlayers(std::move(players));
        running.setSources(&sources);
        tap->updateWithConfig(running);
    }
}

// Only the removal from the map runs on the update queue; the silencing and the stop run on the
// caller's thread. Once removed, the tap is out of reach of later passes: a second stop finds
// nothing and returns, and a device wanted again gets a new tap even while the old one is still
// winding down.
void TNAudioTap::stopTap(const std::shared_ptr<HDXDevice>& device, double seconds)
{
    std::shared_ptr<TNTap> tap = syncImmed(m_updateQueue, [&]() -> std::shared_ptr<TNTap> {
        const auto found = m_deviceTaps.find(device);
        if (found == m_deviceTaps.end())
            return nullptr;
        auto tap = found->second;
        m_deviceTaps.erase(found);
        return tap;
    });
    if (!tap)
        return;
    // The tap is muted at once and only then stopped after the delay, so it makes no sound in the
    // meantime.
    HDXTapConfig silenced = tap->config();
    std::vector<HDXPlayer> players = silenced.players();
    for (auto& player : players)
        player.setVolume(0);
    silenced.setPlayers(std::move(players));
    silenced.setLeadout(0);
    tap->updateWithConfig(silenced);
    char delay[32];
    std::snprintf(delay, sizeof delay, "%g", seconds);
    log(" stopping tap:" + tap->description() + " device:" + device->description() + " after:" + delay + "s");
    tap->stopAfter(seconds);
}

// Each processor gets the new model together with the format its own graph already has, so a
// change of model does not alter the format. Pooled processors are included so that one taken up
// later does not start with an outdated model.
void TNAudioTap::applyModelToProcessors()
{
    const auto model = this->model();
    const auto apply = [&](const std::shared_ptr<TNAudioTapProcessor>& processor) {
        const auto& graph = *processor->processor()->graph();
        processor->apply(model, graph.frameCount(), graph.channelCount(), graph.sampleRate());
    };
    for (const auto& processor : *m_activeProcessors)
        apply(processor);
    for (const auto& processor : m_processorPool.allProcessors())
        apply(processor);
    applyKeepAlive();
}

// Returns a copy made on the update queue, so the caller can iterate over it while later passes
// change the map.
std::map<std::shared_ptr<HDXDevice>, std::shared_ptr<TNTap>> TNAudioTap::deviceTaps() const
{
    return syncImmed(m_updateQueue, [&] { return m_deviceTaps; });
}

HDXDeviceSet TNAudioTap::observedDevices() const
{
    return syncImmed(m_updateQueue, [&] {
        HDXDeviceSet devices;
        for (const auto& [device, tokens] : m_deviceCancellable)
            devices.insert(device);
        return devices;
    });
}

TNAudioTapUpdatePass TNAudioTap::pendingPass() const
{
    return syncImmed(m_updateQueue, [&] { return m_pendingPass; });
}
