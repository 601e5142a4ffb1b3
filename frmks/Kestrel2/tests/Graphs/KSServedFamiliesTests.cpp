// KSServedFamiliesTests: how the tap, IO context and graph receiver servers judge requests and answer.
#include "KSGraphReceiverServer.h"
#include "KSTapIOContextServer.h"
#include "KSTapServer.h"

#include "platform/Mach/Mach.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Gives the exact bytes of a wire record, with the vector as long as the record. Record must be
// trivially copyable for memcpy to be valid.
template<typename Record> std::vector<uint8_t> bytesOf(const Record& record)
{
    std::vector<uint8_t> bytes(sizeof(Record));
    std::memcpy(bytes.data(), &record, sizeof(Record));
    return bytes;
}

// A request as it looks after receipt: the reply right (if any) in the remote
// field with its received disposition in the low bits.
KSMessageHeader receivedHeader(int32_t id, uint32_t size, bool complex, uint32_t replyRight = 0x505)
{
    // The port names are plain numbers, not real rights. That works because the tests using this
    // header only look at the prepared reply and never deliver it. A replyRight of 0 makes the
    // message one-way and leaves its disposition bits clear too.
    KSMessageHeader header;
    header.bits = (replyRight ? kKSDispositionMoveSendOnce : 0) | (complex ? kKSMessageComplex : 0);
    header.size = size;
    header.remotePort = replyRight;
    header.localPort = 0x101;
    header.id = id;
    return header;
}

// Copies the status out of the raw reply bytes, which avoids depending on their alignment. The
// result means something only if the reply really holds a KSReplyP0, so look at reply.size before
// trusting it.
KSReplyP0 statusOf(const KSServedReply& reply)
{
    KSReplyP0 status;
    std::memcpy(&status, reply.bytes, sizeof(status));
    return status;
}

// One object stands in for the handlers of the three families, so that serve can pass it to
// whichever server a row names. Each handler counts its call and returns the same preset result;
// calls staying at 0 proves that a request was turned away before reaching a handler.
struct RecordingTarget : KSTapServing, KSTapIOContextServing, KSGraphReceiverServing {
    int32_t result = 0;
    int calls = 0;
    std::vector<float> samples;

    int32_t createIOContext(std::span<const uint8_t>, KSTapIOContextPorts& ports) override
    {
        ++calls;
        // Filled in even when result is a failure, so a failing row also shows that the ports are
        // not put into the reply. The four values return in the test of the full tap reply.
        ports = {0x601, 0x602, 0x9000, 16};
        return result;
    }
    int32_t start(uint32_t, uint64_t) override { return ++calls, result; }
    int32_t stop() override { return ++calls, result; }
    int32_t senderStateDidUpdate() override { return ++calls, result; }
    int32_t processSenderIOBuffer(const KSGraphReceiverBuffer6001&, std::span<const float> received) override
    {
        ++calls;
        // Copied because the span only borrows the memory, while the test looks at the samples
        // after the server has returned.
        samples.assign(received.begin(), received.end());
        return result;
    }
};

const uint8_t kArchive[12] = {};
// Two channels of three frames: 6 floats, 24 bytes. The buffer request below has to agree with
// these numbers.
const float kSamples[6] = {0.5f, -0.5f, 0.25f, -0.25f, 1.0f, -1.0f};

// Builds a request that the tap server accepts, then lets the caller alter it. The change runs
// last, so it can override any field, header included, and each row can break one rule while the
// rest stays valid.
std::vector<uint8_t> tapRequest(std::function<void(KSRequestQ1&)> change = {})
{
    KSRequestQ1 request;
    request.header = receivedHeader(5000, sizeof(request), true);
    request.data = KSAudiodOOL(kArchive, sizeof(kArchive));
    request.dataCount = sizeof(kArchive);
    if (change)
        change(request);
    return bytesOf(request);
}

std::vector<uint8_t> startRequest(std::function<void(KSTapIOContextStart5200&)> change = {})
{
    KSTapIOContextStart5200 request;
    request.header = receivedHeader(5200, sizeof(request), true);
    // The descriptor moves a send right, the one kind of port descriptor the start rows show being
    // accepted; a send-once right or a memory descriptor is refused.
    request.memory = KSAudiodPort(0x707, kKSDispositionMoveSend);
    request.size = 1 << 16;
    if (change)
        change(request);
    return bytesOf(request);
}

std::vector<uint8_t> bufferRequest(std::function<void(KSGraphReceiverBuffer6001&)> change = {})
{
    KSGraphReceiverBuffer6001 request;
    // Built without a reply right, as buffers are one-way: accepted or refused, nothing is sent
    // back.
    request.header = receivedHeader(6001, sizeof(request), true, 0);
    request.samples = KSAudiodOOL(kSamples, sizeof(kSamples));
    // The counts must match each other and the memory: 2 channels times 3 frames is 6 samples, and
    // 6 samples of 4 bytes are the descriptor's 24 bytes.
    request.channelCount = 2;
    request.frameCount = 3;
    request.sampleCount = 6;
    if (change)
        change(request);
    return bytesOf(request);
}

enum class Family { Tap, IOContext, GraphReceiver };

// The returned bool tells whether the identifier has a routine, not whether the request was
// accepted. Malformed requests of a known identifier give true, with the refusal in
// reply.returnCode.
bool serve(Family family, const std::vector<uint8_t>& request, RecordingTarget& target, KSServedReply& reply)
{
    switch (family) {
    case Family::Tap:
        return KSTap_server(request, target, reply);
    case Family::IOContext:
        return KSTapIOContext_server(request, target, reply);
    case Family::GraphReceiver:
        return KSGraphReceiver_server(request, target, reply);
    }
    // Every enumerator returns above; this covers values outside the enumeration, which the
    // language permits.
    return false;
}

} // namespace

TEST(KSServedFamilies, IdentifiersWithoutRoutineAreAnsweredWithBadRoutine)
{
    struct Row {
        const char* name;
        Family family;
        int32_t id;
    };
    const Row rows[] = {
        {"tap, reserved but unassigned", Family::Tap, 5001},
        {"tap, outside the family", Family::Tap, 5010},
        {"IO context, reserved but unassigned", Family::IOContext, 5202},
        {"IO context, another family's", Family::IOContext, 5000},
        {"graph receiver, 6002", Family::GraphReceiver, 6002},
        {"graph receiver, below the family", Family::GraphReceiver, 5999},
        {"the largest identifier", Family::Tap, INT32_MAX},
        {"a negative identifier", Family::IOContext, -5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingTarget target;
        KSServedReply reply;
        // A bare 24-byte header is enough, because the identifier is judged before anything else
        // in the message could matter.
        auto request = bytesOf(receivedHeader(row.id, sizeof(KSMessageHeader), false));
        EXPECT_FALSE(serve(row.family, request, target, reply));
        EXPECT_EQ(target.calls, 0);
        ASSERT_EQ(reply.size, sizeof(KSReplyP0));
        KSReplyP0 status = statusOf(reply);
        EXPECT_EQ(status.returnCode, -303);
        // Compared as unsigned, so that the expected value is computed without signed overflow.
        // INT32_MAX plus 100 becomes 2147483747, which reads as a negative identifier when signed;
        // -5 plus 100 wraps round to 95.
        EXPECT_EQ(uint32_t(status.header.id), uint32_t(row.id) + 100u)
            << "reply identifiers wrap, never overflow";
        // The reply goes to the right that the request brought, with its move-send-once
        // disposition, and names no reply port of its own.
        EXPECT_EQ(status.header.remotePort, 0x505u);
        EXPECT_EQ(status.header.bits, kKSDispositionMoveSendOnce);
        EXPECT_EQ(status.header.localPort, 0u);
        EXPECT_TRUE(reply.destroyRequest);
        EXPECT_TRUE(reply.sendWithoutTimeout());
    }
}

TEST(KSServedFamilies, MalformedRequestsNeverReachTheHandler)
{
    std::vector<uint8_t> longTap = tapRequest();
    longTap.resize(60);
    // The header is rewritten to say 60 as well. Otherwise the row would fail for a header that
    // disagrees with the byte count, which is tested separately, and not for the wrong fixed size.
    KSMessageHeader longHeader = receivedHeader(5000, 60, true);
    std::memcpy(longTap.data(), &longHeader, sizeof(longHeader));

    struct Row {
        const char* name;
        Family family;
        std::vector<uint8_t> request;
        int32_t expected;
    };
    // The two codes split by kind of error. A message of the wrong shape, meaning its size,
    // complex bit or descriptor count, gives -304. One of the right shape whose descriptors or
    // counts do not hold together gives -300. The ragged row matters because 25 bytes divided by 4
    // rounds down to 6, the very sample count it claims, so the division alone would not notice
    // the extra byte.
    const Row rows[] = {
        {"tap request of 60 bytes", Family::Tap, longTap, -304},
        {"tap count differs from descriptor size", Family::Tap, tapRequest([](auto& r) { r.dataCount = 13; }),
            -300},
        {"tap descriptor not memory", Family::Tap, tapRequest([](auto& r) { r.data.type = 0; }), -300},
        {"tap request without complex bit", Family::Tap,
            tapRequest([](auto& r) { r.header.bits &= ~kKSMessageComplex; }), -304},
        {"tap with two descriptors", Family::Tap, tapRequest([](auto& r) { r.descriptorCount = 2; }), -304},
        {"tap header size disagrees", Family::Tap, tapRequest([](auto& r) { r.header.size = 52; }), -304},
        {"tap header only", Family::Tap, bytesOf(receivedHeader(5000, 24, false)), -304},
        {"start with a send-once right", Family::IOContext,
            startRequest([](auto& r) { r.memory.disposition = kKSDispositionMoveSendOnce; }), -300},
        {"start with a memory descriptor", Family::IOContext,
            startRequest([](auto& r) { r.memory.type = 1; }), -300},
        {"start as a simple message", Family::IOContext,
            startRequest([](auto& r) { r.header.bits &= ~kKSMessageComplex; }), -304},
        {"stop with a body", Family::IOContext, tapRequest([](auto& r) { r.header.id = 5201; }), -304},
        {"buffer whose size is not the sample count", Family::GraphReceiver,
            bufferRequest([](auto& r) { r.sampleCount = 5; }), -300},
        {"buffer with more frames than samples", Family::GraphReceiver,
            bufferRequest([](auto& r) { r.frameCount = 3000; }), -300},
        {"buffer with channels times frames overflowing 32 bits", Family::GraphReceiver,
            bufferRequest([](auto& r) {
                // 0x10000 times 0x10000 is 2 to the power of 32, which is 0 when cut to 32 bits.
                // With sampleCount and the memory size set to 0, a 32-bit product would seem to
                // match, and the handler would be told of frames that have no samples. The product
                // has to be formed in a wider type.
                r.channelCount = 0x10000;
                r.frameCount = 0x10000;
                r.sampleCount = 0;
                r.samples.size = 0;
            }),
            -300},
        {"buffer with a ragged byte count", Family::GraphReceiver,
            bufferRequest([](auto& r) { r.samples.size = 25; }), -300},
        {"buffer of the wrong size", Family::GraphReceiver,
            bufferRequest([](auto& r) { r.header.size = 92; }), -304},
        {"buffer with a sender's identifier after the sample count", Family::GraphReceiver,
            [] {
                // The header's size is set to 96 and the bytes are then extended to match, so the
                // two agree and only the longer layout is left to refuse. The filler value plays
                // no part.
                auto longer = bufferRequest([](auto& r) { r.header.size = 96; });
                longer.resize(96, 0x05);
                return longer;
            }(),
            -304},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingTarget target;
        KSServedReply reply;
        // True even though each row is refused, since the identifiers here do have routines.
        EXPECT_TRUE(serve(row.family, row.request, target, reply));
        EXPECT_EQ(target.calls, 0);
        // The code is kept in the reply object as well as in the message, which is the only way to
        // see the verdict on a one-way request.
        EXPECT_EQ(reply.returnCode, row.expected);
        EXPECT_TRUE(reply.destroyRequest);
        // Destroying a Mach message also releases its out-of-line memory, so asking for both would
        // release that memory twice.
        EXPECT_FALSE(reply.deallocateData);
        KSMessageHeader header;
        std::memcpy(&header, row.request.data(), sizeof(header));
        // Whether a reply is due is read from the request itself, so one loop can check two-way
        // and one-way rows alike.
        if (header.remotePort) {
            ASSERT_EQ(reply.size, sizeof(KSReplyP0));
            EXPECT_EQ(statusOf(reply).returnCode, row.expected);
        } else {
            EXPECT_EQ(reply.size, 0u) << "a one-way message gets no reply";
        }
    }
}

TEST(KSServedFamilies, HandlerResultDecidesTheReply)
{
    struct Row {
        const char* name;
        Family family;
        std::vector<uint8_t> request;
        int32_t handlerResult;
        uint32_t replySize;
        bool destroyRequest;
    };
    // The result -305 means that the handler will answer by itself, so neither a reply nor
    // destruction follows. The last row shows that the reply right decides whether a status is
    // sent, not the identifier: the same state update gets none when it arrives without one.
    const Row rows[] = {
        {"tap success is the full reply", Family::Tap, tapRequest(), 0, sizeof(KSTapReply5100), false},
        {"tap failure is a status reply", Family::Tap, tapRequest(), 5, sizeof(KSReplyP0), true},
        {"tap answers later", Family::Tap, tapRequest(), -305, 0, false},
        {"start success", Family::IOContext, startRequest(), 0, sizeof(KSReplyP0), false},
        {"stop failure", Family::IOContext, bytesOf(receivedHeader(5201, 24, false)), 4, sizeof(KSReplyP0),
            true},
        {"one-way buffer", Family::GraphReceiver, bufferRequest(), 0, 0, false},
        {"one-way state update", Family::GraphReceiver, bytesOf(receivedHeader(6000, 24, false, 0)), 0, 0,
            false},
        {"state update that carries a reply right", Family::GraphReceiver,
            bytesOf(receivedHeader(6000, 24, false)), 0, sizeof(KSReplyP0), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingTarget target;
        target.result = row.handlerResult;
        KSServedReply reply;
        EXPECT_TRUE(serve(row.family, row.request, target, reply));
        // Exactly one call, whatever the result: a failure is passed on and not retried.
        EXPECT_EQ(target.calls, 1);
        EXPECT_EQ(reply.size, row.replySize);
        EXPECT_EQ(reply.destroyRequest, row.destroyRequest);
        // Size 0 leaves no bytes to read, and the full tap reply has another layout, so the status
        // is checked only for replies of this size.
        if (row.replySize == sizeof(KSReplyP0)) {
            EXPECT_EQ(statusOf(reply).returnCode, row.handlerResult);
        }
    }
}

TEST(KSServedFamilies, TapReplyCarriesTheContextPortsAndHandsOverItsMemory)
{
    RecordingTarget target;
    KSServedReply reply;
    // The request is a temporary that is gone after this line. The checks below can rely only on
    // the reply's own bytes and on the archive, which is static.
    ASSERT_TRUE(KSTap_server(tapRequest(), target, reply));
    ASSERT_EQ(reply.size, sizeof(KSTapReply5100));
    KSTapReply5100 full;
    std::memcpy(&full, reply.bytes, sizeof(full));
    // The complex bit has to be set, or the kernel would treat the descriptors as plain data and
    // transfer neither the ports nor the memory.
    EXPECT_EQ(full.header.bits, kKSMessageComplex | kKSDispositionMoveSendOnce);
    // Counts the message with its descriptors, not the 16 bytes of archive that the last one
    // points to.
    EXPECT_EQ(full.header.size, 80u);
    EXPECT_EQ(full.header.id, 5100);
    EXPECT_EQ(full.header.remotePort, 0x505u);
    EXPECT_EQ(full.descriptorCount, 3u);
    EXPECT_EQ(full.server.name, 0x601u);
    // 17 is Mach's move-send disposition: the sender's rights to both ports pass to the receiver
    // with the reply.
    EXPECT_EQ(full.server.disposition, 17);
    EXPECT_EQ(full.signal.name, 0x602u);
    EXPECT_EQ(full.signal.disposition, 17);
    uint64_t address = full.data.address; // a copy: the record is packed, its 64-bit fields unaligned
    EXPECT_EQ(address, 0x9000u);
    // With this flag the kernel unmaps the archive from the sender once the message is sent, which
    // is the handover: the server must not touch or free it afterwards.
    EXPECT_EQ(full.data.deallocate, 1);
    EXPECT_EQ(full.data.copy, 1);
    EXPECT_EQ(full.data.type, 1);
    EXPECT_EQ(full.data.size, 16u);
    // Repeats the descriptor's size, the same agreement that the server demands of requests.
    EXPECT_EQ(full.dataCount, 16u);
    // The request's archive is the server's to release once the handler is done.
    EXPECT_TRUE(reply.deallocateData);
    uint64_t requestAddress = reply.dataAddress;
    // It must be the request's archive that gets released, not the reply's memory at 0x9000, which
    // the message itself gives away.
    EXPECT_EQ(requestAddress, reinterpret_cast<uintptr_t>(kArchive));
}

TEST(KSServedFamilies, BufferHandlerSeesExactlyTheSamplesSent)
{
    RecordingTarget target;
    KSServedReply reply;
    ASSERT_TRUE(KSGraphReceiver_server(bufferRequest(), target, reply));
    // Comparing whole vectors checks the length too, so a sample too many or too few would fail as
    // well as a changed one.
    EXPECT_EQ(target.samples, std::vector<float>(std::begin(kSamples), std::end(kSamples)));
    EXPECT_TRUE(reply.deallocateData);
    // 24 bytes, the size of the memory and not the number of samples.
    EXPECT_EQ(reply.dataSize, sizeof(kSamples));
}

namespace {

// A tap that makes its IO context's ports and an archive the reply hands over.
struct MakingTap : KSTapServing {
    // Unlike RecordingTarget, this handler supplies real rights and real memory, because its reply
    // goes through the kernel, which rejects invalid names and addresses.
    int32_t createIOContext(std::span<const uint8_t>, KSTapIOContextPorts& ports) override
    {
        using namespace platform::mach;
        PortName server = MACH_PORT_NULL;
        PortName signal = MACH_PORT_NULL;
        EXPECT_EQ(allocate(Right::Receive, &server), KERN_SUCCESS);
        EXPECT_EQ(allocate(Right::Receive, &signal), KERN_SUCCESS);
        // Allocation gives only a receive right. The reply moves a send right, so one has to exist
        // under the same name before the reply is sent.
        EXPECT_EQ(insertRight(server, server, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
        EXPECT_EQ(insertRight(signal, signal, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
        void* archive = nullptr;
        // The reply's descriptor asks the kernel to unmap this memory on sending, so it must be
        // pages of its own from the VM system, not heap or static storage.
        EXPECT_EQ(vmAllocate(&archive, 4096), KERN_SUCCESS);
        // 8 bytes include the closing NUL, which lets the receiver compare the text as a C string.
        // Only these 8 are announced, although the allocation is 4096.
        std::memcpy(archive, "archive", 8);
        ports = {server, signal, reinterpret_cast<uintptr_t>(archive), 8};
        return 0;
    }
};

} // namespace

TEST(KSServedFamilies, DeliveredRepliesReachTheSenderAndRequestsAreReleased)
{
    using namespace platform::mach;
    constexpr Timeout patience = std::chrono::nanoseconds(std::chrono::seconds(5));
    PortName tapPort = MACH_PORT_NULL;
    ASSERT_EQ(allocate(Right::Receive, &tapPort), KERN_SUCCESS);
    // Sending to the port takes a send right, which the receive right does not include.
    ASSERT_EQ(insertRight(tapPort, tapPort, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
    PortName daemonReply = MACH_PORT_NULL;
    ASSERT_EQ(allocate(Right::Receive, &daemonReply), KERN_SUCCESS);

    // Plays client and server on one thread: the request is queued on tapPort, received, served
    // and answered before the lambda returns. A failing ASSERT leaves only the lambda and not the
    // test, so the receives that follow are bounded by the timeout and cannot hang.
    auto serveOne = [&](const void* message) {
        ASSERT_EQ(send(static_cast<const MessageHeader*>(message), patience), MACH_MSG_SUCCESS);
        alignas(8) uint8_t received[256] = {};
        auto* header = reinterpret_cast<MessageHeader*>(received);
        ASSERT_EQ(receive(header, sizeof received, tapPort, patience), MACH_MSG_SUCCESS);
        MakingTap tap;
        KSServedReply reply;
        // The span ends at the size in the header. Mach writes a trailer after it, and passing the
        // whole buffer would make the size disagree with the header.
        auto bytes = std::span<const uint8_t>(received, header->size);
        (void)KSTap_server(bytes, tap, reply);
        // The served request is passed in again, because deliver needs its bytes to release what
        // it carried, besides sending the reply.
        EXPECT_EQ(reply.deliver(bytes), MACH_MSG_SUCCESS);
    };

    KSRequestQ1 create;
    create.header = KSAudiodRequestHeader(sizeof create, tapPort, daemonReply, 5000, true);
    create.data = KSAudiodOOL(kArchive, sizeof kArchive);
    create.dataCount = sizeof kArchive;
    serveOne(&create);
    alignas(8) uint8_t answer[256] = {};
    ASSERT_EQ(receive(reinterpret_cast<MessageHeader*>(answer), sizeof answer, daemonReply, patience),
        MACH_MSG_SUCCESS);
    KSTapReply5100 full;
    // Copied out at once, as the answer buffer is reused for the next reply.
    std::memcpy(&full, answer, sizeof full);
    EXPECT_EQ(full.header.id, 5100);
    EXPECT_EQ(full.header.size, 80u);
    // On receipt the kernel describes a moved send right by the type of right that arrived.
    EXPECT_EQ(full.server.disposition, MACH_MSG_TYPE_PORT_SEND);
    EXPECT_EQ(full.signal.disposition, MACH_MSG_TYPE_PORT_SEND);
    uint64_t address = full.data.address;
    ASSERT_EQ(full.dataCount, 8u);
    // The address is the one at which the kernel placed the memory for the receiver, not
    // necessarily the one MakingTap allocated.
    EXPECT_STREQ(reinterpret_cast<const char*>(address), "archive");

    // An identifier without routine: answered with -303, and the right it brought released.
    PortName carried = MACH_PORT_NULL;
    PortName notify = MACH_PORT_NULL;
    ASSERT_EQ(allocate(Right::Receive, &carried), KERN_SUCCESS);
    ASSERT_EQ(allocate(Right::Receive, &notify), KERN_SUCCESS);
    PortName previous = MACH_PORT_NULL;
    ASSERT_EQ(requestNotification(
                  carried, MACH_NOTIFY_NO_SENDERS, 0, notify, MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous),
        KERN_SUCCESS);
    KSRequestQ2 unknown;
    unknown.header = KSAudiodRequestHeader(sizeof unknown, tapPort, daemonReply, 5003, true);
    unknown.data = KSAudiodOOL(kArchive, sizeof kArchive);
    // The send right is made from the receive right as the message is sent, so carried needs no
    // send right of its own beforehand.
    unknown.port = KSAudiodPort(carried, kKSDispositionMakeSend);
    unknown.dataCount = sizeof kArchive;
    serveOne(&unknown);
    ASSERT_EQ(receive(reinterpret_cast<MessageHeader*>(answer), sizeof answer, daemonReply, patience),
        MACH_MSG_SUCCESS);
    KSReplyP0 status;
    std::memcpy(&status, answer, sizeof status);
    // The request's identifier plus 100, as in replies to known identifiers: 5003 gives 5103.
    EXPECT_EQ(status.header.id, 5103);
    EXPECT_EQ(status.returnCode, -303);
    ASSERT_EQ(
        receive(reinterpret_cast<MessageHeader*>(answer), sizeof answer, notify, patience), MACH_MSG_SUCCESS);
    EXPECT_EQ(reinterpret_cast<MessageHeader*>(answer)->id, MACH_NOTIFY_NO_SENDERS);
}
