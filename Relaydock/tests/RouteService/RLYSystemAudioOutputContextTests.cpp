// RLYSystemAudioOutputContextTests: the run-time class, archives that name the system class with a fresh ID each time,
// and which connected device is the system's own device of the receiver.
#include "RLYSystemAudioOutputContext.h"

#include "AVOutputContextProtocol.h"

#include "HDXDeviceManager.h"

#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/UUID.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/Routing/OutputContext.h"

#include <gtest/gtest.h>

using platform::foundation::Value;
using platform::routing::OutputContextClass;
using platform::runtime::ClassRegistry;

namespace {

// This MAC both tags the contexts made below and begins the UIDs that should match them.
constexpr const char* kMac = "AA:BB:CC:DD:EE:FF";

// An audio system whose connected output devices have the given UIDs, and the device manager over it.
class SystemAudioContextTest : public ::testing::Test {
protected:
    SystemAudioContextTest() { OutputContextClass::shared(); }   // the system registers its class
    // The body runs before the members are destroyed, so the world is still there to finish the
    // manager's work.
    ~SystemAudioContextTest() override { useDevices({}); }

    // Replaces the whole audio system. The old manager goes first, then the HAL is exchanged, then
    // a new manager is made over it. An empty list leaves neither a HAL nor a manager.
    void useDevices(const std::vector<std::string>& uids)
    {
        // Asks for an existing manager, so that none is made just to be reset. Running until idle
        // lets its last work finish while the old HAL is still in place.
        if (HDXDeviceManager::existingDeviceManager()) {
            HDXDeviceManager::resetSharedDeviceManager();
            world.runUntilIdle();
        }
        if (uids.empty()) {
            platform::coreaudio::HAL::setCurrent(nullptr);
            return;
        }
        std::string devices;
        for (const auto& uid : uids) {
            // Each UID serves as the name too, and one stream of two channels gives the device an
            // output. The text goes into the JSON unescaped, so a UID must hold no quote or
            // backslash.
            devices += std::string(devices.empty() ? "" : ", ") + R"({"uid": ")" + uid + R"(", "name": ")" + uid
                + R"(", "output": {"streams": [{"channels": 2}]}})";
        }
        auto description = platform::coreaudio::AudioWorldReader::read(R"({"devices": [)" + devices + "]}");
        platform::coreaudio::HAL::setCurrent(platform::coreaudio::HAL::create(description.value()).value());
        // The first request makes the manager, which then sees the new HAL; running until idle
        // completes its start before a test looks at the devices.
        HDXDeviceManager::sharedDeviceManager();
        world.runUntilIdle();
    }

    platform::testing::World world;
};

TEST_F(SystemAudioContextTest, TheClassIsMadeOnceBelowTheSystemClassAndFoundByName)
{
    OutputContextClass::shared();
    auto cls = RLYSystemAudioOutputContext::contextClass();
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->name(), "RLYSystemAudioOutputContext");
    // The superclass has to be the very object the system registered, so addresses are compared
    // and not names.
    EXPECT_EQ(cls->superclass().get(), &OutputContextClass::shared());
    EXPECT_EQ(ClassRegistry::lookUpClass("RLYSystemAudioOutputContext"), cls);
    EXPECT_EQ(RLYSystemAudioOutputContext::contextClass(), cls);

    // A class of that name that is no output-context class is replaced by one that is.
    ClassRegistry::registerClass(std::make_shared<platform::runtime::RuntimeClass>("RLYSystemAudioOutputContext"));
    // The registry has to be consulted on each call and the kind of the class found there checked.
    // A class remembered from the first call would leave the wrong one registered under the name.
    auto remade = RLYSystemAudioOutputContext::contextClass();
    ASSERT_NE(remade, nullptr);
    EXPECT_EQ(ClassRegistry::lookUpClass("RLYSystemAudioOutputContext"), remade);

    // Without the system class there is nothing to make it from.
    ClassRegistry::unregisterClass("RLYSystemAudioOutputContext");
    // The subclass was unregistered just before, so the next call cannot find it by name and has
    // to make it, which needs the system class.
    OutputContextClass::setRegistered(false);
    EXPECT_EQ(RLYSystemAudioOutputContext::contextClass(), nullptr);
    EXPECT_EQ(RLYSystemAudioOutputContext::make(kMac), nullptr);
    // The registration is shared by the process, so it is restored for the tests that follow.
    OutputContextClass::setRegistered(true);
}

// Archives one context twice and reads one archive back. The result has to be usable where only
// the system class is known, so nothing of the subclass may appear in it.
TEST_F(SystemAudioContextTest, EveryArchiveNamesTheSystemClassAndIsAFreshSharedSystemAudioContext)
{
    auto cls = RLYSystemAudioOutputContext::contextClass();
    ASSERT_NE(cls, nullptr);
    auto context = cls->outputContext();
    auto first = context->archive();
    auto second = context->archive();

    for (const auto* archive : {&first, &second}) {
        EXPECT_EQ(archive->className, "AVOutputContext");
        // Exactly two entries, the type and the ID, so nothing else about the context is passed
        // on.
        ASSERT_EQ(archive->objects.size(), 2u);
        EXPECT_EQ(archive->objects.at("AVOutputContextSerializationKeyContextType"), Value("AVOutputContextTypeSharedSystemAudio"));
        const auto& ID = archive->objects.at("AVOutputContextSerializationKeyContextID");
        ASSERT_TRUE(ID.isString());
        EXPECT_EQ(platform::foundation::UUID::fromString(*ID.string()).has_value(), true) << ID.description();
        // The archived ID is neither the context's own nor, as checked after the loop, the one in
        // the other archive: a new one is made each time archive() is called.
        EXPECT_NE(ID, context->ID());
    }
    EXPECT_NE(first.objects.at("AVOutputContextSerializationKeyContextID"), second.objects.at("AVOutputContextSerializationKeyContextID"));
    EXPECT_EQ(context->classForCoder().get(), &OutputContextClass::shared());

    // The reader makes a context of the system class, of the shared system-audio type.
    auto decoded = OutputContextClass::shared().contextWithArchive(first);
    ASSERT_NE(decoded, nullptr);
    // The subclass is gone after reading: the decoded context is of the system class itself and
    // has no associated device.
    EXPECT_EQ(decoded->objectClass().get(), &OutputContextClass::shared());
    EXPECT_EQ(decoded->outputContextType(), Value("AVOutputContextTypeSharedSystemAudio"));
    EXPECT_EQ(decoded->associatedAudioDeviceID(), std::nullopt);
}

TEST_F(SystemAudioContextTest, TheAssociatedDeviceIsTheSystemsOwnAirPlayDeviceOfTheMac)
{
    struct Case {
        const char* name;
        std::vector<std::string> connected;
        std::optional<std::string> expected;
    };
    // A UID matches when it begins with the MAC and a dash and ends with "-airplay". In the second
    // row one dash serves both: that UID has 25 characters, while the two parts laid end to end
    // would need 26.
    const Case cases[] = {
        {"the system's device of the MAC", {"Speakers", "AA:BB:CC:DD:EE:FF-Kitchen-airplay"}, "AA:BB:CC:DD:EE:FF-Kitchen-airplay"},
        {"nothing between the MAC and the ending", {"AA:BB:CC:DD:EE:FF-airplay"}, "AA:BB:CC:DD:EE:FF-airplay"},
        {"the program's own device", {"com.velmora.Relaydock::AA:BB:CC:DD:EE:FF-x-airplay"}, std::nullopt},
        {"the MAC elsewhere than at the start", {"x-AA:BB:CC:DD:EE:FF-x-airplay"}, std::nullopt},
        {"the MAC without the dash", {"AA:BB:CC:DD:EE:FFx-airplay"}, std::nullopt},
        {"another ending", {"AA:BB:CC:DD:EE:FF-x-airplay2"}, std::nullopt},
        {"another MAC", {"AA:BB:CC:DD:EE:00-x-airplay"}, std::nullopt},
        {"no connected AirPlay device", {"Speakers"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useDevices(c.connected);
        auto context = RLYSystemAudioOutputContext::make(kMac);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->associatedAudioDeviceID(), c.expected);
        // With no system device the route is a plain one: connected only when something is routed.
        if (!c.expected) {
            EXPECT_FALSE(context->isRouteConnected());
        }
    }
}

TEST_F(SystemAudioContextTest, ContextsCarryTheirOwnMacAndOthersNone)
{
    // Both receivers are connected at once, so a lookup that took just any AirPlay device would
    // give at least one context the wrong answer.
    useDevices({"AA:BB:CC:DD:EE:FF-One-airplay", "11:22:33:44:55:66-Two-airplay"});
    auto one = RLYSystemAudioOutputContext::make(kMac);
    auto two = RLYSystemAudioOutputContext::make("11:22:33:44:55:66");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->associatedAudioDeviceID(), "AA:BB:CC:DD:EE:FF-One-airplay");
    EXPECT_EQ(two->associatedAudioDeviceID(), "11:22:33:44:55:66-Two-airplay");
    // No output device was set on this context: the presence of its audio device is enough for the
    // route to count as connected.
    EXPECT_TRUE(one->isRouteConnected());

    // A plain context of the system class never answers the subclass's device, nor a context of the class without a MAC.
    auto plain = OutputContextClass::shared().outputContext();
    EXPECT_EQ(RLYSystemAudioOutputContext::macAddress(*plain), std::nullopt);
    EXPECT_EQ(plain->associatedAudioDeviceID(), std::nullopt);
    // Made through the class and not through make(), so it carries no MAC and finds no device,
    // although two AirPlay devices are connected.
    auto untagged = RLYSystemAudioOutputContext::contextClass()->outputContext();
    EXPECT_EQ(untagged->associatedAudioDeviceID(), std::nullopt);
    // An empty MAC has to give no device, instead of acting as a beginning that fits many UIDs.
    EXPECT_EQ(RLYSystemAudioDeviceUID("", HDXDeviceManager::sharedDeviceManager()->connectedDevices()), std::nullopt);
}

} // namespace
