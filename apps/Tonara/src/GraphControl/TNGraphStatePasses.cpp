// TNGraphController: the state passes: levels to the meters and the sources' tap activity, node errors and latencies to the effects, the pass-through offset corrected in place.
#include "TNGraphStatePasses.h"

#include <algorithm>
#include <cmath>

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice.h"
#include "TNAudioTapActivityTracker.h"
#include "TNDeviceModelSource.h"
#include "TNEffectModel.h"
#include "TNGraphController.h"
#include "TNMeter.h"
#include "TNMeterController.h"
#include "TNModelSource.h"
#include "TNModelSourceDevices.h"
#include "TNModelSourceLatency.h"
#include "TNModelSourceSharedGraphs.h"
#include "WLAudioUnitNode.h"
#include "WLGraph.h"
#include "WLIONodes.h"
#include "WLRemoteGraph.h"

namespace {

// Offsets closer than this are the same to the player.
constexpr double kSyncOffsetTolerance = 0.00005;

// Never destroyed: the graph's passes run on a queue that may still be at work while the process exits.
std::mutex& s_sinkMutex = *new std::mutex;
std::shared_ptr<TNStateMeterSink>& s_sink = *new std::shared_ptr<TNStateMeterSink>;  // Guarded by s_sinkMutex.

// Starts from the first level instead of zero, so a list of negative levels keeps its true
// maximum: {-20, -6} gives -6. An empty list gives 0.
template<typename T>
float loudest(const std::vector<T>& levels)
{
    float value = 0;
    for (size_t index = 0; index < levels.size(); ++index)
        value = index == 0 ? static_cast<float>(levels[index]) : std::max(value, static_cast<float>(levels[index]));
    return value;
}

bool isSystemOutputSource(const TNModelSource& source)
{
    return dynamic_cast<const TNOutputDeviceModelSource*>(&source) != nullptr;
}

} // namespace

void TNSetStateMeterSink(std::shared_ptr<TNStateMeterSink> sink)
{
    std::lock_guard lock(s_sinkMutex);
    s_sink = std::move(sink);
}

namespace {

// The process's meters.
class MeterControllerSink final : public TNStateMeterSink {
public:
    void beginDeliveryBatch() override { TNMeterController::shared().beginDeliveryBatch(); }
    void endDeliveryBatch() override { TNMeterController::shared().endDeliveryBatch(); }
    bool isMeteringWanted(const std::vector<TNMeterAddress>& addresses) override
    {
        return TNMeterController::shared().isMeteringWanted(addresses);
    }
    void deliverLevels(const TNStateLevels& levels, const TNMeterTargets& targets) override
    {
        TNMeterController::shared().deliverLevels(WLLevelMeterSnapshot{levels.clip, levels.peak, levels.rms}, targets);
    }
};

} // namespace

std::shared_ptr<TNStateMeterSink> TNStateMeterSinkInstalled()
{
    std::lock_guard lock(s_sinkMutex);
    if (s_sink)
        return s_sink;
    // Allocated once and never freed, for the same reason as the sink above.
    static const auto* meters = new std::shared_ptr<TNStateMeterSink>(std::make_shared<MeterControllerSink>());
    return *meters;
}

platform::Error TNGraphNodeError(const std::string& text)
{
    // Each byte is mixed in by xor and multiplication with unsigned wrap-around; masking the top
    // bit keeps the code between 0 and 2147483647. applyStateSnapshot compares this code to tell a
    // repeated report from a new one.
    uint32_t hash = 2166136261u;
    for (unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    return platform::Error{"WLNodeErrorDomain", static_cast<int64_t>(hash & 0x7fffffff), text};
}

std::optional<platform::Error> TNGraphNodeErrorOf(const WLNode& node)
{
    // A unit's own error goes before the node's reported one, and an empty text counts as no error
    // in either.
    if (const auto* unit = dynamic_cast<const WLAudioUnitNode*>(&node); unit && !unit->error().empty())
        return TNGraphNodeError(unit->error());
    if (const auto& reported = node.reportedError(); reported && !reported->empty())
        return TNGraphNodeError(*reported);
    return std::nullopt;
}

platform::combine::PassthroughSubject<platform::combine::Void> effectsLatencyChanged()
{
    static const platform::combine::PassthroughSubject<platform::combine::Void> signal;
    return signal;
}

// Picks the controllers first, then runs their passes inside one delivery batch. A meters request
// keeps just the controllers whose candidate addresses have a meter showing; a full request keeps
// them all, because errors and latencies matter without meters.
void TNGraphController::runStatePasses(StateUpdateRequest request)
{
    const auto sink = TNStateMeterSinkInstalled();
    // Strong references in a separate list keep the controllers alive and the loop below
    // independent of changes to controllers().
    std::vector<std::shared_ptr<TNGraphController>> kept;
    for (const auto& [key, controller] : controllers()) {
        if (request == StateUpdateRequest::meters) {
            const auto keys = controller->stateKeys();
            if (!keys || !sink || !sink->isMeteringWanted(keys->meterTargets.candidates))
                continue;
        }
        kept.push_back(controller);
    }
    // Begin and end go to the same sink object even if another one is installed during the passes.
    if (sink)
        sink->beginDeliveryBatch();
    for (const auto& controller : kept)
        controller->runStatePass(request);
    if (sink)
        sink->endDeliveryBatch();
}

// Fetches node state, delivers levels and marks tap activity; a full request then gathers errors,
// latencies and the pass-through offset into a snapshot that applyStateSnapshot handles on the
// main queue.
void TNGraphController::runStatePass(StateUpdateRequest request)
{
    if (!m_graph)
        return;
    const double now = mediaTime();
    // A graph without a connected remote never counts as unchanged, so its state is read on every
    // pass.
    const bool nothingNew = !m_needsFullStatePass && m_remoteGraph && m_remoteGraph->isConnected() && !m_remoteGraph->hasNewState();
    if (request == StateUpdateRequest::all) {
        // An unchanged graph is still read when 10 have passed on this clock since the last full
        // pass, or 1 since the last meter pass. After a full pass at 100, one at 105 returns and
        // one at 110 runs.
        if (nothingNew && now - m_lastFullStatePass < 10)
            return;
        m_needsFullStatePass = false;
        m_lastFullStatePass = now;
    } else {
        if (nothingNew && now - m_lastMeterStatePass < 1)
            return;
        // The two times are kept apart and m_needsFullStatePass stays set here, so meter passes
        // neither delay a full pass nor use up a request for one.
        m_lastMeterStatePass = now;
    }

    const SourceNodes sources = sourceNodes();
    const MeterNodes meters = meterNodes();
    const EffectNodes effects = effectNodes();
    const std::optional<StateKeys> keys = stateKeys();

    // An empty list selects the fetch of the whole graph below. That is the case for a full
    // request, and also for a meters request on a graph without meter nodes.
    std::vector<std::shared_ptr<WLNode>> fetched;
    if (request == StateUpdateRequest::meters) {
        for (const auto& [address, node] : meters)
            fetched.push_back(node);
    }
    // A refused fetch leaves the nodes' last state, read as it is.
    if (fetched.empty())
        (void)m_graph->updateState();
    else
        (void)m_graph->updateStateForNodes(fetched);

    if (keys) {
        const auto sink = TNStateMeterSinkInstalled();
        for (const auto& [address, node] : meters) {
            const TNStateLevels levels{loudest(node->clipLevels()), loudest(node->peakLevels()), loudest(node->rmsLevels())};
            if (address == keys->meterTargets.graph) {
                if (sink)
                    sink->deliverLevels(levels, keys->meterTargets);
                // Activity is marked whether or not a sink is there to take the levels.
                if (levels.peak > 0)
                    m_model->tapActivity()->setActive();
            }
            // A match here marks activity without delivering the node's levels to the meters.
            if (keys->sourceActiveAddress && address == *keys->sourceActiveAddress && levels.peak > 0)
                m_model->tapActivity()->setActive();
        }
    }
    if (request == StateUpdateRequest::meters)
        return;

    TNGraphStatePostprocessSnapshot snapshot;
    for (const auto& node : m_graph->nodes()) {
        const auto error = node ? TNGraphNodeErrorOf(*node) : std::nullopt;
        if (!error)
            continue;
        // An error is kept only if an effect owns the node; the snapshot has no place for errors
        // of other nodes.
        const auto owner = std::find_if(effects.begin(), effects.end(), [&](const auto& entry) { return entry.second.count(node) > 0; });
        if (owner != effects.end())
            snapshot.nodeErrors.emplace_back(owner->first, *error);
    }
    if (reportsEffectLatencies()) {
        for (const auto& [effect, nodes] : effects) {
            double latency = 0;
            // The largest latency among an effect's units counts, not their sum: 0.003 and 0.005
            // give 0.005. An effect without units reports 0, which also replaces an older value.
            for (const auto& unit : audioUnitNodes(std::vector<std::shared_ptr<WLNode>>(nodes.begin(), nodes.end())))
                latency = std::max(latency, unit->latency());
            snapshot.effectLatencies.emplace_back(effect, latency);
        }
    }
    if (keys && keys->passthroughPlayerUID) {
        if (const auto player = std::dynamic_pointer_cast<WLPlayerNode>(m_graph->nodeForUID(*keys->passthroughPlayerUID)))
            snapshot.passthroughPlayer = TNGraphStatePostprocessSnapshot::Passthrough{
                *keys->passthroughPlayerUID, player->player().syncOffset(), m_graph->frameCount()};
    }
    // The weak reference lets a controller go away while the block waits; the snapshot is then
    // dropped.
    platform::dispatch::Queue::main()->async([weak = weak_from_this(), snapshot = std::move(snapshot)] {
        if (auto controller = weak.lock())
            controller->applyStateSnapshot(snapshot);
    });
}

// Several graphs of one source can hold the same effects, so this limits which of them write the
// latency: a shared graph does; with mix-down capture, the graph on the stereo mix-down device; no
// per-device graph when the source needs a shared one; otherwise the graph on the effect host
// device.
bool TNGraphController::reportsEffectLatencies() const
{
    if (m_isSharedGraph)
        return true;
    if (hasMixDownCapture(*m_model))
        return m_device && isStereoMixDownDevice(*m_device);
    if (needsSharedGraph(*m_model))
        return false;
    const auto host = m_model->sharedEffectHostDevice();
    return host && host == m_device;
}

void TNGraphController::applyStateSnapshot(const TNGraphStatePostprocessSnapshot& snapshot)
{
    for (const auto& [effect, error] : snapshot.nodeErrors) {
        const auto& current = effect->nodeError();
        // Equal codes stand for the same report, so an effect is not told again on every pass.
        if (current && current->error().code == error.code)
            continue;
        effect->nodeErroredWithError(error);
    }
    bool changed = false;
    for (const auto& [effect, latency] : snapshot.effectLatencies) {
        if (!(effect->latency == latency)) {
            effect->latency = latency;
            changed = true;
        }
    }
    if (changed || isSystemOutputSource(*m_model))
        effectsLatencyChanged().send(platform::combine::Void{});
    if (const auto& player = snapshot.passthroughPlayer) {
        const double target = passthroughSyncOffsetFor(*m_model, m_device, player->graphFrameCount);
        // An offset of 0.01000 against a target of 0.01004 is left alone, while a target of
        // 0.01020 is corrected. The change itself goes back to the update queue.
        if (std::fabs(player->syncOffset - target) > kSyncOffsetTolerance) {
            updateQueue()->async([weak = weak_from_this(), uid = player->uid, from = player->syncOffset, target] {
                if (auto controller = weak.lock())
                    controller->applyPassthroughSyncOffset(uid, from, target);
            });
        }
    }
}

void TNGraphController::applyPassthroughSyncOffset(const std::string& uid, double from, double to)
{
    if (m_isSharedGraph || !m_graph)
        return;
    const auto node = std::dynamic_pointer_cast<WLPlayerNode>(m_graph->nodeForUID(uid));
    if (!node)
        return;
    // The offset may have changed while the block waited. It is written only if it still matches
    // what the snapshot saw and is not yet at the target, so a newer value is not overwritten with
    // an outdated one.
    const double current = node->player().syncOffset();
    if (std::fabs(current - from) > kSyncOffsetTolerance || std::fabs(current - to) <= kSyncOffsetTolerance)
        return;
    // This is a copy, so the new offset reaches the node only through setPlayer.
    HDXPlayer player = node->player();
    player.setSyncOffset(to);
    node->setPlayer(player);
}
