// ClockLink: one test's virtual clock driving the virtual clocks of the processes it starts.
#pragma once

// With a leading link, World::runUntilIdle() and each step of advance() also
// wait until the linked processes rest, and advance() stops at their
// deadlines as at its own.
//
// A test that crosses processes keeps timing rules on the virtual clock: its
// World leads, and each peer's World follows it through a link page (shared
// memory) holding the virtual now, a generation that moves with it, the count
// of messages in flight between the processes, and a slot per process.
//
// - The leader's World moves time only at a point where every process is at
//   rest: its own loop idle, each follower idle since the last move and since
//   the last message it took in, and no message in flight. It then moves to
//   the least deadline of all of them, so a timer in a peer fires at its
//   virtual time as one of the test's own would.
// - A follower runs its main loop while it waits: at rest it publishes its
//   next deadline and waits for the next move or the next message.
// - Messages count through `LinkedMessages.h`: the Mach link counts a
//   packet out before it leaves and in once it is queued on its port. Real
//   events that bypass it (fd sources, the window server's datagrams,
//   unmanaged threads) are not ordered with virtual time, as in one process.
// - A follower that ends (or is killed) leaves its slot; what was in flight to
//   it is lost with it, so the count starts again from nothing.
//
//     // the test:
//     platform::testing::World world;
//     platform::testing::ClockLink link(world);   // peers started now follow
//     RemoteTestSupport::Peer peer("role", "name");
//     world.advance(500ms);                       // the peer's timers fire too
//
//     // the peer's role:
//     platform::testing::World world;
//     auto follower = platform::testing::ClockLink::follow(world);
//     ...set up, signal ready...
//     follower->run();                            // until the leader ends

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Dispatch/Clock.h"

namespace platform::testing {

class World;
struct ClockLinkPage;
class ClockLink;

namespace detail {
// World's side of the link: the leading link, and this process's main loop alone.
extern ClockLink* s_leadingLink;
void runLocalUntilIdle();
} // namespace detail

class ClockLink {
public:
    // The environment variable through which a leader names its page to the processes it starts.
    static constexpr const char* kVariable = "TONARA_TEST_CLOCK_LINK";
    static constexpr int kFollowers = 15;

    // Leads: `world`'s moves of time wait for the followers and include their deadlines.
    explicit ClockLink(World& world);
    ~ClockLink();
    ClockLink(const ClockLink&) = delete;
    ClockLink& operator=(const ClockLink&) = delete;

    // In a process started by a leader: follows it. Null when no leader named a page
    // (or all slots are taken); the process then keeps a clock of its own.
    static std::unique_ptr<ClockLink> follow(World& world);

    // A follower's main loop on the leader's clock; returns once the leader ends or goes.
    void run();

    bool isLeader() const { return m_slot == 0; }
    // Followers attached now.
    int followers() const;
    // The messages counted in flight now (for failures' messages and tests).
    int64_t inFlight() const;

    // For World, leading: serves the main loop until every process rests (the
    // watchdog fails the test when they never do); the least deadline of the
    // followers as of then; and news that time moved (or that what is due fires).
    void settle();
    std::optional<dispatch::TimePoint> followersDeadline() const { return m_followersDeadline; }
    void moved(dispatch::TimePoint now);

private:
    ClockLink(World& world, int fd, ClockLinkPage* page, int slot);
    bool followersRest();
    std::string describe() const;

    World& m_world;
    int m_fd = -1;
    ClockLinkPage* m_page = nullptr;
    int m_slot = 0;
    std::optional<dispatch::TimePoint> m_followersDeadline;
};

} // namespace platform::testing
