// MachTests: rights, queue limits, messages, port sets and notifications of the port space, and what a dropped message gives back.
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/MachError.h"
#include "platform/Mach/MessageLayout.h"
#include "platform/Mach/ReceivedMessage.h"
#include "platform/Mach/detail/LocalPort.h"
#include "platform/Mach/detail/PortSetObject.h"
#include "platform/Mach/detail/PortSpace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory_resource>
#include <string>
#include <thread>
#include <vector>

using namespace platform::mach;

namespace {

// Exercises the port space through its calls: a test makes a receive right, usually with a send
// right under the same name, sends a bare header or a message with descriptors, receives it into a
// buffer, and then reads reference counts, types and port status to see where each right ended up.
// The process has one shared space, so a right that a test does not drop stays for the tests after
// it. The send and receive helpers do not wait unless told to, so a full or empty queue shows as a
// timeout status instead of a hanging test.
PortName makeReceive(bool withSend = true)
{
    PortName name = MACH_PORT_NULL;
    EXPECT_EQ(allocate(Right::Receive, &name), KERN_SUCCESS);
    if (withSend) {
        EXPECT_EQ(insertRight(name, name, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
    }
    return name;
}

// A name that exists but lacks the right reads as zero with success, which lets a test ask for 0
// after the last send reference has gone. Any other status fails the calling test.
uint32_t refs(PortName name, Right right)
{
    uint32_t count = 0;
    EXPECT_EQ(getRefs(name, right, &count), KERN_SUCCESS);
    return count;
}

// The destination's disposition says which right the message uses up, copies or makes to get
// there; the reply's does the same for the port in localPort. With the defaults the message offers
// no reply port.
KernReturn sendEmpty(PortName to, Disposition disposition, MessageId id = 0, Timeout timeout = kNoWait,
    PortName reply = MACH_PORT_NULL, Disposition replyDisposition = 0)
{
    MessageHeader header;
    header.bits = machMsghBits(disposition, replyDisposition);
    header.size = sizeof header;
    header.remotePort = to;
    header.localPort = reply;
    header.id = id;
    return send(&header, timeout);
}

// A buffer big enough for every message these tests send.
struct Buffer {
    // Aligned for the header, which is used in place through a cast. The room beyond the message
    // is needed too, as receive puts a trailer behind it.
    alignas(8) std::byte bytes[512] = {};
    MessageHeader* header() { return reinterpret_cast<MessageHeader*>(bytes); }
    template<typename T>
    T at(size_t offset) const
    {
        // Copied out instead of cast, because a value may lie where its type's alignment does not
        // fit, and a cast would also break the aliasing rules.
        T value;
        std::memcpy(&value, bytes + offset, sizeof value);
        return value;
    }
};

// The whole buffer is offered, so a message is not refused for its size here; an empty queue
// answers MACH_RCV_TIMED_OUT at once unless a longer timeout is passed.
KernReturn receiveInto(Buffer& buffer, PortName name, Timeout timeout = kNoWait)
{
    return receive(buffer.header(), sizeof buffer.bytes, name, timeout);
}

// A complex message to `to` that carries one port right.
struct PortMessage {
    // The parts lie without padding, 24 + 4 + 12 = 40 bytes, so the struct can be sent as it
    // stands, and offsetof finds the same descriptor in the received bytes.
    MessageHeader header;
    MessageBody body;
    PortDescriptor port;
};

PortMessage portMessage(PortName to, Disposition toDisposition, PortName carried, Disposition carriedDisposition)
{
    PortMessage message;
    // The complex bit is what makes the bytes behind the header count as descriptors; without it
    // they would be plain data and no right would travel.
    message.header.bits = machMsghBits(toDisposition, 0) | MACH_MSGH_BITS_COMPLEX;
    message.header.size = sizeof message;
    message.header.remotePort = to;
    message.body.descriptorCount = 1;
    message.port.name = carried;
    message.port.disposition = static_cast<uint8_t>(carriedDisposition);
    return message;
}

} // namespace

// The rows run in order on one port. The first four are refused and must leave both send
// references in place; the last takes one away, 2 - 1 = 1.
TEST(Mach, RightsCountUserReferencesPerName)
{
    PortName port = makeReceive();
    EXPECT_EQ(refs(port, Right::Receive), 1u);
    EXPECT_EQ(refs(port, Right::Send), 1u);
    ASSERT_EQ(insertRight(port, port, MACH_MSG_TYPE_COPY_SEND), KERN_SUCCESS);
    EXPECT_EQ(refs(port, Right::Send), 2u);
    uint32_t type = 0;
    ASSERT_EQ(typeOf(port, &type), KERN_SUCCESS);
    EXPECT_EQ(type, MACH_PORT_TYPE_RECEIVE | MACH_PORT_TYPE_SEND);

    struct Row {
        const char* name;
        Right right;
        int32_t delta;
        KernReturn expected;
        uint32_t sendAfter;
    };
    const Row rows[] = {
        {"receive rights go only down by one", Right::Receive, -2, KERN_INVALID_VALUE, 2},
        {"send references below zero", Right::Send, -3, KERN_INVALID_VALUE, 2},
        {"a right the name lacks", Right::SendOnce, -1, KERN_INVALID_RIGHT, 2},
        {"dead-name references the name lacks", Right::DeadName, 1, KERN_INVALID_RIGHT, 2},
        {"one send reference less", Right::Send, -1, KERN_SUCCESS, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(modRefs(port, row.right, row.delta), row.expected);
        EXPECT_EQ(refs(port, Right::Send), row.sendAfter);
    }
    // Drops the last send reference. The receive right keeps the name alive, so the count can
    // still be read as 0, and a second deallocate finds nothing it may drop.
    EXPECT_EQ(deallocate(port), KERN_SUCCESS);
    EXPECT_EQ(refs(port, Right::Send), 0u);
    EXPECT_EQ(deallocate(port), KERN_INVALID_RIGHT) << "a bare receive right is not deallocated";
    EXPECT_EQ(modRefs(port, Right::Receive, -1), KERN_SUCCESS);
    EXPECT_EQ(typeOf(port, &type), KERN_INVALID_NAME) << "the name is gone with its last right";
}

// A process that makes a right for every message runs through the names in hours: once they wrap around, a name
// still held is never given to a new right (taking it deadlocked the space as it replaced the held right).
TEST(Mach, NamesThatWrapAroundSkipTheNamesStillHeld)
{
    struct Row {
        const char* name;
        Right right;
    };
    const Row rows[] = {{"a receive right", Right::Receive}, {"a port set", Right::PortSet}, {"a dead name", Right::DeadName}};
    std::vector<PortName> held;
    // One held name of each kind, since each is a different sort of entry that a new name could
    // run into.
    for (const Row& row : rows) {
        PortName name = MACH_PORT_NULL;
        ASSERT_EQ(allocate(row.right, &name), KERN_SUCCESS) << row.name;
        held.push_back(name);
    }
    // Names step by 0x100, so 2^24 of them go once round the whole space: start a few short of the end, and go
    // on past the held names after the wrap.
    constexpr PortName lastBeforeWrap = 0xFFFFFF03;
    // This moves the counter of the shared space, so tests that run later get names from after the
    // wrap as well.
    detail::PortSpace::shared().setLastNameForTesting(lastBeforeWrap - 8 * 0x100);
    const PortName highestHeld = *std::max_element(held.begin(), held.end());
    bool wrapped = false;
    // Eight steps reach the end, highestHeld >> 8 steps climb back to the highest held name, and
    // 16 more go past it. With a highest held name of 0x1203 that is 8 + 18 + 16 = 42 rounds.
    for (uint32_t made = 0; made < 8 + (highestHeld >> 8) + 16; ++made) {
        PortName name = MACH_PORT_NULL;
        ASSERT_EQ(allocate(Right::Receive, &name), KERN_SUCCESS);
        // The run starts near the top of the range, so a name below the highest held one can only
        // come after the wrap.
        wrapped = wrapped || name < highestHeld;
        if (std::find(held.begin(), held.end(), name) != held.end())
            FAIL() << "a held name was given again: " << name;
        // Given back at once, so the loop adds no held names of its own.
        ASSERT_EQ(modRefs(name, Right::Receive, -1), KERN_SUCCESS);
    }
    EXPECT_TRUE(wrapped) << "the names never went round";
    for (size_t index = 0; index < std::size(rows); ++index) {
        SCOPED_TRACE(rows[index].name);
        uint32_t type = 0;
        EXPECT_EQ(typeOf(held[index], &type), KERN_SUCCESS) << "the held right is still there";
    }
    (void)modRefs(held[0], Right::Receive, -1);
    (void)modRefs(held[1], Right::PortSet, -1);
    (void)modRefs(held[2], Right::DeadName, -1);
}

// With a limit of 1 the port works like a flag: one waiting message stands for any number of
// wake-ups. Message 2 is refused, not put off, so the receive gets id 1 and the next one finds the
// queue empty.
TEST(Mach, QueueLimitOfOneCoalescesWakeUps)
{
    PortName port = makeReceive();
    ASSERT_EQ(setQueueLimit(port, 1), KERN_SUCCESS);
    EXPECT_EQ(sendEmpty(port, MACH_MSG_TYPE_COPY_SEND, 1), MACH_MSG_SUCCESS);
    EXPECT_EQ(sendEmpty(port, MACH_MSG_TYPE_COPY_SEND, 2), MACH_SEND_TIMED_OUT);
    PortStatus status;
    ASSERT_EQ(getStatus(port, &status), KERN_SUCCESS);
    EXPECT_EQ(status.messageCount, 1u);
    EXPECT_EQ(status.queueLimit, 1u);

    Buffer buffer;
    ASSERT_EQ(receiveInto(buffer, port), MACH_MSG_SUCCESS);
    EXPECT_EQ(buffer.header()->id, 1);
    EXPECT_EQ(receiveInto(buffer, port), MACH_RCV_TIMED_OUT);
    EXPECT_EQ(sendEmpty(port, MACH_MSG_TYPE_COPY_SEND, 3), MACH_MSG_SUCCESS) << "room again once received";

    struct Row {
        const char* name;
        uint32_t limit;
        KernReturn expected;
    };
    // Message 3 is still queued while the limits are tried, and the refused values come before the
    // accepted one.
    const Row rows[] = {
        {"zero", 0, KERN_INVALID_VALUE},
        {"above the maximum", MACH_PORT_QLIMIT_MAX + 1, KERN_INVALID_VALUE},
        {"the maximum", MACH_PORT_QLIMIT_MAX, KERN_SUCCESS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(setQueueLimit(port, row.limit), row.expected);
    }
}

// The queue fills and drains in uneven steps, so it wraps around and grows
// while messages wait in it; they still leave in the order they came, and
// those left when the port dies go with it, carried rights included.
TEST(Mach, MessagesLeaveInArrivalOrderHoweverTheQueueFillsAndDrains)
{
    PortName port = makeReceive();
    ASSERT_EQ(setQueueLimit(port, MACH_PORT_QLIMIT_MAX), KERN_SUCCESS);
    // Made without a send right, so that the send rights counted on it later are those the
    // messages brought.
    PortName carried = makeReceive(false);
    struct Step {
        int sends;
        int receives;
    };
    // In all 40 messages are sent and 23 received, so 17 stay behind. The most waiting at once is
    // 19, in the sixth step (2 left over and 17 sent), and the raised limit has to leave room for
    // that.
    const Step steps[] = {{3, 2}, {3, 3}, {5, 1}, {9, 4}, {2, 10}, {17, 3}, {1, 0}};
    MessageId nextSent = 0;
    MessageId nextReceived = 0;
    Buffer buffer;
    for (const Step& step : steps) {
        for (int index = 0; index < step.sends; ++index) {
            // Every other one carries a send right, which the queue must keep and then release.
            if (nextSent % 2) {
                PortMessage message = portMessage(port, MACH_MSG_TYPE_COPY_SEND, carried, MACH_MSG_TYPE_MAKE_SEND);
                message.header.id = nextSent++;
                ASSERT_EQ(send(&message.header), MACH_MSG_SUCCESS);
            } else {
                ASSERT_EQ(sendEmpty(port, MACH_MSG_TYPE_COPY_SEND, nextSent++), MACH_MSG_SUCCESS);
            }
        }
        for (int index = 0; index < step.receives; ++index) {
            ASSERT_EQ(receiveInto(buffer, port), MACH_MSG_SUCCESS);
            EXPECT_EQ(buffer.header()->id, nextReceived++);
            if (buffer.header()->bits & MACH_MSGH_BITS_COMPLEX) {
                // The received right now belongs to the test. Dropping it leaves only the rights
                // inside queued messages to be counted after the loop.
                EXPECT_EQ(deallocate(buffer.at<PortDescriptor>(offsetof(PortMessage, port)).name), KERN_SUCCESS);
            }
        }
    }
    PortStatus status;
    ASSERT_EQ(getStatus(port, &status), KERN_SUCCESS);
    EXPECT_EQ(status.messageCount, uint32_t(nextSent - nextReceived));
    ASSERT_EQ(getStatus(carried, &status), KERN_SUCCESS);
    // Ids 23 to 39 still wait, and the nine odd ones among them each hold a send right.
    EXPECT_GT(status.sendRights, 0u) << "the queued messages hold send rights";
    // Destroying the port has to destroy its queue too, or the rights in those messages would stay
    // counted on the carried port for good.
    EXPECT_EQ(modRefs(port, Right::Receive, -1), KERN_SUCCESS);
    ASSERT_EQ(getStatus(carried, &status), KERN_SUCCESS);
    EXPECT_EQ(status.sendRights, 0u) << "the dead port's messages released theirs";
    EXPECT_EQ(modRefs(carried, Right::Receive, -1), KERN_SUCCESS);
}

// A full round trip: the client has a send-once right made from its reply port, the server finds
// that right as the remote port of the request and uses it up to answer.
TEST(Mach, ReplyThroughAMadeSendOnceRight)
{
    PortName server = makeReceive();
    PortName reply = threadReplyPort();
    ASSERT_EQ(sendEmpty(server, MACH_MSG_TYPE_COPY_SEND, 500, kNoWait, reply, MACH_MSG_TYPE_MAKE_SEND_ONCE),
        MACH_MSG_SUCCESS);

    Buffer request;
    ASSERT_EQ(receiveInto(request, server), MACH_MSG_SUCCESS);
    MessageHeader header = *request.header();
    EXPECT_EQ(header.id, 500);
    // A received header is seen from the receiver's side: local is the port the message came to
    // and remote is where an answer goes, the reverse of what the sender filled in. The
    // dispositions change as well, from copy and make to the kind of right that arrived.
    EXPECT_EQ(header.localPort, server);
    EXPECT_EQ(machMsghBitsLocal(header.bits), MACH_MSG_TYPE_PORT_SEND);
    EXPECT_EQ(machMsghBitsRemote(header.bits), MACH_MSG_TYPE_PORT_SEND_ONCE);
    ASSERT_TRUE(isValidName(header.remotePort));
    EXPECT_NE(header.remotePort, reply) << "a send-once right has a name of its own";
    EXPECT_EQ(refs(header.remotePort, Right::SendOnce), 1u);
    // The trailer starts where the message ends and is not counted in header.size.
    EXPECT_EQ(request.at<MessageTrailer>(header.size).size, kMinimumTrailerSize);

    // Moving the right spends the only reference its name has, so the name disappears with the
    // send.
    ASSERT_EQ(sendEmpty(header.remotePort, MACH_MSG_TYPE_MOVE_SEND_ONCE, 600), MACH_MSG_SUCCESS);
    uint32_t type = 0;
    EXPECT_EQ(typeOf(header.remotePort, &type), KERN_INVALID_NAME) << "the send-once right was used";
    Buffer answer;
    ASSERT_EQ(receiveInto(answer, reply), MACH_MSG_SUCCESS);
    EXPECT_EQ(answer.header()->id, 600);
    EXPECT_EQ(machMsghBitsLocal(answer.header()->bits), MACH_MSG_TYPE_PORT_SEND_ONCE);
}

// One message fills the queue, and the send-once message is still taken, 1 + 1 = 2 waiting. A
// reply therefore does not fail because other messages got there first.
TEST(Mach, SendOnceRightsIgnoreTheQueueLimit)
{
    PortName port = makeReceive();
    ASSERT_EQ(setQueueLimit(port, 1), KERN_SUCCESS);
    ASSERT_EQ(sendEmpty(port, MACH_MSG_TYPE_COPY_SEND), MACH_MSG_SUCCESS);
    EXPECT_EQ(sendEmpty(port, MACH_MSG_TYPE_MAKE_SEND_ONCE), MACH_MSG_SUCCESS);
    PortStatus status;
    ASSERT_EQ(getStatus(port, &status), KERN_SUCCESS);
    EXPECT_EQ(status.messageCount, 2u);
}

TEST(Mach, DescriptorsMoveRightsAndMemory)
{
    PortName destination = makeReceive();
    PortName carried = makeReceive();
    // The second reference keeps a send right under the name while the other one travels, so the
    // count can be followed from 2 to 1 and back to 2.
    ASSERT_EQ(insertRight(carried, carried, MACH_MSG_TYPE_COPY_SEND), KERN_SUCCESS); // Two references.

    struct Message {
        MessageHeader header;
        MessageBody body;
        PortDescriptor port;
        OOLDescriptor memory;
    } message;
    // 24 + 4 + 12 + 16 = 56. Padding between the fields would put the second descriptor somewhere
    // other than directly behind the first, where the message format has it.
    static_assert(sizeof(Message) == 56);
    const std::string sent = "out of line, copied";
    std::string text = sent;
    message.header.bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, 0) | MACH_MSGH_BITS_COMPLEX;
    message.header.size = sizeof message;
    message.header.remotePort = destination;
    message.header.id = 7;
    message.body.descriptorCount = 2;
    message.port.name = carried;
    message.port.disposition = MACH_MSG_TYPE_MOVE_SEND;
    message.memory.address = reinterpret_cast<uintptr_t>(text.data());
    // The added one takes the terminating zero along, so the received bytes can be compared as a C
    // string.
    message.memory.size = uint32_t(text.size() + 1);
    ASSERT_EQ(send(&message.header), MACH_MSG_SUCCESS);
    EXPECT_EQ(refs(carried, Right::Send), 1u) << "one reference moved into the message";
    text.assign(text.size(), 'x'); // the message holds the bytes as they were sent

    Buffer buffer;
    ASSERT_EQ(receiveInto(buffer, destination), MACH_MSG_SUCCESS);
    EXPECT_EQ(refs(carried, Right::Send), 2u) << "received back under the same name";
    // The descriptors arrive at the offsets they were sent from, so the sending struct also serves
    // to find them in the buffer; the name, disposition and address in them are the receiver's.
    auto port = buffer.at<PortDescriptor>(offsetof(Message, port));
    EXPECT_EQ(port.name, carried);
    EXPECT_EQ(port.disposition, MACH_MSG_TYPE_PORT_SEND);
    auto memory = buffer.at<OOLDescriptor>(offsetof(Message, memory));
    ASSERT_EQ(memory.size, sent.size() + 1);
    ASSERT_NE(memory.address, 0u);
    EXPECT_NE(memory.address, reinterpret_cast<uintptr_t>(text.data())) << "a fresh mapping";
    EXPECT_EQ(reinterpret_cast<const char*>(memory.address), sent);
    // The mapping belongs to the receiver, who has to give it back with the size from the
    // descriptor.
    EXPECT_EQ(vmDeallocate(reinterpret_cast<void*>(memory.address), memory.size), KERN_SUCCESS);
}

// The first two rows are well formed and fail only for want of room, the last two because the
// right cannot be taken at all. Either way both counts under the name must be as they were.
TEST(Mach, FailedSendLeavesTheSendersRights)
{
    PortName destination = makeReceive();
    ASSERT_EQ(setQueueLimit(destination, 1), KERN_SUCCESS);
    ASSERT_EQ(sendEmpty(destination, MACH_MSG_TYPE_COPY_SEND), MACH_MSG_SUCCESS);
    PortName carried = makeReceive();
    // The zero disposition is overwritten by each row, and the same message is sent every time.
    PortMessage message = portMessage(destination, MACH_MSG_TYPE_COPY_SEND, carried, 0);

    struct Row {
        const char* name;
        Disposition disposition;
        KernReturn expected;
    };
    const Row rows[] = {
        {"moved send right, full queue", MACH_MSG_TYPE_MOVE_SEND, MACH_SEND_TIMED_OUT},
        {"moved receive right, full queue", MACH_MSG_TYPE_MOVE_RECEIVE, MACH_SEND_TIMED_OUT},
        {"a right the name lacks", MACH_MSG_TYPE_MOVE_SEND_ONCE, MACH_SEND_INVALID_RIGHT},
        {"no disposition", 0, MACH_SEND_INVALID_RIGHT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        message.port.disposition = static_cast<uint8_t>(row.disposition);
        EXPECT_EQ(send(&message.header, kNoWait), row.expected);
        EXPECT_EQ(refs(carried, Right::Send), 1u);
        EXPECT_EQ(refs(carried, Right::Receive), 1u);
    }
    // refs reads the references under the name, whereas sendRights is counted on the port and
    // includes rights inside messages. It would show a right that the name no longer accounts for.
    PortStatus status;
    ASSERT_EQ(getStatus(carried, &status), KERN_SUCCESS);
    EXPECT_EQ(status.sendRights, 1u) << "no send right left over in a message that was not sent";
}

// Moving the destination's right gives up the only send reference, so a failed send that did not
// restore it would cut the sender off from the port. The count goes 1 after the failure, then 0
// after the send that works.
TEST(Mach, FailedSimpleSendGivesAMovedDestinationBack)
{
    PortName destination = makeReceive();
    ASSERT_EQ(setQueueLimit(destination, 1), KERN_SUCCESS);
    ASSERT_EQ(sendEmpty(destination, MACH_MSG_TYPE_COPY_SEND, 1), MACH_MSG_SUCCESS);

    EXPECT_EQ(sendEmpty(destination, MACH_MSG_TYPE_MOVE_SEND, 2), MACH_SEND_TIMED_OUT);
    EXPECT_EQ(refs(destination, Right::Send), 1u) << "the moved right is back under its name";

    Buffer buffer;
    // Taking message 1 out makes room, so the same kind of send now goes through.
    ASSERT_EQ(receiveInto(buffer, destination), MACH_MSG_SUCCESS);
    EXPECT_EQ(sendEmpty(destination, MACH_MSG_TYPE_MOVE_SEND, 3), MACH_MSG_SUCCESS);
    EXPECT_EQ(refs(destination, Right::Send), 0u) << "a message that left took the right with it";
    ASSERT_EQ(receiveInto(buffer, destination), MACH_MSG_SUCCESS);
    EXPECT_EQ(buffer.header()->id, 3);
    // The message arrives although its sender has no send right left, and it still tells the kind
    // of right it came through.
    EXPECT_EQ(machMsghBitsLocal(buffer.header()->bits), MACH_MSG_TYPE_PORT_SEND);
}

TEST(Mach, SendRefusesBadHeadersAndDestinations)
{
    PortName port = makeReceive();
    PortName receiveOnly = makeReceive(false);
    PortName dead = MACH_PORT_NULL;
    ASSERT_EQ(allocate(Right::DeadName, &dead), KERN_SUCCESS);
    struct Row {
        const char* name;
        PortName to;
        Disposition disposition;
        uint32_t size;
        KernReturn expected;
    };
    // The last row is the counterpart of the fourth: the name lacks a send right in both, but a
    // receive right is enough to make one, so this send succeeds. Of the two bad sizes, 20 is
    // below the 24 bytes of a header, and 26 is above it but leaves a remainder of 2 when divided
    // by four.
    const Row rows[] = {
        {"null destination", MACH_PORT_NULL, MACH_MSG_TYPE_COPY_SEND, 24, MACH_SEND_INVALID_DEST},
        {"unknown name", 0x7777, MACH_MSG_TYPE_COPY_SEND, 24, MACH_SEND_INVALID_DEST},
        {"dead name", dead, MACH_MSG_TYPE_COPY_SEND, 24, MACH_SEND_INVALID_DEST},
        {"copy of a send right the name lacks", receiveOnly, MACH_MSG_TYPE_COPY_SEND, 24, MACH_SEND_INVALID_DEST},
        {"receive disposition for the destination", port, MACH_MSG_TYPE_MOVE_RECEIVE, 24, MACH_SEND_INVALID_HEADER},
        {"size below the header", port, MACH_MSG_TYPE_COPY_SEND, 20, MACH_SEND_MSG_TOO_SMALL},
        {"size not a multiple of four", port, MACH_MSG_TYPE_COPY_SEND, 26, MACH_SEND_MSG_TOO_SMALL},
        {"made send right on a receive right", receiveOnly, MACH_MSG_TYPE_MAKE_SEND, 24, MACH_MSG_SUCCESS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Holds more than the largest size a row claims, 26, so a send that went by the claimed
        // size would still stay inside the array.
        alignas(8) std::byte bytes[32] = {};
        MessageHeader header;
        header.bits = machMsghBits(row.disposition, 0);
        header.size = row.size;
        header.remotePort = row.to;
        std::memcpy(bytes, &header, sizeof header);
        EXPECT_EQ(send(reinterpret_cast<MessageHeader*>(bytes), kNoWait), row.expected);
    }
}

// Two equal messages of 24 + 40 = 64 bytes meet a buffer of 32. The first refusal keeps both in
// the queue, the second destroys one, and the last receive gets the one that is left.
TEST(Mach, TooLargeMessagesStayQueuedOnlyWhenAsked)
{
    PortName port = makeReceive();
    struct Big {
        MessageHeader header;
        uint8_t payload[40];
    } big{};
    big.header.bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, 0);
    big.header.size = sizeof big;
    big.header.remotePort = port;
    big.header.id = 42;
    ASSERT_EQ(send(&big.header), MACH_MSG_SUCCESS);
    ASSERT_EQ(send(&big.header), MACH_MSG_SUCCESS);

    alignas(8) std::byte small[32] = {};
    auto* header = reinterpret_cast<MessageHeader*>(small);
    EXPECT_EQ(receive(header, sizeof small, port, kNoWait, ReceiveLarge::Yes), MACH_RCV_TOO_LARGE);
    // Even the refused receive fills in the header, and its size tells the caller how large a
    // buffer to come back with.
    EXPECT_EQ(header->size, sizeof big);
    PortStatus status;
    ASSERT_EQ(getStatus(port, &status), KERN_SUCCESS);
    EXPECT_EQ(status.messageCount, 2u);

    EXPECT_EQ(receive(header, sizeof small, port, kNoWait, ReceiveLarge::No), MACH_RCV_TOO_LARGE);
    ASSERT_EQ(getStatus(port, &status), KERN_SUCCESS);
    EXPECT_EQ(status.messageCount, 1u) << "destroyed when not asked to keep it";

    // The trailer needs space on top of the message, so a buffer of just header->size bytes would
    // not be enough.
    std::vector<std::byte> grown(sizeof big + kMaximumTrailerSize);
    ASSERT_EQ(receive(reinterpret_cast<MessageHeader*>(grown.data()), grown.size(), port, kNoWait), MACH_MSG_SUCCESS);
    EXPECT_EQ(reinterpret_cast<MessageHeader*>(grown.data())->id, 42);
}

// A receive on the set takes a message from any member, and localPort tells which. The context
// then leads a server from that name to data of its own, without a table.
TEST(Mach, PortSetsNameTheMemberAndItsContext)
{
    PortName set = MACH_PORT_NULL;
    ASSERT_EQ(allocate(Right::PortSet, &set), KERN_SUCCESS);
    PortName first = makeReceive();
    PortName second = makeReceive();
    ASSERT_EQ(moveMember(first, set), KERN_SUCCESS);
    ASSERT_EQ(moveMember(second, set), KERN_SUCCESS);
    ASSERT_EQ(setContext(first, 0x1111), KERN_SUCCESS);
    ASSERT_EQ(setContext(second, 0x2222), KERN_SUCCESS);

    ASSERT_EQ(sendEmpty(second, MACH_MSG_TYPE_COPY_SEND, 2), MACH_MSG_SUCCESS);
    ASSERT_EQ(sendEmpty(first, MACH_MSG_TYPE_COPY_SEND, 1), MACH_MSG_SUCCESS);
    std::vector<std::pair<PortName, uint64_t>> seen;
    for (int i = 0; i < 2; ++i) {
        Buffer buffer;
        ASSERT_EQ(receiveInto(buffer, set), MACH_MSG_SUCCESS);
        uint64_t context = 0;
        ASSERT_EQ(getContext(buffer.header()->localPort, &context), KERN_SUCCESS);
        seen.emplace_back(buffer.header()->localPort, context);
    }
    // Sorted because the test does not fix which member is served first, only that each comes once
    // with its own context.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::pair<PortName, uint64_t>>{{first, 0x1111}, {second, 0x2222}}));

    // A null set takes the port out of the one it is in; doing it again is an error, because there
    // is no set to leave.
    ASSERT_EQ(moveMember(first, MACH_PORT_NULL), KERN_SUCCESS);
    EXPECT_EQ(moveMember(first, MACH_PORT_NULL), KERN_NOT_IN_SET);
    ASSERT_EQ(sendEmpty(first, MACH_MSG_TYPE_COPY_SEND), MACH_MSG_SUCCESS);
    Buffer buffer;
    // The message stays in the port's own queue: the set does not see it, but a receive on the
    // port itself gets it.
    EXPECT_EQ(receiveInto(buffer, set), MACH_RCV_TIMED_OUT) << "a removed member no longer reaches the set";
    EXPECT_EQ(receiveInto(buffer, first), MACH_MSG_SUCCESS);
}

// A port joins a set in two steps: it is told of the set (which wakes the set's receivers for the messages it holds)
// and then becomes a member. A receiver woken between the two finds nothing and waits again; the second step must
// wake it once more, or the messages stay until some other one comes.
TEST(Mach, AReceiverWokenBeforeAJoiningPortWasAMemberTakesItsMessagesOnceItIs)
{
    platform::testing::World world;
    auto set = detail::PortSetObject::create();
    auto port = detail::LocalPort::create();
    auto message = detail::makeKernelMessage(77, nullptr, 0);
    // Queued while the port has no set, so telling the port of its set is what first wakes the
    // receiver.
    ASSERT_EQ(port->enqueue(message, false, std::nullopt), MACH_MSG_SUCCESS);
    // Stays -1 while the receiver is inside take. It would turn 0 if take came back without a
    // message, so a receiver that gave up can be told from one still waiting.
    std::atomic<MessageId> taken {-1};
    // take gets no timeout and blocks, so it runs on a queue of its own while the test goes
    // through the two steps.
    platform::dispatch::Queue::createSerial("receiver")->async([&] {
        detail::KernelMessage received;
        uint32_t needed = 0;
        std::shared_ptr<detail::LocalPort> member;
        const auto result = set->take(1024, ReceiveLarge::No, std::nullopt, &received, &needed, &member);
        taken = result == detail::LocalPort::Take::Message
            ? reinterpret_cast<const MessageHeader*>(received.bytes.data())->id
            : 0;
    });
    world.runUntilIdle();
    // The two steps are called one by one on the objects themselves, which holds open a gap that
    // would otherwise be too short to hit reliably.
    port->setSet(set);
    world.runUntilIdle();
    ASSERT_EQ(taken.load(), -1) << "no member yet";
    set->add(port);
    world.runUntilIdle();
    EXPECT_EQ(taken.load(), 77);
    set->destroy(); // a receiver still waiting ends here
    // The receiver refers to locals of this test, so it has to be finished before they go out of
    // scope.
    world.runUntilIdle();
}

TEST(Mach, BlockedReceiversWakeForMessagesAndDeath)
{
    PortName set = MACH_PORT_NULL;
    ASSERT_EQ(allocate(Right::PortSet, &set), KERN_SUCCESS);
    PortName member = makeReceive();
    ASSERT_EQ(moveMember(member, set), KERN_SUCCESS);
    PortName lone = makeReceive();

    // Both start as failures, so a receiver that never stored its result cannot pass for one that
    // got a message.
    KernReturn fromSet = KERN_FAILURE;
    KernReturn fromLone = KERN_FAILURE;
    std::thread setReceiver([&] {
        Buffer buffer;
        fromSet = receiveInto(buffer, set, kWaitForever);
    });
    std::thread loneReceiver([&] {
        Buffer buffer;
        fromLone = receiveInto(buffer, lone, kWaitForever);
    });
    // Neither receiver needs to be waiting yet: a message sent early is found in the queue, and an
    // early death is covered by the second status accepted below.
    EXPECT_EQ(sendEmpty(member, MACH_MSG_TYPE_COPY_SEND), MACH_MSG_SUCCESS);
    EXPECT_EQ(modRefs(lone, Right::Receive, -1), KERN_SUCCESS);
    // Joining makes the results written by the threads visible here, which is why plain variables
    // are enough. A receiver that was not woken would hang the test at this point.
    setReceiver.join();
    loneReceiver.join();
    EXPECT_EQ(fromSet, MACH_MSG_SUCCESS);
    // The receiver may not have started waiting before the port died.
    EXPECT_TRUE(fromLone == MACH_RCV_PORT_DIED || fromLone == MACH_RCV_INVALID_NAME) << errorString(fromLone);
}

TEST(Mach, NoSendersWhenTheLastSendRightGoes)
{
    PortName port = makeReceive();
    // The second right made from the receive right. Both join the same name as two references, and
    // the notification later reports the two makes in makeSendCount.
    ASSERT_EQ(insertRight(port, port, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
    PortName notify = makeReceive(false);
    // Any value but null, so that the null read afterwards must have been written by the call,
    // meaning that no earlier request was replaced.
    PortName previous = 1;
    // The notification goes out on a send-once right, so a request is used up when it fires and
    // has to be made again to hear of it another time.
    ASSERT_EQ(requestNotification(port, MACH_NOTIFY_NO_SENDERS, 0, notify, MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous),
        KERN_SUCCESS);
    EXPECT_EQ(previous, MACH_PORT_NULL);
    Buffer buffer;
    ASSERT_EQ(deallocate(port), KERN_SUCCESS);
    EXPECT_EQ(receiveInto(buffer, notify), MACH_RCV_TIMED_OUT) << "one send reference is left";
    ASSERT_EQ(deallocate(port), KERN_SUCCESS);
    ASSERT_EQ(receiveInto(buffer, notify), MACH_MSG_SUCCESS);
    EXPECT_EQ(buffer.header()->id, MACH_NOTIFY_NO_SENDERS);
    EXPECT_EQ(buffer.header()->size, sizeof(NoSendersNotification));
    EXPECT_EQ(buffer.at<NoSendersNotification>(0).makeSendCount, 2u);

    // Armed with a sync of 1 while no sender is left, it comes at once.
    ASSERT_EQ(requestNotification(port, MACH_NOTIFY_NO_SENDERS, 1, notify, MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous),
        KERN_SUCCESS);
    ASSERT_EQ(receiveInto(buffer, notify), MACH_MSG_SUCCESS);
    EXPECT_EQ(buffer.header()->id, MACH_NOTIFY_NO_SENDERS);
}

// The name is watched, its port dies, and the name itself stays as a dead name until every
// reference on it is dropped.
TEST(Mach, DeadNameNotificationCarriesAReference)
{
    PortName server = makeReceive(false);
    // A client's send right, received in a message, as a client would hold it.
    PortName client = makeReceive(false);
    // The client port serves only as the mailbox through which a send right to the server arrives.
    PortMessage message = portMessage(client, MACH_MSG_TYPE_MAKE_SEND, server, MACH_MSG_TYPE_MAKE_SEND);
    ASSERT_EQ(send(&message.header), MACH_MSG_SUCCESS);
    Buffer received;
    ASSERT_EQ(receiveInto(received, client), MACH_MSG_SUCCESS);
    PortName serverName = received.at<PortDescriptor>(offsetof(PortMessage, port)).name;
    ASSERT_EQ(serverName, server) << "one space: the send right joins the receive right's name";

    PortName notify = makeReceive(false);
    PortName previous = 1;
    ASSERT_EQ(requestNotification(serverName, MACH_NOTIFY_DEAD_NAME, 0, notify, MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous),
        KERN_SUCCESS);
    // The send reference turns into a dead-name reference and the notification brings another, 1 +
    // 1 = 2. That extra one keeps the name from being given to a new right before the receiver of
    // the notification has dealt with it, and the receiver has to drop it.
    ASSERT_EQ(modRefs(server, Right::Receive, -1), KERN_SUCCESS);

    Buffer buffer;
    ASSERT_EQ(receiveInto(buffer, notify), MACH_MSG_SUCCESS);
    EXPECT_EQ(buffer.header()->id, MACH_NOTIFY_DEAD_NAME);
    EXPECT_EQ(buffer.at<DeadNameNotification>(0).name, serverName);
    uint32_t type = 0;
    ASSERT_EQ(typeOf(serverName, &type), KERN_SUCCESS);
    EXPECT_EQ(type, MACH_PORT_TYPE_DEAD_NAME);
    EXPECT_EQ(refs(serverName, Right::DeadName), 2u) << "the send reference and the notification's";
    EXPECT_EQ(sendEmpty(serverName, MACH_MSG_TYPE_COPY_SEND), MACH_SEND_INVALID_DEST);
    // Takes both references in one call, and the name goes with them.
    EXPECT_EQ(modRefs(serverName, Right::DeadName, -2), KERN_SUCCESS);
    EXPECT_EQ(typeOf(serverName, &type), KERN_INVALID_NAME);
}

TEST(Mach, UnusedSendOnceRightTellsItsPort)
{
    PortName port = makeReceive(false);
    // The port is both destination and reply port, so the received message hands the test a
    // send-once right to that same port.
    ASSERT_EQ(sendEmpty(port, MACH_MSG_TYPE_MAKE_SEND_ONCE, 1, kNoWait, port, MACH_MSG_TYPE_MAKE_SEND_ONCE),
        MACH_MSG_SUCCESS);
    Buffer buffer;
    ASSERT_EQ(receiveInto(buffer, port), MACH_MSG_SUCCESS);
    PortName once = buffer.header()->remotePort;
    // Dropping the right unused still sends a message to the port, so whoever waits there for an
    // answer learns that none will come.
    ASSERT_EQ(deallocate(once), KERN_SUCCESS);
    ASSERT_EQ(receiveInto(buffer, port), MACH_MSG_SUCCESS);
    EXPECT_EQ(buffer.header()->id, MACH_NOTIFY_SEND_ONCE);
}

TEST(Mach, ReplyPortsArePerThread)
{
    PortName mine = threadReplyPort();
    EXPECT_EQ(threadReplyPort(), mine);
    PortName theirs = MACH_PORT_NULL;
    // The thread has ended when join returns, and its reply port has to be gone by then. The names
    // can be compared because this thread's port is alive all along.
    std::thread([&] { theirs = threadReplyPort(); }).join();
    EXPECT_NE(theirs, mine);
    uint32_t type = 0;
    EXPECT_EQ(typeOf(theirs, &type), KERN_INVALID_NAME) << "destroyed with its thread";
}

TEST(Mach, ErrorStringsNameTheStatus)
{
    struct Row {
        KernReturn status;
        const char* text;
    };
    // The last row is a status without a text of its own, for which a fixed string comes back, so
    // callers can print the result without a check.
    const Row rows[] = {
        {KERN_SUCCESS, "(os/kern) successful"},
        {MACH_SEND_TIMED_OUT, "(ipc/send) timed out"},
        {MACH_SEND_INVALID_DEST, "(ipc/send) invalid destination port"},
        {MACH_RCV_TIMED_OUT, "(ipc/rcv) timed out"},
        {MACH_RCV_TOO_LARGE, "(ipc/rcv) message too large"},
        {MACH_RCV_INTERRUPTED, "(ipc/rcv) interrupted"},
        {BOOTSTRAP_NOT_PRIVILEGED, "(bootstrap) not privileged"},
        {BOOTSTRAP_NAME_IN_USE, "(bootstrap) name in use"},
        {BOOTSTRAP_UNKNOWN_SERVICE, "(bootstrap) unknown service"},
        {0x12345, "unknown error code"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_STREQ(errorString(row.status), row.text);
    }
}

// size is what the header claims and available is how many bytes are there. The walk has to check
// the one against the other, and the descriptor count against the size, before it reads a
// descriptor.
TEST(MessageLayout, RefusesMessagesTheirSizeCannotHold)
{
    struct Row {
        const char* name;
        uint32_t size;
        uint32_t available;
        bool complex;
        uint32_t count;
        uint8_t firstType;
        int64_t code; // 0 for success.
    };
    // One port descriptor fits exactly, 24 + 4 + 12 = 40. Two would need 52 and a single
    // out-of-line one 24 + 4 + 16 = 44, so both are cut off at 40. The huge count times 12 does
    // not fit in 32 bits, so a size computed in that width would come out wrong.
    const Row rows[] = {
        {"simple", 24, 24, false, 0, 0, 0},
        {"size beyond the bytes", 28, 24, false, 0, 0, MACH_SEND_MSG_TOO_SMALL},
        {"complex without a body", 24, 24, true, 0, 0, MACH_SEND_MSG_TOO_SMALL},
        {"one port descriptor", 40, 40, true, 1, MACH_MSG_PORT_DESCRIPTOR, 0},
        {"count beyond the size", 40, 40, true, 2, MACH_MSG_PORT_DESCRIPTOR, MACH_SEND_MSG_TOO_SMALL},
        {"huge count", 40, 40, true, 0xFFFFFFFF, MACH_MSG_PORT_DESCRIPTOR, MACH_SEND_MSG_TOO_SMALL},
        {"out-of-line cut off", 40, 40, true, 1, MACH_MSG_OOL_DESCRIPTOR, MACH_SEND_MSG_TOO_SMALL},
        {"unknown type", 40, 40, true, 1, 9, MACH_SEND_INVALID_TYPE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::byte> bytes(row.available);
        MessageHeader header;
        header.size = row.size;
        header.bits = row.complex ? MACH_MSGH_BITS_COMPLEX : 0;
        std::memcpy(bytes.data(), &header, sizeof header);
        // The count takes the four bytes behind the 24-byte header, so it is written only where
        // those exist.
        if (row.available >= 28)
            std::memcpy(bytes.data() + 24, &row.count, 4);
        // The type is the last byte of a port descriptor, at 28 + 11 = 39, which takes 40 bytes to
        // hold.
        if (row.available >= 40)
            bytes[28 + 11] = std::byte(row.firstType);
        auto result = messageDescriptors(bytes);
        // The walk into kept storage, which still holds a walk of before.
        DescriptorViews kept {DescriptorView {24, 12, MACH_MSG_PORT_DESCRIPTOR}};
        // Both forms have to agree. The old entry in kept shows whether the walk replaces what was
        // there: one that only appended would leave an entry too many, and a refused message must
        // leave the storage empty.
        auto intoKept = messageDescriptors(bytes, kept);
        if (row.code == 0) {
            ASSERT_TRUE(result.ok());
            EXPECT_EQ(result.value().size(), row.count);
            ASSERT_TRUE(intoKept.ok());
            EXPECT_TRUE(std::ranges::equal(intoKept.value(), result.value()));
            // Checked apart from the returned view, since the storage could hold more than the
            // view shows.
            EXPECT_EQ(kept, DescriptorViews(result.value().begin(), result.value().end()));
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().code, row.code);
            ASSERT_FALSE(intoKept.ok());
            EXPECT_EQ(intoKept.error().code, row.code);
            EXPECT_TRUE(kept.empty());
        }
    }
}

// Each row sends a message, receives it and drops it unread. What the drop gave back is then seen
// from outside, on the reply port and on the counts of the carried name.
TEST(ReceivedMessage, ADroppedMessageGivesBackItsReplyRightTheRightsAndMemoryItCarried)
{
    struct Row {
        const char* name;
        bool complex;
        Disposition carried;      // 0: no port
        bool memory;
        bool forgedCount;         // the received descriptor count raised past the message's size
        bool carriedGoes;         // the carried right is given back
    };
    const Row rows[] = {
        {"a reply right alone", false, 0, false, false, false},
        {"a send right", true, MACH_MSG_TYPE_COPY_SEND, false, false, true},
        {"a receive right", true, MACH_MSG_TYPE_MOVE_RECEIVE, false, false, true},
        {"a send right beside memory", true, MACH_MSG_TYPE_COPY_SEND, true, false, true},
        {"a count beyond the message", true, MACH_MSG_TYPE_COPY_SEND, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PortName destination = makeReceive();
        const PortName replies = makeReceive();
        const PortName carried = makeReceive();
        std::string text = "out of line";
        struct {
            MessageHeader header;
            MessageBody body;
            PortDescriptor port;
            OOLDescriptor memory;
        } message;
        // The reply right is a send-once right, which announces itself when it is dropped unused;
        // that makes its release visible on the replies port.
        message.header.bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MAKE_SEND_ONCE) | (row.complex ? MACH_MSGH_BITS_COMPLEX : 0);
        message.header.remotePort = destination;
        message.header.localPort = replies;
        // Summed from the parts because the struct always has room for both descriptors: 24 bytes
        // for a simple message, 40 with a port, and 56 once memory is added below.
        message.header.size = row.complex ? uint32_t(sizeof(MessageHeader) + sizeof(MessageBody) + sizeof(PortDescriptor)) : sizeof(MessageHeader);
        if (row.complex) {
            message.body.descriptorCount = row.memory ? 2 : 1;
            message.port.name = carried;
            message.port.disposition = uint8_t(row.carried);
            if (row.memory) {
                message.memory.address = reinterpret_cast<uintptr_t>(text.data());
                message.memory.size = uint32_t(text.size());
                message.header.size = sizeof message;
            }
        }
        ASSERT_EQ(send(&message.header), MACH_MSG_SUCCESS);
        Buffer buffer;
        ASSERT_EQ(receiveInto(buffer, destination), MACH_MSG_SUCCESS);
        // Read after the receive, when a copied right has already joined the name: 1 + 1 = 2
        // before the drop, and 1 after it if the right is given back.
        const uint32_t sendBefore = refs(carried, Right::Send);
        // Seven descriptors need at least 28 + 7 * 12 = 112 bytes, but the message has 56. The
        // carried right then stays with the receiver, while the reply right, which is found in the
        // header, still goes.
        if (row.forgedCount) {
            MessageBody forged {7};
            std::memcpy(buffer.bytes + sizeof(MessageHeader), &forged, sizeof forged);
        }

        // The size in the header leaves out the trailer and the unused rest of the buffer.
        destroyReceivedMessage(std::span<const std::byte>(buffer.bytes, buffer.header()->size));

        // The reply right went: its port hears that it was never used.
        Buffer told;
        ASSERT_EQ(receiveInto(told, replies), MACH_MSG_SUCCESS);
        EXPECT_EQ(told.header()->id, MACH_NOTIFY_SEND_ONCE);
        if (row.carried == MACH_MSG_TYPE_COPY_SEND) {
            EXPECT_EQ(refs(carried, Right::Send), row.carriedGoes ? sendBefore - 1 : sendBefore);
        } else if (row.carried == MACH_MSG_TYPE_MOVE_RECEIVE) {
            uint32_t type = 0;
            ASSERT_EQ(typeOf(carried, &type), KERN_SUCCESS);
            EXPECT_EQ(type, MACH_PORT_TYPE_DEAD_NAME) << "the receive right was destroyed, the send right left is dead";
        }
        // The rows leave different rights behind, so every kind is tried and the results are
        // ignored. The receive right goes first, because that turns remaining send references into
        // dead-name ones, which the next two calls take.
        for (PortName name : {destination, replies, carried}) {
            (void)modRefs(name, Right::Receive, -1);
            (void)modRefs(name, Right::DeadName, -1);
            (void)deallocate(name);
        }
    }
}

// Eight bytes cannot hold the 24 of a header, so not even the size or the bits can be read from
// them; the empty span has no bytes at all. Coming back from both calls is the whole check.
TEST(ReceivedMessage, BytesShorterThanAHeaderAreLeftAlone)
{
    const std::byte few[8] = {};
    destroyReceivedMessage(std::span<const std::byte>(few, sizeof few));
    destroyReceivedMessage({});
}
