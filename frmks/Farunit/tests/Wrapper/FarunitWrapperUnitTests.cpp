// The proxy unit against a host in the test process: registration and connection, the mirrored state with its
// values cache and clamp, presets, a unit without an audio channel, the render path and its failures, and a render
// call that never waits for a connect holding the unit through its synchronous call.
#include "WrapperTestHost.h"

#include "FarunitWrapperUnit.h"
#include "VLAUDebugLogger.h"
#include "VLAUDescriptor.h"
#include "VLAUHostExitTracker.h"
#include "VLAUInstanceConfig.h"
#include "VLAUSubUnit.h"
#include "ZLLogCapture.h"
#include "testing/BuiltInUnitsForTests.h"

#include "platform/AudioToolbox/AudioComponent.h"
#include "platform/AudioToolbox/V3BridgeUnit.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/System/RealTimeRegion.h"
#include "platform/System/testing/RealTimeGuard.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace std::chrono_literals;
using WrapperTestSupport::Dictionary;
using WrapperTestSupport::TestHost;
using WrapperTestSupport::Value;
using platform::dispatch::durationFromSeconds;

namespace {

// One render call's buffers: the input the pull block gives and the output list the unit renders into.
struct Block {
    // Channel and frame both show in the values: at level 1 the first channel runs -1, 1, -1 and
    // the second -2, 2, -2, so swapped channels or a shift by one frame would fail a comparison.
    // The list has room for one buffer even with no channels.
    Block(uint32_t channels, uint32_t frames, float level = 1.0f)
        : frames(frames), samples(channels, std::vector<float>(frames)),
          listBytes(kAudioBufferListHeaderSize + sizeof(AudioBuffer) * std::max<uint32_t>(channels, 1))
    {
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t f = 0; f < frames; ++f)
                samples[c][f] = level * float(c + 1) * (f % 2 ? 1.0f : -1.0f);
        // Rendering overwrites samples in place; this copy stays as it was, serving as the pull's
        // source and as the value to compare with.
        input = samples;
        list()->mNumberBuffers = channels;
        // The list points straight into samples, so those vectors must not be resized once the
        // block is built.
        for (uint32_t c = 0; c < channels; ++c)
            list()->mBuffers[c] = {1, frames * uint32_t(sizeof(float)), samples[c].data()};
    }
    AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(listBytes.data()); }

    uint32_t frames;
    std::vector<std::vector<float>> samples;
    std::vector<std::vector<float>> input;
    std::vector<uint8_t> listBytes;
};

// On a thread of its own, as the platform's render thread: a wait there is fired by the clock only when the test
// moves it.
OSStatus renderOnThisThread(FarunitWrapperUnit& unit, Block& block, OSStatus pullStatus)
{
    // Makes one call of the unit's render block with a pull that copies the block's input. Kept
    // apart from render() so that callers can choose the thread, which matters when the call waits
    // on the test clock.
    auto renderBlock = unit.internalRenderBlock();
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp stamp;
    platform::audiotoolbox::AURenderPullInputBlock pull = [&](AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                                             platform::audiotoolbox::AUAudioFrameCount frames, int64_t,
                                                             AudioBufferList* data) -> OSStatus {
        // Stops at the smaller of the two counts and skips null buffers, so a list deformed on
        // purpose can be passed in.
        for (uint32_t c = 0; c < data->mNumberBuffers && c < block.input.size(); ++c) {
            if (data->mBuffers[c].mData)
                std::memcpy(data->mBuffers[c].mData, block.input[c].data(), frames * sizeof(float));
        }
        // The status is returned after the copy, so even a failing pull has put its input into the
        // buffers.
        return pullStatus;
    };
    return renderBlock(&flags, &stamp, block.frames, 0, block.list(), nullptr, pull);
}

// Joins before it returns, so the status needs no lock. The caller cannot move the clock
// meanwhile: use this only for calls that end without a clock wait, and offMain() for the others.
OSStatus render(FarunitWrapperUnit& unit, Block& block, OSStatus pullStatus = noErr)
{
    OSStatus status = 0;
    std::thread thread([&] { status = renderOnThisThread(unit, block, pullStatus); });
    thread.join();
    return status;
}

class WrapperUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VLAUUseBuiltInUnitsForTests();
        // Tests look for lines in m_log, and the logger is switched on here so that they are
        // written; TearDown switches it off again.
        VLAUDebugLogger::sharedLogger()->setEnabled(true);
        // Some tests disable this descriptor or leave a load error on it, and either would stop a
        // unit from connecting. Both are therefore reset before and after each test.
        m_gain->setEnabled(true);
        m_gain->setLastLoadError(0);
        m_host.uses(m_gain);
    }
    // The order matters: units are torn down while the host still runs, held answers are let go so
    // that nothing keeps waiting, and the host stops only once the clock's work is done. The units
    // are dropped last, and what that sets off is drained too.
    void TearDown() override
    {
        for (auto& unit : m_units) {
            if (unit)
                unit->invalidate();
        }
        m_host.release();
        m_world.runUntilIdle();
        m_host.stop();
        m_units.clear();
        m_world.runUntilIdle();
        VLAUDebugLogger::sharedLogger()->setEnabled(false);
        m_gain->setEnabled(true);
        m_gain->setLastLoadError(0);
    }

    // What the completion handed over. The status starts at -1 so that 0 proves success, and the
    // calls are counted to show a completion that ran exactly once.
    struct Outcome {
        AudioComponentInstance instance = nullptr;
        int32_t status = -1;
        int calls = 0;
    };
    // A connected unit of the gain, 48 kHz stereo, once its registration has answered.
    std::shared_ptr<FarunitWrapperUnit> instantiate(Outcome& outcome, std::optional<Value> settings = std::nullopt)
    {
        // The completion writes through a reference, so the outcome must live until it has run.
        // The wait below sees to that, which lets connected() pass a local.
        auto unit = FarunitWrapperUnit::instantiateWithDescriptor(m_gain, std::nullopt, std::nullopt, 48000, 2,
            std::move(settings), false, false, [&outcome](AudioComponentInstance instance, int32_t status) {
                outcome.instance = instance;
                outcome.status = status;
                ++outcome.calls;
            });
        // Kept before the wait, so TearDown invalidates the unit even when its registration never
        // answers.
        m_units.push_back(unit);
        // Reaching the host's service may take the client a few paced attempts on the clock.
        EXPECT_TRUE(m_world.advanceUntil([&] { return outcome.calls > 0; }, 10s));
        return unit;
    }
    std::shared_ptr<FarunitWrapperUnit> connected()
    {
        Outcome outcome;
        auto unit = instantiate(outcome);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_TRUE(unit && unit->isValid());
        // Drops the calls made while connecting, so a test counts from zero;
        // setRateWithRate:channels:completion: has already been called once by now.
        m_host.clearCalls();
        return unit;
    }
    bool logged(const std::string& text) const
    {
        for (const auto& line : m_log.texts()) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    // Counts lines, not occurrences: a line that holds the text twice adds one.
    size_t loggedCount(const std::string& text) const
    {
        size_t count = 0;
        for (const auto& line : m_log.texts())
            count += line.find(text) != std::string::npos;
        return count;
    }

    platform::defaults::testing::ScratchDirectory m_settings;
    // Declared ahead of the host and the units, so it is destroyed after them and the clock is
    // there for as long as they are.
    platform::testing::World m_world;
    ZLLogCapture m_log;
    std::shared_ptr<VLAUDescriptor> m_gain = VLAUDescriptor::unitWithUid("aufx.TnTs.gain");
    TestHost m_host;
    std::vector<std::shared_ptr<FarunitWrapperUnit>> m_units;
};

TEST_F(WrapperUnitTest, TheProxyComponentIsRegisteredOnceUnderItsOwnCodes)
{
    auto descriptor = FarunitWrapperUnit::audioUnitDescriptor();
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->uid(), "aufx.vlCU.VLcU");
    EXPECT_EQ(descriptor->vendor(), "VelMora");
    EXPECT_EQ(descriptor->name(), "FarunitHostProxy");
    EXPECT_EQ(descriptor->version(), 1u);
    auto unit = connected();
    auto again = connected();
    AudioComponentDescription search;
    // The uid "aufx.vlCU.VLcU" reads type, manufacturer, subtype, so its last part is the subtype
    // searched for here and its middle part the manufacturer.
    search.componentType = kAudioUnitType_Effect;
    search.componentSubType = kFourCC("VLcU");
    search.componentManufacturer = kFourCC("vlCU");
    // Two units have been connected by now, yet only one component matches: registering is done
    // once, not per unit.
    EXPECT_EQ(AudioComponentCount(&search), 1u);
    EXPECT_NE(unit->audioUnit(), again->audioUnit());
    EXPECT_EQ(platform::audiotoolbox::bridgedAudioUnit(unit->audioUnit()), unit);
}

TEST_F(WrapperUnitTest, ARegisteredUnitConnectsAndMirrorsWhatTheHostAnswered)
{
    Outcome outcome;
    int loaded = 0;
    // The settings passed in differ from those the host answers, so fullState() below shows which
    // of them the unit keeps: the host's.
    auto unit = instantiate(outcome, Value(Dictionary {{"given", Value(1)}}));
    ASSERT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.instance, unit->audioUnit());
    EXPECT_TRUE(unit->isValid());
    EXPECT_EQ(m_gain->lastLoadError(), 0);
    (void)loaded;

    // The host heard the rate and channels, and answered the latency.
    auto rates = m_host.calls("setRateWithRate:channels:completion:");
    ASSERT_EQ(rates.size(), 1u);
    EXPECT_EQ(platform::xpc::valueAt(rates[0].arguments, 0).doubleValue(), 48000.0);
    EXPECT_EQ(platform::xpc::valueAt(rates[0].arguments, 1).integerValue(), 2);
    EXPECT_DOUBLE_EQ(unit->latency(), 0.004);
    EXPECT_EQ(unit->remoteLatency(), 0.004);

    // The state's mirror: tree, initial values as the cache, defaults, group names, settings, presets.
    ASSERT_TRUE(unit->parameterTree());
    EXPECT_TRUE(unit->parameterTree()->parameterWithAddress(0));
    EXPECT_TRUE(unit->parameterTree()->autoCreatedForV2AU());
    // The host's initial value fills the cache at once, so address 0 can be read without a call.
    EXPECT_EQ(unit->cachedValues(), (std::map<uint32_t, float> {{0, 0.75f}}));
    EXPECT_EQ(unit->getDefaultValueForParameter(0), 1.0f);
    // Address 9 has no default in the state, and 0 stands in for it.
    EXPECT_EQ(unit->getDefaultValueForParameter(9), 0.0f);
    EXPECT_EQ(unit->parameterGroupNames(), (std::map<uint32_t, std::string> {{0, "Main"}}));
    EXPECT_EQ(unit->fullState(), Value(Dictionary {{"preset", Value("first")}}));
    ASSERT_EQ(unit->factoryPresets().size(), 2u);
    EXPECT_EQ(unit->factoryPresets()[1].name, "Bright");

    // A second connect with the same state changes nothing.
    auto connection = unit->connection();
    unit->connect(unit->initialState());
    // The same connection and still a single setRate call show that the second connect stopped
    // early.
    EXPECT_EQ(unit->connection(), connection);
    EXPECT_TRUE(m_host.calls("setRateWithRate:channels:completion:").size() == 1);
}

TEST_F(WrapperUnitTest, ASubUnitOfAUnitHostedOutOfProcessOpensTheProxyAndRendersThroughTheHost)
{
    FarunitWrapperUnit::install();
    auto subUnit = VLAUSubUnit::initWithConfig(VLAUInstanceConfig::initWithDescriptor(m_gain, std::nullopt, false), true);
    int32_t status = -1;
    AudioUnit opened = nullptr;
    bool done = false;
    // The returned 0 says only that opening has begun; the unit and its error come through the
    // completion, which needs the clock to move.
    EXPECT_EQ(subUnit->initializeWithRate(48000, 2, std::nullopt, false, [&](AudioUnit unit, int32_t error) {
        opened = unit;
        status = error;
        done = true;
    }), 0);
    ASSERT_TRUE(m_world.advanceUntil([&] { return done; }, 10s));
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(subUnit->isRemotelyHosted());
    EXPECT_TRUE(subUnit->initialized());
    // Goes from the opened AudioUnit back to the object behind it; the cast yields null unless the
    // sub-unit really opened the proxy.
    auto proxy = std::dynamic_pointer_cast<FarunitWrapperUnit>(platform::audiotoolbox::bridgedAudioUnit(opened));
    ASSERT_TRUE(proxy);
    EXPECT_TRUE(proxy->isValid());

    std::vector<std::vector<float>> samples(2, std::vector<float>(256, 0.5f));
    float* channels[] = {samples[0].data(), samples[1].data()};
    std::thread renderThread([&] { subUnit->processSamples(channels, 2, 256, 48000); });
    renderThread.join();
    // The host halves what it is given, so 0.5 comes back as 0.25. The first and last frame of
    // different channels stand for the whole block.
    EXPECT_FLOAT_EQ(samples[0][0], 0.25f);
    EXPECT_FLOAT_EQ(samples[1][255], 0.25f);
    // This unit is not in m_units, so TearDown would not tear it down; it is destroyed here and
    // its remaining work drained.
    subUnit->destroyUnit();
    m_world.runUntilIdle();
}

TEST_F(WrapperUnitTest, ParameterValuesAreClampedCachedAndSentOnlyWhenTheyChange)
{
    auto unit = connected();
    struct Row {
        const char* name;
        uint32_t address;
        float value;
        std::optional<float> sent;
    };
    // The rows share one unit and must stay in this order, as each starts from the cache the last
    // one left. Address 0 begins at 0.75 and spans 0 to 2: 0.750004 is only 0.000004 away and is
    // not sent, 1.5 is, 7 becomes 2, 9 also becomes 2 and so matches the cache, and -1 becomes 0.
    const Row rows[] = {
        {"the cached value again sends nothing", 0, 0.75f, std::nullopt},
        {"within 1e-5 of the cache sends nothing", 0, 0.750004f, std::nullopt},
        {"a new value is sent", 0, 1.5f, 1.5f},
        {"beyond the range it is sent clamped", 0, 7.0f, 2.0f},
        {"the clamped value again sends nothing", 0, 9.0f, std::nullopt},
        {"below the range it is sent clamped", 0, -1.0f, 0.0f},
        {"a range without width leaves the value as it is", 1, 5.0f, 5.0f},
        {"an address outside the tree is sent as it is", 42, -3.0f, -3.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_host.clearCalls();
        unit->setValue(row.value, row.address);
        // The next one-way call is ordered after this one on the connection.
        (void)unit->resetOnHost();
        auto sent = m_host.calls("setValueWithValue:for:");
        // No expected value means that no call may have gone out at all, not that one was sent
        // unchanged.
        if (!row.sent) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_FLOAT_EQ(*platform::xpc::valueAt(sent[0].arguments, 0).floatValue(), *row.sent);
        EXPECT_EQ(platform::xpc::valueAt(sent[0].arguments, 1).integerValue(), int64_t(row.address));
        EXPECT_FLOAT_EQ(unit->cachedValues().at(row.address), *row.sent);
    }

    // A cached value is answered here; another is asked of the host once and then cached.
    m_host.clearCalls();
    // The last row for address 0 was clamped from -1 to 0, and that cached value is what comes
    // back.
    EXPECT_FLOAT_EQ(unit->getValueForParameter(0), 0.0f);
    EXPECT_TRUE(m_host.calls("getValueForParameterWithParam:completion:").empty());
    EXPECT_FLOAT_EQ(unit->getValueForParameter(5), 0.25f);
    EXPECT_FLOAT_EQ(unit->getValueForParameter(5), 0.25f);
    // Two reads of address 5 cost one request, because the host's 0.25 is cached by the first.
    EXPECT_EQ(m_host.calls("getValueForParameterWithParam:completion:").size(), 1u);
    // The tree's values go the same ways.
    unit->parameterTree()->parameterWithAddress(0)->setValue(0.5f);
    (void)unit->resetOnHost();
    // 0.5 differs from the cached 0, so setting it through the tree reaches the host like
    // setValue() does; the reset before this check makes sure it has arrived.
    EXPECT_EQ(m_host.calls("setValueWithValue:for:").size(), 1u);
}

TEST_F(WrapperUnitTest, SettingsAndPresetsFollowTheHostAndEmptyTheCache)
{
    auto unit = connected();
    // Nothing and a tree from outside change nothing.
    EXPECT_FALSE(unit->setFullState(Value()));
    unit->setParameterTree(platform::audiotoolbox::AUParameterTree::createTree({}));
    // The empty tree passed in was ignored, or address 0 would be gone.
    EXPECT_TRUE(unit->parameterTree()->parameterWithAddress(0));
    EXPECT_FALSE(unit->cachedValues().empty());

    // New settings go to the host and empty the cache.
    EXPECT_TRUE(unit->setFullState(Value(Dictionary {{"mine", Value(3)}})));
    (void)unit->resetOnHost();
    // The reset waits for its answer and follows the settings on the connection, so they have been
    // recorded by now.
    ASSERT_EQ(m_host.calls("setSettingsWithSettings:").size(), 1u);
    EXPECT_TRUE(unit->cachedValues().empty());
    EXPECT_EQ(unit->fullState(), Value(Dictionary {{"mine", Value(3)}}));

    // No preset: cleared, nothing sent; none selected: the host's.
    unit->setCurrentPreset(std::nullopt);
    EXPECT_TRUE(m_host.calls("setPresetWithPreset:settings:").empty());
    auto fromHost = unit->currentPreset();
    ASSERT_TRUE(fromHost);
    EXPECT_EQ(fromHost->name, "From host");
    EXPECT_EQ(m_host.calls("getPresetWithPreset:").size(), 1u);

    // A preset selected here is answered here until the host's settings for it arrive and clear it.
    unit->getValueForParameter(5);
    // The read just before put address 5 in the cache, so the empty cache below is the work of the
    // preset and not left over from the settings.
    unit->setCurrentPreset(platform::audiotoolbox::AUAudioUnitPreset {1, "Bright"});
    EXPECT_TRUE(unit->cachedValues().empty());
    m_world.runUntil([&] { return unit->fullState() == Value(Dictionary {{"preset", Value("Bright")}}); });
    EXPECT_EQ(m_host.calls("setPresetWithPreset:settings:").size(), 1u);
    // "Bright" was selected here, but the host's settings for it have arrived since, so the unit
    // asks the host again and gets the host's own answer.
    EXPECT_EQ(unit->currentPreset()->name, "From host");

    // The host's own report arrives on the main thread.
    unit->getValueForParameter(5);
    auto proxy = m_host.clientProxy();
    ASSERT_TRUE(proxy);
    // Called from the host's side of the connection, as a host would report a change nobody asked
    // for. The unit takes it up later, hence the wait on fullState().
    proxy->call("settingsDidChangeWithPlist:", {Value(Dictionary {{"fromHost", Value(true)}})});
    m_world.runUntil([&] { return unit->fullState() == Value(Dictionary {{"fromHost", Value(true)}}); });
    EXPECT_TRUE(unit->cachedValues().empty());
}

TEST_F(WrapperUnitTest, AUnitWithoutAnAudioChannelAnswersItsErrorWhileControlStillWorks)
{
    auto answers = m_host.answers();
    answers.openAudioChannel = false;
    // Set before connecting, since whether an audio channel opens is settled while the unit
    // connects.
    m_host.setAnswers(answers);
    auto unit = connected();
    EXPECT_TRUE(unit->isValid());
    Block block(2, 256);
    // Control and audio run over separate channels: the unit counts as valid because its
    // connection stands, while rendering has no channel to use.
    EXPECT_EQ(render(*unit, block), kAudioUnitErr_Uninitialized);
    EXPECT_EQ(block.samples, block.input) << "the pulled input stays";
    unit->setValue(1.25f, 0);
    EXPECT_TRUE(unit->resetOnHost());
    EXPECT_EQ(m_host.calls("setValueWithValue:for:").size(), 1u);
}

TEST_F(WrapperUnitTest, RenderingSendsEachBlockThroughTheHostAndBack)
{
    struct Row {
        const char* name;
        bool sharedMemory;
        uint32_t channels;
        uint32_t frames;
    };
    const Row rows[] = {
        {"over messages", false, 2, 512},
        {"over the shared area", true, 2, 512},
        {"more frames than the scratch buffer holds", false, 2, 20000},
        {"more channels than were prepared", false, 3, 128},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto answers = m_host.answers();
        answers.sharedMemory = row.sharedMemory;
        m_host.setAnswers(answers);
        // A new unit for each row, because the transport is chosen while connecting and a render
        // buffer grown by one row would hide the resizing in the next.
        auto unit = connected();
        Block block(row.channels, row.frames);
        ASSERT_EQ(render(*unit, block), noErr);
        // Comparing each 97th frame keeps long blocks quick, and as 97 is odd the frames alternate
        // between even and odd, so both signs of the input are checked.
        for (uint32_t c = 0; c < row.channels; ++c)
            for (uint32_t f = 0; f < row.frames; f += 97)
                ASSERT_FLOAT_EQ(block.samples[c][f], 0.5f * block.input[c][f]) << c << " " << f;
        // True for the two rows that outgrow the prepared buffer: 20000 frames exceed 16384, and
        // three channels exceed two.
        if (row.frames > 16384 || row.channels > 2) {
            EXPECT_GE(unit->renderBufferFrames(), int64_t(row.frames));
            EXPECT_GE(unit->renderBufferChannels(), int64_t(row.channels));
            // Polled, as the line need not be written by the time the render call returns.
            EXPECT_TRUE(eventually([&] { return logged("Resizing render buffer for "); }));
            // And the larger buffer serves the next call as it is.
            Block next(row.channels, row.frames);
            EXPECT_EQ(render(*unit, next), noErr);
        }
        unit->invalidate();
    }
}

TEST_F(WrapperUnitTest, RenderCallsThatCannotBeSentKeepThePulledInput)
{
    auto unit = connected();
    struct Row {
        const char* name;
        std::function<void(Block&)> shape;
        OSStatus pullStatus;
        OSStatus expected;
        const char* line;
    };
    // The rows share one unit, so each also shows that the refusal before it left the unit able to
    // go on. The last has no line, because the pull's own status is passed through without one.
    const Row rows[] = {
        {"no output buffers", [](Block& block) { block.list()->mNumberBuffers = 0; }, noErr, kAudioUnitErr_InvalidParameter,
            "Invalid render buffer shape for "},
        {"a buffer without data", [](Block& block) { block.list()->mBuffers[1].mData = nullptr; }, noErr,
            kAudioUnitErr_InvalidParameter, "Missing render buffer data for "},
        {"the pull's own failure", [](Block&) { }, -50, -50, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Block block(2, 64);
        // Only the buffer list is deformed; samples still hold the input from the constructor,
        // which is what the comparison below relies on.
        row.shape(block);
        EXPECT_EQ(render(*unit, block, row.pullStatus), row.expected);
        EXPECT_EQ(block.samples[0], block.input[0]);
        if (row.line) {
            EXPECT_TRUE(eventually([&] { return logged(row.line); }));
        }
    }
    // Torn down: the channel is gone.
    unit->invalidate();
    Block block(2, 64);
    // Invalidated, the unit reports that it is uninitialized, not that a render timed out.
    EXPECT_EQ(render(*unit, block), kAudioUnitErr_Uninitialized);
}

TEST_F(WrapperUnitTest, ASteadyRenderCallAllocatesNothingLogsNothingAndWaitsForNoLock)
{
    using platform::system::testing::RealTimeGuard;
    if (!RealTimeGuard::isAvailable())
        GTEST_SKIP() << "the counting guard is not linked in this build";
    auto answers = m_host.answers();
    answers.sharedMemory = true;
    m_host.setAnswers(answers);
    auto unit = connected();
    // The first call sends the workgroup port; blocks go over messages until the host reports the shared area
    // ready, and over the area from then on.
    Block warmUp(2, 512);
    // Run ahead of any counting, so the work that only a first call does is not charged to the
    // steady ones.
    ASSERT_EQ(render(*unit, warmUp), noErr);

    struct Calls {
        int answered = 0;
        uint64_t heapCalls = 0;
        uint64_t locks = 0;
        std::string report;
    };
    // `count` calls on one render thread, each inside a real-time region, counted by the guard.
    auto renderCounted = [&](int count) {
        // The block, the render block and the pull are all set up before the guard starts, so
        // their allocations are not counted.
        Calls calls;
        std::thread renderThread([&] {
            Block block(2, 512);
            auto renderBlock = unit->internalRenderBlock();
            AudioUnitRenderActionFlags flags = 0;
            AudioTimeStamp stamp;
            platform::audiotoolbox::AURenderPullInputBlock pull = [&](AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                                                     platform::audiotoolbox::AUAudioFrameCount frames, int64_t,
                                                                     AudioBufferList* data) -> OSStatus {
                for (uint32_t c = 0; c < data->mNumberBuffers; ++c)
                    std::memcpy(data->mBuffers[c].mData, block.input[c].data(), frames * sizeof(float));
                return noErr;
            };
            RealTimeGuard guard;
            for (int call = 0; call < count; ++call) {
                platform::system::RealTimeRegion region;
                // Adds one for each call that returned noErr, so a silent failure cannot pass as a
                // cheap call.
                calls.answered += renderBlock(&flags, &stamp, block.frames, 0, block.list(), nullptr, pull) == noErr;
            }
            // The counts are taken before the report is built, since building a string may
            // allocate.
            calls.heapCalls = guard.heapCalls();
            calls.locks = guard.locks();
            calls.report = guard.report();
        });
        renderThread.join();
        return calls;
    };
    // Renders single calls until one makes no heap call, which is taken as the sign that the
    // shared area is in use. Counting earlier would measure the message path.
    ASSERT_TRUE(eventually([&] { return renderCounted(1).heapCalls == 0; })) << "the shared area never took over";

    constexpr int kCalls = 20;
    const Calls calls = renderCounted(kCalls);
    EXPECT_EQ(calls.answered, kCalls);
    // No heap call also means no line: every line is formatted on the heap.
    EXPECT_EQ(calls.heapCalls, 0u) << calls.report;
    // One lock for each call is the most allowed, so 20 calls may take 20.
    EXPECT_LE(calls.locks, uint64_t(kCalls)) << "no more than the channel's own lock, tried once a call:\n" << calls.report;
    unit->invalidate();
}

TEST_F(WrapperUnitTest, ARenderCallNeverWaitsForAConnectThatHoldsTheUnit)
{
    auto unit = connected();
    // The host stops answering: the reconnect's connect waits in its synchronous setRate, holding the unit.
    auto answers = m_host.answers();
    // Switched on only after connected(), whose own registration and setRate need answers.
    answers.hold = true;
    m_host.setAnswers(answers);
    unit->reconnect(false);
    // The calls were cleared when the unit connected, so the one setRate seen here is the
    // reconnect's, and the lock is held by then.
    ASSERT_TRUE(m_world.advanceUntil([&] {
        // Not the unit's own state: reading that takes the lock the connect holds.
        return m_host.calls("setRateWithRate:channels:completion:").size() == 1;
    }, 2s)) << "the connect is under way";

    // Meanwhile the render thread renders through the new channel without waiting for the lock.
    std::promise<OSStatus> rendered;
    // The future lets the test look for the end of the render call without joining, so a call that
    // hangs becomes a failed check and not a stuck test.
    auto done = rendered.get_future();
    std::thread renderThread([&] {
        Block block(2, 512);
        rendered.set_value(renderOnThisThread(*unit, block, noErr));
    });
    const bool returned = eventually([&] { return done.wait_for(0s) == std::future_status::ready; });
    EXPECT_TRUE(returned) << "the render call waited for the connect";
    // Still the one setRate, so the connect was under way the whole time the render call ran.
    EXPECT_TRUE(m_host.calls("setRateWithRate:channels:completion:").size() == 1);
    // Must come before the join: had the render call been waiting for the connect, only this
    // release would let both of them end.
    m_host.release();
    renderThread.join();
    // get() would block without a result, so the status is read only when the call is known to
    // have returned in time.
    if (returned) {
        EXPECT_EQ(done.get(), noErr);
    }
    // Lets the released connect finish before TearDown invalidates the unit.
    m_world.runUntil([&] { return !unit->isReloading(); });
}

} // namespace

namespace {

// What the system log was given.
class SystemLogLines {
public:
    SystemLogLines()
    {
        // A message may come from whichever thread logs it, so the list is guarded by a mutex.
        platform::foundation::setSystemLogCapture([this](const std::string& message) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(message);
        });
    }
    // Removes the capture before the members go, as its callback uses this object's list and
    // mutex.
    ~SystemLogLines() { platform::foundation::setSystemLogCapture(nullptr); }
    size_t count(const std::string& text)
    {
        std::lock_guard lock(m_mutex);
        return size_t(std::count_if(m_lines.begin(), m_lines.end(),
            [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Adds what is needed for calls that wait on the clock: a queue to run them on, so that the test
// thread stays free to move the time, and a capture of the system log, where hangs are reported.
class WrapperHostCallTest : public WrapperUnitTest {
protected:
    // Runs `work` on a queue thread, which the clock waits for before it moves; true once it has run.
    std::shared_ptr<std::atomic<bool>> offMain(std::function<void()> work)
    {
        // Shared between the caller and the queued block, so the flag outlives whichever of them
        // ends first.
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_caller->async([work = std::move(work), done] {
            work();
            // Set after the work has ended, so once it reads true the results the work wrote are
            // there to be read. Locals the work refers to must live until then.
            done->store(true);
        });
        return done;
    }

    SystemLogLines m_system;
    std::shared_ptr<platform::dispatch::Queue> m_caller =
        platform::dispatch::Queue::createSerial("com.velmora.tests.wrapper.caller");
};

TEST_F(WrapperHostCallTest, ACallTheHostDoesNotAnswerInTimeGivesNothingAndTheUnitReconnects)
{
    struct Row {
        const char* name;
        const char* operation;
        const char* selector;
        platform::dispatch::Duration deadline;
        // Each row reduces its own result type to one question, so the loop can check all the
        // operations alike.
        std::function<bool(FarunitWrapperUnit&)> call;  // Whether a value came back.
    };
    const Row rows[] = {
        {"setRate", "setRate", "setRateWithRate:channels:completion:", 5s,
            [](FarunitWrapperUnit& unit) { return unit.setRateOnHost(44100, 2); }},
        {"reset", "reset", "resetWithCompletion:", 3s, [](FarunitWrapperUnit& unit) { return unit.resetOnHost(); }},
        {"latency", "getLatency", "getLatencyWithCompletion:", 2s,
            [](FarunitWrapperUnit& unit) { return unit.latencyFromHost().has_value(); }},
        {"preset", "getPreset", "getPresetWithPreset:", 2s,
            [](FarunitWrapperUnit& unit) { return unit.currentPreset().has_value(); }},
        {"a value not cached", "getValueForParameter", "getValueForParameterWithParam:completion:", 2s,
            [](FarunitWrapperUnit& unit) {
             // An unanswered read falls back to 0, which could also be a real answer, so the cache
             // is looked at too: a host's answer would have been stored there.
             return unit.getValueForParameter(7) != 0.0f || unit.cachedValues().count(7) != 0;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto unit = connected();
        const int registrations = m_host.registrations();
        auto answers = m_host.answers();
        // Held only once the unit is connected, so the row's own call is the first to go
        // unanswered.
        answers.hold = true;
        m_host.setAnswers(answers);

        // Starts as true, so the check below passes only if the call really came back without a
        // value.
        bool answered = true;
        auto returned = offMain([&] { answered = row.call(*unit); });
        // The deadline is fixed before the request leaves.
        ASSERT_TRUE(eventually([&] { return !m_host.calls(row.selector).empty(); }));
        m_world.runUntilIdle();
        // Stops 1 ms short, at 1999 ms for a 2 s deadline; the next step lands exactly on it,
        // which pins the deadline from both sides.
        m_world.advance(row.deadline - 1ms);
        EXPECT_FALSE(returned->load()) << "still waiting just before the deadline";
        m_world.advance(1ms);
        m_world.runUntil([&] { return returned->load(); });
        EXPECT_FALSE(answered);
        EXPECT_FALSE(unit->isValid()) << "the host is treated as hung";
        // The log is kept across the rows, but each names another operation, so one match means
        // this hang was reported once.
        EXPECT_EQ(m_system.count(std::string("missed the ") + (row.deadline == 5s ? "5.0" : row.deadline == 3s ? "3.0" : "2.0")
                      + "s deadline for " + row.operation + "; treating it as hung"),
            1u);

        // The late answer changes nothing; 0.3 s later the unit registers again and connects.
        m_host.release();
        // 299 ms is just short of the 0.3 s pause before a reconnect, so no new registration may
        // have been made yet.
        m_world.advance(299ms);
        EXPECT_EQ(m_host.registrations(), registrations);
        EXPECT_TRUE(m_world.advanceUntil([&] { return m_host.registrations() == registrations + 1; }, 2s));
        EXPECT_TRUE(m_world.advanceUntil([&] { return !unit->isReloading() && unit->isValid(); }, 2s));
        // The held answer for address 7 came after its deadline and must not have slipped into the
        // cache of the reconnected unit.
        EXPECT_EQ(unit->cachedValues().count(7), 0u);
        unit->invalidate();
    }
}

TEST_F(WrapperHostCallTest, TwoReportsOfOneHangDropTheConnectionOnce)
{
    auto unit = connected();
    // A report names the connection it is about. This one is kept so that it can be named again
    // after the unit has moved on to another.
    auto connection = unit->connection();
    unit->hostMissedDeadline("getLatency", connection, 2);
    EXPECT_FALSE(unit->isValid());
    unit->hostMissedDeadline("getLatency", connection, 2);
    // The first report already dropped the connection, so the second one about it adds no line.
    EXPECT_EQ(m_system.count("treating it as hung"), 1u);
    ASSERT_TRUE(m_world.advanceUntil([&] { return unit->isValid() && !unit->isReloading(); }, 2s));
    // A late report about the connection that was replaced leaves the new one alone.
    unit->hostMissedDeadline("render", connection, 1);
    // The report named the old connection, which no longer matches the unit's, so nothing is
    // dropped and nothing logged.
    EXPECT_TRUE(unit->isValid());
    EXPECT_EQ(m_system.count("treating it as hung"), 1u);
}

// Blocks the receiver holds back: the first send waits its four buffer durations, later ones find it still
// outstanding and fail at once.
TEST_F(WrapperHostCallTest, ARunOfRenderTimeoutsIsReportedOnceAsAHangAfterItsFloor)
{
    struct Row {
        const char* name;
        uint32_t frames;
        platform::dispatch::Duration reportAfter;  // 32 buffer durations, at least 1 s.
    };
    // 32 durations of 512 frames come to 32 * 512 / 48000 = 0.34 s, so the 1 s floor applies; with
    // 4096 frames they come to 2.731 s, which is above it.
    const Row rows[] = {
        {"512 frames at 48 kHz: the 1 s floor", 512, 1000ms},
        {"4096 frames at 48 kHz: 32 buffer durations", 4096, 2731ms},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto answers = m_host.answers();
        answers.sharedMemory = false;
        m_host.setAnswers(answers);
        auto unit = connected();
        const int registrations = m_host.registrations();
        // The system log is not cleared between the rows, so the second row has to count from
        // here.
        const size_t hangsBefore = m_system.count("deadline for render; treating it as hung");
        m_log.clear();
        m_host.stall().set(true);

        OSStatus first = 1;
        Block block(2, row.frames);
        auto rendered = offMain([&] { first = renderOnThisThread(*unit, block, noErr); });
        // Time must not move before the block has reached the host; otherwise the wait under test
        // might not have begun.
        ASSERT_TRUE(eventually([&] { return m_host.stall().arrived() > 0; }));
        m_world.runUntilIdle();
        // Four buffer durations: about 42.7 ms for 512 frames and 341 ms for 4096.
        const auto timeout = std::chrono::duration_cast<platform::dispatch::Duration>(
            std::chrono::duration<double>(row.frames / 48000.0 * 4));
        m_world.advance(timeout);
        m_world.runUntil([&] { return rendered->load(); });
        EXPECT_EQ(first, kAudioUnitErr_RenderTimeout);
        EXPECT_EQ(block.samples, block.input) << "the unprocessed input stays";
        const auto failingSince = m_world.now();
        // Zero means that no run of failures is open. Otherwise the value is the time the run
        // began, until kRenderReported replaces it.
        EXPECT_NE(unit->renderFailingSince(), 0u);

        // Every failure clears the host's priority at most every 0.5 s, and the run is reported once.
        platform::dispatch::Duration elapsed {0};
        // Ends on the report or 200 ms after it was due, so a missing report fails the checks
        // below and does not loop for ever.
        while (unit->renderFailingSince() != FarunitWrapperUnit::kRenderReported && elapsed < row.reportAfter + 200ms) {
            // The helper finishes with the last failure before the clock moves, so its clears and
            // lines fall at the time of the failure they belong to.
            ASSERT_TRUE(eventually([&] { return !unit->hasPendingRenderFollowUps(); }));
            m_world.runUntilIdle();
            m_world.advance(100ms);
            elapsed = m_world.now() - failingSince;
            Block next(2, row.frames);
            // render() may block this thread here, because the first send is still outstanding and
            // these calls fail without waiting.
            EXPECT_EQ(render(*unit, next), kAudioUnitErr_RenderTimeout);
            if (elapsed < row.reportAfter) {
                EXPECT_NE(unit->renderFailingSince(), FarunitWrapperUnit::kRenderReported) << "reported early";
            }
        }
        EXPECT_EQ(unit->renderFailingSince(), FarunitWrapperUnit::kRenderReported);
        EXPECT_GE(elapsed, row.reportAfter);
        // Time moves in steps of 100 ms, so the report is seen on the first step at or past its
        // limit: 1000 ms in the first row, 2800 ms for 2731 ms.
        EXPECT_LT(elapsed, row.reportAfter + 100ms);
        ASSERT_TRUE(eventually([&] { return !unit->hasPendingRenderFollowUps(); }));
        m_world.runUntilIdle();
        EXPECT_TRUE(m_world.advanceUntil([&] { return !unit->isValid(); }, 10ms)) << "the hang drops the connection";
        EXPECT_EQ(m_system.count("deadline for render; treating it as hung"), hangsBefore + 1);
        // One clear at the first failure and one for each full 0.5 s after it: 1000 / 500 + 1 = 3
        // in the first row, 2800 / 500 + 1 = 6 in the second.
        const auto expectedClears = size_t(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 500 + 1);
        EXPECT_EQ(loggedCount("Cleared background priority of host pid "), expectedClears);
        // A line for the first timeout alone, although the first row has eleven failures and the
        // second has 29.
        EXPECT_EQ(loggedCount("Render timeout "), 1u);

        // Disconnected, later calls end at once; the reconnect brings a new channel.
        Block after(2, row.frames);
        EXPECT_EQ(render(*unit, after), kAudioUnitErr_Uninitialized);
        // Lifted before the clock moves on, so the new channel meets a host that takes blocks
        // again.
        m_host.stall().set(false);
        EXPECT_TRUE(m_world.advanceUntil([&] { return m_host.registrations() == registrations + 1; }, 2s));
        EXPECT_TRUE(m_world.advanceUntil([&] { return unit->isValid() && !unit->isReloading(); }, 2s));
        Block again(2, row.frames);
        EXPECT_EQ(render(*unit, again), noErr);
        // The first answered block leaves the new link with no run open.
        EXPECT_EQ(unit->renderFailingSince(), 0u);
        unit->invalidate();
    }
}

// The render thread writes no line and sets up no port when a send fails: it
// leaves both to the helper, which writes the channel's line and repairs it.
TEST_F(WrapperHostCallTest, AFailedSendLeavesItsLineAndItsRepairToTheHelper)
{
    using platform::system::testing::RealTimeGuard;
    if (!RealTimeGuard::isAvailable())
        GTEST_SKIP() << "the counting guard is not linked in this build";
    struct Row {
        const char* name;
        bool closeChannel;  // Else the host holds the block past its time-out.
        const char* line;   // The helper's.
    };
    // Both ways of failing give the render thread the same status; only the helper's line tells
    // them apart, so it is what each row looks for.
    const Row rows[] = {
        {"a request the host does not answer in time", false, "mach_msg() for port "},
        {"a send the closed channel refuses", true, "bootstrap_look_up() for port "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto answers = m_host.answers();
        answers.sharedMemory = false;
        m_host.setAnswers(answers);
        auto unit = connected();
        m_log.clear();
        if (row.closeChannel)
            m_host.closeAudioChannels();
        else
            m_host.stall().set(true);

        OSStatus status = 1;
        Block block(2, 512);
        std::string report;
        {
            // Opened before the call starts and read after it has ended, so the report covers the
            // whole of the render call.
            RealTimeGuard guard;
            auto rendered = offMain([&] {
                platform::system::RealTimeRegion region;
                status = renderOnThisThread(*unit, block, noErr);
            });
            // Only the held block waits on the clock. A closed channel refuses the send at once,
            // so there is no arrival to wait for.
            if (!row.closeChannel) {
                ASSERT_TRUE(eventually([&] { return m_host.stall().arrived() > 0; }));
                m_world.runUntilIdle();
                // Four durations of 512 frames at 48 kHz, about 42.7 ms, which is the send's full
                // time-out.
                m_world.advance(std::chrono::duration_cast<platform::dispatch::Duration>(
                    std::chrono::duration<double>(512 / 48000.0 * 4)));
            }
            m_world.runUntil([&] { return rendered->load(); });
            report = guard.report();
        }
        EXPECT_EQ(status, kAudioUnitErr_RenderTimeout);
        EXPECT_EQ(block.samples, block.input) << "the unprocessed input stays";
        // The report is searched for the names of the functions that would write a line or look up
        // a port; finding one would mean that the render thread did the helper's work.
        EXPECT_EQ(report.find("VLAUDebugLog"), std::string::npos) << "a line written on the render thread:\n" << report;
        EXPECT_EQ(report.find("bootstrapLookUp"), std::string::npos) << "a look-up on the render thread:\n" << report;

        // The repair must be over before the stall is lifted and the channel tried again, or the
        // next call could meet it half done.
        ASSERT_TRUE(eventually([&] { return !unit->hasPendingRenderFollowUps(); }));
        EXPECT_TRUE(eventually([&] { return logged(row.line); }));
        m_host.stall().set(false);
        if (row.closeChannel) {
            // The helper found the name gone: the channel is no longer valid, and calls end at once.
            Block next(2, 512);
            EXPECT_EQ(render(*unit, next), kAudioUnitErr_Uninitialized);
        }
        unit->invalidate();
    }
}

// A reconnect gives the unit a new link, whose failures are its own: its first
// timeout is logged and its run starts with its own first failure.
TEST_F(WrapperHostCallTest, ANewLinkStartsItsRunOfFailuresAndItsTimeoutLineAfresh)
{
    auto answers = m_host.answers();
    answers.sharedMemory = false;
    m_host.setAnswers(answers);
    auto unit = connected();
    m_log.clear();
    const auto timeout = durationFromSeconds(512 / 48000.0 * 4);
    // One failing call that waits its time-out on the current link; later ones find it outstanding and fail at once.
    auto failOnce = [&] {
        // Arrivals add up over the whole test, so a new one is told by comparing with the count
        // from before the call.
        const int arrived = m_host.stall().arrived();
        OSStatus status = 1;
        Block block(2, 512);
        auto rendered = offMain([&] { status = renderOnThisThread(*unit, block, noErr); });
        EXPECT_TRUE(eventually([&] { return m_host.stall().arrived() > arrived; }));
        m_world.runUntilIdle();
        m_world.advance(timeout);
        m_world.runUntil([&] { return rendered->load(); });
        EXPECT_EQ(status, kAudioUnitErr_RenderTimeout);
        ASSERT_TRUE(eventually([&] { return !unit->hasPendingRenderFollowUps(); }));
        m_world.runUntilIdle();
    };

    m_host.stall().set(true);
    failOnce();
    // With the first block still held, these three calls fail without moving the clock, which
    // makes four failures in one run.
    for (int i = 0; i < 3; ++i) {
        Block block(2, 512);
        EXPECT_EQ(render(*unit, block), kAudioUnitErr_RenderTimeout);
    }
    ASSERT_TRUE(eventually([&] { return !unit->hasPendingRenderFollowUps(); }));
    // Four failures, one line: the later ones are held back by the throttle.
    EXPECT_EQ(loggedCount("Render timeout "), 1u);
    EXPECT_NE(unit->renderFailingSince(), 0u);

    // Let go, the host answers again (once it has answered the held block late); one answer does not undo the
    // throttle of four failures.
    m_host.stall().set(false);
    // Tried again until it works, as the host has the held block to answer first; each attempt
    // brings a fresh block.
    ASSERT_TRUE(eventually([&] {
        Block block(2, 512);
        return render(*unit, block) == noErr;
    }));
    unit->reconnect(false);
    ASSERT_TRUE(m_world.advanceUntil([&] { return unit->isValid() && !unit->isReloading(); }, 2s));

    m_host.stall().set(true);
    // Read before the new link's first failure and in the unit's own clock units, so a start time
    // carried over from the old link would be smaller and fail the check below.
    const auto failedAt = uint64_t(platform::dispatch::MonotonicClock::now().time_since_epoch().count());
    failOnce();
    // The log was not cleared after the first link, so its one line and the new link's one line
    // make two.
    EXPECT_EQ(loggedCount("Render timeout "), 2u) << "the new link's first timeout is logged";
    EXPECT_GE(unit->renderFailingSince(), failedAt) << "its run starts with its own first failure";
    EXPECT_NE(unit->renderFailingSince(), FarunitWrapperUnit::kRenderReported);
    m_host.stall().set(false);
    unit->invalidate();
}

TEST_F(WrapperHostCallTest, ASlowButAnsweredSendClearsTheHostsPriorityAtMostEveryHalfSecond)
{
    auto answers = m_host.answers();
    answers.sharedMemory = false;
    m_host.setAnswers(answers);
    auto unit = connected();
    m_log.clear();
    struct Row {
        const char* name;
        platform::dispatch::Duration pause;  // Before the send.
        platform::dispatch::Duration slowness;
        // The total since the test began, not the row's own share, as the rows run on one unit and
        // one log. The second row makes the first clear; the third send ends 100 + 15 = 115 ms
        // after it, too soon for another; the fourth ends 115 + 400 + 15 = 530 ms after it, past
        // the half second.
        size_t clearsAfter;
    };
    // One buffer duration of 512 frames at 48 kHz is about 10.7 ms.
    const Row rows[] = {
        {"within one buffer duration", 0ms, 10ms, 0},
        {"slower than one", 0ms, 15ms, 1},
        {"slower again within 0.5 s", 100ms, 15ms, 1},
        {"slower again 0.5 s after the first", 400ms, 15ms, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_world.advance(row.pause);
        m_host.stall().set(true);
        const int arrived = m_host.stall().arrived();
        OSStatus status = 1;
        Block block(2, 512);
        auto rendered = offMain([&] { status = renderOnThisThread(*unit, block, noErr); });
        ASSERT_TRUE(eventually([&] { return m_host.stall().arrived() > arrived; }));
        m_world.runUntilIdle();
        // Both 10 and 15 ms lie under the time-out of about 42.7 ms, so the send is late at worst
        // but never given up.
        m_world.advance(row.slowness);
        // Lets the held block be answered while its sender still waits, which is why the status is
        // noErr.
        m_host.stall().set(false);
        m_world.runUntil([&] { return rendered->load(); });
        EXPECT_EQ(status, noErr);
        ASSERT_TRUE(eventually([&] { return !unit->hasPendingRenderFollowUps(); }));
        m_world.runUntilIdle();
        EXPECT_EQ(loggedCount("Cleared background priority of host pid "), row.clearsAfter);
    }
}

TEST_F(WrapperHostCallTest, AHostExitReconnectsAndOnlyUnexpectedExitsCountTowardsDisabling)
{
    auto unit = connected();
    int registrations = m_host.registrations();
    int interruptions = 0;
    unit->setInterruptionHandler([&] { ++interruptions; });

    // The host ends the connection: not counted, but reconnected 0.3 s later.
    m_host.dropClients();
    // The line shows that the loss has reached the client. Moving the clock earlier could let 299
    // ms pass before the pause had even begun.
    ASSERT_TRUE(eventually([&] { return logged(" invalidationHandler called"); }));
    m_world.runUntilIdle();
    m_world.advance(299ms);
    EXPECT_EQ(m_host.registrations(), registrations);
    ASSERT_TRUE(m_world.advanceUntil([&] { return m_host.registrations() == registrations + 1; }, 2s));
    ++registrations;
    ASSERT_TRUE(m_world.advanceUntil([&] { return unit->isValid() && !unit->isReloading(); }, 2s));
    EXPECT_EQ(interruptions, 1);
    // No value for this unit: an exit that ends the connection in the ordinary way leaves no trace
    // in the tracker.
    EXPECT_FALSE(VLAUHostExitTracker::shared().record(m_gain->uid()).has_value());

    // A second reconnect while one runs (its registration held at the host) does nothing.
    auto answers = m_host.answers();
    // With the registration held, the reconnect stays half done for as long as the test needs.
    answers.holdRegistration = true;
    m_host.setAnswers(answers);
    unit->reconnect(false);
    ASSERT_TRUE(m_world.advanceUntil([&] { return m_host.registrations() == registrations + 1; }, 2s));
    EXPECT_TRUE(unit->isReloading());
    unit->reconnect(false);
    m_host.release();
    ASSERT_TRUE(m_world.advanceUntil([&] { return unit->isValid() && !unit->isReloading(); }, 2s));
    // Far longer than the 0.3 s pause, so a second reconnect that had merely been put off would
    // have registered by now.
    m_world.advance(1s);
    EXPECT_EQ(m_host.registrations(), ++registrations);

    // Three unexpected exits within 15 s disable the unit; the reconnect after the third registers nothing.
    for (int exit = 1; exit <= 3; ++exit) {
        SCOPED_TRACE(exit);
        unit->hostExited(true);
        m_world.advance(1s);
        // The first two exits each bring one more registration. The third disables the unit, so
        // the number stays where it was.
        EXPECT_EQ(m_host.registrations(), exit < 3 ? ++registrations : registrations);
    }
    EXPECT_FALSE(m_gain->enabled());
    EXPECT_EQ(m_gain->lastLoadError(), VLAUHostExitTracker::kDisabledForInstability);
    EXPECT_FALSE(unit->isValid());
    // The reconnect that was turned down has also cleared its reloading state and does not stay
    // pending.
    EXPECT_FALSE(unit->isReloading());
    EXPECT_EQ(m_system.count("hosts keep exiting; not launching another"), 1u);
}

TEST_F(WrapperHostCallTest, AUnitWhoseDescriptorCarriesALoadErrorIsNeverRegistered)
{
    // Set before the unit is made: the error on the descriptor alone decides the outcome, and the
    // host is never asked.
    m_gain->setLastLoadError(6008);
    Outcome outcome;
    auto unit = instantiate(outcome);
    EXPECT_EQ(outcome.status, 6008);
    EXPECT_EQ(outcome.instance, nullptr);
    EXPECT_EQ(m_host.registrations(), 0);
    // A unit object comes back even so, without an audio unit behind it; callers learn of the
    // failure from the completion.
    ASSERT_TRUE(unit);
    EXPECT_FALSE(unit->isValid());
    EXPECT_EQ(unit->audioUnit(), nullptr);
    // Nor on a reconnect.
    unit->reconnect(true);
    // Longer than the 0.3 s pause, so a reconnect that did go ahead would show in the count.
    m_world.advance(1s);
    EXPECT_EQ(m_host.registrations(), 0);
    EXPECT_FALSE(unit->isReloading());
}

TEST_F(WrapperHostCallTest, AFailedRegistrationBecomesTheLoadErrorAndTearsTheUnitDown)
{
    auto answers = m_host.answers();
    answers.registrationStatus = 6006;
    m_host.setAnswers(answers);
    Outcome outcome;
    auto unit = instantiate(outcome);
    EXPECT_EQ(outcome.status, 6006);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.instance, nullptr);
    // The host's code is kept on the descriptor, where it would keep later units from registering,
    // as in the test above, until it is reset.
    EXPECT_EQ(m_gain->lastLoadError(), 6006);
    EXPECT_FALSE(unit->isValid());
    EXPECT_EQ(unit->audioUnit(), nullptr);
}

} // namespace

namespace {

TEST(WrapperHostCallDecodingTest, OnlyKnownCallsWithATreeAndAddressedGroupNamesAreTaken)
{
    auto treeArgument = [] {
        return platform::xpc::Argument(VLAUCodedObject(VLAUKeyedArchive {VLAUParameterTreeArchive(*TestHost::tree()), {}}));
    };
    // Only 3 and "12" count as addresses with names: "12a" is not a number throughout, -1 is
    // negative, 1 << 33 is 8589934592 and does not fit 32 bits, and address 4 has a number where
    // its name belongs.
    const Dictionary names {
        {Value(3), Value("Three")},
        {Value("12"), Value("Twelve")},
        {Value("12a"), Value("Not an address")},
        {Value(-1), Value("Negative")},
        {Value(int64_t(1) << 33), Value("Too large")},
        {Value(4), Value(4)},
    };
    struct Row {
        const char* name;
        std::string selector;
        platform::xpc::Arguments arguments;
        bool taken;
        bool hasTree;
        // Empty when the call carries no names at all; an empty map when it has an argument for
        // them that is no dictionary. Such a call is still taken for its tree.
        std::optional<std::map<uint32_t, std::string>> groupNames;
    };
    // A tree has to arrive as a coded object. Without one the whole call is turned down, even when
    // its names are good, and so is a selector the decoder does not know.
    const Row rows[] = {
        {"settings", "settingsDidChangeWithPlist:", {Value(Dictionary {{"a", Value(1)}})}, true, false, std::nullopt},
        {"a tree", "parameterTreeUpdatedWithTree:", {treeArgument()}, true, true, std::nullopt},
        {"a tree and names", "parameterTreeUpdatedWithTree:groupNames:", {treeArgument(), Value(names)}, true, true,
            std::map<uint32_t, std::string> {{3, "Three"}, {12, "Twelve"}}},
        {"names that are no dictionary", "parameterTreeUpdatedWithTree:groupNames:", {treeArgument(), Value("x")}, true,
            true, std::map<uint32_t, std::string> {}},
        {"no tree", "parameterTreeUpdatedWithTree:groupNames:", {Value(), Value(names)}, false, false, std::nullopt},
        {"a tree as a plain value", "parameterTreeUpdatedWithTree:", {Value(Dictionary {})}, false, false, std::nullopt},
        {"no arguments", "parameterTreeUpdatedWithTree:", {}, false, false, std::nullopt},
        {"another call", "resetWithCompletion:", {}, false, false, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto call = FarunitWrapperDecodeHostCall(row.selector, row.arguments);
        // Asserted, so the lines after it can rely on a decoded call exactly where the row expects
        // one; the refused rows end here.
        ASSERT_EQ(call.has_value(), row.taken);
        if (!call)
            continue;
        EXPECT_EQ(bool(call->tree), row.hasTree);
        EXPECT_EQ(call->groupNames, row.groupNames);
    }
}

} // namespace
