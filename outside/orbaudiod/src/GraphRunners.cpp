// GraphRunners: connecting runners, answering their state requests, and telling their notifiers.
#include "GraphRunners.h"

#include "Archive.h"

#include "platform/Foundation/Array.h"
#include "platform/Mach/Mach.h"
#include "platform/XPC/XPCWire.h"

#include <chrono>
#include <cstring>

namespace foundation = platform::foundation;
using foundation::Dictionary;
using foundation::Value;
using namespace platform::mach;

namespace orbaudiod {

namespace {

constexpr MessageId kNewStateID = 0; // what a notifier receives: a header and nothing more
// The only request served on a runner port; handle() answers other IDs with kBadID in the status
// layout.
constexpr Routine kStateRoutine {5900, RequestLayout::Header, ReplyLayout::Data};
// How often a running graph's clients hear that its levels moved.
constexpr std::chrono::milliseconds kLevelsPeriod {100};

Answer failure(int32_t code)
{
    Answer answer;
    answer.code = code;
    return answer;
}

foundation::Array numbers(const std::vector<float>& values)
{
    foundation::Array array;
    for (float value : values)
        array.append(Value(double(value)));
    return array;
}

} // namespace

// Besides the message handler, ServedPorts gets a period and levelsMoved() to call at that
// interval. m_ports is declared last, so the lock and the map exist before either callback can use
// them.
GraphRunners::GraphRunners(const Graphs& graphs)
    : m_graphs(graphs)
    , m_ports("GraphRunners", [this](std::span<uint8_t> message) { handle(message); }, kLevelsPeriod, [this] { levelsMoved(); })
{
}

GraphRunners::~GraphRunners()
{
    // Serving ends first, so neither callback works on runners while they are dropped.
    m_ports.stop();
    dropAll();
}

size_t GraphRunners::runnerCount() const
{
    std::lock_guard guard(m_lock);
    return m_runners.size();
}

Answer GraphRunners::connect(Request& request)
{
    if (!isValidName(request.port))
        return failure(kBadArguments);
    auto body = readBody(request.data);
    const Value* uid = body ? body->find("uid") : nullptr;
    // The exchange stands last so that a request with a bad or unknown UID does not use up the
    // forced failure; only one that passes the other checks does.
    if (!uid || !uid->string() || !m_graphs.holds(*uid->string()) || m_failNext.exchange(false))
        return failure(KERN_FAILURE);
    auto opened = m_ports.open();
    if (!opened)
        return failure(KERN_RESOURCE_SHORTAGE);
    const PortName port = *opened;
    {
        std::lock_guard guard(m_lock);
        // The runner is entered before its port is served, since handle() discards messages for
        // ports it does not find.
        m_runners[port] = Runner {*uid->string(), request.port};
        // The client reads the state it connected to at once.
        notifyLocked(m_runners[port]);
    }
    // The runner owns the notifier right from here on; on the failures above it stays in the
    // request.
    request.port = MACH_PORT_NULL;
    m_ports.serve(port);
    Answer answer;
    answer.data = emptyReply();
    answer.port = port;
    answer.portDisposition = MACH_MSG_TYPE_MAKE_SEND;
    return answer;
}

// The caller holds m_lock. Sending without waiting keeps a full notifier queue from blocking the
// others under that lock, and the copied right leaves the stored one for the next notice.
void GraphRunners::notifyLocked(const Runner& runner)
{
    MessageHeader header;
    header.bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, 0);
    header.size = sizeof(header);
    header.remotePort = runner.notifier;
    header.id = kNewStateID;
    (void)send(&header, kNoWait);
}

void GraphRunners::notify(const std::string& uid)
{
    std::lock_guard guard(m_lock);
    for (const auto& [port, runner] : m_runners)
        if (runner.graph == uid)
            notifyLocked(runner);
}

void GraphRunners::dropAll()
{
    std::map<PortName, Runner> runners;
    {
        std::lock_guard guard(m_lock);
        // Swapping under the lock gives this call sole ownership of the rights it then releases,
        // and a message handled afterwards finds no runner.
        runners.swap(m_runners);
    }
    for (const auto& [port, runner] : runners) {
        (void)deallocate(runner.notifier);
        (void)modRefs(port, Right::Receive, -1);
    }
}

// Holds m_lock while isStarted() takes the lock of Graphs, so code holding the lock of Graphs must
// not call into this class.
void GraphRunners::levelsMoved()
{
    std::lock_guard guard(m_lock);
    for (const auto& [port, runner] : m_runners)
        if (m_graphs.isStarted(runner.graph))
            notifyLocked(runner);
}

void GraphRunners::handle(std::span<uint8_t> message)
{
    MessageHeader header;
    std::memcpy(&header, message.data(), sizeof(header));
    std::string graph;
    {
        std::lock_guard guard(m_lock);
        auto found = m_runners.find(header.localPort);
        if (found == m_runners.end()) {
            platform::xpc::destroyReceivedRights(reinterpret_cast<const MessageHeader*>(message.data()));
            return;
        }
        // Other runners are not told when one leaves, since the state they read belongs to the
        // graph and not to its clients.
        if (header.id == MACH_NOTIFY_NO_SENDERS) {
            (void)deallocate(found->second.notifier);
            m_runners.erase(found);
            (void)modRefs(header.localPort, Right::Receive, -1);
            return;
        }
        // The name is copied so that the lock can go before stateOf() asks Graphs and the reply is
        // built.
        graph = found->second.graph;
    }
    Request request;
    request.id = header.id;
    request.replyRight = header.remotePort;
    int32_t result = header.id == kStateRoutine.id ? readRequest(message, kStateRoutine, request) : kBadID;
    Answer answer = result != 0 ? failure(result) : Answer {};
    if (result == 0) {
        Dictionary state = stateOf(graph);
        // stateOf() marks a missing graph with an "error" key, which becomes an error text in a
        // normal data reply; the runner itself stays.
        answer.data = state.find("error") ? errorReply("graph not found") : archive(state);
    }
    if (isValidName(header.remotePort)) {
        auto bytes = writeReply(header.id, header.remotePort, result != 0 ? ReplyLayout::Status : kStateRoutine.reply, answer);
        // Sending consumed the reply right, so it is zeroed in the message before the remaining
        // rights are destroyed.
        if (send(reinterpret_cast<MessageHeader*>(bytes.data()), kNoWait) == MACH_MSG_SUCCESS)
            std::memset(message.data() + offsetof(MessageHeader, remotePort), 0, sizeof(PortName));
    }
    platform::xpc::destroyReceivedRights(reinterpret_cast<const MessageHeader*>(message.data()));
}

Dictionary GraphRunners::stateOf(const std::string& graph) const
{
    auto states = m_graphs.state(graph);
    if (!states)
        return Dictionary {{"error", true}};
    Dictionary nodes;
    for (const auto& [uid, state] : *states) {
        Dictionary entry;
        // Peak levels decide for all three lists. A node with only pinned peaks therefore reports
        // empty rms and clip lists, and a node with nothing to report still appears with an empty
        // entry.
        if (!state.peakLevels.empty()) {
            entry.set("peakLevels", numbers(state.peakLevels));
            entry.set("rmsLevels", numbers(state.rmsLevels));
            entry.set("clipLevels", numbers(state.clipLevels));
        }
        if (state.latency)
            entry.set("latency", *state.latency);
        if (state.error)
            entry.set("error", *state.error);
        nodes.set(uid, std::move(entry));
    }
    // Asked separately from the node states, so a graph removed in between reads as not started,
    // with its nodes still listed.
    return Dictionary {{"started", m_graphs.isStarted(graph)}, {"nodes", Value(std::move(nodes))}};
}

} // namespace orbaudiod
