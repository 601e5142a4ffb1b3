// TNAudioMeter+Update: the sources of the devices to meter, and the daemon meter created, edited or deleted to match.
#include "TNAudioMeter.h"

#include "HDXSource+TNAudioMerge.h"
#include "TNAudioMeterDaemon.h"

#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNAudioReference.h"
#include "TNAudio.h"
#include "TNAudioDebugLog.h"
#include "TNAudioTahoeSampleRate.h"

#include "HDXChannel.h"
#include "HDXChannelMapping.h"
#include "HDXMeterConfig.h"

#include "platform/Concurrency/Continuation.h"
#include "platform/Foundation/Array.h"

#include <algorithm>

using platform::concurrency::Async;
using platform::concurrency::CheckedContinuation;
using platform::concurrency::withCheckedContinuation;

namespace {

// Runs `request` on the meter manager queue and resumes the calling task with its result.
Async<std::shared_ptr<HDXMeter>> createOnMeterManagerQueue(HDXMeterConfig config)
{
    co_return co_await withCheckedContinuation<std::shared_ptr<HDXMeter>>(
        [&config](CheckedContinuation<std::shared_ptr<HDXMeter>> continuation) {
            // The queued block takes its own copy of the configuration, so it does not depend on
            // the reference held by the enclosing lambda.
            TNAudioMeter::meterManagerQueue()->async([continuation, config] {
                continuation.resume(TNAudioMeterDaemon::shared()->createMeter(config));
            });
        });
}

Async<void> updateOnMeterManagerQueue(HDXMeterConfig config)
{
    co_await withCheckedContinuation<void>([&config](CheckedContinuation<void> continuation) {
        TNAudioMeter::meterManagerQueue()->async([continuation, config] {
            TNAudioMeterDaemon::shared()->updateMeter(config);
            // Resumed after the daemon call, so update() goes on only once the request has been
            // made.
            continuation.resume();
        });
    });
}

// Destinations are numbered from 1 in layout order, and the first two are fed from left and right.
// For a layout of {1, 2, 5, 6}, the third destination is fed from channel 5 when laid out as the
// device is, and from channel 3 otherwise. A single-channel layout gets the left mapping alone.
std::vector<HDXChannelMappingPtr> channelMappings(const HDXDevice& device, bool laidOutAsTheDeviceIs)
{
    const std::vector<UInt32> layout = device.preferredChannelsForCurrentLayout();
    std::vector<HDXChannelMappingPtr> mappings;
    for (size_t index = 0; index < layout.size(); ++index) {
        const HDXChannel destination(index + 1);
        if (index == 0)
            mappings.push_back(HDXChannelMapping::create(HDXChannel(HDXChannelLeft), destination));
        else if (index == 1)
            mappings.push_back(HDXChannelMapping::create(HDXChannel(HDXChannelRight), destination));
        else
            mappings.push_back(HDXChannelMapping::create(laidOutAsTheDeviceIs ? HDXChannel(layout[index]) : destination, destination));
    }
    return mappings;
}

// update() merges old and new sources by position, so a device must land at the same index each
// time. Ordering is by UID, with the output before the input where both share one; a missing UID
// sorts as an empty text.
std::vector<std::shared_ptr<HDXDevice>> inUIDOrder(const HDXDeviceSet& devices)
{
    std::vector<std::shared_ptr<HDXDevice>> ordered(devices.begin(), devices.end());
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return std::pair(a->deviceUID().value_or(""), a->isInput()) < std::pair(b->deviceUID().value_or(""), b->isInput());
    });
    return ordered;
}

} // namespace

std::vector<HDXSource> TNAudioMeter::sourcesForDevices(const HDXDeviceSet& devices) const
{
    platform::foundation::Array references;
    for (const auto& process : m_config.processes)
        references.append(process.value());
    // The engine's exclusions join only an exclusive list, where the references name what is left
    // out. In an ordinary list they would be added to what is metered.
    if (m_config.isExclusive) {
        for (const auto& excluded : TNAudio::shared()->virtualDeviceExclusions())
            references.append(excluded.value());
    }
    const platform::foundation::Value processReferences(std::move(references));
    const bool laidOutAsTheDeviceIs = m_config.variety == std::optional<std::string>(HDXMeterVarietyApplication);

    std::vector<HDXSource> sources;
    for (const auto& device : inUIDOrder(devices)) {
        // Dummy devices get no source, so a set holding nothing else leads update() to drop the
        // meter.
        if (isDummyDevice(*device))
            continue;
        // Volume and muting mode are not set here, so merge() compares an existing source against
        // the values a new HDXSource starts with.
        HDXSource source;
        source.setDeviceReference(HDXReference(*device, m_config.onDemand));
        source.setProcessReferences(&processReferences);
        source.setExclusive(m_config.isExclusive);
        source.setChannelMappings(channelMappings(*device, laidOutAsTheDeviceIs));
        sources.push_back(std::move(source));
    }
    return sources;
}

// Computes the devices and their sources, then takes one of four ways: drop the meter, leave it
// alone, edit it, or create one. The daemon calls are awaited on the meter manager queue.
Async<void> TNAudioMeter::update()
{
    const HDXDeviceSet metered = refreshDeviceSubscriptions();
    bool adjusted = false;
    const HDXDeviceSet devices = TNAudioPrepareDevicesForTahoe(metered, adjusted);
    std::vector<HDXSource> sources = sourcesForDevices(devices);

    // Nothing to meter: setMeter(nullptr) queues the daemon's deletion. Without a meter there is
    // nothing to undo.
    if (sources.empty()) {
        if (m_meter.get()) {
            setMeter(nullptr);
            TNAudioDebugLog([this] { return description() + " destroying meter"; });
        }
        co_return;
    }

    const std::shared_ptr<HDXMeter> current = m_meter.get();
    // A new configuration brings a fresh UID and the library's default falloff.
    HDXMeterConfig config = current ? current->config() : HDXMeterConfig();
    uint32_t channels = 0;
    // The widest device decides: one with 2 channels and one with 6 give 6.
    for (const auto& device : devices)
        channels = std::max(channels, uint32_t(device->preferredChannelsForCurrentLayout().size()));
    // Not a change by itself: the daemon hears of it with the next real change.
    config.setChannelCount(channels);

    bool changed = false;
    // With equal counts the sources are merged pair by pair, which keeps the fields merge() leaves
    // alone. With different counts the positions no longer correspond, so the list is replaced
    // whole.
    if (config.sources().size() == sources.size()) {
        std::vector<HDXSource> merged = config.sources();
        // merge() stands to the left of ||, so it runs for each pair; the other way round, the
        // first change would stop the remaining sources from being merged.
        for (size_t index = 0; index < merged.size(); ++index)
            changed = merge(merged[index], sources[index]) || changed;
        config.setSources(&merged);
    } else {
        config.setSources(&sources);
        changed = true;
    }
    // A meter configured without a variety keeps the one its configuration already has.
    if (m_config.variety && *m_config.variety != config.variety()) {
        config.setVariety(*m_config.variety);
        changed = true;
    }

    // An edit keeps the stored meter object, so "active" is not announced again, and without a
    // change the daemon is not called.
    if (current) {
        if (changed) {
            TNAudioDebugLog([this] { return description() + " updating meter"; });
            co_await updateOnMeterManagerQueue(std::move(config));
        }
        co_return;
    }
    TNAudioDebugLog([this] { return description() + " creating meter"; });
    std::shared_ptr<HDXMeter> created = co_await createOnMeterManagerQueue(std::move(config));
    // Stored only after the daemon has answered. If another meter was stored during the wait,
    // setMeter() queues that one's deletion.
    setMeter(std::move(created));
}
