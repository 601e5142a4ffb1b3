// TNAudioTap: the tap manager of one audio source: which output devices it taps, how, and the IO contexts the daemon asks it for.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "HDXChannelMapping.h"
#include "HDXDevice.h"
#include "HDXDispatchQueue.h"
#include "HDXPlayer.h"
#include "HDXSource.h"
#include "HDXTap.h"
#include "HDXTapConfig.h"
#include "TNAudioTapConfig.h"
#include "TNAudioTapModel.h"
#include "TNAudioTapProcessorPool.h"
#include "TNTahoeCompatibilityModeFlags.h"

#include "platform/Combine/AnyCancellable.h"
#include "platform/Combine/Published.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/WorkItem.h"

class HDXDeviceReference;
class HDXProcessReference;
class TNAudioDummyTapRunner;
class TNAudioPlayer;
class TNAudioTapContext;
class TNTap;

// Ordered: a stronger pass replaces a weaker one only because it was asked
// last; passes are compared where the rules say "not final".
enum class TNAudioTapUpdatePass { Initial, Primary, Final };
const char* TNAudioTapUpdatePassName(TNAudioTapUpdatePass pass);

// One manager per source. It keeps one TNTap per target output device, the
// taps' IO contexts and their processors, and follows what decides the
// targets (devices, the default output, the engine's switches, screen
// capture, sleep) through subscriptions debounced on its update queue, where
// every pass runs. At most one pass is queued at a time; every pass but a
// final one asks for a final pass 2.5 s later.
//
// Queues: the update queue (a serial dispatch queue "<UUID>-updateQueue")
// owns the passes' state; the context queue (real-time, from the tap queue
// pool) the processors, the dummy runner and the context callbacks; the tap
// queue (real-time, from the pool) the taps. Both real-time queues go back to
// the pool when the manager goes. Subscriptions and delayed blocks hold the
// manager weakly. The list of contexts is written on the tap queue and the
// context queue, so it is kept under a lock of its own.
//
//     auto tap = TNAudioTap::create(TNAudioTapConfig::applicationConfig(app, tracker, {}), model);
//     tap->setModel(louder);       // applied to every processor at once
//     tap->update(newConfig);      // false: make a new manager
//     tap->invalidate();
class TNAudioTap : public HDXTapDelegate, public std::enable_shared_from_this<TNAudioTap> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Seconds a new device tap waits before it starts when nothing says it is wanted at once.
    static constexpr double kIdleStartDelay = 10.0;
    static constexpr double kFinalPassDelay = 2.5;
    static constexpr double kRemovedTapStopDelay = 2.0;
    static constexpr double kStopDelay = 1.0;

    // Starts observing and asks for the initial pass.
    static std::shared_ptr<TNAudioTap> create(TNAudioTapConfig config, TNAudioTapModel model);
    TNAudioTap(PassKey, TNAudioTapConfig config, TNAudioTapModel model);
    ~TNAudioTap() override;
    TNAudioTap(const TNAudioTap&) = delete;
    TNAudioTap& operator=(const TNAudioTap&) = delete;

    // "<TNAudioTap: 0x…> variety"
    std::string description() const;
    bool isActive() const;
    TNTahoeCompatibilityModeFlags compatibilityModeFlags() const { return {m_compatibilityModeFlags.load()}; }
    // Written on the main queue.
    bool isTahoeCompatibilityModeActive() const { return m_isTahoeCompatibilityModeActive.get(); }
    platform::combine::Publisher<bool> isTahoeCompatibilityModeActivePublisher() const
    {
        return m_isTahoeCompatibilityModeActive.publisher();
    }
    bool hasEverEnabledTahoeCompatibilityMode() const { return m_hasEverEnabledTahoeCompatibilityMode.load(); }

    TNAudioTapConfig tapConfig() const;
    // True when `config` is in force afterwards (unchanged or applied); false
    // once invalidated or when this manager cannot take it (make a new one).
    bool update(const TNAudioTapConfig& config);
    TNAudioTapModel model() const;
    // Applied to every processor, unless equal to the model before or invalidated.
    void setModel(const TNAudioTapModel& model);
    // Any thread: stops every context and tap; passes may start them again.
    void stop();
    // Any thread: for good.
    void invalidate();
    bool isInvalidated() const { return m_invalidated.load(); }

    // Asks for a pass (none: the pending pass); returns at once. Any thread.
    void scheduleUpdate(std::optional<TNAudioTapUpdatePass> pass);
    // The same after `seconds`, replacing the earlier delayed request.
    void scheduleUpdate(std::optional<TNAudioTapUpdatePass> pass, double seconds);

    // Update queue: the decisions of a pass.
    std::pair<HDXDeviceSet, HDXDeviceSet> targetDevices(TNAudioTapUpdatePass pass);
    bool shouldTrack(const std::shared_ptr<HDXDevice>& device, TNAudioTapUpdatePass pass) const;
    bool canTapOnDemand(const std::shared_ptr<HDXDevice>& device) const;
    std::pair<HDXSource, std::vector<HDXPlayer>> makeSource(const std::shared_ptr<HDXDevice>& device, uint32_t channelCount,
        const std::vector<HDXProcessReference>& processes, TNAudioTapUpdatePass pass) const;
    std::string mutingMode(const std::shared_ptr<HDXDevice>& device) const;
    std::string runMode(const std::shared_ptr<HDXDevice>& device) const;
    double leadout(const HDXDevice& device) const;
    double playerVolume(const std::shared_ptr<HDXDevice>& device) const;
    // Update queue: refreshes every player and source that resolves to `device`.
    void updateTapPlayer(const std::shared_ptr<HDXDevice>& device);
    // Any thread (runs on the update queue): the device's tap silenced, stopped after `seconds`.
    void stopTap(const std::shared_ptr<HDXDevice>& device, double seconds);

    // Update queue: the device taps of the last pass.
    std::map<std::shared_ptr<HDXDevice>, std::shared_ptr<TNTap>> deviceTaps() const;
    // Update queue: the devices that have observations.
    HDXDeviceSet observedDevices() const;
    // Update queue: the kind the next pass will be.
    TNAudioTapUpdatePass pendingPass() const;

    // HDXTapDelegate, on the tap's queue.
    std::shared_ptr<HDXTapIOContext> tapCreateIOContext(const std::shared_ptr<HDXTap>& tap,
        const HDXTapIOContextConfig& config) override;
    // The contexts made and not yet invalidated. Any thread.
    std::vector<std::shared_ptr<TNAudioTapContext>> contexts() const;
    // Context queue: the player of a context that plays locally, and where its next buffer goes.
    std::shared_ptr<TNAudioPlayer> localPlayer(const TNAudioTapContext& context) const;
    int64_t localPlayerSampleTime(const TNAudioTapContext& context) const;

    const std::shared_ptr<platform::dispatch::Queue>& updateQueue() const { return m_updateQueue; }
    const std::shared_ptr<HDXDispatchQueue>& contextQueue() const { return m_contextQueue; }
    const std::shared_ptr<HDXDispatchQueue>& tapQueue() const { return m_tapQueue; }
    // Context queue.
    const std::shared_ptr<TNAudioDummyTapRunner>& dummyRunner() const { return m_dummyRunner; }
    int activeContexts() const { return m_activeContexts; }
    std::vector<std::shared_ptr<TNAudioTapProcessor>> activeProcessors() const { return *m_activeProcessors; }

    // The process-wide tables the contexts keep: the devices each process
    // (bundle identifier, name, hierarchical flag) last started IO on, at
    // most two; the running contexts per "name (variety)" and in all.
    static std::vector<std::shared_ptr<HDXDevice>> recentDevices(const HDXProcessReference& process);
    static std::pair<int, std::map<std::string, int>> activeContextCounts();

    // The named VoiceOver processes.
    static bool isVoiceOverProcess(const HDXProcessReference& process);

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

private:
    struct ContextState;
    using Processors = std::vector<std::shared_ptr<TNAudioTapProcessor>>;

    void startObserving();
    void updateCompatibilityModeState();
    void applyKeepAlive();
    void applyModelToProcessors();
    void performUpdate(TNAudioTapUpdatePass pass);
    void updateTrackedDevices();
    std::vector<platform::combine::AnyCancellable> observe(const std::shared_ptr<HDXDevice>& device);
    void updateDummyRunner(uint32_t frameCount, uint32_t channelCount, double sampleRate);
    void tearDownDummyRunner();
    // Context queue: the list replaced, the old one released on the main queue.
    void replaceActiveProcessors(Processors processors);
    void onWillStart(const std::shared_ptr<ContextState>& state);
    void onDidStop(const std::shared_ptr<ContextState>& state);
    void log(const std::string& text) const;

    // Stay as made.
    const std::shared_ptr<HDXDispatchQueue> m_contextQueue;
    const std::shared_ptr<HDXDispatchQueue> m_tapQueue;
    const std::shared_ptr<platform::dispatch::Queue> m_updateQueue;
    TNAudioTapProcessorPool m_processorPool;

    std::atomic<int64_t> m_compatibilityModeFlags{0};
    platform::combine::Published<bool> m_isTahoeCompatibilityModeActive{false};   // Main queue.
    std::atomic<bool> m_hasEverEnabledTahoeCompatibilityMode{false};             // Written on the main queue.
    std::atomic<bool> m_invalidated{false};

    // The configuration and the model, read on every queue.
    mutable std::mutex m_lock;
    TNAudioTapConfig m_tapConfig;                                     // Guarded by m_lock.
    TNAudioTapModel m_model;                                          // Guarded by m_lock.
    std::vector<platform::combine::AnyCancellable> m_fixedCancellable;   // Guarded by m_lock.
    // The model's volume and ramp speed for the contexts' audio path, which
    // takes no lock; the contexts share it, so none needs the manager there.
    struct Volume {
        std::atomic<float> volume;
        std::atomic<float> smoothingSpeed;
    };
    const std::shared_ptr<Volume> m_audioVolume = std::make_shared<Volume>();

    // Tap queue and context queue.
    mutable std::mutex m_contextsLock;
    std::vector<std::pair<std::shared_ptr<TNAudioTapContext>, std::shared_ptr<ContextState>>> m_contexts;   // Guarded by m_contextsLock.

    // Update queue.
    std::map<std::shared_ptr<HDXDevice>, std::vector<platform::combine::AnyCancellable>> m_deviceCancellable;
    std::map<std::shared_ptr<HDXDevice>, std::shared_ptr<TNTap>> m_deviceTaps;
    HDXDeviceSet m_lastTrackedDevices;
    std::shared_ptr<HDXDevice> m_lastDefaultOutput;
    bool m_asleep = false;
    TNAudioTapUpdatePass m_pendingPass = TNAudioTapUpdatePass::Initial;
    bool m_updateScheduled = false;
    std::shared_ptr<platform::dispatch::WorkItem> m_activeUpdateTask;

    // Context queue.
    std::shared_ptr<TNAudioDummyTapRunner> m_dummyRunner;
    std::weak_ptr<TNAudioTapProcessor> m_dummyProcessor;
    std::shared_ptr<const Processors> m_activeProcessors = std::make_shared<const Processors>();
    int m_activeContexts = 0;
};
