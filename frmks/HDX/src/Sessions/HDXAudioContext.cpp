// HDXAudioContext: what every IO context shares: the session's members as they were, and bringing them into and out of IO.
#include "HDXAudioContext.h"

#include "HDXCaptureIO.h"
#include "HDXSessionRunnerLink.h"

#include "platform/Concurrency/PriorityInheritingMutex.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"

#include <algorithm>

// Members are initialised in declaration order, and m_queue is declared before m_sessionRunner, so
// it reads the runner before the move. Swapping the two declarations would leave the queue null.
// The null test lets a missing runner reach the check below.
HDXAudioContext::HDXAudioContext(std::shared_ptr<HDXSessionRunnerLink> sessionRunner, Captures captures, Nodes nodes,
    std::vector<HDXDeviceNodePtr> viableNodes)
    // Shared by the IO thread, the processing thread and ordinary callers.
    : m_lock("HDXAudioContext", platform::concurrency::PriorityInheritingMutex::attributes())
    , m_captures(std::move(captures))
    , m_nodes(std::move(nodes))
    , m_queue(sessionRunner ? sessionRunner->queue() : nullptr)
    , m_sessionRunner(std::move(sessionRunner))
    , m_viableNodes(std::move(viableNodes))
{
    platform::check(m_sessionRunner != nullptr, "an IO context belongs to a session runner");
}

HDXAudioContext::~HDXAudioContext() = default;

std::string HDXAudioContext::description() const
{
    return platform::foundation::format("<%@: %p>", "HDXAudioContext", static_cast<const void*>(this));
}

// Keeps the order of the scope's node list, not that of m_viableNodes.
std::vector<HDXDeviceNodePtr> HDXAudioContext::viableNodesWithScope(bool input) const
{
    std::vector<HDXDeviceNodePtr> viable;
    for (const auto& node : nodesWithScope(input)) {
        if (std::find(m_viableNodes.begin(), m_viableNodes.end(), node) != m_viableNodes.end())
            viable.push_back(node);
    }
    return viable;
}

// The format is stored first, as non-zero values mark IO as running for updateChannelMap(). Every
// capture and node is preflighted before its own group starts, and each node gets a graph made at
// that moment.
void HDXAudioContext::startIOWithFrameCount(uint32_t frameCount, double sampleRate)
{
    m_frameCount = frameCount;
    m_sampleRate = sampleRate;
    m_sessionRunner->audioContextDidStartWithFrameCount(frameCount, sampleRate);
    for (const auto& capture : m_captures)
        capture->preflightIO();
    forEachNode([](HDXDeviceNode& node) { node.preflightIO(); });
    for (const auto& capture : m_captures)
        capture->startIOWithFrameCount(frameCount, sampleRate);
    forEachNode([&](HDXDeviceNode& node) { node.startIOWithFrameCount(frameCount, sampleRate, contextChannelGraph(node)); });
}

void HDXAudioContext::stopIO()
{
    forEachNode([](HDXDeviceNode& node) {
        node.stopIO();
        // Forgetting the routing text makes the next start log it again.
        node.setDebugMappingsDescription(std::nullopt);
    });
    for (const auto& capture : m_captures)
        capture->stopIO();
    // Zeros turn updateChannelMap() into a no-op until the next start.
    m_frameCount = 0;
    m_sampleRate = 0;
}

void HDXAudioContext::updateChannelMap()
{
    if (m_frameCount == 0 || m_sampleRate == 0)
        return;
    // Three full passes: every node is stopped before the first is preflighted, and all are
    // preflighted before the first starts with its new graph.
    forEachNode([](HDXDeviceNode& node) { node.stopIO(); });
    forEachNode([](HDXDeviceNode& node) { node.preflightIO(); });
    forEachNode([&](HDXDeviceNode& node) { node.startIOWithFrameCount(m_frameCount, m_sampleRate, contextChannelGraph(node)); });
}
