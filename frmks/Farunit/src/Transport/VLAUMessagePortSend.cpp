// VLAUMessagePortSend: requests and one-way blocks as Mach messages, late replies, workgroups and the shared area.
#include "VLAUMessagePort.h"

#include "VLAUDebugLog.h"
#include "VLAUTransportTime.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Format.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/ProcessorHint.h"
#include "platform/Mach/RemoteMemoryEntry.h"

#include <atomic>
#include <chrono>
#include <utility>
#include <cmath>
#include <cstring>
#include <limits>

#include <unistd.h>

namespace mach = platform::mach;
using platform::foundation::format;

namespace {

// The size comes from the message's own header, so it is cut to the buffer's capacity: a header
// that says 600 in a 512-byte buffer yields a span of 512 bytes. The header is copied out with
// memcpy because the buffer is plain bytes.
std::span<const std::byte> receivedBytes(const std::byte* buffer, uint32_t capacity)
{
    mach::MessageHeader header;
    std::memcpy(&header, buffer, sizeof header);
    return std::span(buffer, std::min<uint32_t>(header.size, capacity));
}

mach::MessageId idOf(const std::byte* buffer)
{
    mach::MessageHeader header;
    std::memcpy(&header, buffer, sizeof header);
    return header.id;
}

mach::Timeout milliseconds(uint64_t count)
{
    return std::chrono::milliseconds(count);
}

// Fields of the shared area are read and written by both processes, so each access to one goes
// through an atomic reference to the plain field.
template<typename T> std::atomic_ref<T> shared(T& field)
{
    return std::atomic_ref<T>(field);
}

} // namespace

std::unique_ptr<VLAUMessagePortSend> VLAUMessagePortSend::initWithPortName(std::string name)
{
    std::unique_ptr<VLAUMessagePortSend> end(new VLAUMessagePortSend(std::move(name)));
    // Declared after the end, the lock is released before the end is destroyed on the failure
    // path. The destructor takes the same mutex, so the reverse order would unlock a mutex that no
    // longer exists.
    std::lock_guard lock(end->m_lock);
    if (!end->setupPort())
        return nullptr;
    return end;
}

VLAUMessagePortSend::~VLAUMessagePortSend()
{
    invalidate();
}

// Runs with m_lock held. When the second step fails, the remote port found by the first stays in
// its member, and invalidate() releases it later. m_isValid becomes true only when both ports
// exist.
bool VLAUMessagePortSend::setupPort()
{
    if (mach::KernReturn status = mach::bootstrapLookUp(m_portName, &m_remotePort); status != mach::KERN_SUCCESS) {
        m_remotePort = mach::MACH_PORT_NULL;
        VLAUDebugLog(format("bootstrap_look_up() for port %@ failed with code 0x%x\n", m_portName, status));
        return false;
    }
    if (mach::KernReturn status = mach::allocate(mach::Right::Receive, &m_receivePort); status != mach::KERN_SUCCESS) {
        m_receivePort = mach::MACH_PORT_NULL;
        VLAUDebugLog(format("mach_port_allocate() failed with code 0x%x\n", status));
        return false;
    }
    // A late reply can only arrive on the port it was asked on, so a fresh receive port has none
    // to wait for.
    m_machOutstandingID = 0;
    m_isValid = true;
    return true;
}

// May be called again, and by a thread that already holds m_lock, since the mutex is recursive and
// each name is set to null once released. The shared area is taken down only for a valid end,
// which is enough because enableSharedRendering() refuses an end that is not valid.
void VLAUMessagePortSend::invalidate()
{
    std::lock_guard lock(m_lock);
    if (m_isValid) {
        m_isValid = false;
        disableSharedRendering();
    }
    if (mach::isValidName(m_remotePort))
        (void)mach::deallocate(m_remotePort);
    m_remotePort = mach::MACH_PORT_NULL;
    // A receive right is given up by lowering its reference count, which destroys the port;
    // deallocate() is for send rights such as m_remotePort.
    if (mach::isValidName(m_receivePort))
        (void)mach::modRefs(m_receivePort, mach::Right::Receive, -1);
    m_receivePort = mach::MACH_PORT_NULL;
}

mach::KernReturn VLAUMessagePortSend::receiveReply(std::byte* buffer, uint64_t ticks)
{
    // Whole milliseconds only: 2.7 ms left becomes a wait of 2 ms, and less than 1 ms becomes 0.
    const uint64_t ms = VLAUNanosecondsFromTicks(ticks) / 1'000'000;
    return mach::receive(reinterpret_cast<mach::MessageHeader*>(buffer), kVLAUReplyBufferSize, m_receivePort, milliseconds(ms));
}

// Empties the queue without waiting until the reply recorded in m_machOutstandingID turns up.
// False means it has not come yet or the receive failed; the identifier is then kept, so the next
// request looks again.
bool VLAUMessagePortSend::receiveOutstandingReply()
{
    if (m_machOutstandingID == 0)
        return true;
    alignas(8) std::byte buffer[kVLAUReplyBufferSize];
    for (;;) {
        if (mach::receive(reinterpret_cast<mach::MessageHeader*>(buffer), sizeof buffer, m_receivePort, mach::kNoWait)
            != mach::KERN_SUCCESS)
            return false;
        const bool late = idOf(buffer) == m_machOutstandingID;
        VLAUDestroyReceivedMessage(receivedBytes(buffer, sizeof buffer));
        if (late) {
            m_machOutstandingID = 0;
            return true;
        }
    }
}

// The caller must test owns_lock(). With deferred failure work the result may be unlocked, and
// while a new set-up is awaited the lock is not even tried; otherwise this blocks until the lock
// is free.
std::unique_lock<std::recursive_mutex> VLAUMessagePortSend::lockForSending()
{
    std::unique_lock lock(m_lock, std::defer_lock);
    const bool defers = m_defersFailureWork.load(std::memory_order_relaxed);
    if (!defers)
        lock.lock();
    // A real-time sender never waits for the lock: whoever holds it is repairing or tearing the end down.
    else if (!m_awaitingSetUp.load(std::memory_order_acquire))
        (void)lock.try_lock();
    return lock;
}

// With seconds above zero this is a request: the block goes out, the answer is awaited and copied
// back into samples. With zero or less it is a one-way block, sent as a Mach message even when the
// shared area is ready, and true means only that it was sent.
bool VLAUMessagePortSend::sendMessageWithTimeoutSeconds(
    double seconds, float* samples, int32_t channels, int32_t frames, double rate)
{
    auto lock = lockForSending();
    if (!lock.owns_lock())
        return false;
    if (!m_isValid)
        return false;
    // The region's size is a 32-bit field.
    if (channels <= 0 || frames < 0 || !samples
        || uint64_t(channels) * uint64_t(frames) * sizeof(float) > std::numeric_limits<uint32_t>::max())
        return false;
    const bool request = seconds > 0;
    if (request) {
        // A failure in the shared area is not retried as a Mach message; the block is simply
        // reported as failed.
        if (sharedReadyLocked())
            return sendShared(seconds, samples, channels, frames, rate);
        // A new request is refused while an earlier reply is still owed, so unanswered requests do
        // not pile up at a slow receiver. The sequence number moves on only after this test.
        if (m_machOutstandingID != 0 && !receiveOutstandingReply())
            return false;
        m_machSequence = (m_machSequence + 1) & kVLAUSequenceMask;
    }
    VLAUAudioMessage message = VLAUMakeAudioMessage(
        m_remotePort, request ? m_receivePort : mach::MACH_PORT_NULL, m_machSequence, samples, channels, frames, rate);
    // Fractions of a millisecond are dropped: 0.0125 s gives 12 ms. A one-way block has no
    // time-out and waits for room in the receiver's queue.
    const mach::Timeout timeout = request ? milliseconds(uint64_t(std::trunc(seconds * 1000))) : mach::kWaitForever;
    const uint64_t start = platform::dispatch::hostTime();
    // The deadline keeps late replies from extending the wait. If one arrives 4 ms into a 10 ms
    // request, the next receive gets the remaining 6 ms, not another 10.
    const uint64_t deadline = request ? start + VLAUTicksFromSeconds(seconds) : start;
    alignas(8) std::byte buffer[kVLAUReplyBufferSize];
    mach::KernReturn status = mach::send(&message.header, timeout);
    if (status == mach::KERN_SUCCESS && request) {
        status = mach::receive(reinterpret_cast<mach::MessageHeader*>(buffer), sizeof buffer, m_receivePort, timeout);
        while (status == mach::KERN_SUCCESS && idOf(buffer) != message.header.id) {
            // A late answer to an earlier request.
            VLAUDestroyReceivedMessage(receivedBytes(buffer, sizeof buffer));
            const uint64_t now = platform::dispatch::hostTime();
            if (now >= deadline) {
                status = mach::MACH_RCV_TIMED_OUT;
                break;
            }
            status = receiveReply(buffer, deadline - now);
        }
    }
    if (status == mach::KERN_SUCCESS) {
        if (!request)
            return true;
        const auto bytes = receivedBytes(buffer, sizeof buffer);
        // The reply is checked against the channels and frames asked for, because the copy below
        // reads exactly that many samples from it. A reply that fails the check is dropped, but
        // the ports are kept.
        auto reply = VLAUCheckedAudioReply(bytes, channels, frames);
        if (!reply) {
            VLAUDestroyReceivedMessage(bytes);
            failedReply();
            return false;
        }
        // The copy has to come before the message is destroyed, as the samples are read through
        // the address the reply carries.
        std::memcpy(samples, reinterpret_cast<const void*>(reply->region.address),
            size_t(channels) * size_t(frames) * sizeof(float));
        VLAUDestroyReceivedMessage(bytes);
        return true;
    }
    if (!m_isValid)
        return false;
    // In these two cases the request did go out and its answer may still come, so its identifier
    // is kept for receiveOutstandingReply(). A send that timed out leaves no answer to expect.
    if (status == mach::MACH_RCV_TIMED_OUT || status == mach::MACH_RCV_INTERRUPTED)
        m_machOutstandingID = message.header.id;
    // Time-outs and an interrupted receive say nothing against the ports, so they are kept. Any
    // other status, such as a dead destination, asks for the end to be set up again.
    failedSend(status, status != mach::MACH_RCV_TIMED_OUT && status != mach::MACH_RCV_INTERRUPTED && status != mach::MACH_SEND_TIMED_OUT);
    return false;
}

// Either repairs and logs at once, or, when failure work is deferred, only stores atomics and
// leaves the rest to serviceFailureWork(). A repair also drops the shared area, and setupPort()
// does not bring it back: enableSharedRendering() has to be called again.
void VLAUMessagePortSend::failedSend(mach::KernReturn status, bool setUpAgain)
{
    if (!m_defersFailureWork.load(std::memory_order_relaxed)) {
        if (setUpAgain) {
            invalidate();
            (void)setupPort();
        }
        VLAUDebugLog(format("mach_msg() for port %@ failed with code 0x%x\n", m_portName, status));
        return;
    }
    // Stored before the bit is recorded, since serviceFailureWork() reads the status after it has
    // seen the bit. Only the last status is kept, so two failures before one service call give one
    // log line.
    m_lastSendStatus.store(int32_t(status), std::memory_order_relaxed);
    if (setUpAgain)
        m_awaitingSetUp.store(true, std::memory_order_release);
    record(kSendFailed | (setUpAgain ? kSetUpAgain : 0u));
}

void VLAUMessagePortSend::failedReply()
{
    if (!m_defersFailureWork.load(std::memory_order_relaxed)) {
        VLAUDebugLog(format("reply for port %@ not valid\n", m_portName));
        return;
    }
    record(kReplyNotValid);
}

void VLAUMessagePortSend::failedWorkgroupSend(mach::KernReturn status)
{
    if (!m_defersFailureWork.load(std::memory_order_relaxed)) {
        VLAUDebugLog(format("workgroup mach_msg() for port %@ failed with code 0x%x\n", m_portName, status));
        return;
    }
    m_lastWorkgroupStatus.store(int32_t(status), std::memory_order_relaxed);
    record(kWorkgroupSendFailed);
}

// When deferred, the area stays mapped and is only marked broken. sharedReadyLocked() then answers
// false, so later requests travel as Mach messages until serviceFailureWork() takes the area down.
void VLAUMessagePortSend::failedSharedWakeup(int result)
{
    if (!m_defersFailureWork.load(std::memory_order_relaxed)) {
        VLAUDebugLog(format("Shared render wakeup for %@ failed (%d)", m_portName, result));
        disableSharedRendering();
        return;
    }
    m_lastWakeupResult.store(int32_t(result), std::memory_order_relaxed);
    m_sharedBroken.store(true, std::memory_order_release);
    record(kSharedWakeupFailed);
}

// Does the logging and repairs that a deferring sender put off. It may block on m_lock, and while
// it holds the lock such a sender fails its blocks instead of waiting.
void VLAUMessagePortSend::serviceFailureWork()
{
    // Taking all bits in one exchange handles each recorded failure once; a bit set after this
    // point waits for the next call.
    const uint32_t work = m_failureWork.exchange(0, std::memory_order_acq_rel);
    if (work & kSendFailed)
        VLAUDebugLog(format("mach_msg() for port %@ failed with code 0x%x\n", m_portName, m_lastSendStatus.load()));
    if (work & kReplyNotValid)
        VLAUDebugLog(format("reply for port %@ not valid\n", m_portName));
    if (work & kWorkgroupSendFailed)
        VLAUDebugLog(format("workgroup mach_msg() for port %@ failed with code 0x%x\n", m_portName, m_lastWorkgroupStatus.load()));
    if (work & kSharedWakeupFailed)
        VLAUDebugLog(format("Shared render wakeup for %@ failed (%d)", m_portName, m_lastWakeupResult.load()));
    // Failures that only need a log line are finished without taking the lock, so they do not cost
    // the sender a block.
    if (!(work & (kSharedWakeupFailed | kSetUpAgain)))
        return;
    std::lock_guard lock(m_lock);
    if (work & kSharedWakeupFailed) {
        disableSharedRendering();
        // m_wakeup is already null here, so clearing the mark cannot make the old area look ready
        // again.
        m_sharedBroken.store(false, std::memory_order_release);
    }
    if (work & kSetUpAgain) {
        // An end invalidated meanwhile by its owner stays so.
        if (m_isValid) {
            invalidate();
            (void)setupPort();
        }
        // Cleared even when the set-up was skipped or failed. Left set, it would make
        // lockForSending() refuse every deferring send, even after a later repair.
        m_awaitingSetUp.store(false, std::memory_order_release);
    }
}

bool VLAUMessagePortSend::sendWorkgroupPortTo(mach::PortName workgroupPort, mach::PortName destination)
{
    VLAUWorkgroupMessage message = VLAUMakeWorkgroupMessage(destination, workgroupPort);
    // A failed send leaves the copied right with us, so nothing is left to destroy.
    mach::KernReturn status = mach::send(&message.header, mach::kNoWait);
    if (status != mach::KERN_SUCCESS)
        failedWorkgroupSend(status);
    return status == mach::KERN_SUCCESS;
}

// The result speaks for the remote port alone; a failed send to the control port does not change
// it.
bool VLAUMessagePortSend::sendWorkgroupPort(mach::PortName workgroupPort)
{
    auto lock = lockForSending();
    if (!lock.owns_lock())
        return false;
    if (!m_isValid)
        return false;
    const bool sent = sendWorkgroupPortTo(workgroupPort, m_remotePort);
    // The flag is raised with release order only after the message is queued, so a receiver that
    // sees it set can expect the message on the control port.
    if (sent && m_wakeup && mach::isValidName(m_sharedControlPort)
        && sendWorkgroupPortTo(workgroupPort, m_sharedControlPort))
        shared(header()->workgroupPending).store(1, std::memory_order_release);
    return sent;
}

// The shared area.

bool VLAUMessagePortSend::enableSharedRendering()
{
    std::lock_guard lock(m_lock);
    // An end that already has an area answers true and keeps it; an invalid end has no m_wakeup
    // and answers false.
    if (!m_isValid || m_wakeup)
        return m_wakeup != nullptr;
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    // Rounded up to whole pages: with 16384-byte pages, 20000 bytes become 32768.
    const uint64_t size = (kVLAUSharedAreaSize + page - 1) / page * page;
    mach::PortName entry = mach::MACH_PORT_NULL;
    void* address = nullptr;
    uint64_t mapped = 0;
    mach::PortName control = mach::MACH_PORT_NULL;
    std::unique_ptr<VLAUSharedWakeup> wakeup;
    bool made = false;
    // Each step returns from the lambda on failure, so one clean-up below serves them all. Nothing
    // is stored in members until the set-up message has been sent.
    [&] {
        mach::KernReturn status = mach::makeMemoryEntry(size, &entry);
        if (status != mach::KERN_SUCCESS) {
            VLAUDebugLog(format("mach_make_memory_entry_64() for %@ failed with code 0x%x", m_portName, status));
            return;
        }
        status = mach::mapMemoryEntry(entry, &address, &mapped);
        if (status != mach::KERN_SUCCESS || mapped < size) {
            VLAUDebugLog(format("mach_vm_map() of shared render memory for %@ failed with code 0x%x", m_portName,
                status == mach::KERN_SUCCESS ? mach::KERN_NO_SPACE : status));
            return;
        }
        // Zeroing must precede the set-up message. It makes the acknowledged count equal to the
        // first m_sharedSeq, and leaves receiverReady at 0 until the receiver sets it.
        std::memset(address, 0, mapped);
        status = mach::allocate(mach::Right::Receive, &control);
        // The added send right shares its name with the receive right, so the same name can still
        // be sent to once the receive right has moved to the receiver.
        if (status == mach::KERN_SUCCESS)
            status = mach::insertRight(control, control, mach::MACH_MSG_TYPE_MAKE_SEND);
        if (status != mach::KERN_SUCCESS) {
            VLAUDebugLog(format("control port for %@ failed with code 0x%x", m_portName, status));
            return;
        }
        mach::PortName toReceiver = mach::MACH_PORT_NULL;
        mach::PortName toSender = mach::MACH_PORT_NULL;
        wakeup = VLAUSharedWakeup::initSender(&toReceiver, &toSender);
        if (!wakeup)
            return;
        VLAUSharedRenderSetupMessage message
            = VLAUMakeSharedRenderSetupMessage(m_remotePort, entry, toReceiver, toSender, control, mapped);
        status = mach::send(&message.header, mach::kNoWait);
        if (status == mach::MACH_SEND_INVALID_RIGHT) {
            // A receive right cannot leave this process here: the area goes
            // without a control port, and workgroups reach only the receiver
            // thread (a workgroup of another process cannot be joined anyway).
            (void)mach::modRefs(control, mach::Right::Receive, -1);
            (void)mach::deallocate(control);
            // With a null name the clean-up below and sendWorkgroupPort() both skip the control
            // port.
            control = mach::MACH_PORT_NULL;
            message.controlPort.name = mach::MACH_PORT_NULL;
            status = mach::send(&message.header, mach::kNoWait);
        }
        if (status != mach::KERN_SUCCESS) {
            VLAUDebugLog(format("shared render mach_msg() for port %@ failed with code 0x%x", m_portName, status));
            return;
        }
        made = true;
    }();
    // Released on success as well: the mapping keeps the memory alive without the entry's name.
    if (mach::isValidName(entry))
        (void)mach::deallocate(entry);
    if (!made) {
        wakeup.reset();
        if (mach::isValidName(control)) {
            (void)mach::modRefs(control, mach::Right::Receive, -1);
            (void)mach::deallocate(control);
        }
        if (address)
            (void)mach::unmapMemoryEntry(address, mapped);
        return false;
    }
    m_wakeup = std::move(wakeup);
    m_sharedControlPort = control;
    m_sharedAddress = address;
    m_sharedSize = mapped;
    m_sharedSeq = 0;
    VLAUDebugLog(format("Rendering over shared memory to %@", m_portName));
    return true;
}

bool VLAUMessagePortSend::isSharedRenderingReady()
{
    std::lock_guard lock(m_lock);
    return sharedReadyLocked();
}

// The caller holds m_lock. The order of the tests matters, because header() may be read only while
// m_wakeup says that an area is mapped.
bool VLAUMessagePortSend::sharedReadyLocked() const
{
    return m_wakeup && !m_sharedBroken.load(std::memory_order_acquire)
        && shared(header()->receiverReady).load(std::memory_order_acquire) != 0;
}

// One block at a time passes through the area: samples and format are written, the sequence number
// publishes them, and the receiver answers in place and sets acknowledged to that number. The
// caller holds m_lock and has found the area ready.
bool VLAUMessagePortSend::sendShared(double seconds, float* samples, int32_t channels, int32_t frames, double rate)
{
    const uint64_t count = uint64_t(int64_t(channels) * int64_t(frames));
    if (channels <= 0 || frames < 0 || count > kVLAUSharedCapacity)
        return false;
    VLAUSharedRenderHeader* area = header();
    // The receiver has not finished the previous block.
    if (shared(area->acknowledged).load(std::memory_order_acquire) != m_sharedSeq)
        return false;
    float* areaSamples = reinterpret_cast<float*>(static_cast<std::byte*>(m_sharedAddress) + sizeof(VLAUSharedRenderHeader));
    std::memcpy(areaSamples, samples, count * sizeof(float));
    shared(area->channels).store(channels, std::memory_order_relaxed);
    shared(area->frames).store(frames, std::memory_order_relaxed);
    shared(area->rate).store(rate, std::memory_order_relaxed);
    m_sharedSeq += 1;
    // Release order makes the samples and the relaxed stores above visible to a receiver that
    // reads this number with acquire order. It must stay the last store of the block.
    shared(area->sequence).store(m_sharedSeq, std::memory_order_release);
    const uint64_t ticks = VLAUTicksFromSeconds(seconds);
    const uint64_t deadline = platform::dispatch::hostTime() + ticks;
    mach::noteProcessor(shared(area->senderProcessor));
    int result;
    // With the receiver on another processor, the answer may come within a brief look, before this
    // thread has to sleep. Otherwise signal and wait are made in one call.
    if (mach::runsElsewhere(shared(area->receiverProcessor))) {
        // The receiver signals right after it answers: the wait that follows
        // a look that saw the answer finds the signal there or moments later.
        result = m_wakeup->signalReceiver();
        if (result == 0) {
            (void)mach::lookBriefly(
                [&] { return shared(area->acknowledged).load(std::memory_order_acquire) == m_sharedSeq; });
            // The wait is made even if the look saw the answer, because it takes the signal that
            // would otherwise wake the next block early.
            result = m_wakeup->waitTicks(ticks);
        }
    } else {
        result = m_wakeup->signalAndWaitTicks(ticks);
    }
    // A block late past its time-out leaves one wake behind, taken by the next
    // block, which then waits on. Any further wake without the answer is the
    // host's doing (a signal in a loop, or its count word written in the
    // shared page): waiting again at once would keep this thread on the
    // processor up to the deadline, so the block ends there as timed out.
    bool wokenWithoutAnswer = false;
    // Say block 8 timed out and was answered later. Block 9 is then woken by the old signal, finds
    // acknowledged at 8 and waits again; a second wake without 9 ends it.
    for (;;) {
        if (result == 0 && shared(area->acknowledged).load(std::memory_order_acquire) == m_sharedSeq) {
            std::memcpy(samples, areaSamples, count * sizeof(float));
            return true;
        }
        if (result == 0 || result == kVLAUWaitInterrupted) {
            // Interrupted waits are not counted here, only real wakes; they go on until the
            // deadline.
            if (result == 0 && std::exchange(wokenWithoutAnswer, true))
                return false;
            const uint64_t now = platform::dispatch::hostTime();
            if (now >= deadline)
                return false;
            result = m_wakeup->waitTicks(deadline - now);
            continue;
        }
        // A time-out leaves the area in use. The next block finds out from acknowledged whether
        // the receiver has caught up.
        if (result == kVLAUWaitTimedOut)
            return false;
        // Without deferral this call unmaps the area, so neither area nor areaSamples may be
        // touched after it.
        failedSharedWakeup(result);
        return false;
    }
}

// The caller holds m_lock. A null m_wakeup means there is no area, which makes a second call
// harmless and turns sharedReadyLocked() false before the memory is unmapped.
void VLAUMessagePortSend::disableSharedRendering()
{
    if (!m_wakeup)
        return;
    m_wakeup->cancel();
    m_wakeup.reset();
    if (mach::isValidName(m_sharedControlPort))
        (void)mach::deallocate(m_sharedControlPort);
    m_sharedControlPort = mach::MACH_PORT_NULL;
    if (m_sharedAddress)
        (void)mach::unmapMemoryEntry(m_sharedAddress, m_sharedSize);
    m_sharedAddress = nullptr;
    m_sharedSize = 0;
}
