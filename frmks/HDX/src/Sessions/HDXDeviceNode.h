// HDXDeviceNode: one audio device taking part in a session, with the channels its client sees and its IO block.
#pragma once

#include "HDXBuffer.h"
#include "HDXChannelGraph.h"
#include "HDXIOVec.h"

#include "platform/Foundation/Dictionary.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class HDXDevice;
class HDXDeviceNode;
class HDXSessionRunnerLink;

using HDXDeviceNodePtr = std::shared_ptr<HDXDeviceNode>;
// Called once per cycle with the session sample time and the node's buffer:
// after the buffer is filled for an input node, to fill it for an output node.
using HDXDeviceNodeIOBlock = std::function<void(uint64_t sampleTime, HDXBuffer& buffer)>;

// The node's channel count is what its client sees, whatever the device has.
// Two graphs route its audio: the channel graph (device channels to node
// channels, from the node's mappings) and the context channel graph (the IO
// context's channels to node channels) that the context hands over at start.
// An input node mixes the context's channels into its interleaved buffer and
// hands it to the IO block; an output node lets the IO block fill the buffer
// and mixes it out into the context's channels. A channel the cycle's
// descriptors do not carry, or one past the node's buffer, is skipped.
//
// Everything runs on the session runner's queue: set-up, start and stop, and
// the cycle calls from the processing cycle (real-time), so the node takes no
// lock. Nodes are compared by identity.
class HDXDeviceNode : public std::enable_shared_from_this<HDXDeviceNode> {
protected:
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Without mappings: stereo for 2 channels, mono for 1, none otherwise.
    static HDXDeviceNodePtr initWithDevice(std::shared_ptr<HDXDevice> device, uint32_t channelCount,
        std::optional<std::vector<HDXChannelMappingPtr>> mappings, HDXDeviceNodeIOBlock ioblock);
    HDXDeviceNode(PassKey, std::shared_ptr<HDXDevice> device, uint32_t channelCount, HDXDeviceNodeIOBlock ioblock);
    virtual ~HDXDeviceNode();
    HDXDeviceNode(const HDXDeviceNode&) = delete;
    HDXDeviceNode& operator=(const HDXDeviceNode&) = delete;

    // "<HDXDeviceNode: 0x…, 2ch, output, uid>"
    virtual std::string description() const;
    virtual const char* className() const { return "HDXDeviceNode"; }

    const std::shared_ptr<HDXDevice>& device() const { return m_device; }
    uint32_t channelCount() const { return m_channelCount; }
    const HDXDeviceNodeIOBlock& ioblock() const { return m_ioblock; }
    virtual bool isInput() const;
    virtual bool isTap() const { return false; }
    // The device is connected.
    virtual bool isViable() const;
    // The tap UID that carries a channel; plain devices have none.
    virtual std::optional<std::string> effectiveUIDForChannel(uint32_t channel) const;
    // The sub-device UIDs of an aggregate for the node's direction, else the device's own UID.
    virtual std::vector<std::string> deviceUIDs() const;
    // Process-tap nodes make their taps afresh; other nodes have none.
    virtual void resetTaps() { }

    const std::vector<HDXChannelMappingPtr>& channelMappings() const { return m_channelMappings; }
    // Nothing selects the defaults. Tells the runner, if it still exists, to rebuild its routing.
    void updateChannelMappings(std::optional<std::vector<HDXChannelMappingPtr>> mappings);

    std::shared_ptr<HDXSessionRunnerLink> sessionRunner() const { return m_sessionRunner.lock(); }
    void setSessionRunner(const std::shared_ptr<HDXSessionRunnerLink>& runner) { m_sessionRunner = runner; }

    // Life of IO. Preflight builds the channel graph and the device channel map.
    virtual void preflightIO();
    // The runner must still exist. Makes the zero-filled buffer and the usage map.
    virtual void startIOWithFrameCount(uint32_t frameCount, double sampleRate, HDXChannelGraphPtr contextChannelGraph);
    // The runner must still exist. Drops everything IO made.
    virtual void stopIO();

    // Real-time. `samples` holds one descriptor per context channel (index =
    // channel − 1); it may be empty when the context exchanges no samples.
    void prepareIOCycle(uint64_t sampleTime) noexcept;
    void performIOCycle(uint64_t sampleTime, std::span<const HDXIOVec> samples) noexcept;
    virtual void completeIOCycle(uint64_t) noexcept { }
    // Real-time. One cycle of a list of nodes: all prepare, all perform, all complete.
    static void runIOCycle(std::span<const HDXDeviceNodePtr> nodes, uint64_t sampleTime, std::span<const HDXIOVec> samples) noexcept;

    // Present between preflight and stop; reading it otherwise is a programming fault.
    const HDXChannelGraph& channelGraph() const;
    // Device channel → {uid, channel number in that device, "offset" for aggregates}.
    const platform::foundation::Dictionary& deviceChannelMap() const { return m_deviceChannelMap; }
    platform::foundation::Dictionary createDeviceChannelMap() const;
    const HDXChannelGraphPtr& contextChannelGraph() const { return m_contextChannelGraph; }
    const std::shared_ptr<HDXBuffer>& buffer() const { return m_buffer; }
    // The context channels the node reads or writes, ascending; present between start and stop.
    const std::optional<std::vector<uint32_t>>& usageMap() const { return m_usageMap; }
    bool hasTapBeenAudible() const { return m_hasTapBeenAudible; }
    // "1@<device identity>(1/2)" while started, "0@<device identity>()" otherwise.
    const std::string& signature() const { return m_signature; }
    const std::optional<std::string>& debugMappingsDescription() const { return m_debugMappingsDescription; }
    void setDebugMappingsDescription(std::optional<std::string> text) { m_debugMappingsDescription = std::move(text); }

private:
    std::string computeSignature() const;

    HDXChannelGraphPtr m_channelGraph;
    std::vector<HDXChannelMappingPtr> m_channelMappings;
    platform::foundation::Dictionary m_deviceChannelMap;
    HDXChannelGraphPtr m_contextChannelGraph;
    bool m_hasTapBeenAudible = false;
    std::shared_ptr<HDXBuffer> m_buffer;
    const uint32_t m_channelCount;
    const std::shared_ptr<HDXDevice> m_device;
    const HDXDeviceNodeIOBlock m_ioblock;
    std::weak_ptr<HDXSessionRunnerLink> m_sessionRunner;
    std::string m_signature;
    std::optional<std::string> m_debugMappingsDescription;
    std::optional<std::vector<uint32_t>> m_usageMap;
    bool m_logsLifecycle = false;   // Exactly this class: subclasses log their own creation.
};
