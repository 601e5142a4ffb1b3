// HDXSessionRunner: a local real-time audio session: device nodes and captures driven by one IO context chosen afresh at each (re)start.
#pragma once

#include "HDXCaptureIO.h"
#include "HDXDevice.h"
#include "HDXDeviceManagerNotifier.h"
#include "HDXDeviceNode.h"
#include "HDXKVOHelper.h"
#include "HDXProcessManager.h"
#include "HDXPropertyListener.h"
#include "HDXPublishedSnapshots.h"
#include "HDXSessionCapture.h"
#include "HDXSessionRunnerLink.h"

#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Value.h"
#include "platform/Observation/Observable.h"
#include "platform/System/WorkGroup.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HDXAudioContext;
class HDXDispatchQueue;
class HDXDispatchTimer;
class HDXSessionRunner;
class HDXUnstableClock;

// Option keys. An absent "converter-allowed" counts as off wherever it is read.
extern const char* const HDXSessionRunnerConverterAllowedKey;   // "converter-allowed", on by default
extern const char* const HDXSessionRunnerMainDeviceUIDKey;      // "main-device-uid", absent by default
extern const char* const HDXSessionRunnerTapAutoStartKey;       // "tap-auto-start", off by default

// Every call is optional. The per-cycle call comes on the processing thread,
// every other one on the runner's queue.
class HDXSessionRunnerDelegate {
public:
    virtual ~HDXSessionRunnerDelegate() = default;
    // The session's actual format became known.
    virtual void sessionRunnerDidStart(HDXSessionRunner&, uint32_t /*frameCount*/, double /*sampleRate*/) { }
    // Real-time.
    virtual void sessionRunnerPerformIOCycle(HDXSessionRunner&, uint64_t /*sampleTime*/) noexcept { }
    // A context started IO.
    virtual void sessionRunnerDidChangeAudioContext(HDXSessionRunner&) { }
    virtual void sessionRunnerCaptureDidUpdateSourceActive(HDXSessionRunner&, HDXSessionCapture&, bool /*active*/) { }
    // A restart is about to start a new context.
    virtual void sessionRunnerDidStopStart(HDXSessionRunner&) { }
    virtual void sessionRunnerDidStop(HDXSessionRunner&) { }
    // A configuration change stopped the context and the actual format was dropped.
    virtual void sessionRunnerDidStopFromConfigChange(HDXSessionRunner&) { }
};

// The runner owns the session's requested and actual format, its clock, the
// options that shape its context, a per-cycle callback and the rules that
// restart the context. Every member change while running goes through the
// restart step (stop the context, apply, start a context chosen afresh);
// restart steps nest, so a batch of changes inside one costs one restart.
// A session keeps the format of its first context across restarts for as
// long as it runs, unless a configuration change without conversion clears it.
//
// Threads: member lists, the context, the options and the notifier maps are
// touched only on the runner's queue; operations marked "anywhere" move there
// themselves. The format, the running flag and the per-cycle callback are read
// without the queue. Change notices coalesce: only the notice that finds none
// pending queues a change pass, and the notifier block and the observers hear
// only of a new session signature. Observable keys (published on the main
// thread): "frameCount", "sampleRate", "devices", "activeDevices", "isRunning".
//
// A context holds its runner strongly, so a running runner lives until stop().
class HDXSessionRunner : public platform::observation::Observable,
                         public HDXSessionRunnerLink,
                         public HDXCaptureDelegate,
                         public std::enable_shared_from_this<HDXSessionRunner> {
protected:
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using PerformIOCycle = std::function<void(uint64_t sampleTime)>;
    using DeviceNotifierBlock = HDXDeviceNotifierBlock;
    using DeviceNotifier = std::shared_ptr<const DeviceNotifierBlock>;
    using ProcessNotifier = HDXProcessManager::Notifier;
    using PropertyBlock = std::function<void(const std::shared_ptr<void>& target, const AudioObjectPropertyAddress* address)>;

    // On a queue of its own, which it cancels when it goes.
    static std::shared_ptr<HDXSessionRunner> init();
    static std::shared_ptr<HDXSessionRunner> initWithQueue(std::shared_ptr<HDXDispatchQueue> queue, bool queueIsOwned = false);
    HDXSessionRunner(PassKey, std::shared_ptr<HDXDispatchQueue> queue, bool queueIsOwned);
    ~HDXSessionRunner() override;
    HDXSessionRunner(const HDXSessionRunner&) = delete;
    HDXSessionRunner& operator=(const HDXSessionRunner&) = delete;

    // "<HDXSessionRunner: 0x…, requested: 512@48kHz, actual: 512@48kHz>"
    std::string description() const override;
    std::shared_ptr<HDXDispatchQueue> queue() const override { return m_queue; }
    const std::shared_ptr<HDXKVOHelper>& kvo() const { return m_kvo; }

    // Configuration. Anywhere; refused (false) while running.
    bool setFrameCount(uint32_t frameCount);
    bool setSampleRate(double sampleRate);
    // The actual value when set, else the requested one (the published one while publishing).
    uint32_t frameCount() const override;
    double sampleRate() const override;
    // 0 while unset.
    uint32_t actualFrameCount() const override { return m_frameCount[1].load(); }
    double actualSampleRate() const override { return m_sampleRate[1].load(); }
    // Anywhere. A null value removes the key.
    std::optional<platform::foundation::Value> optionForKey(const std::string& key) const;
    void setOption(std::optional<platform::foundation::Value> value, const std::string& key);
    // Set it before start(): the processing thread reads it without a lock.
    void setPerformIOCycle(PerformIOCycle block) { m_performIOCycle = std::move(block); }
    // Anywhere. Without a queue the block runs on the runner's queue.
    void setNotifier(std::shared_ptr<platform::dispatch::Queue> queue, std::function<void()> block);
    std::shared_ptr<HDXSessionRunnerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<HDXSessionRunnerDelegate> delegate) { m_delegate = std::move(delegate); }
    // Present from the first context's start until stop().
    std::shared_ptr<HDXUnstableClock> clock() const override { return m_clock.load(); }
    void setClock(std::shared_ptr<HDXUnstableClock> clock) { m_clock.store(std::move(clock)); }

    // Members. addDevice() and removeDevice() wait for the queue and must not be called on it.
    HDXDeviceNodePtr addDevice(std::shared_ptr<HDXDevice> device, uint32_t channelCount,
        std::optional<std::vector<HDXChannelMappingPtr>> channelMappings, HDXDeviceNodeIOBlock ioblock);
    void removeDevice(const HDXDeviceNodePtr& node);
    // On the queue.
    void addDeviceNode(const HDXDeviceNodePtr& node);
    void removeDeviceNode(const HDXDeviceNodePtr& node);
    std::vector<HDXDeviceNodePtr> deviceNodesForScope(bool input) const;
    // Anywhere. Off the queue the capture joins and leaves on the calling thread (up to a second under load), so
    // the session's cycles, which run on the queue, go on meanwhile; only the restart waits for the queue.
    void addCapture(const std::shared_ptr<HDXSessionCapture>& capture);
    void removeCapture(const std::shared_ptr<HDXSessionCapture>& capture);
    // On the queue.
    std::vector<std::shared_ptr<HDXSessionCapture>> captures() const;
    // Anywhere.
    HDXDeviceSet devices() const;
    // The devices of the context's viable nodes, process taps left out.
    HDXDeviceSet activeDevices() const;

    // Anywhere. stop() on the queue is queued, elsewhere it waits.
    void start();
    void stop();
    bool isRunning() const;
    std::shared_ptr<platform::system::WorkGroup> osWorkGroup() const;

    // Relays onto the runner's queue; a relay removed meanwhile is not called. Anywhere.
    void addDeviceNotifier(const DeviceNotifier& block);
    void removeDeviceNotifier(const DeviceNotifier& block);
    void addProcessNotifier(const ProcessNotifier& block);
    void removeProcessNotifier(const ProcessNotifier& block);
    // Not started. Holds the runner and the target weakly.
    std::shared_ptr<HDXPropertyListener> propertyListenerWithObjectID(AudioObjectID objectID,
        const AudioObjectPropertyAddress& address, std::weak_ptr<void> target, PropertyBlock block);

    // The restart step, synchronous on the queue: stops the context, runs
    // `block`, then starts a new one when there was one and the runner still runs.
    void stopDispatchStart(const std::function<void()>& block);
    // Anywhere; they pair. While starts are held, a restart step stops the context and makes its change but leaves
    // the start to the last release, so changes made one after another cost the session one restart. The session
    // is silent from that step to the release, so hold only across changes that are quick: a capture added
    // meanwhile has the held start made before it joins, and a start is held 50 ms at most, the changes after it
    // gathered into the next restart. A capture added while held joins as the context plays on and comes in at
    // the next start, held or released, so captures added in a row cost one restart and no silence of their own.
    void holdStarts();
    void releaseStarts();

    // From IO contexts.
    void audioContextDidStartWithFrameCount(uint32_t frameCount, double sampleRate) override;
    void audioContextPerformIOCycleWithSampleTime(uint64_t sampleTime) noexcept override;
    void audioContextDidAdjustFrameCount(HDXAudioContext& context, uint32_t frameCount) override;
    void audioContextDidStopFromConfigChange(HDXAudioContext& context) override;
    void notifyPropertyChanged() override;
    // On the queue: the rebuild must not overlap a cycle.
    void updateChannelMap() override;

    void captureDidUpdateSourceActive(HDXSessionCapture& capture, bool active) override;

    // The current context, on the queue; null without one.
    const std::shared_ptr<HDXAudioContext>& context() const;
    // The signature the last change pass published.
    std::string signature() const;
    // The nodes whose restart the device changes call for, or nothing. On the queue.
    std::optional<std::vector<HDXDeviceNodePtr>> _shouldRestartForDevices(const HDXDeviceSet& connected,
        const HDXDeviceSet& disconnected, const HDXDeviceSet& updated = {});
    // On the queue: running, but no context runs IO (it could not be made,
    // could not start, or cannot run the session's format); the next change
    // of a member or of a member's device starts one afresh.
    bool isWaitingForChange() const;

private:
    void finishInit();
    void checkOnQueue(const char* operation) const;
    void _start();
    void _stop();
    void _stopOnQueue();
    // A restart step leaves its start to the release, or to a timer at the latest; on the queue.
    void holdStart();
    // Starts the context a held restart step left unstarted, if any; on the queue.
    void startHeldContext();
    // Makes a capture a member, started when the runner runs; on the queue, inside a restart step or with no context.
    void admit(const std::shared_ptr<HDXSessionCapture>& capture);
    void admitJoinedCaptures();
    void devicesChanged(const HDXDeviceSet& connected, const HDXDeviceSet& disconnected, const HDXDeviceSet& updated);
    // The audio service restarted: the taps and the context's devices went with the last one. On the queue.
    void serviceRestarted();
    void changePass();
    std::string computeSignature() const;
    bool optionIsOn(const char* key) const;
    void clearActualFormat();
    template<typename Call>
    void tellDelegate(Call&& call);
    // Changes a requested value while idle and publishes it; false while running.
    template<typename T>
    bool setRequested(std::atomic<T>& requested, T value, const char* key);

    std::shared_ptr<HDXKVOHelper> m_kvo;
    HDXPublishedSnapshots m_snapshots;
    std::shared_ptr<HDXDispatchQueue> m_queue;
    const bool m_queueIsOwned;
    std::shared_ptr<platform::dispatch::Queue> m_notifierQueue;
    std::function<void()> m_notifierBlock;
    std::weak_ptr<HDXSessionRunnerDelegate> m_delegate;
    std::array<std::atomic<uint32_t>, 2> m_frameCount {};   // Requested, actual.
    std::array<std::atomic<double>, 2> m_sampleRate {};
    std::atomic<std::shared_ptr<HDXUnstableClock>> m_clock;
    std::map<std::string, platform::foundation::Value> m_options;
    std::atomic<bool> m_running {false};
    std::atomic<int32_t> m_propertyChangedCount {0};
    std::vector<std::shared_ptr<HDXSessionCapture>> m_captures;
    std::array<std::vector<HDXDeviceNodePtr>, 2> m_deviceNodes;   // Input, output.
    std::string m_signature;   // On the queue.
    std::map<DeviceNotifier, DeviceNotifier> m_deviceNotifierMap;     // Caller's block → registered wrapper.
    std::map<ProcessNotifier, ProcessNotifier> m_processNotifierMap;
    DeviceNotifier m_deviceNotifier;   // While running.
    std::shared_ptr<HDXPropertyListener> m_restartListener;   // While running.
    PerformIOCycle m_performIOCycle;
    std::shared_ptr<HDXAudioContext> m_context;
    // Each tapped device's nominal rate when the context started; only on systems whose taps need it.
    std::optional<std::map<std::shared_ptr<HDXDevice>, double>> m_tapDeviceSampleRateMap;
    // Recovery, on the queue: no context although running, or one whose start failed.
    bool m_needsContext = false;
    bool m_contextStartFailed = false;
    // On the queue: the holds of starts, and a restart step's start left to the last release.
    int m_startHolds = 0;
    bool m_startHeld = false;
    // Joined while starts were held and a context played; members from the next start.
    std::vector<std::shared_ptr<HDXSessionCapture>> m_joinedCaptures;
    std::shared_ptr<HDXDispatchTimer> m_heldStartTimer;
    // Configuration-change restarts in a row whose context never ran a cycle.
    int m_restartsWithoutCycle = 0;
    std::atomic<bool> m_contextHasCycled {false};   // Set by the processing thread.
};
