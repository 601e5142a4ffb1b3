// TNAudioMeterConfigTests: the memberwise initialiser, equality field by field, and the alert-sound configuration.
#include "TNAudioMeterConfig.h"

#include "MeterTestWorld.h"

#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXMeterConfig.h"

#include <gtest/gtest.h>

using meter_test::bundleReference;
using meter_test::MeterTestWorld;
using Strategy = TNMeterActivationStrategy;

TEST(TNAudioMeterConfig, TheMemberwiseInitialiserLeavesOnDemandTrue)
{
    // Only five arguments are passed and none of them is the on-demand flag, so the true expected
    // below comes from the initialiser's own default.
    TNAudioMeterConfig config(std::string("application"), {}, {bundleReference("com.example.player")}, true, Strategy::passive);
    EXPECT_TRUE(config.onDemand);
    EXPECT_EQ(config.variety, std::optional<std::string>("application"));
    EXPECT_TRUE(config.isExclusive);
    EXPECT_EQ(config.activationStrategy, Strategy::passive);
}

TEST(TNAudioMeterConfig, EqualityComparesEveryFieldDevicesByIdentityAndProcessesInOrder)
{
    MeterTestWorld test;
    auto speakers = test.device("Speakers");
    auto mic = test.device("Mic", true);
    const auto player = bundleReference("com.example.player");
    const auto radio = bundleReference("com.example.radio");
    // Each field starts at a value that some row below can move away from: no variety, two
    // devices, two processes, not exclusive, alwaysActive, and on demand by default.
    const TNAudioMeterConfig base(std::nullopt, {speakers, mic}, {player, radio}, false, Strategy::alwaysActive);

    struct Row {
        const char* what;
        std::function<void(TNAudioMeterConfig&)> change;
        bool equal;
    };
    // Devices and processes follow different rules: inserting mic before speakers still gives an
    // equal configuration, but {radio, player} is not equal to {player, radio}. The lambdas
    // capture the locals above by reference, so the table must not outlive this test body.
    const Row rows[] = {
        {"unchanged", [](TNAudioMeterConfig&) { }, true},
        {"the same devices inserted the other way round",
            [&](TNAudioMeterConfig& c) { c.devices = HDXDeviceSet {mic}; c.devices.insert(speakers); }, true},
        {"a reference equal but made apart", [&](TNAudioMeterConfig& c) { c.processes[0] = bundleReference("com.example.player"); },
            true},
        {"a variety where there was none", [](TNAudioMeterConfig& c) { c.variety = "system"; }, false},
        {"a device fewer", [&](TNAudioMeterConfig& c) { c.devices.erase(mic); }, false},
        {"the processes in the other order", [&](TNAudioMeterConfig& c) { c.processes = {radio, player}; }, false},
        {"a process fewer", [&](TNAudioMeterConfig& c) { c.processes.pop_back(); }, false},
        {"exclusive", [](TNAudioMeterConfig& c) { c.isExclusive = true; }, false},
        {"another strategy", [](TNAudioMeterConfig& c) { c.activationStrategy = Strategy::enforcedActive; }, false},
        {"not on demand", [](TNAudioMeterConfig& c) { c.onDemand = false; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The change goes to a copy, which keeps base intact for the rows that follow.
        TNAudioMeterConfig changed = base;
        row.change(changed);
        // Equality is checked with the operands both ways round, so a comparison that looks at
        // only one side's fields or elements would be caught.
        EXPECT_EQ(changed == base, row.equal);
        EXPECT_EQ(base == changed, row.equal);
    }
}

TEST(TNAudioMeterConfig, TheAlertSoundsAreMeteredOnTheEffectsPlaceholderFromTheSystemSoundServer)
{
    MeterTestWorld test;
    const TNAudioMeterConfig config = TNAudioMeterConfig::systemSoundEffects();
    EXPECT_EQ(config.variety, std::optional<std::string>(HDXMeterVarietySystem));
    EXPECT_EQ(config.devices, (HDXDeviceSet {virtualEffectsDevice()}));
    // An assertion rather than an expectation, because the lines below index the first process and
    // must not run on an empty list.
    ASSERT_EQ(config.processes.size(), 1u);
    EXPECT_EQ(config.processes[0].name(), std::optional<std::string>("systemsoundserverd"));
    // The process is identified by its name alone, so code that handles this configuration cannot
    // count on a bundle ID being there.
    EXPECT_EQ(config.processes[0].bundleID(), std::nullopt);
    EXPECT_FALSE(config.isExclusive);
    EXPECT_EQ(config.activationStrategy, Strategy::alwaysActive);
    EXPECT_TRUE(config.onDemand);
    EXPECT_EQ(config, TNAudioMeterConfig::systemSoundEffects());
    // Stronger than the equality above: separate calls must hand out the very same process
    // reference object, not merely an equal one.
    EXPECT_TRUE(config.processes[0].isSameObject(TNAudioMeterConfig::systemSoundEffects().processes[0]));
}
