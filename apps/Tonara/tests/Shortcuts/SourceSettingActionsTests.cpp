// SourceSettingActionsTests: the source volume arithmetic against the range, the timed mute on the virtual clock and
// under VoiceOver, the device, Deraz Uzode and metering setters, and the walk that stops at a source that has gone.
#include "SourceSettingActions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ActionTestWorld.h"
#include "DeviceSelectionController.h"
#include "MWFileRef.h"
#include "MWVoiceOver.h"
#include "ModelsList.h"
#include "QXModelObserver.h"
#include "SourceList.h"
#include "TNAppModelSource.h"
#include "TNPresetGroupList.h"
#include "VolumeController.h"
#include "platform/AppKit/Application.h"

using namespace std::chrono_literals;
using platform::concurrency::runTask;
using AppPtr = std::shared_ptr<TNAppModelSource>;

namespace {

// Counts change notifications. A single change may notify more than once, so readers reset the
// count and then test only whether it is above zero.
class ChangeCounter : public QXModelObserver {
public:
    void modelDidChange(QXModelBase&) override { ++changes; }
    int changes = 0;
};

// Fixture for the setting actions. Tests build applications in the shared main list, wrap them in
// entities, fill in an intent and run it through `failure`, which yields the error or nothing; the
// effect is then read from the source objects themselves rather than from the action.
class SourceSettings : public shortcuts_test::ActionTest {
protected:
    ~SourceSettings() override
    {
        // VoiceOver's state is global, so it is switched off here, where it is reached even when a
        // test stops early at a failed assertion.
        MWSetVoiceOverActive(false);
        SourceList::main()->removeAllSubModels();
        world.runUntilIdle();
        TNPresetGroupList::setSettingsFolder(std::nullopt);
    }
    AppPtr application(const std::string& name)
    {
        // The identifier comes from the name, so applications within one test need different names
        // to be different applications.
        auto reference = MWApplicationReference::initWithFileRef(
            MWFileRef::initWithPath("/Applications/" + name + ".app"), "com.example." + name, std::nullopt);
        auto source = TNAppModelSource::findOrMake(reference, std::nullopt, std::nullopt, false);
        source->setName(name);
        source->setFaved(true);
        SourceList::main()->addSubModel(source);
        // Work queued by the addition finishes here, so a test starts from a settled list.
        world.runUntilIdle();
        return source;
    }
    SourceAppEntity entityOf(std::shared_ptr<TNModelSource> source)
    {
        return settled(runTask([](std::shared_ptr<TNModelSource> asked) { return SourceAppEntity::make(std::move(asked)); }, std::move(source)));
    }
    // Takes the source out of the list only. The caller's pointer keeps the object alive, so its
    // state can still be examined.
    void remove(const AppPtr& source)
    {
        SourceList::main()->removeSubModel(source);
        world.runUntilIdle();
    }
    static VolumeController& volumeOf(const AppPtr& source) { return *source->volumeController(); }

    // Mutes `source` through the action, for `duration` seconds when given.
    void timedMute(const AppPtr& source, OperationAppEnum operation, bool mute, std::optional<double> duration)
    {
        SetSourceMute intent;
        intent.operation.value = operation;
        intent.mute.value = mute;
        intent.source.value = {entityOf(source)};
        intent.duration.value = duration;
        EXPECT_FALSE(failure(intent));
    }

    const bool settingsInScratch = (TNPresetGroupList::setSettingsFolder(devices.settings.path()), true);
    std::shared_ptr<ModelsList> models = ModelsList::create(SourceList::main());
};

// A set reads `volume` as a percentage of the range, so 50 in a range to 2 gives 1.0. An increase
// or decrease moves by hundredths of unity whatever the range, so 10 from 1.0 in that same range
// gives 1.1, not 1.2.
TEST_F(SourceSettings, VolumeIsSetAgainstTheRangeAndMovedInHundredthsOfUnity)
{
    struct Row {
        const char* what;
        VolumeOperationEnum operation;
        double rangeTop;
        double start;
        bool startMuted;
        double volume;
        double percent;
        double expected;
        bool muted;
    };
    // Percentages are rounded to whole numbers before they are applied, halves away from zero: 2.5
    // becomes 3 and 0.5 goes to 0.53, -2.5 becomes -3 and gives 0.47, and 0.4 becomes 0 and moves
    // nothing. The mute follows a change of volume: reaching zero mutes and a rise unmutes, but
    // setting the volume it already has leaves a mute alone.
    const Row rows[] = {
        {"set 100 of a range to 1", VolumeOperationEnum::set, 1, 0.5, false, 100, 0, 1.0, false},
        {"set 50 of a range to 2", VolumeOperationEnum::set, 2, 0.5, false, 50, 0, 1.0, false},
        {"set 33.3 rounds to hundredths", VolumeOperationEnum::set, 1, 0.5, false, 33.3, 0, 0.33, false},
        {"set above the range clamps", VolumeOperationEnum::set, 1, 0.5, false, 150, 0, 1.0, false},
        {"increase past the top clamps", VolumeOperationEnum::increase, 1, 0.95, false, 0, 10, 1.0, false},
        {"increase by 10 in a range to 2", VolumeOperationEnum::increase, 2, 1.0, false, 0, 10, 1.1, false},
        {"a fractional percent is rounded first", VolumeOperationEnum::increase, 1, 0.5, false, 0, 2.5, 0.53, false},
        {"a negative half rounds away from zero", VolumeOperationEnum::increase, 1, 0.5, false, 0, -2.5, 0.47, false},
        {"a percent under a half moves nothing", VolumeOperationEnum::decrease, 1, 0.5, false, 0, 0.4, 0.5, false},
        {"a decrease to silence mutes", VolumeOperationEnum::decrease, 1, 0.3, false, 0, 30, 0.0, true},
        {"a decrease below the floor clamps and mutes", VolumeOperationEnum::decrease, 1, 0.2, false, 0, 50, 0.0, true},
        {"an increase unmutes", VolumeOperationEnum::increase, 1, 0.5, true, 0, 10, 0.6, false},
        {"a set to the current volume leaves the mute", VolumeOperationEnum::set, 1, 0.5, true, 50, 0, 0.5, true},
    };
    const AppPtr source = application("Player");
    VolumeController& controller = volumeOf(source);
    for (const Row& row : rows) {
        // The range is replaced before the start volume is set, so that the volume is not set
        // under the previous row's range. The lambda copies the number and so does not depend on
        // the row staying alive.
        controller.rangeMax = [top = row.rangeTop] { return top; };
        controller.setVolume(row.start);
        // Set after the volume, so the row's own mute state is what the action meets.
        controller.setMuted(row.startMuted);
        SetSourceVolume intent;
        intent.operation.value = row.operation;
        intent.source.value = {entityOf(source)};
        // Both inputs are filled in for each row, and the operation decides which one counts: the
        // unused one is 0 in the table.
        intent.volume.value = row.volume;
        intent.percent.value = row.percent;
        EXPECT_FALSE(failure(intent)) << row.what;
        // Hundredths such as 0.53 have no exact binary form, so the volume is compared with a
        // tolerance.
        EXPECT_NEAR(controller.volume(), row.expected, 1e-9) << row.what;
        EXPECT_EQ(controller.muted(), row.muted) << row.what;
    }
}

// Four cases run on one source and one virtual clock. Each leaves the source unmuted, so the next
// begins from a known state.
TEST_F(SourceSettings, ATimedMuteEndsOnTheClockUnlessSomethingUnmutedFirst)
{
    const AppPtr source = application("Player");
    VolumeController& controller = volumeOf(source);

    timedMute(source, OperationAppEnum::set, true, 60);
    EXPECT_TRUE(controller.muted());
    // One second short of the minute, then the last second: the two checks pin the end to exactly
    // 60 seconds.
    world.advance(59s);
    EXPECT_TRUE(controller.muted()) << "still counting down";
    world.advance(1s);
    EXPECT_FALSE(controller.muted()) << "the countdown's end unmutes";

    timedMute(source, OperationAppEnum::set, true, 60);
    world.advance(10s);
    // The row's unmute comes 10 seconds in and the new mute at 20. The last advance reaches 70,
    // past the original end at 60, so a countdown that had survived would have unmuted the source
    // by then.
    controller.setUserSetMuted(false);  // the source row's button
    world.advance(10s);
    EXPECT_FALSE(controller.muted());
    controller.setUserSetMuted(true);
    world.advance(50s);
    EXPECT_TRUE(controller.muted()) << "an unmute from the row ended the countdown: the later mute stays";
    controller.setMuted(false);

    timedMute(source, OperationAppEnum::set, true, 60);
    world.advance(10s);
    // The second mute comes at 10 seconds and carries no duration. It neither cancels nor extends
    // the first countdown, which still ends at 60.
    timedMute(source, OperationAppEnum::set, true, std::nullopt);
    world.advance(50s);
    EXPECT_FALSE(controller.muted()) << "a mute without a duration leaves the first countdown to unmute";

    timedMute(source, OperationAppEnum::set, true, 60);
    // The source is already muted, so the toggle unmutes it and the 30 seconds go unused: a
    // duration matters only when the action ends in a mute.
    timedMute(source, OperationAppEnum::toggle, false, 30);
    EXPECT_FALSE(controller.muted()) << "a toggle of a muted source unmutes";
    EXPECT_FALSE(controller.muteTimer()->active.get()) << "and cancels the countdown without starting one";
    controller.setMuted(true);
    // Longer than both the 60 and the 30 seconds given above, so either countdown would have shown
    // itself by now.
    world.advance(120s);
    EXPECT_TRUE(controller.muted()) << "no countdown was left to end";
    controller.setMuted(false);
}

// Neither value is rejected: the action succeeds and mutes, and one millisecond on the clock is
// enough to end the countdown. Both passes start unmuted because the first pass ends that way.
TEST_F(SourceSettings, AZeroOrNegativeDurationUnmutesAtTheFirstChance)
{
    const AppPtr source = application("Player");
    for (const double duration : {0.0, -5.0}) {
        timedMute(source, OperationAppEnum::set, true, duration);
        world.advance(1ms);
        EXPECT_FALSE(volumeOf(source).muted()) << duration;
    }
}

TEST_F(SourceSettings, AMuteHeldForVoiceOversQuestionGetsNoCountdown)
{
    const AppPtr source = application("Reader");
    VolumeController& controller = volumeOf(source);
    // The question appears only with both parts in place: a name held here for the rejection and
    // VoiceOver running.
    controller.VOMuteRejection = "Reader";
    MWSetVoiceOverActive(true);
    platform::appkit::Application& application = platform::appkit::Application::shared();

    // The answer has to be set before the action runs, because the alert is answered while the
    // mute is being applied. Cancelling is not an error: timedMute still expects success, but
    // there is neither a mute nor a countdown.
    application.setAlertResponse(0);  // "Cancel"
    timedMute(source, OperationAppEnum::set, true, 30);
    EXPECT_FALSE(controller.muted());
    EXPECT_FALSE(controller.muteTimer()->active.get());

    application.setAlertResponse(1);  // "Mute"
    timedMute(source, OperationAppEnum::set, true, 30);
    EXPECT_TRUE(controller.muted()) << "confirmed at once, so the duration applies";
    world.advance(30s);
    EXPECT_FALSE(controller.muted());
}

// Sources are handled in the order given, and the first one that is gone ends the action with an
// error. Nothing is rolled back, so a failed action can leave the sources before that point
// changed.
TEST_F(SourceSettings, TheWalkStopsAtASourceThatHasGone)
{
    const AppPtr first = application("First");
    const AppPtr second = application("Second");
    const AppPtr third = application("Third");
    // The entities are made while all three sources are in the list, and the middle one is removed
    // afterwards, as when a stored choice outlives its source.
    const std::vector<SourceAppEntity> chosen {entityOf(first), entityOf(second), entityOf(third)};
    remove(second);

    SetSourceMute mute;
    mute.mute.value = true;
    mute.source.value = chosen;
    const std::optional<platform::Error> error = failure(mute);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "com.velmora.tonara");
    EXPECT_EQ(error->message, "The source is no longer available.");
    EXPECT_TRUE(volumeOf(first).muted()) << "sources before it keep their change";
    EXPECT_FALSE(volumeOf(third).muted()) << "sources after it are not touched";

    SetDerazUzode boost;
    boost.boost.value = true;
    boost.source.value = chosen;
    EXPECT_TRUE(failure(boost));
    EXPECT_TRUE(first->boost());
    EXPECT_FALSE(third->boost());

    SetMetering metering;
    metering.metering.value = false;
    metering.source.value = chosen;
    EXPECT_TRUE(failure(metering));
    EXPECT_EQ(first->meterActivationStrategy(), TNMeterActivationStrategy::disabled);
    // The third application still has the strategy a new application starts with, which shows that
    // the walk never reached it.
    EXPECT_EQ(third->meterActivationStrategy(), TNMeterActivationStrategy::alwaysActive);

    EXPECT_FALSE(failure(SetSourceMute {})) << "no sources, nothing to do";
}

// A set to the present value must not notify observers, whereas a toggle changes the value each
// time.
TEST_F(SourceSettings, DerazUzodeChangesOnlyWhenItDiffersAndAToggleAlwaysDoes)
{
    const AppPtr source = application("Player");
    ChangeCounter counter;
    source->addChangeObserver(counter);
    struct Row {
        OperationAppEnum operation;
        bool boost;
        bool expected;
        bool changed;
    };
    // The rows depend on their order, as each starts from the boost the one above left: off, on,
    // on, off, on. Both toggle rows pass true and end differently, so a toggle ignores the value
    // it is given.
    const Row rows[] = {
        {OperationAppEnum::set, false, false, false},
        {OperationAppEnum::set, true, true, true},
        {OperationAppEnum::set, true, true, false},
        {OperationAppEnum::toggle, true, false, true},
        {OperationAppEnum::toggle, true, true, true},
    };
    for (const Row& row : rows) {
        counter.changes = 0;
        SetDerazUzode intent;
        intent.operation.value = row.operation;
        intent.boost.value = row.boost;
        intent.source.value = {entityOf(source)};
        EXPECT_FALSE(failure(intent));
        EXPECT_EQ(source->boost(), row.expected);
        // Lets queued notifications arrive before the count is read.
        world.runUntilIdle();
        EXPECT_EQ(counter.changes > 0, row.changed) << "boost " << row.expected;
    }
    // The counter is a local, while the source is also held by the main list until teardown.
    // Without this the source would keep an observer that no longer exists.
    source->removeObserver(counter);
}

TEST_F(SourceSettings, MeteringOnIsTheSourceKindsOwnStrategy)
{
    // The local hides the helper of the same name, even within its own initialiser, hence
    // `this->`.
    const AppPtr application = this->application("Player");
    const std::shared_ptr<TNModelSource> input = TNModelSource::input();
    // The input source is not made by this test, so its strategy is remembered here and put back
    // at the end.
    const TNMeterActivationStrategy inputBefore = input->meterActivationStrategy();
    struct Row {
        std::shared_ptr<TNModelSource> source;
        TNMeterActivationStrategy start;
        OperationAppEnum operation;
        bool metering;
        TNMeterActivationStrategy expected;
    };
    // Switching on gives alwaysActive for an application but passive for the input. For a toggle,
    // a strategy other than disabled counts as on, so enforcedActive goes to disabled, and the
    // `metering` value plays no part.
    const Row rows[] = {
        {application, TNMeterActivationStrategy::disabled, OperationAppEnum::set, true, TNMeterActivationStrategy::alwaysActive},
        {input, TNMeterActivationStrategy::disabled, OperationAppEnum::set, true, TNMeterActivationStrategy::passive},
        {application, TNMeterActivationStrategy::passive, OperationAppEnum::set, false, TNMeterActivationStrategy::disabled},
        {application, TNMeterActivationStrategy::enforcedActive, OperationAppEnum::toggle, true, TNMeterActivationStrategy::disabled},
        {input, TNMeterActivationStrategy::disabled, OperationAppEnum::toggle, false, TNMeterActivationStrategy::passive},
    };
    for (const Row& row : rows) {
        row.source->setMeterActivationStrategy(row.start);
        SetMetering intent;
        intent.operation.value = row.operation;
        intent.metering.value = row.metering;
        intent.source.value = {entityOf(row.source)};
        EXPECT_FALSE(failure(intent));
        EXPECT_EQ(row.source->meterActivationStrategy(), row.expected) << row.source->name() << " from " << rawValue(row.start);
    }
    input->setMeterActivationStrategy(inputBefore);
}

// Repeated sources are not merged, unlike the devices in the device query. Two toggles bring mute
// and boost back to where they began.
TEST_F(SourceSettings, TheSameSourceTwiceIsToggledTwice)
{
    const AppPtr source = application("Player");
    // This start value makes the double toggle visible: enforcedActive goes to disabled and then
    // to alwaysActive, not back to enforcedActive, so the result differs from no toggle at all.
    source->setMeterActivationStrategy(TNMeterActivationStrategy::enforcedActive);
    const SourceAppEntity entity = entityOf(source);
    SetSourceMute mute;
    mute.operation.value = OperationAppEnum::toggle;
    mute.source.value = {entity, entity};
    SetDerazUzode boost;
    boost.operation.value = OperationAppEnum::toggle;
    boost.source.value = {entity, entity};
    SetMetering metering;
    metering.operation.value = OperationAppEnum::toggle;
    metering.source.value = {entity, entity};
    EXPECT_FALSE(failure(mute));
    EXPECT_FALSE(failure(boost));
    EXPECT_FALSE(failure(metering));
    EXPECT_FALSE(volumeOf(source).muted());
    EXPECT_FALSE(source->boost());
    EXPECT_EQ(source->meterActivationStrategy(), TNMeterActivationStrategy::alwaysActive) << "off, then the kind's own strategy";
}

// The device is looked up before a source is touched, so this failure leaves both choices as they
// were. A source that has gone is different: there the earlier sources keep their change.
TEST_F(SourceSettings, ADeviceThatHasGoneChangesNoSourcesChoice)
{
    const AppPtr first = application("First");
    const AppPtr second = application("Second");
    const std::shared_ptr<HDXDevice> before = first->deviceSelection()->selectedDevice();
    SetSourceDevice intent;
    intent.source.value = {entityOf(first), entityOf(second)};
    // The entity has to be made while the device is still connected; it keeps the name that the
    // error message quotes later.
    intent.device.value = DeviceAppEntity(*device("Studio"));
    ASSERT_TRUE(devices.hal->removeDevice(devices.id("Studio")));
    world.runUntilIdle();

    const std::optional<platform::Error> error = failure(intent);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "The device \u201cStudio\u201d is no longer available.");
    EXPECT_EQ(first->deviceSelection()->selectedDevice(), before);
    // Compared with the first source's earlier device, which works because both applications start
    // on the same one.
    EXPECT_EQ(second->deviceSelection()->selectedDevice(), before);
}

TEST_F(SourceSettings, AConnectedDeviceBecomesEverySourcesChoice)
{
    const AppPtr first = application("First");
    const AppPtr second = application("Second");
    SetSourceDevice intent;
    intent.source.value = {entityOf(first), entityOf(second)};
    intent.device.value = DeviceAppEntity(*device("Headset"));
    EXPECT_FALSE(failure(intent));
    // Both sources must end with the fixture's own device object, not merely one of the same name.
    EXPECT_EQ(first->deviceSelection()->selectedDevice(), device("Headset"));
    EXPECT_EQ(second->deviceSelection()->selectedDevice(), device("Headset"));
}

TEST_F(SourceSettings, DeviceChoicesFollowTheFirstChosenSource)
{
    const AppPtr source = application("Player");
    // Runs the provider as the intent would when offering devices. No choice and an empty choice
    // are separate inputs, and both must give no sections.
    auto options = [&](std::optional<std::vector<SourceAppEntity>> chosen) {
        return settled(runTask([](SetSourceDevice::DeviceOptionsProvider provider) { return provider.results(); },
            SetSourceDevice::DeviceOptionsProvider {std::move(chosen)}));
    };
    EXPECT_TRUE(options(std::nullopt).sections.empty()) << "before a source is chosen";
    EXPECT_TRUE(options(std::vector<SourceAppEntity> {}).sections.empty());
    const auto offered = options(std::vector<SourceAppEntity> {entityOf(source)});
    ASSERT_FALSE(offered.sections.empty());
    std::vector<std::string> titles;
    for (const auto& section : offered.sections)
        titles.push_back(section.title);
    // Looks for one title among the sections, so further sections or another order do not break
    // the test.
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Outputs"), titles.end()) << "an application's selection offers outputs";
}

// A summary is built from the parameters alone, without running the action. Parameters left
// unfilled appear by title, such as Source and Device, and an untouched mute intent already reads
// as a set to Mute.
TEST_F(SourceSettings, SummariesSwitchBetweenSettingAndToggling)
{
    SetSourceMute mute;
    EXPECT_EQ(mute.summary(), "Set Source's status to Mute");
    mute.operation.value = OperationAppEnum::toggle;
    EXPECT_EQ(mute.summary(), "Toggle Source's mute status.");
    SetMetering metering;
    metering.metering.value = true;
    EXPECT_EQ(metering.summary(), "Set Source's metering to Active");
    metering.operation.value = OperationAppEnum::toggle;
    EXPECT_EQ(metering.summary(), "Toggle Source's metering bypass.");
    SetSourceVolume volume;
    volume.operation.value = VolumeOperationEnum::decrease;
    volume.percent.value = 10;
    EXPECT_EQ(volume.summary(), "Decrease Source's volume by 10");
    EXPECT_EQ(SetSourceDevice().summary(), "Set Source's device to Device");
    EXPECT_EQ(SetDerazUzode::definition().parameter("boost")->title, "Deraz Uzode");
}

} // namespace
