// HDXDispatchQueue: a serial queue with a thread of its own that waits on a Mach port set.
#include "HDXDispatchQueue.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"
#include "platform/Mach/AuditTrailer.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/ReceivedMessage.h"

#include "HDXDispatchQueuePool.h"
#include "HDXDispatchReceiver.h"
#include "HDXDispatchTimer.h"
#include "HDXTimeBase.h"
#include "HDXTimeConstraint.h"
#include "ZLDebug.h"

namespace mach = platform::mach;

namespace {

// The entry flags are single bits that combine: an asynchronous entry carries kFreeEntry |
// kReleaseBlock = 3, a synchronous one that may borrow the queue for one pass kBypassOnce | kReply
// = 24.
constexpr uint64_t kFreeEntry = 1;
constexpr uint64_t kReleaseBlock = 2;
// Lets the submitter drain an idle queue on its own thread until nothing is left; kBypassOnce
// limits that to one pass.
constexpr uint64_t kBypass = 4;
constexpr uint64_t kBypassOnce = 8;
// The submitter waits for a reply message. checkIn() clears the bit when the submitter runs the
// entry itself.
constexpr uint64_t kReply = 16;

// Cancelling has two stages: this bit turns new submissions away, while kStopped ends the thread's
// loop once the work queued earlier has run.
constexpr uint32_t kCancelRequested = 1;
constexpr uint32_t kStopped = 2;

// A value no real entry can have. At the head of m_queue it says that a drain is in progress, and
// entries pushed on top of it end in it instead of null.
HDXDispatchQueue::Entry* const kDraining = reinterpret_cast<HDXDispatchQueue::Entry*>(~uintptr_t(0));

// The thread's reply port is shared with every other exchange the thread makes,
// and one that gave up waiting may leave its answer there. The reply of a
// synchronous submission therefore names the submission it ends, and the
// waiter drops whatever else it finds.
constexpr mach::MessageId kSyncReplyId = 0x48445352;

struct SyncReply {
    mach::MessageHeader header;
    uint64_t token = 0;
};

// Counting per thread is enough, since tokens only have to tell apart replies arriving at this
// thread's own reply port.
thread_local uint64_t t_lastSyncToken = 0;

bool isReplyTo(const mach::MessageHeader* header, uint64_t token)
{
    // The size must be checked before the cast below, or a shorter message would have its token
    // read from beyond its end.
    if (header->id != kSyncReplyId || header->size != sizeof(SyncReply) || (header->bits & mach::MACH_MSGH_BITS_COMPLEX))
        return false;
    return reinterpret_cast<const SyncReply*>(header)->token == token;
}

void dropStray(const mach::MessageHeader* header)
{
    mach::destroyReceivedMessage(std::span(reinterpret_cast<const std::byte*>(header), header->size));
}

} // namespace

// One submitted block. A synchronous submitter keeps its entry on its stack until the block has
// run; an asynchronous one is on the heap and invoke() deletes it.
struct HDXDispatchQueue::Entry {
    Entry* next = nullptr;
    uint64_t flags = 0;
    Block block;
    uint32_t lane = kWorkLane;
    mach::PortName replyPort = mach::MACH_PORT_NULL;
    uint64_t replyToken = 0;
};

// A timer's place in the schedule. The times are in absolute time units, and zero means not set.
// m_timerMap owns the entry while m_timers holds a bare pointer to it, so it must be unlinked
// before it is erased.
struct HDXDispatchQueue::TimerEntry {
    uint64_t fire = 0;
    uint64_t deadline = 0;
    uint64_t interval = 0;
    bool listed = false;
    std::shared_ptr<HDXDispatchTimer> timer;
};

HDXDispatchQueue::HDXDispatchQueue(PassKey) { }

std::shared_ptr<HDXDispatchQueue> HDXDispatchQueue::init()
{
    return initWithName(std::nullopt);
}

std::shared_ptr<HDXDispatchQueue> HDXDispatchQueue::initWithName(std::optional<std::string> name)
{
    // A parked queue already has its thread, so it only needs the new name.
    if (auto parked = HDXDispatchQueuePool::defaultPool()->remove()) {
        parked->setName(std::move(name));
        return parked;
    }
    auto queue = make();
    {
        std::lock_guard lock(queue->m_nameLock);
        queue->m_name = std::move(name);
        queue->m_pool = HDXDispatchQueuePool::defaultPool();
    }
    // Set before the thread starts; set later, it could overwrite the false that workLoop() stores
    // on leaving.
    queue->m_threadRunning = true;
    std::string threadName = queue->m_name.value_or("");
    // The thread keeps the queue alive until it leaves its loop.
    platform::dispatch::Thread::start(threadName, [queue] { queue->workLoop(); })->detach();
    return queue;
}

std::shared_ptr<HDXDispatchQueue> HDXDispatchQueue::make()
{
    auto queue = std::make_shared<HDXDispatchQueue>(PassKey{});
    platform::check(mach::allocate(mach::Right::Receive, &queue->m_signal) == mach::KERN_SUCCESS, "signal port");
    platform::check(mach::insertRight(queue->m_signal, queue->m_signal, mach::MACH_MSG_TYPE_MAKE_SEND) == mach::KERN_SUCCESS,
        "signal send right");
    // One waiting wake-up is enough, because a drain takes whatever has been submitted, so further
    // ones may fail.
    platform::check(mach::setQueueLimit(queue->m_signal, 1) == mach::KERN_SUCCESS, "signal queue limit");
    platform::check(mach::allocate(mach::Right::PortSet, &queue->m_portset) == mach::KERN_SUCCESS, "port set");
    // With the signal port in the same set as the receivers' ports, the thread waits for new work
    // and for messages in a single receive.
    platform::check(mach::moveMember(queue->m_signal, queue->m_portset) == mach::KERN_SUCCESS, "signal in the set");
    return queue;
}

HDXDispatchQueue::~HDXDispatchQueue()
{
    // An entry still queued would be lost here, and a synchronous submitter would wait for its
    // reply forever.
    platform::check(m_queue.load() == nullptr && m_controlList.empty() && m_workList.empty(),
        "a queue is destroyed with work pending");
    (void)mach::modRefs(m_portset, mach::Right::PortSet, -1);
    (void)mach::modRefs(m_signal, mach::Right::Receive, -1);
    (void)mach::deallocate(m_signal);
}

std::string HDXDispatchQueue::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    auto current = name();
    return std::string("<HDXDispatchQueue: ") + address + (current ? ", " + *current : std::string()) + ">";
}

std::optional<std::string> HDXDispatchQueue::name() const
{
    std::lock_guard lock(m_nameLock);
    return m_name;
}

void HDXDispatchQueue::setName(std::optional<std::string> name)
{
    // Refused after a cancel: a stopped thread would never answer.
    dispatchSyncImmed(kWorkLane, [this, name] {
        {
            // name() may read from any thread, so being on the queue does not replace the lock.
            std::lock_guard lock(m_nameLock);
            m_name = name;
        }
        platform::dispatch::setCurrentThreadName(name.value_or(""));
    });
}

std::shared_ptr<HDXDispatchQueuePool> HDXDispatchQueue::pool() const
{
    std::lock_guard lock(m_nameLock);
    return m_pool;
}

void HDXDispatchQueue::setPool(std::shared_ptr<HDXDispatchQueuePool> pool)
{
    std::lock_guard lock(m_nameLock);
    m_pool = std::move(pool);
}

void HDXDispatchQueue::setRealTime()
{
    // The policy applies to the thread that sets it, so the call is made from a block on the queue
    // instead of by the caller.
    dispatchSyncImmed(kControlLane, [] {
        uint64_t period = HDXTimeBase::nanosecondsToAbsolute(1000000);
        int error = HDXSetTimeConstraintPolicy(1000000, 100000, 1000000, true);
        if (error != 0)
            ZLLogf(4, "thread_policy_set() failed: %d (for period %u)\n", error, unsigned(period));
    });
}

// A queue that has a pool is not stopped: it returns to normal priority and is parked for reuse
// with its thread running. Only a queue without a pool goes through the two cancel stages.
void HDXDispatchQueue::cancel()
{
    if (auto parkIn = pool()) {
        // Whoever takes the queue from the pool next gets a thread of normal priority.
        dispatchSyncImmed(kControlLane, [] { HDXResetThreadPolicy(); });
        parkIn->add(shared_from_this());
        setName(std::nullopt);
        return;
    }
    // fetch_or returns the earlier bits, so only the first caller goes on to stop the queue.
    if (m_cancelled.fetch_or(kCancelRequested) & kCancelRequested)
        return;
    // Without the skip bit these dispatches would be refused by the cancellation just requested.
    dispatchAsync(kControlLane | kSkipCancellationCheck, [self = shared_from_this()] {
        // Collected first, because a removeTimer() made from a timer's cancel() would erase from
        // the map while it is being walked.
        std::vector<std::shared_ptr<HDXDispatchTimer>> timers;
        for (auto& [key, entry] : self->m_timerMap)
            timers.push_back(entry->timer);
        for (auto& timer : timers)
            timer->cancel();
        // Going through the work lane puts the stop behind the work already queued there, which
        // therefore still runs.
        self->dispatchAsync(kWorkLane | kSkipCancellationCheck, [queue = self.get()] { queue->m_cancelled.fetch_or(kStopped); });
    });
}

bool HDXDispatchQueue::isDispatchedOnCurrentThread() const
{
    // The owner is whoever currently drains or serves the queue, so this is also true on a
    // submitter's thread that has borrowed it.
    return m_owner.load() == std::this_thread::get_id();
}

// A refused block is dropped without running, and the log records the stack that submitted it.
// Cleanup that must work after a cancel passes kSkipCancellationCheck.
bool HDXDispatchQueue::refused(uint32_t lane)
{
    platform::check((lane & ~kSkipCancellationCheck) <= kWorkLane, "a dispatch lane other than 0 or 1");
    if ((lane & kSkipCancellationCheck) || !(m_cancelled.load() & kCancelRequested))
        return false;
    ZLLogEntry* entry = ZLLogEntryCreate(3);
    ZLLogEntryf(entry, "Aborting dispatch after cancellation...\n");
    ZLLogEntryStack(entry, 1);
    ZLLogEntryCommit(entry);
    return true;
}

void HDXDispatchQueue::signal()
{
    mach::MessageHeader header;
    // Copying the send right keeps the queue's own right for the next wake-up.
    header.bits = mach::machMsghBits(mach::MACH_MSG_TYPE_COPY_SEND, 0);
    header.size = sizeof header;
    header.remotePort = m_signal;
    // A wake-up already waiting makes this one fail: wake-ups coalesce.
    (void)mach::send(&header, mach::kNoWait);
}

// Pushes the entry on a lock-free stack. Only the push that finds the stack empty has to get a
// drain going, by borrowing the queue or by waking the thread.
void HDXDispatchQueue::checkIn(Entry* entry)
{
    Entry* old = m_queue.load();
    do {
        // Set anew on each attempt, since a failed exchange loads the current head into old.
        entry->next = old;
    } while (!m_queue.compare_exchange_weak(old, entry));
    if (old != nullptr)
        return; // Pending entries or a drain in progress: the drainer takes it.
    // The lock is only tried: if the queue's thread is busy, the submitter falls through to the
    // signal and waits for its reply like any other.
    if ((entry->flags & (kBypass | kBypassOnce)) && m_running.try_lock()) {
        // Cleared before the drain, so that invoke() sends no reply and submitSync() sees that it
        // has nothing to wait for.
        entry->flags &= ~kReply;
        // Timers stay with the queue's thread: a submitter only borrows the queue.
        checkout(entry->flags & kBypassOnce, false);
        m_running.unlock();
        return;
    }
    signal();
}

void HDXDispatchQueue::invoke(Entry* entry)
{
    // A waiting submitter's entry lives on its stack and may vanish as soon as the reply is sent,
    // so what is needed afterwards is copied out first.
    uint64_t flags = entry->flags;
    mach::PortName reply = entry->replyPort;
    uint64_t token = entry->replyToken;
    entry->block();
    if (flags & kReleaseBlock)
        entry->block = nullptr;
    if ((flags & kReply) && mach::isValidName(reply)) {
        SyncReply message;
        message.header.bits = mach::machMsghBits(mach::MACH_MSG_TYPE_MAKE_SEND_ONCE, 0);
        message.header.size = sizeof message;
        message.header.remotePort = reply;
        message.header.id = kSyncReplyId;
        message.token = token;
        (void)mach::send(&message.header, mach::kWaitForever);
    }
    if (flags & kFreeEntry)
        delete entry;
}

// Runs queued entries on the calling thread, which must hold m_running. Each pass collects new
// submissions, runs the control entries and then at most one work entry, so control work submitted
// by a work block overtakes the work still waiting.
void HDXDispatchQueue::checkout(bool once, bool onThread)
{
    // Naming the owner lets blocks use the Immed calls in place; the earlier owner is put back at
    // the end.
    auto previousOwner = m_owner.exchange(std::this_thread::get_id());
    for (;;) {
        // Leaving the marker behind makes later pushes see a non-null head, so they rely on this
        // drain and send no wake-up.
        Entry* taken = m_queue.exchange(kDraining);
        std::vector<Entry*> fresh;
        for (Entry* at = taken; at && at != kDraining; at = at->next)
            fresh.push_back(at);
        // The stack holds the newest entry first, so it is read backwards: A, B, C pushed in that
        // order are found as C, B, A and appended as A, B, C.
        for (auto it = fresh.rbegin(); it != fresh.rend(); ++it)
            ((*it)->lane == kControlLane ? m_controlList : m_workList).push_back(*it);
        if (m_controlList.empty() && m_workList.empty()) {
            Entry* expected = kDraining;
            // Succeeds only if nothing was pushed since the exchange above; otherwise the loop
            // goes round again, as those submitters sent no wake-up.
            if (m_queue.compare_exchange_strong(expected, nullptr))
                break;
            continue;
        }
        while (!m_controlList.empty()) {
            Entry* entry = m_controlList.front();
            m_controlList.pop_front();
            invoke(entry);
        }
        // A queue kept busy never reaches its thread's wait: due timers and
        // the messages waiting on its ports overtake waiting work here, as
        // control work does.
        if (onThread) {
            fireTimers();
            serveWaitingMessages();
        }
        if (!m_workList.empty()) {
            Entry* entry = m_workList.front();
            m_workList.pop_front();
            invoke(entry);
        }
        if (once) {
            // What this pass left over stays in the member lists, where the next drain finds it.
            // The signal is needed because its submitters may already have returned or be waiting
            // without having sent one.
            bool pending = !m_controlList.empty() || !m_workList.empty();
            Entry* expected = kDraining;
            // Entries pushed meanwhile stay on the stack for the thread.
            if (!m_queue.compare_exchange_strong(expected, nullptr))
                pending = true;
            m_owner.store(previousOwner);
            if (pending)
                signal();
            return;
        }
    }
    m_owner.store(previousOwner);
}

void HDXDispatchQueue::submitSync(uint32_t lane, Block block, uint64_t flags)
{
    // The wait below would block the very thread that has to run the block.
    platform::check(!isDispatchedOnCurrentThread(), "dispatchSync on the queue's own thread");
    // The caller is not told: a refused synchronous dispatch returns without having run its block.
    if (refused(lane))
        return;
    // Can live on the stack because this function does not return before the block has run, here
    // or on the draining thread.
    Entry entry;
    entry.flags = flags;
    entry.block = std::move(block);
    entry.lane = lane & ~kSkipCancellationCheck;
    entry.replyPort = mach::threadReplyPort();
    entry.replyToken = ++t_lastSyncToken;
    checkIn(&entry);
    // Only this thread clears the bit, inside checkIn(), so it can be read without a lock.
    if (!(entry.flags & kReply))
        return; // Ran on this thread.
    alignas(8) std::byte buffer[64];
    static_assert(sizeof buffer >= sizeof(SyncReply) + mach::kMinimumTrailerSize);
    auto* header = reinterpret_cast<mach::MessageHeader*>(buffer);
    for (;;) {
        mach::KernReturn status = mach::receive(header, sizeof buffer, entry.replyPort, mach::kWaitForever);
        if (status == mach::MACH_RCV_TOO_LARGE)
            continue; // Not ours, and destroyed by the receive.
        platform::check(status == mach::MACH_MSG_SUCCESS, "the reply of a synchronous dispatch");
        if (isReplyTo(header, entry.replyToken))
            return;
        dropStray(header);
    }
}

void HDXDispatchQueue::dispatchSync(uint32_t lane, Block block)
{
    submitSync(lane, std::move(block), kReply);
}

void HDXDispatchQueue::dispatchAsync(uint32_t lane, Block block)
{
    if (refused(lane))
        return;
    // The submitter does not wait, so the entry must outlive this call.
    auto* entry = new Entry();
    entry->flags = kFreeEntry | kReleaseBlock;
    entry->block = std::move(block);
    entry->lane = lane & ~kSkipCancellationCheck;
    checkIn(entry);
}

bool HDXDispatchQueue::dispatchSyncImmed(uint32_t lane, Block block)
{
    // Running in place avoids waiting for oneself, but it also overtakes queued entries and skips
    // the cancellation check. True means it ran here; false covers a dispatch that was refused,
    // too.
    if (isDispatchedOnCurrentThread()) {
        block();
        return true;
    }
    dispatchSync(lane, std::move(block));
    return false;
}

bool HDXDispatchQueue::dispatchAsyncImmed(uint32_t lane, Block block)
{
    if (isDispatchedOnCurrentThread()) {
        block();
        return true;
    }
    dispatchAsync(lane, std::move(block));
    return false;
}

void HDXDispatchQueue::dispatchSyncBypass(Block block)
{
    // If the queue is idle, the caller's thread may also run other submitters' blocks, since it
    // drains until the queue is empty.
    submitSync(kControlLane, std::move(block), kReply | kBypass);
}

void HDXDispatchQueue::dispatchSyncBypassOnce(Block block)
{
    submitSync(kControlLane, std::move(block), kReply | kBypassOnce);
}

void HDXDispatchQueue::addReceiver(const std::shared_ptr<HDXDispatchReceiver>& receiver)
{
    // A cancelled queue would refuse the dispatch, so the receiver is cancelled instead of being
    // left without service.
    if (m_cancelled.load() & kCancelRequested) {
        receiver->cancel();
        return;
    }
    dispatchSyncImmed(kControlLane, [this, receiver] {
        // The receiver's address is stored as the port's context, which lets removeReceiver()
        // recognise whether the port still belongs to it.
        mach::PortName port = receiver->port();
        (void)mach::setContext(port, reinterpret_cast<uintptr_t>(receiver.get()));
        (void)mach::moveMember(port, m_portset);
        // This reference keeps the receiver alive until it is removed.
        m_receivers[port] = receiver;
    });
}

void HDXDispatchQueue::removeReceiver(const std::shared_ptr<HDXDispatchReceiver>& receiver)
{
    dispatchSyncImmed(kControlLane | kSkipCancellationCheck, [this, receiver] {
        mach::PortName port = receiver->port();
        uint64_t context = 0;
        // If the port has since been given to another receiver, the context differs, and its set
        // membership and context are left alone.
        if (mach::getContext(port, &context) == mach::KERN_SUCCESS && context == reinterpret_cast<uintptr_t>(receiver.get())) {
            (void)mach::moveMember(port, mach::MACH_PORT_NULL);
            (void)mach::setContext(port, 0);
        }
        auto found = m_receivers.find(port);
        if (found != m_receivers.end() && found->second == receiver)
            m_receivers.erase(found);
    });
}

void HDXDispatchQueue::addTimer(const std::shared_ptr<HDXDispatchTimer>& timer)
{
    if (m_cancelled.load() & kCancelRequested) {
        timer->cancel();
        return;
    }
    dispatchSyncImmed(kControlLane, [this, timer] {
        // A second entry would replace the first in the map and free it while m_timers might still
        // point to it.
        platform::check(!m_timerMap.count(timer.get()), "a timer added to its queue twice");
        auto entry = std::make_shared<TimerEntry>();
        entry->deadline = timer->deadline();
        entry->interval = timer->interval();
        entry->timer = timer;
        m_timerMap[timer.get()] = entry;
        schedule(entry.get());
    });
}

void HDXDispatchQueue::removeTimer(const std::shared_ptr<HDXDispatchTimer>& timer)
{
    dispatchSyncImmed(kControlLane | kSkipCancellationCheck, [this, timer] {
        auto found = m_timerMap.find(timer.get());
        if (found == m_timerMap.end())
            return;
        // Comes before the erase, which can free the entry that m_timers points to.
        unlink(found->second.get());
        m_timerMap.erase(found);
    });
}

void HDXDispatchQueue::updateTimer(const std::shared_ptr<HDXDispatchTimer>& timer)
{
    dispatchAsyncImmed(kControlLane | kSkipCancellationCheck, [this, timer] {
        auto found = m_timerMap.find(timer.get());
        // The timer may have been removed before this asynchronous block ran.
        if (found == m_timerMap.end())
            return;
        TimerEntry* entry = found->second.get();
        unlink(entry);
        entry->deadline = timer->deadline();
        entry->interval = timer->interval();
        schedule(entry);
    });
}

void HDXDispatchQueue::unlink(TimerEntry* entry)
{
    if (!entry->listed)
        return;
    m_timers.remove(entry);
    entry->listed = false;
}

// Puts the entry into m_timers, which is kept sorted by fire time. A fire time already set is
// kept, then the deadline is used, then now plus the interval: no deadline, interval 500 and now
// 10000 give 10500. With none of them the entry stays unlisted.
void HDXDispatchQueue::schedule(TimerEntry* entry)
{
    uint64_t fire = entry->fire;
    if (fire == 0)
        fire = entry->deadline;
    if (fire == 0 && entry->interval != 0)
        fire = HDXTimeBase::absoluteTime() + entry->interval;
    entry->fire = fire;
    if (fire == 0)
        return;
    // Equal fire times keep the order they were scheduled in.
    auto at = m_timers.begin();
    while (at != m_timers.end() && (*at)->fire <= fire)
        ++at;
    m_timers.insert(at, entry);
    entry->listed = true;
}

void HDXDispatchQueue::fireTimers()
{
    if (m_timers.empty())
        return;
    // Lets a timer's handler change its queue in place through the Immed calls instead of waiting
    // for itself.
    auto previousOwner = m_owner.exchange(std::this_thread::get_id());
    // Read once, so a repeating timer is moved past it and fires only once per call, and the loop
    // ends.
    uint64_t now = HDXTimeBase::absoluteTime();
    while (!m_timers.empty() && m_timers.front()->fire <= now) {
        TimerEntry* entry = m_timers.front();
        // With fire 1000, interval 300 and now 1750, 750 / 300 + 1 = 3 periods are added and the
        // next fire time is 1900.
        if (entry->interval) {
            // The first period boundary after now: missed periods are skipped.
            entry->fire += entry->interval * ((now - entry->fire) / entry->interval + 1);
            if (entry->deadline)
                entry->deadline = entry->fire;
        } else {
            // With both times at zero schedule() leaves the one-shot entry unlisted; it stays in
            // m_timerMap, so updateTimer() can arm it again.
            entry->fire = 0;
            entry->deadline = 0;
        }
        // Rescheduled before the handler runs, so a handler that updates or removes its timer has
        // the last word.
        unlink(entry);
        schedule(entry);
        // The handler may remove the timer, which frees the entry; this copy keeps the timer alive
        // through the call.
        std::shared_ptr<HDXDispatchTimer> timer = entry->timer;
        timer->fire();
    }
    m_owner.store(previousOwner);
}

mach::KernReturn HDXDispatchQueue::receiveFromPortSet(mach::Timeout timeout)
{
    for (;;) {
        // Taken afresh on each round, because the resize below may move the buffer.
        auto* header = reinterpret_cast<mach::MessageHeader*>(m_receiveBuffer.data());
        // The audit trailer tells a receiver which process sent what it serves.
        mach::KernReturn status = mach::receive(header, uint32_t(m_receiveBuffer.size()), m_portset, timeout,
            mach::ReceiveLarge::Yes, mach::ReceiveTrailer::Audit);
        if (status != mach::MACH_RCV_TOO_LARGE)
            return status;
        // The message stays queued; the next look receives it whole.
        m_receiveBuffer.resize(size_t(header->size) + mach::kMaximumTrailerSize);
    }
}

void HDXDispatchQueue::serveReceived()
{
    const auto* header = reinterpret_cast<const mach::MessageHeader*>(m_receiveBuffer.data());
    // The local port names the receive right the message arrived on. A message whose receiver has
    // been removed meanwhile finds no entry and is not handled.
    auto found = m_receivers.find(header->localPort);
    if (found == m_receivers.end())
        return;
    // A handler may remove its own receiver, which drops the map's reference while handle() is
    // still running.
    std::shared_ptr<HDXDispatchReceiver> receiver = found->second;
    auto previousOwner = m_owner.exchange(std::this_thread::get_id());
    receiver->handle(header);
    m_owner.store(previousOwner);
}

void HDXDispatchQueue::serveWaitingMessages()
{
    // The port set hands out its members' messages in turn: one look per
    // port serves each port's first waiting message, and a handler that
    // keeps its own port fed cannot keep the work from its turn.
    for (size_t looks = m_receivers.size(); looks > 0; --looks) {
        // Overwrites m_receiveBuffer, so workLoop() has to look at the wake-up it received before
        // it starts a drain.
        if (receiveFromPortSet(mach::kNoWait) != mach::MACH_MSG_SUCCESS)
            return;
        // A wake-up taken here is for work this drain serves anyway.
        const auto* header = reinterpret_cast<const mach::MessageHeader*>(m_receiveBuffer.data());
        if (header->localPort != m_signal)
            serveReceived();
    }
}

void HDXDispatchQueue::workLoop()
{
    while (!(m_cancelled.load() & kStopped)) {
        mach::Timeout timeout = mach::kWaitForever;
        // Held while the queue's state is touched and released for the wait, which is when a
        // bypassing submitter can borrow the queue.
        std::unique_lock timersLock(m_running);
        // Before every wait, not only after one that timed out: a stream of
        // messages would otherwise keep the timers from ever firing.
        fireTimers();
        if (!m_timers.empty()) {
            uint64_t now = HDXTimeBase::absoluteTime();
            uint64_t fire = m_timers.front()->fire;
            // Comparing first matters because the times are unsigned: fire - now would wrap to a
            // huge wait for a timer that is already due.
            timeout = fire <= now ? std::chrono::nanoseconds(0)
                                  : std::chrono::nanoseconds(HDXTimeBase::absoluteToNanoseconds(fire - now));
        }
        timersLock.unlock();
        mach::KernReturn status = receiveFromPortSet(timeout);
        if (status == mach::MACH_RCV_TIMED_OUT)
            continue; // The loop's head fires what is due.
        platform::check(status == mach::MACH_MSG_SUCCESS, "the wait of a dispatch queue's thread");
        // A submitter may have borrowed the queue during the wait; the thread lets it finish, so
        // blocks and handlers do not run on two threads at once.
        std::lock_guard running(m_running);
        // A wake-up carries no work itself: it only says that the stack needs draining. A message
        // on another port goes to its receiver.
        if (reinterpret_cast<const mach::MessageHeader*>(m_receiveBuffer.data())->localPort == m_signal)
            checkout(false, true);
        else
            serveReceived();
    }
    m_threadRunning = false;
}
