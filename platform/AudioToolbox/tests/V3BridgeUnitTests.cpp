// V3BridgeUnitTests: a version-3 unit through the version-2 calls, its registration, buses, tree and state.
#include "UnitTestSupport.h"

#include "platform/AudioToolbox/V3BridgeUnit.h"
#include "platform/AudioToolbox/V3GainUnit.h"

#include <atomic>
#include <thread>

using namespace platform::audiotoolbox;
using namespace platform::audiotoolbox::testing;
using platform::coreaudio::adoptObjectReference;
using platform::coreaudio::makeObjectReference;
using platform::coreaudio::ObjectReference;

// Changes are made alternately through the version-2 handle and the bridged object, each checked
// from the other side, so neither may keep a private copy of the parameters.
TEST_F(BuiltInUnitsTest, TheVersionTwoCallsReachTheVersionThreeUnit)
{
    AudioUnit unit = open("v3gn");
    auto audioUnit = bridgedAudioUnit(unit);
    ASSERT_NE(audioUnit, nullptr);
    // A handle to an ordinary version-2 unit has no version-3 object behind it and gives null.
    EXPECT_EQ(bridgedAudioUnit(open("gain")), nullptr);

    // Parameters come from the tree, groups as clumps.
    AudioUnitParameterInfo info;
    UInt32 size = sizeof info;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 0, &info, &size), noErr);
    EXPECT_EQ(*adoptObjectReference(&info.cfNameString)->string(), "Gain");
    EXPECT_EQ(info.unit, kAudioUnitParameterUnit_Decibels);
    // The clump number is taken from the parameter info just read, because the bridge assigns it
    // from the tree's groups.
    AudioUnitParameterNameInfo clump {info.clumpID, 0, nullptr};
    size = sizeof clump;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterClumpName, kAudioUnitScope_Global, 0, &clump, &size), noErr);
    EXPECT_EQ(*adoptObjectReference(&clump.outName)->string(), "Main");

    // A parameter set either way is the tree's value.
    ASSERT_EQ(AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, -3.0f, 0), noErr);
    EXPECT_FLOAT_EQ(audioUnit->parameterTree()->parameterWithAddress(0)->value(), -3.0f);
    // The version-2 parameter identifier equals the tree address, here 0. The value also sets up
    // the render check below, where 6.0206 dB doubles the samples.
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
    // Uninitialising must give the render resources back while the instance itself stays open.
    ASSERT_EQ(AudioUnitUninitialize(unit), noErr);
    EXPECT_FALSE(audioUnit->renderResourcesAllocated());

    // PresentPreset is the current preset; ClassInfo the full state.
    AUPreset quieter {1, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &quieter, sizeof quieter), noErr);
    EXPECT_EQ(audioUnit->currentPreset()->name, "Quieter");
    // Choosing the preset replaces the 6.0206 dB set earlier, and the new value is visible in the
    // tree.
    EXPECT_FLOAT_EQ(audioUnit->parameterTree()->parameterWithAddress(0)->value(), -6.0f);

    int stateChanges = 0;
    auto second = bridgedAudioUnit(open("v3gn"));
    // Observes the second unit before any state is loaded into it, so the count covers the load
    // from its start.
    auto observation = second->observe("fullState", platform::observation::Observable::New, [&](const auto&) { ++stateChanges; });
    ObjectReference state = nullptr;
    size = 8;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size), noErr);
    ObjectReference handed = state;
    // The last opened instance is the second unit, so no other open may come between its opening
    // and this line. The reference obtained from the first unit stays with the caller and is
    // deleted afterwards.
    ASSERT_EQ(AudioUnitSetProperty(m_open.back(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &handed, 8), noErr);
    delete handed;
    EXPECT_FLOAT_EQ(second->parameterTree()->parameterWithAddress(0)->value(), -6.0f);
    // Loading a whole state must announce one change, not one for each parameter it restores.
    EXPECT_EQ(stateChanges, 1);
}

namespace {

// Asks for the size first and reads the identifiers second. With no parameters the size is 0, the
// read is skipped and the result is empty.
std::vector<UInt32> parameterList(AudioUnit unit)
{
    UInt32 size = 0;
    EXPECT_EQ(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, nullptr), noErr);
    std::vector<UInt32> ids(size / 4);
    if (size) {
        EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &size), noErr);
    }
    return ids;
}

// The address appears in the identifier and the name, so address 10 gives "p10" and "P10". The
// range of 0 to 1 covers the 0.25 and 0.5 that the tests set.
std::shared_ptr<AUParameter> parameterAt(AUParameterAddress address)
{
    return AUParameterTree::createParameter("p" + std::to_string(address), "P" + std::to_string(address), address, 0, 1,
        kAudioUnitParameterUnit_Generic, "", kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable,
        {}, {});
}

} // namespace

TEST_F(BuiltInUnitsTest, TheVersionTwoParametersFollowATreeMadeOrReplacedAfterOpening)
{
    AudioUnit unit = open("v3gn");
    auto audioUnit = bridgedAudioUnit(unit);
    ASSERT_NE(audioUnit, nullptr);

    // The rows run in order on one instance, and each starts from the tree the previous row left
    // behind.
    struct Case {
        const char* name;
        std::shared_ptr<AUParameterTree> tree;
        std::vector<UInt32> listed;
        // Zero can mean none because no tree in these rows has a parameter at address 0.
        UInt32 grouped; // a listed parameter in a group; 0 for none
        UInt32 gone;    // a parameter of an earlier tree
    };
    // The second tree lists its top-level parameters before the grouped one, giving 10, 11, 12.
    // The third drops all of them, so 11 must then be unknown.
    const Case cases[] = {
        {"no tree yet", nullptr, {}, 0, 0},
        {"a tree arrives", AUParameterTree::createTree({parameterAt(10), parameterAt(11)}, {{"tone", "Tone", {parameterAt(12)}}}),
            {10, 11, 12}, 12, 0},
        {"the tree is replaced", AUParameterTree::createTree({parameterAt(5)}), {5}, 0, 11},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The open version-2 instance has to pick up the new tree by itself; it is not reopened or
        // initialised in between. The first row passes null and must produce an empty list, not an
        // error.
        audioUnit->setParameterTree(row.tree);
        EXPECT_EQ(parameterList(unit), row.listed);
        for (UInt32 id : row.listed) {
            // Set through the version-2 call, read back from the tree.
            ASSERT_EQ(AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, 0.25f, 0), noErr);
            // Reading through the row's own tree shows that the call reached the current tree and
            // not the one it replaced.
            EXPECT_FLOAT_EQ(row.tree->parameterWithAddress(id)->value(), 0.25f);
        }
        if (row.grouped) {
            AudioUnitParameterInfo info;
            UInt32 size = sizeof info;
            ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, row.grouped,
                          &info, &size), noErr);
            (void)adoptObjectReference(&info.cfNameString);
            EXPECT_TRUE(info.flags & kAudioUnitParameterFlag_HasClump);
            AudioUnitParameterNameInfo clump {info.clumpID, 0, nullptr};
            size = sizeof clump;
            ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterClumpName, kAudioUnitScope_Global, 0, &clump,
                          &size), noErr);
            EXPECT_EQ(*adoptObjectReference(&clump.outName)->string(), "Tone");
        }
        if (row.gone) {
            float value = 0;
            // An identifier from the replaced tree is refused, so a value from the old tree must
            // not be returned.
            EXPECT_EQ(AudioUnitGetParameter(unit, row.gone, kAudioUnitScope_Global, 0, &value), kAudioUnitErr_InvalidParameter);
        }
    }
}

TEST_F(BuiltInUnitsTest, ParameterCallsDuringATreeChangeNeverReadAReplacedList)
{
    AudioUnit unit = open("v3gn");
    auto audioUnit = bridgedAudioUnit(unit);
    ASSERT_NE(audioUnit, nullptr);
    // Parameter 3 is in both trees and parameter 2 only in this one. The reader therefore meets a
    // parameter that persists across changes, and the writer one that comes and goes.
    auto one = AUParameterTree::createTree({parameterAt(1), parameterAt(2), parameterAt(3)});
    auto other = AUParameterTree::createTree({parameterAt(3)});

    // Real-time calls on one thread while the list changes under them on another: each answers the value, an
    // unknown parameter or that it cannot be done now, and never reads a list already replaced.
    std::atomic<bool> done {false};
    std::atomic<int> unexpected {0};
    std::thread caller([&] {
        while (!done.load()) {
            float value = 0;
            OSStatus status = AudioUnitGetParameter(unit, 3, kAudioUnitScope_Global, 0, &value);
            if (status != noErr && status != kAudioUnitErr_InvalidParameter && status != kAudioUnitErr_CannotDoInCurrentContext)
                ++unexpected;
            status = AudioUnitSetParameter(unit, 2, kAudioUnitScope_Global, 0, 0.5f, 0);
            if (status != noErr && status != kAudioUnitErr_InvalidParameter && status != kAudioUnitErr_CannotDoInCurrentContext)
                ++unexpected;
        }
    });
    // Even changes install the tree with three parameters and odd ones the tree with one. The list
    // is read back on this thread after each change and must match at once, while the other thread
    // keeps calling.
    for (int change = 0; change < 400; ++change) {
        audioUnit->setParameterTree(change % 2 ? other : one);
        EXPECT_EQ(parameterList(unit).size(), change % 2 ? 1u : 3u);
    }
    // The thread is stopped and joined before the count is read, and before the unit and the
    // atomics it uses go away.
    done = true;
    caller.join();
    EXPECT_EQ(unexpected, 0);
}

TEST_F(BuiltInUnitsTest, SubclassesRegisterForThisProcessOnce)
{
    AudioComponentDescription proxy {kAudioUnitType_Effect, kFourCC("vlCU"), kFourCC("VLcU"), 0, 0};
    AudioComponent registered = AUAudioUnit::registerSubclass(makeV3GainUnit, proxy, "Proxy Maker: Proxy", 1);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(AudioComponentFindNext(nullptr, &proxy), registered);
    // A second registration under the same type, subtype and maker is refused with null, even
    // though its name and version differ.
    EXPECT_EQ(AUAudioUnit::registerSubclass(makeV3GainUnit, proxy, "Again: Again", 2), nullptr);
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(registered, &unit), noErr);
    // This instance was not made through open, so it is added by hand for TearDown to dispose of.
    m_open.push_back(unit);
    auto audioUnit = bridgedAudioUnit(unit);
    ASSERT_NE(audioUnit, nullptr);
    // The unit reports the description it was registered under, although the factory is the same
    // one that makes the built-in gain.
    EXPECT_EQ(audioUnit->componentDescription().componentSubType, kFourCC("vlCU"));
    std::shared_ptr<void> controller;
    // The callback must have run by the time the request returns, since the result is checked on
    // the next line. The controller is a string holding the view controller's name, passed as a
    // shared_ptr<void>.
    audioUnit->requestViewController([&](std::shared_ptr<void> made) { controller = std::move(made); });
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(*std::static_pointer_cast<std::string>(controller), kV3GainViewControllerName);
}

TEST(AUAudioUnitBus, FormatsAndRenderResourcesAreChecked)
{
    AUAudioUnitBus bus(standardFormat(48000, 2));
    bus.setMaximumChannelCount(2);
    // Three channels exceed the maximum of two. The refused format must not be stored, so the bus
    // still reports two channels.
    EXPECT_FALSE(bus.setFormat(standardFormat(48000, 3)).ok());
    EXPECT_EQ(bus.format().mChannelsPerFrame, 2u);
    AudioStreamBasicDescription integer = standardFormat(48000, 2);
    // Only the bit depth differs from the standard format, so the refusal can come from nothing
    // else.
    integer.mBitsPerChannel = 16;
    EXPECT_FALSE(bus.setFormat(integer).ok());
    // Fewer channels than the maximum and another sample rate are both acceptable.
    EXPECT_TRUE(bus.setFormat(standardFormat(96000, 1)).ok());

    auto unit = makeV3GainUnit({kAudioUnitType_Effect, kFourCC("v3gn"), kFourCC("TnTs"), 0, 0});
    // Changing only the output leaves the input at its old rate, and allocating must fail. Once
    // the input is also at 96000, the same call on the same unit succeeds, so the failed attempt
    // may leave nothing behind that blocks it.
    ASSERT_TRUE(unit->outputBusses()[0]->setFormat(standardFormat(96000, 2)).ok());
    EXPECT_FALSE(unit->allocateRenderResources().ok()) << "input and output at different rates";
    ASSERT_TRUE(unit->inputBusses()[0]->setFormat(standardFormat(96000, 2)).ok());
    EXPECT_TRUE(unit->allocateRenderResources().ok());
    EXPECT_TRUE(unit->parameterTree()->respondsToSelector("set_autoCreatedForV2AU:"));
}
