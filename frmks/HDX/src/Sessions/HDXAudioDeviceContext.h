// HDXAudioDeviceContext: runs a session on one audio device, one device buffer behind it, with the cycle on the runner's queue.
#pragma once

#include "HDXAudioContext.h"
#include "HDXAudioIOContext.h"
#include "HDXIOVec.h"
#include "HDXLogOwner.h"

#include "platform/Mach/MachTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HDXAudioIOConverter;
class HDXBuffer;
class HDXDispatchReceiver;
class HDXStreamAnalyzer;
class HDXWorkInterval;

// On the device's IO thread the context only copies audio: the device's input
// into the IO-side input buffer and the output computed a cycle earlier out to
// the device, then wakes the runner's queue with a header-only Mach message
// on a port that queues one. The queue's thread, joined to a work interval,
// runs the whole cycle (captures, nodes, the runner's callback) on the
// processing-side buffers and puts the output back for the next hardware
// cycle. A hardware cycle that comes before the processing finished plays
// silence and counts as a missed deadline. When the device's format differs
// from the session's and conversion is allowed, the cycle runs through an
// HDXAudioIOConverter.
//
// The context lock guards the IO-side buffers and times, the device formats
// seen by each side, the cycle ids, the IO context, the wake-up receiver, the
// interval and the converter hand-over; the queue thread holds it only to take
// a cycle over and to put it back, never while nodes run.
class HDXAudioDeviceContext : public HDXAudioContext, public HDXAudioIOContextDelegate, public HDXLogOwner {
protected:
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // The viable nodes' devices share one UID.
    static std::shared_ptr<HDXAudioDeviceContext> initWithSessionRunner(std::shared_ptr<HDXSessionRunnerLink> sessionRunner,
        Captures captures, Nodes nodes, std::vector<HDXDeviceNodePtr> viableNodes);
    HDXAudioDeviceContext(PassKey, std::shared_ptr<HDXSessionRunnerLink> sessionRunner, Captures captures, Nodes nodes,
        std::vector<HDXDeviceNodePtr> viableNodes);
    ~HDXAudioDeviceContext() override;

    // The runner's queue only. Starting twice without a stop is a programming fault.
    bool start() override;
    void stop() override;
    // The node's graph on the device's channels; mappings on a device channel the device lacks are skipped.
    HDXChannelGraphPtr contextChannelGraph(HDXDeviceNode& node) override;
    std::shared_ptr<platform::system::WorkGroup> osWorkGroup() const override;
    // "<HDXAudioDeviceContext: 0x…, (42) uid>"
    std::string description() const override;
    void updateChannelMap() override;

    // An output-only session leaves the device's input streams unused.
    virtual void setStreamUsage(HDXAudioIOContext& iocontext);

    AudioObjectID deviceID() const { return m_deviceID; }
    const std::string& deviceUID() const { return m_deviceUID; }
    uint64_t cycleMissCount() const;
    bool hasConverter() const;
    // The device's IO procedure while started, else null.
    AudioDeviceIOProcID deviceIOProcID() const;

    void audioIOContextDidAdjustFrameCount(HDXAudioIOContext& context, uint32_t frameCount) override;
    void audioIOContextDidChangeConfig(HDXAudioIOContext& context) override;
    void audioIOContextPerformIO(HDXAudioIOContext& context, uint64_t cycleID, uint64_t hostTime, uint64_t sampleTime,
        uint32_t frameCount, double sampleRate, const std::array<std::span<const HDXIOVec>, 2>& samples) noexcept override;

protected:
    virtual const char* className() const { return "HDXAudioDeviceContext"; }
    // The frame count asked of the device; 0 runs it as it is set.
    virtual uint32_t requestedFrameCount() const { return 0; }
    void setDevice(AudioObjectID deviceID, std::string deviceUID);
    // Once the context is owned: the "RD" and "WR" stream analyzers.
    void makeAnalyzers();
    uint32_t deviceChannelCount(bool input) const { return m_channelCount[input ? 0 : 1]; }

private:
    enum Side { kProcessingSide = 0, kIOSide = 1 };

    void _performIO() noexcept;
    void _prepareBuffersForIO(Side side);
    void _completeBuffersForIO(Side side);
    void makeConverter();
    void passivateAtStart(HDXAudioIOContext& iocontext);

    AudioObjectID m_deviceID = 0;
    std::string m_deviceUID;
    std::shared_ptr<HDXDispatchReceiver> m_signal;
    std::shared_ptr<HDXAudioIOContext> m_iocontext;
    std::array<uint32_t, 2> m_channelCount {};
    std::array<uint32_t, 3> m_frameCount {};
    std::array<double, 3> m_sampleRate {};
    std::array<std::array<std::shared_ptr<HDXBuffer>, 2>, 2> m_buffer;
    uint64_t m_bufferHostTime = 0;
    uint64_t m_bufferSampleTime = 0;
    uint64_t m_bufferHandOverTime = 0;
    double m_cycleDeadlineMS = 0;
    uint64_t m_cycleMissCount = 0;
    std::array<uint64_t, 2> m_cycleID {};
    std::array<std::vector<HDXIOVec>, 2> m_samples;
    std::unique_ptr<HDXAudioIOConverter> m_converter;
    std::array<std::unique_ptr<HDXStreamAnalyzer>, 2> m_analyzer;
    std::unique_ptr<HDXWorkInterval> m_interval;
    platform::mach::PortName m_port = 0;
    bool m_logsLifecycle = false;
};
