// VLAUSubUnitTests: the host identity, host callbacks, input pulls, reset, the change listeners of one sub-unit and
// the set-up of a proxy's.
#include "InstancesTestWorld.h"

#include "platform/AudioToolbox/AudioUnit.h"
#include "platform/AudioToolbox/V3BridgeUnit.h"
#include "platform/Dispatch/Queue.h"

namespace {

// A loaded sub-unit of a built-in unit.
std::shared_ptr<VLAUSubUnit> loadedSubUnit(platform::testing::World& world, const char* uid, int32_t channels,
    double rate = 44100)
{
    auto subUnit = VLAUSubUnit::initWithConfig(VLAUInstanceConfig::initWithDescriptor(VLAUDescriptor::unitWithUid(uid)), false);
    // -1 stands for "no answer yet". The call's own return value and the completion's code are
    // checked separately because the completion may come later. The loop also keeps this frame
    // alive while the completion holds a reference to the local variable.
    int32_t reported = -1;
    EXPECT_EQ(subUnit->initializeWithRate(rate, channels, std::nullopt, false, [&](AudioUnit, int32_t e) { reported = e; }), 0);
    world.runUntil([&] { return reported != -1; });
    EXPECT_EQ(reported, 0);
    return subUnit;
}

// Reads back from the unit the callback table that the sub-unit installed on it, so the tests can
// call the procs as a plug-in would. The size goes in as the room available in the struct.
HostCallbackInfo hostCallbacks(AudioUnit unit)
{
    HostCallbackInfo info;
    UInt32 size = sizeof info;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &info, &size), noErr);
    return info;
}

} // namespace

TEST(VLAUHostIdentity, FromTheBundleVersion)
{
    struct Row { const char* version; uint8_t major, minorAndBug, stage, nonRel; };
    const Row rows[] = {
        {"2.4.1b3", 2, 0x41, 2, 3},
        {"2.4.1", 2, 0x41, 3, 0},
        {"1.0d7", 1, 0x00, 0, 7},
        {"3.2a1", 3, 0x22, 1, 1},
        {"10.15.3.9", 10, 0xF3, 3, 9},
        {"", 0, 0, 3, 0},
        {"x.y", 0, 0, 3, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        VLAUHostIdentity identity = VLAUHostIdentityFromBundle("Tonara", row.version);
        EXPECT_EQ(identity.hostName, "Tonara");
        EXPECT_EQ(identity.majorRev, row.major);
        EXPECT_EQ(identity.minorAndBugRev, row.minorAndBug);
        EXPECT_EQ(identity.stage, row.stage);
        EXPECT_EQ(identity.nonRelRev, row.nonRel);
    }
}

// At 44100 Hz and 120 beats a minute one beat lasts 22050 samples. Each row renders its frames on
// top of those of the rows before it. After 33075 samples the beat is 33075 / 22050 = 1.5, and the
// next beat is 44100 - 33075 = 11025 samples away. Exactly on a beat the distance is a whole beat,
// 22050, not 0.
TEST_F(InstancesTest, HostCallbacksFollowTheRenderedSamples)
{
    auto subUnit = loadedSubUnit(m_world, "aufx.TnTs.gain", 2);
    HostCallbackInfo info = hostCallbacks(subUnit->audioUnit());
    // Each proc below is handed this pointer, so the test stops here if it is not the sub-unit.
    ASSERT_EQ(info.hostUserData, subUnit.get());

    struct Row { uint32_t renderedFrames; double beat, downBeat; UInt32 toNextBeat; };
    const Row rows[] = {
        {0, 0.0, 0, 22050},
        {11025, 0.5, 0, 11025},
        {22050, 1.5, 0, 11025},   // 33075 frames so far.
        {55125, 4.0, 4, 22050},   // 88200: the second measure's downbeat.
    };
    Block block(2, 4096);
    for (const Row& row : rows) {
        // The block holds 4096 frames, so longer rows are rendered in slices: 55125 frames take
        // thirteen full slices and a last one of 1877.
        for (uint32_t left = row.renderedFrames; left > 0;) {
            uint32_t frames = std::min<uint32_t>(left, 4096);
            subUnit->processSamples(block.data(), 2, int32_t(frames), 44100);
            left -= frames;
        }
        SCOPED_TRACE(testing::Message() << "at sample " << subUnit->absoluteSampleTime());
        // The outputs start at values the procs must not leave behind. A beat or downbeat of 0
        // therefore proves that it was written.
        Float64 beat = -1, tempo = -1, downBeat = -1;
        ASSERT_EQ(info.beatAndTempoProc(info.hostUserData, &beat, &tempo), noErr);
        EXPECT_DOUBLE_EQ(beat, row.beat);
        EXPECT_EQ(tempo, 120);
        UInt32 toNext = 0, denominator = 0;
        Float32 numerator = 0;
        ASSERT_EQ(info.musicalTimeLocationProc(info.hostUserData, &toNext, &numerator, &denominator, &downBeat), noErr);
        EXPECT_EQ(toNext, row.toNextBeat);
        EXPECT_EQ(numerator, 4.0f);
        EXPECT_EQ(denominator, 4u);
        EXPECT_EQ(downBeat, row.downBeat);
        // The cycling flag starts true so that the false expected below has to come from the proc.
        // The changed flag is not checked here, as the reset test covers it.
        Boolean playing = false, changed = true, cycling = true;
        Float64 sample = -1, start = -1, end = -1;
        ASSERT_EQ(info.transportStateProc(info.hostUserData, &playing, &changed, &sample, &cycling, &start, &end), noErr);
        EXPECT_TRUE(playing);
        EXPECT_FALSE(cycling);
        EXPECT_EQ(sample, subUnit->absoluteSampleTime());
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 0);
    }
}

// The first read after the reset gives a raised flag at sample 0, and the read after 512 more
// frames gives a lowered flag at sample 512. A render lies between the two reads, so the test does
// not settle whether the reading or the rendering lowers the flag.
TEST_F(InstancesTest, ResetStartsTheTimelineAndReportsTheChangeOnce)
{
    auto subUnit = loadedSubUnit(m_world, "aufx.TnTs.gain", 2);
    HostCallbackInfo info = hostCallbacks(subUnit->audioUnit());
    Block block(2, 512);
    // Rendering first moves the timeline off 0, so the 0 read later is the work of the reset and
    // not of a fresh unit.
    subUnit->processSamples(block.data(), 2, 512, 44100);
    subUnit->reset();
    auto changed = [&] {
        Boolean playing = false, changedFlag = false, cycling = false;
        Float64 sample = 0, start = 0, end = 0;
        info.transportStateProc(info.hostUserData, &playing, &changedFlag, &sample, &cycling, &start, &end);
        return std::pair<bool, double>(changedFlag, sample);
    };
    EXPECT_EQ(changed(), (std::pair<bool, double>(true, 0)));
    subUnit->processSamples(block.data(), 2, 512, 44100);
    EXPECT_EQ(changed(), (std::pair<bool, double>(false, 512)));
}

TEST_F(InstancesTest, ALaterPullNeverReadsPastTheRenderCallsChannels)
{
    // The unit pulls each half of the frames in its own call: the second
    // call asks for the channels after the first call's, which the render
    // call does not have.
    auto subUnit = loadedSubUnit(m_world, "aufx.TnTs.pul2", 2);
    // Input and output share this block, so a second half that was merely skipped would still hold
    // 0.5. The 256 frames split at 128: frame 127 is the last one fed from real channels, and
    // frame 128 is the first that must be silent.
    Block block(2, 256, 0.5f);
    subUnit->processSamples(block.data(), 2, 256, 44100);
    EXPECT_FLOAT_EQ(block.samples[0][0], 0.5f);
    EXPECT_FLOAT_EQ(block.samples[1][127], 0.5f);
    EXPECT_FLOAT_EQ(block.samples[0][128], 0.0f);
    EXPECT_FLOAT_EQ(block.samples[1][255], 0.0f);
}

TEST_F(InstancesTest, ARenderOfAnotherChannelCountLeavesTheBuffers)
{
    auto subUnit = loadedSubUnit(m_world, "aufx.TnTs.gain", 2);
    // Taken as decibels, -6.0206 is a factor of about 0.5, so a processed sample would fall from
    // 0.25 to 0.125. Without this change of gain, an unchanged buffer would prove nothing.
    subUnit->setValue(-6.0206f, 0);
    Block block(3, 64, 0.25f);
    // One count above the two loaded channels and one below are both tried, since either mismatch
    // must leave the samples alone.
    subUnit->processSamples(block.data(), 3, 64, 44100);
    EXPECT_FLOAT_EQ(block.samples[0][0], 0.25f);
    subUnit->processSamples(block.data(), 1, 64, 44100);
    EXPECT_FLOAT_EQ(block.samples[0][0], 0.25f);
}

TEST_F(InstancesTest, SubUnitStateAndParameters)
{
    auto subUnit = loadedSubUnit(m_world, "aufx.TnTs.host", 2);
    EXPECT_EQ(subUnit->valueStringsForParameter(1), std::nullopt);
    auto groups = subUnit->parameterGroupNames();
    // The first group is dereferenced next, which an empty collection does not allow.
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups.begin()->second, "Everything");
    int seen = 0;
    subUnit->forEachParameter([&](AudioUnit, AudioUnitParameterID, const AudioUnitParameterInfo&) { ++seen; });
    EXPECT_EQ(size_t(seen), subUnit->parameterIDs().size());

    auto gain = loadedSubUnit(m_world, "aufx.TnTs.gain", 2);
    int settingsChanges = 0;
    auto token = gain->observe("settings", platform::observation::Observable::New,
        [&](const platform::observation::Observable::Change&) { ++settingsChanges; });
    gain->setPostsParameterChanges(true);
    gain->setValue(3.0f, 0);
    m_world.runUntilIdle();
    // At least one notification is asked for, not exactly one, so a single change may be posted
    // more than once.
    EXPECT_GE(settingsChanges, 1);
    gain->setPostsParameterChanges(false);
    // The queue was drained above, so no late notification from the first change can be counted
    // here. The new value also differs from the old one, so silence cannot be put down to an
    // unchanged parameter.
    settingsChanges = 0;
    gain->setValue(4.0f, 0);
    m_world.runUntilIdle();
    EXPECT_EQ(settingsChanges, 0);
}

TEST_F(InstancesTest, SwitchedOffLoadingOrADisabledUnitGivesNoUnit)
{
    auto subUnit = VLAUSubUnit::initWithConfig(
        VLAUInstanceConfig::initWithDescriptor(VLAUDescriptor::unitWithUid("aufx.TnTs.gain")), false);
    int32_t reported = 0;
    // Loading is disabled only while the block runs, so the sub-unit has to be initialized inside
    // it.
    VLAUDescriptor::runBlockWithPluginLoadingDisabled([&] {
        EXPECT_EQ(subUnit->initializeWithRate(44100, 2, std::nullopt, false, [&](AudioUnit, int32_t e) { reported = e; }),
            6004);
    });
    // Nothing runs the queue before this check, so the completion must have been called by the
    // time the block returned. The failure thus arrives twice, as the return value and through the
    // completion.
    EXPECT_EQ(reported, 6004);
    auto missing = VLAUSubUnit::initWithConfig(
        VLAUInstanceConfig::initWithDescriptor(VLAUDescriptor::unitWithUid("aufx.Gone.sub1")), false);
    // This failure has its own code, 6000 instead of 6004, and it is returned even when no
    // completion is given.
    EXPECT_EQ(missing->initializeWithRate(44100, 2, std::nullopt, false, nullptr), 6000);
    EXPECT_FALSE(missing->valid());
}

TEST_F(InstancesTest, AProxyThatCompletesBeforeItIsReturnedIsSetUpAsAProxyAndCallsTheSubUnitsHandlers)
{
    // The proxy's set-up takes every channel asked for; a unit opened here keeps to its own limits.
    constexpr int32_t kChannels = 8;
    auto inProcess = loadedSubUnit(m_world, "aufx.TnTs.gain", kChannels);
    // The channel counts checked below tell the two set-ups apart only if an in-process unit
    // settles for fewer than eight.
    ASSERT_LT(inProcess->ch_in(), uint32_t(kChannels)) << "the unit must limit its channels for this to show";

    struct Case {
        const char* name;
        bool completesBeforeReturning; // as a proxy told to wait may
    };
    for (const Case& row : {Case {"completes before it returns", true}, Case {"completes later", false}}) {
        SCOPED_TRACE(row.name);
        auto descriptor = VLAUDescriptor::unitWithUid("aufx.TnTs.gain");
        VLAUSubUnit::WrapperHandlers given;
        // The instantiator is set on the class, not on one sub-unit. It refers to locals of this
        // round, so it is cleared once the completion has come.
        VLAUSubUnit::setWrapperUnitInstantiator([&](const std::shared_ptr<VLAUInstanceConfig>&, double, int32_t,
                                                    const std::optional<platform::foundation::Value>&, bool,
                                                    VLAUSubUnit::WrapperHandlers handlers, VLAUSubUnit::Completion completion) {
            given = std::move(handlers);
            // A proxy is a version-3 unit, which takes any channel count; its version-2 face is what completes.
            AudioComponentDescription proxy {kAudioUnitType_Effect, kFourCC("v3gn"), kFourCC("TnTs"), 0, 0};
            AudioUnit opened = nullptr;
            EXPECT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &proxy), &opened), noErr);
            // In the first case the completion runs while the sub-unit still lacks the
            // instantiator's return value, so the kind of set-up cannot depend on that value. In
            // the second it waits on the main queue until the loop below runs it, which is why it
            // is captured by value.
            if (row.completesBeforeReturning)
                completion(opened, 0);
            else
                platform::dispatch::Queue::main()->async([completion, opened] { completion(opened, 0); });
            return platform::audiotoolbox::bridgedAudioUnit(opened);
        });
        auto subUnit = VLAUSubUnit::initWithConfig(
            VLAUInstanceConfig::initWithDescriptor(descriptor, std::nullopt, false), true);
        int32_t reported = -1;
        EXPECT_EQ(subUnit->initializeWithRate(44100, kChannels, std::nullopt, true,
                      [&](AudioUnit, int32_t error) { reported = error; }), 0);
        m_world.runUntil([&] { return reported != -1; });
        VLAUSubUnit::setWrapperUnitInstantiator(nullptr);
        EXPECT_EQ(reported, 0);
        EXPECT_TRUE(subUnit->isRemotelyHosted());
        EXPECT_EQ(subUnit->ch_in(), uint32_t(kChannels));
        EXPECT_EQ(subUnit->ch_out(), uint32_t(kChannels));

        // The proxy's calls reach the handlers the sub-unit has when they come, and nothing once it has none.
        int loaded = 0;
        int interrupted = 0;
        subUnit->setLoadedHandler([&] { ++loaded; });
        subUnit->setInterruptionHandler([&] { ++interrupted; });
        ASSERT_TRUE(given.loaded && given.interruption);
        given.loaded();
        given.interruption();
        given.interruption();
        EXPECT_EQ(loaded, 1);
        EXPECT_EQ(interrupted, 2);
        // Clearing the handler turns a further call from the proxy into nothing, so the count
        // stays at 2.
        subUnit->setInterruptionHandler(nullptr);
        given.interruption();
        EXPECT_EQ(interrupted, 2);
        subUnit->destroyUnit();
    }
}

// Units run out of process, but no unit host is installed: the unit is made here, and though no host's scan told
// its configuration, it is set up within its own channel limits and loads, rather than for no channels and failing.
TEST_F(InstancesTest, AUnitMeantForAHostThatIsNotInstalledIsMadeHereWithinItsOwnChannelLimits)
{
    struct Case {
        const char* uid;
        uint32_t channels;
    };
    // This switch belongs to the class and so affects every descriptor. It is turned off again
    // after the loop.
    VLAUDescriptor::setEnableFarunitHosting(true);
    for (const Case& row : {Case {"aufx.TnTs.gain", 2}, Case {"aufx.TnTs.mono", 1}}) {
        SCOPED_TRACE(row.uid);
        auto descriptor = VLAUDescriptor::unitWithUid(row.uid);
        ASSERT_FALSE(descriptor->configurationInfo()) << "no host told its configuration";
        auto subUnit = VLAUSubUnit::initWithConfig(VLAUInstanceConfig::initWithDescriptor(descriptor, std::nullopt, false), true);
        int32_t reported = -1;
        // Both rows ask for two channels. The first unit takes both, while the second is narrowed
        // to one and still loads.
        EXPECT_EQ(subUnit->initializeWithRate(44100, 2, std::nullopt, false, [&](AudioUnit, int32_t error) { reported = error; }), 0);
        m_world.runUntil([&] { return reported != -1; });
        EXPECT_EQ(reported, 0);
        EXPECT_TRUE(subUnit->valid());
        EXPECT_FALSE(subUnit->isRemotelyHosted());
        EXPECT_EQ(subUnit->ch_in(), row.channels);
        EXPECT_EQ(subUnit->ch_out(), row.channels);
        EXPECT_EQ(descriptor->maxInputChannels(), row.channels) << "the component's own configuration, kept";
        subUnit->destroyUnit();
    }
    VLAUDescriptor::setEnableFarunitHosting(false);
}
