// CPAudioGraphRunner: a graph's cycles by hand or on a device session's thread.
#include "CPAudioGraphRunner.h"

#include "CPAudioGraph.h"
#include "HDXSessionRunner.h"

std::shared_ptr<CPAudioGraphRunner> CPAudioGraphRunner::create(std::shared_ptr<HDXDispatchQueue> queue)
{
    return std::make_shared<CPAudioGraphRunner>(std::move(queue), nullptr);
}

std::shared_ptr<CPAudioGraphRunner> CPAudioGraphRunner::createWithSession(std::shared_ptr<HDXSessionRunner> session)
{
    platform::check(session != nullptr, "a session-driven graph runner has a session");
    // Taken before the call below, since the order in which arguments are evaluated is unspecified
    // and `session` is moved away there.
    auto queue = session->queue();
    return std::make_shared<CPAudioGraphRunner>(std::move(queue), std::move(session));
}

CPAudioGraphRunner::CPAudioGraphRunner(std::shared_ptr<HDXDispatchQueue> queue, std::shared_ptr<HDXSessionRunner> session)
    : m_queue(std::move(queue))
    , m_session(std::move(session))
{
    platform::check(m_queue != nullptr, "a graph runner runs on a queue");
    // The block captures a bare `this`, which is why the destructor has to replace it with null.
    if (m_session)
        m_session->setPerformIOCycle([this](uint64_t sampleTime) { processSampleTime(sampleTime); });
}

CPAudioGraphRunner::~CPAudioGraphRunner()
{
    if (m_session)
        m_session->setPerformIOCycle(nullptr);
}

void CPAudioGraphRunner::processSampleTime(uint64_t sampleTime) noexcept
{
    // Null before a graph attaches and after it is destroyed; the sample time then stays where it
    // was.
    CPAudioGraph* graph = m_graph.load(std::memory_order_acquire);
    if (!graph)
        return;
    graph->render(sampleTime);
    // With 512 frames, a cycle at 1024 leaves 1536 as the next time. This moves on even when the
    // attached graph is stopped and rendered nothing.
    m_sampleTime.store(sampleTime + graph->frameCount(), std::memory_order_relaxed);
}
