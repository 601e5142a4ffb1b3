// VLAUInstanceAudioPorts: the audio paths that attach to an instance by port name: the receive port of the unit
// host, through which a client's audio is rendered by the instance, and the visualizer tap, which copies what
// one instance renders to a second instance of the same unit.
#pragma once

// One object per instance, holding it weakly. The tap sends blocks of
// exactly kTapBlockFrames frames without waiting; frames that do not fill a
// block wait for the next render call, and a change of the rendered channel
// count or rate drops them. A tap's receive port announces itself with a
// distributed notification named after the port whose object is the
// instance's uid; only announcements of this process's user are heard, and
// the port itself only takes senders of this user (the bootstrap service).
// Any thread, except where a method says otherwise.

#include "VLAUMessagePort.h"
#include "VLAUScratchBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class VLAUInstance;

class VLAUInstanceAudioPorts : public std::enable_shared_from_this<VLAUInstanceAudioPorts> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr int32_t kTapBlockFrames = 2048;
    static constexpr int64_t kBufferFrames = 16384;

    static std::shared_ptr<VLAUInstanceAudioPorts> create(const std::shared_ptr<VLAUInstance>& instance);
    VLAUInstanceAudioPorts(PassKey, const std::shared_ptr<VLAUInstance>& instance);
    ~VLAUInstanceAudioPorts();

    // YES also when one is open; NO when the port cannot be made.
    bool enableAudioProcessingReceivePortWithName(const std::string& name);
    // Closes it and waits for its thread to end.
    void disableAudioProcessingReceivePort();

    // Opens, re-announces or (nil or empty) closes the tap's receive port.
    void setVisualizerRecievePortName(const std::optional<std::string>& name);
    std::optional<std::string> visualizerRecievePortName() const;
    // Closes it without waiting for its thread.
    void disableVisualizerTapReceivePort();

    // Opens or (nil or empty) closes the tap's send port.
    void setVisualizerSendPortName(const std::optional<std::string>& name);
    std::optional<std::string> visualizerSendPortName() const;

    // The render thread, first thing of every render call of the instance:
    // copies the call's channels into the tap block. No allocation while the
    // channel count and rate stay the same.
    void sendSamplesToRemoteVisualizer(float* const* channels, uint32_t channelCount, int32_t frames, double rate) noexcept;

    // What closing the instance's unit does here: both receive ports closed, both names cleared.
    void instanceDestroyed();

    // A received interleaved block, rendered through the instance in place.
    void processReceivedAudioSamples(float* samples, int32_t channels, int32_t frames, double rate);

    // For tests.
    const VLAUMessagePortSend* visualizerTapSendPortForTesting() const;
    const VLAUMessagePortRecieve* visualizerTapReceivePortForTesting() const;
    const VLAUMessagePortRecieve* audioProcessingReceivePortForTesting() const;
    int32_t tapCursorForTesting() const;

private:
    VLAUMessagePortHandler receivedAudioHandler();
    void setVisualizerSendPortNotificationName(const std::optional<std::string>& name);
    void visualizerReceivePortDidRegister(const std::string& name);
    void announce(const std::string& name) const;

    const std::weak_ptr<VLAUInstance> m_instance;
    const std::string m_uid;

    mutable std::recursive_mutex m_audioPortLock;
    std::shared_ptr<VLAUMessagePortRecieve> m_audioProcessingReceivePort; // Guarded by m_audioPortLock, as below.
    std::shared_ptr<VLAUMessagePortSend> m_visualizerTapSendPort;
    std::shared_ptr<VLAUMessagePortRecieve> m_visualizerTapReceivePort;
    std::optional<std::string> m_visualizerSendPortName;
    std::optional<std::string> m_visualizerRecievePortName;
    std::optional<std::string> m_visualizerSendPortNotificationName;
    std::shared_ptr<void> m_notificationToken;
    std::atomic<int32_t> m_visualizerTapSendBufferFrameCursor {0}; // Reset under the lock; advanced by the render thread.

    std::unique_ptr<VLAUScratchBuffer> m_visualizerTapSendBuffer; // The render thread's.
    std::mutex m_audioProcessingLock;
    std::unique_ptr<VLAUScratchBuffer> m_audioProcessingBuffer;   // The receiving threads', under m_audioProcessingLock.
};
