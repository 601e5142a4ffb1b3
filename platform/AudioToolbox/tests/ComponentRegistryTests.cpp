// ComponentRegistryTests: finding built-in components, their queries and the faults tests inject.
#include "platform/AudioToolbox/AudioComponent.h"
#include "platform/AudioToolbox/BuiltInUnits.h"
#include "platform/AudioToolbox/AudioUnit.h"
#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace platform::audiotoolbox;
using platform::coreaudio::adoptObjectReference;
using platform::coreaudio::ObjectReference;

namespace {

// A registry of the built-in units alone, installed while the fixture lives.
class BuiltInRegistry : public ::testing::Test {
protected:
    // Each test gets a new registry, so faults set on its records and components registered at run
    // time end with the test. The AudioComponent functions take no registry argument; installing
    // this one as the current one is what makes them search it.
    void SetUp() override
    {
        // LV2 plug-ins are left out so that the lists compared below do not depend on the packages
        // of the machine.
        m_registry = ComponentRegistry::create({.builtInUnits = true, .lv2Plugins = false, .lv2Path = {}});
        ComponentRegistry::setCurrent(m_registry);
    }
    void TearDown() override { ComponentRegistry::setCurrent(nullptr); }

    // Walks the search as a client would: it starts from null, passes each component found back in
    // as the place to go on from, and stops at null. The uids keep the order found, and the tests
    // compare that order too.
    std::vector<std::string> uidsFound(const AudioComponentDescription* search)
    {
        std::vector<std::string> uids;
        for (AudioComponent c = AudioComponentFindNext(nullptr, search); c; c = AudioComponentFindNext(c, search))
            uids.push_back(c->uid());
        return uids;
    }

    // Kept for what the C functions do not offer: changing a record's faults and registering
    // components.
    std::shared_ptr<ComponentRegistry> m_registry;
};

} // namespace

TEST_F(BuiltInRegistry, FindNextMatchesZeroFieldsAsWildcardsAndFlagsUnderTheMask)
{
    struct Row {
        const char* name;
        AudioComponentDescription search;
        std::vector<std::string> uids;
    };
    // A description lists type, subtype, manufacturer, flags and mask, while a uid reads type,
    // manufacturer, subtype: {aufx, gain, TnTs} is found as "aufx.TnTs.gain". Flags count only
    // where the mask has a bit, so the row with a mask of 0 finds the version 3 unit although its
    // search flags are 0.
    const Row rows[] = {
        {"one exact description", {kFourCC("aufx"), kFourCC("gain"), kFourCC("TnTs"), 0, 0}, {"aufx.TnTs.gain"}},
        {"by manufacturer only", {0, 0, kFourCC("appl"), 0, 0}, {"augn.appl.afpl", "aufx.appl.raac"}},
        {"instruments", {kAudioUnitType_MusicDevice, 0, 0, 0, 0}, {"aumu.TnTs.clik"}},
        {"version 3 by flag under the mask", {0, 0, 0, kAudioComponentFlag_IsV3AudioUnit, kAudioComponentFlag_IsV3AudioUnit},
            {"aufx.TnTs.v3gn"}},
        {"flag ignored without a mask", {kAudioUnitType_Effect, kFourCC("v3gn"), 0, 0, 0}, {"aufx.TnTs.v3gn"}},
        {"missing unit", {kAudioUnitType_Effect, kFourCC("none"), kFourCC("TnTs"), 0, 0}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(uidsFound(&row.search), row.uids);
    }
    // With every field zero nothing is left to compare, so each built-in unit must turn up exactly
    // as often as it is listed. A null search has to behave the same.
    AudioComponentDescription everything {};
    EXPECT_EQ(uidsFound(&everything).size(), builtInUnits().size());
    EXPECT_EQ(uidsFound(nullptr), uidsFound(&everything));
}

TEST_F(BuiltInRegistry, QueriesAnswerOwnedObjects)
{
    AudioComponentDescription search {kAudioUnitType_Effect, kFourCC("gain"), kBuiltInManufacturer, 0, 0};
    AudioComponent gain = AudioComponentFindNext(nullptr, &search);
    ASSERT_NE(gain, nullptr);

    ObjectReference name = nullptr;
    ASSERT_EQ(AudioComponentCopyName(gain, &name), noErr);
    // The copy functions hand over a reference the caller owns. Adopting it passes it to an owner
    // that lives to the end of this statement, long enough for the comparison.
    EXPECT_EQ(*adoptObjectReference(&name)->string(), "Tonara Tests: Stereo Gain");

    UInt32 version = 0;
    ASSERT_EQ(AudioComponentGetVersion(gain, &version), noErr);
    // The upper 16 bits hold the major version, so 0x10000 is 1.0.
    EXPECT_EQ(version, 0x10000u);

    ObjectReference info = nullptr;
    ASSERT_EQ(AudioComponentCopyConfigurationInfo(gain, &info), noErr);
    auto dictionary = adoptObjectReference(&info);
    ASSERT_TRUE(dictionary && dictionary->isDictionary());
    // The first configuration is a pair of input and output channels; index 1 is the output side,
    // here stereo.
    EXPECT_EQ(dictionary->find("ChannelConfigurations")->at(0)->at(1)->intValue(), 2);

    // A handle from no registry of this process is refused, not followed.
    AudioComponentDescription description {};
    // The address is real but belongs to a search description, so it has to be checked against the
    // registry's own components before anything is read through it.
    EXPECT_EQ(AudioComponentGetDescription(reinterpret_cast<AudioComponent>(&search), &description), kAudio_ParamError);
}

TEST_F(BuiltInRegistry, InjectedFaultsFailTheirQueryAlone)
{
    AudioComponentDescription search {kAudioUnitType_Effect, kFourCC("mono"), kBuiltInManufacturer, 0, 0};
    AudioComponent mono = AudioComponentFindNext(nullptr, &search);
    // Handles point to constant records; the registry gives the writable one behind a handle.
    ComponentRecord* record = m_registry->mutableRecord(mono);
    ASSERT_NE(record, nullptr);
    // Two different codes, so a query that answered with the other one's fault would be caught.
    record->faults.name = -1;
    record->faults.configurationInfo = -2;

    ObjectReference object = nullptr;
    EXPECT_EQ(AudioComponentCopyName(mono, &object), -1);
    EXPECT_EQ(AudioComponentCopyConfigurationInfo(mono, &object), -2);
    // Both failed calls left the reference null, so there is nothing to release.
    EXPECT_EQ(object, nullptr);
    AudioComponentDescription description {};
    // No fault was set for this query, so it must still answer from the same record.
    EXPECT_EQ(AudioComponentGetDescription(mono, &description), noErr);
    EXPECT_EQ(description.componentSubType, kFourCC("mono"));
}

TEST_F(BuiltInRegistry, RunTimeRegistrationsComeLastAndCopyURLCanBeMissing)
{
    ComponentRecord proxy;
    proxy.description = {kAudioUnitType_Effect, kFourCC("vlCU"), kFourCC("VLcU"), 0, 0};
    proxy.name = "Proxy Maker: Proxy";
    AudioComponent registered = m_registry->registerComponent(proxy);
    AudioComponentDescription search {kAudioUnitType_Effect, kFourCC("vlCU"), kFourCC("VLcU"), 0, 0};
    // No built-in unit carries these codes, so the first match has to be the new component.
    EXPECT_EQ(AudioComponentFindNext(nullptr, &search), registered);
    EXPECT_EQ(m_registry->components().back(), registered);

    EXPECT_NE(lookUpFunction("AudioComponentCopyComponentURL"), nullptr);
    EXPECT_EQ(lookUpFunction("AudioComponentNoSuchFunction"), nullptr);
    // Hiding works on the lookup by name, not on the registry. The fixture does not undo it, so
    // the test shows the function again itself.
    setFunctionHidden("AudioComponentCopyComponentURL", true);
    EXPECT_EQ(lookUpFunction("AudioComponentCopyComponentURL"), nullptr);
    setFunctionHidden("AudioComponentCopyComponentURL", false);
    EXPECT_NE(lookUpFunction("AudioComponentCopyComponentURL"), nullptr);

    ObjectReference url = nullptr;
    // The proxy was given only a description and a name, so the function exists but has no URL to
    // answer with.
    EXPECT_EQ(AudioComponentCopyComponentURL(registered, &url), kAudioUnitErr_InvalidProperty);
}

TEST_F(BuiltInRegistry, ADelayedInstantiationAnswersOffTheMainThreadOnceItsDelayPassed)
{
    // Time is moved by hand here, so the half second of delay is stepped through exactly instead
    // of being slept.
    platform::testing::World world;
    AudioComponentDescription search {kAudioUnitType_Effect, kFourCC("gain"), kBuiltInManufacturer, 0, 0};
    AudioComponent gain = AudioComponentFindNext(nullptr, &search);
    ComponentRecord* record = m_registry->mutableRecord(gain);
    ASSERT_NE(record, nullptr);
    record->faults.instantiateDelay = std::chrono::milliseconds(500);

    // The answer comes on another thread. `made` is a plain variable, stored before `answered` is
    // set and read only after that was seen, and this order makes the read sound.
    std::atomic<bool> answered {false};
    // Starts true, so only an answer that really ran off the main thread can turn it false.
    std::atomic<bool> onMain {true};
    AudioComponentInstance made = nullptr;
    AudioComponentInstantiate(gain, 0, [&](AudioComponentInstance unit, OSStatus status) {
        EXPECT_EQ(status, noErr);
        made = unit;
        onMain = platform::dispatch::isMainThread();
        answered = true;
    });
    // One millisecond short of the 500 set above: no answer may have come. The next millisecond
    // has to bring it.
    world.advance(std::chrono::milliseconds(499));
    EXPECT_FALSE(answered.load());
    EXPECT_TRUE(world.advanceUntil([&] { return answered.load(); }, std::chrono::milliseconds(1)));
    EXPECT_FALSE(onMain.load());
    ASSERT_NE(made, nullptr);
    // The instance belongs to whoever asked for it, so the test disposes of it.
    EXPECT_EQ(AudioComponentInstanceDispose(made), noErr);
    record->faults.instantiateDelay = {};
}
