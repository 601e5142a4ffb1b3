// TNAudioTap: the channel-mapping rule, device channel counts, the in-place player and tap updates, and the start delay.
#include "TNAudioTap.h"

#include <algorithm>
#include <cmath>

#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXSource+TNAudioMerge.h"
#include "TNAudio.h"
#include "TNAudioProcessManager.h"
#include "TNAudioTapConfig.h"
#include "TNAudioTapModel.h"

#include "platform/Dispatch/Queue.h"

namespace {

// Holds the rules a pass relies on: how tap channels are routed to a player, how many channels a
// device asks for, what differs between a running and a fresh configuration, and how long a new
// tap may wait. The functions keep no state of their own and work on their arguments, apart from
// reading the shared engine and process manager. channelMappings supplies the routes and gains,
// and updatedTapConfig carries a fresh configuration over to a running one through updatePlayer
// and merge.
constexpr float kDownMixCoefficient = 0.7071f;
constexpr float kCentreSplitCoefficient = 0.5f;
constexpr double kPlayerVolumeTolerance = 0.001;
constexpr float kQuietVolume = 0.8f;

// Gains for the two sides, chosen by zero-based channel index: even indices are left, odd ones
// right.
struct SideGains {
    float left = 1;
    float right = 1;
    float of(uint32_t index) const { return index % 2 == 0 ? left : right; }
};

// A player with a balance control of its own balances itself; otherwise the
// device's balance, which the device library reports as 0 there.
SideGains sideGains(const HDXDevice& player)
{
    const float balance = player.hasBalance() ? 0.0f : float(player.balance());
    // Balance only lowers the side it points away from. A balance of 0.25 gives left 0.75 and
    // right 1, and -0.4 gives left 1 and right 0.6.
    return {std::min(1 - balance, 1.0f), std::min(1 + balance, 1.0f)};
}

HDXChannelMappingPtr route(uint32_t source, uint32_t destination, float coefficient)
{
    return HDXChannelMapping::create(HDXChannel(source), HDXChannel(destination), coefficient);
}

bool isCentrePair(uint32_t index)
{
    return index == 2 || index == 3;
}

} // namespace

std::vector<HDXChannelMappingPtr> TNAudioTap::channelMappings(uint32_t channelCount, const HDXDevice& source, const HDXDevice& player)
{
    const std::vector<UInt32> preferred = player.preferredChannelsForCurrentLayout();
    const size_t p = preferred.size();
    const uint32_t d = player.channelCount();
    const SideGains gains = sideGains(player);
    const bool monoSource = source.channelCount() == 1;
    std::vector<HDXChannelMappingPtr> mappings;
    for (uint32_t i = 0; i < channelCount; ++i) {
        if (monoSource) {
            // Both routes of a mono source read tap channel 1. With two or more preferred channels
            // at most two are used, fewer if the device has fewer, so a stereo player gets 1 to
            // its first and 1 to its second channel, each with its side's gain.
            const size_t k = p >= 2 ? (d < 3 ? d : 2) : std::min<size_t>(p, d);
            if (i < k && i < p)
                mappings.push_back(route(1, preferred[i], gains.of(i)));
        } else if (p >= channelCount) {
            // Tap channels count from 1 while i counts from 0, hence i + 1. The third and fourth
            // channels belong to neither side and ignore the balance.
            mappings.push_back(route(i + 1, preferred[i], isCentrePair(i) ? 1.0f : gains.of(i)));
        } else if (p < 2) {
            // Past this branch there are at least two preferred channels, which the indices 0, 1
            // and i % 2 below depend on.
            continue;
        } else if (isCentrePair(i)) {
            // Tap channel 3 of six on a stereo player goes to both sides at 0.5; with a balance of
            // 0.2 the left route drops to 0.8 * 0.5 = 0.4 and the right one stays at 0.5.
            mappings.push_back(route(i + 1, preferred[0], gains.left * kCentreSplitCoefficient));
            mappings.push_back(route(i + 1, preferred[1], gains.right * kCentreSplitCoefficient));
        } else {
            // The remaining channels fold onto their side: index 4 goes to the first preferred
            // channel and index 5 to the second, at 0.7071 times the side's gain. Indices 0 and 1
            // are lowered in the same way.
            mappings.push_back(route(i + 1, preferred[i % 2], gains.of(i) * kDownMixCoefficient));
        }
    }
    return mappings;
}

std::vector<uint32_t> TNAudioTap::channelCounts(const HDXDeviceSet& devices)
{
    const bool multiChannel = TNAudio::shared()->multiChannel();
    std::vector<uint32_t> counts;
    for (const auto& device : TNAudioTapDevicesInOrder(devices)) {
        auto n = uint32_t(device->preferredChannelsForCurrentLayout().size());
        // Rounds an odd count up, so 5 becomes 6 and 3 becomes 4, while 1 becomes 2 and falls to
        // the stereo case below. The results are therefore even and at least 2.
        n += n % 2;
        counts.push_back(multiChannel && n >= 3 ? n : 2);
    }
    return counts;
}

bool TNAudioTap::updatePlayer(HDXPlayer& player, const HDXPlayer& from)
{
    bool changed = false;
    // A smaller difference leaves the old volume in place, and the next comparison is made against
    // that old value, so a slow drift is still picked up once it adds up to more than 0.001.
    if (std::abs(player.volume() - from.volume()) > kPlayerVolumeTolerance) {
        player.setVolume(from.volume());
        changed = true;
    }
    if (!player.deviceReference().isEqual(from.deviceReference())) {
        player.setDeviceReference(from.deviceReference());
        changed = true;
    }
    if (!player.channelMap()->isEqual(*from.channelMap())) {
        player.setChannelMappings(from.channelMappings());
        changed = true;
    }
    if (player.runMode() != from.runMode()) {
        player.setRunMode(from.runMode());
        changed = true;
    }
    return changed;
}

// The result points at running itself, so it is valid only as long as the caller's object. Fields
// are written only where they differ, which lets the caller skip the update of the tap on null.
HDXTapConfig* TNAudioTap::updatedTapConfig(HDXTapConfig& running, const HDXTapConfig& fresh)
{
    bool changed = false;
    if (running.frameCount() != fresh.frameCount()) {
        running.setFrameCount(fresh.frameCount());
        changed = true;
    }
    // Any difference, a rate that is not a number included.
    if (!(running.sampleRate() == fresh.sampleRate())) {
        running.setSampleRate(fresh.sampleRate());
        changed = true;
    }
    if (running.channelCount() != fresh.channelCount()) {
        running.setChannelCount(fresh.channelCount());
        changed = true;
    }
    if (running.players().size() != fresh.players().size()) {
        running.setPlayers(fresh.players());
        changed = true;
    }
    if (running.variety() != fresh.variety()) {
        // The players wait for the next pass, which compares them under the new variety.
        running.setVariety(fresh.variety());
        changed = true;
    } else {
        std::vector<HDXPlayer> players = running.players();
        bool playerChanged = false;
        // The |= evaluates updatePlayer for each player; a short-circuiting || would stop updating
        // after the first change.
        for (size_t i = 0; i < std::min(players.size(), fresh.players().size()); ++i)
            playerChanged |= updatePlayer(players[i], fresh.players()[i]);
        if (playerChanged) {
            running.setPlayers(std::move(players));
            changed = true;
        }
    }
    // Sources are paired by position, so merging makes sense only when both lists have the same
    // length; otherwise the fresh list replaces the running one.
    if (running.sources().size() == fresh.sources().size()) {
        std::vector<HDXSource> sources = running.sources();
        bool sourceChanged = false;
        for (size_t i = 0; i < sources.size(); ++i)
            sourceChanged |= merge(sources[i], fresh.sources()[i]);
        if (sourceChanged) {
            running.setSources(&sources);
            changed = true;
        }
    } else {
        running.setSources(&fresh.sources());
        changed = true;
    }
    return changed ? &running : nullptr;
}

// The cheap checks come first, and the process list is searched only for an on-demand source that
// none of them settles. A model volume of 0.5 gives 0 straight away; at 1.0, with no target device
// and none of the source's processes active on the device, the answer is 10 s.
double TNAudioTap::tapStartDelay(const HDXDevice& device, const TNAudioTapConfig& config, const TNAudioTapModel& model,
    bool canTapOnDemand)
{
    if (canTapOnDemand)
        return 0;
    if (config.tapActivity && config.tapActivity->isActive() && config.targetDevice.empty()
        && config.variety == HDXTapVarietyApplication)
        return 0;
    if (config.isRedirecting() || model.volume() < kQuietVolume || config.variety == HDXTapVarietySystem)
        return 0;
    if (!config.targetDevice.empty() || !config.supportsOnDemand)
        return 0;
    const auto manager = TNAudioProcessManager::shared();
    for (const auto& process : device.activeProcesses()) {
        for (const auto& entry : manager->process(process)) {
            if (entry->matchesAnyReference(config.processes))
                return 0;
        }
    }
    return kIdleStartDelay;
}

// A source preferred by two devices appears twice in the result, since duplicates are not removed.
std::vector<std::shared_ptr<HDXDevice>> TNAudioTap::preferredSourceDevices(const HDXDeviceSet& devices)
{
    std::vector<std::shared_ptr<HDXDevice>> sources;
    for (const auto& device : TNAudioTapDevicesInOrder(devices)) {
        if (auto source = preferredSourceDevice(device))
            sources.push_back(std::move(source));
    }
    return sources;
}

std::vector<std::string> TNAudioTap::deviceNames(const HDXDeviceSet& devices)
{
    std::vector<std::string> names;
    for (const auto& device : TNAudioTapDevicesInOrder(devices))
        names.push_back(device->name());
    return names;
}

// Pass the reference by move: if the caller keeps a copy, that copy may be the last one and the
// teardown then happens on the caller's thread.
void TNAudioTap::releaseOnMainQueue(std::shared_ptr<const void> object)
{
    platform::dispatch::Queue::main()->async([object = std::move(object)] { (void)object; });
}

std::string TNAudioTap::activeContextsLogLine(int total, const std::map<std::string, int>& contexts)
{
    std::string table = "[";
    // A size above 1 means an entry already follows the bracket, so no comma leads the list. A
    // total of 3 with A at 1 and B at 2 ends in "3, [A: 1, B: 2]", and an empty map gives "[]".
    for (const auto& [key, count] : contexts)
        table += (table.size() > 1 ? ", " : "") + key + ": " + std::to_string(count);
    return "TNAudioTap: total active contexts: " + std::to_string(total) + ", " + table + "]";
}
