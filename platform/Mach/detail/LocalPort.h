// LocalPort: a port whose receive right is in this process: its queue, limit and wake-up fd.
#pragma once

#include "platform/Mach/Mach.h"
#include "platform/Mach/detail/MessageRing.h"
#include "platform/Mach/detail/PortFeeds.h"
#include "platform/Mach/detail/PortObject.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace platform::mach::detail {

class PortSetObject;

// The in-process transport. Messages wait in a queue guarded by m_monitor.
// Receivers of the port alone wait on the monitor; a port in a set tells the
// set after every arrival (the set's receivers wait on the set). Senders that
// find the queue full wait on the monitor too. Waits are bounded by deadlines on the
// clock of MachClock.h. A receiver that waits on the port alone, on
// the real clock, waits on the port's feeds instead (see PortFeeds.h) when it
// has any; a receiver of a set, on the feeds of all its members (PortSetObject.h). No method calls out (notifications, the port space, a set, the
// link) with m_monitor held; a set may call in with its own lock held.
class LocalPort final : public PortObject {
public:
    static constexpr Transport kTransport = Transport::Local;
    static std::shared_ptr<LocalPort> create();
    ~LocalPort() override;

    KernReturn enqueue(KernelMessage& message, bool honourLimit, Deadline deadline) override;
    bool isDead() const override;
    void sendRightAdded(bool made) override;
    void sendRightRemoved() override;

    enum class Take { Message, Empty, TooLarge, Dead };
    // Takes the first message when it fits in `capacity` with the trailer.
    // A message too large is left queued with ReceiveLarge::Yes (its size in
    // `needed`), otherwise handed out in `message` to be destroyed.
    Take take(uint32_t capacity, ReceiveLarge large, KernelMessage* message, uint32_t* needed);

    // A receiver's own slot for a message it reads from the port's feeds
    // itself while the queue is empty: the message goes there rather than
    // through the queue, when it fits in `capacity` with the trailer.
    struct Catch {
        uint32_t capacity = 0;
        KernelMessage* into = nullptr;
        bool caught = false;
    };

    // Waits until a message may be there, the port died or the deadline
    // passed. With `catcher`, a message may come in it instead.
    void waitForMessage(PendingDeadline& deadline, Catch* catcher = nullptr);

    // Called once, by the receive right's destruction.
    void destroy();

    // A socket of the cross-process link whose packets may be messages of
    // this port, read through RemoteLink::readFeed(token). False when the
    // port cannot wait on it (its receivers then rely on the link's thread).
    bool addFeed(int fd, uint64_t token, std::shared_ptr<RemoteControlBlock> queue = {});
    void removeFeed(int fd);
    // Null until the first feed. Takes no lock: a port set's receiver asks
    // it of every member before each wait.
    PortFeeds* feeds() const;
    // Reads what waits in the feeds, for a receive whose deadline has passed:
    // what came before it is there for it, even while the link's thread has
    // not read it yet or leaves it to the receiver.
    void readWaitingFeeds();

    void setQueueLimit(uint32_t limit);
    void setContext(uint64_t context);
    uint64_t context() const;
    PortStatus status() const;

    std::shared_ptr<PortSetObject> set() const;
    void setSet(std::shared_ptr<PortSetObject> set);

    // Arms (or with an empty right disarms) the no-senders notification and
    // returns the previous notify right.
    SendOnceRight requestNoSenders(SendOnceRight notify, uint32_t sync);

private:
    struct PassKey { };

public:
    explicit LocalPort(PassKey);

private:
    std::optional<SendOnceRight> takeNoSendersLocked();
    // Waits on the feeds; false when this wait cannot (the caller waits on
    // the monitor, `lock` held). After a wait `lock` may be released.
    bool waitOnFeeds(PendingDeadline& deadline, dispatch::Monitor::Lock& lock, Catch* catcher);
    // Takes `message` into this thread's catch when it is waiting for one on this port. m_monitor held.
    bool catchLocked(KernelMessage& message);
    // How much a receiver woken by the feeds reads of them. m_monitor held.
    FeedPackets packetsToRead() const;

    // Senders waiting for room and receivers waiting for a message share the
    // monitor's one condition, so every change wakes both.
    mutable dispatch::Monitor m_monitor;
    MessageRing m_queue; // Guarded by m_monitor.
    uint32_t m_queueLimit = MACH_PORT_QLIMIT_DEFAULT;
    uint64_t m_context = 0;
    uint32_t m_sendRights = 0;
    uint32_t m_makeSendCount = 0;
    SendOnceRight m_noSendersNotify;
    uint32_t m_noSendersSync = 0;
    bool m_dead = false;
    std::weak_ptr<PortSetObject> m_set;
    std::unique_ptr<PortFeeds> m_feeds; // Made once, under m_monitor, then kept.
    std::atomic<PortFeeds*> m_feedsMade {nullptr}; // m_feeds once made, for feeds()
    uint32_t m_feedWaiters = 0; // Guarded by m_monitor: the receiver blocked on m_feeds, if any.
    uint32_t m_monitorReceivers = 0; // Guarded by m_monitor: receivers blocked on it.
};

} // namespace platform::mach::detail
