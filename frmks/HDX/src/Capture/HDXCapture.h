// HDXCapture: gathers the audio of its sources into one buffer each IO cycle, hands it to its owner and plays it to its players.
#pragma once

#include "HDXBuffer.h"
#include "HDXCaptureConfig.h"
#include "HDXCaptureRunnerLink.h"
#include "HDXPlayer.h"
#include "HDXPlayerRunner.h"
#include "HDXSessionCapture.h"
#include "HDXSource.h"
#include "HDXSourceMapper.h"
#include "HDXSynchronization.h"

#include "platform/Mach/MachTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view HDXCaptureStatusDidChangeNotification = "HDXCaptureStatusDidChangeNotification";
inline constexpr std::string_view HDXCaptureStatusCapture = "HDXCaptureStatusCapture";
inline constexpr std::string_view HDXCaptureStatusSourceActive = "HDXCaptureStatusSourceActive";

// The capture's source mapper feeds the buffer from one node per target;
// one player runner per player reads it while the session runner runs.
//
// Threads: source edits and source reads take the capture's lock and may
// come from any thread; player edits come from one controlling thread and
// change the list on the runner's queue; joining and leaving a runner come
// on the thread that adds or removes the capture, before it enters the
// runner's list and after it has left it; the other session-runner calls,
// the activity report and the tap operations run on the runner's queue; the
// cycle calls come from the session's processing cycle and take no lock
// (the buffer is replaced only between stopIO and startIO, while no cycle
// runs). While it runs, a capture outside the daemon's own process tells the
// play-through manager of itself.
class HDXCapture : public HDXSessionCapture,
                   public HDXCaptureInput,
                   public HDXCapturePlayback,
                   public HDXSourceMapperDelegate,
                   public std::enable_shared_from_this<HDXCapture> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Called at the end of each cycle with the cycle identifier and the finished buffer. Real-time.
    using IOBlock = std::function<void(uint64_t cycle, HDXBuffer& buffer)>;

    static std::shared_ptr<HDXCapture> initWithChannelCount(uint32_t channelCount, const std::vector<HDXPlayer>& players,
        const std::vector<HDXSource>& sources, IOBlock ioblock);
    HDXCapture(PassKey, uint32_t channelCount, const std::vector<HDXPlayer>& players, const std::vector<HDXSource>& sources, IOBlock ioblock);
    ~HDXCapture() override;

    // Process taps exist on this system.
    static bool isAvailable();
    static bool isHLXRequired() { return !isAvailable(); }

    const std::string& uid() const { return m_uid; }
    uint32_t channelCount() const override { return m_channelCount; }
    // What leaves the process: channel count, sources and uid (no players).
    HDXCaptureConfig config() const;
    std::string description() const;

    std::vector<HDXPlayer> players() const { return m_players; }
    std::optional<HDXPlayer> playerForUID(std::string_view uid) const;
    std::vector<HDXSource> sources() const override;
    std::optional<HDXSource> sourceForUID(std::string_view uid) const;

    // Player edits go through the runner's stop-dispatch-start when attached.
    void addPlayer(const HDXPlayer& player);
    void updatePlayer(const HDXPlayer& player);
    void removePlayer(std::string_view uid);
    // Source edits: under the lock, then the mapper updates and play-through hears of it.
    void addSource(const HDXSource& source);
    void updateSource(const HDXSource& source);
    void removeSource(std::string_view uid);

    // HDXSessionCapture.
    std::string signature() const override { return m_signature; }
    void setDelegate(std::weak_ptr<HDXCaptureDelegate> delegate) override;
    void setSessionRunner(const std::shared_ptr<HDXSessionRunner>& runner) override;
    void sessionRunnerWillStart() override;
    void sessionRunnerDidStop() override;
    void sessionRunnerDidStopFromConfigChange() override;
    void sessionRunnerServiceRestarted() override;
    // The runner behind a link: what tests attach a capture to.
    void setSessionRunnerLink(const std::shared_ptr<HDXCaptureRunnerLink>& runner);

    // HDXCaptureIO.
    void preflightIO() override { }
    void startIOWithFrameCount(uint32_t frameCount, double sampleRate) override;
    void prepareIOCycle(uint64_t cycle) noexcept override;
    void completeIOCycle(uint64_t cycle) noexcept override;
    void stopIO() override;
    // The cycle's node calls, real-time.
    void performInputCycle(uint64_t cycle, const HDXBuffer& buffer, std::span<const uint32_t> channels) noexcept override;
    void performOutputCycle(uint64_t cycle, HDXBuffer& buffer, std::span<const HDXChannelMappingPtr> mappings) noexcept override;
    void performPlayerOutputCycle(uint64_t cycle, HDXBuffer& buffer, std::span<const HDXChannelMappingPtr> mappings,
        std::string_view player) noexcept override;

    // Each player plays a buffer of its own, which the IO block fills, rather
    // than the capture's one buffer. Set before the capture is attached.
    void setKeepsPlayerBuffers(bool keeps) { m_keepsPlayerBuffers = keeps; }
    // Real-time, from the IO block: the buffer the player with `uid` plays
    // this cycle (silence unless filled); nothing while no IO runs, or without
    // buffers of the players' own.
    HDXBuffer* playerBuffer(std::string_view uid) const noexcept;

    // Activity, from the mapper.
    void sourceMapperDidUpdate(HDXSourceMapper& mapper) override;
    bool isSourceActive() const { return m_isSourceActive; }

    // On the runner's queue: whether a tap node has carried sound (true without tap nodes), and refreshing every tap.
    bool hasTapSourceBeenAudible() const;
    void updateTapSources();

    // The receive right the daemon's copy of the capture is reached by.
    void connect(platform::mach::PortName port);
    void disconnect();
    bool isConnected() const;

    // For tests and diagnostics.
    std::shared_ptr<HDXSourceMapper> mapper() const { return m_mapper; }
    std::vector<std::shared_ptr<HDXPlayerRunner>> playerRunners() const { return m_playerRunners; }
    std::shared_ptr<HDXCaptureRunnerLink> sessionRunnerLink() const;

private:
    // Runs `edit` through the runner's stop-dispatch-start, or at once when detached.
    void stopDispatchStart(const std::function<void()>& edit);
    void sourcesDidChange();
    void playFrom(const HDXBuffer* source, HDXBuffer& buffer, std::span<const HDXChannelMappingPtr> mappings) const noexcept;
    void startPlayerRunner(const HDXPlayer& player);
    void stopPlayerRunner(std::string_view uid);
    bool tellsPlayThru() const;

    mutable HDXRecursiveLock m_lock {"HDXCapture"};
    platform::mach::PortName m_serverPort = 0;   // Guarded by m_lock.
    const uint32_t m_channelCount;
    std::vector<HDXPlayer> m_players;
    std::vector<HDXSource> m_sources;            // Guarded by m_lock.
    const IOBlock m_ioblock;
    std::shared_ptr<HDXSourceMapper> m_mapper;
    std::vector<std::shared_ptr<HDXPlayerRunner>> m_playerRunners;
    bool m_isSourceActive = false;
    std::shared_ptr<HDXBuffer> m_buffer;
    bool m_keepsPlayerBuffers = false;
    // Made with the buffer: one for each player, by uid.
    std::vector<std::pair<std::string, std::shared_ptr<HDXBuffer>>> m_playerBuffers;
    std::weak_ptr<HDXCaptureDelegate> m_delegate;   // Guarded by m_sessionRunnerLock.
    std::string m_signature;
    const std::string m_uid;
    // Set and cleared as the capture joins or leaves its runner, on the thread that adds or removes it, read
    // from the source mapper's callbacks and the players' queues; never taken on an IO cycle.
    mutable std::mutex m_sessionRunnerLock;
    std::weak_ptr<HDXCaptureRunnerLink> m_sessionRunner;  // Guarded by m_sessionRunnerLock.
    std::shared_ptr<HDXCaptureRunnerLink> m_ownedLink;   // The adapter over a session runner.
};
