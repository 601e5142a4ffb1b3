// TNAudioMeterManagerTests: the registry, the group switch by one rule on both paths, and the meters that keep a device metered.
#include "TNAudioMeterManager.h"

#include "MeterTestWorld.h"

#include <gtest/gtest.h>

using meter_test::bundleReference;
using meter_test::MeterTestWorld;
using Strategy = TNMeterActivationStrategy;

namespace {

// Only the device and the strategy vary between the meters made with this, so differences in the
// tests below come from those two.
TNAudioMeterConfig configOn(const std::shared_ptr<HDXDevice>& device, Strategy strategy)
{
    return TNAudioMeterConfig(std::nullopt, {device}, {bundleReference("com.example.player")}, false, strategy);
}

} // namespace

TEST(TNAudioMeterManager, ANewManagerIsActiveAndEmpty)
{
    MeterTestWorld test;
    // A manager of the test's own, since the shared one may carry state from earlier tests. It is
    // declared after the world and therefore destroyed before it.
    TNAudioMeterManager manager;
    EXPECT_TRUE(manager.metersActive());
    EXPECT_TRUE(manager.allMeters().empty());
    EXPECT_FALSE(manager.hasEntry(test.device("Speakers")));
    // Asking about a device the manager has no entry for gives an empty set.
    EXPECT_TRUE(manager.activeMeters(test.device("Speakers")).empty());
}

TEST(TNAudioMeterManager, EqualConfigurationsGetDistinctMetersListedUnderEveryDevice)
{
    MeterTestWorld test;
    auto& manager = *TNAudioMeterManager::shared();
    const TNAudioMeterConfig config(
        std::nullopt, {test.device("Speakers"), test.device("Mic", true)}, {}, true, Strategy::alwaysActive);
    auto first = manager.createMeter(config);
    auto second = manager.createMeter(config);
    EXPECT_NE(first, second);
    // The full list is compared as a vector, so creation order matters here, whereas the lists per
    // device are compared as sets. The world destroys the shared manager's meters at teardown, so
    // this test need not.
    EXPECT_EQ(manager.allMeters(), (std::vector {first, second}));
    for (const auto& device : config.devices)
        EXPECT_EQ(manager.meters(device), (TNAudioMeterManager::MeterSet {first, second}));
}

// One rule decides at creation and on every change: the disabled strategy is
// always disabled, enforcedActive never, the other two while the switch is
// off. So switching off and on again leaves each meter as its strategy says.
TEST(TNAudioMeterManager, TheGroupSwitchDisablesByStrategyWhicheverWayAMeterGotThere)
{
    MeterTestWorld test;
    auto speakers = test.device("Speakers");
    struct Row {
        Strategy strategy;
        bool disabledWhileActive;
        bool disabledWhileInactive;
    };
    const Row rows[] = {
        {Strategy::disabled, true, true},
        {Strategy::passive, false, true},
        {Strategy::alwaysActive, false, true},
        {Strategy::enforcedActive, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(rawValue(row.strategy)));
        for (bool createdActive : {true, false}) {
            SCOPED_TRACE(createdActive ? "created while active" : "created while inactive");
            TNAudioMeterManager manager;
            // The switch is set before the meter is made, so the first check sees the rule as
            // applied at creation and the later ones see it as applied on a change.
            manager.setMetersActive(createdActive);
            auto meter = manager.createMeter(configOn(speakers, row.strategy));
            EXPECT_EQ(meter->disabled(), createdActive ? row.disabledWhileActive : row.disabledWhileInactive);
            // The sequence starts with the opposite of the creation state and alternates, so every
            // step is a real change. A passive meter created while active goes from enabled to
            // disabled, enabled, disabled and enabled again.
            const bool sequence[] = {!createdActive, createdActive, !createdActive, createdActive};
            for (bool active : sequence) {
                manager.setMetersActive(active);
                EXPECT_EQ(meter->disabled(), active ? row.disabledWhileActive : row.disabledWhileInactive);
            }
            // The world's teardown clears only the shared manager, so meters of a local manager
            // are destroyed here.
            manager.destroyMeter(meter);
        }
    }
}

TEST(TNAudioMeterManager, SettingTheSwitchToItsValueLeavesADisabledFlagAlone)
{
    MeterTestWorld test;
    TNAudioMeterManager manager;
    auto meter = manager.createMeter(configOn(test.device("Speakers"), Strategy::passive));
    // Disabled by hand, against what the rule gives a passive meter while the switch is on. The
    // switch is already on in a new manager, so setting it on again must do nothing; applying the
    // rule again would clear the flag.
    meter->setDisabled(true);
    manager.setMetersActive(true);
    EXPECT_TRUE(meter->disabled());
    manager.destroyMeter(meter);
}

TEST(TNAudioMeterManager, ActiveMetersAreThoseEffectivelyAlwaysActiveOnTheDevice)
{
    MeterTestWorld test;
    auto& manager = *TNAudioMeterManager::shared();
    auto headsetMic = test.device("HeadsetMic", true);
    auto speakers = test.device("Speakers");
    // One meter for each strategy on each device, kept by strategy so that the expected sets can
    // name them.
    std::map<Strategy, std::shared_ptr<TNAudioMeter>> onMic, onSpeakers;
    for (Strategy strategy : TNMeterActivationStrategyAllCases) {
        onMic[strategy] = manager.createMeter(configOn(headsetMic, strategy));
        onSpeakers[strategy] = manager.createMeter(configOn(speakers, strategy));
    }
    // An alwaysActive meter is left out on the Bluetooth microphone but counted on the speakers,
    // so the strategy alone does not decide. Only enforcedActive counts on both.
    EXPECT_EQ(manager.activeMeters(headsetMic), (TNAudioMeterManager::MeterSet {onMic[Strategy::enforcedActive]}));
    EXPECT_EQ(manager.activeMeters(speakers),
        (TNAudioMeterManager::MeterSet {onSpeakers[Strategy::alwaysActive], onSpeakers[Strategy::enforcedActive]}));
}

TEST(TNAudioMeterManager, DestroyingLeavesAnEmptyEntryAndIgnoresTheInactiveMeter)
{
    MeterTestWorld test;
    auto& manager = *TNAudioMeterManager::shared();
    auto speakers = test.device("Speakers");
    auto meter = manager.createMeter(configOn(speakers, Strategy::alwaysActive));
    // The inactive meter was never created through this manager, so the count must stay at one.
    manager.destroyMeter(TNAudioMeter::inactive());
    EXPECT_EQ(manager.allMeters().size(), 1u);
    manager.destroyMeter(meter);
    // The second call finds the meter already gone and must be harmless.
    manager.destroyMeter(meter);
    EXPECT_TRUE(manager.allMeters().empty());
    // The entry outlives its last meter, unlike for a device that never had one, so hasEntry does
    // not tell whether a device has meters now.
    EXPECT_TRUE(manager.hasEntry(speakers));
    EXPECT_TRUE(manager.meters(speakers).empty());
    EXPECT_TRUE(manager.activeMeters(speakers).empty());
}
