/*
 * Holds applications on outputs where they have no graph of their own, with one holder graph per
 * device. The controller's holder pass works out which applications belong to each connected
 * output, stops the holders that are no longer wanted and calls update on the rest. From a fresh
 * config and its fingerprint, update decides whether to leave the graph alone, change it in place
 * or have create replace it. The holders stay in a static table between passes, and destroying one
 * stops its graph.
 */
#include "TNHolderGraph.h"

#include <algorithm>

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioHardwareProperties.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "HDXError.h"
#include "KSAudiodClient.h"
#include "MWApplicationReference+TNAudio.h"
#include "TNAppModelSource.h"
#include "TNAudio.h"
#include "TNGraphConfigFingerprint.h"
#include "TNGraphControlDebug.h"
#include "TNGraphController.h"
#include "TNGraphIdentifiers.h"
#include "TNModelSourceDevices.h"
#include "TNModelSourceTopology.h"
#include "WLGraph.h"
#include "WLIONodes.h"
#include "WLRemoteGraph.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

TNHolderGraph::TNHolderGraph(std::shared_ptr<HDXDevice> device)
    : m_device(std::move(device))
{
}

TNHolderGraph::~TNHolderGraph()
{
    stop();
}

TNHolderGraph::Table& TNHolderGraph::holderGraphs()
{
    // Never destroyed: the update queue may still hold graphs at the process's exit.
    static auto* table = new Table();
    return *table;
}

void TNHolderGraph::stop()
{
    TNGraphController::stopAndDeleteInDaemon(m_graph, m_remoteGraph, m_lastAppliedFingerprint);
}

platform::Result<void> TNHolderGraph::update(const std::vector<std::shared_ptr<TNAppModelSource>>& applications)
{
    const std::shared_ptr<HDXDevice> device = resolved(m_device);
    if (!device)
        return hdx_errorWithString("device not found");
    const uint32_t channels =
        TNGraphController::normalizedGraphChannelCount(static_cast<int64_t>(device->preferredChannelsForCurrentLayout().size()));
    const uint32_t frames = TNAudio::shared()->frames();
    const double rate = TNGraphController::clampedGraphSampleRate(device->sampleRate());
    // The uid comes from m_device while rate and channels come from the resolved device, so
    // resolving to a different object does not by itself rename the graph.
    const WLGraphConfig config(frames, rate, channels, holderGraphUIDFor(*m_device), [&] {
        // Side by side: each node holds its application and feeds nothing.
        std::vector<WLGraphComponent> holders;
        for (const auto& application : applications) {
            // An application that yields no node is left out, and the others are still held.
            if (auto node = holderSourceNodeWithDevice(*application, device, channels))
                holders.emplace_back(std::move(node));
        }
        return Group(std::move(holders));
    });
    const TNGraphConfigFingerprint fingerprint(config);

    // The uid contains the device's name and a hash of its reference, so a renamed device fails
    // this test and gets a new graph, as does a lost connection.
    const bool reusable = m_graph && m_remoteGraph && m_remoteGraph->isConnected() && m_graph->uid() == fingerprint.graphUID;
    if (reusable) {
        if (m_lastAppliedFingerprint == fingerprint.fingerprint)
            return {};
        // The local graph changes first because m_remoteGraph, which is sent next, was made from
        // it.
        if (auto local = m_graph->updateFromConfig(Value(fingerprint.graphDescription(config, true))); !local)
            return local;
        // Recorded only once the daemon holds it: after a refusal the next pass finds the change and sends it again.
        if (auto sent = TNGraphController::daemonClient()->updateGraph(m_remoteGraph.get()); !sent)
            return sent;
        m_lastAppliedFingerprint = fingerprint.fingerprint;
        return {};
    }
    return create(fingerprint.graphUID, fingerprint.fingerprint, fingerprint.graphDescription(config, true), applications.size());
}

platform::Result<void> TNHolderGraph::create(
    const std::string& uid, const std::string& fingerprint, const Dictionary& description, size_t applications)
{
    // The old graph goes first, since the new one often has the same uid and the daemon could
    // still hold it.
    stop();
    auto made = WLGraph::createFromConfig(Value(description));
    if (!made)
        return made.error();
    std::shared_ptr<WLGraph> graph = *made;
    auto remote = WLRemoteGraph::initWithGraph(graph);
    if (!remote)
        return hdx_errorWithString("UID not valid");
    remote->setManaged(false);
    graphControlDebugLog([&] { return "creating holder graph " + uid + " for " + std::to_string(applications) + " apps"; });

    const std::shared_ptr<KSAudiodClient> client = TNGraphController::daemonClient();
    remote->setClient(client);
    auto linked = client->createGraph(remote.get());
    if (!linked) {
        // Whatever holds the uid in the daemon is this process's own, left by an earlier holder.
        (void)client->deleteGraph(&uid);
        // One retry only; if it fails too, its error goes through the cleanup below to the caller.
        linked = client->createGraph(remote.get());
    }
    if (linked)
        linked = remote->connect();
    // Reached when either creating or connecting failed. The members are assigned only after this
    // block, so the failed graph is never recorded as the current one.
    if (!linked) {
        graph->stop();
        remote->disconnect();
        (void)client->deleteGraph(&uid);
        return linked;
    }
    (void)graph->start();
    m_graph = std::move(graph);
    m_remoteGraph = std::move(remote);
    // Lets the next update with an equal fingerprint return without contacting the daemon.
    m_lastAppliedFingerprint = fingerprint;
    return {};
}

// Works in two steps: first it fills wanted with the applications to hold on each device, then it
// brings the table of holders in line. When capture is not allowed, wanted stays empty and every
// holder is stopped.
void TNGraphController::runHolderGraphPass(const std::vector<std::shared_ptr<TNModelSource>>& sources, bool captureAllowed)
{
    std::map<std::shared_ptr<HDXDevice>, std::vector<std::shared_ptr<TNAppModelSource>>> wanted;
    if (captureAllowed) {
        const auto manager = HDXDeviceManager::sharedDeviceManager();
        const std::shared_ptr<HDXDevice> systemOutput = currentSystemOutput(*manager);
        const HDXDeviceSet parts = systemOutputParts(systemOutput);

        std::vector<std::shared_ptr<TNAppModelSource>> candidates;
        for (const auto& source : sources) {
            if (auto application = std::dynamic_pointer_cast<TNAppModelSource>(source))
                candidates.push_back(std::move(application));
        }
        // Sorting by uid makes the order of the nodes independent of the order of sources, so a
        // mere reordering does not look like a changed graph.
        std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a->uid() < b->uid(); });
        // An application heard on an output nobody lists is held nowhere.
        std::erase_if(candidates, [](const std::shared_ptr<TNAppModelSource>& application) {
            const auto processes = application->processes();
            return std::any_of(processes.begin(), processes.end(), [](const auto& process) { return process->playsOnUnlistedOutput(); });
        });

        for (const auto& output : manager->connectedDevices()) {
            if (output->isInput() || output->isHidden() || isExludedFromTap(*output) || isDummyDevice(*output))
                continue;
            // An output with a Bluetooth counterpart is held through that counterpart, and a USB
            // one without it is skipped. Two outputs can lead to the same device, which is why
            // wanted is checked for it below.
            std::shared_ptr<HDXDevice> device = airpodsMaxBTCounterpart(output);
            if (!device) {
                if (output->isAirPodsMaxUSB())
                    continue;
                device = output;
            }
            if (isStereoMixDownDevice(*device) || isStacked(*device) || parts.contains(device) || wanted.contains(device))
                continue;
            std::vector<std::shared_ptr<TNAppModelSource>> held;
            for (const auto& application : candidates) {
                // A controller for this pair means the application already has its own graph on
                // the device.
                if (controllers().contains(ControllerKey::forDevice(application, device)))
                    continue;
                if (device->isInput() || isStereoMixDownDevice(*device))
                    continue;
                MWApplicationReference& reference = *application->appRef();
                if (isSpecialSource(reference) || neverCapture(reference) || isCoreSpeechOrDictation(reference))
                    continue;
                if (!device->streamFormat().isMixable())
                    continue;
                if (hasMixDownCapture(*application))
                    continue;
                const auto processes = application->processes();
                const bool running = std::any_of(processes.begin(), processes.end(), [](const auto& process) { return process->isRunning(); });
                const bool hogging =
                    std::any_of(processes.begin(), processes.end(), [](const auto& process) { return process->hoggingDevice() != nullptr; });
                // One hogging process rules out the whole application, even while its other
                // processes run normally.
                if (!running || hogging)
                    continue;
                held.push_back(application);
            }
            // A device with nothing to hold gets no entry, and that absence is what ends its
            // holder below.
            if (!held.empty())
                wanted.emplace(device, std::move(held));
        }
    }

    auto& holders = TNHolderGraph::holderGraphs();
    std::erase_if(holders, [&](auto& entry) {
        if (wanted.contains(entry.first))
            return false;
        // Stopping explicitly ends the graph now, even if something else still shares ownership of
        // the holder.
        entry.second->stop();
        return true;
    });
    for (const auto& [device, applications] : wanted) {
        // Indexing adds an empty entry for a new device, filled in next. A holder whose update
        // fails stays in the table, so the next pass tries again if the device is still wanted.
        auto& holder = holders[device];
        if (!holder)
            holder = std::make_shared<TNHolderGraph>(device);
        if (auto updated = holder->update(applications); !updated)
            graphControlDebugLog([&, &device = device] { return "holder graph update error:" + updated.error().message + " [" + device->description() + "]"; });
    }
}
