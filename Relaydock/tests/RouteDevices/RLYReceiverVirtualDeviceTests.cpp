// RLYReceiverVirtualDeviceTests: a receiver's virtual-device configuration field by field, its latency cap and its icon.
#include "RLYReceiverVirtualDevice.h"

#include <gtest/gtest.h>

#include "../Connections/ConnectionsTestWorld.h"
#include "RLYDeviceIdentity.h"
#include "RLYManager.h"
#include "RLYNetworkDevice.h"
#include "RLYOverrideKeys.h"

#include "HDXSource.h"
#include "HDXVirtualDeviceConfig.h"

#include <cmath>
#include <limits>
#include <string>

using namespace connections_test;

namespace {

// Checks the configuration that makeVirtualDeviceConfig derives from a receiver, a wanted
// visibility and the manager's latency settings. The fixture builds a manager over the test
// world's host and its own defaults suite, with distributed notifications switched off. The tests
// set latencies on the device or manager first and build the configuration afterwards, then
// compare its fields with fixed values or with RLYManager's own latency formula. No virtual device
// is created here; the configuration object is examined as it is returned.
class ReceiverVirtualDevice : public ::testing::Test {
protected:
    ConnectionsTestWorld test;
    std::shared_ptr<RLYUserDefaults> defaults = RLYUserDefaults::initWithSuiteName(std::string(RLYUserDefaultsSuiteName));
    // The initializer runs at once and reads defaults and test, so both have to be declared above
    // it. The manager gets a raw pointer to the defaults, which the shared pointer above keeps
    // alive; members are destroyed in reverse order, so the fixture's hold on the manager goes
    // first.
    std::shared_ptr<RLYManager> manager = [this] {
        RLYManager::Environment environment;
        environment.defaults = defaults.get();
        environment.host = test.host;
        environment.postDistributed = [](std::string_view, bool) { };
        return RLYManager::create(environment);
    }();
};

} // namespace

TEST_F(ReceiverVirtualDevice, TheConfigurationIsBuiltFieldByField)
{
    const std::string uid = std::string(RLYDeviceUIDPrefix) + "AA:BB";
    auto device = RLYCreateDevice("Kitchen", uid, false);
    ASSERT_TRUE(device);
    setAirplayLatency(*device, 0.5);
    manager->setGraphLatency(0.25);
    // The same expectations hold for both values; the hidden flag is the one field that follows
    // the loop variable.
    for (bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "visible" : "hidden");
        auto config = makeVirtualDeviceConfig(*device, visible, manager.get());
        ASSERT_TRUE(config);
        EXPECT_EQ(config->deviceUID(), uid);
        EXPECT_EQ(config->name(), device->name());
        EXPECT_EQ(config->isHidden(), !visible);
        EXPECT_EQ(config->channelCount(kAudioObjectPropertyScopeOutput), 2u);
        EXPECT_EQ(config->channelCount(kAudioObjectPropertyScopeInput), 0u);
        EXPECT_FALSE(config->isManaged());
        EXPECT_TRUE(config->isVolumeNonAttenuating());
        EXPECT_EQ(config->sampleRate(), 44100.0);
        EXPECT_EQ(config->latencyMode(), HDXVirtualDeviceLatencyModeHigh);
        // The expected value comes from the formula with the two latencies set above, 0.5 and
        // 0.25, and the fixed render chunk size, so this checks which inputs are passed on and not
        // the arithmetic.
        EXPECT_DOUBLE_EQ(config->reportedLatency(kAudioObjectPropertyScopeOutput),
            RLYManager::reportedLatency(0.5, 0.25, RLYManager::fixedRenderChunkSize));
        EXPECT_TRUE(config->players().empty()) << "establishment sets them";
        ASSERT_EQ(config->sources().size(), 1u);
        const HDXSource& source = config->sources()[0];
        EXPECT_EQ(source.mutingMode(), HDXMutingModeNever);
        EXPECT_EQ(source.deviceReference().deviceUID(), uid);
        const auto* input = source.deviceReference().attribute(HDXDeviceInputKey);
        ASSERT_TRUE(input);
        EXPECT_EQ(input->boolValue(), false) << "output scope";
        EXPECT_TRUE(source.processReferences().empty());
        EXPECT_TRUE(source.isExclusive());
        ASSERT_EQ(source.channelMappings().size(), 2u);
        // Channels count from 1 while the vector counts from 0, so channel 2 is looked up at index
        // 1 and has to map to itself.
        for (uint32_t channel = 1; channel <= 2; ++channel) {
            EXPECT_EQ(source.channelMappings()[channel - 1]->source(), HDXChannel(channel));
            EXPECT_EQ(source.channelMappings()[channel - 1]->destination(), HDXChannel(channel));
        }
        ASSERT_TRUE(config->icon());
        const auto& icon = config->icon()->bytes();
        // An icns file starts with a 4-byte magic and a 4-byte length; the first entry follows
        // with a 4-byte type at offset 8 and its length at 12. More than 16 bytes therefore means
        // that the entry has content, and makes the reads below stay in range.
        ASSERT_GT(icon.size(), 16u);
        EXPECT_EQ(std::string(icon.begin(), icon.begin() + 4), "icns");
        EXPECT_EQ(std::string(icon.begin() + 8, icon.begin() + 12), "ic07") << "one 128-pixel entry";
    }
}

TEST_F(ReceiverVirtualDevice, TheReportedLatencyIsCappedAndADeviceWithoutUIDGetsTheEmptyOne)
{
    struct Row {
        const char* what;
        double latency;
        double expected;   // NaN: the formula's own value
    };
    // NaN has two roles in the table: as expected value it asks for the formula's result, as
    // latency it is the input under test. The last row thus feeds in NaN and still expects 2.8.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Row rows[] = {
        {"a short latency", 0.1, nan},
        {"far above the cap", 30.0, 2.8},
        {"not a number", nan, 2.8},
    };
    auto device = RLYCreateDevice("Den", std::string(RLYDeviceUIDPrefix) + "CC", false);
    ASSERT_TRUE(device);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        setAirplayLatency(*device, row.latency);
        // The latency is read back through airplayLatency, so the formula gets the value the
        // device reports and not the row's raw number.
        const double expected = std::isnan(row.expected)
            ? RLYManager::reportedLatency(airplayLatency(*device), manager->graphLatency(), manager->renderChunkSize())
            : row.expected;
        EXPECT_DOUBLE_EQ(makeVirtualDeviceConfig(*device, true, manager.get())->reportedLatency(kAudioObjectPropertyScopeOutput), expected);
    }
    auto anonymous = std::make_shared<ListedDevice>(false);
    auto config = makeVirtualDeviceConfig(*anonymous, false, manager.get());
    // The configuration makes a UID of its own for the empty text; the source names the empty one.
    EXPECT_EQ(config->sources().at(0).deviceReference().deviceUID(), std::optional<std::string>(""));
    EXPECT_TRUE(config->isHidden());
}
