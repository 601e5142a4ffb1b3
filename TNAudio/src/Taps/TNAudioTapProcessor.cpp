// TNAudioTapProcessor: starting, reconfiguring and ending one tap graph.
#include "TNAudioTapProcessor.h"

#include "HDXDispatchQueue.h"

// Controls the life of one tap graph: format set at construction, then start, stop,
// reconfiguration and a single teardown. The model is kept here as well as in the graph, so that
// start() can load it again, including the restart inside configure().
TNAudioTapProcessor::TNAudioTapProcessor(const Setup& setup)
    : m_background(setup.background)
    , m_queue(setup.queue)
    , m_isDummyContext(setup.isDummy)
    , m_processor(TNAudioTapGraph::create(setup.queue, setup.frames, setup.background))
{
    m_processor->setFrames(setup.frames);
    m_processor->setChannels(setup.channels);
    m_processor->setRate(setup.rate);
}

TNAudioTapProcessor::~TNAudioTapProcessor()
{
    // Does little after an explicit invalidate(), which may be called repeatedly.
    invalidate();
}

void TNAudioTapProcessor::start()
{
    m_started = true;
    m_processor->graph()->stop();
    m_processor->setModel(m_model);
    // Needs the final format, so it follows any format change and precedes the start.
    m_processor->setMixBuffer(m_processor->makeMixBuffer());
    m_processor->graph()->start();
}

void TNAudioTapProcessor::stop()
{
    m_started = false;
    m_processor->graph()->stop();
}

void TNAudioTapProcessor::invalidate()
{
    if (m_started.exchange(false))
        m_processor->graph()->stop();
    if (m_processor->isInvalidated())
        return;
    // Set before the teardown, so a later call returns above and does not tear down twice.
    m_processor->setInvalidated();
    // The closure holds the graph itself and not this processor, which may be in its destructor.
    m_queue->dispatchSyncImmed([graph = m_processor] { graph->teardown(); });
}

void TNAudioTapProcessor::configure(uint32_t frames, uint32_t channels, double rate)
{
    const auto& graph = *m_processor->graph();
    if (graph.frameCount() == frames && graph.sampleRate() == rate && graph.channelCount() == channels)
        return;
    // Remembers the state and clears it, so start() runs below just for a processor that was
    // running.
    const bool wasStarted = m_started.exchange(false);
    // With the graph already stopped, the three setters do not restart it between changes; start()
    // does so once, in the complete new format.
    m_processor->graph()->stop();
    m_processor->setRate(rate);
    m_processor->setFrames(frames);
    m_processor->setChannels(channels);
    if (wasStarted)
        start();
}

void TNAudioTapProcessor::apply(const TNAudioTapModel& model, uint32_t frames, uint32_t channels, double rate)
{
    m_model = model;
    m_processor->setModel(model);
    configure(frames, channels, rate);
}

size_t std::hash<TNAudioTapProcessor::Setup>::operator()(const TNAudioTapProcessor::Setup& setup) const noexcept
{
    size_t seed = 0;
    // The shifts make the result depend on the order of the fields, so swapping the frame and
    // channel values normally gives another hash.
    const auto combine = [&seed](size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); };
    combine(std::hash<const void*>()(setup.queue.get()));
    combine(std::hash<uint32_t>()(setup.frames));
    combine(std::hash<double>()(setup.rate));
    combine(std::hash<uint32_t>()(setup.channels));
    combine(std::hash<bool>()(setup.background));
    combine(std::hash<bool>()(setup.isDummy));
    return seed;
}
