// The audio channel to a real second process: a gain applied there and measured here, over messages and over
// the shared area; and no way in for a process of another user.
#include "TransportTestSupport.h"
#include "VLAUMessagePort.h"

#include "platform/Mach/testing/OtherUsers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include <unistd.h>

namespace {

constexpr float kPeerGain = 0.5f;

// In the peer: halves every block it receives until it is killed.
int gainPeer(const std::string& name)
{
    auto receiver = VLAUMessagePortRecieve::initWithPortName(name);
    if (!receiver)
        return 2;
    receiver->resume([](float* samples, int32_t channels, int32_t frames, double) {
        for (int32_t i = 0; i < channels * frames; ++i)
            samples[i] *= kPeerGain;
    });
    RemoteTestSupport::signalReady();
    for (;;)
        pause();
}

[[maybe_unused]] const int kRoles = RemoteTestSupport::runRoleIfAsked({{"gain", gainPeer}});

// A stereo sine of 1 kHz at 48 kHz, interleaved.
std::vector<float> sine(int32_t frames)
{
    std::vector<float> block(size_t(frames) * 2);
    for (int32_t f = 0; f < frames; ++f)
        block[size_t(f) * 2] = block[size_t(f) * 2 + 1] = float(std::sin(2 * std::numbers::pi * 1000 * f / 48000.0));
    return block;
}

double levelDecibels(const std::vector<float>& processed, const std::vector<float>& original)
{
    double out = 0;
    double in = 0;
    for (size_t i = 0; i < processed.size(); ++i) {
        out += double(processed[i]) * processed[i];
        in += double(original[i]) * original[i];
    }
    return 10 * std::log10(out / in);
}

TEST(TransportProcessTest, AGainAppliedInAnotherProcessIsMeasuredOnTheWayBack)
{
    RemoteTestSupport::Directory directory;
    const std::string name = "com.example.app.farunit.peer-" + std::to_string(getpid());
    RemoteTestSupport::Peer peer("gain", name);
    ASSERT_TRUE(peer.ready());
    auto sender = VLAUMessagePortSend::initWithPortName(name);
    ASSERT_TRUE(sender);

    const std::vector<float> original = sine(512);
    std::vector<float> block = original;
    ASSERT_TRUE(sender->sendMessageWithTimeoutSeconds(5, block.data(), 2, 512, 48000));
    EXPECT_NEAR(levelDecibels(block, original), 20 * std::log10(kPeerGain), 0.001);

    // The same through the shared area, once the peer's thread says it is ready.
    ASSERT_TRUE(sender->enableSharedRendering());
    ASSERT_TRUE(eventually([&] { return sender->isSharedRenderingReady(); }));
    for (int round = 0; round < 3; ++round) {
        block = original;
        ASSERT_TRUE(sender->sendMessageWithTimeoutSeconds(5, block.data(), 2, 512, 48000)) << round;
        EXPECT_NEAR(levelDecibels(block, original), 20 * std::log10(kPeerGain), 0.001);
    }
    EXPECT_EQ(sender->sharedHeaderForTesting()->acknowledged, 3u);
    EXPECT_EQ(sender->sequence(), 1u);

    // A peer that dies leaves its name unserved: the end fails and stays closed.
    peer.kill();
    sender->invalidate();
    auto again = VLAUMessagePortSend::initWithPortName(name);
    EXPECT_FALSE(again);
}

TEST(TransportProcessTest, AProcessOfAnotherUserCannotReachAReceiver)
{
    if (auto why = platform::mach::testing::whyNoOtherUsers(); !why.empty())
        GTEST_SKIP() << why;
    RemoteTestSupport::Directory directory;
    const std::string name = "com.example.app.farunit.private-" + std::to_string(getpid());
    RemoteTestSupport::Peer peer("gain", name);
    ASSERT_TRUE(peer.ready());
    const auto users = platform::mach::testing::scratchUsers();
    EXPECT_EQ(platform::mach::testing::runAsUser(users.a, {}, [&]() -> std::string {
        platform::mach::PortName port = platform::mach::MACH_PORT_NULL;
        if (platform::mach::bootstrapLookUp(name, &port) == platform::mach::KERN_SUCCESS)
            return "looked up a receiver of another user";
        return {};
    }),
        "");
}

} // namespace
