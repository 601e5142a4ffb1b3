// NotifyBusTests: posting and observing by name, in this process and across processes, and the bus's directory.
#include "platform/Notify/NotifyBus.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/Notify/detail/UserDatagrams.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>

using namespace std::chrono_literals;
using platform::dispatch::Queue;

namespace {

// Counts deliveries and lets a test wait for them, boundedly.
class Counter {
public:
    // The returned function holds a plain pointer to this Counter, so the Counter must outlive the
    // observation. The tests declare it before the token, which is therefore destroyed first.
    std::function<void()> handler()
    {
        return [this] {
            std::lock_guard lock(m_lock);
            ++m_count;
            m_changed.notify_all();
        };
    }
    // The count is the total since construction, not since the last wait: after one delivery,
    // waitFor(2) needs just one more. A total already reached returns at once, so a delivery
    // before the wait isn't missed; false means the patience ran out.
    bool waitFor(int count, std::chrono::milliseconds patience = 5000ms)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, patience, [&] { return m_count >= count; });
    }
    int count()
    {
        std::lock_guard lock(m_lock);
        return m_count;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_count = 0;
};

// The path is worked out anew on each call, so it follows the scratch directory of the test that
// is running.
std::string busDirectory()
{
    return platform::mach::bootstrapDirectory() + "/.notify";
}

// A peer that observes its name, says it is ready, and ends with 0 once one post arrived.
int observeOnce(const std::string& name)
{
    Counter counter;
    // The exit codes tell failures apart: 2 when the observation could not be made, 1 when no post
    // came within the five seconds waitFor allows.
    auto token = platform::notify::observe(name, Queue::global(), counter.handler());
    if (!token)
        return 2;
    // Ready is signalled only once the observation exists; earlier, the parent could post before
    // there was a socket to receive it.
    RemoteTestSupport::signalReady();
    return counter.waitFor(1) ? 0 : 1;
}

// A peer that posts its name, then ends.
int postOnce(const std::string& name)
{
    return platform::notify::post(name) ? 0 : 1;
}

const RemoteTestSupport::Roles kRoles = {{"observe-once", observeOnce}, {"post-once", postOnce}};
// Objects in one file are initialised in the order they are defined, so this must stay below
// kRoles or the call would read a table not yet built.
const int kRolesInstalled = RemoteTestSupport::runRoleIfAsked(kRoles);

} // namespace

TEST(NotifyBus, DeliversEachPostToTheObserversOfItsNameOnly)
{
    RemoteTestSupport::Directory directory;
    Counter restarted, other;
    auto restartedToken = platform::notify::observe("daemon.restarted", Queue::global(), restarted.handler());
    auto otherToken = platform::notify::observe("daemon.other", Queue::global(), other.handler());
    ASSERT_NE(restartedToken, nullptr);
    ASSERT_NE(otherToken, nullptr);

    ASSERT_TRUE(platform::notify::post("daemon.restarted"));
    // Each post is waited for before the next is sent, which ties the counts 1 and 2 to particular
    // posts.
    ASSERT_TRUE(restarted.waitFor(1));
    ASSERT_TRUE(platform::notify::post("daemon.restarted"));
    ASSERT_TRUE(restarted.waitFor(2));
    // A passing run spends the whole 200 ms here, since silence can only be shown by waiting.
    EXPECT_FALSE(other.waitFor(1, 200ms)) << "another name's observer hears nothing";

    restartedToken.reset();
    ASSERT_TRUE(platform::notify::post("daemon.restarted"));
    // This second post shows that delivery still works, so the count staying at 2 comes from the
    // ended observation and not from a silent bus.
    ASSERT_TRUE(platform::notify::post("daemon.other"));
    ASSERT_TRUE(other.waitFor(1));
    EXPECT_EQ(restarted.count(), 2) << "an ended observation runs no handler";
}

TEST(NotifyBus, CrossesProcessesBothWays)
{
    RemoteTestSupport::Directory directory;
    {
        RemoteTestSupport::Peer observer("observe-once", "from.test");
        // Without this wait the post could go out before the peer observes the name, and the peer
        // would then time out and end with 1.
        ASSERT_TRUE(observer.ready());
        ASSERT_TRUE(platform::notify::post("from.test"));
        EXPECT_EQ(observer.wait(), 0) << "the other process heard this one's post";
    }
    Counter counter;
    // The observation is made before the peer starts, because the peer posts only once.
    auto token = platform::notify::observe("from.peer", Queue::global(), counter.handler());
    ASSERT_NE(token, nullptr);
    RemoteTestSupport::Peer poster("post-once", "from.peer");
    EXPECT_EQ(poster.wait(), 0);
    // The peer's exit status says only that its post succeeded; the handler runs on a queue here,
    // so its delivery is awaited separately.
    EXPECT_TRUE(counter.waitFor(1)) << "this process heard the other's post";
}

TEST(NotifyBus, PostingRemovesTheSocketsOfEndedProcesses)
{
    RemoteTestSupport::Directory directory;
    {
        RemoteTestSupport::Peer observer("observe-once", "stale.name");
        ASSERT_TRUE(observer.ready());
        // Killing the peer gives its token no chance to be destroyed, which is what leaves the
        // socket behind.
        observer.kill();
    }
    auto sockets = [] {
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(busDirectory()))
            count += entry.path().extension() == ".sock";
        return count;
    };
    // The count must be 1 first, or the 0 after the post would prove nothing.
    ASSERT_EQ(sockets(), 1u) << "the killed peer left its socket behind";
    // Posting succeeds even though the only receiver is gone.
    EXPECT_TRUE(platform::notify::post("stale.name"));
    EXPECT_EQ(sockets(), 0u);
}

TEST(NotifyBus, RefusesABusOthersCanReachAndNamesItCannotCarry)
{
    struct Row {
        const char* what;
        std::string name;
        mode_t mode;
    };
    // Each row breaks one rule and keeps the others: the open directory has a good name, and the
    // bad names have a directory with mode 0700.
    const Row rows[] = {
        {"a directory open to the group and others", "fine.name", 0755},
        {"an empty name", "", 0700},
        {"a name past the limit", std::string(platform::notify::kMaximumNameLength + 1, 'n'), 0700},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RemoteTestSupport::Directory directory;
        ASSERT_EQ(mkdir(busDirectory().c_str(), 0700), 0);
        // The umask can take bits away from mkdir's mode but not from chmod's. Under a umask of
        // 077, mkdir with 0755 would give 0700 and the first row would test nothing.
        ASSERT_EQ(chmod(busDirectory().c_str(), row.mode), 0);
        EXPECT_FALSE(platform::notify::post(row.name));
        EXPECT_EQ(platform::notify::observe(row.name, Queue::global(), [] { }), nullptr);
    }
}

// The bus's folder is found once and then used through what was checked: the
// bootstrap folder renamed away and another put at its name meanwhile never
// gets the socket a process joins with.
TEST(NotifyBus, ASwapOfTheBootstrapFolderAfterItWasOpenedDoesNotRedirectTheSocket)
{
    RemoteTestSupport::Directory directory;
    const std::string bootstrap = directory.path();
    // The lookup comes before the rename, so it settles on the original folder, while the join
    // below happens after the swap.
    const std::string bus = platform::notify::detail::userDirectory(".notify");
    ASSERT_FALSE(bus.empty());
    ASSERT_EQ(rename(bootstrap.c_str(), (bootstrap + ".moved").c_str()), 0);
    ASSERT_EQ(mkdir(bootstrap.c_str(), 0700), 0);
    // The replacement has the same layout and modes as the original, so a join that went by the
    // name again would find a usable folder there.
    ASSERT_EQ(mkdir((bootstrap + "/.notify").c_str(), 0700), 0);
    auto sockets = [](const std::string& folder) {
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            count += entry.path().extension() == ".sock";
        return count;
    };
    {
        platform::notify::detail::Inbox inbox("NotifyBusTests.swap", 64, [](std::span<const uint8_t>, const auto&) { });
        ASSERT_TRUE(inbox.join(bus));
        // Both folders are counted, so a socket missing altogether is told apart from one made in
        // the wrong place.
        EXPECT_EQ(sockets(bootstrap + ".moved/.notify"), 1u);
        EXPECT_EQ(sockets(bootstrap + "/.notify"), 0u) << "the socket went into the folder swapped in";
    }
    // The replacement must go first, since a directory can't be renamed onto one that isn't empty.
    // The original then returns to the path the scratch directory was made with.
    std::filesystem::remove_all(bootstrap);
    ASSERT_EQ(rename((bootstrap + ".moved").c_str(), bootstrap.c_str()), 0);
}
