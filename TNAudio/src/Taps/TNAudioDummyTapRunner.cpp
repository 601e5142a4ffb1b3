// TNAudioDummyTapRunner: the runner's start and stop, and each cycle's mix and processing.
#include "TNAudioDummyTapRunner.h"

#include "HDXBuffer.h"
#include "HDXDispatchQueue.h"
#include "TNAudioMixBuffer.h"
#include "TNAudioTapProcessor.h"

std::shared_ptr<TNAudioDummyTapRunner> TNAudioDummyTapRunner::create(std::shared_ptr<HDXDispatchQueue> queue, uint32_t frames,
    uint32_t channels, double rate, std::shared_ptr<TNAudioTapProcessor> processor)
{
    auto runner = std::make_shared<TNAudioDummyTapRunner>(std::move(queue), frames, channels, rate, std::move(processor));
    runner->m_runner->setDelegate(runner);
    return runner;
}

TNAudioDummyTapRunner::TNAudioDummyTapRunner(std::shared_ptr<HDXDispatchQueue> queue, uint32_t frames, uint32_t channels,
    double rate, std::shared_ptr<TNAudioTapProcessor> processor)
    : m_queue(std::move(queue))
    , m_frames(frames)
    , m_channels(channels)
    , m_rate(rate)
    , m_buffer(HDXBuffer::create(channels, frames, rate, true))
    , m_processor(std::move(processor))
    , m_runner(HDXSessionRunner::initWithQueue(m_queue, false))
{
    m_runner->setFrameCount(frames);
    m_runner->setSampleRate(rate);
}

void TNAudioDummyTapRunner::start()
{
    if (m_started)
        return;
    m_started = true;
    m_runner->start();
}

void TNAudioDummyTapRunner::stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_runner->stop();
}

void TNAudioDummyTapRunner::invalidate()
{
    if (m_invalidated)
        return;
    m_invalidated = true;
    stop();
    if (m_processor)
        m_processor->invalidate();
}

void TNAudioDummyTapRunner::sessionRunnerPerformIOCycle(HDXSessionRunner&, uint64_t) noexcept
{
    m_buffer->mute();
    for (const auto& mixBuffer : m_mixBuffers)
        mixBuffer->mix(*m_buffer);
    if (m_processor && m_processor->started())
        m_processor->processor()->process(*m_buffer);
}

void TNAudioDummyTapRunner::sessionRunnerDidStart(HDXSessionRunner&, uint32_t, double)
{
    for (const auto& mixBuffer : m_mixBuffers)
        mixBuffer->flush();
    if (m_processor)
        m_processor->start();
}

void TNAudioDummyTapRunner::sessionRunnerDidStop(HDXSessionRunner&)
{
    if (m_processor)
        m_processor->stop();
}
