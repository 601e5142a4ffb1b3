// HDXTapIOContext: ports, start and stop, the IO cycle and invalidation of one tapped stream.
#include "HDXTapIOContext.h"

#include "HDXBuffer.h"
#include "HDXDevice.h"
#include "HDXDispatchQueue.h"
#include "HDXDispatchReceiver.h"
#include "HDXProcess.h"
#include "HDXRemoteIOBuffer.h"
#include "HDXTap.h"
#include "HDXTapConfig.h"
#include "ZLDebug.h"

#include "KSServedReply.h"

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"
#include "platform/Mach/Mach.h"
#include "platform/System/RealTimeRegion.h"

#include <cctype>

namespace mach = platform::mach;

namespace {

// Runs one tapped stream: two ports bring in the daemon's requests and its cycle signals, and each
// signal moves one buffer of audio through the IO block. setServerPort() attaches both receivers
// to m_queue, start() maps the shared memory and startIO() prepares the buffers. processCycle()
// then reads, runs the block directly or through the converter, and writes back. When the daemon
// gives up its send right, invalidate() stops IO, drops the receivers and tells the tap. The IO
// state has no lock; it belongs to m_queue, which checkOnQueue() enforces.
std::string capitalized(std::string text)
{
    if (!text.empty())
        text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

} // namespace

// Settles two formats: m_contextFrameCount and m_contextSampleRate keep the daemon's, while
// m_config ends up with the one the IO block sees.
HDXTapIOContext::HDXTapIOContext(const std::shared_ptr<HDXTap>& tap, HDXTapIOContextConfig config,
    std::shared_ptr<HDXDispatchQueue> queue, HDXTapIOBlock ioBlock)
    : m_config(std::move(config))
    , m_ioBlock(std::move(ioBlock))
    , m_queue(std::move(queue))
    , m_tap(tap)
    , m_contextFrameCount(m_config.frameCount())
    , m_contextSampleRate(m_config.sampleRate())
{
    if (!m_queue) {
        m_queue = HDXDispatchQueue::initWithName(std::string("HDXTapIOContext"));
        m_queue->dispatchSync([queue = m_queue.get()] { queue->setRealTime(); });
        m_ownsQueue = true;
    }
    const HDXTapConfig tapConfig = tap ? tap->config() : HDXTapConfig {};
    // A 0 in the tap's config means the daemon's value. With the daemon at 512 frames and 48000
    // Hz, a tap config of 0 and 0 needs no converter, while 256 frames makes one from 512 to 256.
    // A null tap uses a default config, so 512 frames and the daemon's rate.
    const uint32_t convertedFrameCount = tapConfig.frameCount() ? tapConfig.frameCount() : m_contextFrameCount;
    const double convertedSampleRate = tapConfig.sampleRate() != 0 ? tapConfig.sampleRate() : m_contextSampleRate;
    if (convertedFrameCount != m_contextFrameCount || convertedSampleRate != m_contextSampleRate) {
        m_converter = HDXTapIOConverter::create(m_config.channelCount(), m_config.channelMap(), m_contextFrameCount,
            convertedFrameCount, m_contextSampleRate, convertedSampleRate);
        m_usable = m_converter && HDXTapIOContextConfig::isSampleRateValid(convertedSampleRate);
        // Allocated once here, so that no cycle has to allocate it.
        if (m_usable)
            m_convertedBuffer = HDXBuffer::create(m_config.channelCount(), convertedFrameCount, convertedSampleRate, true);
    }
    // From here on the config describes what the IO block sees.
    m_config.setFrameCount(convertedFrameCount);
    m_config.setSampleRate(convertedSampleRate);
    // Built after the config is final, because the text includes its frame count and rate. Log
    // lines, including those in the IO cycle, reuse the stored string.
    m_description = makeDescription();
    ZLLogf(ZLLogLevelDebug, "Created [%@]\n", m_description);
}

HDXTapIOContext::~HDXTapIOContext()
{
    ZLLogf(ZLLogLevelDebug, "Dealloc [%@]\n", m_description);
    // Receivers hold only weak references to the context, so they may still be
    // attached when the last owner lets go without an invalidation.
    for (auto* receiver : {&m_serverReceiver, &m_signalReceiver}) {
        // Null when no ports were ever set or when invalidate() has already dropped the receivers.
        if (*receiver)
            (*receiver)->cancel();
    }
    if (m_ownsQueue)
        m_queue->cancel();
}

std::string HDXTapIOContext::makeDescription() const
{
    // The rate is shown in kHz, so 44100 prints as 44.1. An unset muting mode leaves an empty
    // place between the commas.
    std::string text = platform::foundation::format("<%@: %p [%u@%gkHz, %uch, %@, %@]", "HDXTapIOContext",
        static_cast<const void*>(this), m_config.frameCount(), m_config.sampleRate() / 1000.0, m_config.channelCount(),
        capitalized(m_config.mutingMode().value_or("")), capitalized(m_config.variety()));
    if (const auto& device = m_config.device())
        text += platform::foundation::format(" %@ (%u)", device->displayName(), device->deviceID());
    std::string processes;
    for (const auto& process : m_config.processes()) {
        // The first process follows a space and later ones a comma, giving " A (10), B (12)".
        processes += processes.empty() ? " " : ", ";
        processes += platform::foundation::format("%@ (%d)", process->displayName(), process->processID());
    }
    return text + processes + ">";
}

void HDXTapIOContext::checkOnQueue(const char* what) const
{
    platform::check(m_queue->isDispatchedOnCurrentThread(), what);
}

// Takes over both receive rights. The signal port's queue limit of 1 keeps cycle signals from
// piling up while the context is busy.
void HDXTapIOContext::setServerPort(mach::PortName serverPort, mach::PortName signalPort)
{
    std::weak_ptr<HDXTapIOContext> weak = weak_from_this();
    // Waits for the queue, so both receivers are in place before the caller passes the ports on,
    // and the ports captured by reference remain valid throughout.
    m_queue->dispatchSync([&, weak] {
        // Armed from the send right made for the reply: it fires once the daemon gives that right up.
        mach::PortName previous = mach::MACH_PORT_NULL;
        (void)mach::requestNotification(serverPort, mach::MACH_NOTIFY_NO_SENDERS, 1, serverPort,
            mach::MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous);
        // The request hands back any send-once right registered before, which is then this task's
        // to release.
        if (mach::isValidName(previous))
            (void)mach::deallocate(previous);
        (void)mach::setQueueLimit(signalPort, 1);

        m_serverReceiver = HDXDispatchReceiver::init(serverPort, HDXDispatchReceiver::kOwnsReceiveRight);
        m_serverReceiver->setMessageHandler([weak](const auto&, const mach::MessageHeader* message) {
            auto self = weak.lock();
            if (!self)
                return;
            // The notification is sent to the server port itself, so it arrives among the daemon's
            // requests and has to be picked out by its id before the rest are served.
            if (message->id == mach::MACH_NOTIFY_NO_SENDERS)
                self->invalidate();
            else
                self->dispatchMessage(message);
        });
        m_serverReceiver->setDispatchQueue(m_queue);

        m_signalReceiver = HDXDispatchReceiver::init(signalPort, HDXDispatchReceiver::kOwnsReceiveRight);
        // A signal's message id is the cycle's sequence number; nothing else in the message is
        // read.
        m_signalReceiver->setMessageHandler([weak](const auto&, const mach::MessageHeader* message) {
            if (auto self = weak.lock())
                self->processCycle(uint32_t(message->id));
        });
        m_signalReceiver->setDispatchQueue(m_queue);
    });
}

void HDXTapIOContext::dispatchMessage(const mach::MessageHeader* message)
{
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(message), message->size);
    KSServedReply reply;
    (void)KSTapIOContext_server(bytes, *this, reply);
    (void)reply.deliver(bytes);
}

int32_t HDXTapIOContext::start(uint32_t memoryEntry, uint64_t size)
{
    std::shared_ptr<HDXRemoteIOBuffer> remoteIO;
    if (mach::isValidName(memoryEntry) && size != 0)
        remoteIO = HDXRemoteIOBuffer::initWithMemoryEntry(memoryEntry, size);
    // The mapping stands on its own; the entry's right is not needed any more.
    if (mach::isValidName(memoryEntry))
        (void)mach::deallocate(memoryEntry);
    if (remoteIO)
        remoteIO->resolveSampleRate();
    // Compared with the daemon's frame count, not m_config's, which by now is the IO block's. With
    // 512 frames at the daemon and 256 at the block, the shared buffer must have 512.
    if (!remoteIO || remoteIO->channelCount() != m_config.channelCount()
        || remoteIO->frameCount() != m_contextFrameCount) {
        ZLLogf(ZLLogLevelError, "IO context start: %@ [%@]\n", "remote IO buffer not valid", m_description);
        return 0;
    }
    startIO(std::move(remoteIO));
    return 0;
}

int32_t HDXTapIOContext::stop()
{
    stopIO();
    return 0;
}

void HDXTapIOContext::startIO(std::shared_ptr<HDXRemoteIOBuffer> remoteIO)
{
    checkOnQueue("IO starts on the tap IO context's queue");
    // A start that arrives after invalidation is ignored, so a finished context does not take hold
    // of a new mapping.
    if (m_invalidated)
        return;
    ZLLogf(ZLLogLevelInfo, "Starting [%@]\n", m_description);
    willStartIO();
    // Each run counts its cycles afresh, so the pause between two runs is not taken for missed
    // cycles.
    m_sequence.reset();
    m_remoteIO = std::move(remoteIO);
    // The working copy in the daemon's format that each cycle reads into and writes back from,
    // allocated before the first cycle needs it.
    m_remoteBuffer = HDXBuffer::create(m_config.channelCount(), m_contextFrameCount, m_contextSampleRate, true);
    m_running = true;
}

void HDXTapIOContext::stopIO()
{
    checkOnQueue("IO stops on the tap IO context's queue");
    // m_remoteIO marks a started context. A second stop, or an invalidation after a stop, returns
    // here and does not call didStopIO() again.
    if (!m_remoteIO)
        return;
    ZLLogf(ZLLogLevelInfo, "Stopping [%@]\n", m_description);
    m_running = false;
    m_remoteBuffer.reset();
    m_remoteIO.reset();
    m_sequence.reset();
    didStopIO();
}

// processIO() is used only when no block was given.
void HDXTapIOContext::runBlock(int64_t sampleTime, HDXBuffer& buffer)
{
    if (m_ioBlock)
        m_ioBlock(sampleTime, buffer);
    else
        processIO(sampleTime, buffer);
}

void HDXTapIOContext::processCycle(uint32_t sequenceNumber)
{
    // Lasts until the function returns, so the early return and the block's own work fall inside
    // the region too.
    platform::system::RealTimeRegion cycle;
    checkOnQueue("IO cycles run on the tap IO context's queue");
    // A signal can still be delivered before a start or after a stop, when there is no buffer to
    // work on.
    if (m_invalidated || !m_remoteIO)
        return;
    // Gives a value only when cycles were missed. Three missed cycles of 512 frames at 48000 Hz
    // are logged as 32.000ms.
    if (std::optional<uint64_t> missed = m_sequence.take(sequenceNumber)) {
        // The daemon's cycles were missed, so they are measured in its format.
        const double milliseconds = double(*missed) * m_contextFrameCount / m_contextSampleRate * 1000.0;
        ZLLogf(ZLLogLevelWarning, "IO cycle missed: %.03fms [%@]\n", milliseconds, m_description);
    }
    int64_t sampleTime = 0;
    m_remoteIO->readBuffer(*m_remoteBuffer, &sampleTime, kAudioObjectPropertyScopeInput);
    if (m_converter) {
        // The converter's callbacks are plain functions with a data pointer, so the context
        // reaches them through this struct. It lives on the stack, so they may run only while
        // performIO() does.
        struct Cycle {
            HDXTapIOContext* context;
        } state {this};
        // Copies the converted samples into m_convertedBuffer and runs the block on them in place;
        // the output callback then hands on whatever the block left there.
        HDXTapIOCallback input {[](void* data, int64_t time, const HDXIOVec* runs) {
                                    auto* context = static_cast<Cycle*>(data)->context;
                                    context->m_convertedBuffer->copyFromSamples(runs);
                                    context->runBlock(time, *context->m_convertedBuffer);
                                },
            &state};
        HDXTapIOCallback output {[](void* data, int64_t, const HDXIOVec* runs) {
                                     static_cast<Cycle*>(data)->context->m_convertedBuffer->copyToSamples(runs);
                                 },
            &state};
        // performIO() gets its own copy of the time, since it takes a pointer; the write below
        // needs the daemon's time as it was read.
        int64_t convertedTime = sampleTime;
        m_converter->performIO(&convertedTime, *m_remoteBuffer, input, output);
    } else {
        runBlock(sampleTime, *m_remoteBuffer);
    }
    m_remoteIO->writeBuffer(m_remoteBuffer.get(), sampleTime, kAudioObjectPropertyScopeOutput);
}

void HDXTapIOContext::invalidate()
{
    checkOnQueue("a tap IO context is invalidated on its queue");
    // Sets the flag and tests its old value in one step, so only the first call goes on. It is set
    // before stopIO(), so no later start or cycle gets through.
    if (m_invalidated.exchange(true))
        return;
    stopIO();
    ZLLogf(ZLLogLevelInfo, "Invalidating [%@]\n", m_description);
    for (auto* receiver : {&m_serverReceiver, &m_signalReceiver}) {
        if (*receiver) {
            (*receiver)->cancel();
            // Releasing the receivers here leaves nothing for the destructor to cancel a second
            // time.
            receiver->reset();
        }
    }
    didInvalidate();
    // Last: the tap may hold the only reference to this context.
    auto self = shared_from_this();
    // The tap holds its contexts strongly, so the context refers to it weakly. If the tap is
    // already gone, there is no list to leave.
    if (auto tap = m_tap.lock())
        tap->contextDidInvalidate(*this);
}
