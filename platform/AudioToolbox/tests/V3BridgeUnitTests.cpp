// V3BridgeUnitTests: a version-3 unit through the version-2 calls, its registration, buses, tree and state.
#include "UnitTestSupport.h"

#include "platform/AudioToolbox/V3BridgeUnit.h"
#include "platform/AudioToolbox/V3GainUnit.h"

using namespace platform::audiotoolbox;
using namespace platform::audiotoolbox::testing;
using platform::coreaudio::adoptObjectReference;
using platform::coreaudio::makeObjectReference;
using platform::coreaudio::ObjectReference;

TEST_F(BuiltInUnitsTest, TheVersionTwoCallsReachTheVersionThreeUnit)
{
    AudioUnit unit = open("v3gn");
    auto audioUnit = bridgedAudioUnit(unit);
    ASSERT_NE(audioUnit, nullptr);
    EXPECT_EQ(bridgedAudioUnit(open("gain")), nullptr);

    // Parameters come from the tree, groups as clumps.
    AudioUnitParameterInfo info;
    UInt32 size = sizeof info;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 0, &info, &size), noErr);
    EXPECT_EQ(*adoptObjectReference(&info.cfNameString)->string(), "Gain");
    EXPECT_EQ(info.unit, kAudioUnitParameterUnit_Decibels);
    AudioUnitParameterNameInfo clump {info.clumpID, 0, nullptr};
    size = sizeof clump;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterClumpName, kAudioUnitScope_Global, 0, &clump, &size), noErr);
    EXPECT_EQ(*adoptObjectReference(&clump.outName)->string(), "Main");

    // A parameter set either way is the tree's value.
    ASSERT_EQ(AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, -3.0f, 0), noErr);
    EXPECT_FLOAT_EQ(audioUnit->parameterTree()->parameterWithAddress(0)->value(), -3.0f);
    audioUnit->parameterTree()->parameterWithAddress(0)->setValue(6.0206f);
    float value = 0;
    ASSERT_EQ(AudioUnitGetParameter(unit, 0, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_FLOAT_EQ(value, 6.0206f);

    // Initialise allocates render resources; render runs the render block, which pulls the input.
    Source source {{sine(1000, 44100, 256), sine(300, 44100, 256)}};
    connect(unit, source);
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    EXPECT_TRUE(audioUnit->renderResourcesAllocated());
    Output output(2, 256);
    ASSERT_EQ(render(unit, output, 256), noErr);
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR(output.samples[c][100], source.channels[c][100] * 2.0f, 1e-5f);
    ASSERT_EQ(AudioUnitUninitialize(unit), noErr);
    EXPECT_FALSE(audioUnit->renderResourcesAllocated());

    // PresentPreset is the current preset; ClassInfo the full state.
    AUPreset quieter {1, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &quieter, sizeof quieter), noErr);
    EXPECT_EQ(audioUnit->currentPreset()->name, "Quieter");
    EXPECT_FLOAT_EQ(audioUnit->parameterTree()->parameterWithAddress(0)->value(), -6.0f);

    int stateChanges = 0;
    auto second = bridgedAudioUnit(open("v3gn"));
    auto observation = second->observe("fullState", platform::observation::Observable::New, [&](const auto&) { ++stateChanges; });
    ObjectReference state = nullptr;
    size = 8;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size), noErr);
    ObjectReference handed = state;
    ASSERT_EQ(AudioUnitSetProperty(m_open.back(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &handed, 8), noErr);
    delete handed;
    EXPECT_FLOAT_EQ(second->parameterTree()->parameterWithAddress(0)->value(), -6.0f);
    EXPECT_EQ(stateChanges, 1);
}

TEST_F(BuiltInUnitsTest, SubclassesRegisterForThisProcessOnce)
{
    AudioComponentDescription proxy {kAudioUnitType_Effect, kFourCC("vlCU"), kFourCC("VLcU"), 0, 0};
    AudioComponent registered = AUAudioUnit::registerSubclass(makeV3GainUnit, proxy, "Proxy Maker: Proxy", 1);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(AudioComponentFindNext(nullptr, &proxy), registered);
    EXPECT_EQ(AUAudioUnit::registerSubclass(makeV3GainUnit, proxy, "Again: Again", 2), nullptr);
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(registered, &unit), noErr);
    m_open.push_back(unit);
    auto audioUnit = bridgedAudioUnit(unit);
    ASSERT_NE(audioUnit, nullptr);
    EXPECT_EQ(audioUnit->componentDescription().componentSubType, kFourCC("vlCU"));
    std::shared_ptr<void> controller;
    audioUnit->requestViewController([&](std::shared_ptr<void> made) { controller = std::move(made); });
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(*std::static_pointer_cast<std::string>(controller), kV3GainViewControllerName);
}

TEST(AUAudioUnitBus, FormatsAndRenderResourcesAreChecked)
{
    AUAudioUnitBus bus(standardFormat(48000, 2));
    bus.setMaximumChannelCount(2);
    EXPECT_FALSE(bus.setFormat(standardFormat(48000, 3)).ok());
    EXPECT_EQ(bus.format().mChannelsPerFrame, 2u);
    AudioStreamBasicDescription integer = standardFormat(48000, 2);
    integer.mBitsPerChannel = 16;
    EXPECT_FALSE(bus.setFormat(integer).ok());
    EXPECT_TRUE(bus.setFormat(standardFormat(96000, 1)).ok());

    auto unit = makeV3GainUnit({kAudioUnitType_Effect, kFourCC("v3gn"), kFourCC("TnTs"), 0, 0});
    ASSERT_TRUE(unit->outputBusses()[0]->setFormat(standardFormat(96000, 2)).ok());
    EXPECT_FALSE(unit->allocateRenderResources().ok()) << "input and output at different rates";
    ASSERT_TRUE(unit->inputBusses()[0]->setFormat(standardFormat(96000, 2)).ok());
    EXPECT_TRUE(unit->allocateRenderResources().ok());
    EXPECT_TRUE(unit->parameterTree()->respondsToSelector("set_autoCreatedForV2AU:"));
}
