// HDXTapAgainstTheDaemonProcessTests: a tap registered with the daemon stand-in running as a second process,
// which asks it for an IO context, hands it its own area and checks every cycle's output.
#include "TapTestSupport.h"

#include "frmks/Kestrel2/tests/KSAudiodClientTestSupport.h"

#include <gtest/gtest.h>

using namespace KSAudiodClientTestSupport;
using TapTestSupport::contextArchive;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// A delegate whose contexts scale every sample by `gain` in their IO block.
class GainDelegate : public HDXTapDelegate {
public:
    explicit GainDelegate(float gain) : m_gain(gain) { }
    std::atomic<int> blocks {0};

    std::shared_ptr<HDXTapIOContext> tapCreateIOContext(
        const std::shared_ptr<HDXTap>& tap, const HDXTapIOContextConfig& config) override
    {
        return HDXTapIOContext::initWithTap(tap, config, nullptr, [this](int64_t, HDXBuffer& buffer) {
            buffer.applyGain(m_gain);
            ++blocks;
        });
    }

private:
    const float m_gain;
};

class HDXTapAgainstTheDaemonProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_daemon.ready());
        m_client = KSAudiodClient::create();
        ASSERT_TRUE(m_client->isConnected());
    }

    std::shared_ptr<HDXTap> startedTap(const HDXTapConfig& config, const std::shared_ptr<HDXTapDelegate>& delegate)
    {
        auto tap = HDXTap::initWithConfig(config, nullptr, m_client);
        tap->setDelegate(delegate);
        tap->start();
        EXPECT_TRUE(tap->isConnected());
        EXPECT_EQ(m_client->tapForUID(config.uid()), tap);
        return tap;
    }

    Dictionary drive(const std::string& uid, int cycles, double gain, uint32_t latency, uint32_t firstSequence = 1)
    {
        return m_client->control(Dictionary {{"command", "driveTap"}, {"uid", uid}, {"context", contextArchive()},
            {"cycles", cycles}, {"gain", gain}, {"latency", latency}, {"firstSequence", firstSequence}});
    }

    RemoteTestSupport::Directory m_directory;
    DaemonProcess m_daemon {"13.1.5"};
    std::shared_ptr<KSAudiodClient> m_client;
};

int64_t integer(const Dictionary& reply, const char* key)
{
    const Value* value = reply.find(key);
    return value && value->integerValue() ? *value->integerValue() : -999;
}

} // namespace

// The daemon checks every cycle: the output block holds the input times the
// IO block's gain, delayed by one tap block when the tap runs at 256 frames
// on the daemon's 512, and the sequence numbers wrap from 2^31 - 2 to 1.
TEST_F(HDXTapAgainstTheDaemonProcess, TheDaemonSeesTheIOBlocksGainOnEveryCycle)
{
    struct Row {
        const char* what;
        uint32_t tapFrames;
        uint32_t latency;
        uint32_t firstSequence;
        int blocksPerCycle;
    };
    const Row rows[] = {
        {"the daemon's format", 0, 0, 1, 1},
        {"256-frame tap blocks", 256, 256, 1, 2},
        {"sequence numbers through the wrap", 0, 0, 2147483640, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        HDXTapConfig config;
        config.setFrameCount(row.tapFrames);
        auto delegate = std::make_shared<GainDelegate>(0.5f);
        auto tap = startedTap(config, delegate);
        constexpr int kCycles = 24;
        Dictionary reply = drive(config.uid(), kCycles, 0.5, row.latency, row.firstSequence);
        ASSERT_EQ(reply.find("error"), nullptr) << reply.description();
        EXPECT_EQ(integer(reply, "cycles"), kCycles);
        EXPECT_EQ(integer(reply, "matched"), kCycles);
        EXPECT_EQ(integer(reply, "firstMismatch"), -1);
        EXPECT_EQ(delegate->blocks.load(), kCycles * row.blocksPerCycle);
        if (row.firstSequence != 1) {
            EXPECT_EQ(integer(reply, "lastSequence"), 17) << "24 numbers from 2147483640: 7 to the end, then 1 to 17";
        }
        // The daemon gave the context up at the end of its run.
        EXPECT_TRUE(eventually([&] { return tap->contexts().empty(); }));
        tap->stop();
        EXPECT_FALSE(tap->isConnected());
    }
}

TEST_F(HDXTapAgainstTheDaemonProcess, AGainTheDaemonDoesNotExpectIsCaughtAndARefusalComesBackWithItsText)
{
    HDXTapConfig config;
    config.setFrameCount(0);
    auto delegate = std::make_shared<GainDelegate>(0.25f);
    auto tap = startedTap(config, delegate);
    Dictionary reply = drive(config.uid(), 4, 0.5, 0);
    EXPECT_EQ(integer(reply, "matched"), 0);
    EXPECT_EQ(integer(reply, "firstMismatch"), 0);

    tap->setDelegate(nullptr);
    reply = drive(config.uid(), 4, 0.5, 0);
    const Value* error = reply.find("error");
    ASSERT_TRUE(error && error->error());
    EXPECT_EQ(error->error()->message(), "delegate not valid");
    // Once the tap is stopped its port dies, and the daemon forgets it.
    tap->stop();
    EXPECT_TRUE(eventually([&] {
        Dictionary answer = drive(config.uid(), 1, 1, 0);
        const Value* refusal = answer.find("error");
        return refusal && refusal->error() && refusal->error()->message() == "tap not found";
    }));
}
