// AVOutputContextProtocolTests: the binding to the system class, routed devices and connected routes, TXT records
// with values that are not UTF-8, identity before name matching, and devices of receivers without a virtual device.
#include "AVOutputContextProtocol.h"

#include "RLYNetworkDevice.h"
#include "RLYOverrideKeys.h"

#include "HDXDevice.h"
#include "HDXDeviceManager.h"

#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Network/TXTRecord.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/Routing/OutputContext.h"

#include <gtest/gtest.h>

using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::routing::OutputContextClass;
using platform::routing::OutputDevice;
using platform::routing::OutputDeviceDescription;

namespace {

constexpr const char* kSpeakerUID = "Speakers";

std::vector<uint8_t> txtBytes(const std::vector<std::string>& strings)
{
    std::vector<uint8_t> bytes;
    for (const auto& text : strings) {
        bytes.push_back(static_cast<uint8_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    return bytes;
}

// One connected output device in the audio system, the device manager over it, and the routing's contexts.
class OutputContextsTest : public ::testing::Test {
protected:
    OutputContextsTest()
    {
        auto description = platform::coreaudio::AudioWorldReader::read(
            R"({"devices": [{"uid": "Speakers", "name": "Speakers", "output": {"streams": [{"channels": 2}]}}]})");
        platform::coreaudio::HAL::setCurrent(platform::coreaudio::HAL::create(description.value()).value());
        HDXDeviceManager::sharedDeviceManager();
        world.runUntilIdle();
        OutputContextClass::shared().reset();
        binding = AVOutputContextBinding::shared();
    }
    ~OutputContextsTest() override
    {
        OutputContextClass::shared().reset();
        world.runUntilIdle();
        HDXDeviceManager::resetSharedDeviceManager();
        world.runUntilIdle();
        platform::coreaudio::HAL::setCurrent(nullptr);
    }

    static std::shared_ptr<OutputDevice> outputDevice(const std::string& name, const std::string& ID,
        std::optional<std::vector<uint8_t>> txt = std::nullopt)
    {
        OutputDeviceDescription description {.name = name, .ID = ID};
        if (txt)
            description.airPlayProperties = platform::routing::airPlayPropertiesWithTXTRecord(*txt);
        return std::make_shared<OutputDevice>(description);
    }
    static std::shared_ptr<OutputDevice> outputDevice(const std::string& name, const std::string& ID, Value properties)
    {
        return std::make_shared<OutputDevice>(OutputDeviceDescription {.name = name, .airPlayProperties = std::move(properties), .ID = ID});
    }
    // The program's network device for a receiver: its service name, TXT record and MAC override.
    std::shared_ptr<HDXDevice> networkDevice(const std::string& serviceName, const RLYTxtRecord& txt,
        std::optional<std::string> mac = std::nullopt)
    {
        auto device = RLYCreateDevice(serviceName, std::string(RLYDeviceUIDPrefix) + "test-" + std::to_string(++m_made), false);
        device->setOverride(Value(serviceName), RLYServiceName);
        if (!txt.empty()) {
            Dictionary values;
            for (const auto& [key, value] : txt)
                values.set(Value(key), Value(value));
            device->setOverride(Value(std::move(values)), RLYTxtRecordKey);
        }
        if (mac)
            device->setOverride(Value(*mac), RLYDeviceID);
        return device;
    }
    std::shared_ptr<AVOutputContextProtocol> context() const { return binding->defaultSharedOutputContext(); }
    static std::shared_ptr<platform::routing::OutputContext> systemContext()
    {
        return OutputContextClass::shared().defaultSharedOutputContext();
    }

    platform::defaults::testing::ScratchDirectory settings;
    platform::testing::World world;
    std::shared_ptr<const AVOutputContextBinding> binding;

private:
    int m_made = 0;
};

TEST_F(OutputContextsTest, TheClassIsBoundOnceByNameWithTheProtocolAdded)
{
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(AVOutputContextBinding::shared(), binding);
    EXPECT_TRUE(OutputContextClass::shared().conformsToProtocol("AVOutputContextProtocol"));
    EXPECT_EQ(context()->ID(), systemContext()->ID());
    EXPECT_EQ(binding->auxiliaryOutputContext()->ID(), OutputContextClass::shared().auxiliaryOutputContext()->ID());
    EXPECT_EQ(context()->notificationObject(), systemContext().get());
    auto made = binding->outputContext();
    EXPECT_EQ(binding->outputContextForID(made->ID())->ID(), made->ID());
    EXPECT_EQ(binding->outputContextForID(Value("none")), nullptr);

    // Without the class, or with a class that refuses the protocol, nothing can be bound.
    OutputContextClass::setRegistered(false);
    EXPECT_EQ(AVOutputContextBinding::bind(), nullptr);
    auto impostor = std::make_shared<platform::runtime::RuntimeClass>("AVOutputContext");
    platform::runtime::ClassRegistry::registerClass(impostor);
    EXPECT_EQ(AVOutputContextBinding::bind(), nullptr);
    OutputContextClass::setRegistered(true);
    OutputContextClass::shared().setRefusesNewProtocols(true);
    auto refusing = std::make_shared<OutputContextClass>();
    refusing->setRefusesNewProtocols(true);
    platform::runtime::ClassRegistry::registerClass(refusing);
    EXPECT_EQ(AVOutputContextBinding::bind(), nullptr);
    OutputContextClass::shared().setRefusesNewProtocols(false);
    OutputContextClass::setRegistered(true);
    EXPECT_NE(AVOutputContextBinding::bind(), nullptr);
    // The process's own binding stays what it was.
    EXPECT_EQ(AVOutputContextBinding::shared(), binding);
}

TEST_F(OutputContextsTest, RoutedDevicesAndConnectedRoutes)
{
    struct Row {
        const char* name;
        bool chosen;                         // the context chose the kitchen as its one device
        std::vector<std::string> devices;    // its devices, by name
        std::optional<std::string> audioDevice;
        const char* routed;
        bool connected;
    };
    const Row rows[] = {
        {"three devices, none chosen", false, {"Den", "Hall", "Attic"}, std::nullopt, "Den", true},
        {"a chosen device first", true, {"Den", "Hall"}, std::nullopt, "Kitchen", true},
        {"nothing", false, {}, std::nullopt, "none", false},
        {"an audio device that is not connected", false, {"Den"}, "Absent", "Den", false},
        {"a connected audio device", false, {}, kSpeakerUID, "none", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::shared_ptr<OutputDevice>> devices;
        for (const auto& name : row.devices)
            devices.push_back(outputDevice(name, name + "-id"));
        systemContext()->setOutputDevices(devices);
        systemContext()->setOutputDevice(row.chosen ? outputDevice("Kitchen", "kitchen-id") : nullptr);
        systemContext()->setAssociatedAudioDeviceID(row.audioDevice);

        auto routed = context()->routedOutputDevice();
        EXPECT_EQ(routed ? routed->name() : "none", row.routed);
        EXPECT_EQ(context()->isRouteConnected(), row.connected);
        auto connected = context()->hdxDevice();
        EXPECT_EQ(connected ? connected->deviceUID().value_or("") : "", row.audioDevice && row.connected ? *row.audioDevice : "");
    }

    // The context's device first, else the output device's own.
    auto receiver = outputDevice("Kitchen", "AA:BB:CC:DD:EE:01");
    auto wrapped = binding->defaultSharedOutputContext();
    systemContext()->setAssociatedAudioDeviceID(kSpeakerUID);
    systemContext()->setOutputDevices({receiver});
    auto routed = wrapped->routedOutputDevice();
    ASSERT_NE(routed, nullptr);
    EXPECT_EQ(wrapped->connectedHDXDevice(*routed)->deviceUID(), kSpeakerUID);
    systemContext()->setAssociatedAudioDeviceID(std::nullopt);
    EXPECT_EQ(wrapped->connectedHDXDevice(*routed)->deviceUID(), std::string(RLYDeviceUIDPrefix) + "AA:BB:CC:DD:EE:01");
}

TEST_F(OutputContextsTest, TXTRecordsKeepOnlyUTF8ValuesWhileTheirDataKeepsEveryValue)
{
    const auto bytes = txtBytes({"deviceid=aabbccddee02", "btaddr=11:22", "pk=key", "tsid=group-7", std::string("bad=\xff\xfe", 6)});
    auto full = binding->wrap(systemContext());
    systemContext()->setOutputDevices({outputDevice("Full", "ff:ee", bytes)});
    auto device = full->outputDevices().at(0);
    auto record = device->txtRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->count("bad"), 0u);
    EXPECT_EQ(record->at("pk"), "key");
    auto data = device->txtRecordData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->at("bad"), (std::vector<uint8_t> {0xff, 0xfe}));
    EXPECT_EQ(device->vlMACAddress(), "AA:BB:CC:DD:EE:02");
    EXPECT_EQ(device->vlBTAddress(), "11:22");
    EXPECT_EQ(device->vlPK(), "key");
    EXPECT_EQ(device->vlTSID(), "group-7");

    Dictionary textRecord;
    textRecord.set(Value("AirPlayTXTRecord"), Value("deviceid=aabbccddee02"));
    Dictionary numberKeys;
    numberKeys.set(Value(1), Value(Data(std::span<const uint8_t>(bytes))));
    numberKeys.set(Value("AirPlayTXTRecord"), Value(Data(std::span<const uint8_t>(bytes))));
    struct Row {
        const char* name;
        Value properties;
        bool hasRecord;
    };
    const Row rows[] = {
        {"no properties", Value(), false},
        {"properties of another kind", Value("properties"), false},
        {"empty properties", Value(Dictionary()), false},
        {"a record that is text, not bytes", Value(textRecord), false},
        {"a key that is not text", Value(numberKeys), false},
        {"an empty record", platform::routing::airPlayPropertiesWithTXTRecord({}), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        systemContext()->setOutputDevices({outputDevice("Plain", "aa-bb-cc", row.properties)});
        auto plain = context()->outputDevices().at(0);
        EXPECT_EQ(plain->txtRecord().has_value(), row.hasRecord);
        EXPECT_EQ(plain->txtRecordData().has_value(), row.hasRecord);
        EXPECT_EQ(plain->vlMACAddress(), "AA:-B:B-:CC");
        EXPECT_EQ(plain->vlBTAddress(), "");
        EXPECT_EQ(plain->vlPK(), "");
        EXPECT_EQ(plain->vlTSID(), std::nullopt);
    }
}

TEST_F(OutputContextsTest, IdentityDecidesBeforeNames)
{
    auto kitchen = networkDevice("Kitchen", {{"deviceid", "AA:BB:CC:DD:EE:10"}});
    auto grouped = networkDevice("Den", {{"gid", "G"}, {"tsid", "group-9"}, {"gpn", "Upstairs"}});
    auto byMac = networkDevice("Hall", {{"gid", "H"}, {"tsid", "hall-group"}}, "AA:BB:CC:DD:EE:30");
    auto untracked = networkDevice("Attic", {{"gid", "A"}, {"tsid", "attic-group"}});

    // In the context's order: a device named "Kitchen" that is another receiver, then the kitchen itself.
    systemContext()->setOutputDevices({
        outputDevice("Kitchen", "AA:BB:CC:DD:EE:99", txtBytes({"deviceid=AA:BB:CC:DD:EE:99"})),
        outputDevice("Kitchen (2)", "AA:BB:CC:DD:EE:10", txtBytes({"deviceid=AA:BB:CC:DD:EE:10"})),
        outputDevice("Den speaker", "den-id", txtBytes({"gid=G", "tsid=group-9"})),
        outputDevice("Hall speaker", "hall-id", txtBytes({"deviceid=aabbccddee30"})),
        outputDevice("Upstairs", "up-id", txtBytes({"deviceid=AA:BB:CC:DD:EE:40"})),
        outputDevice("Attic", "attic-id", txtBytes({"deviceid=AA:BB:CC:DD:EE:50"})),
    });
    struct Row {
        const char* name;
        std::shared_ptr<HDXDevice> device;
        const char* byIdentity;
        const char* matched;
    };
    const Row rows[] = {
        {"a later identity match over an earlier name match", kitchen, "Kitchen (2)", "Kitchen (2)"},
        {"the group's UID from its TXT record", grouped, "Den speaker", "Den speaker"},
        {"the MAC override against the TXT deviceid", byMac, "Hall speaker", "Hall speaker"},
        {"no identity: the name", untracked, "none", "Attic"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto identity = context()->outputDeviceForRLYDevice(*row.device);
        EXPECT_EQ(identity ? identity->name() : "none", row.byIdentity);
        auto matched = context()->deviceMatchForRLYDevice(*row.device);
        EXPECT_EQ(matched ? matched->name() : "none", row.matched);
    }

    // A device named by its group's name only is found by that name.
    systemContext()->setOutputDevices({outputDevice("Upstairs", "up-id", txtBytes({"deviceid=AA:BB:CC:DD:EE:40"}))});
    auto upstairs = networkDevice("Den 2", {{"gid", "Z"}, {"tsid", "other"}, {"gpn", "Upstairs"}});
    auto byGroupName = context()->deviceMatchForRLYDevice(*upstairs);
    EXPECT_EQ(byGroupName ? byGroupName->name() : "none", "Upstairs");

    // Without TXT records on either side, both UIDs come from the output device's ID.
    systemContext()->setOutputDevices({outputDevice("Bare", "bare-id")});
    EXPECT_TRUE(identityMatches(*context()->outputDevices().at(0), *networkDevice("Anything", {})));
}

TEST_F(OutputContextsTest, AReceiverWithoutAVirtualDeviceStillHasADeviceObject)
{
    systemContext()->setOutputDevices({
        outputDevice("Patio", "aabbccddee60", txtBytes({"deviceid=aabbccddee60"})),
        outputDevice("Group", "gg", txtBytes({"gid=G", "tsid=terrace"})),
    });
    struct Row {
        size_t index;
        std::string uid;
        const char* name;
    };
    const Row rows[] = {
        {0, std::string(RLYDeviceUIDPrefix) + "AA:BB:CC:DD:EE:60", "Patio"},
        {1, std::string(RLYDeviceUIDPrefix) + "terrace", "Group"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto output = context()->outputDevices().at(row.index);
        auto device = output->hdxDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->deviceUID(), row.uid);
        EXPECT_EQ(device->name(), row.name);
        EXPECT_FALSE(device->isConnected());
        // Asked again, the manager hands out the same object for that UID.
        EXPECT_EQ(output->hdxDevice(), device);
    }
}

} // namespace
