// VLAUWeakProxyTests: the weak proxy after its target has gone, main-thread forwarding, scratch buffers and listeners.
#include "VLAUEventListener.h"
#include "VLAUScratchBuffer.h"
#include "VLAUWeakProxy.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Stands in for a real target behind the weak proxy. It supplies the class description that the
// proxy goes on answering from after the target is destroyed, and it decides for each selector
// whether a message must move to the main thread. Its members are atomic because blocks forwarded
// to it may run on different threads.
class Controller : public VLAUWeakProxyTarget {
public:
    VLAUProxyClass proxyClass() const override
    {
        // In order: the class name, the selectors it responds to, the protocols it conforms to and
        // its superclasses. The tests below query each of the last three lists through the proxy.
        return {"Controller", {"update:", "drag:"}, {"ControllerInterface"}, {"ViewController", "Responder"}};
    }
    // Everything but "drag:" moves to the main thread, and only when the proxy was made with
    // main-thread forwarding on.
    bool weakProxyShouldRunSelectorOnMainThread(std::string_view selector) const override { return selector != "drag:"; }
    std::atomic<int> updates {0};
    std::atomic<bool> ranOnMain {false};
};

} // namespace

TEST(VLAUWeakProxy, AnswersFromTheStoredClassOnceTheTargetHasGone)
{
    auto target = std::make_shared<Controller>();
    auto proxy = VLAUWeakProxy<Controller>::proxyWithTarget(target);
    EXPECT_TRUE(proxy->forward("update:", [](Controller& c) { ++c.updates; }));
    EXPECT_EQ(target->updates, 1);
    EXPECT_NE(proxy->description().find("target=<Controller: 0x"), std::string::npos);

    // This drops the only strong reference. The proxy does not keep its target alive, so from here
    // on forwarding returns false and does not run the block.
    target.reset();
    int ran = 0;
    EXPECT_FALSE(proxy->forward("update:", [&](Controller&) { ++ran; }));
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(proxy->respondsToSelector("update:"));
    EXPECT_FALSE(proxy->respondsToSelector("close"));
    EXPECT_TRUE(proxy->conformsToProtocol("ControllerInterface"));
    EXPECT_TRUE(proxy->isKindOfClass("Responder"));
    EXPECT_FALSE(proxy->isKindOfClass("Window"));
    EXPECT_NE(proxy->description().find("target=(null)"), std::string::npos);
}

TEST(VLAUWeakProxy, MainThreadForwardingAndItsExemptions)
{
    platform::testing::World world;
    auto target = std::make_shared<Controller>();
    // The second argument turns main-thread forwarding on; the first test leaves it out.
    auto proxy = VLAUWeakProxy<Controller>::proxyWithTarget(target, true);

    // On the main thread the message runs at once.
    proxy->forward("update:", [](Controller& c) { c.ranOnMain = platform::dispatch::isMainThread(); });
    EXPECT_TRUE(target->ranOnMain);

    auto worker = platform::dispatch::Queue::createSerial("test.proxy");
    std::atomic<int> done {0};
    // Both flags start with the opposite of the expected result, so a block that never ran fails
    // the test.
    std::atomic<bool> dragOnMain {true};
    std::atomic<bool> updateOnMain {false};
    worker->async([&] {
        proxy->forward("drag:", [&](Controller&) { dragOnMain = platform::dispatch::isMainThread(); });
        proxy->forward("update:", [&](Controller&) { updateOnMain = platform::dispatch::isMainThread(); });
        // Raised after both forwards have returned. The check of updateOnMain below therefore also
        // relies on forward waiting until its block has run on the main thread.
        ++done;
    });
    // Serves the main queue while waiting; without that the forwarded "update:" could not run and
    // the worker would not get any further.
    world.runUntil([&] { return done == 1; });
    EXPECT_FALSE(dragOnMain);
    EXPECT_TRUE(updateOnMain);
}

TEST(VLAUScratchBuffer, ChannelStorageOnlyWhenAsked)
{
    VLAUScratchBuffer owned(256, 3, 48000, true);
    EXPECT_EQ(owned.frames(), 256);
    EXPECT_EQ(owned.channels(), 3);
    EXPECT_EQ(owned.rate(), 48000);
    for (int c = 0; c < 3; ++c) {
        ASSERT_NE(owned.deinterleavedSamples()[c], nullptr);
        owned.deinterleavedSamples()[c][255] = float(c);  // Each channel holds its frames.
    }
    // The last interleaved sample, index 767 for 256 frames of 3 channels, must be inside the
    // storage.
    owned.interleavedSamples()[256 * 3 - 1] = 1;

    VLAUScratchBuffer bare(128, 2, 44100, false);
    EXPECT_FALSE(bare.allocateChannelSamples());
    EXPECT_EQ(bare.deinterleavedSamples()[0], nullptr);
    EXPECT_EQ(bare.deinterleavedSamples()[1], nullptr);
    float mine[128];
    // The buffer takes the pointer itself and copies no samples, so the array has to outlive its
    // use through the buffer.
    bare.setChannel(1, mine);
    EXPECT_EQ(bare.deinterleavedSamples()[1], mine);
}

TEST(VLAUEventListener, AnEmptyListHearsNothingAndReleasesCleanly)
{
    platform::testing::World world;
    int calls = 0;
    {
        auto listener = VLAUEventListener::initWithAudioUnitParameters(nullptr, {},
            [&](VLAUEventListener&, const AudioUnitEvent&, float) { ++calls; });
        EXPECT_NE(listener->listener(), nullptr);
        AudioUnitParameter any {nullptr, kAUParameterListener_AnyParameter, 0, 0};
        (void)AUParameterListenerNotify(nullptr, nullptr, &any);
        // Gives any pending notification the chance to arrive while the listener still exists; the
        // same call after the block does so once it has been released. The counter is declared
        // outside the block so that a late call would still have a valid place to count.
        world.runUntilIdle();
    }
    world.runUntilIdle();
    EXPECT_EQ(calls, 0);
}
