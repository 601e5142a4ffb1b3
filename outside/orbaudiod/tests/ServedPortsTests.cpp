// ServedPortsTests: a side channel's serving thread starts with its first port and ends with stop().
#include "ServedPorts.h"

#include "platform/Mach/Mach.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

using namespace platform::mach;
using namespace std::chrono_literals;

namespace {

// Linux keeps at most 15 characters of a thread's name in comm; these 11 read back whole, so the
// comparison below can match exactly.
constexpr const char* kThreadName = "served-test";

// The process's threads that carry the serving thread's name.
int servingThreads()
{
    int count = 0;
    // One entry for each live thread. A thread that ends before its comm is opened leaves the name
    // empty, which counts as no match.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == kThreadName;
    }
    return count;
}

// Sends a bare header. COPY_SEND uses a send right the caller already holds on the port, so one
// must have been inserted first.
void sendTo(PortName port, MessageId id)
{
    MessageHeader header;
    header.bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, 0);
    header.size = sizeof header;
    header.remotePort = port;
    header.id = id;
    ASSERT_EQ(send(&header, kNoWait), KERN_SUCCESS);
}

} // namespace

TEST(ServedPorts, TheThreadStartsWithTheFirstPortServedAndNeverAfterStop)
{
    struct Row {
        const char* name;
        bool serveBeforeStop;
        bool serveAfterStop;
        // Counted just before stop(), so the last row expects 0 although it serves a port
        // afterwards.
        int threadsWhileServing;
    };
    const Row rows[] = {
        {"no port served: no thread", false, false, 0},
        {"a port served: one thread, which hands its messages on", true, false, 1},
        {"a port served only after stop: no thread", false, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared outside the block because the handler refers to it from the serving thread: it
        // has to outlive the ports object.
        std::promise<MessageId> handled;
        std::atomic<bool> once {false};
        PortName port = MACH_PORT_NULL;
        {
            orbaudiod::ServedPorts ports(kThreadName, [&](std::span<uint8_t> message) {
                MessageHeader header;
                std::memcpy(&header, message.data(), sizeof header);
                // A second set_value would throw, so only the first message fulfils the promise.
                if (!once.exchange(true))
                    handled.set_value(header.id);
            });
            EXPECT_EQ(servingThreads(), 0);
            auto opened = ports.open();
            ASSERT_TRUE(opened);
            port = *opened;
            ASSERT_EQ(insertRight(port, port, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
            if (row.serveBeforeStop) {
                ports.serve(port);
                sendTo(port, 4242);
                auto id = handled.get_future();
                // Bounded, so a message that is never handed on fails the row instead of hanging
                // it.
                ASSERT_EQ(id.wait_for(20s), std::future_status::ready);
                EXPECT_EQ(id.get(), 4242);
            }
            // Where a port is served, the handled message already proves the thread runs, so this
            // count does not race its start.
            EXPECT_EQ(servingThreads(), row.threadsWhileServing);
            ports.stop();
            if (row.serveAfterStop)
                ports.serve(port);
            // Read without waiting: the thread has to be gone once stop() returns, and a later
            // serve() must not bring one back.
            EXPECT_EQ(servingThreads(), 0);
        }
        (void)deallocate(port);
        (void)modRefs(port, Right::Receive, -1);
    }
}
