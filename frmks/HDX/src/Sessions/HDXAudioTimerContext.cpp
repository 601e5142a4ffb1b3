// HDXAudioTimerContext: the IO context of a session without a usable device, cycling from a timer on its own audio clock.
#include "HDXAudioTimerContext.h"

#include "HDXAudioHALAssertion.h"
#include "HDXCaptureIO.h"
#include "HDXDispatchQueue.h"
#include "HDXDispatchTimer.h"
#include "HDXSessionRunnerLink.h"
#include "HDXTimeBase.h"
#include "HDXUnstableClock.h"
#include "HDXWorkInterval.h"
#include "ZLDebug.h"
#include "auclock.h"

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"

#include <cmath>

// Turns host time into sample positions on a private clock and runs one IO cycle per boundary of
// m_timerFrameCount samples. start() settles frame count and rate, creates the clock, arms the
// timer and starts the base class's IO. timerFired() rounds the present sample time down to a
// boundary, arms the timer for the next one and passes the boundary to _performIO(), which takes
// captures, nodes and runner through the cycle. stop() undoes all this, and a null m_timer marks
// the context as not running. The counters have no lock because start, stop and the cycles stay on
// the runner's queue.
void HDXAudioTimerContext::ClockDeleter::operator()(auclock* clock) const
{
    auclock_destroy(clock);
}

std::shared_ptr<HDXAudioTimerContext> HDXAudioTimerContext::initWithSessionRunner(
    std::shared_ptr<HDXSessionRunnerLink> sessionRunner, Captures captures, Nodes nodes, std::vector<HDXDeviceNodePtr> viableNodes)
{
    // make_shared needs a public constructor; the PassKey argument keeps others from calling it.
    // Shared ownership is required, since start() takes a weak pointer to this object.
    auto context = std::make_shared<HDXAudioTimerContext>(PassKey(), std::move(sessionRunner), std::move(captures),
        std::move(nodes), std::move(viableNodes));
    ZLLogf(ZLLogLevelDebug, "Created [%@]\n", context->description());
    return context;
}

HDXAudioTimerContext::HDXAudioTimerContext(PassKey, std::shared_ptr<HDXSessionRunnerLink> sessionRunner, Captures captures,
    Nodes nodes, std::vector<HDXDeviceNodePtr> viableNodes)
    : HDXAudioContext(std::move(sessionRunner), std::move(captures), std::move(nodes), std::move(viableNodes))
{
}

HDXAudioTimerContext::~HDXAudioTimerContext()
{
    ZLLogf(ZLLogLevelDebug, "Dealloc [%@]\n", description());
}

std::string HDXAudioTimerContext::description() const
{
    return platform::foundation::format("<%@: %p>", "HDXAudioTimerContext", static_cast<const void*>(this));
}

std::shared_ptr<platform::system::WorkGroup> HDXAudioTimerContext::osWorkGroup() const
{
    // Null before start(), after stop(), and while running if joining the work interval failed.
    return m_interval ? m_interval->osWorkGroup() : nullptr;
}

HDXChannelGraphPtr HDXAudioTimerContext::contextChannelGraph(HDXDeviceNode& node)
{
    const bool input = node.isInput();
    std::string text;
    // The silent side is written as channel 0: an input mapping onto destination 2 gives "2<0", an
    // output mapping from source 2 gives "2>0".
    node.channelGraph().iterate([&](uint32_t source, uint32_t destination, float) {
        if (!text.empty())
            text += ", ";
        text += platform::foundation::format("%u%s%u", input ? destination : source, input ? "<" : ">", 0u);
    });
    // A description not yet set compares as empty text, so a node without mappings logs nothing
    // the first time.
    if (text != node.debugMappingsDescription().value_or(std::string())) {
        ZLLogf(ZLLogLevelInfo, "Mapped %@ [%@]\n", node.description(), text);
        node.setDebugMappingsDescription(text);
    }
    return HDXChannelGraph::initWithMappings({}, input);
}

bool HDXAudioTimerContext::start()
{
    platform::check(queue()->isDispatchedOnCurrentThread(), "a timer context starts on its queue");
    platform::check(m_timer == nullptr, "a timer context starts once");
    const auto& runner = *sessionRunner();
    // The runner's actual value wins over its requested one, and the default serves when both are
    // zero. The result is therefore never zero, which the divisions by the frame count here and in
    // timerFired() rely on.
    m_timerFrameCount = runner.actualFrameCount() ? runner.actualFrameCount()
        : runner.frameCount()                     ? runner.frameCount()
                                                  : kDefaultFrameCount;
    m_timerSampleRate = runner.actualSampleRate() > 0 ? runner.actualSampleRate()
        : runner.sampleRate() > 0                      ? runner.sampleRate()
                                                       : kDefaultSampleRate;
    const uint64_t frames = m_timerFrameCount;
    // One second of samples, rounded up to whole cycles: 44100 Hz with 128 frames gives 345
    // cycles, or 44160 samples.
    m_warmUpThreshold = (uint64_t(std::ceil(m_timerSampleRate)) + frames - 1) / frames * frames;

    m_clock.reset(auclock_create(HDXTimeBase::absoluteTime(), 0, m_timerSampleRate));
    platform::check(m_clock != nullptr, "a timer context's clock runs at a finite positive rate");
    auto timer = HDXDispatchTimer::init();
    // The context owns the timer and the timer holds the handler, so a strong pointer here would
    // keep the context alive in a cycle.
    std::weak_ptr<HDXAudioContext> weak = weak_from_this();
    timer->setTimeoutHandler([weak](const std::shared_ptr<HDXDispatchTimer>&) {
        if (auto self = std::static_pointer_cast<HDXAudioTimerContext>(weak.lock()))
            self->timerFired();
    });
    m_samplesTimed = 0;
    // With 128 frames, a reading of 300 puts the first cycle at 384, and so does a reading of 256.
    const int64_t now = auclock_abstime_to_sampletime(m_clock.get(), HDXTimeBase::absoluteTime());
    // A boundary that falls exactly on now is skipped: the first cycle is a whole cycle away.
    m_expectedCycleStart = now + int64_t(frames) - now % int64_t(frames);
    m_deadline = auclock_sampletime_to_abstime(m_clock.get(), m_expectedCycleStart);

    m_interval = std::make_unique<HDXWorkInterval>("HDXAudioTimerContext");
    // A failed join is not fatal: the interval is dropped and the cycles run without one.
    if (!m_interval->join())
        m_interval.reset();
    m_timer = timer;
    m_timer->setDispatchQueue(queue());
    m_timer->setTimeoutAbsolute(m_deadline, 0);
    HDXAudioHALAssertion::timerDidStart();
    startIOWithFrameCount(m_timerFrameCount, m_timerSampleRate);
    ZLLogf(ZLLogLevelInfo, "Frame count %u, sample rate %gkHz [%@]\n", m_timerFrameCount, m_timerSampleRate / 1000.0,
        description());
    return true;
}

void HDXAudioTimerContext::stop()
{
    platform::check(queue()->isDispatchedOnCurrentThread(), "a timer context stops on its queue");
    // Keeps timerDidStop() paired with timerDidStart() when stop() is called twice or without a
    // start.
    if (!m_timer)
        return;
    m_timer->cancel();
    m_timer = nullptr;
    HDXAudioHALAssertion::timerDidStop();
    m_clock.reset();
    if (m_interval) {
        m_interval->leave();
        m_interval.reset();
    }
    stopIO();
}

void HDXAudioTimerContext::timerFired()
{
    // A firing that arrives after stop() finds these null and does nothing.
    if (!m_timer || !m_clock)
        return;
    const int64_t frames = m_timerFrameCount;
    const int64_t now = auclock_abstime_to_sampletime(m_clock.get(), HDXTimeBase::absoluteTime());
    // Waking at sample 1000 with 128 frames gives boundary 896; if 384 was expected, the four
    // cycles from 384 to 768 are passed over and the next is armed for 1024.
    const int64_t boundary = now - now % frames;
    const uint64_t boundaryHostTime = auclock_sampletime_to_abstime(m_clock.get(), boundary);
    // Jumps during warm-up are not logged. m_samplesTimed counts cycles run, not time passed: at
    // 48000 Hz and 128 frames, the 377th firing is the first that can warn. The warning changes
    // nothing in the cycle itself.
    if (m_samplesTimed > m_warmUpThreshold && boundary != m_expectedCycleStart) {
        ZLLogf(ZLLogLevelWarning, "Timer clock discontinuity: %llu -> %llu (%lld), %llu -> %llu (%lld) [%@]\n",
            static_cast<unsigned long long>(m_expectedCycleStart), static_cast<unsigned long long>(boundary),
            static_cast<long long>(boundary - m_expectedCycleStart), static_cast<unsigned long long>(m_expectedCycleStart),
            static_cast<unsigned long long>(now), static_cast<long long>(now - m_expectedCycleStart), description());
    }
    m_samplesTimed += uint64_t(frames);
    m_expectedCycleStart = boundary + frames;
    // The deadline is converted from the sample position each time, not added to the last
    // deadline, so rounding does not pile up. Arming before the cycle's work keeps that work from
    // delaying the next firing.
    m_deadline = auclock_sampletime_to_abstime(m_clock.get(), m_expectedCycleStart);
    m_timer->setTimeoutAbsolute(m_deadline, 0);

    if (m_interval)
        m_interval->startCycleWithDeadline(m_deadline);
    _performIO(boundaryHostTime, boundary);
    if (m_interval)
        m_interval->finishCycle();
}

void HDXAudioTimerContext::_performIO(uint64_t hostTime, int64_t sampleTime) noexcept
{
    const auto& runner = sessionRunner();
    const auto clock = runner->clock();
    // Without a runner clock, the timer clock's own sample time is used. Captures, nodes and
    // runner all get this one value for the cycle.
    const uint64_t time = uint64_t(clock ? clock->updateAbsoluteTime(hostTime, sampleTime, m_timerFrameCount) : sampleTime);
    for (const auto& capture : captures())
        capture->prepareIOCycle(time);
    HDXDeviceNode::runIOCycle(nodesWithScope(true), time, {});
    for (const auto& capture : captures())
        capture->completeIOCycle(time);
    // Runs after the input nodes and the captures' completion, and before the output nodes.
    runner->audioContextPerformIOCycleWithSampleTime(time);
    HDXDeviceNode::runIOCycle(nodesWithScope(false), time, {});
}
