// HDXPlayerRunner: makes one player of a capture sound: an output node per matching device, filled from the capture at the player's volume.
#pragma once

#include "HDXBuffer.h"
#include "HDXCaptureRunnerLink.h"
#include "HDXChannelMapping.h"
#include "HDXDeviceManagerNotifier.h"
#include "HDXDeviceNode.h"
#include "HDXLockFreeReference.h"
#include "HDXPlayer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What a player runner reads of its capture every cycle.
class HDXCapturePlayback {
public:
    virtual ~HDXCapturePlayback() = default;
    virtual uint32_t channelCount() const = 0;
    // Real-time: fills `buffer` (laid out in capture channels) through the node's mappings.
    virtual void performOutputCycle(uint64_t cycle, HDXBuffer& buffer, std::span<const HDXChannelMappingPtr> mappings) noexcept = 0;
    // Real-time: the same for the player with uid `player`, which a capture may give a buffer of its own.
    virtual void performPlayerOutputCycle(uint64_t cycle, HDXBuffer& buffer, std::span<const HDXChannelMappingPtr> mappings,
        std::string_view player) noexcept
    {
        (void)player;
        performOutputCycle(cycle, buffer, mappings);
    }
};

// Keeps one output device node in the session runner for every connected
// device the player's reference matches, adding and removing nodes inside
// the runner's stop-dispatch-start as devices come, go or stop matching.
// Everything but the IO block runs on the runner's queue. The IO block reads
// the current player through a lock-free reference that update() replaces
// whole, so a cycle sees the old player or the new one, never a mixture.
class HDXPlayerRunner : public std::enable_shared_from_this<HDXPlayerRunner> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<HDXPlayerRunner> initWithCapture(std::shared_ptr<HDXCapturePlayback> capture, const HDXPlayer& player);
    HDXPlayerRunner(PassKey, std::shared_ptr<HDXCapturePlayback> capture, const HDXPlayer& player);
    ~HDXPlayerRunner();
    HDXPlayerRunner(const HDXPlayerRunner&) = delete;
    HDXPlayerRunner& operator=(const HDXPlayerRunner&) = delete;

    // "<HDXPlayerRunner: 0x…, uid>"
    std::string description() const;
    const std::string& uid() const { return m_uid; }
    // The player as the IO block reads it now.
    std::shared_ptr<const HDXPlayer> player() const { return m_player.copyObjectReferenceAs<const HDXPlayer>(); }
    // The devices that have a node, by name without regard to case.
    std::vector<std::shared_ptr<HDXDevice>> devices() const;
    HDXDeviceNodePtr nodeForDevice(const std::shared_ptr<HDXDevice>& device) const;

    // A minor change: a new channel map re-maps every node; the rest (the
    // volume above all) the IO block picks up at its next cycle.
    void update(const HDXPlayer& player);

    std::shared_ptr<HDXCaptureRunnerLink> sessionRunner() const { return m_sessionRunner.lock(); }
    void setSessionRunner(const std::shared_ptr<HDXCaptureRunnerLink>& runner) { m_sessionRunner = runner; }
    // Start and stop following devices; both need a session runner.
    void sessionRunnerWillStart();
    void sessionRunnerDidStop();

    // The gain a cycle applies for a volume: silence below 0.001, none above 0.999.
    static float gainForVolume(double volume);

private:
    void devicesDidUpdate(const HDXDeviceSet& devices);
    void addNodeForDevice(const std::shared_ptr<HDXDevice>& device);
    void removeNodeForDevice(const std::shared_ptr<HDXDevice>& device);

    const std::shared_ptr<HDXCapturePlayback> m_capture;
    HDXLockFreeReference m_player;   // const HDXPlayer
    std::map<std::shared_ptr<HDXDevice>, HDXDeviceNodePtr> m_deviceNodeMap;
    HDXDeviceNotifierBlockRef m_deviceNotifier;
    std::weak_ptr<HDXCaptureRunnerLink> m_sessionRunner;
    const std::string m_uid;
};
