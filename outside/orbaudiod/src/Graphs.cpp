// Graphs: reading graph requests, the catalogue by UID, and the graphs running on the audio system.
#include "Graphs.h"
#include "AudioObjects.h"

#include "Archive.h"
#include "MeterLevels.h"
#include "VirtualDevices.h"

#include "HDXDeviceQueries.h"
#include "HDXDispatchQueue.h"
#include "HDXSessionRunner.h"
#include "WLAudioUnitNode.h"
#include "WLGraph.h"
#include "WLGraphConfig.h"
#include "WLIONodes.h"
#include "WLRemoteGraph.h"

#include "platform/CoreAudio/AudioHardware.h"
#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/HALPropertyStore.h"
#include "platform/CoreAudio/ObjectReference.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/JSON.h"

#include <algorithm>
#include <utility>

#include <unistd.h>

namespace foundation = platform::foundation;
namespace coreaudio = platform::coreaudio;
using foundation::Dictionary;
using foundation::Value;

namespace orbaudiod {

namespace {

constexpr const char* kClassKey = "class";
constexpr const char* kGraphKey = "graph";

// Whether the links of a description that read leave every node reachable in an order (no loop).
bool linksFormNoLoop(const WLGraphConfig& config)
{
    std::map<std::string, size_t> pending;
    std::map<std::string, std::vector<std::string>> after;
    for (const auto& node : config.nodes())
        pending[node.uid] = 0;
    for (const auto& link : config.links()) {
        ++pending[link.inputNodeUID];
        after[link.outputNodeUID].push_back(link.inputNodeUID);
    }
    std::vector<std::string> ready;
    for (const auto& [uid, count] : pending)
        if (count == 0)
            ready.push_back(uid);
    size_t ordered = 0;
    while (!ready.empty()) {
        const std::string next = ready.back();
        ready.pop_back();
        ++ordered;
        for (const std::string& following : after[next])
            if (--pending[following] == 0)
                ready.push_back(following);
    }
    return ordered == pending.size();
}

// The device a source names by UID, when the system lists it; 0 otherwise.
AudioObjectID namedDeviceOf(const HDXSource& source)
{
    auto uid = source.deviceReference().deviceUID();
    if (!uid || uid->empty())
        return 0;
    Value key(*uid);
    coreaudio::ObjectReference input = &key;
    AudioObjectID found = 0;
    AudioValueTranslation translation {&input, sizeof input, &found, sizeof found};
    UInt32 size = sizeof translation;
    const AudioObjectPropertyAddress address {kFourCC("duid"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    if (AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, &size, &translation) != 0)
        return 0;
    return found;
}

// Whether a process that a source node of `graph` captures plays now: a
// playing process its source names, or, for a source that leaves the named
// processes out, any playing process it does not name. A source that names
// a device the system lists captures only what plays there, so a graph of
// a device nobody plays to stays idle (and sends no state notices).
bool sourcesPlay(const WLGraph& graph)
{
    struct Playing {
        std::string identifier;
        std::vector<AudioObjectID> devices;
    };
    std::vector<Playing> playing;
    for (AudioObjectID process : objectsOf(kAudioObjectSystemObject, kFourCC("prs#"))) {
        UInt32 running = 0;
        UInt32 runningSize = sizeof running;
        const AudioObjectPropertyAddress output {kFourCC("piro"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
        if (AudioObjectGetPropertyData(process, &output, 0, nullptr, &runningSize, &running) != 0 || running == 0)
            continue;
        coreaudio::ObjectReference bundle = nullptr;
        UInt32 bundleSize = sizeof bundle;
        const AudioObjectPropertyAddress bundleID {kFourCC("pbid"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
        std::string identifier;
        if (AudioObjectGetPropertyData(process, &bundleID, 0, nullptr, &bundleSize, &bundle) == 0) {
            if (auto value = coreaudio::adoptObjectReference(&bundle); value && value->string())
                identifier = *value->string();
        }
        playing.push_back({identifier, objectsOf(process, kFourCC("pdv#"), kAudioObjectPropertyScopeOutput)});
    }
    for (const auto& node : graph.nodes()) {
        auto source = std::dynamic_pointer_cast<WLSourceNode>(node);
        if (!source)
            continue;
        std::vector<std::string> named;
        for (const std::string& reference : source->source().processReferences()) {
            auto read = foundation::JSON::read(reference);
            if (!read)
                continue;
            if (const Value* bundleID = read->find("bid"); bundleID && bundleID->string())
                named.push_back(*bundleID->string());
        }
        const bool leavesNamedOut = source->source().isExclusive();
        const AudioObjectID device = namedDeviceOf(source->source());
        for (const Playing& process : playing) {
            if (device && std::find(process.devices.begin(), process.devices.end(), device) == process.devices.end())
                continue;
            const bool isNamed = std::find(named.begin(), named.end(), process.identifier) != named.end();
            if (isNamed != leavesNamedOut)
                return true;
        }
    }
    return false;
}

// Whether a receiver node of `graph` is one that a sender in `fed` sends to.
bool receivesFrom(const WLGraph& graph, const std::set<std::string>& fed)
{
    for (const auto& node : graph.nodes())
        if (std::dynamic_pointer_cast<WLReceiverNode>(node) && fed.count(graph.addressOfReceiver(node->uid())))
            return true;
    return false;
}

// Where the sender nodes of `graph` send to.
void addSenderAddresses(const WLGraph& graph, std::set<std::string>& fed)
{
    for (const auto& node : graph.nodes())
        if (auto sender = std::dynamic_pointer_cast<WLSenderNode>(node))
            fed.insert(sender->address());
}

} // namespace

platform::Result<GraphRequest> readGraphRequest(const Dictionary& body)
{
    const Value* config = body.find("config");
    if (!config || !config->dictionary())
        return daemonError("config not valid");
    const Dictionary& archive = *config->dictionary();
    const Value* uid = archive.find("uid");
    if (!uid || !uid->string() || uid->string()->empty() || uid->string()->size() > WLGraphConfig::kMaxUIDLength)
        return daemonError("UID not valid");
    const Value* graphClass = archive.find(kClassKey);
    if (!graphClass || !graphClass->string() || *graphClass->string() != WLRemoteGraph::remoteClass().name) {
        // A graph configuration of another class is kept for its client, as sent, and not run.
        HDXGraphConfig base;
        if (!base.initWithArchive(config))
            return daemonError("config not valid");
        return GraphRequest {*uid->string(), archive, nullptr};
    }
    const Value* description = archive.find(kGraphKey);
    if (!description)
        return daemonError("config not valid");
    auto read = WLGraphConfig::fromDescription(*description);
    if (!read || read->uid() != std::optional<std::string>(*uid->string()) || !linksFormNoLoop(*read))
        return daemonError("config not valid");
    auto remote = std::make_shared<WLRemoteGraph>();
    if (!remote->initWithArchive(config))
        return daemonError("config not valid");
    return GraphRequest {*uid->string(), archive, std::move(remote)};
}

struct Graphs::Live {
    std::string uid;
    std::string workgroup;
    // The queue's.
    std::shared_ptr<WLGraph> graph;
    bool removed = false;
    std::atomic<bool> started {false};
    // The queue's: the description as its client sent it, and the virtual
    // devices whose players the running graph plays to in its place.
    Value sent;
    std::set<std::string> fanned;
    // The queue's: what the running form adds so that captures of the virtual devices hear the graphs' players.
    std::string feeds;
    // Guarded by Graphs::m_lock.
    std::vector<std::shared_ptr<WLNode>> nodes;
    std::map<std::string, std::string> errors;
    std::map<std::string, double> latencies;
    std::map<std::string, std::vector<float>> peaks;
};

Graphs::Graphs()
    : m_queue(HDXDispatchQueue::initWithName(std::string("orbaudiod.graphs")))
    , m_processID(int32_t(getpid()))
{
    WLRemoteGraph::registerClass();
}

void Graphs::watchPlaying()
{
    // Made with the first on-demand graph, in the audio system the daemon runs in by then.
    if (!m_watch)
        m_watch = std::make_unique<PlayingProcessesWatch>([this] {
            // Processes that start or end together tell one notice each: the looks they ask for while one waits are one.
            if (m_playingLookQueued.exchange(true))
                return;
            m_queue->dispatchAsync([this] {
                m_playingLookQueued = false;
                playingChangedAfterTheBurst();
            });
        });
}

Graphs::~Graphs()
{
    m_watch.reset();
    clear();
    // A queue's thread holds its queue until the queue is cancelled: without
    // this, every Graphs left a thread and its queue behind for good.
    std::vector<std::shared_ptr<HDXDispatchQueue>> queues;
    m_queue->dispatchSync([&] {
        for (const auto& [workgroup, runner] : m_runners)
            queues.push_back(runner->queue());
        m_runners.clear();
    });
    for (const auto& queue : queues)
        queue->cancel();
    m_queue->cancel();
}

void Graphs::settle() const
{
    m_queue->dispatchSync([] { });
}

void Graphs::handleRequest(std::function<void()> work)
{
    m_waitingRequests.fetch_add(1);
    m_queue->dispatchAsync([this, work = std::move(work)] {
        // A client changes its graphs a burst at a time (an application started or ended touches several): while
        // more of its requests wait, the sessions' restarts wait for the last of them.
        if (m_waitingRequests.fetch_sub(1) > 1)
            holdSessionStarts();
        work();
        if (m_waitingRequests.load() == 0) {
            if (std::exchange(m_playingToLookAt, false))
                playingChanged();
            releaseSessionStarts();
        }
    });
}

void Graphs::playingChangedAfterTheBurst()
{
    if (m_waitingRequests.load() > 0)
        m_playingToLookAt = true;
    else
        playingChanged();
}

void Graphs::holdSessionStarts()
{
    if (!m_heldSessions.empty())
        return;
    for (const auto& [workgroup, runner] : m_runners) {
        runner->sessionRunner()->holdStarts();
        m_heldSessions.push_back(runner->sessionRunner());
    }
}

void Graphs::releaseSessionStarts()
{
    for (const auto& session : std::exchange(m_heldSessions, {}))
        session->releaseStarts();
}

platform::Result<Dictionary> Graphs::create(const Dictionary& body, uint64_t owner)
{
    if (m_refusal) {
        const std::string message = *m_refusal;
        m_refusal.reset();
        return daemonError(message);
    }
    auto request = readGraphRequest(body);
    if (!request)
        return request.error();
    if (m_catalogue.count(request->uid))
        return daemonError("UID already exists");
    if (!request->remote) {
        m_catalogue[request->uid] = Entry {request->archive, owner, nullptr};
        m_order.push_back(request->uid);
        return Dictionary {};
    }
    auto live = std::make_shared<Live>();
    live->uid = request->uid;
    live->workgroup = request->remote->workgroup().value_or("");
    live->graph = request->remote->graph();
    {
        std::lock_guard lock(m_lock);
        live->nodes = live->graph->nodes();
        m_live[live->uid] = live;
    }
    if (live->graph->isOnDemand())
        watchPlaying();
    m_catalogue[request->uid] = Entry {request->archive, owner, live};
    m_order.push_back(request->uid);
    handleRequest([this, live, description = *request->archive.find(kGraphKey)] {
        live->sent = description;
        // Read already as it was sent, so only a fanned-out form can be refused: then it runs as sent.
        (void)run(*live, description);
        // Its captures of a virtual device hear the graphs that play there, and its players are heard by theirs.
        refreshFeeds();
        if (!live->graph->isOnDemand())
            startLive(*live);
        // An on-demand graph starts when it is wanted, and a new graph may feed one that waits.
        playingChangedAfterTheBurst();
    });
    return Dictionary {};
}

void Graphs::startLive(Live& live)
{
    // Under a hold its capture joins as its session plays and comes in at the release, with the others of the burst.
    auto& runner = m_runners[live.workgroup];
    if (!runner)
        runner = WLHDXGraphRunner::initWithQueue(HDXDispatchQueue::initWithName("orbaudiod.graph." + live.uid));
    live.graph->setRunner(runner);
    live.started = live.graph->start().ok();
}

platform::Result<Dictionary> Graphs::update(const Dictionary& body)
{
    auto request = readGraphRequest(body);
    if (!request)
        return request.error();
    auto found = m_catalogue.find(request->uid);
    if (found == m_catalogue.end())
        return daemonError("graph not found");
    if (!request->remote != !found->second.live)
        return daemonError("config not valid"); // a graph that runs stays one, and a kept configuration too
    found->second.archive = request->archive;
    if (!request->remote)
        return Dictionary {};
    if (request->remote->graph()->isOnDemand())
        watchPlaying();
    handleRequest([this, live = found->second.live, description = *request->archive.find(kGraphKey)] {
        if (live->removed)
            return;
        // The description read already: an update the graph refuses leaves it as it was.
        live->sent = description;
        if (run(*live, description).ok()) {
            // Metering is the client's graph's to turn on and off.
            const Value* metering = description.dictionary() ? description.dictionary()->find(WLGraphMeteringEnabledKey) : nullptr;
            live->graph->setMeteringEnabled(metering && metering->boolValue().value_or(false));
        }
        live->started = live->graph->isRunning();
        {
            std::lock_guard lock(m_lock);
            live->nodes = live->graph->nodes();
        }
        refreshFeeds();
        // A player may have moved to another device.
        publishRunners();
    });
    // An update may make an on-demand graph of one that was not, or the other way.
    handleRequest([this] { playingChangedAfterTheBurst(); });
    return Dictionary {};
}

platform::Result<Dictionary> Graphs::remove(const Dictionary& body)
{
    const Value* uid = body.find("uid");
    if (!uid || !uid->string() || uid->string()->empty())
        return daemonError("UID not valid");
    auto found = m_catalogue.find(*uid->string());
    if (found == m_catalogue.end())
        return daemonError("graph not found");
    if (found->second.live)
        stop(found->second.live);
    m_catalogue.erase(found);
    m_order.erase(std::find(m_order.begin(), m_order.end(), *uid->string()));
    return Dictionary {};
}

void Graphs::stop(const std::shared_ptr<Live>& live)
{
    {
        std::lock_guard lock(m_lock);
        m_live.erase(live->uid);
    }
    handleRequest([this, live] {
        live->removed = true;
        live->graph->stop();
        live->started = false;
        refreshFeeds();
        // What only this graph fed stops with it.
        playingChangedAfterTheBurst();
    });
}

platform::Result<Dictionary> Graphs::find(const Dictionary& body) const
{
    const Value* uid = body.find("uid");
    if (!uid || !uid->string() || uid->string()->empty())
        return daemonError("UID not valid");
    auto found = m_catalogue.find(*uid->string());
    if (found == m_catalogue.end())
        return daemonError("graph not found");
    Dictionary archive = found->second.archive;
    archive.set("started", found->second.live && found->second.live->started.load());
    return Dictionary {{"config", Value(std::move(archive))}};
}

Dictionary Graphs::uids() const
{
    foundation::Array uids;
    for (const std::string& uid : m_order)
        uids.append(Value(uid));
    return Dictionary {{"uids", Value(std::move(uids))}};
}

void Graphs::ownerGone(uint64_t owner)
{
    std::vector<std::string> gone;
    for (const auto& [uid, entry] : m_catalogue)
        if (entry.owner == owner)
            gone.push_back(uid);
    for (const std::string& uid : gone)
        (void)remove(Dictionary {{"uid", uid}});
}

void Graphs::clear()
{
    for (const std::string& uid : std::vector<std::string>(m_order))
        (void)remove(Dictionary {{"uid", uid}});
}

void Graphs::playingChanged()
{
    m_playingToLookAt = false;
    std::vector<std::shared_ptr<Live>> live;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [uid, graph] : m_live)
            live.push_back(graph);
    }
    // An on-demand graph is wanted while a process its sources capture plays,
    // or while a receiver of it is sent to by a graph that runs here or is
    // wanted: a chain of graphs runs as far as its first link has audio.
    std::set<std::shared_ptr<Live>> wanted;
    std::set<std::string> fed;
    for (const auto& graph : live) {
        if (graph->removed)
            continue;
        if (graph->graph->isOnDemand() ? sourcesPlay(*graph->graph) : graph->graph->isRunning()) {
            wanted.insert(graph);
            addSenderAddresses(*graph->graph, fed);
        }
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& graph : live) {
            if (graph->removed || !graph->graph->isOnDemand() || wanted.count(graph) || !receivesFrom(*graph->graph, fed))
                continue;
            wanted.insert(graph);
            addSenderAddresses(*graph->graph, fed);
            grew = true;
        }
    }
    // Under one hold of the sessions' starts, the wanted graphs start, their captures joining as the sessions play,
    // and then those no longer wanted stop: what comes and goes in one look costs each session one restart, not
    // one a graph. A request's burst may hold them already: then its end releases them.
    std::vector<std::shared_ptr<Live>> starting;
    std::vector<std::shared_ptr<Live>> stopping;
    for (const auto& graph : live) {
        const bool isWanted = wanted.count(graph) != 0;
        if (!graph->removed && graph->graph->isOnDemand() && isWanted != graph->graph->isRunning())
            (isWanted ? starting : stopping).push_back(graph);
    }
    const bool releasesHere = m_heldSessions.empty() && !(starting.empty() && stopping.empty());
    if (releasesHere)
        holdSessionStarts();
    for (const auto& graph : starting)
        startLive(*graph);
    for (const auto& graph : stopping) {
        graph->graph->stop();
        graph->started = false;
    }
    if (releasesHere)
        releaseSessionStarts();
    publishRunners();
}

void Graphs::devicesChanged()
{
    m_queue->dispatchAsync([this] { publishRunners(); });
}

platform::Result<void> Graphs::run(Live& live, const Value& description)
{
    const std::optional<Value> fed = withDeviceFeeds(description, live.uid, m_hostedDevices, m_listeners, live.feeds);
    const std::optional<Value> fanned = fannedOut(fed ? *fed : description, m_devicePlayers, live.fanned);
    platform::Result<void> updated;
    if (fanned || fed)
        updated = live.graph->updateFromConfig(fanned ? *fanned : *fed);
    // The form as sent, when nothing is added or the graph cannot take the running form.
    if (!(fanned || fed) || !updated.ok()) {
        live.fanned.clear();
        live.feeds.clear();
        updated = live.graph->updateFromConfig(description);
    }
    {
        std::lock_guard lock(m_lock);
        live.nodes = live.graph->nodes();
    }
    return updated;
}

void Graphs::deviceDeleted(const std::string& uid)
{
    applyDevicePlayers(uid, {});
    m_queue->dispatchAsync([this, uid] {
        if (m_hostedDevices.erase(uid) != 0)
            refreshFeeds();
    });
}

void Graphs::refreshFeeds()
{
    std::vector<std::shared_ptr<Live>> live;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [uid, graph] : m_live)
            live.push_back(graph);
    }
    DeviceListeners listeners;
    for (const auto& graph : live) {
        if (graph->removed || graph->sent.isNull())
            continue;
        for (auto& [device, addresses] : listenersOf(graph->sent, graph->uid, m_hostedDevices))
            listeners[device].merge(addresses);
    }
    m_listeners = std::move(listeners);
    bool changed = false;
    for (const auto& graph : live) {
        if (graph->removed || graph->sent.isNull())
            continue;
        std::string feeds;
        (void)withDeviceFeeds(graph->sent, graph->uid, m_hostedDevices, m_listeners, feeds);
        if (feeds == graph->feeds)
            continue;
        (void)run(*graph, graph->sent);
        graph->started = graph->graph->isRunning();
        changed = true;
    }
    // A capture that a running graph now sends to is wanted, one it no longer sends to may stop.
    if (changed)
        playingChanged();
}

void Graphs::setDevicePlayers(const std::string& uid, std::vector<HDXPlayer> players)
{
    // Told at its creation and at each update: the device is the daemon's until deviceDeleted().
    m_queue->dispatchAsync([this, uid] {
        if (m_hostedDevices.insert(uid).second)
            refreshFeeds();
    });
    applyDevicePlayers(uid, std::move(players));
}

void Graphs::applyDevicePlayers(const std::string& uid, std::vector<HDXPlayer> players)
{
    m_queue->dispatchAsync([this, uid, players = std::move(players)] {
        const bool had = m_devicePlayers.count(uid) != 0;
        if (players.empty())
            m_devicePlayers.erase(uid);
        else
            m_devicePlayers[uid] = players;
        if (!had && players.empty())
            return;
        std::vector<std::shared_ptr<Live>> live;
        {
            std::lock_guard lock(m_lock);
            for (const auto& [graphUID, graph] : m_live)
                live.push_back(graph);
        }
        for (const auto& graph : live) {
            if (graph->removed || graph->sent.isNull())
                continue;
            std::set<std::string> fanned;
            // Only graphs that play to the device (now or before) change.
            if (!graph->fanned.count(uid) && !(fannedOut(graph->sent, {{uid, players}}, fanned) && fanned.count(uid)))
                continue;
            (void)run(*graph, graph->sent);
            graph->started = graph->graph->isRunning();
        }
        publishRunners();
    });
}

void Graphs::publishRunners()
{
    std::set<std::string> played;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [uid, live] : m_live) {
            if (live->removed || !live->graph->isRunning())
                continue;
            played.insert(live->fanned.begin(), live->fanned.end());
            for (const auto& node : live->graph->nodes())
                if (auto player = std::dynamic_pointer_cast<WLPlayerNode>(node))
                    if (auto device = player->player().deviceReference().deviceUID())
                        played.insert(*device);
        }
    }
    std::set<std::string> touched = played;
    touched.insert(m_playedDevices.begin(), m_playedDevices.end());
    auto system = coreaudio::HALBackend::current();
    const auto pid = int64_t(m_processID.load());
    for (const std::string& uid : touched) {
        // Only the driver's own devices carry the list; the system keeps it for the others.
        const AudioObjectID device = HDXDeviceQueries::shared()._deviceIDForDeviceUID(&uid);
        if (device == kAudioObjectUnknown || !system->hasProperty(device, kDeviceRunnersAddress))
            continue;
        foundation::Array runners;
        if (played.count(uid))
            runners.append(Value(pid));
        system->setDriverProperty(device, kDeviceRunnersAddress,
            coreaudio::HALPropertyStore::object(Value(Dictionary {{"runners", Value(std::move(runners))}})));
    }
    m_playedDevices = std::move(played);
}

platform::Result<void> Graphs::setNodeError(const std::string& graph, const std::string& node, std::optional<std::string> error)
{
    std::lock_guard lock(m_lock);
    auto found = m_live.find(graph);
    if (found == m_live.end())
        return daemonError("graph not found");
    if (error)
        found->second->errors[node] = *error;
    else
        found->second->errors.erase(node);
    return {};
}

platform::Result<void> Graphs::pinNodeLatency(const std::string& graph, const std::string& node, std::optional<double> latency)
{
    std::lock_guard lock(m_lock);
    auto found = m_live.find(graph);
    if (found == m_live.end())
        return daemonError("graph not found");
    if (latency)
        found->second->latencies[node] = *latency;
    else
        found->second->latencies.erase(node);
    return {};
}

platform::Result<void> Graphs::pinNodeLevels(const std::string& graph, const std::string& node, std::optional<std::vector<float>> peaks)
{
    std::lock_guard lock(m_lock);
    auto found = m_live.find(graph);
    if (found == m_live.end())
        return daemonError("graph not found");
    if (peaks)
        found->second->peaks[node] = std::move(*peaks);
    else
        found->second->peaks.erase(node);
    return {};
}

bool Graphs::isStarted(const std::string& uid) const
{
    std::lock_guard lock(m_lock);
    auto found = m_live.find(uid);
    return found != m_live.end() && found->second->started.load();
}

std::optional<std::map<std::string, NodeState>> Graphs::state(const std::string& uid) const
{
    std::lock_guard lock(m_lock);
    auto found = m_live.find(uid);
    if (found == m_live.end())
        return std::nullopt;
    const Live& live = *found->second;
    std::map<std::string, NodeState> states;
    for (const auto& node : live.nodes) {
        NodeState state;
        // The node's atomics: what the cycle last wrote.
        if (auto meter = std::dynamic_pointer_cast<WLLevelMeterNode>(node)) {
            state.peakLevels = meter->peakLevels();
            state.rmsLevels = meter->rmsLevels();
            for (bool clipped : meter->clipLevels())
                state.clipLevels.push_back(clipped ? 1.0f : 0.0f);
        }
        if (auto unit = std::dynamic_pointer_cast<WLAudioUnitNode>(node))
            state.latency = unit->latency();
        if (auto pinned = live.peaks.find(node->uid()); pinned != live.peaks.end())
            state.peakLevels = pinned->second;
        if (auto pinned = live.latencies.find(node->uid()); pinned != live.latencies.end())
            state.latency = pinned->second;
        if (auto error = live.errors.find(node->uid()); error != live.errors.end())
            state.error = error->second;
        states[node->uid()] = std::move(state);
    }
    return states;
}

} // namespace orbaudiod
