// HDXDeviceConfigArchiveTests: archives made from virtual-device configurations, and resolving them.
#include "HDXDeviceManager.h"

#include "DeviceTestWorld.h"
#include "HDXVirtualDeviceConfig.h"

#include <gtest/gtest.h>

using namespace devices_test;
using platform::foundation::Array;
using platform::foundation::Value;

namespace {

// Checks the archive made for one side of a virtual-device configuration, and that the manager's
// string form of it resolves to a device. loopConfig() builds the configuration for both tests; a
// side given 0 channels yields no archive. The first test reads the keys straight from the
// dictionary and needs no audio world, while the second goes through the shared manager and so
// sets up a DeviceTestWorld first.
std::shared_ptr<HDXVirtualDeviceConfig> loopConfig(uint32_t inputs, uint32_t outputs, double rate)
{
    auto config = HDXVirtualDeviceConfig::create();
    config->setDeviceUID("com.velmora.loop");
    config->setName("Loop");
    config->setChannelCount(inputs, kAudioObjectPropertyScopeInput);
    config->setChannelCount(outputs, kAudioObjectPropertyScopeOutput);
    config->setSampleRate(rate);
    return config;
}

} // namespace

TEST(HDXDeviceConfigArchive, DescribesEachSideThatHasChannels)
{
    struct Row {
        const char* name;
        uint32_t inputs, outputs;
        double rate;
        bool input;
        bool made;
        int channels;
        Array stereo;
        double archivedRate;
    };
    const Row rows[] = {
        {"output side of a stereo device", 0, 2, 44100, false, true, 2, Array {1, 2}, 44100},
        {"no input channels", 0, 2, 44100, true, false, 0, Array {}, 0},
        {"a mono input uses its one channel twice", 1, 0, 96000, true, true, 1, Array {1, 1}, 96000},
        {"no rate takes the default", 0, 8, 0, false, true, 8, Array {1, 2}, 48000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto archive = HDXDevice::archiveFromConfig(*loopConfig(row.inputs, row.outputs, row.rate), row.input);
        // Must be an ASSERT, since the lines below dereference the archive. A row that expects
        // none ends here, so its channels, stereo pair and rate are placeholders.
        ASSERT_EQ(archive.has_value(), row.made);
        if (!row.made)
            continue;
        EXPECT_EQ(*archive->find(Value("c")), Value(row.channels));
        EXPECT_EQ(*archive->find(Value("sc")), Value(row.stereo));
        EXPECT_EQ(*archive->find(Value("r")), Value(row.archivedRate));
        EXPECT_EQ(*archive->find(Value("t")), Value("virt"));
        EXPECT_EQ(*archive->find(Value("m")), Value("Vel Mora Software, Inc."));
        EXPECT_EQ(*archive->find(Value("md")), Value("com.velmora.ORB.driver"));
        // The reference holds the UID and the side, so the input and the output of one UID have
        // different references.
        const HDXDeviceReference expected = HDXDeviceReference::initWithAttributes(
            {{Value("uid"), Value("com.velmora.loop")}, {Value("i"), Value(row.input)}});
        EXPECT_EQ(*archive->find(Value("ref")), Value(expected.string()));
    }
}

TEST(HDXDeviceConfigArchive, ResolvesToOneDeviceBeforeTheSystemListsIt)
{
    DeviceTestWorld test;
    auto& manager = *HDXDeviceManager::sharedDeviceManager();
    auto config = loopConfig(0, 4, 48000);

    EXPECT_FALSE(manager.archiveFromConfig(nullptr, false).has_value());
    // The configuration has 4 outputs and 0 inputs, so its input side has nothing to archive.
    EXPECT_FALSE(manager.archiveFromConfig(config.get(), true).has_value());

    auto archive = manager.archiveFromConfig(config.get(), false);
    ASSERT_TRUE(archive.has_value());
    EXPECT_TRUE(archive->starts_with("HDXDevice:{"));
    auto device = manager.deviceFromArchive(*archive);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->isInput());
    EXPECT_EQ(device->channelCount(), 4u);
    EXPECT_EQ(device->transportType(), "virt");
    // The simulated system lists no device with this UID, so there is no HAL object and the ID
    // stays 0.
    EXPECT_EQ(device->deviceID(), 0u);
    // Resolving again must return the very same object, not a second device for the same
    // reference.
    EXPECT_EQ(manager.deviceFromArchive(*archive), device);
}
