// SourceRowStateTests: the values a source row binds to: volume, readout and glyph, help texts, icon, height,
// latency warning, meter texts and the visibility rules that depend on the source's kind.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MainModelTesting.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "platform/CoreAudio/AudioWorldDescription.h"
#include "platform/CoreAudio/HAL.h"
#include "SourceRowGates.h"
#include "StorageContext.h"
#include "TNEffectKinds.h"
#include "TNEffectModel.h"
#include "TNModelSource+RowLayout.h"
#include "TNModelSource+RowMeter.h"
#include "TNModelSource+RowTexts.h"
#include "TNModelSource+RowVisibility.h"
#include "TNModelSource+RowVolume.h"
#include "TNQXMuteGlyphModels.h"
#include "TNQXSliderKeyedEntry.h"
#include "VolumeController.h"

using mainmodeltesting::MainModelTest;

namespace {

// Its controller reads what the test sets: the volume, the range's top and the mute.
void driveController(TNModelSource& source, double controllerVolume, double rangeMax, bool mutedNow, double limit = 4)
{
    // Only the readings are replaced, with constants captured by value; nothing here stores a
    // volume or a mute. A table test therefore calls this again for each row, and the new closures
    // take the place of the old.
    const std::shared_ptr<VolumeController> controller = source.volumeController();
    controller->getVolume = [controllerVolume] { return controllerVolume; };
    controller->rangeMax = [rangeMax] { return rangeMax; };
    controller->getMute = [mutedNow] { return mutedNow; };
    controller->setLimit(limit);
}

// A source that counts the icons it makes.
class IconSource : public TNModelSource {
public:
    // Called from this constructor's body, where virtual calls already reach the overrides below;
    // during the base's constructor they would not.
    IconSource() : TNModelSource(false) { finishBootstrap(); }
    bool shouldEnableMeter() const override { return true; }
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>&) const override { return true; }
    // The counter goes up each time an icon is really made, so an unchanged count means that a
    // kept one was used. The empty image still carries the size it was asked for, which the test
    // reads back.
    SourceImage sourceImageFor(double size) override
    {
        ++built;
        return SourceImage::empty(size);
    }
    int built = 0;
};

// An equaliser with a band raised, prepared as a running graph prepares it: it processes.
std::shared_ptr<TNEffectModel> processingEffect(double latency)
{
    auto effect = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
    effect->node()->graphNode()->prepare(48000);
    (void)effect->node()->setValueAtKeyPath(platform::foundation::Value(3.0), "band2Gain");
    // Set by hand, so that the tests choose the exact number that goes into the latency sum.
    effect->latency = latency;
    return effect;
}

} // namespace

using SourceRowState = MainModelTest;

// One clamped volume feeds the readout, the speaker glyph and the visual mute. The real mute
// overrides the glyph, but leaves the volume and its readout as they are.
TEST_F(SourceRowState, VolumeReadoutAndSpeakerGlyphFollowTheControllerWithinTheRange)
{
    struct Row {
        const char* label;
        double controllerVolume;
        double rangeMax;
        bool muted;
        double limit;
        float volume;
        const char* readout;
        int speaker;
        bool visualMuted;
    };
    // The rows sit on both sides of each glyph's border. Level 0 is muted or at most 0.001, 1
    // reaches to a third, 2 to two thirds, 3 to 1 and 4 lies above 1. The readout rounds the
    // percentage: 0.125 gives 12.5 and shows 13, while 0.0011 gives 0.11 and shows 0, although its
    // glyph is no longer the muted one.
    const Row rows[] = {
        {"above the range's top", 3.0, 2.0, false, 4, 2.0f, "200", 4, false},
        {"above the limit", 1.8, 4.0, false, 1.5, 1.5f, "150", 4, false},
        {"negative", -0.5, 1.0, false, 4, 0.0f, "0", 0, true},
        {"the visual mute volume itself", 0.001, 1.0, false, 4, 0.001f, "0", 0, true},
        {"just above the visual mute volume", 0.0011, 1.0, false, 4, 0.0011f, "0", 1, false},
        {"a third", 0.33, 1.0, false, 4, 0.33f, "33", 1, false},
        {"just past a third", 0.34, 1.0, false, 4, 0.34f, "34", 2, false},
        {"just below two thirds", 0.66, 1.0, false, 4, 0.66f, "66", 2, false},
        {"two thirds", 0.67, 1.0, false, 4, 0.67f, "67", 3, false},
        {"an eighth rounds half away from zero", 0.125, 1.0, false, 4, 0.125f, "13", 1, false},
        {"full", 1.0, 1.0, false, 4, 1.0f, "100", 3, false},
        {"just into the boost range", 1.01, 2.0, false, 4, 1.01f, "101", 4, false},
        {"muted at half volume", 0.5, 1.0, true, 4, 0.5f, "50", 0, true},
    };
    auto source = application("Music");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        driveController(*source, row.controllerVolume, row.rangeMax, row.muted, row.limit);
        EXPECT_FLOAT_EQ(volume(*source), row.volume);
        EXPECT_EQ(volumeReadout(*source), row.readout);
        EXPECT_EQ(muteSpeakerLevel(*source), row.speaker);
        // Compares with the entry of the shared table at this level, so the table's order has to
        // match the level numbers.
        EXPECT_EQ(muteSpeaker(*source), TNQXMuteSpeakerModel::shared()[static_cast<size_t>(row.speaker)]) << "the shared glyph";
        EXPECT_EQ(muteVisualMuted(*source), row.visualMuted);
        EXPECT_EQ(muteHelp(*source), std::string(row.visualMuted ? "Unmute" : "Mute") + " “Music”");
        EXPECT_EQ(muteMic(*source)->muted(), row.visualMuted);
        const std::vector<std::string> styles = volumeStyles(*source);
        // The style, unlike the help text, follows the controller's real mute, so it is absent at
        // volume 0 without a mute. It also has to come first in the list; the check for an empty
        // list protects the call to front.
        EXPECT_EQ(!styles.empty() && styles.front() == "muted", row.muted);
    }
}

TEST_F(SourceRowState, AReadoutShowsTheNumberBeingTypedRoundedUntilTypingEnds)
{
    auto source = application("Music");
    driveController(*source, 0.5, 1.0, false);
    // The typed number is a percentage, not a fraction, and is kept for this source under the key
    // of its volume. While it is there it takes the place of the controller's 50, and 42.5 rounds
    // to 43.
    TNQXSliderKeyedEntry::set(42.5, source, "volume");
    EXPECT_EQ(volumeReadout(*source), "43");
    // A negative entry is shown as typed, rounded but not clamped to 0 as the volume itself would
    // be.
    TNQXSliderKeyedEntry::set(-2.5, source, "volume");
    EXPECT_EQ(volumeReadout(*source), "-3") << "half away from zero on both sides";
    TNQXSliderKeyedEntry::set(std::nullopt, source, "volume");
    EXPECT_EQ(volumeReadout(*source), "50");
}

// The devices are null on purpose, since the texts depend on the kind of source and its name.
// Volume help for a device speaks of the system, while mute help names the source even for an
// output.
TEST_F(SourceRowState, HelpTextsNameEachKindOfSourceBetweenTypographicQuotes)
{
    auto output = deviceSource<TNOutputDeviceModelSource>(nullptr, "Output");
    auto input = deviceSource<TNInputDeviceModelSource>(nullptr, "Input");
    auto effects = deviceSource<TNFXDeviceModelSource>(nullptr, "Sound Effects");
    auto music = application("Music");
    EXPECT_EQ(volumeHelp(*output), "Set the system output volume");
    EXPECT_EQ(volumeHelp(*input), "Set the system input volume");
    EXPECT_EQ(volumeHelp(*effects), "Set the system effects volume");
    EXPECT_EQ(volumeHelp(*music), "Set “Music” volume");

    EXPECT_EQ(faveHelp(*music), "Favorite “Music”");
    EXPECT_EQ(boostHelp(*music), "Turn on Deraz Uzode for “Music”");
    EXPECT_EQ(disclosureHelp(*music), "Show details for “Music”");
    EXPECT_EQ(stopExcludingHelp(*music), "Stop excluding “Music” from processing");
    EXPECT_EQ(addEffectHelp(*music), "Select effects to adjust audio from “Music”");
    EXPECT_EQ(muteHelp(*output), "Mute “Output”");

    // Turns the three states on together, each of which reverses one text: favorite, boost and
    // disclosure.
    music->setFaved(true);
    music->setBoost(true);
    music->setIsExpanded(true);
    EXPECT_EQ(faveHelp(*music), "Unfavorite “Music”");
    EXPECT_EQ(boostHelp(*music), "Turn off Deraz Uzode for “Music”");
    EXPECT_EQ(disclosureHelp(*music), "Hide details for “Music”");
    EXPECT_EQ(bypassEffectsKeyEquivalent(*music), "⌥⌘B");
}

TEST_F(SourceRowState, TheRowIconIsMadeAgainOnlyWhenItsRevisionOrRoundedSizeChanges)
{
    auto source = std::make_shared<IconSource>();
    source->sourceImageScale = 1.0;
    const platform::observation::AnyValue first = source->valueForKey("iconImage");
    // The value is asked for by its type and then dereferenced, so it has to be known to hold an
    // image first.
    ASSERT_TRUE(first.get<SourceImage>());
    EXPECT_EQ(first.get<SourceImage>()->size, 28);
    (void)source->valueForKey("iconImage");
    EXPECT_EQ(source->built, 1) << "the same revision and size";
    source->sourceImageScale = 1.01;  // 28.28 rounds to 28 again.
    (void)source->valueForKey("iconImage");
    EXPECT_EQ(source->built, 1) << "the same rounded size";
    source->sourceImageScale = 1.5;
    EXPECT_EQ(source->valueForKey("iconImage").get<SourceImage>()->size, 42);
    EXPECT_EQ(source->built, 2) << "a new size";
    // The size stays at 42 here, so the new revision alone has to cause the third build.
    ++source->sourceImageRevision;
    (void)source->valueForKey("iconImage");
    EXPECT_EQ(source->built, 3) << "a new revision";
}

TEST_F(SourceRowState, TheRowIsAsHighAsWhatItsExpandedContentShows)
{
    enum class Kind { application, output, input, soundEffects };
    struct Row {
        const char* label;
        Kind kind;
        bool expanded;
        bool sampleRateDevice;
        int effects;
        double height;
    };
    // The heights add up: 40 collapsed, 72 expanded, 32 more for a sample rate and 52 for each
    // effect. An output with its device and one effect comes to 72 + 32 + 52 = 156, an application
    // with three effects to 72 + 156 = 228.
    const Row rows[] = {
        {"a collapsed application", Kind::application, false, false, 2, 40},
        {"an expanded application without effects", Kind::application, true, false, 0, 72},
        {"an expanded application with one effect", Kind::application, true, false, 1, 124},
        {"an expanded application with two effects", Kind::application, true, false, 2, 176},
        {"an expanded application with three effects", Kind::application, true, false, 3, 228},
        {"an expanded output with its sample rate and one effect", Kind::output, true, true, 1, 156},
        {"an expanded output without a device", Kind::output, true, false, 0, 72},
        {"an expanded input with its sample rate", Kind::input, true, true, 0, 104},
        {"the expanded sound effects", Kind::soundEffects, true, false, 0, 72},
        {"a collapsed output", Kind::output, false, true, 1, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::shared_ptr<TNModelSource> source;
        switch (row.kind) {
        case Kind::application:
            source = application("Music");
            break;
        case Kind::output:
            // Without a device there is no sample rate to show, so the null case leaves out the 32
            // points that the speakers add.
            source = deviceSource<TNOutputDeviceModelSource>(row.sampleRateDevice ? system.speakers() : nullptr, "Output");
            break;
        case Kind::input:
            source = deviceSource<TNInputDeviceModelSource>(row.sampleRateDevice ? system.microphone() : nullptr, "Input");
            source->hostsFX = false;
            break;
        case Kind::soundEffects:
            source = deviceSource<TNFXDeviceModelSource>(nullptr, "Sound Effects");
            source->hostsFX = false;
            break;
        }
        // Collapsed rows get their effects too, which shows that these count for nothing until the
        // row is expanded.
        TNEffectList chain;
        for (int i = 0; i < row.effects; ++i)
            chain.push_back(TNEffectModel::makeEffect(TNEffectDescriptor(kBalanceNodeUID)));
        source->setEffects(chain);
        source->setIsExpanded(row.expanded);
        EXPECT_EQ(qxListItemHeight(*source), row.height);
        // The list asks the source itself, the markup the free function. Both must give the same
        // height, or rows and their contents would not fit each other.
        EXPECT_EQ(source->qxListItemHeight(), row.height) << "the list's question";
    }
}

TEST_F(SourceRowState, DeferredEffectsAreDecodedBeforeTheHeightCountsThem)
{
    auto source = application("Music");
    auto kept = TNEffectModel::makeEffect(TNEffectDescriptor(kBalanceNodeUID));
    auto other = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
    // The effects are handed over as their stored form, together with the context for loading
    // them, as a source has them before anything needs the chain.
    source->setDeferredEffects(TNModelSource::DeferredEffects{{platform::foundation::Value(kept->plist({StorageContext::store()})),
                                                                  platform::foundation::Value(other->plist({StorageContext::store()}))},
        {LoadContext::load()}});
    source->setIsExpanded(true);
    EXPECT_TRUE(showEffectsList(*source)) << "effects still waiting count";
    // Two effects on an expanded application give 72 + 2 × 52 = 176. A height that counted only
    // decoded effects would give 72.
    EXPECT_EQ(qxListItemHeight(*source), 176);
    // By the time the height has been read, the waiting effects have been turned into real ones
    // and none is left behind.
    EXPECT_FALSE(source->hasDeferredEffects());
}

TEST_F(SourceRowState, OnlyEffectsThatProcessAddToTheLatencyWarning)
{
    struct Row {
        const char* label;
        std::vector<double> latencies;
        bool disabledFirst;
        bool errorFirst;
        bool bypassed;
        bool warning;
    };
    // The sum has to be greater than 0.1, not equal to it: 0.05 + 0.05 gives no warning, 0.05 +
    // 0.0500001 does. In the rows with 0.2 and 0.01 the first effect alone would be enough, so
    // leaving it out brings the sum down to 0.01.
    const Row rows[] = {
        {"exactly a tenth", {0.05, 0.05}, false, false, false, false},
        {"just past a tenth", {0.05, 0.0500001}, false, false, false, true},
        {"below", {0.02, 0.03}, false, false, false, false},
        {"a disabled effect counts nothing", {0.2, 0.01}, true, false, false, false},
        {"an effect with a node error counts nothing", {0.2, 0.01}, false, true, false, false},
        {"a bypassed source counts nothing", {0.2, 0.2}, false, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto source = application("Music");
        TNEffectList chain;
        for (double latency : row.latencies)
            chain.push_back(processingEffect(latency));
        source->setEffects(chain);
        // Work queued by setting the chain runs first, so that it can't come after the states
        // given to the effects below.
        system.world.runUntilIdle();
        // Indexing the first effect relies on each row listing at least one latency.
        chain[0]->setEnabled(!row.disabledFirst);
        if (row.errorFirst)
            chain[0]->nodeErroredWithError(platform::Error{"graph", 1, "Overloaded"});
        source->setDisableEffects(row.bypassed);
        EXPECT_EQ(latencyWarningVisible(*source), row.warning);
    }
}

TEST_F(SourceRowState, MeterTextsAndDrawingFollowTheStrategyTheSelectedDeviceMakesEffective)
{
    using S = TNMeterActivationStrategy;
    struct Row {
        S strategy;
        bool tapActive;
        const char* text;
        bool drawDisabled;
    };
    // Text and drawing are decided separately. The text depends on the strategy alone, and both
    // active strategies share one; drawing also looks at the audio, but only for the passive
    // strategy.
    const Row rows[] = {
        {S::disabled, true, "Disabled", true},
        {S::passive, false, "Passive", true},
        {S::passive, true, "Passive", false},
        {S::alwaysActive, false, "Active", false},
        {S::enforcedActive, false, "Active", false},
    };
    auto output = deviceSource<TNOutputDeviceModelSource>(system.speakers(), "Output");
    for (const Row& row : rows) {
        // The passive strategy appears twice, so the trace adds whether there was audio to tell
        // the rows apart.
        SCOPED_TRACE(row.text + std::string(row.tapActive ? " with audio" : ""));
        output->setMeterActivationStrategy(row.strategy);
        // Each row starts with a tracker that has seen no audio; the activity of the row before
        // would otherwise carry over.
        auto tracker = TNAudioTapActivityTracker::create(60);
        output->setTapActivity(tracker);
        if (row.tapActive)
            tracker->setActive();
        system.world.runUntilIdle();
        EXPECT_EQ(meterStrategy(*output), row.text);
        EXPECT_EQ(meterStrategySummary(*output), row.text);
        EXPECT_EQ(meterDrawDisabled(*output), row.drawDisabled);
    }
}

TEST_F(SourceRowState, AnExcludedSourceShowsOnlyTheWayBackAndHotKeysHideUnderVoiceOver)
{
    auto music = application("Music");
    // Favorite and boost are made available first. Without them both controls would be hidden
    // anyway, and their absence under the exclusion would prove nothing.
    music->hasFave = true;
    music->hasBoost = true;
    music->setIsExpanded(true);
    EXPECT_TRUE(volumeVisible(*music) && deviceMenuVisible(*music) && showDisclosure(*music) && faveVisible(*music));
    EXPECT_TRUE(showBoost(*music));
    EXPECT_FALSE(removeExclusionVisible(*music));

    music->setIsExcluded(true);
    EXPECT_FALSE(volumeVisible(*music) || deviceMenuVisible(*music) || showDisclosure(*music) || faveVisible(*music));
    EXPECT_FALSE(showBoost(*music) || contentExpandedVisible(*music));
    EXPECT_TRUE(faveSlotEmpty(*music) && excluded(*music) && removeExclusionVisible(*music));
    auto output = deviceSource<TNOutputDeviceModelSource>(system.speakers(), "Output");
    output->setIsExcluded(true);
    EXPECT_FALSE(removeExclusionVisible(*output)) << "only an application has the way back";

    // The exclusion is lifted before the hot keys are looked at, so that what hides the footer
    // next is the lack of a hot key.
    music->setIsExcluded(false);
    EXPECT_FALSE(hotkeyFooterVisible(*music)) << "no hot key registered";
    // Takes a type the source itself offers, so the registered hot key is one that its footer can
    // show.
    const std::vector<TNHotkeyType> types = music->hotkeyTypes();
    ASSERT_FALSE(types.empty());
    music->setRegisteredHotkeysMap({{types.front(), std::make_shared<TNHotkey>(std::vector<uint8_t>{1, 2, 3}, true)}});
    EXPECT_TRUE(hotkeyFooterVisible(*music));
    // The hot key stays registered, which leaves VoiceOver as the only reason for the footer to
    // disappear.
    TNVoiceOverState::shared()->active.set(true);
    EXPECT_FALSE(hotkeyFooterVisible(*music));
    EXPECT_FALSE(hotkeysExpandedVisible(*music));
}

TEST_F(SourceRowState, AnInputWithoutItsOwnVolumeOrMuteDimsThoseControls)
{
    // An input with both controls beside the world's microphone, which has neither.
    platform::coreaudio::DeviceDescription headset;
    headset.uid = "Headset";
    headset.name = "Headset";
    platform::coreaudio::DeviceSideDescription side;
    platform::coreaudio::StreamDescription stream;
    stream.format = {48000, kAudioFormatLinearPCM, 9, 4, 1, 4, 1, 32, 0};
    side.streams.push_back(stream);
    // Giving the side a volume and a mute value is what makes the device have these controls. The
    // mute is false, which means present but off, not missing.
    side.volumes[0] = 0.5f;
    side.mute = false;
    headset.input = side;
    const AudioObjectID headsetID = system.hal->addDevice(headset);
    // The device manager needs this time to notice the new device before it is asked for by its
    // ID.
    system.world.advance(std::chrono::seconds(1));
    auto controlled = HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceID(headsetID, true);
    ASSERT_TRUE(controlled);
    // The first half rests on the microphone having neither control, so a change to the world's
    // setup should stop the test here.
    ASSERT_FALSE(system.microphone()->hasVolume() || system.microphone()->hasMute());

    auto bare = deviceSource<TNInputDeviceModelSource>(system.microphone(), "Input");
    EXPECT_FALSE(volumeEnabled(*bare) || muteEnabled(*bare));
    EXPECT_TRUE(volumeDisabled(*bare) && volumeReadoutDimmed(*bare) && muteDisabled(*bare) && muteDimmed(*bare));
    auto input = deviceSource<TNInputDeviceModelSource>(controlled, "Input");
    EXPECT_TRUE(volumeEnabled(*input) && muteEnabled(*input));
    EXPECT_FALSE(volumeDisabled(*input) || muteDimmed(*input));
    EXPECT_TRUE(muteUsesMicrophone(*input));

    auto output = deviceSource<TNOutputDeviceModelSource>(system.speakers(), "Output");
    // The speakers lack a volume just like the microphone, which shows that the controls stay
    // enabled because the source is an output, not because of its device.
    ASSERT_FALSE(system.speakers()->hasVolume());
    EXPECT_TRUE(volumeEnabled(*output) && muteEnabled(*output)) << "an output never dims them";
    EXPECT_FALSE(muteUsesMicrophone(*output));
    EXPECT_EQ(deviceName(*output), system.speakers()->displayName());
    EXPECT_EQ(expansionSampleRateDevice(*output), system.speakers());
    EXPECT_EQ(expansionSampleRateDevice(*application("Music")), nullptr);
}

TEST_F(SourceRowState, TheTimedMuteRingAndTheRowBackgroundFollowTheSource)
{
    auto music = application("Music");
    // The source has to be in the main list for the selection further down to find it by its
    // identifier.
    SourceList::main()->addSubModel(music);
    EXPECT_FALSE(muteTimerActive(*music));
    EXPECT_EQ(muteTimerProgress(*music), 0);
    music->volumeController()->muteTimer()->start(30);
    // Half of the 30 seconds, so the progress is 15 / 30 = 0.5; it reads 0 while no timer runs.
    system.world.advance(std::chrono::seconds(15));
    EXPECT_TRUE(muteTimerActive(*music));
    EXPECT_NEAR(muteTimerProgress(*music), 0.5, 1e-9);

    EXPECT_EQ(rowBackgroundStyles(*music), std::vector<std::string>{});
    music->setIsExpanded(true);
    music->setHoldsFirstResponder(true);
    EXPECT_EQ(rowBackgroundStyles(*music), (std::vector<std::string>{"expanded", "selected"})) << "focus is no list selection";
    SourceList::main()->scope()->selection()->selectOnlyUID(music->uid());
    EXPECT_EQ(rowBackgroundStyles(*music), (std::vector<std::string>{"expanded", "selected", "parentSelected"}));
    // Focus and expansion are taken away again, and the list's selection must outlast both.
    music->setHoldsFirstResponder(false);
    music->setIsExpanded(false);
    EXPECT_EQ(rowBackgroundStyles(*music), std::vector<std::string>{"parentSelected"});
}
