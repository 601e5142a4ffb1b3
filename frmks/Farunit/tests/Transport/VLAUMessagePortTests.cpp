// The audio channel over Mach messages: gain round trips, ids and late replies, one-way blocks, hostile
// messages at a receiver, workgroups and closing.
#include "TransportTestSupport.h"
#include "VLAUDebugLogger.h"
#include "VLAUMessagePort.h"
#include "VLAUReceiveWorkgroup.h"
#include "VLAUTransportTime.h"
#include "ZLLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace mach = platform::mach;
using namespace std::chrono_literals;

namespace {

class MessagePortTest : public ::testing::Test {
protected:
    std::string name(const char* suffix) const { return std::string("com.example.app.farunit.") + suffix; }

    // A receiver that applies `gain` and counts its calls.
    std::unique_ptr<VLAUMessagePortRecieve> gainReceiver(const std::string& portName, float gain)
    {
        auto receiver = VLAUMessagePortRecieve::initWithPortName(portName);
        EXPECT_TRUE(receiver);
        if (receiver)
            receiver->resume([this, gain](float* samples, int32_t channels, int32_t frames, double rate) {
                lastShape = {channels, frames, rate};
                for (int32_t i = 0; i < channels * frames; ++i)
                    samples[i] *= gain;
                handled.count();
            });
        return receiver;
    }

    RemoteTestSupport::Directory directory;
    CallCounter handled;
    struct Shape {
        int32_t channels = 0;
        int32_t frames = 0;
        double rate = 0;
        bool operator==(const Shape&) const = default;
    } lastShape;
};

TEST_F(MessagePortTest, ARequestComesBackProcessedAndAOneWayBlockLeavesTheBufferAlone)
{
    auto receiver = gainReceiver(name("gain"), 2);
    auto sender = VLAUMessagePortSend::initWithPortName(name("gain"));
    ASSERT_TRUE(receiver && sender);
    std::vector<float> block {1, -2, 3, -4, 0.5f, 6};
    ASSERT_TRUE(sender->sendMessageWithTimeoutSeconds(5, block.data(), 2, 3, 48000));
    EXPECT_EQ(block, (std::vector<float> {2, -4, 6, -8, 1, 12}));
    EXPECT_EQ(lastShape, (Shape {2, 3, 48000}));
    EXPECT_EQ(sender->sequence(), 1u);
    // The receiver's thread follows the blocks' duration: 3 frames at 48 kHz.
    EXPECT_EQ(handled.calls(), 1);

    ASSERT_TRUE(sender->sendMessageWithTimeoutSeconds(0, block.data(), 2, 3, 44100));
    EXPECT_TRUE(handled.waitFor(2));
    EXPECT_EQ(block, (std::vector<float> {2, -4, 6, -8, 1, 12}));
    EXPECT_EQ(lastShape, (Shape {2, 3, 44100}));
    EXPECT_EQ(sender->sequence(), 1u);

    // Shapes the channel cannot carry are refused before anything is sent.
    EXPECT_FALSE(sender->sendMessageWithTimeoutSeconds(5, block.data(), 0, 3, 48000));
    EXPECT_FALSE(sender->sendMessageWithTimeoutSeconds(5, block.data(), 2, -1, 48000));
    EXPECT_FALSE(sender->sendMessageWithTimeoutSeconds(5, block.data(), 0x10000, 0x10000, 48000));
    EXPECT_EQ(handled.calls(), 2);
}

TEST_F(MessagePortTest, RequestIdsCountIn24BitsAndLateRepliesAreCollectedFirst)
{
    RawReceiver peer(name("raw"));
    auto sender = VLAUMessagePortSend::initWithPortName(name("raw"));
    ASSERT_TRUE(sender);
    float block[2] = {1, 2};
    float answer[2] = {10, 20};

    // Below a millisecond the wait is 0: the reply is not there yet.
    EXPECT_FALSE(sender->sendMessageWithTimeoutSeconds(0.0005, block, 1, 2, 48000));
    auto first = peer.take();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->header.id, 0x52000001);
    EXPECT_TRUE(mach::isValidName(first->header.remotePort));
    EXPECT_EQ(sender->outstandingID(), 0x52000001);

    // Still no answer: the next request is not even sent.
    EXPECT_FALSE(sender->sendMessageWithTimeoutSeconds(5, block, 1, 2, 48000));
    EXPECT_FALSE(peer.take(mach::kNoWait));

    // The late answer, an answer to nothing, and the answer to the next request.
    ASSERT_EQ(peer.reply(*first, 0x52000001, answer, 1, 2, 8), mach::KERN_SUCCESS);
    ASSERT_EQ(peer.reply(*first, 0x5200ABCD, answer, 1, 2, 8), mach::KERN_SUCCESS);
    float next[2] = {30, 40};
    ASSERT_EQ(peer.reply(*first, 0x52000002, next, 1, 2, 8), mach::KERN_SUCCESS);
    EXPECT_TRUE(sender->sendMessageWithTimeoutSeconds(5, block, 1, 2, 48000));
    EXPECT_EQ(block[0], 30);
    EXPECT_EQ(block[1], 40);
    EXPECT_EQ(sender->outstandingID(), 0);
    ASSERT_TRUE(peer.take());

    // An answer of the right id whose region is short, or of another shape, is not copied.
    const struct {
        const char* name;
        int32_t channels;
        int32_t frames;
        uint32_t bytes;
    } shortReplies[] = {{"region short", 1, 2, 4}, {"another shape", 2, 1, 8}};
    uint32_t id = 0x52000003;
    for (const auto& row : shortReplies) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(peer.reply(*first, mach::MessageId(id++), answer, row.channels, row.frames, row.bytes), mach::KERN_SUCCESS);
        block[0] = 1;
        EXPECT_FALSE(sender->sendMessageWithTimeoutSeconds(5, block, 1, 2, 48000));
        EXPECT_EQ(block[0], 1);
        ASSERT_TRUE(peer.take());
    }

    // After 0xFFFFFF the sequence starts again at 0.
    sender->setSequenceForTesting(0xFFFFFF);
    EXPECT_FALSE(sender->sendMessageWithTimeoutSeconds(0.0005, block, 1, 2, 48000));
    auto wrapped = peer.take();
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->header.id, 0x52000000);

    // A one-way message carries no reply port.
    EXPECT_TRUE(sender->sendMessageWithTimeoutSeconds(0, block, 1, 2, 48000));
    auto oneWay = peer.take();
    ASSERT_TRUE(oneWay);
    EXPECT_EQ(oneWay->header.id, kVLAUOneWayId);
    EXPECT_EQ(oneWay->header.remotePort, mach::MACH_PORT_NULL);
}

TEST_F(MessagePortTest, AReceiverDropsMessagesThatDoNotHoldWhatTheyClaim)
{
    auto receiver = gainReceiver(name("hostile"), 2);
    ASSERT_TRUE(receiver);
    mach::PortName target = mach::MACH_PORT_NULL;
    ASSERT_EQ(mach::bootstrapLookUp(name("hostile"), &target), mach::KERN_SUCCESS);
    mach::PortName replies = mach::MACH_PORT_NULL;
    ASSERT_EQ(mach::allocate(mach::Right::Receive, &replies), mach::KERN_SUCCESS);
    float small[4] = {1, 1, 1, 1};
    mach::PortName spare = mach::MACH_PORT_NULL;
    ASSERT_EQ(mach::allocate(mach::Right::Receive, &spare), mach::KERN_SUCCESS);

    const struct {
        const char* name;
        std::function<void(VLAUAudioMessage&)> change;
    } rows[] = {
        {"a million samples claimed over 16 bytes", [](auto& m) { m.channels = 1000; m.frames = 1000; }},
        {"not complex", [](auto& m) { m.header.bits = mach::machMsghBits(mach::MACH_MSG_TYPE_COPY_SEND, mach::MACH_MSG_TYPE_MAKE_SEND); }},
        {"a port where the region should be", [&](auto& m) {
             mach::PortDescriptor port;
             port.name = spare;
             port.disposition = mach::MACH_MSG_TYPE_MAKE_SEND;
             std::memcpy(static_cast<void*>(&m.region), &port, sizeof port);
             m.header.size = 64;
         }},
        {"a workgroup message of the wrong size", [](auto& m) { m.header.id = kVLAUWorkgroupId; }},
        {"a set-up message of the wrong size", [](auto& m) { m.header.id = kVLAUSharedSetupId; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        VLAUAudioMessage message = VLAUMakeAudioMessage(target, replies, 1, small, 2, 2, 48000);
        row.change(message);
        EXPECT_EQ(mach::send(&message.header, 5s), mach::KERN_SUCCESS);
    }
    // The thread still serves, and nothing came back before this answer.
    VLAUAudioMessage good = VLAUMakeAudioMessage(target, replies, 9, small, 2, 2, 48000);
    ASSERT_EQ(mach::send(&good.header, 5s), mach::KERN_SUCCESS);
    alignas(8) std::byte buffer[kVLAUReplyBufferSize];
    auto* header = reinterpret_cast<mach::MessageHeader*>(buffer);
    ASSERT_EQ(mach::receive(header, sizeof buffer, replies, 10s), mach::KERN_SUCCESS);
    EXPECT_EQ(header->id, good.header.id);
    VLAUDestroyReceivedMessage(std::span(buffer, header->size));
    EXPECT_EQ(mach::receive(header, sizeof buffer, replies, mach::kNoWait), mach::MACH_RCV_TIMED_OUT);
    EXPECT_EQ(handled.calls(), 1);
    EXPECT_EQ(receiver->sharedThreadCount(), 0);

    (void)mach::deallocate(target);
    (void)mach::modRefs(replies, mach::Right::Receive, -1);
    (void)mach::modRefs(spare, mach::Right::Receive, -1);
}

TEST_F(MessagePortTest, TheReceiverThreadJoinsAndLeavesTheSendersWorkgroup)
{
    auto receiver = gainReceiver(name("workgroup"), 1);
    auto sender = VLAUMessagePortSend::initWithPortName(name("workgroup"));
    ASSERT_TRUE(receiver && sender);
    auto workgroup = std::make_shared<platform::system::WorkGroup>("render", 0);
    mach::PortName port = VLAUMakeWorkgroupPort(workgroup);
    ASSERT_TRUE(mach::isValidName(port));
    float block[1] = {1};
    ASSERT_TRUE(sender->sendWorkgroupPort(port));
    // Messages are handled in order: once this comes back, the workgroup was handled.
    ASSERT_TRUE(sender->sendMessageWithTimeoutSeconds(5, block, 1, 1, 48000));
    EXPECT_TRUE(workgroup->isMember(receiver->thread()));

    ASSERT_TRUE(sender->sendWorkgroupPort(mach::MACH_PORT_NULL));
    ASSERT_TRUE(sender->sendMessageWithTimeoutSeconds(5, block, 1, 1, 48000));
    EXPECT_FALSE(workgroup->isMember(receiver->thread()));
}

TEST_F(MessagePortTest, ClosingEitherEndEndsTheChannel)
{
    auto receiver = gainReceiver(name("close"), 1);
    auto sender = VLAUMessagePortSend::initWithPortName(name("close"));
    ASSERT_TRUE(receiver && sender);
    float block[1] = {1};
    ASSERT_TRUE(sender->sendMessageWithTimeoutSeconds(5, block, 1, 1, 48000));

    // A second receiver cannot take a served name.
    EXPECT_FALSE(VLAUMessagePortRecieve::initWithPortName(name("close")));

    // The close waits for the receiver's thread for half a second of real time at most. A
    // machine too busy to end the thread within it gets the line that says so, and the
    // thread ends a little later; a close that did not wait at all gets neither.
    VLAUDebugLogger::sharedLogger()->setEnabled(true);
    ZLLogCapture capture;
    receiver->invalidate();
    receiver->invalidate();
    VLAUDebugLogger::sharedLogger()->setEnabled(false);
    EXPECT_FALSE(receiver->isValid());
    if (receiver->thread() != std::thread::id()) {
        const auto texts = capture.texts();
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& line) {
            return line.find("VLAUMessagePortRecieve timed out waiting for thread exit") != std::string::npos;
        })) << "the close returned before the receiver's thread ended, without saying it gave up";
        EXPECT_TRUE(eventually([&] { return receiver->thread() == std::thread::id(); }));
    }
    // The dead receiver shows as a failed send; the name is gone, so the end stays invalid.
    EXPECT_FALSE(sender->sendMessageWithTimeoutSeconds(5, block, 1, 1, 48000));
    EXPECT_FALSE(sender->isValid());
    EXPECT_FALSE(VLAUMessagePortSend::initWithPortName(name("close")));

    // The name serves again once its old receiver is gone.
    auto again = VLAUMessagePortRecieve::initWithPortName(name("close"));
    ASSERT_TRUE(again);

    // Closing from the handler's own thread does not wait for itself.
    VLAUMessagePortRecieve* self = again.get();
    std::atomic<bool> closed {false};
    again->resume([&](float*, int32_t, int32_t, double) {
        self->invalidate();
        closed = true;
    });
    auto closer = VLAUMessagePortSend::initWithPortName(name("close"));
    ASSERT_TRUE(closer);
    EXPECT_TRUE(closer->sendMessageWithTimeoutSeconds(5, block, 1, 1, 48000));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(eventually([&] { return again->thread() == std::thread::id(); }));
}

TEST(TransportTimeTest, TicksFollowTheTimebase)
{
    EXPECT_EQ(VLAUTicksFromSeconds(0.5), 500'000'000u);
    const VLAUMachTimespec time = VLAUTimespecFromTicks(2'500'000'001);
    EXPECT_EQ(time.seconds, 2u);
    EXPECT_EQ(time.nanoseconds, 500'000'001);
    VLAUSetThreadPeriod(1'000'000);
    EXPECT_EQ(VLAUCurrentThreadPeriod(), 1'000'000u);
}

} // namespace
