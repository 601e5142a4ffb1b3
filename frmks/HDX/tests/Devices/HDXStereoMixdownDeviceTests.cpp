// HDXStereoMixdownDeviceTests: the fixed device listed, masked and kept by the policy, and refusing every change.
#include "HDXStereoMixdownDevice.h"

#include "DeviceTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace devices_test;

TEST(HDXStereoMixdownDevice, ListedAndMaskedOnlyWhileThePolicyEnablesIt)
{
    HDXAudioPolicies::policies()->setStereoMixdownDeviceEnabled(true);
    DeviceTestWorld test;
    const std::string uid(HDXStereoMixdownDeviceUID);
    auto ids = test.manager->_deviceIDList();
    ASSERT_TRUE(ids);
    EXPECT_NE(std::find(ids->begin(), ids->end(), HDXStereoMixdownDeviceID), ids->end());
    auto mixdown = test.manager->deviceWithDeviceUID(&uid, false);
    ASSERT_TRUE(mixdown);
    EXPECT_EQ(test.manager->deviceWithDeviceUID(&uid, true), nullptr);
    EXPECT_EQ(test.manager->deviceWithDeviceID(HDXStereoMixdownDeviceID, false), mixdown);
    EXPECT_EQ(mixdown->className(), "HDXStereoMixdownDevice");
    EXPECT_TRUE(mixdown->isMasked());
    EXPECT_TRUE(mixdown->isConnected());
    EXPECT_TRUE(mixdown->isHidden());
    EXPECT_FALSE(mixdown->isDefault());
    EXPECT_EQ(mixdown->name(), "Stereo Mixdown");
    EXPECT_EQ(mixdown->channelCount(), 2u);
    EXPECT_EQ(mixdown->sampleRate(), 48000);
    ASSERT_EQ(mixdown->streamBuffers().size(), 1u);
    EXPECT_EQ(mixdown->streamBuffers()[0].length(), 4096u);
    EXPECT_TRUE(test.manager->connectedDevices().contains(mixdown));
    auto records = test.manager->_records();
    auto record = std::find_if(records.begin(), records.end(), [](const HDXDeviceRecord& r) { return r.deviceID == HDXStereoMixdownDeviceID; });
    ASSERT_NE(record, records.end());
    EXPECT_EQ(record->streams, nullptr);
    EXPECT_FALSE(test.manager->adoptHiddenDevice(&uid));

    struct Row {
        const char* name;
        std::function<bool()> change;
    };
    const Row rows[] = {
        {"volume", [&] { return mixdown->setVolume(0.2); }},
        {"mute", [&] { return mixdown->setMuted(true); }},
        {"rate", [&] { return mixdown->setSampleRate(44100); }},
        {"format", [&] { return mixdown->setStreamFormat(HDXBasicStream::empty()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(row.change());
    }
    EXPECT_EQ(mixdown->volume(), 1.0);
    EXPECT_FALSE(mixdown->hasVolume());
    EXPECT_FALSE(mixdown->hasMute());

    // Switched off it is archived but found; switched on again it is the same object.
    HDXAudioPolicies::policies()->setStereoMixdownDeviceEnabled(false);
    test.manager->needsDevicesUpdate();
    test.world.runUntilIdle();
    EXPECT_FALSE(test.manager->connectedDevices().contains(mixdown));
    EXPECT_EQ(test.manager->deviceWithDeviceUID(&uid, false), mixdown);
    EXPECT_TRUE(mixdown->isConnected());
    HDXAudioPolicies::policies()->setStereoMixdownDeviceEnabled(true);
    test.manager->needsDevicesUpdate();
    test.world.runUntilIdle();
    EXPECT_TRUE(test.manager->connectedDevices().contains(mixdown));
}

TEST(HDXStereoMixdownDevice, NeverListedWithoutThePolicy)
{
    DeviceTestWorld test;
    const std::string uid(HDXStereoMixdownDeviceUID);
    EXPECT_EQ(test.manager->deviceWithDeviceUID(&uid, false), nullptr);
    EXPECT_EQ(test.manager->deviceWithDeviceID(HDXStereoMixdownDeviceID, false), nullptr);
}

TEST(HDXStereoMixdownDeviceDeathTest, AnyOtherIdentifierStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto reference = HDXDeviceReference::initWithDeviceID(HDXStereoMixdownDeviceID, false).value();
    EXPECT_DEATH(HDXStereoMixdownDevice::initWithDeviceID(42, reference), "another identifier");
}
