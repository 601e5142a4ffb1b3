// RLYManager: the route settings of the process, kept in step with the shared store, and the latency receivers report.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/Combine/Publisher.h"
#include "platform/Combine/Subject.h"

class RLYUserDefaults;
class RLYVirtualDeviceHost;

inline constexpr const char* RLYConfigurationDidChange = "Relaydock.RLYConfigurationDidChange";
inline constexpr const char* RLYDeviceOverrideDidChange = "Relaydock.RLYDeviceOverrideDidChange";

// Writers and the notice handlers run on the main queue. The settings are
// atomics, so the activation code may read them from its own task; a write
// is not atomic with its store write and update pass, which only the main
// queue orders.
//
// A latency that is not finite is refused on every path (writes and re-reads
// of the store keep the previous value): a NaN never equals itself, so taking
// it would make every re-read look like a change and every process that
// hears the notice post it again.
class RLYManager : public std::enable_shared_from_this<RLYManager> {
public:
    static constexpr uint32_t fixedRenderChunkSize = 8192;
    static constexpr double renderSampleRate = 44100.0;
    // The highest latency a receiver's virtual device reports.
    static constexpr double maximumReportedLatency = 2.8;

    // Posts a notice on the distributed centre. The bus has no delivery
    // modes, so `immediately` is only handed on for whoever records posts.
    using DistributedPoster = std::function<void(std::string_view name, bool immediately)>;
    struct Environment {
        RLYUserDefaults* defaults = nullptr;                   // None: RLYUserDefaults::shared().
        std::shared_ptr<RLYVirtualDeviceHost> host;            // None: RLYVirtualDeviceHost::system().
        DistributedPoster postDistributed;                     // None: the process's distributed centre.
    };

    // The process's manager, made on first use on the main queue's thread or
    // any other, and kept for the process.
    static const std::shared_ptr<RLYManager>& shared();
    // A manager of its own, observing the store and both distributed notices
    // from now on; it re-reads the store before it returns.
    static std::shared_ptr<RLYManager> create(Environment environment);
    static std::shared_ptr<RLYManager> create();
    ~RLYManager();
    RLYManager(const RLYManager&) = delete;
    RLYManager& operator=(const RLYManager&) = delete;

    double renderLatency() const { return m_renderLatency.load(); }
    void setRenderLatency(double seconds);
    double graphLatency() const { return m_graphLatency.load(); }
    void setGraphLatency(double seconds);
    // Always fixedRenderChunkSize; other values are dropped.
    uint32_t renderChunkSize() const { return m_renderChunkSize.load(); }
    void setRenderChunkSize(uint32_t frames);
    bool legacyGroupedAirPlay() const { return m_legacyGroupedAirPlay.load(); }
    void setLegacyGroupedAirPlay(bool on);
    bool legacyAirPlay() const { return m_legacyAirPlay.load(); }
    void setLegacyAirPlay(bool on);

    double effectiveRenderLatency() const { return renderLatency(); }
    double reportedLatency() const { return reportedLatency(renderLatency(), graphLatency(), renderChunkSize()); }
    // The chunk split at the tap's largest frame count, plus a 1024-frame
    // buffer, 92 ms, the latency and the graph's latency, summed in that order.
    static double reportedLatency(double latency, double graphLatency, uint32_t chunkSize);

    // Posts the configuration notice, delivered immediately.
    void broadcastDeviceOverrideChanged();
    // Stores every registered default, announces it and re-reads.
    void resetDefaults();
    void reloadFromDefaults();
    // Writes the reported latency into the daemon's configuration of every
    // connected network device, then posts the configuration notice once. A
    // device whose configuration the daemon does not hold is skipped.
    void updateReportedLatencies();

    // Sent before every re-read that a change of the store or a notice starts.
    platform::combine::Publisher<platform::combine::Void> objectWillChange() const { return m_willChange.publisher(); }

private:
    explicit RLYManager(Environment environment);
    void observe();
    void postDistributed(bool immediately);
    void storeChanged();

    RLYUserDefaults& m_defaults;
    std::shared_ptr<RLYVirtualDeviceHost> m_host;
    DistributedPoster m_post;
    platform::combine::PassthroughSubject<platform::combine::Void> m_willChange;

    std::vector<std::shared_ptr<void>> m_notificationObservers;   // The store's keys.
    std::shared_ptr<void> m_distributedObserver;
    std::shared_ptr<void> m_overrideObserver;

    std::atomic<double> m_renderLatency;
    std::atomic<double> m_graphLatency;
    std::atomic<uint32_t> m_renderChunkSize {fixedRenderChunkSize};
    std::atomic<bool> m_legacyGroupedAirPlay;
    std::atomic<bool> m_legacyAirPlay;
};
