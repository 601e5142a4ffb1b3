// TNGraphController: the update of one controller's graph: describe, compare, then keep, update in place, or create with the daemon.
#include "TNGraphController.h"

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice.h"
#include "HDXError.h"
#include "KSAudiodClient.h"
#include "TNAudio.h"
#include "TNDeviceModelSource.h"
#include "TNEffectModel.h"
#include "TNGraphAssembly.h"
#include "TNGraphConfigFingerprint.h"
#include "TNGraphControlDebug.h"
#include "TNGraphIdentifiers.h"
#include "TNModelSource.h"
#include "TNModelSourceEffectNodes.h"
#include "TNModelSourceSharedGraphs.h"
#include "TNModelSourceTopology.h"
#include "TNOutputGroup.h"
#include "WLAudioUnitNode.h"
#include "WLGraph.h"
#include "WLIONodes.h"
#include "WLRemoteGraph.h"
#include "platform/Dispatch/Thread.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

platform::Error noGraphUIDError()
{
    return platform::Error {"TNGraphControllerError", 0, "noGraphUID"};
}

std::string orNil(const std::optional<std::string>& text)
{
    return text ? *text : "nil";
}

} // namespace

// Both the domain and the exact message must match. registerGraph() relies on this to tell a
// leftover graph, which it may delete and replace, from other refusals.
bool TNGraphController::isDuplicateGraphUIDError(const platform::Error& error)
{
    return error.domain == HDXErrorDomain && error.message == "UID already exists";
}

// A graph that hosts keep-alive audio units must not wait for demand; the others may.
bool TNGraphController::desiredGraphOnDemand() const
{
    return !hostsKeepAliveAudioUnitsWithDevice(*m_model, m_device, m_isSharedGraph);
}

// A shared graph, or a missing device, gets meter targets only; the other two keys stay empty.
StateKeys TNGraphController::makeStateKeys(const std::shared_ptr<HDXDevice>& graphDevice) const
{
    StateKeys keys {TNMeterTargets(*m_model, graphDevice), std::nullopt, std::nullopt};
    if (m_isSharedGraph || !graphDevice)
        return keys;
    keys.sourceActiveAddress = TNMeterAddress::sourceActiveMeter(*m_model, *graphDevice);
    // The player sits in the graph of the controller's own device, placeholder or not.
    keys.passthroughPlayerUID = nodeIDWithDevice(*m_model, *m_device, "passthroughPlayer", "");
    return keys;
}

// Works out format, workgroup and uid, hands the description to applyGraph(), and refreshes the
// node tables only if that succeeded. A device that cannot be resolved, or a helper that cannot be
// synced, ends the update before any member is changed.
platform::Result<void> TNGraphController::updateWithModel(TNModelSource& source, double smoothing)
{
    const std::shared_ptr<HDXDevice> host = m_isSharedGraph ? sharedGraphHostDevice(source) : m_device;
    const std::shared_ptr<HDXDevice> resolvedDevice = resolved(host);
    if (!resolvedDevice)
        return hdx_errorWithString("device not found");
    const TNGraphAssembly& assembly = TNGraphAssembly::current();
    const uint32_t frames = TNAudio::shared()->frames();

    double rate = 0;
    uint32_t channels = 0;
    if (m_isSharedGraph) {
        rate = graphSampleRateFor(source, resolvedDevice);
        channels = graphChannelCountFor(source, resolvedDevice);
        m_workgroupDevice = m_device;
        // The shared workgroup is asked for with frame count and rate. If the answer differs from
        // the one the graph was registered with, applyGraph() recreates the graph.
        m_workgroupUID = assembly.workgroupIdentifier(m_workgroupDevice, std::pair(frames, rate));
    } else {
        rate = resolvedDevice->sampleRate();
        const int64_t layout = static_cast<int64_t>(resolvedDevice->preferredChannelsForCurrentLayout().size());
        if (proxyPlayerRequest()) {
            // The helper must listen before the graph sends to it; nothing of the controller has changed yet.
            if (auto synced = syncProxyPlayers(proxyPlayerRequests(), [] { updateWithImmediately(false); }); !synced)
                return synced.error();
        }
        // The device's own rate and layout may lie outside what a graph takes, so both are
        // adjusted before they enter the config and its fingerprint.
        rate = clampedGraphSampleRate(rate);
        channels = normalizedGraphChannelCount(layout);
        m_workgroupDevice = workgroupDeviceFor(source, m_device);
        // A graph feeding a helper runs without a workgroup, which puts it on the path in
        // applyGraph() that stops it for a new frame count.
        if (proxyPlayerRequest())
            m_workgroupUID.reset();
        else
            m_workgroupUID = assembly.workgroupIdentifier(m_workgroupDevice, std::nullopt);
    }

    const std::string uid = m_isSharedGraph ? sharedGraphUIDFor(*m_model) : graphUIDFor(*m_device, *m_model);
    // The system output source plays only on the current system output; elsewhere its graph is empty, not absent.
    // (The system output source is the one source of its class; asking by class makes none on this queue.)
    const bool empty = !m_isSharedGraph && dynamic_cast<TNOutputDeviceModelSource*>(m_model.get()) && !isDefaultTN(resolvedDevice);
    const WLGraphConfig config(frames, rate, channels, uid, [&]() -> WLGraphComponent {
        if (empty)
            return WLGraphComponent();
        return assembly.graphComponent(source, resolvedDevice, m_isSharedGraph, smoothing).value_or(WLGraphComponent());
    });
    const TNGraphConfigFingerprint fingerprint(config);
    const bool onDemand = desiredGraphOnDemand();
    // The description is passed as a function, so an unchanged, connected graph is recognised by
    // its fingerprint without building the dictionary. The references it captures are good because
    // applyGraph() calls it before returning.
    if (auto applied = applyGraph([&] { return fingerprint.graphDescription(config, onDemand); }, fingerprint.fingerprint); !applied)
        return applied;

    m_needsFullStatePass = true;
    refreshNodeTables(source, resolvedDevice);
    // Output groups on the system output count its effects in their latency.
    if (!m_isSharedGraph && dynamic_cast<TNOutputDeviceModelSource*>(m_model.get()))
        TNOutputGroup::systemOutputEffectsChanged().send(platform::combine::Void());
    return {};
}

// The tables are filled aside and swapped in as a whole. Without a graph only the state keys are
// set, so nodes of an earlier graph do not linger.
void TNGraphController::refreshNodeTables(TNModelSource& source, const std::shared_ptr<HDXDevice>& resolvedDevice)
{
    NodeTables tables;
    tables.stateKeys = makeStateKeys(resolvedDevice);
    if (m_graph) {
        const StateKeys& keys = *tables.stateKeys;
        auto addMeter = [&](const TNMeterAddress& address) {
            // A node that is absent or of another type leaves its address out of the table, rather
            // than in it with a null meter.
            if (auto meter = std::dynamic_pointer_cast<WLLevelMeterNode>(m_graph->nodeForUID(address.nodeUID)))
                tables.meterNodes[address] = std::move(meter);
        };
        if (m_isSharedGraph) {
            if (sharedGraphPlaysOutput(source))
                addMeter(keys.meterTargets.graph);
        } else {
            const std::string sourceUID = nodeIDWithDevice(source, *resolvedDevice, "source", "");
            if (auto node = std::dynamic_pointer_cast<WLSourceNode>(m_graph->nodeForUID(sourceUID))) {
                // The table is keyed by the controller's own source object.
                tables.sourceNodes[m_model].insert(std::move(node));
            }
            addMeter(keys.meterTargets.graph);
            if (keys.sourceActiveAddress)
                addMeter(*keys.sourceActiveAddress);
        }
        // Deferred effects are loaded only on the main thread. A refresh on any other thread works
        // with the effects loaded so far.
        if (platform::dispatch::isMainThread() && source.hasDeferredEffects())
            source.loadDeferredEffects();
        for (const auto& effect : source.loadedEffects()) {
            if (!std::dynamic_pointer_cast<TNAudioUnitEffectModel>(effect))
                continue;
            // Shared and device graphs name the node of the same effect differently, so the lookup
            // must follow the kind of graph.
            const std::string nodeUID = m_isSharedGraph ? sharedEffectNodeIDWithEffect(source, *effect, *resolvedDevice)
                                                        : effectNodeIDWithEffect(source, *effect, *resolvedDevice);
            if (auto node = std::dynamic_pointer_cast<WLAudioUnitNode>(m_graph->nodeForUID(nodeUID)))
                tables.effectNodes[effect].insert(std::move(node));
        }
    }
    replaceNodeTables(std::move(tables));
}

// Takes a finished description and goes through the same comparison, but leaves the node tables as
// they are.
platform::Result<void> TNGraphController::updateGraphWithConfig(const Dictionary& description, const std::string& fingerprint)
{
    return applyGraph([&] { return description; }, fingerprint);
}

// Ends in one of three ways: an unchanged graph is kept, one with the same uid is updated in
// place, and anything else is created anew. The fingerprint is recorded only after success, so a
// failed attempt is not mistaken for an applied one.
platform::Result<void> TNGraphController::applyGraph(const std::function<Dictionary()>& description, const std::string& fingerprint)
{
    const TNGraphAssembly& assembly = TNGraphAssembly::current();
    // The workgroup is handed over only when a graph is created, so a different one cannot be
    // patched in and the graph has to go.
    if (m_remoteGraph && m_remoteGraph->workgroup() != m_workgroupUID) {
        graphControlDebugLog([&] {
            return "workgroup changed " + orNil(m_remoteGraph->workgroup()) + " -> " + orNil(m_workgroupUID) +
                ", recreating graph [" + this->description() + "]";
        });
        stopAndDeleteGraph();
    }

    const bool connected = m_graph && m_remoteGraph && m_remoteGraph->isConnected();
    // The fingerprint alone is not enough: a graph that lost its connection is rebuilt even when
    // its description has not changed.
    if (connected && m_lastAppliedGraphFingerprint == fingerprint) {
        assembly.applyGraphPolicies(*this, *m_remoteGraph, false);
        makeGraphRun();
        return {};
    }

    const Dictionary built = description();
    const Value* uidValue = built.find(WLGraphUIDKey);
    // A description without a text uid is refused before the present graph is touched by the steps
    // below.
    if (!uidValue || !uidValue->string())
        return noGraphUIDError();
    const std::string uid = *uidValue->string();

    if (connected) {
        if (m_graph->uid() == uid) {
            if (!m_workgroupUID) {
                // Without a workgroup the daemon cannot take a new frame count while the graph runs.
                const Value* newFrames = built.find(WLGraphFrameCountKey);
                const auto newCount = newFrames && newFrames->number() ? newFrames->intValue() : std::nullopt;
                // If the new description has no numeric frame count, the graph is left running.
                if (newCount) {
                    const Dictionary current = m_graph->config();
                    const Value* oldFrames = current.find(WLGraphFrameCountKey);
                    const auto oldCount = oldFrames && oldFrames->number() ? oldFrames->intValue() : std::nullopt;
                    // Going from 512 to 1024 frames stops the graph here, and makeGraphRun()
                    // starts it again after the daemon has accepted the update. An unknown old
                    // count also differs, and stops it too.
                    if (oldCount != newCount)
                        m_graph->stop();
                }
            }
            // The local graph changes first, because the daemon is then sent the remote graph
            // built around it.
            if (auto local = m_graph->updateFromConfig(Value(built)); !local)
                return local;
            // Recorded only once the daemon holds it: after a refusal the next pass finds the change and sends it again.
            if (auto sent = daemonClient()->updateGraph(m_remoteGraph.get()); !sent)
                return sent;
            m_lastAppliedGraphFingerprint = fingerprint;
            assembly.applyGraphPolicies(*this, *m_remoteGraph, false);
            makeGraphRun();
            return {};
        }
        graphControlDebugLog([&] {
            return "graph uid changed " + m_graph->uid() + " -> " + uid + ", recreating graph [" + this->description() + "]";
        });
    }
    return createGraph(built, uid, fingerprint);
}

// The new graph stays in local variables until it is registered and connected. On failure the
// members are not set, so a later pass comes back here and tries again.
platform::Result<void> TNGraphController::createGraph(const Dictionary& description, const std::string& uid, const std::string& fingerprint)
{
    graphControlDebugLog([&] { return "creating graph " + uid + " [" + this->description() + "]"; });
    // Both the controller's own graph and any other controller's graph with this uid must be gone
    // before registration, or the daemon would refuse the uid as a duplicate.
    stopAndDeleteGraph();
    retireControllersMatchingGraphUID(uid, this);

    auto made = WLGraph::createFromConfig(Value(description));
    if (!made)
        return made.error();
    std::shared_ptr<WLGraph> graph = *made;
    graph->setMeteringEnabled(true);
    auto remote = WLRemoteGraph::initWithGraph(graph);
    if (!remote)
        return noGraphUIDError();
    remote->setManaged(false);
    // On-demand mode, workgroup and player reference are all set before registration.
    remote->graph()->setOnDemand(desiredGraphOnDemand());
    if (m_workgroupUID) {
        const Value workgroup(*m_workgroupUID);
        remote->setWorkgroup(&workgroup);
    }
    if (auto reference = TNGraphAssembly::current().workgroupPlayerReference(*this, graph->nodes())) {
        const Value text(*reference);
        remote->setWorkgroupPlayerReference(&text);
    }

    const std::shared_ptr<KSAudiodClient> client = daemonClient();
    remote->setClient(client);
    auto registered = registerGraph(*client, *remote, uid);
    // Starts as the registration result and is replaced by the connection result only if
    // registration succeeded. The two together tell the cleanup how far things got.
    platform::Result<void> linked = registered;
    if (registered)
        linked = remote->connect();
    if (!linked) {
        graph->stop();
        remote->disconnect();
        // Only a graph the daemon accepted needs deleting there. The outcome is ignored, since the
        // caller should get the error that caused the cleanup.
        if (registered)
            (void)client->deleteGraph(&uid);
        return linked;
    }
    // From here the controller owns the graph, and makeGraphRun() needs both members in place.
    m_remoteGraph = std::move(remote);
    m_graph = std::move(graph);
    m_lastAppliedGraphFingerprint = fingerprint;
    makeGraphRun();
    graphControlDebugLog([&] { return "graph created " + *m_remoteGraph->uid() + " [" + this->description() + "]"; });
    return {};
}

// Tries at most twice. Errors other than a duplicate uid are returned untouched, and so is a
// second refusal after the delete.
platform::Result<void> TNGraphController::registerGraph(KSAudiodClient& client, const WLRemoteGraph& remote, const std::string& uid)
{
    auto created = client.createGraph(&remote);
    if (created || !isDuplicateGraphUIDError(created.error()))
        return created;
    // A graph of this uid that nobody here holds: left by an earlier run of this controller, or by one the daemon outlived.
    graphControlDebugLog([&] { return "deleting existing graph " + uid + " after duplicate UID [" + description() + "]"; });
    (void)client.deleteGraph(&uid);
    return client.createGraph(&remote);
}

void TNGraphController::makeGraphRun()
{
    if (!m_graph || m_graph->isRunning())
        return;
    // An on-demand graph that the remote side already counts as started is not started again here.
    if (m_remoteGraph && m_remoteGraph->graph() && m_remoteGraph->graph()->isOnDemand() && m_remoteGraph->isStarted())
        return;
    (void)m_graph->start();
}
