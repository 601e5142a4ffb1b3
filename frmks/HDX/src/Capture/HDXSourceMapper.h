// HDXSourceMapper: turns a capture's sources into capture targets and keeps one session node per target.
#pragma once

#include "HDXBuffer.h"
#include "HDXCaptureRunnerLink.h"
#include "HDXCaptureTarget.h"
#include "HDXDeviceManagerNotifier.h"
#include "HDXProcessManager.h"
#include "HDXSource.h"
#include "HDXSynchronization.h"

#include "platform/Observation/NotificationCenter.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class HDXSourceMapper;

// What the mapper reads of its capture and hands it every cycle.
class HDXCaptureInput {
public:
    virtual ~HDXCaptureInput() = default;
    virtual std::vector<HDXSource> sources() const = 0;
    virtual uint32_t channelCount() const = 0;
    // Real-time: a node's buffer, laid out in capture channels, and the capture channels it feeds.
    virtual void performInputCycle(uint64_t cycle, const HDXBuffer& buffer, std::span<const uint32_t> channels) noexcept = 0;
};

class HDXSourceMapperDelegate {
public:
    virtual ~HDXSourceMapperDelegate() = default;
    // The capture as a whole turned active or inactive. Called outside the mapper's lock.
    virtual void sourceMapperDidUpdate(HDXSourceMapper& mapper) = 0;
};

// The passes (devices, processes, targets) run under the mapper's recursive
// lock on whichever thread asks: the capture's update(), the device and
// process managers' notifiers, monitoring calls. When the targets' signature
// changes the node pass is queued to the session runner's queue, which alone
// owns the node tables. A node's IO block runs in the session's processing
// cycle; it reaches the mapper and the node weakly and reads the node's
// capture channels through a lock-free reference that the runner's queue
// replaces whenever the node's mappings change.
class HDXSourceMapper : public std::enable_shared_from_this<HDXSourceMapper> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<HDXSourceMapper> initWithCapture(const std::shared_ptr<HDXCaptureInput>& capture);
    HDXSourceMapper(PassKey, const std::shared_ptr<HDXCaptureInput>& capture);
    ~HDXSourceMapper();
    HDXSourceMapper(const HDXSourceMapper&) = delete;
    HDXSourceMapper& operator=(const HDXSourceMapper&) = delete;

    // The process manager every mapper follows: the shared one unless set (null: back to it).
    static void setProcessManager(std::shared_ptr<HDXProcessManager> manager);
    static std::shared_ptr<HDXProcessManager> processManager();

    std::string description() const;
    bool isActive() const;
    std::vector<HDXCaptureTargetPtr> targets() const;
    std::string signature() const;
    void setDelegate(std::weak_ptr<HDXSourceMapperDelegate> delegate);

    // Re-reads the capture's sources and recomputes everything.
    void update();
    // Follow devices, processes and wake from sleep, or stop doing so.
    void startMonitoring();
    void stopMonitoring();
    // On the runner's queue: add the targets' nodes to the runner, or remove them.
    void startRunning(const std::shared_ptr<HDXCaptureRunnerLink>& runner);
    void stopRunning();

    // For tests and diagnostics, on the runner's queue: the node serving each target.
    std::vector<std::pair<HDXCaptureTargetPtr, HDXDeviceNodePtr>> nodes() const;

    // The multiplier of a node's audio before it is mixed in.
    static float gainForTarget(const HDXCaptureTarget& target);
    // The distinct capture channels of a node's channel graph, ascending.
    static std::vector<uint32_t> channelsForNode(const HDXDeviceNode& node);

private:
    struct NodeFeed;
    using ProcessSourceMap = std::array<std::map<std::string, HDXProcessSet>, 2>;

    // Passes; the lock is held.
    void devicePass(const std::vector<HDXSource>& sources);
    void processPass(const std::vector<HDXSource>& sources);
    void targetPass(const std::vector<HDXSource>& sources, uint32_t channelCount);
    std::vector<std::shared_ptr<HDXCaptureTarget>> targetsForSource(const HDXSource& source, const std::shared_ptr<HDXDevice>& device,
        uint32_t channelCount) const;
    bool isDeviceUsed(const HDXSource& source, const std::shared_ptr<HDXDevice>& device) const;
    std::array<HDXProcessList, 2> selectionOf(const HDXSource& source) const;
    void scheduleTargetsUpdate();
    void settleTargets();

    void onDevicesChanged(const std::weak_ptr<const HDXDeviceNotifierBlock>& notifier);
    void onProcessesChanged(const std::weak_ptr<const HDXProcessManager::NotifierBlock>& notifier);
    void onWake();

    // The runner's queue.
    void nodePass(const std::vector<HDXCaptureTargetPtr>& targets);
    HDXDeviceNodePtr createNode(const HDXCaptureTargetPtr& target, uint32_t channelCount);
    void setNodeMappings(const HDXDeviceNodePtr& node, const std::vector<HDXChannelMappingPtr>& mappings);
    void publishChannels(const HDXDeviceNodePtr& node);

    mutable HDXRecursiveLock m_lock {"HDXSourceMapper"};
    const std::weak_ptr<HDXCaptureInput> m_capture;
    // Guarded by m_lock.
    HDXDeviceNotifierBlockRef m_deviceNotifier;
    std::shared_ptr<const HDXProcessManager::NotifierBlock> m_processNotifier;
    std::shared_ptr<HDXProcessManager> m_processManager;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_wakeObserver;
    std::map<std::string, std::vector<std::shared_ptr<HDXDevice>>> m_deviceSourceMap;
    std::map<std::shared_ptr<HDXDevice>, bool> m_deviceOnDemandMap;
    ProcessSourceMap m_processSourceMap;
    std::vector<HDXCaptureTargetPtr> m_targets;
    bool m_targetsUpdatePending = false;
    bool m_active = false;
    std::string m_signature;
    std::string m_updateSignature;
    std::shared_ptr<HDXCaptureRunnerLink> m_sessionRunner;
    std::weak_ptr<HDXSourceMapperDelegate> m_delegate;
    // The runner's queue only.
    std::vector<std::pair<HDXCaptureTargetPtr, HDXDeviceNodePtr>> m_targetNodeMap;
    std::unordered_map<const HDXDeviceNode*, std::shared_ptr<NodeFeed>> m_nodeFeeds;
};
