// The shared-memory channel: set-up, readiness, time-outs and catching up, and a receiver driven by hand.
#include "TransportTestSupport.h"
#include "VLAUDebugLogger.h"
#include "VLAUMessagePort.h"
#include "ZLLogCapture.h"

#include "platform/Dispatch/testing/World.h"
#include "platform/Mach/RemoteMemoryEntry.h"
#include "platform/Mach/Semaphore.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <vector>

namespace mach = platform::mach;
using namespace std::chrono_literals;

namespace {

template<typename T> std::atomic_ref<T> field(T& value)
{
    return std::atomic_ref<T>(value);
}

bool logged(const ZLLogCapture& capture, const std::string& text)
{
    auto texts = capture.texts();
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

class SharedRenderTest : public ::testing::Test {
protected:
    void SetUp() override { VLAUDebugLogger::sharedLogger()->setEnabled(true); }
    void TearDown() override { VLAUDebugLogger::sharedLogger()->setEnabled(false); }

    std::unique_ptr<VLAUMessagePortRecieve> receiver(const std::string& portName, float gain)
    {
        auto end = VLAUMessagePortRecieve::initWithPortName(portName);
        EXPECT_TRUE(end);
        if (end)
            end->resume([this, gain](float* samples, int32_t channels, int32_t frames, double) {
                std::unique_lock lock(gate);
                opened.wait(lock, [&] { return !held; });
                for (int32_t i = 0; i < channels * frames; ++i)
                    samples[i] *= gain;
                lock.unlock();
                handled.count();
            });
        return end;
    }

    void hold()
    {
        std::lock_guard lock(gate);
        held = true;
    }
    void release()
    {
        std::lock_guard lock(gate);
        held = false;
        opened.notify_all();
    }

    RemoteTestSupport::Directory directory;
    ZLLogCapture capture;
    CallCounter handled;
    std::mutex gate;
    std::condition_variable opened;
    bool held = false;
};

TEST_F(SharedRenderTest, RequestsMoveToTheAreaOnceTheReceiverIsReady)
{
    const std::string name = "com.example.app.farunit.shared";
    auto end = receiver(name, 3);
    auto sender = VLAUMessagePortSend::initWithPortName(name);
    ASSERT_TRUE(end && sender);
    ASSERT_TRUE(sender->enableSharedRendering());
    EXPECT_TRUE(sender->enableSharedRendering());
    ASSERT_TRUE(eventually([&] { return sender->isSharedRenderingReady(); }));
    EXPECT_EQ(end->sharedThreadCount(), 1);
    auto texts = capture.texts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                  [&](const std::string& line) { return line.find("Rendering over shared memory to " + name) != std::string::npos; }),
        1);

    std::vector<float> block {1, 2, 3, 4};
    ASSERT_TRUE(sender->sendMessageWithTimeoutSeconds(5, block.data(), 2, 2, 48000));
    EXPECT_EQ(block, (std::vector<float> {3, 6, 9, 12}));
    EXPECT_EQ(sender->sharedHeaderForTesting()->sequence, 1u);
    EXPECT_EQ(sender->sharedHeaderForTesting()->acknowledged, 1u);
    EXPECT_EQ(sender->sequence(), 0u);

    // Shapes the area cannot hold are not sent.
    std::vector<float> large(kVLAUSharedCapacity + 1);
    EXPECT_FALSE(sender->sendMessageWithTimeoutSeconds(5, large.data(), 1, int32_t(large.size()), 48000));
    EXPECT_FALSE(sender->sendMessageWithTimeoutSeconds(5, block.data(), 0, 2, 48000));
    EXPECT_EQ(sender->sharedHeaderForTesting()->sequence, 1u);
    std::vector<float> full(kVLAUSharedCapacity, 1);
    ASSERT_TRUE(sender->sendMessageWithTimeoutSeconds(5, full.data(), 2, int32_t(full.size() / 2), 48000));
    EXPECT_EQ(full.back(), 3);

    // Closing the sender destroys its semaphores, which ends the receiver's thread.
    sender->invalidate();
    ASSERT_TRUE(eventually([&] { return end->sharedThreadCount() == 0; }));
    EXPECT_TRUE(logged(capture, "Stopped rendering over shared memory for " + name + " (89)"));
}

TEST_F(SharedRenderTest, UntilTheReceiverIsReadyRequestsTravelAsMessages)
{
    const std::string name = "com.example.app.farunit.notready";
    RawReceiver peer(name);
    auto sender = VLAUMessagePortSend::initWithPortName(name);
    ASSERT_TRUE(sender);
    ASSERT_TRUE(sender->enableSharedRendering());
    auto setup = peer.take();
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->header.id, kVLAUSharedSetupId);
    ASSERT_TRUE(VLAUCheckedSharedRenderSetupMessage(std::as_bytes(std::span(peer.kept.back()))));

    float block[2] = {1, 2};
    EXPECT_FALSE(sender->sendMessageWithTimeoutSeconds(0.0005, block, 1, 2, 48000));
    auto request = peer.take();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->header.id, 0x52000001);
    EXPECT_EQ(sender->sharedHeaderForTesting()->sequence, 0u);

    // Ready: the next request goes to the area, and no message leaves.
    field(sender->sharedHeaderForTesting()->receiverReady).store(1);
    EXPECT_FALSE(sender->sendMessageWithTimeoutSeconds(0.0005, block, 1, 2, 48000));
    EXPECT_EQ(sender->sharedHeaderForTesting()->sequence, 1u);
    EXPECT_FALSE(peer.take(mach::kNoWait));
}

TEST_F(SharedRenderTest, WakesWithoutTheAnswerEndTheBlockInsteadOfSpinning)
{
    // The host holds the semaphore that wakes the sender. Signalled ahead
    // (in a loop, or by writing its count in the shared page), every wait on
    // it returns at once: the block may take one such wake, the one a late
    // block leaves, and the rest stay untaken.
    struct Row {
        const char* name;
        int signalled;
        int leftAfter;
    };
    const Row rows[] = {
        {"a wake left over from a late block", 1, 0},
        {"two wakes", 2, 0},
        {"a host that signalled a thousand times", 1000, 998},
    };
    // A receiver said to run on another processor has the sender look at the area before it waits; the
    // number is one no processor has, so the sender never finds itself there.
    for (const uint32_t receiverProcessor : {0u, uint32_t(CPU_SETSIZE) + 1}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (receiverProcessor ? ", the sender looking first" : ""));
            const std::string name = "com.example.app.farunit.spin";
            RawReceiver peer(name);
            auto sender = VLAUMessagePortSend::initWithPortName(name);
            ASSERT_TRUE(sender);
            ASSERT_TRUE(sender->enableSharedRendering());
            ASSERT_TRUE(peer.take());
            VLAUSharedRenderSetupMessage setup;
            ASSERT_EQ(peer.kept.back().size(), sizeof setup);
            std::memcpy(&setup, peer.kept.back().data(), sizeof setup);
            field(sender->sharedHeaderForTesting()->receiverReady).store(1);
            field(sender->sharedHeaderForTesting()->receiverProcessor).store(receiverProcessor);

            for (int i = 0; i < row.signalled; ++i)
                ASSERT_EQ(mach::semaphoreSignal(setup.toSender.name), mach::KERN_SUCCESS);
            float block[2] = {1, 2};
            EXPECT_FALSE(sender->sendMessageWithTimeoutSeconds(0.002, block, 1, 2, 48000));
            int left = 0;
            while (mach::semaphoreWait(setup.toSender.name, mach::kNoWait) == mach::KERN_SUCCESS)
                ++left;
            EXPECT_EQ(left, row.leftAfter);
            EXPECT_EQ(block[0], 1) << "no answer was taken";
            sender->invalidate();
        }
    }
}

TEST_F(SharedRenderTest, AfterATimeOutRequestsWaitForTheReceiverToCatchUp)
{
    platform::testing::World world;
    const std::string name = "com.example.app.farunit.late";
    auto end = receiver(name, 2);
    auto sender = VLAUMessagePortSend::initWithPortName(name);
    ASSERT_TRUE(end && sender);
    ASSERT_TRUE(sender->enableSharedRendering());
    ASSERT_TRUE(eventually([&] { return sender->isSharedRenderingReady(); }));

    hold();
    std::atomic<int> late {-1};
    float first[1] = {1};
    std::thread request([&] { late = sender->sendMessageWithTimeoutSeconds(0.01, first, 1, 1, 48000); });
    // The request takes its deadline when it starts, so time moves until it is done.
    const auto limit = platform::dispatch::clock_control::realNow() + 30s;
    while (late.load() == -1 && platform::dispatch::clock_control::realNow() < limit)
        world.advance(1ms);
    request.join();
    EXPECT_EQ(handled.calls(), 0);
    EXPECT_EQ(late.load(), 0);

    // The late block is not finished: nothing is written or signalled.
    float second[1] = {5};
    EXPECT_FALSE(sender->sendMessageWithTimeoutSeconds(5, second, 1, 1, 48000));
    EXPECT_EQ(sender->sharedHeaderForTesting()->sequence, 1u);
    EXPECT_EQ(second[0], 5);

    // Once it is, the wake it leaves behind does not count as the next answer.
    release();
    ASSERT_TRUE(eventually([&] { return field(sender->sharedHeaderForTesting()->acknowledged).load() == 1; }));
    float third[1] = {7};
    EXPECT_TRUE(sender->sendMessageWithTimeoutSeconds(5, third, 1, 1, 48000));
    EXPECT_EQ(third[0], 14);
    EXPECT_EQ(handled.calls(), 2);
    sender->invalidate();
    ASSERT_TRUE(eventually([&] { return end->sharedThreadCount() == 0; }));
}

// Runs the calling thread, and the threads it starts from now on, on `processor` alone.
bool runOn(int processor)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
}

TEST_F(SharedRenderTest, BlocksInARowEachComeBackWithTheirOwnAnswerWhereverTheSidesRun)
{
    // A side whose peer runs on another processor looks at the area before it
    // sleeps, and takes its semaphore's signal after the look; one that shares
    // the peer's processor sleeps at once. Either way every block must come
    // back answered, and no wake may be left over: a sender that then shares
    // the receiver's processor would take it for its next block's answer and
    // end that block as woken without one. The sender moves between the
    // phases; the receiver stays where it started.
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    struct Restore {
        cpu_set_t& allowed;
        ~Restore() { EXPECT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0); }
    } restore {allowed};
    std::vector<int> processors;
    for (int processor = 0; processor < CPU_SETSIZE; ++processor)
        if (CPU_ISSET(processor, &allowed))
            processors.push_back(processor);
    if (processors.size() < 2)
        GTEST_SKIP() << "needs two processors";
    const int receiverOn = processors[0];
    const int elsewhere = processors[1];
    const std::string name = "com.example.app.farunit.turns";
    // The receiver's threads start on its processor and stay there.
    ASSERT_TRUE(runOn(receiverOn));
    auto end = receiver(name, 2);
    auto sender = VLAUMessagePortSend::initWithPortName(name);
    ASSERT_TRUE(end && sender);
    ASSERT_TRUE(sender->enableSharedRendering());
    ASSERT_TRUE(eventually([&] { return sender->isSharedRenderingReady(); }));

    struct Phase {
        const char* name;
        int senderOn;
    };
    const Phase phases[] = {
        {"the sides on processors of their own", elsewhere},
        {"the sender on the receiver's processor", receiverOn},
        {"the sender on a processor of its own again", elsewhere},
        {"and back on the receiver's", receiverOn},
    };
    int block = 0;
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        ASSERT_TRUE(runOn(phase.senderOn));
        const int before = handled.calls();
        for (int turn = 0; turn < 200; ++turn) {
            ++block;
            std::vector<float> samples {float(block), float(-block)};
            ASSERT_TRUE(sender->sendMessageWithTimeoutSeconds(5, samples.data(), 2, 1, 48000)) << block;
            ASSERT_EQ(samples, (std::vector<float> {2.0f * block, -2.0f * block})) << block;
        }
        EXPECT_EQ(handled.calls() - before, 200);
        EXPECT_EQ(field(sender->sharedHeaderForTesting()->senderProcessor).load(), uint32_t(phase.senderOn + 1));
        EXPECT_EQ(field(sender->sharedHeaderForTesting()->receiverProcessor).load(), uint32_t(receiverOn + 1));
    }
    sender->invalidate();
    ASSERT_TRUE(eventually([&] { return end->sharedThreadCount() == 0; }));
}

// A sender built from the platform's calls, so a test can write the area as it likes.
struct HandMadeSender {
    explicit HandMadeSender(const std::string& name, uint64_t entrySize = kVLAUSharedAreaSize, uint64_t claimedSize = 0)
    {
        EXPECT_EQ(mach::bootstrapLookUp(name, &target), mach::KERN_SUCCESS);
        EXPECT_EQ(mach::makeMemoryEntry(entrySize, &entry), mach::KERN_SUCCESS);
        EXPECT_EQ(mach::mapMemoryEntry(entry, &address, &size), mach::KERN_SUCCESS);
        EXPECT_EQ(mach::semaphoreCreate(&toReceiver, mach::SYNC_POLICY_FIFO, 0), mach::KERN_SUCCESS);
        EXPECT_EQ(mach::semaphoreCreate(&toSender, mach::SYNC_POLICY_FIFO, 0), mach::KERN_SUCCESS);
        EXPECT_EQ(mach::allocate(mach::Right::Receive, &control), mach::KERN_SUCCESS);
        auto message = VLAUMakeSharedRenderSetupMessage(
            target, entry, toReceiver, toSender, control, claimedSize ? claimedSize : size);
        EXPECT_EQ(mach::send(&message.header, mach::kNoWait), mach::KERN_SUCCESS);
    }
    ~HandMadeSender()
    {
        (void)mach::semaphoreDestroy(toReceiver);
        (void)mach::semaphoreDestroy(toSender);
        (void)mach::unmapMemoryEntry(address, size);
        (void)mach::deallocate(entry);
        (void)mach::deallocate(target);
    }
    VLAUSharedRenderHeader& header() const { return *static_cast<VLAUSharedRenderHeader*>(address); }
    float* samples() const { return reinterpret_cast<float*>(static_cast<std::byte*>(address) + 64); }

    // Writes a block and waits for its answer.
    mach::KernReturn render(int32_t channels, int32_t frames)
    {
        field(header().channels).store(channels);
        field(header().frames).store(frames);
        field(header().rate).store(48000.0);
        field(header().sequence).store(header().sequence + 1);
        return mach::semaphoreWaitSignal(toSender, toReceiver, 10s);
    }

    mach::PortName target = mach::MACH_PORT_NULL;
    mach::PortName entry = mach::MACH_PORT_NULL;
    mach::PortName toReceiver = mach::MACH_PORT_NULL;
    mach::PortName toSender = mach::MACH_PORT_NULL;
    mach::PortName control = mach::MACH_PORT_NULL;
    void* address = nullptr;
    uint64_t size = 0;
};

TEST_F(SharedRenderTest, AReceiverAcknowledgesBlocksItCannotRenderAndWaitsOutSpuriousWakes)
{
    const std::string name = "com.example.app.farunit.handmade";
    auto end = receiver(name, 2);
    ASSERT_TRUE(end);
    HandMadeSender sender(name);
    ASSERT_TRUE(eventually([&] { return field(sender.header().receiverReady).load() == 1; }));

    const struct {
        const char* name;
        int32_t channels;
        int32_t frames;
    } unfit[] = {{"beyond the capacity", 1000, 1000}, {"no channels", 0, 4}, {"negative frames", 2, -1},
        {"a product past 32 bits", 0x10000, 0x10000}};
    for (const auto& row : unfit) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(sender.render(row.channels, row.frames), mach::KERN_SUCCESS);
        EXPECT_EQ(field(sender.header().acknowledged).load(), sender.header().sequence);
    }
    EXPECT_EQ(handled.calls(), 0);

    sender.samples()[0] = 4;
    ASSERT_EQ(sender.render(1, 1), mach::KERN_SUCCESS);
    EXPECT_EQ(sender.samples()[0], 8);

    // A wake without a new block is not answered.
    ASSERT_EQ(mach::semaphoreSignal(sender.toReceiver), mach::KERN_SUCCESS);
    ASSERT_EQ(sender.render(1, 1), mach::KERN_SUCCESS);
    ASSERT_TRUE(eventually([&] { return field(sender.header().acknowledged).load() == sender.header().sequence; }));
    EXPECT_EQ(mach::semaphoreWait(sender.toSender, mach::kNoWait), mach::KERN_OPERATION_TIMED_OUT);
    EXPECT_EQ(handled.calls(), 2);

    // Destroyed semaphores end the thread with "operation cancelled".
    ASSERT_EQ(mach::semaphoreDestroy(sender.toReceiver), mach::KERN_SUCCESS);
    ASSERT_TRUE(eventually([&] { return end->sharedThreadCount() == 0; }));
    EXPECT_TRUE(logged(capture, "Stopped rendering over shared memory for " + name + " (89)"));
    EXPECT_EQ(field(sender.header().receiverReady).load(), 0);
}

TEST_F(SharedRenderTest, AnAreaSmallerThanItsCapacityIsNeverMapped)
{
    const std::string name = "com.example.app.farunit.small";
    auto end = receiver(name, 2);
    ASSERT_TRUE(end);
    // The entry holds one page though the message claims the whole area.
    HandMadeSender sender(name, 4096, kVLAUSharedAreaSize);
    ASSERT_TRUE(eventually([&] { return logged(capture, "Shared render memory too small for " + name + " (4096)"); }));
    ASSERT_TRUE(eventually([&] { return end->sharedThreadCount() == 0; }));
    EXPECT_EQ(field(sender.header().receiverReady).load(), 0);
}

} // namespace
