// HDXAudioDeviceContext: the IO-side hand-over, the processing cycle on the runner's queue, and start and stop.
#include "HDXAudioDeviceContext.h"

#include "HDXAudioIOConverter.h"
#include "HDXBuffer.h"
#include "HDXCaptureIO.h"
#include "HDXDevice.h"
#include "HDXDeviceQueries.h"
#include "HDXDispatchQueue.h"
#include "HDXDispatchReceiver.h"
#include "HDXSessionRunnerLink.h"
#include "HDXStreamAnalyzer.h"
#include "HDXTimeBase.h"
#include "HDXUnstableClock.h"
#include "HDXWorkInterval.h"
#include "ZLDebug.h"

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"
#include "platform/Mach/Mach.h"
#include "platform/System/RealTimeRegion.h"

#include <algorithm>
#include <mutex>

namespace {

// Holds an HDXLock for one scope, so the early returns in the IO and processing paths release it
// too. Copying is deleted because a copy would unlock the same lock a second time.
struct Locked {
    explicit Locked(HDXLock& lock)
        : m_lock(lock)
    {
        m_lock.lock();
    }
    ~Locked() { m_lock.unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    HDXLock& m_lock;
};

} // namespace

// Builds the context in two steps: makeAnalyzers() uses shared_from_this(), which needs a
// shared_ptr that already owns the object, so the constructor could not call it.
std::shared_ptr<HDXAudioDeviceContext> HDXAudioDeviceContext::initWithSessionRunner(
    std::shared_ptr<HDXSessionRunnerLink> sessionRunner, Captures captures, Nodes nodes, std::vector<HDXDeviceNodePtr> viableNodes)
{
    auto context = std::make_shared<HDXAudioDeviceContext>(PassKey(), std::move(sessionRunner), std::move(captures),
        std::move(nodes), std::move(viableNodes));
    const auto& viable = context->viableNodes();
    platform::check(!viable.empty(), "a device context has a viable node");
    // The first viable node names the device and the loop checks that the others agree, so taking
    // the ID from the front node is enough. A device without a UID is stored with an empty string.
    const auto uid = viable.front()->device()->deviceUID();
    for (const auto& node : viable)
        platform::check(node->device()->deviceUID() == uid, "a device context serves one device");
    context->setDevice(viable.front()->device()->deviceID(), uid.value_or(std::string()));
    context->makeAnalyzers();
    // Set last, so the destructor logs "Dealloc" just for contexts this factory completed.
    context->m_logsLifecycle = true;
    ZLLogf(ZLLogLevelDebug, "Created [%@]\n", context->description());
    return context;
}

HDXAudioDeviceContext::HDXAudioDeviceContext(PassKey, std::shared_ptr<HDXSessionRunnerLink> sessionRunner, Captures captures,
    Nodes nodes, std::vector<HDXDeviceNodePtr> viableNodes)
    : HDXAudioContext(std::move(sessionRunner), std::move(captures), std::move(nodes), std::move(viableNodes))
{
}

HDXAudioDeviceContext::~HDXAudioDeviceContext()
{
    if (m_logsLifecycle)
        ZLLogf(ZLLogLevelDebug, "Dealloc [%@]\n", description());
    // stop() empties both members and a start() that fails leaves them null, so the check holds
    // for a context that never ran as well as for one that was stopped.
    platform::check(m_iocontext == nullptr && m_signal == nullptr, "a device context is stopped before it goes");
}

void HDXAudioDeviceContext::makeAnalyzers()
{
    // The aliasing shared_ptr points at the HDXLogOwner base but shares the context's reference
    // count. Kept weakly, it lets the analyzers reach their owner without keeping alive the
    // context that owns them.
    auto self = std::static_pointer_cast<HDXAudioDeviceContext>(shared_from_this());
    std::weak_ptr<const HDXLogOwner> owner = std::shared_ptr<const HDXLogOwner>(self, static_cast<const HDXLogOwner*>(self.get()));
    m_analyzer[0] = std::make_unique<HDXStreamAnalyzer>(owner, "RD");
    m_analyzer[1] = std::make_unique<HDXStreamAnalyzer>(owner, "WR");
}

void HDXAudioDeviceContext::setDevice(AudioObjectID deviceID, std::string deviceUID)
{
    m_deviceID = deviceID;
    m_deviceUID = std::move(deviceUID);
}

std::string HDXAudioDeviceContext::description() const
{
    std::string device;
    if (m_deviceID)
        device = platform::foundation::format(", (%d) %@", int(m_deviceID), m_deviceUID);
    return platform::foundation::format("<%@: %p%@>", className(), static_cast<const void*>(this), device);
}

uint64_t HDXAudioDeviceContext::cycleMissCount() const
{
    // The IO thread changes the count under this lock. The const_cast is needed because taking the
    // lock modifies it, though the getter changes nothing a caller can see.
    auto& lock = const_cast<HDXLock&>(m_lock);
    Locked locked(lock);
    return m_cycleMissCount;
}

bool HDXAudioDeviceContext::hasConverter() const
{
    auto& lock = const_cast<HDXLock&>(m_lock);
    Locked locked(lock);
    return m_converter != nullptr;
}

AudioDeviceIOProcID HDXAudioDeviceContext::deviceIOProcID() const
{
    auto& lock = const_cast<HDXLock&>(m_lock);
    Locked locked(lock);
    return m_iocontext ? m_iocontext->deviceIOProcID() : nullptr;
}

std::shared_ptr<platform::system::WorkGroup> HDXAudioDeviceContext::osWorkGroup() const
{
    auto& lock = const_cast<HDXLock&>(m_lock);
    Locked locked(lock);
    // Null as well while the context runs without a work interval because join() was refused.
    return m_interval ? m_interval->osWorkGroup() : nullptr;
}

void HDXAudioDeviceContext::setStreamUsage(HDXAudioIOContext& iocontext)
{
    if (!viableNodesWithScope(true).empty())
        return;
    auto& queries = HDXDeviceQueries::shared();
    const auto streams = queries._deviceStreamBuffers(m_deviceID, kAudioObjectPropertyScopeInput);
    if (streams.empty())
        return;
    // One false per input stream switches the streams off for this IO procedure: three streams
    // give {false, false, false}. The call needs the procedure's ID, so start() makes it after
    // creating the IO context and before starting the device.
    queries._deviceSetStreamUsage(m_deviceID, kAudioObjectPropertyScopeInput, iocontext.deviceIOProcID(),
        std::vector<bool>(streams.size(), false));
}

HDXChannelGraphPtr HDXAudioDeviceContext::contextChannelGraph(HDXDeviceNode& node)
{
    platform::check(!node.isTap(), "a device context carries no process taps");
    const bool input = node.isInput();
    // A node that is not among the viable ones gets an empty graph, and its mapping text becomes
    // empty with it.
    const bool viable = std::find_if(viableNodes().begin(), viableNodes().end(),
                            [&](const HDXDeviceNodePtr& each) { return each.get() == &node; })
        != viableNodes().end();
    // Zero until start() has read the device's channel counts; with zero, no mapping counts as
    // being on the device.
    const uint32_t deviceChannels = deviceChannelCount(input);
    std::vector<HDXChannelMappingPtr> mappings;
    std::string text;
    if (viable) {
        node.channelGraph().iterate([&](uint32_t source, uint32_t destination, float coefficient) {
            // Channel numbers count from 1, and 0 stands for no channel. The device is the source
            // for an input node and the destination for an output node, so the range check has to
            // pick its side by direction.
            const uint32_t deviceSide = input ? source : destination;
            const uint32_t nodeSide = input ? destination : source;
            // A preferred channel past what the device has would be read or written past its buffers.
            const bool onDevice = deviceSide != 0 && deviceSide <= deviceChannels;
            if (onDevice && nodeSide != 0)
                mappings.push_back(HDXChannelMapping::create(HDXChannel(source), HDXChannel(destination), coefficient));
            if (deviceSide == 0 && nodeSide == 0)
                return;
            if (!text.empty())
                text += ", ";
            text += platform::foundation::format("%u%@%s%u", nodeSide,
                coefficient != 1.0f ? platform::foundation::format("@%g", double(coefficient)) : std::string(), input ? "<" : ">",
                onDevice ? deviceSide : 0u);
        });
    }
    // The last text is kept on the node, so rebuilding an unchanged map logs nothing.
    if (text != node.debugMappingsDescription().value_or(std::string())) {
        ZLLogf(ZLLogLevelInfo, "Mapped %@ [%@]\n", node.description(), text);
        node.setDebugMappingsDescription(text);
    }
    return HDXChannelGraph::initWithMappings(mappings, input);
}

void HDXAudioDeviceContext::updateChannelMap()
{
    HDXAudioContext::updateChannelMap();
    if (m_converter)
        m_converter->updateChannelMap();
}

void HDXAudioDeviceContext::audioIOContextDidAdjustFrameCount(HDXAudioIOContext&, uint32_t frameCount)
{
    // Called synchronously from startWithFrameCount() inside start(), so the runner hears of the
    // device's frame count before start() reads runner.frameCount().
    sessionRunner()->audioContextDidAdjustFrameCount(*this, frameCount);
}

void HDXAudioDeviceContext::audioIOContextDidChangeConfig(HDXAudioIOContext&)
{
    // Reached from the device's IO thread through _deviceIO(), or from the middle of start()
    // through passivateAtStart(), so the runner is told later on its own queue. The weak pointer
    // lets a context that is gone by then drop the notice.
    std::weak_ptr<HDXAudioContext> weak = weak_from_this();
    queue()->dispatchAsync(HDXDispatchQueue::kControlLane, [weak] {
        if (auto self = weak.lock())
            self->sessionRunner()->audioContextDidStopFromConfigChange(*self);
    });
}

void HDXAudioDeviceContext::_prepareBuffersForIO(Side side)
{
    platform::check(!m_buffer[0][side] && !m_buffer[1][side], "a side's buffers are released before they are made again");
    const bool converting = m_converter != nullptr;
    // In the format arrays, index 0 is the session's format, 1 the device's as the IO side last
    // saw it, and 2 the device's as the processing side has adopted it. Processing buffers use the
    // session's format unless a converter exists, which works on device-format buffers. So
    // m_converter must be settled before the processing side is prepared.
    const size_t formatIndex = side == kIOSide || converting ? 1 : 0;
    for (size_t direction = 0; direction < 2; ++direction) {
        m_buffer[direction][side] = HDXBuffer::create(m_channelCount[direction], m_frameCount[formatIndex],
            m_sampleRate[formatIndex], true);
    }
    if (side == kIOSide) {
        // One buffer's duration: 512 frames at 48000 Hz give 512 * 1000 / 48000 = 10.667 ms.
        m_cycleDeadlineMS = m_sampleRate[1] > 0 ? double(m_frameCount[1]) * 1000.0 / m_sampleRate[1] : 0;
        return;
    }
    for (size_t direction = 0; direction < 2; ++direction) {
        const auto& buffer = *m_buffer[direction][kProcessingSide];
        m_samples[direction].clear();
        // Channels are interleaved, so each descriptor starts at its channel's first sample and
        // steps by the channel count. With two channels, channel 1 starts at samples() + 1 and
        // steps by 2.
        for (uint32_t channel = 0; channel < buffer.channelCount(); ++channel)
            m_samples[direction].push_back(HDXIOVec{buffer.samples() + channel, buffer.channelCount(), 0});
    }
}

void HDXAudioDeviceContext::_completeBuffersForIO(Side side)
{
    for (size_t direction = 0; direction < 2; ++direction)
        m_buffer[direction][side].reset();
    // The descriptors hold raw pointers into the processing buffers and have to go when the
    // buffers do.
    if (side == kProcessingSide) {
        for (auto& samples : m_samples)
            samples = {};
    }
}

void HDXAudioDeviceContext::makeConverter()
{
    // Takes the device's format from index 2, so callers bring that index up to date first:
    // start() fills all three, and _performIO() copies index 1 into it.
    m_converter = HDXAudioIOConverter::create(sessionRunner(), {nodesWithScope(true), nodesWithScope(false)}, captures(),
        m_channelCount, m_frameCount[2], m_frameCount[0], m_sampleRate[2], m_sampleRate[0]);
}

// Starts the device first and the session second, and publishes the IO context last. The device
// may already deliver cycles in between; audioIOContextPerformIO() drops them because m_iocontext
// is still null.
bool HDXAudioDeviceContext::start()
{
    platform::check(queue()->isDispatchedOnCurrentThread(), "a device context starts on its queue");
    platform::check(m_iocontext == nullptr && m_signal == nullptr, "a device context starts once");
    const auto& runner = *sessionRunner();
    uint32_t deviceFrames = requestedFrameCount();
    double deviceRate = 0;

    auto iocontext = HDXAudioIOContext::initWithDeviceID(m_deviceID);
    if (!iocontext)
        return false;
    // The delegate, converter permission and maximum have to be set before startWithFrameCount(),
    // which clamps to the limit and may report an adjusted frame count to the delegate.
    iocontext->setDelegate(std::static_pointer_cast<HDXAudioDeviceContext>(shared_from_this()));
    iocontext->setConverterAllowed(isConverterAllowed());
    iocontext->setMaximumFrameCount(maximumFrameCount());
    setStreamUsage(*iocontext);
    if (!iocontext->startWithFrameCount(deviceFrames, deviceRate)) {
        // An IO context must be invalidated before it is destroyed, even if its device did not
        // start.
        iocontext->invalidate();
        return false;
    }
    m_channelCount = {iocontext->channelCount(true), iocontext->channelCount(false)};
    // A runner with no frame count or rate of its own takes over the device's.
    const uint32_t sessionFrames = runner.frameCount() ? runner.frameCount() : deviceFrames;
    const double sessionRate = runner.sampleRate() > 0 ? runner.sampleRate() : deviceRate;

    auto interval = std::make_unique<HDXWorkInterval>("HDXAudioDeviceContext");
    // A refused join does not fail the start: m_interval stays null, and the cycles run without
    // one.
    if (!interval->join())
        interval.reset();
    {
        Locked locked(m_lock);
        m_interval = std::move(interval);
    }
    startIOWithFrameCount(sessionFrames, sessionRate);
    ZLLogf(ZLLogLevelInfo, "Frame count %u (%u), sample rate %gkHz (%gkHz) [%@]\n", sessionFrames, deviceFrames,
        sessionRate / 1000.0, deviceRate / 1000.0, description());
    // Read after startIOWithFrameCount(), with the values asked for as the fallback. Indexes 1 and
    // 2 begin equal, so the first cycle sees a format change only if the device changed in the
    // meantime.
    m_frameCount = {runner.actualFrameCount() ? runner.actualFrameCount() : sessionFrames, deviceFrames, deviceFrames};
    m_sampleRate = {runner.actualSampleRate() > 0 ? runner.actualSampleRate() : sessionRate, deviceRate, deviceRate};
    // A session at 480 frames on a device at 512 needs a converter even if both run at 48000 Hz.
    // Without permission to convert, the start is undone and fails.
    if (m_frameCount[0] != deviceFrames || m_sampleRate[0] != deviceRate) {
        if (!isConverterAllowed()) {
            passivateAtStart(*iocontext);
            return false;
        }
        makeConverter();
    }

    // With a queue limit of one, wake-ups do not pile up. One is enough, since _performIO() takes
    // whatever the IO side holds when it runs.
    platform::mach::PortName port = 0;
    platform::check(platform::mach::allocate(platform::mach::Right::Receive, &port) == platform::mach::KERN_SUCCESS,
        "a wake-up port can be made");
    (void)platform::mach::setQueueLimit(port, 1);
    // The receiver owns the receive right, so m_port is just the name to send to and stop() merely
    // clears it.
    auto signal = HDXDispatchReceiver::init(port, HDXDispatchReceiver::kOwnsReceiveRight);
    // The context owns the receiver and the receiver holds this handler, so a strong capture would
    // keep all of them alive. Comparing with m_signal discards a wake-up from a receiver that
    // stop() has already taken out.
    std::weak_ptr<HDXAudioContext> weak = weak_from_this();
    signal->setMessageHandler([weak](const std::shared_ptr<HDXDispatchReceiver>& receiver, const platform::mach::MessageHeader*) {
        auto self = std::static_pointer_cast<HDXAudioDeviceContext>(weak.lock());
        if (self && self->m_signal == receiver)
            self->_performIO();
    });
    signal->setDispatchQueue(queue());
    {
        // Published in one step with the IO-side buffers: once the IO thread finds m_iocontext and
        // m_signal set, it uses those buffers without checking them for null.
        Locked locked(m_lock);
        m_port = port;
        m_signal = signal;
        m_iocontext = iocontext;
        m_cycleID = {0, 0};
        m_cycleMissCount = 0;
        _prepareBuffersForIO(kIOSide);
    }
    _prepareBuffersForIO(kProcessingSide);
    return true;
}

// Undoes a start that cannot go on. m_iocontext is not set yet, so stop() would not reach this IO
// context; it is stopped and invalidated here, and the runner is notified through the queue.
void HDXAudioDeviceContext::passivateAtStart(HDXAudioIOContext& iocontext)
{
    if (m_frameCount[0] != m_frameCount[1]) {
        ZLLogf(ZLLogLevelNotice, "Passivating due to frame count change (%u -> %u) [%@]\n", m_frameCount[0], m_frameCount[1],
            iocontext.description());
    } else {
        ZLLogf(ZLLogLevelNotice, "Passivating due to sample rate change (%gkHz -> %gkHz) [%@]\n", m_sampleRate[0] / 1000.0,
            m_sampleRate[1] / 1000.0, iocontext.description());
    }
    audioIOContextDidChangeConfig(iocontext);
    iocontext.stop();
    iocontext.invalidate();
    std::unique_ptr<HDXWorkInterval> interval;
    {
        Locked locked(m_lock);
        interval = std::move(m_interval);
    }
    if (interval)
        interval->leave();
}

void HDXAudioDeviceContext::stop()
{
    platform::check(queue()->isDispatchedOnCurrentThread(), "a device context stops on its queue");
    std::shared_ptr<HDXAudioIOContext> iocontext;
    std::shared_ptr<HDXDispatchReceiver> signal;
    std::unique_ptr<HDXWorkInterval> interval;
    {
        // Everything is moved out under the lock and torn down after it is released. A cycle
        // waiting for the lock then finds m_iocontext null and returns; keeping the lock through
        // invalidate() could leave the two threads waiting for each other.
        Locked locked(m_lock);
        _completeBuffersForIO(kProcessingSide);
        _completeBuffersForIO(kIOSide);
        m_converter.reset();
        iocontext = std::move(m_iocontext);
        signal = std::move(m_signal);
        interval = std::move(m_interval);
        m_port = 0;
    }
    if (signal) {
        signal->setDispatchQueue(nullptr);
        signal.reset();
    }
    if (iocontext) {
        iocontext->stop();
        iocontext->invalidate();
    }
    if (interval)
        interval->leave();
    // By now the IO procedure is destroyed, so no cycle can still be feeding the analyzers. They
    // stay with the context for another start.
    for (auto& analyzer : m_analyzer) {
        if (analyzer)
            analyzer->streamStopped();
    }
    stopIO();
}

void HDXAudioDeviceContext::audioIOContextPerformIO(HDXAudioIOContext& context, uint64_t cycleID, uint64_t hostTime,
    uint64_t sampleTime, uint32_t frameCount, double sampleRate, const std::array<std::span<const HDXIOVec>, 2>& samples) noexcept
{
    // A cycle that moves nothing (a device coming back) carries no format to convert to.
    if (frameCount == 0 || !(sampleRate > 0))
        return;
    Locked locked(m_lock);
    // Drops cycles from an IO context that start() has not published yet or stop() has already
    // taken out.
    if (m_iocontext.get() != &context || !m_signal)
        return;
    if (frameCount != m_frameCount[1] || sampleRate != m_sampleRate[1]) {
        // Only a converting session gets here, and only when the device's format changed.
        _completeBuffersForIO(kIOSide);
        // Only the IO side changes here. Index 2 keeps the old format, and _performIO() rebuilds
        // its own buffers when it sees the difference, so memory the queue thread is working on is
        // left alone.
        m_frameCount[1] = frameCount;
        m_sampleRate[1] = sampleRate;
        _prepareBuffersForIO(kIOSide);
    }
    // m_cycleID[0] is the cycle the waiting output was made for. After cycle 7 the processing
    // should store 8; if cycle 8 arrives while 7 is still there, it is a miss. The first miss of a
    // run is logged, later ones are just counted.
    if (cycleID != m_cycleID[0]) {
        if (m_cycleMissCount++ == 0)
            ZLLogf(ZLLogLevelError, "IO deadline (%.3fms) missed [%@]\n", m_cycleDeadlineMS, description());
    } else if (m_cycleMissCount) {
        // A single miss ends without a second message. Three misses at 10.667 ms are reported as
        // met after 3 cycles (32.000ms).
        if (m_cycleMissCount > 1) {
            ZLLogf(ZLLogLevelError, "IO deadline (%.3fms) met after %llu cycles (%.3fms) [%@]\n", m_cycleDeadlineMS,
                static_cast<unsigned long long>(m_cycleMissCount), double(m_cycleMissCount) * m_cycleDeadlineMS, description());
        }
        m_cycleMissCount = 0;
    }
    m_cycleID[1] = cycleID + 1;
    auto& input = *m_buffer[0][kIOSide];
    auto& output = *m_buffer[1][kIOSide];
    // The copy receives a bare pointer, so the number of descriptors is checked here against the
    // channels it will read.
    if (input.channelCount() && samples[0].size() >= input.channelCount())
        input.copyFromSamples(samples[0].data());
    m_bufferHostTime = hostTime;
    m_bufferSampleTime = sampleTime;
    m_bufferHandOverTime = HDXTimeBase::absoluteTime();
    if (m_analyzer[0])
        m_analyzer[0]->analyzeBuffer(input);
    if (output.channelCount() && samples[1].size() >= output.channelCount())
        output.copyToSamples(samples[1].data());
    if (m_analyzer[1])
        m_analyzer[1]->analyzeBuffer(output);
    // Cleared once played: if the processing does not refill it in time, the next cycle sends
    // silence instead of repeating this audio.
    output.mute();
    // The zero timeout keeps the IO thread from waiting on a full queue. The result can be
    // ignored, because a full queue already holds a wake-up.
    platform::mach::MessageHeader wake;
    wake.bits = platform::mach::machMsghBits(platform::mach::MACH_MSG_TYPE_MAKE_SEND, platform::mach::MACH_MSG_TYPE_NONE);
    wake.size = sizeof(wake);
    wake.remotePort = m_port;
    (void)platform::mach::send(&wake, std::chrono::nanoseconds(0));
}

// Works in three steps: take the cycle over under the lock, process it without the lock, and put
// the output back under the lock. The values needed in the middle are copied to locals, as the IO
// thread may overwrite the members meanwhile.
void HDXAudioDeviceContext::_performIO() noexcept
{
    platform::system::RealTimeRegion processing;
    uint64_t hostTime = 0;
    uint64_t sampleTime = 0;
    uint64_t handOverTime = 0;
    uint32_t frames = 0;
    double rate = 0;
    uint64_t nextCycleID = 0;
    {
        Locked locked(m_lock);
        if (!m_iocontext || !m_signal)
            return;
        // Adopts a format the IO side has changed to. The order matters: old buffers go first,
        // then the converter is dropped or remade, and the new buffers come last because their
        // format depends on whether a converter exists.
        if (m_frameCount[2] != m_frameCount[1] || m_sampleRate[2] != m_sampleRate[1]) {
            _completeBuffersForIO(kProcessingSide);
            m_converter.reset();
            m_frameCount[2] = m_frameCount[1];
            m_sampleRate[2] = m_sampleRate[1];
            if (m_frameCount[2] != m_frameCount[0] || m_sampleRate[2] != m_sampleRate[0])
                makeConverter();
            _prepareBuffersForIO(kProcessingSide);
        }
        hostTime = m_bufferHostTime;
        sampleTime = m_bufferSampleTime;
        handOverTime = m_bufferHandOverTime;
        frames = m_frameCount[1];
        rate = m_sampleRate[1];
        nextCycleID = m_cycleID[1];
        m_buffer[0][kProcessingSide]->copyFromBuffer(*m_buffer[0][kIOSide]);
        // Muted after the copy, so input that is not refreshed reads as silence instead of being
        // processed twice.
        m_buffer[0][kIOSide]->mute();
    }
    // Counted from the hand-over and not from now, so time spent waiting for the queue uses up the
    // budget. 480 frames at 48000 Hz put the deadline 10 ms after the hand-over.
    const uint64_t deadline
        = rate > 0 ? handOverTime + HDXTimeBase::nanosecondsToAbsolute(uint64_t(double(frames) * 1e9 / rate)) : 0;
    if (m_interval)
        m_interval->startCycleWithDeadline(deadline);
    m_buffer[1][kProcessingSide]->mute();
    if (m_converter) {
        m_converter->performIOWithAbsoluteTime(hostTime, int64_t(sampleTime),
            {std::span<const HDXIOVec>(m_samples[0]), std::span<const HDXIOVec>(m_samples[1])});
    } else {
        const auto& runner = sessionRunner();
        const auto clock = runner->clock();
        // Without a clock the device's own sample time drives the cycle.
        const uint64_t time = uint64_t(clock ? clock->updateAbsoluteTime(hostTime, int64_t(sampleTime), frames) : int64_t(sampleTime));
        // Captures are prepared before the input nodes run and completed after them, ahead of the
        // runner's callback. The output nodes come last and fill the buffer that is put back
        // below.
        for (const auto& capture : captures())
            capture->prepareIOCycle(time);
        HDXDeviceNode::runIOCycle(nodesWithScope(true), time, m_samples[0]);
        for (const auto& capture : captures())
            capture->completeIOCycle(time);
        runner->audioContextPerformIOCycleWithSampleTime(time);
        HDXDeviceNode::runIOCycle(nodesWithScope(false), time, m_samples[1]);
    }
    {
        Locked locked(m_lock);
        // Stores the ID taken at the start, not the current m_cycleID[1]. If cycle 8 arrived while
        // 7 was being processed, 8 is stored although 9 is due, and cycle 9 is a miss unless the
        // next wake-up finishes first.
        m_cycleID[0] = nextCycleID;
        // If the device's format changed during processing, the two output buffers no longer
        // match, so this output is dropped and the next cycle adopts the new format.
        if (m_frameCount[2] == m_frameCount[1] && m_sampleRate[2] == m_sampleRate[1] && m_buffer[1][kIOSide])
            m_buffer[1][kIOSide]->copyFromBuffer(*m_buffer[1][kProcessingSide]);
    }
    if (m_interval)
        m_interval->finishCycle();
}
