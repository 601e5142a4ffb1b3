// VLAUMessagePortRecieve: the receiver thread, the shared render threads, and closing them.
#include "VLAUMessagePort.h"

#include "VLAUDebugLog.h"
#include "VLAUTransportTime.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Format.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/ProcessorHint.h"
#include "platform/Mach/RemoteMemoryEntry.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>

namespace mach = platform::mach;
using platform::foundation::format;

namespace {

// Threads still busy after this are left to finish by themselves; their shared pointer keeps the
// Core alive.
constexpr auto kThreadExitWait = std::chrono::milliseconds(500);

// The shared area is a plain struct that another process reads and writes at the same time, so its
// header fields are accessed through atomic references instead of being declared atomic in the
// layout.
template<typename T> std::atomic_ref<T> shared(T& field)
{
    return std::atomic_ref<T>(field);
}

void nameThread(const std::string& name)
{
    // Linux keeps 15 bytes of a thread's name.
    (void)pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

// The clamp keeps the span inside the buffer whatever size the header states: 68 gives 68 bytes,
// 200 with a capacity of 160 gives 160, which then fails the exact size check.
std::span<const std::byte> receivedBytes(const std::byte* buffer, uint32_t capacity)
{
    mach::MessageHeader header;
    std::memcpy(&header, buffer, sizeof header);
    return std::span(buffer, std::min<uint32_t>(header.size, capacity));
}

// `periodFrames` and `periodRate` are the calling thread's memory of the last shape, so a steady
// stream sets the period and logs once rather than per block. 512 frames at 48000 Hz give
// 10,666,666 ns.
void updateThreadPeriod(int32_t frames, double rate, int32_t& periodFrames, double& periodRate, const std::string& name)
{
    // Written as !(rate > 0) so that a NaN is refused too.
    if (frames <= 0 || !(rate > 0) || !std::isfinite(rate) || (frames == periodFrames && rate == periodRate))
        return;
    periodFrames = frames;
    periodRate = rate;
    // A peer's shape, bounded so that the conversion stays defined.
    const double nanoseconds = std::min(std::trunc(double(frames) / rate * 1e9), 1e12);
    VLAUSetThreadPeriod(uint64_t(nanoseconds));
    VLAUDebugLog(format("Render thread period %d frames @ %.0f Hz for %@", frames, rate, name));
}

// The fields of a set-up message that outlive the receive buffer. The render thread given this
// owns the rights named in it. `capacity` is widened to 64 bits so that multiplying it by the size
// of a float cannot overflow.
struct SharedSetup {
    mach::PortName memoryEntry = mach::MACH_PORT_NULL;
    mach::PortName toReceiver = mach::MACH_PORT_NULL;
    mach::PortName toSender = mach::MACH_PORT_NULL;
    mach::PortName controlPort = mach::MACH_PORT_NULL;
    uint64_t areaSize = 0;
    uint64_t capacity = 0;
};

} // namespace

// State shared by the public object and its threads, each holding a shared pointer, so it outlives
// the object when a detached thread is slow to end. resume() takes `lock` while holding `exit`;
// taking `exit` while holding `lock` could therefore deadlock.
struct VLAUMessagePortRecieve::Core : std::enable_shared_from_this<Core> {
    explicit Core(std::string name) : portName(std::move(name)) { }

    const std::string portName;
    std::atomic<mach::PortName> port {mach::MACH_PORT_NULL}; // Read by the receiver thread without the lock.
    VLAUMessagePortHandler handler;                         // Set before any thread starts.

    mutable std::recursive_mutex lock;
    bool valid = false;                       // Guarded by lock, as the set below.
    // Borrowed pointers: each wakeup belongs to its render thread, which erases it under `lock`
    // before freeing it.
    std::set<VLAUSharedWakeup*> sharedWakeups;

    mutable platform::dispatch::Monitor exit;
    // Starts true so that the first resume() may go ahead and invalidate() does not wait for a
    // thread that was not started.
    bool threadExited = true;                 // Guarded by exit, as the two below.
    int64_t sharedThreadCount = 0;
    std::thread::id thread;

    // Held around the handler, because the receiver thread and several shared render threads may
    // have blocks at the same moment.
    std::mutex renderLock;
    VLAUReceiveWorkgroup workgroup;           // The receiver thread's.

    bool isValid() const
    {
        std::lock_guard guard(lock);
        return valid;
    }

    // With no handler the samples stay as they came, and the callers still answer the sender.
    void renderSamples(float* samples, int32_t channels, int32_t frames, double rate)
    {
        if (!handler)
            return;
        std::lock_guard guard(renderLock);
        handler(samples, channels, frames, rate);
    }

    // Renders in the region the kernel mapped into this process, sends that same region back if a
    // reply port came along, then unmaps it. A one-way message takes the same path without the
    // reply.
    void receiveAudio(const std::byte* buffer, int32_t& periodFrames, double& periodRate)
    {
        const auto bytes = receivedBytes(buffer, kVLAUReceiveBufferSize);
        // Anything may come by this name: a message that does not hold the
        // samples it claims is dropped before its fields are used.
        auto message = VLAUCheckedAudioMessage(bytes);
        if (!message) {
            VLAUDestroyReceivedMessage(bytes);
            return;
        }
        updateThreadPeriod(message->frames, message->rate, periodFrames, periodRate, portName);
        renderSamples(reinterpret_cast<float*>(message->region.address), message->channels, message->frames, message->rate);
        mach::MessageHeader received;
        std::memcpy(&received, buffer, sizeof received);
        if (mach::isValidName(received.remotePort)) {
            // The copy keeps the request's id, shape and rate; VLAUCheckedAudioReply() compares
            // the shape at the other end.
            VLAUAudioMessage reply = *message;
            // Reusing the disposition the reply right arrived with moves that right into the
            // reply. A successful send consumes it, and a failed one leaves it to be released
            // below.
            reply.header.bits = mach::MACH_MSGH_BITS_COMPLEX | mach::machMsghBits(mach::machMsghBitsRemote(received.bits), 0);
            reply.header.remotePort = received.remotePort;
            reply.header.localPort = mach::MACH_PORT_NULL;
            reply.header.voucherPort = mach::MACH_PORT_NULL;
            // The send must not free the region, since the vmDeallocate() at the end does so for
            // replies, failed replies and one-way messages alike.
            reply.region.deallocate = 0;
            reply.region.copy = mach::MACH_MSG_PHYSICAL_COPY;
            // Never waits: a sender that does not collect its replies must not stop this thread.
            if (mach::send(&reply.header, mach::kNoWait) != mach::KERN_SUCCESS)
                (void)mach::deallocate(received.remotePort);
        }
        if (message->region.address && message->region.size)
            (void)mach::vmDeallocate(reinterpret_cast<void*>(message->region.address), message->region.size);
    }

    // Runs at a period of 1 ms until the first block brings its real shape. Set-up messages start
    // a further thread, workgroup messages are handled here, and any other id is treated as audio.
    void threadStart()
    {
        VLAUSetThreadPeriod(1'000'000);
        int32_t periodFrames = 0;
        double periodRate = 0;
        alignas(8) std::byte buffer[kVLAUReceiveBufferSize];
        auto* header = reinterpret_cast<mach::MessageHeader*>(buffer);
        // invalidate() clears `valid` before it destroys the port, so the receive that fails as a
        // result comes back to this test and finds it false.
        while (isValid()) {
            if (mach::receive(header, sizeof buffer, port.load(), mach::kWaitForever) != mach::KERN_SUCCESS)
                continue;
            const auto bytes = receivedBytes(buffer, sizeof buffer);
            if (header->id == kVLAUSharedSetupId) {
                if (auto setup = VLAUCheckedSharedRenderSetupMessage(bytes))
                    startSharedRenderThread(*setup);
                else
                    VLAUDestroyReceivedMessage(bytes);
            } else if (header->id == kVLAUWorkgroupId) {
                if (auto message = VLAUCheckedWorkgroupMessage(bytes))
                    workgroup.handleMessage(*message, portName);
                else
                    VLAUDestroyReceivedMessage(bytes);
            } else {
                receiveAudio(buffer, periodFrames, periodRate);
            }
        }
        // Leaves the workgroup while still on this thread, and before the exit is announced to a
        // waiting invalidate().
        workgroup.leaveForPort(portName);
        auto guard = exit.lock();
        thread = {};
        threadExited = true;
        exit.notifyAll();
    }

    // Takes over the rights in `message`; the new thread releases them.
    void startSharedRenderThread(const VLAUSharedRenderSetupMessage& message)
    {
        SharedSetup setup {message.memoryEntry.name, message.toReceiver.name, message.toSender.name,
            message.controlPort.name, message.areaSize, message.capacity};
        {
            // Counted before the thread exists. If the thread counted itself, an invalidate() in
            // between would see zero and stop waiting too early.
            auto guard = exit.lock();
            ++sharedThreadCount;
        }
        std::thread([core = shared_from_this(), setup] {
            nameThread(core->portName + " (shared)");
            core->renderOverSharedMemory(setup);
            auto guard = core->exit.lock();
            --core->sharedThreadCount;
            core->exit.notifyAll();
        }).detach();
    }

    // Takes what is queued without blocking, so it can run between blocks. Messages other than
    // valid workgroup ones are destroyed so that their rights do not pile up.
    void drainControlPort(mach::PortName control, VLAUReceiveWorkgroup& membership)
    {
        alignas(8) std::byte buffer[kVLAUReceiveBufferSize];
        auto* header = reinterpret_cast<mach::MessageHeader*>(buffer);
        while (mach::receive(header, sizeof buffer, control, mach::kNoWait) == mach::KERN_SUCCESS) {
            const auto bytes = receivedBytes(buffer, sizeof buffer);
            auto message = header->id == kVLAUWorkgroupId ? VLAUCheckedWorkgroupMessage(bytes) : std::nullopt;
            if (message)
                membership.handleMessage(*message, portName);
            else
                VLAUDestroyReceivedMessage(bytes);
        }
    }

    // Maps the area, announces itself ready, then renders a block whenever `sequence` changes
    // until it is cancelled or a wait fails. Owns the rights in `setup` on all paths.
    void renderOverSharedMemory(SharedSetup setup)
    {
        VLAUSetThreadPeriod(1'000'000);
        int32_t periodFrames = 0;
        double periodRate = 0;
        VLAUReceiveWorkgroup membership;
        void* address = nullptr;
        uint64_t mapped = 0;
        std::unique_ptr<VLAUSharedWakeup> wakeup;
        // For a capacity of 0x40000 floats this is 262,144 × 4 + 64 = 1,048,640 bytes, which
        // equals kVLAUSharedAreaSize.
        const uint64_t needed = setup.capacity * sizeof(float) + sizeof(VLAUSharedRenderHeader);
        // A lambda, so that the early returns still reach the clean-up after it.
        [&] {
            if (setup.areaSize < needed) {
                VLAUDebugLog(format("Shared render memory too small for %@ (%llu)", portName, setup.areaSize));
                return;
            }
            if (mach::KernReturn status = mach::mapMemoryEntry(setup.memoryEntry, &address, &mapped);
                status != mach::KERN_SUCCESS) {
                address = nullptr;
                VLAUDebugLog(format("mach_vm_map() of shared render memory for %@ failed with code 0x%x", portName, status));
                return;
            }
            // The entry itself, not the message, says how much may be touched.
            if (mapped < needed) {
                VLAUDebugLog(format("Shared render memory too small for %@ (%llu)", portName, mapped));
                return;
            }
            wakeup = VLAUSharedWakeup::initReceiver(setup.toReceiver, setup.toSender);
            // The wakeup has taken the semaphores over; clearing the names keeps the clean-up loop
            // from releasing them a second time.
            setup.toReceiver = setup.toSender = mach::MACH_PORT_NULL;
            const long page = sysconf(_SC_PAGESIZE);
            // Reads one byte per page so that page faults happen now and not during a render. The
            // volatile access keeps the otherwise unused read from being dropped.
            for (uint64_t offset = 0; offset < mapped; offset += uint64_t(page))
                (void)*static_cast<volatile const std::byte*>(static_cast<const std::byte*>(address) + offset);
            {
                // Testing `valid` and registering under one lock leaves no gap: either
                // invalidate() finds this wakeup and cancels it, or this thread sees `valid` false
                // and does not begin to wait.
                std::lock_guard guard(lock);
                if (!valid)
                    return;
                sharedWakeups.insert(wakeup.get());
            }
            auto* area = static_cast<VLAUSharedRenderHeader*>(address);
            auto* samples = reinterpret_cast<float*>(static_cast<std::byte*>(address) + sizeof(VLAUSharedRenderHeader));
            // Starts from the acknowledged number, not the sent one, so a block posted earlier
            // still counts as new: with 4 acknowledged and 5 sent, block 5 is rendered.
            uint64_t last = shared(area->acknowledged).load(std::memory_order_acquire);
            // Cleared before the drain, so a flag raised while draining stays up for the loop to
            // see. The other order could wipe it out with its message still queued.
            shared(area->workgroupPending).store(0, std::memory_order_release);
            drainControlPort(setup.controlPort, membership);
            // Stored last, with release order, so a sender that reads 1 finds the rest of the
            // set-up done.
            shared(area->receiverReady).store(1, std::memory_order_release);
            VLAUDebugLog(format("Rendering over shared memory for %@", portName));
            int result = wakeup->receiverWait();
            while ((result == 0 || result == kVLAUWaitInterrupted) && isValid()) {
                if (shared(area->workgroupPending).exchange(0, std::memory_order_acq_rel) != 0)
                    drainControlPort(setup.controlPort, membership);
                // The relaxed reads below lean on this acquire: the sender has to write shape and
                // samples before it publishes the new sequence with release order.
                const uint64_t sequence = shared(area->sequence).load(std::memory_order_acquire);
                if (sequence == last) {
                    // Nothing new: a cancel, or a signal left from before.
                    result = wakeup->receiverWait();
                    continue;
                }
                // Each field is read once into a local, so the values tested are the values used
                // even if the other process rewrites the area meanwhile.
                const int32_t channels = shared(area->channels).load(std::memory_order_relaxed);
                const int32_t frames = shared(area->frames).load(std::memory_order_relaxed);
                const double rate = shared(area->rate).load(std::memory_order_relaxed);
                // 64 channels of 4096 frames fill a capacity of 262,144 exactly; one frame more is
                // not rendered. Such a block is still acknowledged below, with its samples
                // unchanged, so the sender is not left waiting for it.
                if (channels > 0 && frames >= 0 && uint64_t(channels) * uint64_t(frames) <= setup.capacity) {
                    updateThreadPeriod(frames, rate, periodFrames, periodRate, portName);
                    renderSamples(samples, channels, frames, rate);
                }
                // Release order makes the processed samples visible to a sender that reads this
                // number.
                shared(area->acknowledged).store(sequence, std::memory_order_release);
                last = sequence;
                mach::noteProcessor(shared(area->receiverProcessor));
                // With the sender on another processor, a brief look at the area can catch the
                // next block without sleeping. On the same processor looking would only hold up
                // the sender, so signal and wait go together.
                if (mach::runsElsewhere(shared(area->senderProcessor))) {
                    // The sender signals right after its block shows: the wait finds the signal there or moments later.
                    result = wakeup->signalSender();
                    if (result == 0) {
                        (void)mach::lookBriefly(
                            [&] { return shared(area->sequence).load(std::memory_order_acquire) != last; });
                        // Still needed when the look has already seen a new sequence, because the
                        // wait consumes that block's signal.
                        result = wakeup->receiverWait();
                    }
                } else {
                    result = wakeup->receiverSignalAndWait();
                }
            }
            VLAUDebugLog(format("Stopped rendering over shared memory for %@ (%d)", portName, result));
            // The lock is held until the pointer is out of the set, so invalidate() cannot cancel
            // a wakeup that is about to be freed.
            std::lock_guard guard(lock);
            sharedWakeups.erase(wakeup.get());
        }();
        membership.leaveForPort(portName);
        if (address) {
            // Tells the sender that the area is no longer served. The size test matters on the
            // path where the mapping turned out too small, perhaps too small even for the header.
            if (mapped >= sizeof(VLAUSharedRenderHeader))
                shared(static_cast<VLAUSharedRenderHeader*>(address)->receiverReady).store(0, std::memory_order_release);
            (void)mach::unmapMemoryEntry(address, mapped);
        }
        for (mach::PortName name : {setup.memoryEntry, setup.toReceiver, setup.toSender})
            if (mach::isValidName(name))
                (void)mach::deallocate(name);
        // A receive right is given up by lowering its reference count; deallocate() is for the
        // send rights above.
        if (mach::isValidName(setup.controlPort))
            (void)mach::modRefs(setup.controlPort, mach::Right::Receive, -1);
        wakeup.reset();
    }

    // The first call does the work. Later calls return at the `valid` test without waiting, even
    // when `wait` is true.
    void invalidate(bool wait)
    {
        mach::PortName receiveRight = mach::MACH_PORT_NULL;
        {
            std::lock_guard guard(lock);
            if (!valid)
                return;
            valid = false;
            // The exchange makes this call the one owner of the receive right, which is then
            // destroyed outside the lock.
            receiveRight = port.exchange(mach::MACH_PORT_NULL);
            // Under the lock, so that no render thread ends and frees its wakeup meanwhile.
            for (VLAUSharedWakeup* wakeup : sharedWakeups)
                wakeup->cancel();
        }
        // Destroying the right withdraws the name and wakes the receiver thread.
        if (mach::isValidName(receiveRight))
            (void)mach::modRefs(receiveRight, mach::Right::Receive, -1);
        if (!wait)
            return;
        auto guard = exit.lock();
        // A handler may call this on the receiver thread, which cannot wait for its own end; it
        // leaves its loop once the handler returns.
        if (thread == std::this_thread::get_id())
            return;
        const auto deadline = platform::dispatch::MonotonicClock::now() + kThreadExitWait;
        if (!exit.waitUntil(guard, deadline, [&] { return threadExited && sharedThreadCount <= 0; }, "the receiver's threads"))
            VLAUDebugLog("VLAUMessagePortRecieve timed out waiting for thread exit");
    }
};

// Checks the name in before anything is started, so a failure leaves no thread behind. `valid` is
// set without the lock because nothing else can reach the Core yet.
std::unique_ptr<VLAUMessagePortRecieve> VLAUMessagePortRecieve::initWithPortName(std::string name)
{
    auto core = std::make_shared<Core>(std::move(name));
    mach::PortName port = mach::MACH_PORT_NULL;
    if (mach::KernReturn status = mach::bootstrapCheckIn(core->portName, &port); status != mach::KERN_SUCCESS) {
        VLAUDebugLog(format("bootstrap_look_up() for port %@ failed with code 0x%x\n", core->portName, status));
        return nullptr;
    }
    core->port = port;
    core->valid = true;
    return std::unique_ptr<VLAUMessagePortRecieve>(new VLAUMessagePortRecieve(std::move(core)));
}

VLAUMessagePortRecieve::~VLAUMessagePortRecieve()
{
    invalidate();
}

// Does nothing while a receiver thread is running or after invalidation; the handler of a running
// receiver is not replaced.
void VLAUMessagePortRecieve::resume(VLAUMessagePortHandler handler)
{
    {
        auto guard = m_core->exit.lock();
        if (!m_core->threadExited || !m_core->isValid())
            return;
        m_core->handler = std::move(handler);
        // Cleared before the thread is created, so a second resume() cannot start another and an
        // invalidate() knows to wait for this one.
        m_core->threadExited = false;
    }
    std::thread thread([core = m_core] {
        nameThread(core->portName);
        core->threadStart();
    });
    {
        auto guard = m_core->exit.lock();
        // The thread may have ended already and cleared the id; storing it then would leave the id
        // of a finished thread behind.
        if (!m_core->threadExited)
            m_core->thread = thread.get_id();
    }
    // Nothing joins the thread; its end is reported through `exit` instead.
    thread.detach();
}

void VLAUMessagePortRecieve::invalidate()
{
    m_core->invalidate(true);
}

void VLAUMessagePortRecieve::invalidateWithoutWaitingForThreadExit()
{
    m_core->invalidate(false);
}

bool VLAUMessagePortRecieve::isValid() const
{
    return m_core->isValid();
}

const std::string& VLAUMessagePortRecieve::portName() const
{
    return m_core->portName;
}

// A default id before resume() and once the thread has ended.
std::thread::id VLAUMessagePortRecieve::thread() const
{
    auto guard = m_core->exit.lock();
    return m_core->thread;
}

// Includes threads created but not yet running, and those still cleaning up.
int64_t VLAUMessagePortRecieve::sharedThreadCount() const
{
    auto guard = m_core->exit.lock();
    return m_core->sharedThreadCount;
}
