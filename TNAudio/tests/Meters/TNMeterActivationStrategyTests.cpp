// TNMeterActivationStrategyTests: raw values, their reading back, and the strategy that applies on each kind of device.
#include "TNMeterActivationStrategy.h"

#include "MeterTestWorld.h"

#include "HDXDevice+TNAudioPlaceholder.h"

#include <gtest/gtest.h>

using meter_test::MeterTestWorld;
using Strategy = TNMeterActivationStrategy;

TEST(TNMeterActivationStrategy, RawValuesAreTheCaseNamesAndReadBackExactly)
{
    struct Row {
        const char* text;
        // No value marks a text that must be refused.
        std::optional<Strategy> strategy;
    };
    // The refused texts differ from a real name by one capital, by a trailing space or by being
    // empty, so reading must neither fold case nor trim.
    const Row rows[] = {
        {"disabled", Strategy::disabled},
        {"passive", Strategy::passive},
        {"alwaysActive", Strategy::alwaysActive},
        {"enforcedActive", Strategy::enforcedActive},
        {"AlwaysActive", std::nullopt},
        {"alwaysactive", std::nullopt},
        {"alwaysActive ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(TNMeterActivationStrategyFromRawValue(row.text), row.strategy);
        // Refused texts have no strategy to turn back into text, so the way back is checked just
        // for the others.
        if (row.strategy) {
            EXPECT_EQ(rawValue(*row.strategy), row.text);
            EXPECT_EQ(id(*row.strategy), row.text);
        }
    }
    // The arrays are compared element by element, so the order of the cases counts as well as
    // their presence.
    const std::array<Strategy, 4> declared = {Strategy::disabled, Strategy::passive, Strategy::alwaysActive, Strategy::enforcedActive};
    EXPECT_EQ(TNMeterActivationStrategyAllCases, declared);
}

TEST(TNMeterActivationStrategy, AlwaysActiveIsPassiveOnlyOnInputsThatMustBeMeteredPassively)
{
    MeterTestWorld test;
    // The rows pair what was asked for with what applies. Enforced becomes always active on inputs
    // and outputs alike, always active drops to passive on two of the three inputs, and passive
    // and disabled stay as they are.
    struct Row {
        const char* device;
        bool input;
        Strategy strategy;
        Strategy effective;
    };
    const Row rows[] = {
        {"HeadsetMic", true, Strategy::alwaysActive, Strategy::passive},
        {"KrispAudioDeviceMic", true, Strategy::alwaysActive, Strategy::passive},
        {"Mic", true, Strategy::alwaysActive, Strategy::alwaysActive},
        {"Headphones", false, Strategy::alwaysActive, Strategy::alwaysActive},
        {"Speakers", false, Strategy::alwaysActive, Strategy::alwaysActive},
        {"HeadsetMic", true, Strategy::enforcedActive, Strategy::alwaysActive},
        {"Speakers", false, Strategy::enforcedActive, Strategy::alwaysActive},
        {"HeadsetMic", true, Strategy::passive, Strategy::passive},
        {"Speakers", false, Strategy::passive, Strategy::passive},
        {"HeadsetMic", true, Strategy::disabled, Strategy::disabled},
        {"Speakers", false, Strategy::disabled, Strategy::disabled},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.device) + " " + std::string(rawValue(row.strategy)));
        // The same name can be looked up on either side, so the row's input flag goes along with
        // it; the check after it stops at a name the world does not have.
        auto device = test.device(row.device, row.input);
        ASSERT_TRUE(device);
        EXPECT_EQ(effectiveActivationStrategy(row.strategy, device), row.effective);
        // The shorthand must agree with the full answer in every row, including the enforced ones,
        // which count as always active.
        EXPECT_EQ(isEffectivelyAlwaysActive(row.strategy, device), row.effective == Strategy::alwaysActive);
    }
}

TEST(TNMeterActivationStrategy, ThePlaceholderOfTheDefaultInputIsJudgedByTheInputBehindIt)
{
    MeterTestWorld test;
    struct Row {
        const char* input;
        Strategy effective;
    };
    const Row rows[] = {{"HeadsetMic", Strategy::passive}, {"Mic", Strategy::alwaysActive}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        // The placeholder stays the same while the device behind it changes from row to row. The
        // queued work has to run before the strategy is read, or the answer could still be that of
        // the previous input.
        test.hal->setDefaultDevice(platform::coreaudio::DefaultDevice::Input, test.hal->deviceForUID(row.input));
        test.world.runUntilIdle();
        EXPECT_EQ(effectiveActivationStrategy(Strategy::alwaysActive, virtualDefaultInput()), row.effective);
        // Enforced metering must not depend on the input at all, so the expected value is fixed
        // and not taken from the row.
        EXPECT_EQ(effectiveActivationStrategy(Strategy::enforcedActive, virtualDefaultInput()), Strategy::alwaysActive);
    }
}
