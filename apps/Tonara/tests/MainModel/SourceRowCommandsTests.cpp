// What a source row asks of its source: the volume clamped, the mute and its VoiceOver confirmation, the timed mute
// and what it says, the reset and its sheet, the meter mode, the row's meter, the end of an exclusion, dropped effects
// and editors.
#include "MainModelTesting.h"

#include <memory>

#include "ModelUndoBridge.h"
#include "ModelUndoManager.h"
#include "MWVoiceOver.h"
#include "TNAudioExclusions.h"
#include "TNAudioFeatureTimer.h"
#include "TNEffectKinds.h"
#include "TNEffectModel.h"
#include "TNEffectModel+PopoverCommands.h"
#include "TNGraphController.h"
#include "TNMeter.h"
#include "TNMeterController.h"
#include "TNModelSource+RowCommands.h"
#include "TNModelSource+RowVolume.h"
#include "TNQXPresetManagerModel.h"
#include "VolumeController.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreAudio/AudioWorldDescription.h"
#include "platform/CoreAudio/HAL.h"

using mainmodeltesting::MainModelTest;
using namespace std::chrono_literals;

namespace {

// The controller keeps what it is given: its volume and its mute, within the range's top and the limit.
struct Controlled {
    double volume = 0.5;
    bool muted = false;
};

// Wires the source's controller to a small shared state. The closures capture the pointer by
// value, so the state lives as long as either the test or the controller holds it. A further call
// on the same source replaces the closures, after which the state returned earlier is no longer
// written. The default limit of 4 lies above the ranges used with it, so there the range's top
// decides.
std::shared_ptr<Controlled> control(TNModelSource& source, double rangeMax, double limit = 4)
{
    auto state = std::make_shared<Controlled>();
    const auto& controller = source.volumeController();
    controller->getVolume = [state] { return state->volume; };
    controller->setVolumeClosure = [state](double volume) { state->volume = volume; };
    controller->getMute = [state] { return state->muted; };
    controller->setMute = [state](bool muted) { state->muted = muted; };
    controller->rangeMax = [rangeMax] { return rangeMax; };
    controller->setLimit(limit);
    return state;
}

// Gathers the announcement texts in the order they were posted, skipping notifications of other
// names. The posted list grows until it is reset, so an expected list has to repeat the texts of
// earlier steps unless the test resets in between.
std::vector<std::string> spoken()
{
    std::vector<std::string> said;
    for (const auto& posted : platform::appkit::AccessibilityNotifications::posted())
        if (posted.name == platform::appkit::kAccessibilityAnnouncementRequestedNotification)
            said.push_back(std::get<std::string>(posted.userInfo.at(platform::appkit::kAccessibilityAnnouncementKey)));
    return said;
}

// Announcements, exclusions and the prepared alert answer are shared by the whole process. The
// fixture clears the first two before a test and the last two after it, so that one test's
// leftovers don't decide another's result.
class SourceRowCommands : public MainModelTest {
protected:
    SourceRowCommands()
    {
        platform::appkit::AccessibilityNotifications::reset();
        TNAudioExclusions::shared().setExclusions({});
    }
    ~SourceRowCommands() override
    {
        TNAudioExclusions::shared().setExclusions({});
        platform::appkit::Application::shared().setAlertResponse(0);
    }
};

// Graph control's updates, which a meter's frame rate crossing 0 asks for, go nowhere; the registry is emptied after.
class RowMeters : public SourceRowCommands {
protected:
    RowMeters() { TNGraphController::setUpdateRequestHandler([](bool) {}); }
    ~RowMeters() override
    {
        // The order matters: the registry is emptied and the queued work run while the empty
        // handler is still installed, so the updates this asks for end there. The handler is taken
        // away last.
        TNMeterController::shared().resetForTesting();
        system.world.runUntilIdle();
        TNGraphController::setUpdateRequestHandler(nullptr);
    }

    static bool watched(const TNMeterAddress& address) { return TNMeterController::shared().isMeteringWanted({address}); }
};

} // namespace

TEST_F(SourceRowCommands, TheVolumeStaysWithinTheRangesTopAndTheLimitAndNeverBelowZero)
{
    struct Case {
        const char* what;
        float asked;
        double rangeMax;
        double limit;
        double set;
    };
    // The expected value is the smallest of the asked volume, the range's top and the limit, but
    // at least 0. Asking 5 with a range of 2 and a limit of 4 gives 2; lowering the limit to 0.5
    // gives 0.5. The asked values are exact as floats, so they can be compared after widening to
    // double.
    const Case cases[] = {
        {"above a boost range of 2", 5, 2, 4, 2},
        {"above a limit of 0.5", 5, 2, 0.5, 0.5},
        {"negative", -1, 1, 4, 0},
        {"within", 0.75, 1, 4, 0.75},
    };
    auto music = application("Music");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new state for each case, starting at 0.5 and unmuted, keeps the value one case stored
        // out of the next.
        auto state = control(*music, c.rangeMax, c.limit);
        setRowVolume(*music, c.asked);
        EXPECT_DOUBLE_EQ(state->volume, c.set);
    }
    auto state = control(*music, 1);
    // 0.0005 lies under the 0.001 threshold, so two things happen: the controller is muted, and
    // the small volume is still stored, as the check after the readout call shows.
    setRowVolume(*music, 0.0005f);
    EXPECT_TRUE(state->muted) << "at or below 0.001 the controller mutes";
    EXPECT_TRUE(muteVisualMuted(*music));
    setVolumeReadoutReset(*music, false);
    // Passing false leaves the volume alone. The tolerance is needed because 0.0005f widened to
    // double isn't exactly 0.0005.
    EXPECT_NEAR(state->volume, 0.0005, 1e-6);
    setVolumeReadoutReset(*music, true);
    EXPECT_DOUBLE_EQ(state->volume, 1) << "the readout's reset to 100 %";
}

// Without VoiceOver the mute goes straight to the controller. With it, and with a rejection name
// set on the controller, the mute depends on the answer to an alert. Unmuting is tried only in the
// first half, where it takes effect at once.
TEST_F(SourceRowCommands, MutingUnderVoiceOverWaitsForTheUsersAnswerWhenTheSourceNamesWhatItSilences)
{
    auto voiceOver = application("VoiceOver");
    auto state = control(*voiceOver, 1);
    voiceOver->volumeController()->VOMuteRejection = "VoiceOver";

    setRowMuted(*voiceOver, true);
    EXPECT_TRUE(state->muted) << "VoiceOver off: muted at once";
    setRowMuted(*voiceOver, false);
    EXPECT_FALSE(state->muted);

    MWSetVoiceOverActive(true);
    struct Answer {
        const char* button;
        int index;
        bool muted;
    };
    // The index is the button's position in this alert: 0 leaves the source unmuted, 1 mutes it.
    // The reset sheet tested further down has its buttons the other way round.
    for (const Answer& answer : {Answer{"Cancel", 0, false}, Answer{"Mute", 1, true}}) {
        SCOPED_TRACE(answer.button);
        // The source must be unmuted before the toggle, otherwise the toggle would ask to unmute
        // and the answer would not be what is tested.
        state->muted = false;
        // The answer has to be in place before the toggle, because the alert takes it from the
        // shared application. The queue is then drained, so that an answer handled later has
        // arrived before the mute is read.
        platform::appkit::Application::shared().setAlertResponse(answer.index);
        toggleRowMute(*voiceOver);
        system.world.runUntilIdle();
        EXPECT_EQ(state->muted, answer.muted);
    }
}

// Runs on the world's simulated clock. A timed mute that runs out speaks twice, at its start and
// at its end; one ended by a toggle speaks only at its start.
TEST_F(SourceRowCommands, ATimedMuteSaysWhenItStartsAndWhenItRunsOutButNotWhenCancelled)
{
    auto music = application("Music");
    auto state = control(*music, 1);
    MWSetVoiceOverActive(true);
    const auto items = muteMenuItems(*music);
    ASSERT_EQ(items.size(), 3u);
    const char* titles[] = {"Mute for 30 Seconds", "Mute for 1 Minute", "Mute for 2 Minutes"};
    const double seconds[] = {30, 60, 120};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i]->title(), titles[i]);
        EXPECT_EQ(items[i]->action(), "startMuteTimer:");
        // The duration travels as a number of seconds in the item's represented object, which is
        // what starting the timer depends on; the title is only shown.
        EXPECT_EQ(items[i]->representedObject().doubleValue(), seconds[i]);
    }

    // The second item lasts 60 seconds. After 700 ms the start has been spoken and the timer still
    // runs; another 60 seconds take the clock to 60.7, past the end, so the second text follows
    // the first.
    startMuteTimer(*music, *items[1]);
    system.world.advance(700ms);
    EXPECT_EQ(spoken(), std::vector<std::string>{"Muted for 1 Minute"});
    EXPECT_TRUE(music->volumeController()->muteTimer()->active.get());
    system.world.advance(60s);
    system.world.runUntilIdle();
    EXPECT_EQ(spoken(), (std::vector<std::string>{"Muted for 1 Minute", "\u201CMusic\u201D unmuted"}));

    // Without this the two texts of the first timer would still lead the list compared below.
    platform::appkit::AccessibilityNotifications::reset();
    startMuteTimer(*music, *items[0]);
    system.world.advance(1s);
    toggleRowMute(*music);
    EXPECT_FALSE(music->volumeController()->muteTimer()->active.get()) << "toggling ends the timed mute";
    // The cancelled timer had 29 of its 30 seconds left, so 60 more pass the moment it would have
    // ended. Neither an announcement nor a change of the mute may come from it then.
    system.world.advance(60s);
    system.world.runUntilIdle();
    EXPECT_FALSE(state->muted) << "and does not mute again";
    EXPECT_EQ(spoken(), std::vector<std::string>{"Muted for 30 Seconds"}) << "cancelled: no unmuted announcement";

    // This item is made without a represented object, so there is no duration to read and no timer
    // may start, though its action is the same as that of the real items.
    auto blank = platform::appkit::MenuItemObject::create("Mute for Ever", "startMuteTimer:");
    startMuteTimer(*music, *blank);
    EXPECT_FALSE(music->volumeController()->muteTimer()->active.get()) << "no number: nothing";
}

// Three requests in turn: a source already at its defaults gets an announcement and no sheet, a
// cancelled sheet changes nothing, and a confirmed one resets, names the undo step and speaks.
TEST_F(SourceRowCommands, ResettingAsksFirstNamesTheStepAndOnlyTheResetButtonResets)
{
    auto music = application("Music");
    SourceList::main()->addSubModel(music);
    MWSetVoiceOverActive(true);
    int completions = 0;
    // The application keeps the alerts it has shown, so the test compares with the count at the
    // start instead of with zero.
    const size_t alertsBefore = platform::appkit::Application::shared().alerts().size();
    resetOptionsWithCompletion(*music, [&] { ++completions; });
    system.world.advance(100ms);
    EXPECT_EQ(spoken(), std::vector<std::string>{"\u201CMusic\u201D is already at its default settings"});
    EXPECT_EQ(platform::appkit::Application::shared().alerts().size(), alertsBefore) << "no sheet";

    auto state = control(*music, 1);
    // A volume of 0.25 makes the settings differ from the defaults. Otherwise the next request
    // would again take the path that only announces and shows no sheet.
    setRowVolume(*music, 0.25f);
    ASSERT_FALSE(music->settingsUnchanged());
    // On this sheet 1 is Cancel and 0 is Reset, the reverse of the mute alert, where 0 cancels.
    platform::appkit::Application::shared().setAlertResponse(1);
    resetOptionsWithCompletion(*music, [&] { ++completions; });
    system.world.runUntilIdle();
    ASSERT_EQ(platform::appkit::Application::shared().alerts().size(), alertsBefore + 1);
    EXPECT_EQ(platform::appkit::Application::shared().alerts().back().messageText,
        "Are you sure you want to reset \u201CMusic\u201D to its default settings?");
    // The counter has been handed to two requests by now, so zero shows that neither the source
    // already at its defaults nor the cancelled sheet ran its completion.
    EXPECT_EQ(completions, 0) << "Cancel: nothing";
    EXPECT_DOUBLE_EQ(state->volume, 0.25);

    // Clears the earlier announcement, so that the list below holds the reset's own text alone.
    platform::appkit::AccessibilityNotifications::reset();
    platform::appkit::Application::shared().setAlertResponse(0);
    resetOptionsWithCompletion(*music, [&] { ++completions; });
    system.world.advance(800ms);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(ModelUndoBridge::nextActionName(), std::optional<std::string>("Reset \u201CMusic\u201D"));
    EXPECT_EQ(spoken(), std::vector<std::string>{"\u201CMusic\u201D reset to default settings"});
}

TEST_F(SourceRowCommands, MeterModesByNameAndTheEndOfAnExclusion)
{
    auto music = application("Music");
    struct Case {
        const char* name;
        TNMeterActivationStrategy strategy;
    };
    const Case cases[] = {
        {"Disabled", TNMeterActivationStrategy::disabled},
        {"Passive", TNMeterActivationStrategy::passive},
        {"Active", TNMeterActivationStrategy::alwaysActive},
        {"Sometimes", TNMeterActivationStrategy::alwaysActive},
    };
    for (const Case& c : cases) {
        setMeterStrategy(*music, c.name);
        EXPECT_EQ(music->meterActivationStrategy(), c.strategy) << c.name;
    }

    MWSetVoiceOverActive(true);
    TNAudioExclusions::shared().setExclusions({music->appRef()});
    stopExcluding(*music);
    EXPECT_TRUE(TNAudioExclusions::shared().exclusions().empty());
    auto output = deviceSource<TNDeviceModelSource>(system.speakers(), "Output");
    // A device source has no exclusion to end. The call must leave no announcement, so the single
    // text checked below has to come from the application.
    stopExcluding(*output);
    system.world.advance(100ms);
    EXPECT_EQ(spoken(), std::vector<std::string>{"\u201CMusic\u201D no longer excluded"}) << "nothing for a device";
}

TEST_F(SourceRowCommands, DroppedEffectsAreCopiedToTheEndOneOfEachSingleKindAndOwnMovesRefused)
{
    auto music = application("Music");
    auto equalizer = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
    auto balance = TNEffectModel::makeEffect(TNEffectDescriptor(kBalanceNodeUID));
    music->setEffects({equalizer, balance});
    ASSERT_EQ(music->currentEffects().size(), 2u);

    EXPECT_FALSE(canAcceptEffectDrop(*music, {}, true)) << "nothing dropped";
    // The last argument tells a copy from a move. With false, effects that already sit in the
    // row's chain are refused; with true, the same effects are accepted as copies.
    EXPECT_FALSE(acceptEffectDrop(*music, {equalizer}, false)) << "moving its own effects onto its row";
    ASSERT_TRUE(acceptEffectDrop(*music, {equalizer, balance}, true));
    TNEffectList chain = music->currentEffects();
    // Works out the number of copies from each kind's allowance instead of fixing it: a kind with
    // an allowance of 1 adds none, any other adds one. Two single kinds leave the chain at 2, two
    // unlimited ones make it 4.
    const size_t copied = (equalizer->maxAllowance() == 1 ? 0 : 1) + (balance->maxAllowance() == 1 ? 0 : 1);
    ASSERT_EQ(chain.size(), 2 + copied) << "copies at the end, a single-instance kind once";
    // The search compares pointers, so the original instances must survive the drop and not be
    // replaced by copies of themselves.
    EXPECT_NE(std::find(chain.begin(), chain.end(), equalizer), chain.end());
    EXPECT_NE(std::find(chain.begin(), chain.end(), balance), chain.end());
    // A unit kind takes any number: its copy goes to the end.
    auto unit = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
    // An allowance of 0 means no limit: the one instance listed twice comes back twice.
    unit->setMaxAllowance(0);
    EXPECT_EQ(keepSingleInstances({unit, unit}).size(), 2u) << "kinds that allow several keep every instance";
    if (equalizer->maxAllowance() == 1) {
        EXPECT_EQ(keepSingleInstances({equalizer, TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID))}).size(), 1u);
    }
    // The steps below need three effects: the first is opened and left unpinned, the second is
    // never opened, the third is opened and pinned.
    music->setEffects({equalizer, balance, TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID))});
    chain = music->currentEffects();
    ASSERT_EQ(chain.size(), 3u);

    // Editors: opening one of the source's own, closing every unpinned one but the one named.
    EXPECT_FALSE(openEffectEditorFor(*music, TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID))))
        << "not one of its effects";
    EXPECT_TRUE(openEffectEditorFor(*music, chain[0]));
    // Compared with whether the effect has a popover at all, since a kind without one has nothing
    // to show even though the request is accepted.
    EXPECT_EQ(isEffectEditorOpenFor(*chain[0]), chain[0]->hasPopover());
    ASSERT_TRUE(openEffectEditorFor(*music, chain[2]));
    chain[2]->rowFace().setPopoverPinned(true);
    // A null exception spares no editor by name, so only the pin can keep one open.
    closeUnpinnedEffectEditorsExcept(*music, nullptr);
    for (const auto& effect : chain)
        EXPECT_EQ(isEffectEditorOpenFor(*effect), effect->rowFace().popoverPinned()) << "pinned editors stay, others close";
    EXPECT_TRUE(isEffectEditorOpenFor(*chain[2]));
    // Closing an editor directly works on a pinned one too, and takes the pin away with it.
    closeEffectEditorFor(*chain[2]);
    EXPECT_FALSE(chain[2]->rowFace().popoverPinned());
}

// Follows one presentation through its states: the model exists as soon as it is requested, the
// manager counts as presented once the queue has run, and dismissing it clears both.
TEST_F(SourceRowCommands, ThePresetManagerIsAskedForOnceAndOpensWithTheCurrentPresetsNameField)
{
    auto music = application("Music");
    auto equalizer = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
    music->setEffects({equalizer});
    auto current = equalizer->currentPreset();
    ASSERT_TRUE(current);
    presentPresetManager(equalizer, "Equalizer Presets", true);
    EXPECT_TRUE(equalizer->rowFace().presetManagerInPopover());
    EXPECT_EQ(current->editingName(), current->name() != "Manual") << "the manual preset keeps its name field closed";
    ASSERT_TRUE(equalizer->presetManagerModel());
    const auto manager = equalizer->presetManagerModel();
    // A different title and flag are passed on purpose. The model must still be the first one, by
    // identity, because that request has not been presented yet.
    presentPresetManager(equalizer, "Again", false);
    EXPECT_EQ(equalizer->presetManagerModel(), manager) << "a second request while one is on its way does nothing";
    system.world.runUntilIdle();
    EXPECT_TRUE(equalizer->rowFace().presetManagerPresented());
    EXPECT_FALSE(equalizer->rowFace().presetManagerPresentationPending());
    manager->onDismiss();
    EXPECT_FALSE(equalizer->rowFace().presetManagerPresented());
    EXPECT_EQ(equalizer->presetManagerModel(), nullptr);

    // Copied into a string before the reset, so the comparison is with the old identifier and
    // would show a graph node that had been replaced.
    const std::string graphNode = equalizer->node()->graphNode()->uid();
    resetToDefaults(*equalizer);
    EXPECT_EQ(equalizer->node()->graphNode()->uid(), graphNode) << "the running graph stays attached";
}

TEST_F(SourceRowCommands, ADeviceIsChosenByItsShownNameOrTheSystemDefaultAndAnUnknownNameChangesNothing)
{
    platform::coreaudio::DeviceDescription headphones;
    headphones.uid = headphones.name = "Headphones";
    platform::coreaudio::DeviceSideDescription side;
    platform::coreaudio::StreamDescription stream;
    // The sizes depend on each other: two channels of 32 bits make 8 bytes a frame, and one frame
    // a packet makes 8 bytes a packet as well.
    stream.format = {48000, kAudioFormatLinearPCM, 9, 8, 1, 8, 2, 32, 0};
    side.streams.push_back(stream);
    headphones.output = side;
    system.hal->addDevice(headphones);
    // Gives the device list time to take in the added device before the offered devices are read.
    system.world.advance(1s);
    auto music = application("Music");
    music->setDeviceSelection(selecting(system.speakers()));
    const auto& selection = music->deviceSelection();
    const auto offered = selection->deviceList()->displayDevices(true, false, true, {}, {});
    // A device other than the system's output, Speakers.
    const auto other = std::find_if(offered.begin(), offered.end(), [&](const auto& device) { return device != system.speakers(); });
    ASSERT_NE(other, offered.end());
    const auto chosen = *other;

    // An unknown name comes first, to show that it doesn't stand in the way of the valid name
    // after it.
    setDeviceName(*music, "No Such Device");
    system.world.runUntilIdle();
    setDeviceName(*music, chosen->displayName());
    system.world.runUntilIdle();
    EXPECT_EQ(selection->selectedDevices(), DeviceSelectionController::DeviceSet{chosen});
    // By now the headphones are selected, so an unknown name that fell back to the system's device
    // would show up as a change to the speakers.
    setDeviceName(*music, "Still No Such Device");
    system.world.runUntilIdle();
    EXPECT_EQ(selection->selectedDevices(), DeviceSelectionController::DeviceSet{chosen}) << "an unknown name: nothing";
    setDeviceName(*music, kSystemDefaultDeviceName);
    system.world.runUntilIdle();
    EXPECT_EQ(selection->selectedDevices(), DeviceSelectionController::DeviceSet{system.speakers()}) << "the system's device followed";
}

// Preparing the meter is what creates, starts and replaces it. The same address keeps the instance
// and sets its rate again; a new address retires the old meter at rate 0 and registers another.
TEST_F(RowMeters, TheRowsMeterIsRegisteredAtTheSourcesAddressAndReplacedOnlyWhenTheAddressChanges)
{
    auto music = application("Music");
    ASSERT_EQ(music->meterNode(), nullptr);
    EXPECT_EQ(rowMeter(*music), TNMeter::inactiveMeter()) << "a new source has no meter address";

    prepareMeter(*music);
    const std::shared_ptr<TNMeter> first = rowMeter(*music);
    ASSERT_NE(first, TNMeter::inactiveMeter());
    EXPECT_EQ(music->meterNode(), first);
    EXPECT_EQ(first->address(), TNMeterAddress::forSource(*music));
    EXPECT_EQ(first->fps(), 15);
    EXPECT_TRUE(watched(*first->address()));
    EXPECT_EQ(TNMeter::inactiveMeter()->fps(), 0) << "the shared meter is nobody's to start";

    // Stands for a row whose meter was stopped: preparing it again must bring the same instance
    // back to 15.
    first->setFps(0);
    prepareMeter(*music);
    EXPECT_EQ(rowMeter(*music), first) << "the same address keeps the meter";
    EXPECT_EQ(first->fps(), 15);

    // Copied before the rename, because the old address is needed afterwards to show that nobody
    // watches it any longer.
    const TNMeterAddress before = *first->address();
    music->setName("Radio");
    prepareMeter(*music);
    const std::shared_ptr<TNMeter> second = rowMeter(*music);
    ASSERT_NE(second, first) << "a renamed source meters at a new address";
    EXPECT_EQ(second->address(), TNMeterAddress::forSource(*music));
    EXPECT_NE(*second->address(), before);
    EXPECT_EQ(second->fps(), 15);
    EXPECT_EQ(first->fps(), 0) << "a view still holding the old meter stops asking for its levels";
    EXPECT_FALSE(watched(before));
    EXPECT_TRUE(watched(*second->address()));
}

TEST_F(RowMeters, TheRowsMeterRunsAtFifteenFramesUnlessTheRowDrawsNoMeter)
{
    using S = TNMeterActivationStrategy;
    struct Row {
        const char* what;
        S strategy;
        bool tapActive;
        double fps;
    };
    // Disabled ignores audio, passive needs it, and active runs without it. The last row follows a
    // running one, so it also shows a rate of 15 being brought back to 0.
    const Row rows[] = {
        {"disabled", S::disabled, true, 0},
        {"passive and silent", S::passive, false, 0},
        {"passive and playing", S::passive, true, 15},
        {"active", S::alwaysActive, false, 15},
        {"disabled again", S::disabled, false, 0},
    };
    auto output = deviceSource<TNOutputDeviceModelSource>(system.speakers(), "Output");
    std::shared_ptr<TNMeter> meter;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        output->setMeterActivationStrategy(row.strategy);
        // A new tracker for each row, so that activity set for one doesn't count for the next.
        auto tracker = TNAudioTapActivityTracker::create(60);
        output->setTapActivity(tracker);
        if (row.tapActive)
            tracker->setActive();
        system.world.runUntilIdle();
        prepareMeter(*output);
        // Taken once, in the first row, where the meter is stopped. The later rows must change the
        // rate of this same instance.
        if (!meter)
            meter = rowMeter(*output);
        EXPECT_EQ(rowMeter(*output), meter) << "the address did not change";
        EXPECT_EQ(meter->fps(), row.fps);
        EXPECT_EQ(watched(TNMeterAddress::forSource(*output)), row.fps > 0);
    }
}
