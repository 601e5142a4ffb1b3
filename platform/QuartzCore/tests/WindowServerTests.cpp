// WindowServerTests: context ids, routing by event mask, surfaces by restriction, key focus with deferrals, and the
// window manager's deferral port, against the window server of this process.
#include "platform/Mach/Mach.h"
#include "platform/QuartzCore/Context.h"
#include "platform/QuartzCore/FenceSupport.h"
#include "platform/QuartzCore/Surface.h"
#include "platform/QuartzCore/SurfaceDirectory.h"
#include "platform/QuartzCore/WindowServer.h"

#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

using namespace platform::quartz;

// Runs the window server's calls inside the test process, which is at once the owner of the
// contexts, the server and the receiver, so ::getpid() is the expected target of a delivery. A
// Context supplies an id and holds the event mask and host restriction; WindowServer and
// SurfaceDirectory combine these with the window, pid or user given to decide where an event or a
// surface goes. Key focus and deferrals are state of the whole process, so the test for them
// resets it before and after. Refusals show as pid 0, token 0 or an empty result.
TEST(WindowServer, ContextIdsAreNeverReusedAndAContextGoesWithItsObject)
{
    std::set<uint32_t> seen;
    uint32_t last = 0;
    for (int round = 0; round < 3; ++round) {
        // Destroyed at the end of each round, so its id would be free to come back in the next
        // one.
        auto context = Context::create();
        ASSERT_NE(context->contextId(), 0u);
        EXPECT_TRUE(seen.insert(context->contextId()).second) << "an id came back";
        // Ids must rise and not just differ, which rules out reuse without remembering old ones.
        EXPECT_GT(context->contextId(), last);
        last = context->contextId();
        ASSERT_TRUE(WindowServer::context(last));
        EXPECT_EQ(WindowServer::context(last)->owner, ::getpid());
    }
    EXPECT_FALSE(WindowServer::context(last)) << "the context went with its object";
    EXPECT_FALSE(WindowServer::context(0));
}

TEST(WindowServer, AnEventForAContextGoesToItsWindowOnlyWhenItsMaskHasTheType)
{
    auto context = Context::create();
    const uint32_t id = context->contextId();
    const std::vector<uint8_t> event {1, 2, 3};
    // A pid of 0 in the last column means that the event is delivered to nobody.
    struct Row { const char* name; uint64_t mask; uint32_t window; uint32_t contextId; uint32_t type; pid_t to; };
    // A type is looked up as the bit 1 << type, so type 1 needs the mask 2. The 64-bit mask covers
    // types 0 to 63; a shift by 64 is undefined in C++, so that type must be turned away before
    // the mask is tested, even with all bits set.
    const Row rows[] = {
        {"mask has the type", 1u << 1, 9, id, 1, ::getpid()},
        {"mask lacks the type", 1u << 2, 9, id, 1, 0},
        {"no window takes it", 1u << 1, 0, id, 1, 0},
        {"an unknown context", 1u << 1, 9, id + 1000, 1, 0},
        {"a type past the mask", ~uint64_t(0), 9, id, 64, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        context->setEventMask(row.mask);
        // Window 0 stands for no window, and then a matching mask is not enough.
        WindowServer::setContextWindow(id, row.window);
        const auto delivery = WindowServer::routeContextEvent(row.contextId, row.type, event);
        EXPECT_EQ(delivery.pid, row.to);
        EXPECT_EQ(delivery.windowNumber, row.to ? row.window : 0u);
    }
    // The last row set all bits, and the server's record follows the context's setter.
    EXPECT_EQ(WindowServer::context(id)->eventMask, ~uint64_t(0)) << "the mask the owner set last";
}

TEST(WindowServer, ASurfaceIsHandedOnlyToItsUserAndOnceRestrictedOnlyToThatHost)
{
    auto context = Context::create();
    auto writer = SurfaceWriter::create(context->contextId(), 8, 8);
    ASSERT_TRUE(writer);
    SurfaceDirectory::publish(context->contextId(), (*writer)->fd());
    const uid_t me = ::geteuid();
    const pid_t self = ::getpid();
    struct Row { const char* name; std::optional<pid_t> restriction; pid_t pid; uid_t uid; bool handed; };
    // self + 1 serves only as a pid that differs from this process; the lookup compares the number
    // it is given.
    const Row rows[] = {
        {"unrestricted, this user", std::nullopt, self + 1, me, true},
        {"another user", std::nullopt, self, me + 1, false},
        {"restricted to the asker", self + 1, self + 1, me, true},
        {"restricted to another host", self + 1, self, me, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        context->setRestrictedHostProcessId(row.restriction);
        auto fd = SurfaceDirectory::lookUp(context->contextId(), row.pid, row.uid);
        EXPECT_EQ(bool(fd), row.handed);
        if (fd)
            ::close(*fd);
    }
    // The last row leaves the surface restricted to self + 1, so that is lifted before it is asked
    // for without a pid.
    context->setRestrictedHostProcessId(std::nullopt);
    auto fd = WindowServer::lookUpSurface(context->contextId());
    ASSERT_TRUE(fd) << fd.error().message;
    ::close(*fd);
    WindowServer::withdrawSurface(context->contextId());
    EXPECT_FALSE(WindowServer::lookUpSurface(context->contextId())) << "withdrawn";
}

TEST(WindowServer, KeysGoWhereKeyFocusIsUnlessItsOwnerDefersThem)
{
    // Focus or deferrals left by an earlier test would change where the first key goes.
    WindowServer::resetForTesting();
    const std::vector<uint8_t> key {7};
    const pid_t self = ::getpid();
    EXPECT_EQ(WindowServer::keyFocusOwner(), self) << "the serving process is in front";
    EXPECT_EQ(WindowServer::routeKeyEvent(key).pid, self);
    EXPECT_EQ(WindowServer::routeKeyEvent(key).windowNumber, 0u) << "its key window";

    // A refused deferral returns 0, which is why a real token must be nonzero.
    EXPECT_EQ(WindowServer::deferKeys(self + 100000, 4), 0u) << "a process the window server does not know";
    EXPECT_EQ(WindowServer::deferKeys(self, 0), 0u) << "no window";
    const uint64_t first = WindowServer::deferKeys(self, 4);
    const uint64_t second = WindowServer::deferKeys(self, 5);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(WindowServer::routeKeyEvent(key).windowNumber, 5u) << "the newest deferral wins";
    // Taking away the newest deferral uncovers the one below it: window 5 gives way to 4, and then
    // to 0, the key window.
    WindowServer::invalidateDeferral(second);
    EXPECT_EQ(WindowServer::routeKeyEvent(key).windowNumber, 4u);
    WindowServer::invalidateDeferral(first);
    EXPECT_EQ(WindowServer::routeKeyEvent(key).windowNumber, 0u);

    // Release returns 1 when no focus was taken, and 0 once it undoes a steal.
    EXPECT_EQ(WindowServer::releaseKeyFocus(), 1) << "nothing to give back";
    EXPECT_EQ(WindowServer::stealKeyFocus(128), 0);
    // The process that takes the focus is the one already in front, so the owner stays the same.
    EXPECT_EQ(WindowServer::keyFocusOwner(), self);
    EXPECT_EQ(WindowServer::releaseKeyFocus(), 0);
    // The round brackets make a vector of that many zero bytes, one more than the bound; braces
    // would make a single element.
    EXPECT_EQ(WindowServer::routeKeyEvent(std::vector<uint8_t>(WindowServer::kMaxEventSize + 1)).pid, 0)
        << "an event past the bound goes nowhere";
    WindowServer::resetForTesting();
}

TEST(WindowServer, EachCopyOfTheWindowManagersDeferralPortIsOneSendReference)
{
    const platform::mach::PortName first = FenceSupport::copyDeferWindowManagerPort();
    ASSERT_TRUE(platform::mach::isValidName(first));
    // Taken after the first copy, as a baseline, since the process may hold other references to
    // this port.
    uint32_t held = 0;
    ASSERT_EQ(platform::mach::getRefs(first, platform::mach::Right::Send, &held), platform::mach::KERN_SUCCESS);
    const platform::mach::PortName second = FenceSupport::copyDeferWindowManagerPort();
    // A task holds its send rights to one port under one name, so a second copy raises the count
    // and makes no new name. Each copy therefore has to be given back separately, as is done
    // below.
    EXPECT_EQ(second, first);
    uint32_t more = 0;
    ASSERT_EQ(platform::mach::getRefs(first, platform::mach::Right::Send, &more), platform::mach::KERN_SUCCESS);
    EXPECT_EQ(more, held + 1);
    (void)platform::mach::modRefs(second, platform::mach::Right::Send, -1);
    (void)platform::mach::modRefs(first, platform::mach::Right::Send, -1);
    FenceSupport::setAvailable(false);
    EXPECT_EQ(FenceSupport::copyDeferWindowManagerPort(), platform::mach::MACH_PORT_NULL);
    // The switch applies to the whole process, so it is turned on again for later tests.
    FenceSupport::setAvailable(true);
}

TEST(WindowServer, AMessageIsItsFixedPartAndBoundedEventBytes)
{
    struct Row { const char* name; size_t size; bool decoded; size_t payload; };
    // The payload is whatever follows the fixed part, so its length is the size minus
    // sizeof(WindowServerMessage). The rows sit on both sides of the two limits: one byte too
    // short and just enough, the largest event and one byte more.
    const Row rows[] = {
        {"shorter than the fixed part", sizeof(WindowServerMessage) - 1, false, 0},
        {"the fixed part alone", sizeof(WindowServerMessage), true, 0},
        {"with an event", sizeof(WindowServerMessage) + 10, true, 10},
        {"an event at the bound", sizeof(WindowServerMessage) + WindowServer::kMaxEventSize, true,
            WindowServer::kMaxEventSize},
        {"an event past the bound", sizeof(WindowServerMessage) + WindowServer::kMaxEventSize + 1, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The same filler in all rows, so the size alone decides whether a message decodes.
        std::vector<uint8_t> bytes(row.size, 0x5A);
        auto decoded = decodeWindowServerMessage(bytes);
        ASSERT_EQ(decoded.has_value(), row.decoded);
        if (decoded) {
            EXPECT_EQ(decoded->second.size(), row.payload);
        }
    }
}
