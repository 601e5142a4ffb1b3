// ExecutableTests: the orbaudiod program: its options, readiness, and a clean end on SIGTERM.
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <string>

using namespace platform::mach;
using namespace std::chrono_literals;

namespace {

constexpr Timeout kPatience = std::chrono::nanoseconds(5s);

// The daemon's version text through 4600 and 4800, as a client gets it.
std::string checkInVersion(const std::string& name)
{
    PortName bootstrap = MACH_PORT_NULL;
    if (bootstrapLookUp(name, &bootstrap) != BOOTSTRAP_SUCCESS)
        return "(no bootstrap)";
    alignas(8) uint8_t request[56] = {};
    const char identifier[] = "";
    uint32_t words[] = {0x80001513, 56, bootstrap, threadReplyPort(), 0, 4600, 1};
    std::memcpy(request, words, sizeof words);
    uint64_t address = reinterpret_cast<uintptr_t>(identifier);
    std::memcpy(request + 28, &address, 8);
    uint32_t flags = 0x01000100, count = 1;
    std::memcpy(request + 36, &flags, 4);
    std::memcpy(request + 40, &count, 4);
    std::memcpy(request + 52, &count, 4);
    alignas(8) uint8_t reply[128] = {};
    if (send(reinterpret_cast<MessageHeader*>(request), kPatience) != MACH_MSG_SUCCESS
        || receive(reinterpret_cast<MessageHeader*>(reply), sizeof reply, threadReplyPort(), kPatience)
            != MACH_MSG_SUCCESS)
        return "(no server port)";
    PortName server;
    std::memcpy(&server, reply + 28, 4);

    uint32_t checkIn[] = {0x1513, 24, server, threadReplyPort(), 0, 4800};
    std::memcpy(request, checkIn, sizeof checkIn);
    if (send(reinterpret_cast<MessageHeader*>(request), kPatience) != MACH_MSG_SUCCESS
        || receive(reinterpret_cast<MessageHeader*>(reply), sizeof reply, threadReplyPort(), kPatience)
            != MACH_MSG_SUCCESS)
        return "(no check-in)";
    uint64_t data;
    uint32_t size;
    std::memcpy(&data, reply + 28, 8);
    std::memcpy(&size, reply + 40, 4);
    std::string version(reinterpret_cast<const char*>(data), size);
    (void)vmDeallocate(reinterpret_cast<void*>(data), size);
    (void)deallocate(server);
    (void)deallocate(bootstrap);
    return version;
}

} // namespace

TEST(OrbaudiodExecutable, ServesItsNameUntilTerminated)
{
    RemoteTestSupport::Directory directory;
    RemoteTestSupport::Peer daemon(ORBAUDIOD_EXECUTABLE,
        {"--version-string", "12.5.0d1", "--bootstrap-name", "test.orbaudiod", "--ready-fd",
            std::to_string(RemoteTestSupport::kReadyFd)},
        {});
    ASSERT_TRUE(daemon.ready());
    EXPECT_EQ(checkInVersion("test.orbaudiod"), std::string("12.5.0d1", 9));

    ASSERT_EQ(kill(daemon.pid(), SIGTERM), 0);
    EXPECT_EQ(daemon.wait(), 0) << "SIGTERM ends it cleanly";
    PortName port = MACH_PORT_NULL;
    EXPECT_EQ(bootstrapLookUp("test.orbaudiod", &port), BOOTSTRAP_UNKNOWN_SERVICE);
}

TEST(OrbaudiodExecutable, RefusesUnknownOptionsAndATakenName)
{
    RemoteTestSupport::Directory directory;
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        int status;
    };
    PortName taken = MACH_PORT_NULL;
    ASSERT_EQ(bootstrapCheckIn("test.taken", &taken), BOOTSTRAP_SUCCESS);
    const Row rows[] = {
        {"unknown option", {"--fast"}, 2},
        {"option without its value", {"--version-string"}, 2},
        {"name served by another process", {"--bootstrap-name", "test.taken"}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RemoteTestSupport::Peer daemon(ORBAUDIOD_EXECUTABLE, row.arguments, {});
        EXPECT_EQ(daemon.wait(), row.status);
    }
}
