/*
 * Runs audio through nodes joined by links. makePlan() sorts the nodes so that inputs come before
 * what they feed, and lays out their buffers in a Plan. prepareForProcessing() opens the ports,
 * prepares the nodes and publishes the plan through m_livePlan, the atomic pointer the audio cycle
 * reads. start() then makes a capture and attaches it to the runner, whose cycles come back into
 * runCycle(). An update changes nodes in place, swaps the layout under the running capture, or
 * stops and starts anew. Nodes, links and ports may be replaced only while no cycle can reach them
 * through the plan.
 */
#include "WLGraph.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "HDXDispatchQueue.h"
#include "HDXGraphRegistry.h"
#include "HDXSessionRunner.h"
#include "WLGraphPorts.h"

using platform::Error;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

Error graphError(WLGraphError code, std::string message)
{
    return Error{WLGraphErrorDomain, static_cast<int64_t>(code), std::move(message)};
}

// Frames one pass of the nodes covers; longer cycles run in slices.
constexpr uint32_t kSlice = 4096;

// Which member of a capture made for this node it is: a source node's source or a player node's player, by the uid
// it has there (its node's where it names none); none for other nodes.
std::optional<std::string> captureMember(const std::string& nodeUID, const std::shared_ptr<WLNode>& node)
{
    // The prefix keeps a source and a player with the same uid apart when keepsCaptureOf()
    // compares the two lists of members.
    if (auto source = std::dynamic_pointer_cast<WLSourceNode>(node))
        return "source " + (source->source().uid().empty() ? nodeUID : source->source().uid());
    if (auto player = std::dynamic_pointer_cast<WLPlayerNode>(node))
        return "player " + (player->player().uid().empty() ? nodeUID : player->player().uid());
    return std::nullopt;
}

} // namespace

// What the cycle runs: the nodes in link order, each with its inputs and its
// own buffers. Made on the controlling thread, read-only for the cycle.
struct WLGraph::Plan {
    // Channels here count from 0, while the mapping's own numbers count from 1; makePlan() has
    // checked both against the buffers of the two steps, so run() indexes without checking.
    struct Route {
        uint32_t from;
        uint32_t to;
        HDXChannelMappingPtr mapping;
    };
    struct Input {
        size_t step;
        // Empty: channel to channel, as far as both nodes have channels.
        std::vector<Route> routes;
    };
    // The node pointer does not own: the graph's m_nodes keeps the node alive, so a plan has to be
    // out of use before m_nodes is cleared.
    struct Step {
        WLNode* node = nullptr;
        uint32_t channels = 0;
        bool isSource = false;
        bool isPlayer = false;
        bool isMeter = false;
        // A player's: the uid its capture plays it under.
        std::string playerUID;
        std::vector<Input> inputs;
        std::array<float*, WLNode::kMaxChannels> buffers{};
    };

    // At least 1, as makePlan() clamps it; run() relies on that when it computes channels - 1.
    uint32_t channels = 0;
    std::vector<Step> steps;
    // One block behind every buffer pointer of the plan. Resizing it after the pointers are handed
    // out would leave them dangling.
    std::vector<float> storage;
    // The capture's audio, deinterleaved: what source nodes put out.
    std::array<float*, WLNode::kMaxChannels> sourceBuffers{};
    // The capture's interleaved cycle, taken apart for the nodes and put back.
    std::array<float*, WLNode::kMaxChannels> ioBuffers{};
    // An index into steps, so the first player in running order; -1 when the graph has no player.
    long firstPlayer = -1;
    // Every player's step, in node order.
    std::vector<size_t> players;

    // Processes one slice in place: io holds the incoming audio and ends up with the first
    // player's. frames must not exceed kSlice, the length of each buffer. The input is copied to
    // sourceBuffers first; where the caller gives fewer channels than the graph has, the rest are
    // silent.
    void run(float* const* io, uint32_t ioChannels, uint32_t frames, bool metering = true) noexcept
    {
        for (uint32_t c = 0; c < channels; ++c) {
            if (c < ioChannels)
                std::memcpy(sourceBuffers[c], io[c], frames * sizeof(float));
            else
                std::memset(sourceBuffers[c], 0, frames * sizeof(float));
        }
        // Buffers still hold the previous slice, so each step overwrites its own with capture
        // audio or silence before inputs are added. The order of the steps guarantees that an
        // input's buffers are already finished when they are read here.
        for (auto& step : steps) {
            if (step.isSource) {
                // A source wider than the graph repeats the last channel: with 2 graph channels
                // and a source of 4, its channels take 0, 1, 1, 1.
                for (uint32_t c = 0; c < step.channels; ++c)
                    std::memcpy(step.buffers[c], sourceBuffers[std::min(c, channels - 1)], frames * sizeof(float));
            } else {
                for (uint32_t c = 0; c < step.channels; ++c)
                    std::memset(step.buffers[c], 0, frames * sizeof(float));
            }
            // Inputs are summed, so two plain links between the same pair of nodes give double the
            // level, and links into a source node add to the capture's audio.
            for (const auto& input : step.inputs) {
                const Step& from = steps[input.step];
                if (input.routes.empty()) {
                    for (uint32_t c = 0; c < std::min(from.channels, step.channels); ++c)
                        for (uint32_t i = 0; i < frames; ++i)
                            step.buffers[c][i] += from.buffers[c][i];
                    continue;
                }
                for (const auto& route : input.routes) {
                    // Read once per slice and not stored in the route, so the whole slice uses one
                    // coefficient.
                    const float coefficient = route.mapping->mixcoeff();
                    for (uint32_t i = 0; i < frames; ++i)
                        step.buffers[route.to][i] += from.buffers[route.from][i] * coefficient;
                }
            }
            // A meter that does not measure passes its input on as it is.
            if (!step.isMeter || metering)
                step.node->process(step.buffers.data(), step.channels, frames);
        }
        // Without a player io stays as it came in. With one, channels the player lacks are
        // silenced: 4 io channels and a stereo player leave the third and fourth at zero.
        if (firstPlayer >= 0) {
            const Step& player = steps[size_t(firstPlayer)];
            for (uint32_t c = 0; c < ioChannels; ++c) {
                if (c < player.channels)
                    std::memcpy(io[c], player.buffers[c], frames * sizeof(float));
                else
                    std::memset(io[c], 0, frames * sizeof(float));
            }
        }
    }
};

// Runner.

std::shared_ptr<WLHDXGraphRunner> WLHDXGraphRunner::initWithQueue(std::shared_ptr<HDXDispatchQueue> queue)
{
    return std::make_shared<WLHDXGraphRunner>(PassKey{}, std::move(queue));
}

WLHDXGraphRunner::WLHDXGraphRunner(PassKey, std::shared_ptr<HDXDispatchQueue> queue)
    : m_session(HDXSessionRunner::initWithQueue(std::move(queue), false))
{
}

WLHDXGraphRunner::~WLHDXGraphRunner()
{
    if (m_attached != 0)
        m_session->stop();
}

std::shared_ptr<HDXDispatchQueue> WLHDXGraphRunner::queue() const
{
    return m_session->queue();
}

// m_attached counts the captures on this runner, and the first one starts the session. Every
// attach() needs exactly one detach(), or the session stops too early or not at all.
void WLHDXGraphRunner::attach(const std::shared_ptr<HDXCapture>& capture)
{
    // Off the session's queue: the capture joins on this thread while the session's other captures play on.
    m_session->addCapture(capture);
    if (m_attached++ == 0)
        m_session->start();
}

// The last capture stops the session before it is removed; with others still attached, the session
// plays on and just this capture leaves.
void WLHDXGraphRunner::detach(const std::shared_ptr<HDXCapture>& capture)
{
    if (--m_attached == 0)
        m_session->stop();
    m_session->removeCapture(capture);
}

// Graph.

std::shared_ptr<WLGraph> WLGraph::create()
{
    return std::make_shared<WLGraph>(PassKey{});
}

// A failed read returns its error before any graph is made. The two switches are read here because
// WLGraphConfig does not carry them; a key that is present but not a boolean counts as false.
platform::Result<std::shared_ptr<WLGraph>> WLGraph::createFromConfig(const Value& description)
{
    auto config = WLGraphConfig::fromDescription(description);
    if (!config)
        return config.error();
    auto graph = createFromConfig(*config);
    if (const Value* onDemand = description.find(WLGraphOnDemandKey))
        graph->m_onDemand = onDemand->boolValue().value_or(false);
    if (const Value* metering = description.find(WLGraphMeteringEnabledKey))
        graph->m_meteringEnabled = metering->boolValue().value_or(false);
    return graph;
}

// Levels are cleared only on the change from on to off. With metering off run() skips the meter
// nodes, which would otherwise go on showing the last levels they measured.
void WLGraph::setMeteringEnabled(bool enabled)
{
    if (m_meteringEnabled.exchange(enabled, std::memory_order_relaxed) == enabled || enabled)
        return;
    for (const auto& node : m_nodes)
        if (auto meter = std::dynamic_pointer_cast<WLLevelMeterNode>(node))
            meter->clearLevels();
}

// The graph takes over the very node objects the config points to, so one config should not feed
// two graphs.
std::shared_ptr<WLGraph> WLGraph::createFromConfig(const WLGraphConfig& config)
{
    auto graph = create();
    graph->adopt(config);
    return graph;
}

// The capture's callback holds a bare pointer to this graph, so the capture has to be detached
// before the members go.
WLGraph::~WLGraph()
{
    stop();
}

// Replaces settings, nodes and links but leaves the onDemand and metering switches alone. No plan
// may be live, since clearing m_nodes can free nodes that a plan points to. The uid is set before
// addNode(), which refuses an empty or duplicate one, and links come last because they look their
// nodes up by uid; a link to an absent node is dropped.
void WLGraph::adopt(const WLGraphConfig& config)
{
    m_uid = config.uid().value_or("");
    m_frameCount = config.frameCount();
    m_sampleRate = config.sampleRate();
    m_channelCount = config.channelCount();
    m_nodes.clear();
    m_links.clear();
    for (const auto& node : config.nodes()) {
        (void)node.node->setUID(node.uid);
        (void)addNode(node.node);
    }
    for (const auto& link : config.links())
        (void)addLinkFromOutput(nodeForUID(link.outputNodeUID), nodeForUID(link.inputNodeUID), link.channelMappings);
}

// Refuses null, an empty uid and a uid already present, since links, ports and reported state find
// nodes by uid. A plan already made does not change: the node takes part from the next makePlan().
bool WLGraph::addNode(const std::shared_ptr<WLNode>& node)
{
    if (!node || node->uid().empty() || nodeForUID(node->uid()))
        return false;
    m_nodes.push_back(node);
    return true;
}

// Both ends must be node objects this graph holds, not merely nodes with the same uid. A link from
// a node to itself is refused here; longer loops come to light in makePlan().
bool WLGraph::addLinkFromOutput(const std::shared_ptr<WLNode>& output, const std::shared_ptr<WLNode>& input,
    std::optional<std::vector<HDXChannelMappingPtr>> mappings)
{
    auto holds = [&](const std::shared_ptr<WLNode>& node) { return node && std::find(m_nodes.begin(), m_nodes.end(), node) != m_nodes.end(); };
    if (!holds(output) || !holds(input) || output == input)
        return false;
    // makePlan() dereferences every mapping, so nulls go now. A list left empty stays a list: it
    // means that nothing passes, while no list at all means channel to channel.
    if (mappings)
        std::erase(*mappings, nullptr);
    m_links.push_back({output, input, std::move(mappings)});
    return true;
}

// To be called while the graph is stopped: stop() and swapLayout() use the runner held at that
// moment, which must be the one start() attached the capture to.
void WLGraph::setRunner(std::shared_ptr<WLHDXGraphRunner> runner)
{
    m_runner = std::move(runner);
}

std::shared_ptr<WLNode> WLGraph::nodeForUID(const std::string& uid) const
{
    for (const auto& node : m_nodes)
        if (node->uid() == uid)
            return node;
    return nullptr;
}

// Goes through WLGraphConfig so that the keys are written in one place. Links keep no port numbers
// once adopted, so both ports are passed as unset, and an empty uid is passed as none.
Dictionary WLGraph::config() const
{
    std::vector<WLNodeConfig> nodes;
    for (const auto& node : m_nodes)
        nodes.push_back({node->uid(), node});
    std::vector<WLLinkConfig> links;
    for (const auto& link : m_links)
        links.push_back({link.from->uid(), link.to->uid(), std::nullopt, std::nullopt, link.mappings});
    return WLGraphConfig(m_frameCount, m_sampleRate, m_channelCount, m_uid.empty() ? std::nullopt : std::optional(m_uid), std::move(nodes),
        std::move(links))
        .description(m_onDemand, isMeteringEnabled());
}

// Builds a new plan without changing the graph, so a failure leaves the current plan as it was. It
// sorts the nodes by their links, sizes the steps, resolves the links into routes and finally
// hands out the buffers.
platform::Result<std::shared_ptr<WLGraph::Plan>> WLGraph::makePlan() const
{
    auto plan = std::make_shared<Plan>();
    plan->channels = std::clamp<uint32_t>(m_channelCount, 1, WLNode::kMaxChannels);
    const size_t count = m_nodes.size();
    std::map<const WLNode*, size_t> index;
    for (size_t i = 0; i < count; ++i)
        index[m_nodes[i].get()] = i;
    // pending counts the links still to be satisfied per node, and after lists the nodes each one
    // feeds. Parallel links are entered twice in both, so the counts still reach zero.
    std::vector<size_t> pending(count, 0);
    std::vector<std::vector<size_t>> after(count);
    for (const auto& link : m_links) {
        ++pending[index[link.to.get()]];
        after[index[link.from.get()]].push_back(index[link.to.get()]);
    }
    // Nodes without inputs start, in the order they were added. For A, B, C with links A to B and
    // C to B, pending is 0, 2, 0; A and C are ready, A lowers B to 1, C lowers it to 0, and the
    // order is A, C, B.
    std::vector<size_t> order, ready;
    for (size_t i = 0; i < count; ++i)
        if (pending[i] == 0)
            ready.push_back(i);
    while (!ready.empty()) {
        const size_t next = ready.front();
        ready.erase(ready.begin());
        order.push_back(next);
        for (size_t following : after[next])
            if (--pending[following] == 0)
                ready.push_back(following);
    }
    // Nodes on a loop, and those fed by it, never come down to zero pending links and so are
    // missing from the order. A to B and back to A leaves it empty against a count of 2.
    if (order.size() != count)
        return graphError(WLGraphError::BadLink, "The graph's links form a loop");

    // The inverse of order: from a node's place in m_nodes to its place in steps, needed to turn
    // links into step indexes.
    std::vector<size_t> stepOf(count);
    plan->steps.resize(count);
    uint32_t totalChannels = plan->channels;
    for (size_t s = 0; s < count; ++s) {
        stepOf[order[s]] = s;
        auto& step = plan->steps[s];
        const auto& node = m_nodes[order[s]];
        step.node = node.get();
        // A node that reports 0 channels follows the graph. The upper clamp keeps the count within
        // the fixed buffers array.
        step.channels = std::clamp<uint32_t>(node->channelCount() != 0 ? node->channelCount() : plan->channels, 1, WLNode::kMaxChannels);
        step.isSource = dynamic_cast<WLSourceNode*>(node.get()) != nullptr;
        step.isPlayer = dynamic_cast<WLPlayerNode*>(node.get()) != nullptr;
        step.isMeter = dynamic_cast<WLLevelMeterNode*>(node.get()) != nullptr;
        if (step.isPlayer) {
            auto player = static_cast<const WLPlayerNode*>(node.get());
            step.playerUID = player->player().uid().empty() ? node->uid() : player->player().uid();
            plan->players.push_back(s);
        }
        if (step.isPlayer && plan->firstPlayer < 0)
            plan->firstPlayer = long(s);
        totalChannels += step.channels;
    }
    for (const auto& link : m_links) {
        auto& step = plan->steps[stepOf[index[link.to.get()]]];
        Plan::Input input{stepOf[index[link.from.get()]], {}};
        const auto& from = plan->steps[input.step];
        if (link.mappings) {
            for (const auto& mapping : *link.mappings) {
                // Both numbers are checked to be at least 1 before 1 is taken off, as 0 would wrap
                // to a huge index. Mappings that name a channel either node lacks, or something
                // other than a number, are left out.
                const uint64_t source = mapping->source().number(), destination = mapping->destination().number();
                if (mapping->source().isNumber() && mapping->destination().isNumber() && source >= 1 && source <= from.channels
                    && destination >= 1 && destination <= step.channels)
                    input.routes.push_back({uint32_t(source - 1), uint32_t(destination - 1), mapping});
            }
            // An input with empty routes would run channel to channel, so a link whose mappings
            // all fell away has to be skipped altogether.
            if (input.routes.empty())
                continue;
        }
        step.inputs.push_back(std::move(input));
    }
    // totalChannels already includes the source buffers; the second plan->channels is for the io
    // buffers. A stereo graph with three stereo nodes needs 2 + 6 + 2 = 10 channels of 4096
    // floats, 40960 in all. Allocating here means run() itself allocates nothing.
    plan->storage.assign(size_t(totalChannels + plan->channels) * kSlice, 0.0f);
    float* next = plan->storage.data();
    for (uint32_t c = 0; c < plan->channels; ++c, next += kSlice)
        plan->sourceBuffers[c] = next;
    for (uint32_t c = 0; c < plan->channels; ++c, next += kSlice)
        plan->ioBuffers[c] = next;
    for (auto& step : plan->steps)
        for (uint32_t c = 0; c < step.channels; ++c, next += kSlice)
            step.buffers[c] = next;
    return plan;
}

// A source without a uid goes under its node's. captureMember() and updateFromConfig() follow the
// same rule, and all three must agree or an update will not find its member.
std::vector<HDXSource> WLGraph::captureSources() const
{
    std::vector<HDXSource> sources;
    for (const auto& node : m_nodes)
        if (auto source = std::dynamic_pointer_cast<WLSourceNode>(node)) {
            HDXSource made = source->source();
            if (made.uid().empty())
                made.setUID(node->uid());
            sources.push_back(std::move(made));
        }
    return sources;
}

std::vector<HDXPlayer> WLGraph::capturePlayers() const
{
    std::vector<HDXPlayer> players;
    for (const auto& node : m_nodes)
        if (auto player = std::dynamic_pointer_cast<WLPlayerNode>(node)) {
            HDXPlayer made = player->player();
            if (made.uid().empty())
                made.setUID(node->uid());
            players.push_back(std::move(made));
        }
    return players;
}

// Closes what is open first, so it can be called again. Channel counts follow the same rule as in
// makePlan(), so a port is as wide as its node's step.
void WLGraph::openPorts()
{
    closePorts();
    for (const auto& node : m_nodes) {
        auto receiver = std::dynamic_pointer_cast<WLReceiverNode>(node);
        auto sender = std::dynamic_pointer_cast<WLSenderNode>(node);
        if (!receiver && !sender)
            continue;
        if (!m_registry)
            m_registry = HDXGraphRegistry::sharedGraphRegistry();
        const uint32_t channels = std::clamp<uint32_t>(node->channelCount() != 0 ? node->channelCount() : m_channelCount, 1, WLNode::kMaxChannels);
        std::shared_ptr<WLAudioPort> port;
        // The sender's callback captures m_sending and not the graph. The flag turns true only at
        // the end, once every port is open and attached.
        if (receiver)
            port = WLReceiverPort::open(node->uid(), addressOfReceiver(node->uid()), channels, m_registry);
        else
            port = WLSenderPort::open(node->uid(), sender->address(), channels, m_sampleRate, m_registry,
                [sending = m_sending] { return sending->load(); });
        std::static_pointer_cast<WLPortNode>(node)->attachPort(port);
        m_ports.push_back(std::move(port));
    }
    m_sending->store(true);
}

// Sending is switched off first, then the nodes let go of their ports, and then the ports are
// closed. No cycle may be running, as it could still be using a port through its node.
void WLGraph::closePorts()
{
    m_sending->store(false);
    for (const auto& node : m_nodes)
        if (auto portNode = std::dynamic_pointer_cast<WLPortNode>(node))
            portNode->attachPort(nullptr);
    for (const auto& port : m_ports) {
        if (auto receiver = std::dynamic_pointer_cast<WLReceiverPort>(port))
            receiver->close();
        if (auto sender = std::dynamic_pointer_cast<WLSenderPort>(port))
            sender->close();
    }
    m_ports.clear();
}

// The plan is made first so that a loop in the links fails before any port is opened. m_plan keeps
// the plan alive, and m_livePlan is stored last with release order, so a cycle that sees the
// pointer also sees prepared nodes and attached ports.
platform::Result<void> WLGraph::prepareForProcessing()
{
    auto plan = makePlan();
    if (!plan)
        return plan.error();
    openPorts();
    for (const auto& node : m_nodes)
        node->prepare(m_sampleRate);
    m_plan = *plan;
    m_livePlan.store(m_plan.get(), std::memory_order_release);
    return {};
}

// isRunning() is read before stop(), which clears m_startedInDaemon, and the flag is set again
// afterwards. A running graph handed over thus ends with it true; when the daemon lets go, it ends
// false.
void WLGraph::setHeldByDaemon(bool held)
{
    if (held == m_heldByDaemon)
        return;
    const bool wasRunning = isRunning();
    stop();
    m_heldByDaemon = held;
    // Started stays started when the daemon takes the graph over; a graph the
    // daemon lets go runs nowhere until it is started again.
    m_startedInDaemon = held && wasRunning;
}

// Does nothing if already running. A graph held by the daemon is merely marked as started: no
// plan, port or capture is made in this process.
platform::Result<void> WLGraph::start()
{
    if (isRunning())
        return {};
    if (m_heldByDaemon) {
        m_startedInDaemon = true;
        return {};
    }
    if (auto prepared = prepareForProcessing(); !prepared)
        return prepared;
    m_cycles.store(0, std::memory_order_relaxed);
    if (!m_runner)
        m_runner = WLHDXGraphRunner::initWithQueue(HDXDispatchQueue::initWithName(std::string("WLGraph.runner")));
    // Needs the live plan from prepareForProcessing(), whose clamped channel count the capture
    // takes. m_capture must be set and configured before attach(), because cycles can begin at
    // once and runCycle() uses it.
    m_capture = HDXCapture::initWithChannelCount(m_livePlan.load()->channels, capturePlayers(), captureSources(),
        [this](uint64_t, HDXBuffer& buffer) { runCycle(buffer); });
    // Players at different points of the graph each hear their own point.
    m_capture->setKeepsPlayerBuffers(m_livePlan.load()->players.size() > 1);
    m_runner->attach(m_capture);
    return {};
}

// Can be called in any state, also on a graph that was prepared but never given a capture.
// Detaching comes first, because it is what ends the cycles.
void WLGraph::stop()
{
    m_startedInDaemon = false;
    if (m_capture) {
        m_runner->detach(m_capture);
        m_capture.reset();
    }
    // After the cycle has ended: the nodes' ports go while nothing reads them.
    m_livePlan.store(nullptr, std::memory_order_release);
    closePorts();
    for (const auto& node : m_nodes)
        node->stop();
}

// Takes the interleaved buffer apart, runs the plan in slices and puts the result back: 10000
// frames run as 4096, 4096 and 1808. Without a live plan the buffer stays as it came, as do
// channels beyond the plan's.
void WLGraph::runCycle(HDXBuffer& buffer) noexcept
{
    Plan* plan = m_livePlan.load(std::memory_order_acquire);
    if (plan == nullptr)
        return;
    const uint32_t stride = buffer.channelCount();
    const uint32_t channels = std::min(stride, plan->channels);
    float* const samples = buffer.samples();
    for (uint32_t done = 0; done < buffer.frameCount();) {
        const uint32_t frames = std::min(buffer.frameCount() - done, kSlice);
        // Frame f of channel c lies at f * stride + c, so with stride 2 the first frame of the
        // second slice has its second channel at 4096 * 2 + 1 = 8193.
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                plan->ioBuffers[c][i] = samples[size_t(done + i) * stride + c];
        plan->run(plan->ioBuffers.data(), channels, frames, isMeteringEnabled());
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                samples[size_t(done + i) * stride + c] = plan->ioBuffers[c][i];
        // Copied within the slice, because the next one overwrites the players' step buffers. A
        // player whose own buffer is absent or too short for this slice is passed over.
        for (size_t index : plan->players) {
            const Plan::Step& player = plan->steps[index];
            HDXBuffer* own = m_capture->playerBuffer(player.playerUID);
            if (!own || own->frameCount() < done + frames)
                continue;
            const uint32_t ownStride = own->channelCount();
            for (uint32_t c = 0; c < std::min(ownStride, player.channels); ++c)
                for (uint32_t i = 0; i < frames; ++i)
                    own->samples()[size_t(done + i) * ownStride + c] = player.buffers[c][i];
        }
        done += frames;
    }
    m_cycles.fetch_add(1, std::memory_order_relaxed);
}

// The same plan over channels that are already separate, in place and without a capture; a
// successful prepareForProcessing() is enough. Only the first player's audio comes out, and
// m_cycles is not advanced.
void WLGraph::processCycle(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    Plan* plan = m_livePlan.load(std::memory_order_acquire);
    if (plan == nullptr)
        return;
    for (uint32_t done = 0; done < frames;) {
        const uint32_t slice = std::min(frames - done, kSlice);
        std::array<float*, WLNode::kMaxChannels> io{};
        for (uint32_t c = 0; c < std::min(channelCount, WLNode::kMaxChannels); ++c)
            io[c] = channels[c] + done;
        plan->run(io.data(), std::min(channelCount, WLNode::kMaxChannels), slice, isMeteringEnabled());
        done += slice;
    }
}

// True when the running plan can stay as it is. Nodes and links are compared by position, so the
// same ones in another order count as a new layout, and so does a changed mix coefficient.
bool WLGraph::sameLayout(const WLGraphConfig& config) const
{
    if (config.frameCount() != m_frameCount || config.sampleRate() != m_sampleRate || config.channelCount() != m_channelCount
        || config.uid().value_or("") != m_uid || config.nodes().size() != m_nodes.size() || config.links().size() != m_links.size())
        return false;
    for (size_t i = 0; i < m_nodes.size(); ++i)
        if (config.nodes()[i].uid != m_nodes[i]->uid() || config.nodes()[i].node->className() != m_nodes[i]->className()
            || config.nodes()[i].node->channelCount() != m_nodes[i]->channelCount()
            || !m_nodes[i]->canUpdateInPlaceTo(*config.nodes()[i].node))
            return false;
    for (size_t i = 0; i < m_links.size(); ++i) {
        const auto& link = config.links()[i];
        const auto& mine = m_links[i];
        if (link.outputNodeUID != mine.from->uid() || link.inputNodeUID != mine.to->uid()
            || link.channelMappings.has_value() != mine.mappings.has_value())
            return false;
        if (link.channelMappings && !HDXChannelMappingsEqualIncludingMixcoeff(*link.channelMappings, *mine.mappings))
            return false;
    }
    return true;
}

// Picks the gentlest way that fits: same layout, update the nodes in place; same capture members,
// swap the layout; otherwise stop, adopt and start again if it was running. A description that
// cannot be read changes nothing.
platform::Result<void> WLGraph::updateFromConfig(const Value& description)
{
    auto config = WLGraphConfig::fromDescription(description);
    if (!config)
        return config.error();
    if (const Value* onDemand = description.find(WLGraphOnDemandKey); onDemand && onDemand->boolValue())
        m_onDemand = *onDemand->boolValue();
    if (sameLayout(*config)) {
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            const auto& node = m_nodes[i];
            const Value wanted = config->nodes()[i].node->config();
            auto player = std::dynamic_pointer_cast<WLPlayerNode>(node);
            auto source = std::dynamic_pointer_cast<WLSourceNode>(node);
            // Signatures and address are taken before the node updates itself, so that the capture
            // and the port hear only of real changes. If a node refuses, the nodes before it keep
            // their new values.
            const std::string playerSignature = player ? player->player().signature() : "";
            const std::string sourceSignature = source ? source->source().signature() : "";
            auto sender = std::dynamic_pointer_cast<WLSenderNode>(node);
            const std::string address = sender ? sender->address() : "";
            if (auto applied = node->updateFromConfig(wanted); !applied)
                return graphError(WLGraphError::BadNode, "The node " + node->uid() + " refused its update: " + applied.error().message);
            // The running port sends what it holds and what the next cycles give to the new address.
            if (sender && sender->address() != address)
                if (auto port = std::static_pointer_cast<WLSenderPort>(sender->port()))
                    port->moveTo(sender->address());
            if (m_capture && player && player->player().signature() != playerSignature)
                for (const auto& made : capturePlayers())
                    if (made.uid() == (player->player().uid().empty() ? node->uid() : player->player().uid()))
                        m_capture->updatePlayer(made);
            if (m_capture && source && source->source().signature() != sourceSignature)
                for (const auto& made : captureSources())
                    if (made.uid() == (source->source().uid().empty() ? node->uid() : source->source().uid()))
                        m_capture->updateSource(made);
        }
        return {};
    }
    // A running graph whose capture has the same members (nodes added or taken away between the same sources and
    // players) keeps it. Stopping it to start anew let its taps go, which gave its processes' streams back to their
    // devices, heard as they play, until the new capture came into the session: half a second beside a burst of
    // changes.
    if (m_capture && keepsCaptureOf(*config))
        return swapLayout(*config);
    // Read before stop(), which clears it. The old plan goes before adopt() replaces the nodes it
    // points to. A stopped graph stays stopped, and its plan is made at the next start.
    const bool wasRunning = isRunning();
    stop();
    m_plan.reset();
    m_livePlan.store(nullptr, std::memory_order_release);
    adopt(*config);
    return wasRunning ? start() : platform::Result<void>{};
}

// The capture was made for a channel count and an ordered list of members, so both must match.
// Adding a meter between a source and a player leaves the list unchanged; swapping the order of
// two players does not.
bool WLGraph::keepsCaptureOf(const WLGraphConfig& config) const
{
    if (config.channelCount() != m_channelCount)
        return false;
    std::vector<std::string> kept;
    for (const auto& node : m_nodes)
        if (auto member = captureMember(node->uid(), node))
            kept.push_back(std::move(*member));
    std::vector<std::string> wanted;
    for (const auto& node : config.nodes())
        if (auto member = captureMember(node.uid, node.node))
            wanted.push_back(std::move(*member));
    return kept == wanted;
}

platform::Result<void> WLGraph::swapLayout(const WLGraphConfig& config)
{
    // Taken before adopt() replaces the nodes, to compare signatures afterwards.
    const std::vector<HDXSource> sources = captureSources();
    const std::vector<HDXPlayer> players = capturePlayers();
    // The capture's cycles run on its session's queue: there, between two of them, nothing reads the plan, the
    // nodes or their ports.
    platform::Result<void> prepared;
    (void)m_runner->queue()->dispatchSyncImmed([&] {
        // Stays null if preparing fails, so cycles that come before the stop() below leave their
        // buffer untouched.
        m_livePlan.store(nullptr, std::memory_order_release);
        closePorts();
        for (const auto& node : m_nodes)
            node->stop();
        m_plan.reset();
        adopt(config);
        prepared = prepareForProcessing();
    });
    // A layout that cannot run leaves the graph stopped, as a restart with it would.
    if (!prepared) {
        stop();
        return prepared;
    }
    // The same members in the same order: what changed of one, the capture takes as it does in an update in place.
    const std::vector<HDXSource> newSources = captureSources();
    // Pairing by index works because keepsCaptureOf() has found the same members in the same
    // order.
    for (size_t index = 0; index < newSources.size() && index < sources.size(); ++index)
        if (newSources[index].signature() != sources[index].signature())
            m_capture->updateSource(newSources[index]);
    const std::vector<HDXPlayer> newPlayers = capturePlayers();
    for (size_t index = 0; index < newPlayers.size() && index < players.size(); ++index)
        if (newPlayers[index].signature() != players[index].signature())
            m_capture->updatePlayer(newPlayers[index]);
    return prepared;
}

platform::Result<void> WLGraph::updateState()
{
    return updateStateForNodes(m_nodes);
}

// Without a state source there is nothing to ask, and that counts as success. A state without a
// dictionary of nodes is an error, and no node is touched then.
platform::Result<void> WLGraph::updateStateForNodes(const std::vector<std::shared_ptr<WLNode>>& nodes)
{
    if (!m_stateSource)
        return {};
    auto state = m_stateSource();
    if (!state)
        return state.error();
    const Value* reported = state->find("nodes");
    if (!reported || !reported->dictionary())
        return graphError(WLGraphError::BadNode, "The graph's state holds no nodes");
    for (const auto& node : nodes) {
        // Only the graph's own nodes; a node the state does not name has nothing to report.
        if (!node || nodeForUID(node->uid()) != node)
            continue;
        // A missing entry, or one that is not a dictionary, still reaches the node as an empty
        // dictionary, so the node is told that nothing was reported.
        const Value* entry = reported->dictionary()->find(Value(node->uid()));
        node->applyReportedState(entry && entry->dictionary() ? *entry->dictionary() : Dictionary{});
    }
    return {};
}
