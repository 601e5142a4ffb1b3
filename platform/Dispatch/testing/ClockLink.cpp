// ClockLink: the link page between a leading World and the Worlds of the processes it started.
#include "platform/Dispatch/testing/ClockLink.h"

#include "platform/Dispatch/LinkedMessages.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/Scheduler.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace platform::testing {

using dispatch::Scheduler;
using dispatch::clock_control::realNow;

namespace {

// Keeps the virtual clocks of several processes in step through one page of shared memory. The
// leader creates the page and names its descriptor in the environment; a started process maps it
// in follow() and claims a slot with its pid. In run() a follower serves its main loop, publishes
// its state at rest, and waits for a new generation or arrival. settle() holds the leader until
// followersRest() finds the claimed slots at rest on the current generation, and moved() publishes
// the next time. No lock is shared: atomics and the order of their stores and loads carry the
// agreement.
constexpr uint32_t kMagic = 0x4B4C4354; // "TCLK"
constexpr int64_t kNoDeadline = std::numeric_limits<int64_t>::max();
// How long a resting process waits before it looks at the page again: news
// that does not wake its main thread (a move of time, a message to a queue
// thread) is seen within this much real time.
constexpr auto kLook = std::chrono::microseconds(200);

bool processGone(pid_t pid)
{
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    // A killed peer that its parent has not reaped yet still answers kill().
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE* file = std::fopen(path, "r");
    if (!file)
        return true;
    int ignored = 0;
    char state = 0;
    char name[256];
    const int read = std::fscanf(file, "%d (%255[^)]) %c", &ignored, name, &state);
    std::fclose(file);
    // A line such as "4711 (peer) Z" reads as three fields, and the state Z, a zombie, counts as
    // gone.
    return read == 3 && (state == 'Z' || state == 'X');
}

} // namespace

struct ClockLinkSlot {
    std::atomic<int32_t> pid{0};
    // Messages this process has taken in, counted by linked_messages::queued().
    std::atomic<uint64_t> arrivals{0};
    // What the process said when it last came to rest: the generation it had
    // seen (0 while it says nothing), the arrivals by then, its next deadline.
    std::atomic<uint64_t> idleGeneration{0};
    std::atomic<uint64_t> idleArrivals{0};
    std::atomic<int64_t> deadline{kNoDeadline};
    std::atomic<uint64_t> sent{0};
};

// Lives in memory mapped by several processes, so it holds plain numbers and lock-free atomics, no
// pointers. generation starts at 1 because 0 in a slot's idleGeneration means that nothing is
// stated. Slot 0 is the leader's, slots 1 to 15 the followers'.
struct ClockLinkPage {
    uint32_t magic = kMagic;
    int32_t leader = 0;
    std::atomic<int64_t> now{0};
    std::atomic<uint64_t> generation{1};
    std::atomic<int64_t> inFlight{0};
    std::atomic<uint32_t> closed{0};
    ClockLinkSlot slots[1 + ClockLink::kFollowers];
};

static_assert(std::atomic<int64_t>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free,
    "the page's counters are shared by processes");

namespace {

ClockLinkPage* mapPage(int fd)
{
    void* mapped = ::mmap(nullptr, sizeof(ClockLinkPage), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return mapped == MAP_FAILED ? nullptr : static_cast<ClockLinkPage*>(mapped);
}

} // namespace

ClockLink::ClockLink(World& world) : m_world(world)
{
    platform::check(detail::s_leadingLink == nullptr, "one leading link at a time");
    // Inherited by the processes the test starts (no close-on-exec); they find it by number.
    m_fd = ::memfd_create("tonara-clock-link", 0);
    platform::check(m_fd >= 0 && ::ftruncate(m_fd, sizeof(ClockLinkPage)) == 0, "the clock link's page");
    m_page = mapPage(m_fd);
    platform::check(m_page != nullptr, "the clock link's page maps");
    // A fresh memfd reads as zeros, which would be wrong for the magic, the generation and the
    // deadlines; constructing in place gives them their starting values. This comes before the
    // variable names the page to other processes.
    new (m_page) ClockLinkPage();
    m_page->leader = int32_t(::getpid());
    m_page->now.store(world.now().time_since_epoch().count());
    m_page->slots[0].pid.store(int32_t(::getpid()));
    ::setenv(kVariable, std::to_string(m_fd).c_str(), 1);
    dispatch::linked_messages::link({&m_page->inFlight, &m_page->slots[0].arrivals, &m_page->slots[0].sent});
    detail::s_leadingLink = this;
}

ClockLink::ClockLink(World& world, int fd, ClockLinkPage* page, int slot)
    : m_world(world), m_fd(fd), m_page(page), m_slot(slot)
{
    dispatch::linked_messages::link({&m_page->inFlight, &m_page->slots[slot].arrivals, &m_page->slots[slot].sent});
    const dispatch::TimePoint leaderNow {dispatch::Duration(m_page->now.load(std::memory_order_acquire))};
    // The clock is only moved forward here: a World already past the leader's time keeps its own.
    if (leaderNow > world.now())
        dispatch::clock_control::setVirtualNow(leaderNow);
}

ClockLink::~ClockLink()
{
    // Threads that loaded the counters' address a moment ago may still count
    // into them, so the page stays mapped for the rest of the process.
    dispatch::linked_messages::unlink();
    if (isLeader()) {
        detail::s_leadingLink = nullptr;
        m_page->closed.store(1, std::memory_order_release);
        ::unsetenv(kVariable);
    } else {
        m_page->slots[m_slot].pid.store(0, std::memory_order_release);
    }
    ::close(m_fd);
}

std::unique_ptr<ClockLink> ClockLink::follow(World& world)
{
    const char* named = ::getenv(kVariable);
    if (!named)
        return nullptr;
    // The page is one descriptor this process inherited; it is not passed on.
    const int fd = std::atoi(named);
    ::unsetenv(kVariable);
    struct stat status {};
    // atoi gives 0 for text that is no number, so the bound rejects that along with the standard
    // streams. The size is checked because touching a mapped page beyond the file's end raises
    // SIGBUS.
    if (fd <= 2 || ::fstat(fd, &status) != 0 || size_t(status.st_size) < sizeof(ClockLinkPage))
        return nullptr;
    ClockLinkPage* page = mapPage(fd);
    if (!page || page->magic != kMagic || page->closed.load()) {
        ::close(fd);
        return nullptr;
    }
    for (int slot = 1; slot <= kFollowers; ++slot) {
        int32_t free = 0;
        if (page->slots[slot].pid.compare_exchange_strong(free, int32_t(::getpid()))) {
            // A process that left may have used this slot; its numbers are cleared before the
            // constructor links the counters here.
            page->slots[slot].idleGeneration.store(0);
            page->slots[slot].arrivals.store(0);
            page->slots[slot].idleArrivals.store(0);
            page->slots[slot].deadline.store(kNoDeadline);
            page->slots[slot].sent.store(0);
            return std::unique_ptr<ClockLink>(new ClockLink(world, fd, page, slot));
        }
    }
    ::close(fd);
    return nullptr;
}

void ClockLink::run()
{
    platform::check(!isLeader(), "only a follower runs on the leader's clock");
    Scheduler& scheduler = Scheduler::shared();
    dispatch::RunLoop& loop = dispatch::RunLoop::main();
    ClockLinkSlot& me = m_page->slots[m_slot];
    uint64_t generation = m_page->generation.load(std::memory_order_acquire);
    for (;;) {
        // Read before the loop is served: a message that comes in meanwhile makes the count differ
        // below, and the loop is served again.
        const uint64_t arrivals = me.arrivals.load(std::memory_order_seq_cst);
        detail::runLocalUntilIdle();
        const std::optional<dispatch::TimePoint> next = scheduler.nextDeadline();
        // Withdraws the earlier statement while its parts change, as followersRest() takes 0 for
        // not at rest. The generation is stored last, so once it shows, the deadline and the count
        // that belong to it are in place.
        me.idleGeneration.store(0, std::memory_order_seq_cst);
        me.deadline.store(next ? next->time_since_epoch().count() : kNoDeadline, std::memory_order_seq_cst);
        me.idleArrivals.store(arrivals, std::memory_order_seq_cst);
        me.idleGeneration.store(generation, std::memory_order_seq_cst);
        for (;;) {
            if (m_page->closed.load(std::memory_order_acquire) || processGone(m_page->leader))
                return;
            if (me.arrivals.load(std::memory_order_seq_cst) != arrivals)
                break;
            const uint64_t moved = m_page->generation.load(std::memory_order_acquire);
            if (moved != generation) {
                generation = moved;
                const dispatch::TimePoint now {dispatch::Duration(m_page->now.load(std::memory_order_acquire))};
                if (now > m_world.now())
                    dispatch::clock_control::setVirtualNow(now);
                scheduler.fireDue();
                break;
            }
            if (loop.hasReady(dispatch::RunLoop::kDefaultMode))
                break;
            // Parks on real time, at most 200 microseconds a look, since the virtual clock stands
            // still until the leader moves it.
            scheduler.park(dispatch::currentThread(), realNow() + kLook, "a follower of the linked clock");
        }
    }
}

// On true, m_followersDeadline holds the followers' least deadline, or nothing when none has one.
// On false it keeps its earlier value and the caller has to look again.
bool ClockLink::followersRest()
{
    if (m_page->inFlight.load(std::memory_order_seq_cst) != 0) {
        // A follower that went takes what was on its way to it along.
        for (int slot = 1; slot <= kFollowers; ++slot) {
            const int32_t pid = m_page->slots[slot].pid.load();
            if (pid != 0 && processGone(pid)) {
                m_page->slots[slot].pid.store(0);
                // The page does not say which process a message was for, so the loss of one
                // process resets the whole count. settle() then looks again from zero.
                m_page->inFlight.store(0);
            }
        }
        return false;
    }
    const uint64_t generation = m_page->generation.load(std::memory_order_seq_cst);
    std::optional<dispatch::TimePoint> least;
    for (int slot = 1; slot <= kFollowers; ++slot) {
        ClockLinkSlot& follower = m_page->slots[slot];
        const int32_t pid = follower.pid.load(std::memory_order_seq_cst);
        if (pid == 0)
            continue;
        const uint64_t seen = follower.idleGeneration.load(std::memory_order_seq_cst);
        // A follower that shows generation 4 while the page is at 5 has yet to rest after the last
        // move. If its process is gone, the slot is freed and the next look passes it by.
        if (seen != generation) {
            if (processGone(pid))
                follower.pid.store(0);
            return false;
        }
        const int64_t deadline = follower.deadline.load(std::memory_order_seq_cst);
        const uint64_t idleArrivals = follower.idleArrivals.load(std::memory_order_seq_cst);
        // If it rested after 7 arrivals and the count is now 8, a message has come since and may
        // bring work or a nearer deadline, so the values just read are not used.
        if (idleArrivals != follower.arrivals.load(std::memory_order_seq_cst)
            || follower.idleGeneration.load(std::memory_order_seq_cst) != seen) {
            if (processGone(pid))
                follower.pid.store(0);
            return false;
        }
        if (deadline != kNoDeadline) {
            const dispatch::TimePoint at {dispatch::Duration(deadline)};
            if (!least || at < *least)
                least = at;
        }
    }
    m_followersDeadline = least;
    return true;
}

// Alternates between serving the leader's own loop and looking at the followers, as either side
// can give the other work. The limit is in real time because virtual time does not move while this
// waits.
void ClockLink::settle()
{
    Scheduler& scheduler = Scheduler::shared();
    ClockLinkSlot& me = m_page->slots[0];
    const dispatch::TimePoint giveUp = realNow() + scheduler.watchdog();
    for (;;) {
        const uint64_t arrivals = me.arrivals.load(std::memory_order_seq_cst);
        detail::runLocalUntilIdle();
        // The leader's own count is compared after the followers were looked at, so a message that
        // came in meanwhile sends the loop round again.
        if (followersRest() && me.arrivals.load(std::memory_order_seq_cst) == arrivals
            && !dispatch::RunLoop::main().hasReady(dispatch::RunLoop::kDefaultMode))
            return;
        if (realNow() > giveUp)
            platform::fail("watchdog: the linked processes never came to rest (" + describe() + ")\n"
                + scheduler.dump());
        scheduler.park(dispatch::currentThread(), realNow() + kLook, "the leader of the linked clock");
    }
}

void ClockLink::moved(dispatch::TimePoint now)
{
    // The time goes in before the generation, so a follower that sees the new generation does not
    // read the time from before the move. The bump also outdates what the followers last stated,
    // until they rest again.
    m_page->now.store(now.time_since_epoch().count(), std::memory_order_seq_cst);
    m_page->generation.fetch_add(1, std::memory_order_seq_cst);
}

// A killed follower still counts until followersRest() clears its slot.
int ClockLink::followers() const
{
    int count = 0;
    for (int slot = 1; slot <= kFollowers; ++slot)
        count += m_page->slots[slot].pid.load() != 0;
    return count;
}

int64_t ClockLink::inFlight() const
{
    return m_page->inFlight.load();
}

// Loads each number on its own, so the text may mix moments while the processes run.
std::string ClockLink::describe() const
{
    std::string text = "in flight " + std::to_string(m_page->inFlight.load()) + ", generation "
        + std::to_string(m_page->generation.load()) + "; this process sent " + std::to_string(m_page->slots[0].sent.load())
        + " and took in " + std::to_string(m_page->slots[0].arrivals.load());
    for (int slot = 1; slot <= kFollowers; ++slot) {
        const ClockLinkSlot& follower = m_page->slots[slot];
        if (const int32_t pid = follower.pid.load())
            text += "; follower " + std::to_string(pid) + " rests at generation "
                + std::to_string(follower.idleGeneration.load()) + " with "
                + std::to_string(follower.idleArrivals.load()) + " of " + std::to_string(follower.arrivals.load())
                + " arrivals, having sent " + std::to_string(follower.sent.load());
    }
    return text;
}

} // namespace platform::testing
