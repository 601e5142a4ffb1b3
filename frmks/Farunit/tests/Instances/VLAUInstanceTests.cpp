// VLAUInstanceTests: channel splits, loads and their tokens, reconfiguration, state, presets and notices.
#include "InstancesTestWorld.h"

#include "platform/AudioToolbox/AudioUnit.h"
#include "platform/Dispatch/Queue.h"

#include <atomic>
#include <cmath>
#include <thread>

using platform::audiotoolbox::AUAudioUnitPreset;
using platform::foundation::Dictionary;
using platform::foundation::Value;

// A unit that can take the whole stream gets it, as 6 channels do with 8/8. Otherwise the stream
// is cut into pairs, or into single channels for a 1/1 unit, and not into the widest part that
// fits: 6 channels through 5/5 give three pairs. Wherever there is a split, subUnits *
// channelsEach equals the channel count; where there is none, both are 0.
TEST(VLAUChannelSplit, SubUnitsForEachStream)
{
    // The first four fields are the arguments of VLAUSplitChannels in order, the last two the
    // expected split.
    struct Row { uint32_t channels, maxIn, maxOut; bool wrapped; uint32_t subUnits, each; };
    const Row rows[] = {
        {2, 1, 1, false, 2, 1},
        {2, 2, 2, false, 1, 2},
        {2, 0, 2, false, 1, 2},  // An instrument.
        {1, 2, 2, false, 1, 1},
        {6, 2, 2, false, 3, 2},
        {6, 5, 5, false, 3, 2},
        {6, 8, 8, false, 1, 6},
        {8, 6, 6, false, 4, 2},
        {6, 1, 1, true, 1, 6},   // Through a host: one proxy for every channel.
        {0, 2, 2, false, 0, 0},  // No split: the block passes through.
        {3, 2, 2, false, 0, 0},
        {0, 2, 2, true, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.channels << " channels, " << row.maxIn << "/" << row.maxOut
                                        << (row.wrapped ? " wrapped" : ""));
        VLAUChannelSplit split = VLAUSplitChannels(row.channels, row.maxIn, row.maxOut, row.wrapped);
        EXPECT_EQ(split.subUnits, row.subUnits);
        EXPECT_EQ(split.channelsEach, row.each);
    }
}

TEST_F(InstancesTest, StereoThroughAMonoUnitTakesTwoSubUnits)
{
    auto instance = loaded("aufx.TnTs.mono", 2);
    // One mono unit per channel, in channel order: units()[0] is left and units()[1] is right.
    ASSERT_EQ(instance->units().size(), 2u);
    // -6.0206 dB is a factor of 0.5, so -0.25 becomes -0.125 on the right, while the left keeps
    // its 0.5. SplitSubUnitsStayIdentical shows a change to the first sub-unit reaching the second
    // once the world runs; here it is not run before the render.
    instance->units()[1]->setValue(-6.0206f, 0);  // Only the right channel's unit.

    Block block(2, 256);
    for (uint32_t f = 0; f < 256; ++f) {
        block.samples[0][f] = 0.5f;
        block.samples[1][f] = -0.25f;
    }
    instance->processSamples(block.data(), 2, 256, 44100);
    EXPECT_FLOAT_EQ(block.samples[0][100], 0.5f);
    EXPECT_NEAR(block.samples[1][100], -0.125f, 1e-6);
}

TEST_F(InstancesTest, AMonoInStereoOutUnitHearsTheFoldDown)
{
    // A single sub-unit serves both channels. Its one input gets the average, (0.8 + 0.2) / 2 =
    // 0.5, and both outputs carry that; a plain sum would give 1.0.
    auto instance = loaded("aufx.TnTs.1to2", 2);
    ASSERT_EQ(instance->units().size(), 1u);
    Block block(2, 64);
    for (uint32_t f = 0; f < 64; ++f) {
        block.samples[0][f] = 0.8f;
        block.samples[1][f] = 0.2f;
    }
    instance->processSamples(block.data(), 2, 64, 44100);
    EXPECT_FLOAT_EQ(block.samples[0][10], 0.5f);
    EXPECT_FLOAT_EQ(block.samples[1][10], 0.5f);
}

TEST_F(InstancesTest, AnInstrumentPlaysOnTopOfThePassingAudio)
{
    // Two instances of the same instrument get the same slices, one over silence and one over a
    // constant 0.125. The first gives the instrument's own sound, which must then be found added
    // to the 0.125 in the second.
    constexpr uint32_t frames = 44100;  // A second: clicks on two beats.
    auto alone = loaded("aumu.TnTs.clik", 2);
    auto over = loaded("aumu.TnTs.clik", 2);
    Block silence(2, frames, 0.0f);
    Block music(2, frames, 0.125f);
    for (uint32_t start = 0; start < frames; start += 4096) {
        // 44100 frames are ten slices of 4096 and a last one of 3140, so the slice is cut to what
        // remains and the pointers never run past the buffers.
        int32_t slice = int32_t(std::min<uint32_t>(4096, frames - start));
        float* quiet[] = {silence.samples[0].data() + start, silence.samples[1].data() + start};
        float* loud[] = {music.samples[0].data() + start, music.samples[1].data() + start};
        alone->processSamples(quiet, 2, slice, 44100);
        over->processSamples(loud, 2, slice, 44100);
    }

    float loudest = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        loudest = std::max(loudest, std::fabs(silence.samples[0][f]));
        ASSERT_FLOAT_EQ(music.samples[0][f], 0.125f + silence.samples[0][f]) << f;
        ASSERT_FLOAT_EQ(music.samples[1][f], 0.125f + silence.samples[1][f]) << f;
    }
    // Without this the comparison above would also pass for an instrument that stays silent.
    EXPECT_GT(loudest, 0.1f) << "the instrument played nothing";

    // A render that fails leaves the passing audio as it came.
    ASSERT_EQ(AudioUnitUninitialize(over->audioUnit()), noErr);
    Block kept(2, 512, 0.3f);
    over->processSamples(kept.data(), 2, 512, 44100);
    EXPECT_FLOAT_EQ(kept.samples[0][0], 0.3f);
    EXPECT_FLOAT_EQ(kept.samples[1][511], 0.3f);
}

TEST_F(InstancesTest, AUnitThatCannotBeSetUpFailsItsLoad)
{
    auto instance = VLAUInstance::initWithDescriptor(VLAUDescriptor::unitWithUid("aufx.TnTs.n4kf"));
    InstanceNotices loadedNotices(VLAUInstanceLoadedNotification, instance);
    // Both variables start with values that a failed load must not report, so the checks hold only
    // if the completion really ran. The unit handle is a marker and is never used as a unit.
    int32_t reported = 1;
    AudioUnit reportedUnit = reinterpret_cast<AudioUnit>(1);
    instance->instantiateAudioUnitWithSettings(std::nullopt, 44100, 2, false, [&](AudioUnit unit, int32_t error) {
        reportedUnit = unit;
        reported = error;
    });
    m_world.runUntilIdle();
    EXPECT_EQ(reported, kAudioUnitErr_FailedInitialization);
    EXPECT_EQ(reportedUnit, nullptr);
    EXPECT_FALSE(instance->valid());
    // The observer was registered before the load, so an empty list means that no notice was
    // posted for the failure.
    EXPECT_TRUE(loadedNotices.notices.empty());

    // An instance whose load failed can still be asked to render; the audio passes through
    // unchanged.
    Block block(2, 128, 0.5f);
    instance->processSamples(block.data(), 2, 128, 44100);
    EXPECT_FLOAT_EQ(block.samples[0][0], 0.5f);
}

// A failed load tells its status twice, as the return value and through the completion, which is
// called once with a null unit. No sub-unit is left behind. Both 6007 rows use channel counts for
// which the split table above gives no split.
TEST_F(InstancesTest, LoadFailuresReportTheirStatus)
{
    struct Row { const char* name; const char* uid; uint32_t channels; int32_t status; };
    const Row rows[] = {
        {"not on disk", "aufx.Gone.away", 2, 6009},
        {"no channels", "aufx.TnTs.gain", 0, 6007},
        {"odd channels", "aufx.TnTs.gain", 3, 6007},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto instance = VLAUInstance::initWithDescriptor(VLAUDescriptor::unitWithUid(row.uid));
        int32_t reported = 0;
        int calls = 0;
        EXPECT_EQ(instance->instantiateAudioUnitWithSettings(std::nullopt, 44100, row.channels, false,
                      [&](AudioUnit unit, int32_t error) {
                          EXPECT_EQ(unit, nullptr);
                          reported = error;
                          ++calls;
                      }),
            row.status);
        // The world runs before the calls are counted, so a second, late completion would be
        // noticed.
        m_world.runUntilIdle();
        EXPECT_EQ(reported, row.status);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(instance->units().empty());
    }
}

// A load of two sub-units still gives its caller one handle and posts each notice once, not once
// per sub-unit. The newer notice says in its user info what changed; the older one carries none.
TEST_F(InstancesTest, ALoadIsAnnouncedTwiceOnTheMainThread)
{
    auto instance = VLAUInstance::initWithDescriptor(VLAUDescriptor::unitWithUid("aufx.TnTs.mono"));
    // Both observers are registered before the load starts, since a notice posted earlier would be
    // lost to them.
    InstanceNotices general(VLAUInstanceDidChangeNotification, instance);
    InstanceNotices older(VLAUInstanceLoadedNotification, instance);
    AudioUnit reported = nullptr;
    instance->instantiateAudioUnitWithSettings(std::nullopt, 48000, 2, false, [&](AudioUnit unit, int32_t) { reported = unit; });
    m_world.runUntilIdle();
    // Both sub-units reported; the caller gets the unit of the last one.
    ASSERT_EQ(instance->units().size(), 2u);
    EXPECT_EQ(reported, instance->units()[1]->audioUnit());
    ASSERT_EQ(general.notices.size(), 1u);
    EXPECT_EQ(*general.notices[0].userInfo.find(VLAUInstanceDidChangeTypeUserInfoKey)->string(), "loaded");
    ASSERT_EQ(older.notices.size(), 1u);
    EXPECT_TRUE(older.notices[0].userInfo.isNull());
    EXPECT_EQ(instance->rate(), 48000);
}

// Each load gets a token of its own, and a newer load replaces the token of the one before. The
// first load's completion is then never called, and its sub-units are not added to those of the
// second.
TEST_F(InstancesTest, ASecondLoadMakesTheFirstLoadsCompletionsHarmless)
{
    // Loads asked for off the main thread wait for it, so both are pending
    // at once while this thread does not serve the main queue.
    auto instance = VLAUInstance::initWithDescriptor(VLAUDescriptor::unitWithUid("aufx.TnTs.mono"));
    auto worker = platform::dispatch::Queue::createSerial("test.loads");
    int firstCalls = 0;
    int secondCalls = 0;
    int32_t secondError = -1;
    std::shared_ptr<VLAUInstanceInitToken> firstToken, secondToken;
    std::atomic<bool> asked {false};
    // Both loads are asked for in one block on a worker queue. Asked for on the main thread, the
    // first could go ahead before the second existed, and there would be nothing to supersede.
    worker->async([&] {
        instance->instantiateAudioUnitWithSettings(std::nullopt, 44100, 2, false, [&](AudioUnit, int32_t) { ++firstCalls; });
        firstToken = instance->loadToken();
        instance->instantiateAudioUnitWithSettings(std::nullopt, 44100, 2, false, [&](AudioUnit, int32_t error) {
            ++secondCalls;
            secondError = error;
        });
        secondToken = instance->loadToken();
        // Set last, so that once the test thread sees it, both tokens have been written and can be
        // read without a lock.
        asked = true;
    });
    // Waits by yielding instead of running the world, because running it would serve the main
    // queue and let the first load finish alone.
    while (!asked)
        std::this_thread::yield();
    ASSERT_NE(firstToken, nullptr);
    EXPECT_NE(secondToken, firstToken);
    m_world.runUntilIdle();
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(secondCalls, 1);
    EXPECT_EQ(secondError, 0);
    // The token lasts only as long as the load: once the second one has completed, none is left.
    EXPECT_EQ(instance->loadToken(), nullptr);
    EXPECT_TRUE(instance->valid());
    // Two mono sub-units for one stereo load; four would mean that the first load had added its
    // own.
    EXPECT_EQ(instance->units().size(), 2u);
}

// The instance first runs mono at 32000. With its units gone, a reload does not return to that
// format but goes up to two channels at 44100, which for a mono unit means two sub-units.
TEST_F(InstancesTest, ReloadWithoutAValidSubUnitLoadsStereoAtLeastAt44100)
{
    auto instance = loaded("aufx.TnTs.mono", 1, 32000);
    EXPECT_EQ(instance->channels(), 1u);
    ASSERT_EQ(instance->units().size(), 1u);
    instance->destroyAudioUnit();
    // A second call finds nothing left to destroy and must do no harm.
    instance->destroyAudioUnit();
    EXPECT_FALSE(instance->valid());
    instance->reload();
    m_world.runUntilIdle();
    EXPECT_TRUE(instance->valid());
    EXPECT_EQ(instance->channels(), 2u);
    EXPECT_EQ(instance->rate(), 44100);
    EXPECT_EQ(instance->units().size(), 2u);
    EXPECT_EQ(instance->units()[1]->rate(), 44100);
}

// The shape of the block decides: 6 channels at 96000 turn one stereo sub-unit into three, and a
// stereo block turns them back into one. It all happens inside processSamples, so the very block
// that brought the new shape is already rendered at half its level.
TEST_F(InstancesTest, ABlockOfAnotherShapeReconfiguresTheUnits)
{
    auto instance = loaded("aufx.TnTs.gain", 2);
    // Set before the new shape arrives, so that the sub-units added later can show whether they
    // took over the value.
    instance->setValue(-6.0206f, 0);

    Block six(6, 64, 1.0f);
    instance->processSamples(six.data(), 6, 64, 96000);
    ASSERT_EQ(instance->units().size(), 3u);
    EXPECT_EQ(instance->rate(), 96000);
    for (const auto& subUnit : instance->units()) {
        EXPECT_EQ(subUnit->rate(), 96000);
        EXPECT_EQ(subUnit->channels(), 2u);
    }
    // The new sub-units took the state of the first.
    for (uint32_t c = 0; c < 6; ++c)
        EXPECT_NEAR(six.samples[c][10], 0.5f, 1e-5) << c;

    Block stereo(2, 64, 1.0f);
    instance->processSamples(stereo.data(), 2, 64, 44100);
    EXPECT_EQ(instance->units().size(), 1u);
    // The way back keeps the gain too, although two of the three sub-units are gone.
    EXPECT_NEAR(stereo.samples[1][10], 0.5f, 1e-5);
}

TEST_F(InstancesTest, ABlockWithoutASplitPassesThrough)
{
    auto instance = loaded("aufx.TnTs.gain", 2);
    instance->setValue(-6.0206f, 0);
    struct Row { const char* name; uint32_t channels; };
    const Row rows[] = {{"no channels", 0}, {"three channels", 3}, {"five channels", 5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row without channels still gets one real buffer, so there is a sample to check after
        // the call.
        Block block(std::max(row.channels, 1u), 32, 0.7f);
        instance->processSamples(block.data(), row.channels, 32, 44100);
        EXPECT_FLOAT_EQ(block.samples[0][5], 0.7f);
        // A shape without a split is not taken as a new format: the stereo sub-unit stays, and the
        // stereo block after the loop is rendered with its old gain.
        EXPECT_EQ(instance->units().size(), 1u);
        EXPECT_EQ(instance->channels(), 2u);
    }
    Block stereo(2, 32, 1.0f);
    instance->processSamples(stereo.data(), 2, 32, 44100);
    EXPECT_NEAR(stereo.samples[0][5], 0.5f, 1e-5);
}

// The settings hold only a name and a number. Number 2 selects the factory preset of that number,
// and the preset brings its own value, 6.0, for parameter 0.
TEST_F(InstancesTest, SettingsNamingAPresetSelectItAndNothingElse)
{
    auto instance = loaded("aufx.TnTs.gain", 2);
    instance->setAudioUnitSettings(Value(Dictionary {{"name", "Louder"}, {"presetNumber", 2}}));
    auto selected = instance->selectedPreset();
    ASSERT_TRUE(selected);
    EXPECT_EQ(*selected, (AUAudioUnitPreset {2, "Louder"}));
    EXPECT_FLOAT_EQ(instance->valueForParameter(0), 6.0f);

    std::vector<AUAudioUnitPreset> expected {{0, "Unity"}, {1, "Quieter"}, {2, "Louder"}};
    EXPECT_EQ(instance->factoryPresets(), expected);
}

TEST_F(InstancesTest, EmptySettingsChangeNothing)
{
    auto instance = loaded("aufx.TnTs.gain", 2);
    auto before = instance->loadSettings();
    // No value, a dictionary without entries and a value of another type are all ignored. The
    // settings are read back after each one and compared with those from before the loop.
    for (const std::optional<Value>& settings : {std::optional<Value>(), std::optional<Value>(Value(Dictionary {})),
             std::optional<Value>(Value("not a dictionary"))}) {
        instance->setAudioUnitSettings(settings);
        EXPECT_EQ(instance->loadSettings(), before);
    }
}

// A split stream sounds right only if its sub-units share their parameters, so a change to one is
// copied to the other.
TEST_F(InstancesTest, SplitSubUnitsStayIdentical)
{
    auto instance = loaded("aufx.TnTs.mono", 2);
    InstanceNotices changed(VLAUInstanceParameterChangedNotification, instance);
    auto units = instance->units();
    ASSERT_EQ(units.size(), 2u);
    // A change made to the first alone, as its editor would.
    units[0]->setValue(-12.0f, 0);
    // The copy is not made inside setValue but as the world runs, so the second sub-unit is
    // checked only after this.
    m_world.runUntilIdle();
    EXPECT_FLOAT_EQ(units[1]->valueForParameter(0), -12.0f);
    EXPECT_FALSE(changed.notices.empty());
}

// The key is the parameter's ID written as a decimal string, here "0", both for setting and for
// reading. Setting through the instance reaches both sub-units without running the world.
TEST_F(InstancesTest, ParameterValuesByDecimalKey)
{
    auto instance = loaded("aufx.TnTs.mono", 2);
    instance->setParameterValues(Value(Dictionary {{"0", -3.0f}}));
    Value values = instance->parametersValues();
    ASSERT_NE(values.find("0"), nullptr);
    EXPECT_FLOAT_EQ(*values.find("0")->floatValue(), -3.0f);
    for (const auto& subUnit : instance->units())
        EXPECT_FLOAT_EQ(subUnit->valueForParameter(0), -3.0f);
}

// The answers before any load. The stream counts as stereo, the rate is 0 until a load sets it,
// and an instance made from a descriptor alone is in-process.
TEST_F(InstancesTest, AnInstanceWithoutSubUnitsAnswersEmpty)
{
    auto instance = VLAUInstance::initWithDescriptor(VLAUDescriptor::unitWithUid("aufx.TnTs.gain"));
    EXPECT_TRUE(instance->units().empty());
    EXPECT_TRUE(instance->parameterGroupNames().empty());
    EXPECT_FALSE(instance->valid());
    EXPECT_EQ(instance->audioUnit(), nullptr);
    EXPECT_EQ(instance->channels(), 2u);
    EXPECT_EQ(instance->rate(), 0);
    EXPECT_FALSE(instance->uid().empty());
    EXPECT_TRUE(instance->inProcess());
    EXPECT_FALSE(instance->isWrapped());
}

TEST_F(InstancesTest, ALostUnitIsAnnouncedAndDestroyed)
{
    auto instance = loaded("aufx.TnTs.gain", 2);
    InstanceNotices invalidated(VLAUInstanceInvalidatedNotification, instance);
    // A handle that belongs to no sub-unit here. The instance compares it with its own and ignores
    // the announcement, so the number is never used as a unit.
    platform::audiotoolbox::postInstanceInvalidation(reinterpret_cast<AudioUnit>(0x1234));
    m_world.runUntilIdle();
    EXPECT_TRUE(invalidated.notices.empty());
    platform::audiotoolbox::postInstanceInvalidation(instance->audioUnit());
    m_world.runUntilIdle();
    // The instance's own unit leads to one notice, and the instance is no longer valid afterwards.
    EXPECT_EQ(invalidated.notices.size(), 1u);
    EXPECT_FALSE(instance->valid());
}

// Each row goes through load, render and a walk over the parameters, also where the load failed,
// since an instance must bear these calls in any state.
TEST_F(InstancesTest, HostileUnitsAreRefusedOrSurvived)
{
    struct Row { const char* uid; int32_t status; };
    const Row rows[] = {
        {"aufx.TnTs.zero", 0},       // No channels at all: loads, and renders nothing.
        {"aufx.TnTs.n4kf", kAudioUnitErr_FailedInitialization},
        {"aufx.TnTs.host", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uid);
        auto instance = VLAUInstance::initWithDescriptor(VLAUDescriptor::unitWithUid(row.uid));
        int32_t reported = -1;
        instance->instantiateAudioUnitWithSettings(std::nullopt, 44100, 2, false, [&](AudioUnit, int32_t e) { reported = e; });
        m_world.runUntilIdle();
        EXPECT_EQ(reported, row.status);
        Block block(2, 64, 0.25f);
        instance->processSamples(block.data(), 2, 64, 44100);
        // Only a failed load promises that the block passes through, so the samples are not
        // checked for the units that did load.
        if (row.status != 0) {
            EXPECT_FLOAT_EQ(block.samples[1][63], 0.25f);
        }
        // Whatever the parameters claim, reading them all is safe.
        int parameters = 0;
        instance->forEachParameter([&](AudioUnit, AudioUnitParameterID, const AudioUnitParameterInfo&) { ++parameters; });
        // The walk and the list of IDs must agree on the number of parameters, including zero when
        // there is no unit.
        EXPECT_EQ(size_t(parameters), instance->parameterIDs().size());
        (void)instance->parametersValues();
        (void)instance->parameterGroupNames();
    }
}

// Having an observer is not enough: changes are delivered only once observations are made active.
// Removing the observer ends delivery again without a call to make them inactive.
TEST_F(InstancesTest, ParameterObserversHearChangesOnlyWhileActive)
{
    auto instance = loaded("aufx.TnTs.gain", 2);
    int heard = 0;
    auto token = instance->addParameterChangeObserver([&](const platform::observation::Notification&) { ++heard; });
    ASSERT_NE(token, nullptr);
    // An empty callback is refused with a null token and leaves the observer added before in
    // place.
    EXPECT_EQ(instance->addParameterChangeObserver(nullptr), nullptr);
    auto first = instance->units()[0];

    first->setValue(-1.0f, 0);
    m_world.runUntilIdle();
    EXPECT_EQ(heard, 0) << "observations are not active yet";

    instance->setParameterChangeObservationsActive(true);
    first->setValue(-2.0f, 0);
    m_world.runUntilIdle();
    // At least one, because a single change may be announced more than once.
    EXPECT_GE(heard, 1);

    instance->removeParameterChangeObserver(token);
    int before = heard;
    first->setValue(-3.0f, 0);
    m_world.runUntilIdle();
    EXPECT_EQ(heard, before);
    // With its only observer gone, the sub-unit itself stops posting changes, not just the
    // instance passing them on.
    EXPECT_FALSE(first->postsParameterChanges());
}
