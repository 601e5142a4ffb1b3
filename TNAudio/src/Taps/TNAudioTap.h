// TNAudioTap: the per-source tap manager; here its stateless arithmetic: channel mappings, channel counts, in-place updates, start delays.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HDXChannelMapping.h"
#include "HDXDevice.h"
#include "HDXPlayer.h"
#include "HDXTapConfig.h"

struct TNAudioTapConfig;
class TNAudioTapModel;

// These keep no state and take no locks: they run on the manager's update
// queue while its pass builds and compares the device library's taps, and
// the objects they change belong to that pass. Wherever a set of devices
// is listed, it is listed in UID order.
class TNAudioTap {
public:
    // Seconds a new device tap waits before it starts when nothing says it is wanted at once.
    static constexpr double kIdleStartDelay = 10.0;

    // Routes of the `channelCount` tap channels (1-based) to the player's
    // preferred channels: one to one where the player has a channel for
    // each, else down-mixed to its first two (the third and fourth channels
    // split between both at 0.5, the others to their side at 0.7071); a
    // mono source goes to the player's first channels. A player with fewer
    // than two preferred channels gets nothing from a wider source.
    static std::vector<HDXChannelMappingPtr> channelMappings(uint32_t channelCount, const HDXDevice& source, const HDXDevice& player);

    // What each device asks for, in UID order: its preferred channels rounded
    // up to even when the engine's multichannel option is on and there are
    // at least three, otherwise 2.
    static std::vector<uint32_t> channelCounts(const HDXDeviceSet& devices);

    // Brings `player` up to `from` where they differ (volume beyond 0.001,
    // device, channel map, run mode); true when anything was copied.
    static bool updatePlayer(HDXPlayer& player, const HDXPlayer& from);

    // Brings a running tap's configuration up to a freshly built one in
    // place: format, players (compared one by one unless the variety
    // changed, replaced when their number did), sources. The running
    // configuration when anything changed, else null. Leadout and priority
    // are not compared.
    static HDXTapConfig* updatedTapConfig(HDXTapConfig& running, const HDXTapConfig& fresh);

    // 0 when the tap of `device` is wanted at once (it may start on demand,
    // the source is active, redirecting, quiet, the system's, bound to a
    // device or not on demand, or one of its processes plays on the device),
    // else kIdleStartDelay. Reads the shared process manager.
    static double tapStartDelay(const HDXDevice& device, const TNAudioTapConfig& config, const TNAudioTapModel& model,
        bool canTapOnDemand);

    // The devices' preferred source devices (those that have one), and their names.
    static std::vector<std::shared_ptr<HDXDevice>> preferredSourceDevices(const HDXDeviceSet& devices);
    static std::vector<std::string> deviceNames(const HDXDeviceSet& devices);

    // Any thread. Hands the last reference to the main queue, so that the
    // object's teardown runs there and not on an audio or context queue.
    static void releaseOnMainQueue(std::shared_ptr<const void> object);

    // "TNAudioTap: total active contexts: N, [key: count, …]", keys in order.
    static std::string activeContextsLogLine(int total, const std::map<std::string, int>& contexts);
};
