// HDXSourceMapper: turns a capture's sources into capture targets and keeps one session node per target.
#include "HDXSourceMapper.h"

#include "HDXAggregateDescription.h"
#include "HDXCATapNode.h"
#include "HDXChannelGraph.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXDeviceReference.h"
#include "HDXDispatchQueue.h"
#include "HDXInstalledSlot.h"
#include "HDXLockFreeReference.h"
#include "HDXProcess.h"
#include "HDXProcessReference.h"
#include "ZLDebug.h"

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"
#include "platform/System/WorkspaceNotifications.h"

#include <algorithm>

using platform::foundation::format;

namespace {

// Turns a capture's sources into targets in passes that run under one recursive lock: the device
// pass notes which connected devices each source matches, the process pass splits the processes
// into named ones and the rest, and the target pass joins both results into merged, sorted
// targets. Before the lock is released, the targets are settled into an active flag and a joined
// signature. A changed signature queues a node pass on the session runner's queue, which adds,
// retargets or removes nodes until they agree with the targets. Each node's IO block then scales
// the audio if needed and hands it to the capture, with the list of channels it feeds.
constexpr float kFaceTimeMicrophoneGain = 20.0f;

// Never destroyed: passes on the managers' queues may ask for it while the process exits.
HDXInstalledSlot<HDXProcessManager>& followedProcessManager()
{
    static auto* slot = new HDXInstalledSlot<HDXProcessManager>();
    return *slot;
}

// update() compares this text with the previous one to decide whether the sources are worth
// logging again; the passes run either way.
std::string sourcesText(const std::vector<HDXSource>& sources)
{
    std::string text;
    for (size_t i = 0; i < sources.size(); ++i) {
        if (i)
            text += "\n";
        text += sources[i].descriptionForArchive();
    }
    return text;
}

void logSources(const char* heading, const std::string& subject, const std::vector<HDXSource>& sources)
{
    ZLLogEntry* entry = ZLLogEntryCreate(ZLLogLevelInfo);
    ZLLogEntryf(entry, "%s [%@]\n", heading, subject);
    for (const auto& source : sources)
        ZLLogEntryf(entry, "    %@\n", source.descriptionForArchive());
    ZLLogEntryCommit(entry);
}

// Text that does not parse as a reference is dropped, so a source whose references all fail to
// parse names no process by itself.
std::vector<HDXProcessReference> referencesOf(const HDXSource& source)
{
    std::vector<HDXProcessReference> references;
    for (const auto& text : source.processReferences()) {
        if (auto reference = HDXProcessReference::initWithString(text))
            references.push_back(*reference);
    }
    return references;
}

HDXProcessList listOf(const HDXProcessSet& set)
{
    return HDXProcessList(set.begin(), set.end());
}

} // namespace

// What a node's IO block reaches: everything weakly but the channel list,
// which only the runner's queue replaces.
struct HDXSourceMapper::NodeFeed {
    std::weak_ptr<HDXSourceMapper> mapper;
    std::weak_ptr<HDXCaptureInput> capture;
    std::weak_ptr<HDXDeviceNode> node;
    float gain = 1.0f;
    std::shared_ptr<HDXBuffer> scratch;   // The IO thread's own.
    HDXLockFreeReference channels;        // const std::vector<uint32_t>

    // The cycle is dropped without a sound if the mapper, the node or the capture is gone, or if
    // no channel list has been published yet.
    void perform(uint64_t cycle, HDXBuffer& buffer) noexcept
    {
        auto owner = mapper.lock();
        auto current = node.lock();
        auto target = capture.lock();
        if (!owner || !current || !target)
            return;
        const HDXBuffer* input = &buffer;
        // The gain goes onto a copy, so the node's own buffer stays as it was delivered; at a gain
        // of 1 the buffer is passed on without copying.
        if (gain != 1.0f) {
            // The copy's buffer is kept from cycle to cycle and made anew when isEqualCFR() says
            // that it no longer fits the incoming one.
            if (!scratch || !scratch->isEqualCFR(buffer))
                scratch = HDXBuffer::create(buffer.channelCount(), buffer.frameCount(), buffer.sampleRate(), false);
            scratch->copyFromBuffer(buffer);
            scratch->applyGain(gain);
            input = scratch.get();
        }
        // The copied reference keeps this list alive to the end of the call, even if
        // publishChannels() puts a new one in its place meanwhile.
        auto list = channels.copyObjectReferenceAs<const std::vector<uint32_t>>();
        if (!list)
            return;
        target->performInputCycle(cycle, *input, *list);
    }
};

// A mapper picks its manager up in startMonitoring(), so one that is already monitoring stays with
// the manager it has until it starts again.
void HDXSourceMapper::setProcessManager(std::shared_ptr<HDXProcessManager> manager)
{
    followedProcessManager().install(std::move(manager));
}

std::shared_ptr<HDXProcessManager> HDXSourceMapper::processManager()
{
    if (auto followed = followedProcessManager().get())
        return followed;
    return HDXProcessManager::sharedProcessManager();
}

// Nothing is computed or followed yet: targets come from update() or startMonitoring(), nodes from
// startRunning(). The private PassKey keeps construction to this function although make_shared
// needs a public constructor.
std::shared_ptr<HDXSourceMapper> HDXSourceMapper::initWithCapture(const std::shared_ptr<HDXCaptureInput>& capture)
{
    auto mapper = std::make_shared<HDXSourceMapper>(PassKey(), capture);
    logSources("Created", mapper->description(), capture ? capture->sources() : std::vector<HDXSource>());
    return mapper;
}

HDXSourceMapper::HDXSourceMapper(PassKey, const std::shared_ptr<HDXCaptureInput>& capture)
    : m_capture(capture)
{
}

HDXSourceMapper::~HDXSourceMapper()
{
    ZLLogf(ZLLogLevelDebug, "Dealloc [%@]\n", description());
    // The managers may still hold the notifier blocks, which have to be taken back while
    // m_deviceNotifier and m_processNotifier still identify them.
    if (m_deviceNotifier || m_processNotifier)
        stopMonitoring();
}

std::string HDXSourceMapper::description() const
{
    return format("<HDXSourceMapper: %p>", static_cast<const void*>(this));
}

bool HDXSourceMapper::isActive() const
{
    return m_lock.execobj([&] { return m_active; });
}

std::vector<HDXCaptureTargetPtr> HDXSourceMapper::targets() const
{
    return m_lock.execobj([&] { return m_targets; });
}

std::string HDXSourceMapper::signature() const
{
    return m_lock.execobj([&] { return m_signature; });
}

void HDXSourceMapper::setDelegate(std::weak_ptr<HDXSourceMapperDelegate> delegate)
{
    m_lock.execute([&] { m_delegate = std::move(delegate); });
}

// Works without monitoring too, but the process pass then has no manager until startMonitoring()
// has been called once, and leaves the selections empty.
void HDXSourceMapper::update()
{
    auto capture = m_capture.lock();
    if (!capture)
        return;
    const auto sources = capture->sources();
    m_lock.execute([&] {
        const std::string text = sourcesText(sources);
        if (text != m_updateSignature) {
            m_updateSignature = text;
            logSources("Update", description(), sources);
        }
        // The target pass comes last because it reads the maps that the other two fill.
        devicePass(sources);
        processPass(sources);
        targetPass(sources, capture->channelCount());
    });
}

void HDXSourceMapper::devicePass(const std::vector<HDXSource>& sources)
{
    m_deviceSourceMap.clear();
    m_deviceOnDemandMap.clear();
    const auto connected = HDXDeviceManager::sharedDeviceManager()->connectedDevices();
    for (const auto& source : sources) {
        const auto& reference = source.deviceReference();
        // The stereo mixdown device is matched just for a source that gives its UID; a wider
        // reference that would also fit it passes it over.
        const bool namesMixdown = reference.deviceUID() == std::string(HDXStereoMixdownDeviceUID);
        std::vector<std::shared_ptr<HDXDevice>> matching;
        for (const auto& device : connected) {
            if (device->deviceUID() == std::string(HDXStereoMixdownDeviceUID) && !namesMixdown)
                continue;
            if (reference.isMatchForDevice(device))
                matching.push_back(device);
        }
        // A source without a matching device gets no entry, which targetPass() takes as nothing to
        // capture.
        if (matching.empty())
            continue;
        // A device counts as on demand if each source matching it is on demand, whatever their
        // order: try_emplace does not overwrite a false, while the assignment overwrites a true.
        // With one on-demand source and one ordinary source the flag ends as false both ways
        // round.
        for (const auto& device : matching) {
            if (reference.isOnDemand())
                m_deviceOnDemandMap.try_emplace(device, true);
            else
                m_deviceOnDemandMap[device] = false;
        }
        m_deviceSourceMap[source.uid()] = std::move(matching);
    }
}

// Fills index 0 with the processes a source names and index 1 with the other running ones. An
// exclusive source captures index 1, any other source index 0.
void HDXSourceMapper::processPass(const std::vector<HDXSource>& sources)
{
    // Cleared before the manager is looked at, so without a manager no old selection is left
    // behind.
    m_processSourceMap = {};
    if (!m_processManager)
        return;
    const auto running = m_processManager->runningProcesses();
    const auto exempt = m_processManager->exemptProcesses();
    for (const auto& source : sources) {
        // The key is the matching signature, not the source's uid, so sources that select
        // processes alike share one entry and the matching is not repeated for them.
        const std::string signature = source.processMatchingSignature();
        if (m_processSourceMap[0].contains(signature) || m_processSourceMap[1].contains(signature))
            continue;
        const auto references = referencesOf(source);
        HDXProcessSet named;
        for (const auto& process : running) {
            if (std::any_of(references.begin(), references.end(),
                    [&](const HDXProcessReference& reference) { return process->isReferenceEqual(&reference); }))
                named.insert(process);
        }
        // Exempt processes are moved to the side that is not captured. With A, B and E running, E
        // exempt and A referenced, an ordinary source gets named {A} and others {B, E}, and
        // captures A; an exclusive one gets named {A, E} and others {B}, and captures B.
        for (const auto& process : exempt) {
            if (source.isExclusive())
                named.insert(process);
            else
                named.erase(process);
        }
        HDXProcessSet others;
        for (const auto& process : running) {
            if (!named.contains(process))
                others.insert(process);
        }
        // Empty sets are not stored, so for selectionOf() and isDeviceUsed() a missing key means
        // that no process is on that side.
        if (!named.empty())
            m_processSourceMap[0][signature] = std::move(named);
        if (!others.empty())
            m_processSourceMap[1][signature] = std::move(others);
    }
}

std::array<HDXProcessList, 2> HDXSourceMapper::selectionOf(const HDXSource& source) const
{
    std::array<HDXProcessList, 2> selection;
    const std::string signature = source.processMatchingSignature();
    for (size_t i = 0; i < 2; ++i) {
        if (auto found = m_processSourceMap[i].find(signature); found != m_processSourceMap[i].end())
            selection[i] = listOf(found->second);
    }
    return selection;
}

// An on-demand device is used while at least one process the source captures has it among its
// active devices; any other device is used regardless of processes.
bool HDXSourceMapper::isDeviceUsed(const HDXSource& source, const std::shared_ptr<HDXDevice>& device) const
{
    auto onDemand = m_deviceOnDemandMap.find(device);
    if (onDemand == m_deviceOnDemandMap.end() || !onDemand->second)
        return true;
    const auto& selection = m_processSourceMap[source.isExclusive() ? 1 : 0];
    auto captured = selection.find(source.processMatchingSignature());
    if (captured == selection.end())
        return false;
    return std::any_of(captured->second.begin(), captured->second.end(),
        [&](const std::shared_ptr<HDXProcess>& process) { return process->activeDevices().contains(device); });
}

// Gives at most one target per real device. An aggregate gets no target of its own: its mappings
// are shared out among the sub-devices that carry the channels.
std::vector<std::shared_ptr<HDXCaptureTarget>> HDXSourceMapper::targetsForSource(const HDXSource& source,
    const std::shared_ptr<HDXDevice>& device, uint32_t channelCount) const
{
    std::vector<std::shared_ptr<HDXCaptureTarget>> made;
    const auto graph = HDXChannelGraph::initWithDevice(*device, channelCount, source);
    const auto selection = selectionOf(source);
    // Mappings that fall on a device already met for this source are merged into its target
    // instead of making a second one.
    auto collect = [&](const std::shared_ptr<HDXDevice>& on, std::vector<HDXChannelMappingPtr> mappings) {
        auto existing = std::find_if(made.begin(), made.end(), [&](const auto& target) { return target->device() == on; });
        if (existing == made.end())
            made.push_back(HDXCaptureTarget::initWithDevice(on, std::move(mappings), selection, source));
        else
            (*existing)->mergeChannelMappings(mappings, source);
    };
    if (!device->isAggregate()) {
        const uint32_t deviceChannels = device->channelCount();
        std::vector<HDXChannelMappingPtr> mappings;
        for (const auto& mapping : graph->mappings()) {
            // Channels count from 1. On a device with 2 channels, mappings from channels 1 and 2
            // stay and one from channel 3 is dropped; if none stays, the device gets no target.
            const auto channel = mapping->source().number();
            if (channel >= 1 && uint32_t(channel) <= deviceChannels)
                mappings.push_back(mapping);
        }
        if (!mappings.empty())
            collect(device, std::move(mappings));
        return made;
    }
    const auto aggregate = device->aggregateDescription();
    if (!aggregate)
        return made;
    auto manager = HDXDeviceManager::sharedDeviceManager();
    for (const auto& mapping : graph->mappings()) {
        const auto channel = uint32_t(mapping->source().number());
        std::string uid;
        // Fills `uid` with the sub-device's UID and returns the channel's number within that
        // sub-device; 0 or an empty UID means that there is nothing to map.
        const uint32_t subChannel = aggregate->mapChannelNumberToUID(channel, uid, device->isInput());
        if (subChannel == 0 || uid.empty())
            continue;
        // A sub-device that is not found or has too few channels costs just this mapping; the rest
        // of the aggregate is still captured.
        auto subDevice = manager->deviceWithDeviceUID(&uid, device->isInput());
        if (!subDevice || subDevice->channelCount() < subChannel)
            continue;
        // The target belongs to the sub-device, so the source channel must be numbered its way. If
        // aggregate channel 3 is channel 1 of the second sub-device, the new mapping starts at 1
        // and keeps its destination and mix coefficient.
        auto placed = subChannel == channel
            ? mapping
            : HDXChannelMapping::create(HDXChannel(subChannel), mapping->destination(), mapping->mixcoeff());
        collect(subDevice, {placed});
    }
    return made;
}

void HDXSourceMapper::targetPass(const std::vector<HDXSource>& sources, uint32_t channelCount)
{
    std::vector<std::shared_ptr<HDXCaptureTarget>> collected;
    for (const auto& source : sources) {
        auto devices = m_deviceSourceMap.find(source.uid());
        if (devices == m_deviceSourceMap.end())
            continue;
        for (const auto& device : devices->second) {
            if (!isDeviceUsed(source, device))
                continue;
            for (auto& target : targetsForSource(source, device, channelCount)) {
                // Different sources can lead to equal targets, for instance through a shared
                // device; these are merged so that the node pass does not see the same target
                // twice.
                auto equal = std::find_if(collected.begin(), collected.end(), [&](const auto& other) { return other->isEqual(*target); });
                if (equal == collected.end())
                    collected.push_back(std::move(target));
                else
                    (*equal)->mergeTarget(*target);
            }
        }
    }
    // settleTargets() joins the signatures in this order, so the order in which sources and
    // devices were met should not by itself make the result look changed.
    std::sort(collected.begin(), collected.end(), [](const auto& a, const auto& b) { return HDXCaptureTarget::comparator(*a, *b); });
    m_targets.assign(collected.begin(), collected.end());
    scheduleTargetsUpdate();
}

// The lock must be held. Several target passes within one hold of it are settled together, once,
// with the targets of the last pass.
void HDXSourceMapper::scheduleTargetsUpdate()
{
    if (m_targetsUpdatePending)
        return;
    m_targetsUpdatePending = true;
    m_lock.executeBeforeUnlock([this] { settleTargets(); });
}

void HDXSourceMapper::settleTargets()
{
    // Reset first, so that a target pass after this point can schedule a new settling.
    m_targetsUpdatePending = false;
    const bool active = std::any_of(m_targets.begin(), m_targets.end(), [](const auto& target) { return target->isActive(); });
    if (active != m_active) {
        ZLLogf(ZLLogLevelDebug, "Active: %d [%@]\n", int(active), description());
        m_active = active;
        // The delegate is looked up under the lock but called after it is released, so it may call
        // back into the mapper. It is given no state and has to ask isActive() for the present
        // one.
        m_lock.executeAfterUnlock([weak = weak_from_this()] {
            auto mapper = weak.lock();
            if (!mapper)
                return;
            if (auto delegate = mapper->m_lock.execobj([&] { return mapper->m_delegate.lock(); }))
                delegate->sourceMapperDidUpdate(*mapper);
        });
    }
    // Two targets with signatures x and y give "A:x,y" when at least one is active and "x,y"
    // otherwise; without targets the text is empty.
    std::string signature = active ? "A:" : "";
    for (size_t i = 0; i < m_targets.size(); ++i) {
        if (i)
            signature += ",";
        signature += m_targets[i]->signature();
    }
    // The nodes depend on the signature alone: while it stays the same no node pass is queued.
    if (signature == m_signature)
        return;
    m_signature = std::move(signature);
    // Without a runner the new signature is still stored; startRunning() later makes the nodes
    // from m_targets itself.
    if (m_sessionRunner) {
        // The targets are copied into the block because the runner's queue reads them without
        // m_lock, while later passes may replace m_targets.
        m_sessionRunner->queue()->dispatchAsyncImmed([weak = weak_from_this(), targets = m_targets] {
            if (auto mapper = weak.lock())
                mapper->nodePass(targets);
        });
    }
}

void HDXSourceMapper::startMonitoring()
{
    auto self = weak_from_this();
    m_lock.execute([&] {
        m_processManager = processManager();
        auto deviceNotifier = std::make_shared<HDXDeviceNotifierBlock>();
        *deviceNotifier = [self, identity = std::weak_ptr<const HDXDeviceNotifierBlock>(deviceNotifier)](
                              const HDXDeviceSet&, const HDXDeviceSet&, const HDXDeviceSet&) {
            if (auto mapper = self.lock())
                mapper->onDevicesChanged(identity);
        };
        auto processNotifier = std::make_shared<HDXProcessManager::NotifierBlock>();
        *processNotifier = [self, identity = std::weak_ptr<const HDXProcessManager::NotifierBlock>(processNotifier)](
                               const HDXProcessSet&, const HDXProcessSet&, const HDXProcessSet&) {
            if (auto mapper = self.lock())
                mapper->onProcessesChanged(identity);
        };
        // Stored before the blocks are registered, so that a notification arriving right away
        // already passes the identity check.
        m_deviceNotifier = deviceNotifier;
        m_processNotifier = processNotifier;
        HDXDeviceManager::sharedDeviceManager()->addDeviceNotifier(nullptr, m_deviceNotifier);
        m_processManager->addProcessNotifier(nullptr, m_processNotifier);
        // No process pass is made here: selections and on-demand devices go by what
        // m_processSourceMap holds until a process notification or update() refills it.
        if (auto capture = m_capture.lock()) {
            const auto sources = capture->sources();
            devicePass(sources);
            targetPass(sources, capture->channelCount());
        }
        m_wakeObserver = platform::system::workspaceNotificationCenter().addObserver(
            std::string(platform::system::kWorkspaceDidWakeNotification), nullptr, nullptr, [self](const auto&) {
                if (auto mapper = self.lock())
                    mapper->onWake();
            });
    });
}

void HDXSourceMapper::stopMonitoring()
{
    std::shared_ptr<platform::observation::NotificationCenter::Observer> wake;
    // Taken out under the lock but removed from the notification center without it, because the
    // observer's block leads to onWake(), which takes the same lock.
    m_lock.execute([&] { wake = std::move(m_wakeObserver); });
    if (wake)
        platform::system::workspaceNotificationCenter().removeObserver(wake);
    m_lock.execute([&] {
        if (m_deviceNotifier) {
            if (auto manager = HDXDeviceManager::existingDeviceManager())
                manager->removeDeviceNotifier(m_deviceNotifier);
        }
        if (m_processNotifier && m_processManager)
            m_processManager->removeProcessNotifier(m_processNotifier);
        m_deviceNotifier = nullptr;
        m_processNotifier = nullptr;
        // Once the capture is gone the results are left as they are, and just the notifiers have
        // been withdrawn.
        if (m_capture.expired())
            return;
        // Set directly, without settling: the delegate is not told and no node pass is queued.
        // Existing nodes stay until the next node pass or stopRunning().
        m_deviceSourceMap.clear();
        m_deviceOnDemandMap.clear();
        m_processSourceMap = {};
        m_targets.clear();
        m_active = false;
        m_signature.clear();
    });
}

void HDXSourceMapper::onDevicesChanged(const std::weak_ptr<const HDXDeviceNotifierBlock>& notifier)
{
    m_lock.execute([&] {
        auto capture = m_capture.lock();
        // Ignores calls that arrive after stopMonitoring() or from the block of an earlier
        // startMonitoring().
        if (!capture || !m_deviceNotifier || m_deviceNotifier != notifier.lock())
            return;
        const auto sources = capture->sources();
        // The process selections of the last process pass are reused here.
        devicePass(sources);
        targetPass(sources, capture->channelCount());
    });
}

void HDXSourceMapper::onProcessesChanged(const std::weak_ptr<const HDXProcessManager::NotifierBlock>& notifier)
{
    m_lock.execute([&] {
        auto capture = m_capture.lock();
        if (!capture || !m_processNotifier || m_processNotifier != notifier.lock())
            return;
        const auto sources = capture->sources();
        processPass(sources);
        // The device map is reused, but the targets must be made again: they carry the selections,
        // and an on-demand device may have come into or gone out of use.
        targetPass(sources, capture->channelCount());
    });
}

void HDXSourceMapper::onWake()
{
    auto runner = m_lock.execobj([&] { return m_sessionRunner; });
    if (!runner)
        return;
    // m_targetNodeMap belongs to the runner's queue, so the taps are updated there and not on the
    // notifying thread.
    runner->queue()->dispatchAsync([weak = weak_from_this()] {
        auto mapper = weak.lock();
        // stopRunning() may have come between queueing and running this block.
        if (!mapper || !mapper->m_lock.execobj([&] { return mapper->m_sessionRunner != nullptr; }))
            return;
        for (const auto& [target, node] : mapper->m_targetNodeMap) {
            // Each tap is given the target it already has, to set it up again after sleep; nodes
            // that are not taps are left alone.
            if (auto tap = std::dynamic_pointer_cast<HDXCATapNode>(node))
                tap->updateWithTarget(tap->target());
        }
    });
}

void HDXSourceMapper::startRunning(const std::shared_ptr<HDXCaptureRunnerLink>& runner)
{
    platform::check(runner && runner->queue()->isDispatchedOnCurrentThread(), "a source mapper starts running on its runner's queue");
    // The runner is set and the targets are read in one hold of the lock, so no change is lost:
    // one settled earlier is in the copy, one settled later is queued to this runner.
    const auto targets = m_lock.execobj([&] {
        platform::check(m_sessionRunner == nullptr, "a source mapper runs on one session runner at a time");
        m_sessionRunner = runner;
        return m_targets;
    });
    nodePass(targets);
}

void HDXSourceMapper::stopRunning()
{
    auto runner = m_lock.execobj([&] { return m_sessionRunner; });
    platform::check(runner && runner->queue()->isDispatchedOnCurrentThread(), "a running source mapper stops on its runner's queue");
    // Without targets, every node is removed. This must come before m_sessionRunner is cleared,
    // because nodePass() does nothing without a runner; node passes still queued afterwards end
    // there for the same reason.
    nodePass({});
    m_nodeFeeds.clear();
    m_lock.execute([&] { m_sessionRunner = nullptr; });
}

std::vector<std::pair<HDXCaptureTargetPtr, HDXDeviceNodePtr>> HDXSourceMapper::nodes() const
{
    return m_targetNodeMap;
}

// The raised gain needs all three conditions: an input device, the built-in microphone and a
// FaceTime target. A sample of 0.01 then becomes 0.2.
float HDXSourceMapper::gainForTarget(const HDXCaptureTarget& target)
{
    return target.device()->isInput() && target.device()->isBuiltInMicrophone() && target.isFaceTime() ? kFaceTimeMicrophoneGain : 1.0f;
}

// Several source channels may feed one capture channel, which is listed once: destinations 2, 1, 2
// give {1, 2}.
std::vector<uint32_t> HDXSourceMapper::channelsForNode(const HDXDeviceNode& node)
{
    const auto graph = HDXChannelGraph::initWithDevice(*node.device(), node.channelCount(), node.channelMappings(), node.isInput());
    std::vector<uint32_t> channels;
    graph->iterate([&](uint32_t, uint32_t destination, float) { channels.push_back(destination); });
    std::sort(channels.begin(), channels.end());
    channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
    return channels;
}

// A new vector is published each time instead of changing the old one, which the IO thread may be
// reading.
void HDXSourceMapper::publishChannels(const HDXDeviceNodePtr& node)
{
    auto feed = m_nodeFeeds.find(node.get());
    if (feed != m_nodeFeeds.end())
        feed->second->channels.setObjectReference(std::make_shared<std::vector<uint32_t>>(channelsForNode(*node)));
}

void HDXSourceMapper::setNodeMappings(const HDXDeviceNodePtr& node, const std::vector<HDXChannelMappingPtr>& mappings)
{
    // The node must have its new mappings first, because channelsForNode() reads them back from
    // the node.
    node->updateChannelMappings(mappings);
    publishChannels(node);
}

// Returns null if the node cannot be made, which includes an output device while taps are not
// available.
HDXDeviceNodePtr HDXSourceMapper::createNode(const HDXCaptureTargetPtr& target, uint32_t channelCount)
{
    auto feed = std::make_shared<NodeFeed>();
    // The IO block owns the feed and is handed to the node, so the feed refers to the node, the
    // mapper and the capture weakly to avoid ownership cycles.
    feed->mapper = weak_from_this();
    feed->capture = m_capture;
    feed->gain = gainForTarget(*target);
    HDXDeviceNodeIOBlock ioblock = [feed](uint64_t cycle, HDXBuffer& buffer) { feed->perform(cycle, buffer); };
    HDXDeviceNodePtr node;
    if (target->device()->isInput())
        node = HDXDeviceNode::initWithDevice(target->device(), channelCount, target->channelMappings(), std::move(ioblock));
    else if (HDXCATapNode::isAvailable())
        node = HDXCATapNode::initWithTarget(target, channelCount, std::move(ioblock));
    if (!node)
        return nullptr;
    // The node exists only now; a cycle performed before this finds no node and is dropped.
    feed->node = node;
    // The key is a plain pointer that does not keep the node alive, so the entry has to be erased
    // when the node is removed.
    m_nodeFeeds[node.get()] = feed;
    publishChannels(node);
    return node;
}

// Compares the wanted targets with the node table by isEqual(), reuses taps where it can, adds and
// removes the remaining nodes, and last refreshes kept nodes whose target changed in detail.
void HDXSourceMapper::nodePass(const std::vector<HDXCaptureTargetPtr>& targets)
{
    auto runner = m_lock.execobj([&] { return m_sessionRunner; });
    if (!runner)
        return;
    auto contains = [](const std::vector<HDXCaptureTargetPtr>& list, const HDXCaptureTarget& target) {
        return std::any_of(list.begin(), list.end(), [&](const auto& other) { return other->isEqual(target); });
    };
    std::vector<std::pair<HDXCaptureTargetPtr, HDXDeviceNodePtr>> removed;
    for (auto entry = m_targetNodeMap.begin(); entry != m_targetNodeMap.end();) {
        if (contains(targets, *entry->first)) {
            ++entry;
            continue;
        }
        removed.push_back(std::move(*entry));
        entry = m_targetNodeMap.erase(entry);
    }
    std::vector<HDXCaptureTargetPtr> added;
    for (const auto& target : targets) {
        if (!std::any_of(m_targetNodeMap.begin(), m_targetNodeMap.end(), [&](const auto& entry) { return entry.first->isEqual(*target); }))
            added.push_back(target);
    }

    // A tap whose selection of processes changed is given its new target, not rebuilt.
    for (auto target = added.begin(); target != added.end();) {
        // A tap can be carried over if the device signature and the exclusive flag are the same;
        // then the node stays in the runner and keeps its feed.
        auto reusable = std::find_if(removed.begin(), removed.end(), [&](const auto& entry) {
            return entry.first->deviceSignature() == (*target)->deviceSignature() && entry.first->isExclusive() == (*target)->isExclusive()
                && entry.second->isTap();
        });
        if (reusable == removed.end()) {
            ++target;
            continue;
        }
        // The node and the mapping comparison are taken before the erase, which makes `reusable`
        // invalid. Leaving `removed` is what saves the node from being taken out of the runner
        // below.
        auto node = reusable->second;
        const bool remap = reusable->first->channelMappingSignature() != (*target)->channelMappingSignature();
        removed.erase(reusable);
        m_targetNodeMap.emplace_back(*target, node);
        if (remap)
            setNodeMappings(node, (*target)->channelMappings());
        if (auto tap = std::dynamic_pointer_cast<HDXCATapNode>(node))
            tap->updateWithTarget(*target);
        target = added.erase(target);
    }

    // The runner is stopped just when nodes come or go; retargeting a tap or changing mappings
    // does not interrupt it.
    if (!removed.empty() || !added.empty()) {
        const uint32_t channelCount = [&] {
            auto capture = m_capture.lock();
            return capture ? capture->channelCount() : 0u;
        }();
        // The block uses locals by reference and the check below relies on its result, so it has
        // to be finished when stopDispatchStart() returns.
        runner->stopDispatchStart([&] {
            for (const auto& [target, node] : removed) {
                m_nodeFeeds.erase(node.get());
                runner->removeDeviceNode(node);
            }
            for (const auto& target : added) {
                auto node = createNode(target, channelCount);
                if (!node) {
                    ZLLogf(ZLLogLevelError, "Failed to create node for target %@ [%@]\n", target->description(), description());
                    // The target stays out of the node table, so the next node pass counts it as
                    // added and tries again.
                    continue;
                }
                m_targetNodeMap.emplace_back(target, node);
                runner->addDeviceNode(node);
            }
        });
    }

    // Equal targets can still differ in mappings or processes, which shows in their signatures.
    // Entries just added or reused already hold the wanted target and are skipped.
    for (auto& entry : m_targetNodeMap) {
        auto current = std::find_if(targets.begin(), targets.end(), [&](const auto& target) { return target->isEqual(*entry.first); });
        platform::check(current != targets.end(), "every node the mapper keeps serves one of its targets");
        if (entry.first->signature() == (*current)->signature())
            continue;
        // The entry takes the new target even if the node needs no change, so that the next pass
        // compares with the current signatures.
        auto previous = std::exchange(entry.first, *current);
        if (previous->channelMappingSignature() != entry.first->channelMappingSignature())
            setNodeMappings(entry.second, entry.first->channelMappings());
        if (entry.second->isTap() && previous->tapSignature() != entry.first->tapSignature())
            if (auto tap = std::dynamic_pointer_cast<HDXCATapNode>(entry.second))
                tap->updateWithTarget(entry.first);
    }
}
