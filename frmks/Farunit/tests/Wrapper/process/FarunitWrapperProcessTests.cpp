// The proxy unit in front of a real host process: a tone rendered through the hosted gain comes back at the gain
// set here; when the host is killed the render calls fail with the unprocessed tone, and the unit connects again
// to the host that takes its place; killed hosts count as exits, and enough of them disable the unit.
#include "HostClientTest.h"
#include "VLAUHostExitTracker.h"

#include "platform/Dispatch/Queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

using namespace std::chrono_literals;

#ifdef FARUNIT_HOST_PROGRAM
namespace {

using WrapperTestSupport::HostProcess;
using WrapperTestSupport::pumpUntil;

constexpr uint32_t kFrames = 512;
constexpr double kRate = 48000;

struct Rendered {
    OSStatus status = 1;
    double inputRms = 0;
    double outputRms = 0;
};

// One block of a 440 Hz tone through the unit's render block, on a thread of its own as the render thread.
Rendered renderTone(FarunitWrapperUnit& unit, uint64_t& phase)
{
    Rendered result;
    std::thread thread([&] {
        std::vector<std::vector<float>> input(2, std::vector<float>(kFrames));
        for (uint32_t f = 0; f < kFrames; ++f, ++phase)
            input[0][f] = input[1][f] = 0.5f * float(std::sin(2 * M_PI * 440 * double(phase) / kRate));
        auto output = input;
        std::vector<uint8_t> listBytes(kAudioBufferListHeaderSize + 2 * sizeof(AudioBuffer));
        auto* list = reinterpret_cast<AudioBufferList*>(listBytes.data());
        list->mNumberBuffers = 2;
        for (uint32_t c = 0; c < 2; ++c)
            list->mBuffers[c] = {1, kFrames * uint32_t(sizeof(float)), output[c].data()};
        auto block = unit.internalRenderBlock();
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp stamp;
        result.status = block(&flags, &stamp, kFrames, 0, list, nullptr,
            [&](AudioUnitRenderActionFlags*, const AudioTimeStamp*, platform::audiotoolbox::AUAudioFrameCount frames,
                int64_t, AudioBufferList* data) -> OSStatus {
                for (uint32_t c = 0; c < data->mNumberBuffers; ++c)
                    std::memcpy(data->mBuffers[c].mData, input[c].data(), frames * sizeof(float));
                return noErr;
            });
        double in = 0;
        double out = 0;
        for (uint32_t c = 0; c < 2; ++c) {
            for (uint32_t f = 0; f < kFrames; ++f) {
                in += double(input[c][f]) * input[c][f];
                out += double(output[c][f]) * output[c][f];
            }
        }
        result.inputRms = std::sqrt(in / (2 * kFrames));
        result.outputRms = std::sqrt(out / (2 * kFrames));
    });
    thread.join();
    return result;
}

class WrapperProcessTest : public WrapperTestSupport::HostClientTest {
protected:
    void SetUp() override
    {
        HostClientTest::SetUp();
        m_gain->setEnabled(true);
        m_gain->setLastLoadError(0);
    }
    void TearDown() override
    {
        if (m_unit)
            m_unit->invalidate();
        invalidateHostConnection(m_gain);
        HostClientTest::TearDown();
        m_gain->setLastLoadError(0);
    }

    // Instantiates the unit against the host that runs; true once it connected.
    bool instantiate()
    {
        std::atomic<int32_t> status {-1};
        std::atomic<bool> answered {false};
        m_unit = FarunitWrapperUnit::instantiateWithDescriptor(m_gain, std::nullopt, std::nullopt, kRate, 2,
            std::nullopt, false, false, [&](AudioComponentInstance, int32_t result) {
                status = result;
                answered = true;
            });
        return pumpUntil([&] { return answered.load(); }, 20s) && status.load() == 0 && m_unit->isValid();
    }

    // Sets the hosted gain in decibels; the reset that follows comes back once the host has taken it.
    void setGain(float decibels)
    {
        m_unit->setValue(decibels, 0);
        EXPECT_TRUE(m_unit->resetOnHost());
    }

    std::shared_ptr<VLAUDescriptor> m_gain = VLAUDescriptor::unitWithUid("aufx.TnTs.gain");
    std::shared_ptr<FarunitWrapperUnit> m_unit;
};

TEST_F(WrapperProcessTest, AToneRendersThroughTheHostedGainAndAKilledHostIsReplaced)
{
    auto host = startHost();
    ASSERT_GT(host->pid(), 0);
    // Set on the thread the registration answers on.
    std::atomic<int32_t> status {-1};
    std::atomic<bool> answered {false};
    m_unit = FarunitWrapperUnit::instantiateWithDescriptor(m_gain, std::nullopt, std::nullopt, kRate, 2, std::nullopt,
        false, false, [&](AudioComponentInstance, int32_t result) {
            status = result;
            answered = true;
        });
    ASSERT_TRUE(pumpUntil([&] { return answered.load(); }, 20s)) << "the host never answered";
    ASSERT_EQ(status.load(), 0);
    ASSERT_TRUE(m_unit->isValid());

    uint64_t phase = 0;
    setGain(-6.0206f);
    Rendered halved = renderTone(*m_unit, phase);
    ASSERT_EQ(halved.status, noErr);
    EXPECT_NEAR(halved.outputRms / halved.inputRms, 0.5, 0.01);

    // Killed: render calls fail and keep the tone as it came in; the application hears of the host's end.
    auto before = m_unit->connection();
    host->kill();
    Rendered failed = renderTone(*m_unit, phase);
    EXPECT_TRUE(failed.status == kAudioUnitErr_RenderTimeout || failed.status == kAudioUnitErr_Uninitialized)
        << failed.status;
    EXPECT_NEAR(failed.outputRms / failed.inputRms, 1.0, 1e-6);

    // A host takes its place; the reconnect that follows the exit (run by the main queue, served below) finds it.
    host = startHost();
    ASSERT_TRUE(pumpUntil([&] { return m_unit->connection() && m_unit->connection() != before && !m_unit->isReloading(); },
        30s)) << "no reconnect; load error " << m_gain->lastLoadError();
    setGain(-12.0412f);
    Rendered quartered = renderTone(*m_unit, phase);
    ASSERT_EQ(quartered.status, noErr);
    EXPECT_NEAR(quartered.outputRms / quartered.inputRms, 0.25, 0.01);
}

TEST_F(WrapperProcessTest, AKilledHostCountsAsAnExitAndTheThirdWithinTheWindowDisablesTheUnit)
{
    auto host = startHost();
    ASSERT_GT(host->pid(), 0);
    ASSERT_TRUE(instantiate()) << "the host never answered";
    std::atomic<int> interruptions {0};
    m_unit->setInterruptionHandler([&] { ++interruptions; });

    // An earlier test's kill may have opened the window, and a slow machine may let one run out; each kill counts
    // all the same, and the unit is disabled exactly when a window holds three.
    auto& tracker = VLAUHostExitTracker::shared();
    bool disabled = false;
    for (int kills = 1; kills <= 6 && !disabled; ++kills) {
        SCOPED_TRACE(testing::Message() << "kill " << kills);
        const auto before = tracker.record(m_gain->uid());
        const auto connection = m_unit->connection();
        const int heard = interruptions;
        host->kill();
        // The host that takes its place serves before the reconnect that follows the exit begins: that runs on the
        // main queue, served only below. A disabled unit never reconnects, and the spare host goes unused.
        host = startHost();
        // The reconnect tells the unit's owner first.
        ASSERT_TRUE(pumpUntil([&] { return interruptions > heard; }, 20s)) << "the host's death was never heard";
        const auto after = tracker.record(m_gain->uid());
        ASSERT_TRUE(after.has_value()) << "the kill was not counted";
        ASSERT_TRUE(!before || after->last > before->last) << "the kill was not counted";
        const bool sameWindow = before && !before->disabled && after->start == before->start;
        EXPECT_EQ(after->count, sameWindow ? before->count + 1 : 1);
        disabled = after->disabled;
        EXPECT_EQ(disabled, after->count >= 3);
        if (disabled)
            break;
        ASSERT_TRUE(pumpUntil([&] { return m_unit->connection() && m_unit->connection() != connection
                                        && !m_unit->isReloading(); }, 30s))
            << "no reconnect; load error " << m_gain->lastLoadError();
    }
    ASSERT_TRUE(disabled);
    EXPECT_FALSE(m_gain->enabled());
    // The reconnect that follows the last exit registers nothing: the unit stays disconnected with its load error.
    EXPECT_TRUE(pumpUntil([&] { return !m_unit->isReloading() && !m_unit->isValid()
                                    && m_gain->lastLoadError() == VLAUHostExitTracker::kDisabledForInstability; }, 10s))
        << "load error " << m_gain->lastLoadError() << (m_unit->isReloading() ? ", reloading" : "")
        << (m_unit->isValid() ? ", connected" : "");
    EXPECT_EQ(m_unit->connection(), nullptr);
}

TEST_F(WrapperProcessTest, AUnitLetGoJustAfterItsHostDiedNeverRegistersAgain)
{
    auto host = startHost();
    ASSERT_GT(host->pid(), 0);
    ASSERT_TRUE(instantiate()) << "the host never answered";
    auto& tracker = VLAUHostExitTracker::shared();
    const auto before = tracker.record(m_gain->uid());
    host->kill();
    // The exit is heard off the main queue, and the reconnect it schedules waits there, unserved until below.
    ASSERT_TRUE(WrapperTestSupport::pollUntil([&] {
        const auto after = tracker.record(m_gain->uid());
        return after && (!before || after->last > before->last);
    }, 20s)) << "the host's death was never heard";

    // The owner lets the unit go; a host is there to be found by a reconnect that should not come.
    m_unit->invalidate();
    host = startHost();
    std::atomic<bool> reconnectDue {false};
    platform::dispatch::Queue::main()->after(2s, [&] { reconnectDue = true; });
    ASSERT_TRUE(pumpUntil([&] { return reconnectDue.load(); }, 30s));
    EXPECT_FALSE(m_unit->isReloading());
    EXPECT_FALSE(m_unit->isValid());
    EXPECT_EQ(m_unit->connection(), nullptr);
    // Only the exit itself may have marked the descriptor (a third in its window disables the unit).
    const int32_t error = m_gain->lastLoadError();
    EXPECT_TRUE(error == 0 || error == VLAUHostExitTracker::kDisabledForInstability) << error;
}

} // namespace
#endif
