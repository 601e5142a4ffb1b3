// KSAudiodCallTests: a call takes the reply to its own request, through real ports.
#include "KSAudiodCall.h"

#include "platform/Mach/Mach.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>

using namespace platform::mach;
using namespace std::chrono_literals;

namespace {

constexpr Timeout kPatience = std::chrono::nanoseconds(5s);
constexpr int32_t kRoutine = 1010;

struct Server {
    PortName port = MACH_PORT_NULL;
    Server()
    {
        EXPECT_EQ(allocate(Right::Receive, &port), KERN_SUCCESS);
        EXPECT_EQ(insertRight(port, port, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
    }
    ~Server()
    {
        (void)deallocate(port);
        (void)modRefs(port, Right::Receive, -1);
    }

    // Takes one request and returns its header (the reply right in remotePort).
    KSMessageHeader takeRequest() const
    {
        alignas(8) uint8_t bytes[128] = {};
        auto* header = reinterpret_cast<MessageHeader*>(bytes);
        EXPECT_EQ(receive(header, sizeof bytes, port, kPatience), MACH_MSG_SUCCESS);
        KSMessageHeader request;
        std::memcpy(&request, bytes, sizeof request);
        return request;
    }

    // Answers the next request with `code` from a thread of its own.
    std::future<KernReturn> answerNext(int32_t code) const
    {
        return std::async(std::launch::async, [this, code] {
            KSReplyP0 reply = KSAudiodStatusReply(takeRequest(), code);
            return send(&reply.header, kPatience);
        });
    }
};

int32_t call(const Server& server, const KSAudiodCallOptions& options = KSAudiodCallOptions::current())
{
    KSMessageHeader request = KSAudiodRequestHeader(sizeof(KSMessageHeader), server.port, 0, kRoutine, false);
    KSReplyValues values;
    return KSAudiodCall(request, KSReplyLayout::Status, values, options);
}

uint32_t queued(PortName port)
{
    PortStatus status;
    EXPECT_EQ(getStatus(port, &status), KERN_SUCCESS);
    return status.messageCount;
}

} // namespace

// Another exchange of this thread that gave up waiting may leave its answer on
// the thread's shared reply port, even one that looks like this routine's reply.
TEST(KSAudiodCall, TakesItsOwnReplyPastAnswersLeftOnTheThreadsReplyPort)
{
    struct Row {
        const char* name;
        int32_t id;
    };
    const Row rows[] = {
        {"a late reply of the same routine", kRoutine + 100},
        {"a late reply of another routine", kRoutine + 101},
        {"a reply right destroyed unused", kKSSendOnceNotificationID},
    };
    Server server;
    PortName threadPort = threadReplyPort();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KSReplyP0 stray;
        stray.header.bits = machMsghBits(MACH_MSG_TYPE_MAKE_SEND_ONCE, 0);
        stray.header.size = sizeof stray;
        stray.header.remotePort = threadPort;
        stray.header.id = row.id;
        ASSERT_EQ(send(&stray.header, kNoWait), MACH_MSG_SUCCESS);

        auto answered = server.answerNext(0x10000003);
        EXPECT_EQ(call(server), 0x10000003);
        EXPECT_EQ(answered.get(), MACH_MSG_SUCCESS);

        // The stray is left for its own exchange; this test is that exchange.
        EXPECT_EQ(queued(threadPort), 1u);
        alignas(8) uint8_t bytes[128];
        EXPECT_EQ(receive(reinterpret_cast<MessageHeader*>(bytes), sizeof bytes, threadPort, kNoWait),
            MACH_MSG_SUCCESS);
    }
}

// A call that stopped waiting must leave its late reply nowhere a later call of
// the thread looks, whichever way its time-out was given.
TEST(KSAudiodCall, AReplyAfterTheTimeOutIsNeverTakenByTheNextCall)
{
    struct Row {
        const char* name;
        KSAudiodCallOptions options;
    };
    KSAudiodCallOptions timeOutOnly;
    timeOutOnly.receiveTimeout = kNoWait;
    KSAudiodCallOptions ownPort = timeOutOnly;
    ownPort.ownReplyPort = true;
    const Row rows[] = {
        {"a time-out alone", timeOutOnly},
        {"a time-out on a port of the call's own", ownPort},
    };
    Server server;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(call(server, row.options), MACH_RCV_TIMED_OUT);
        KSReplyP0 late = KSAudiodStatusReply(server.takeRequest(), 0);
        EXPECT_EQ(send(&late.header, kNoWait), MACH_SEND_INVALID_DEST) << "the late reply found a port";
        if (isValidName(late.header.remotePort))
            (void)deallocate(late.header.remotePort);

        auto answered = server.answerNext(0x10000004);
        EXPECT_EQ(call(server), 0x10000004);
        EXPECT_EQ(answered.get(), MACH_MSG_SUCCESS);
    }
}
