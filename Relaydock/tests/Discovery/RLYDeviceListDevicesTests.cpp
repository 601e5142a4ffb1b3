// RLYDeviceListDevicesTests: primary services, MAC and UID derivation, device reuse and the overrides of network devices.
#include "ReceiverTestWorld.h"

#include "RLYOverrideKeys.h"
#include "RLYServiceNames.h"

using namespace receivers_test;
using platform::foundation::Value;

namespace {

// Puts hand-made services straight into the browser's list, without a network, and asks the device
// list for their devices. Nothing is resolved, so a service has just the properties a test gives
// it.
class DevicesFromServices : public ::testing::Test {
protected:
    // No record at all and an empty record are different cases, which is why txt is optional. The
    // local flag is set to false here, and a test that needs a local service changes it
    // afterwards.
    RLYServicePtr service(const std::string& type, const std::string& name, std::optional<RLYTxtRecord> txt)
    {
        auto made = platform::network::NetService::create("local.", type, name);
        setRlyTxtRecord(*made, std::move(txt));
        setLocalServiceFlag(*made, false);
        return made;
    }
    // Replaces the whole list, so services listed before are gone from the browser while their
    // devices may live on.
    void list(std::vector<RLYServicePtr> services) { test.list->bonjourBrowser()->setServices(std::move(services)); }
    RLYDevicePtr device(const RLYServicePtr& service) { return test.list->device(service); }

    ReceiverTestWorld test;
};

// An override that is missing and one that is not text both give nullopt.
std::optional<std::string> stringOverride(const RLYDevicePtr& device, std::string_view key)
{
    auto value = device->overrideForKey(key);
    if (!value || !value->string())
        return std::nullopt;
    return *value->string();
}

} // namespace

TEST_F(DevicesFromServices, RAOPServiceTakesItsMacFromItsNameAndItsAirPlayTwinAsPrimary)
{
    // This record has no device id. The MAC address comes from the twelve digits before the "@",
    // in capitals and with a colon after each pair: "a1b2c3d4e5f6" becomes "A1:B2:C3:D4:E5:F6",
    // which is also the twin's device id.
    auto raop = service("_raop._tcp.", "a1b2c3d4e5f6@Kitchen", RLYTxtRecord{{"am", "AudioAccessory5,1"}});
    auto airplay = service("_airplay._tcp.", "Kitchen", RLYTxtRecord{{"deviceid", "A1:B2:C3:D4:E5:F6"}, {"am", "AudioAccessory5,1"}});
    list({raop, airplay});
    EXPECT_EQ(test.list->macAddress(raop), "A1:B2:C3:D4:E5:F6");
    EXPECT_EQ(test.list->primaryService(raop), airplay);
    // The primary found is remembered on the service itself.
    EXPECT_EQ(rlyPrimaryService(*raop), airplay);
    EXPECT_EQ(test.list->primaryService(airplay), airplay);
    EXPECT_TRUE(rlyIsOwnPrimary(*airplay));

    auto made = device(raop);
    ASSERT_TRUE(made);
    EXPECT_EQ(test.linesWith("Mapping " + raop->description() + " -> " + airplay->description()), 1u);
    EXPECT_EQ(made->deviceUID(), uidOf("A1:B2:C3:D4:E5:F6"));
    // Asking through either service leads to one device, and the map names the AirPlay service as
    // its source although the device was first asked for through the RAOP one.
    EXPECT_EQ(device(airplay), made);
    EXPECT_EQ(test.list->serviceDeviceMap().at(uidOf("A1:B2:C3:D4:E5:F6")).first, airplay);
    EXPECT_EQ(stringOverride(made, RLYServiceType), "_airplay._tcp.");
    EXPECT_EQ(stringOverride(made, RLYDefaultSymbolName), "homepodmini.fill");
    EXPECT_EQ(made->deviceIconName(), "homepodmini.fill");
    EXPECT_EQ(stringOverride(made, RLYServiceName), "Kitchen");
    // The service name override stays plain; the decoration goes into the display name only.
    EXPECT_EQ(made->displayName(), RLYDecoratedDeviceName("Kitchen"));
}

TEST_F(DevicesFromServices, InvalidMacAddressesGiveNoDeviceAndAreDerivedAgain)
{
    struct Row {
        const char* name;
        RLYServicePtr service;
        const char* logged;
    };
    // Ten digits make five pairs where an address needs six. Without a device id the address is
    // empty, which leaves the two blanks in the second message.
    const Row rows[] = {
        {"ten hex digits", service("_raop._tcp.", "a1b2c3d4e5@Kitchen", RLYTxtRecord{}), "Invalid mac address A1:B2:C3:D4:E5 for service "},
        {"no deviceid", service("_airplay._tcp.", "Den", RLYTxtRecord{{"model", "X"}}), "Invalid mac address  for service "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test.capture.clear();
        list({row.service});
        EXPECT_EQ(device(row.service), nullptr);
        // One call may log the message more than once, so the test relies on the number growing
        // and not on an exact count.
        const size_t first = test.linesWith(row.logged);
        EXPECT_GE(first, 1u);
        // Nothing was stored, so the next call derives, and logs, again.
        EXPECT_EQ(device(row.service), nullptr);
        EXPECT_GT(test.linesWith(row.logged), first);
        EXPECT_EQ(rlyStoredMacAddress(*row.service), std::nullopt);
    }
    // A service without any record is reported with a message of its own.
    auto bare = service("_airplay._tcp.", "Bare", std::nullopt);
    list({bare});
    EXPECT_EQ(device(bare), nullptr);
    EXPECT_EQ(test.linesWith("No txt record for service " + bare->description()), 1u);
}

TEST_F(DevicesFromServices, GroupMembersGetADeviceOnlyAsLeaderMainOrAlone)
{
    struct Row {
        const char* name;
        RLYTxtRecord txt;
        bool made;
    };
    // Only the first row is refused: its "igl" reads as 0 and its "pgmid" is not 0. A plus sign is
    // accepted, so "+1" reads as 1. " 1" and "1a" are not read as numbers and have the same result
    // as a missing "igl": the member gets a device. Each row has its own device id and group, so
    // none can reuse the device of another.
    const Row rows[] = {
        {"member, not main", {{"deviceid", "AA:00:00:00:00:01"}, {"psgid", "P1"}, {"igl", "0"}, {"pgmid", "1"}}, false},
        {"member, main", {{"deviceid", "AA:00:00:00:00:02"}, {"psgid", "P2"}, {"igl", "0"}, {"pgmid", "0"}}, true},
        {"member without igl", {{"deviceid", "AA:00:00:00:00:03"}, {"psgid", "P3"}, {"pgmid", "1"}}, true},
        {"leader written with a plus", {{"deviceid", "AA:00:00:00:00:04"}, {"psgid", "P4"}, {"igl", "+1"}, {"pgmid", "1"}}, true},
        {"igl with a blank is no leader", {{"deviceid", "AA:00:00:00:00:05"}, {"psgid", "P5"}, {"igl", " 1"}, {"pgmid", "1"}}, true},
        {"igl with a letter is no leader", {{"deviceid", "AA:00:00:00:00:06"}, {"psgid", "P6"}, {"igl", "1a"}, {"pgmid", "1"}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto made = service("_airplay._tcp.", row.name, row.txt);
        list({made});
        EXPECT_EQ(device(made) != nullptr, row.made);
    }
}

TEST_F(DevicesFromServices, OverridesAreWrittenWithLatencyAndCopyNumberAndANameChangeOnlyWhenApplied)
{
    auto first = service("_airplay._tcp.", "Kitchen (2)", RLYTxtRecord{{"deviceid", "AA:00:00:00:00:10"}, {"psgid", "P"}});
    list({first});
    auto made = device(first);
    ASSERT_TRUE(made);
    // The latency is the registered default of 2.0, and the index comes from the "(2)" that the
    // display name leaves out.
    EXPECT_EQ(made->overrideForKey(RLYDeviceLatency), Value(2.0));
    EXPECT_EQ(made->overrideForKey(RLYDeviceIndex), Value(int64_t(2)));
    EXPECT_EQ(made->displayName(), RLYDecoratedDeviceName("Kitchen"));
    // A marker: it stays at 0.5 as long as the overrides are not written again and returns to 2.0
    // when they are.
    made->setOverride(Value(0.5), RLYDeviceLatency);

    // The same receiver renamed, same group: its device keeps the old name.
    auto renamed = service("_airplay._tcp.", "Den", RLYTxtRecord{{"deviceid", "AA:00:00:00:00:10"}, {"psgid", "P"}});
    list({renamed});
    // The device id is unchanged, so the UID is too, and the existing device is found by it.
    EXPECT_EQ(device(renamed), made);
    EXPECT_EQ(made->displayName(), RLYDecoratedDeviceName("Kitchen"));
    EXPECT_EQ(made->overrideForKey(RLYDeviceLatency), Value(0.5));

    // Its group changes: the overrides are applied, the name follows once.
    auto regrouped = service("_airplay._tcp.", "Den", RLYTxtRecord{{"deviceid", "AA:00:00:00:00:10"}, {"psgid", "Q"}});
    list({regrouped});
    EXPECT_EQ(device(regrouped), made);
    EXPECT_EQ(made->displayName(), RLYDecoratedDeviceName("Den"));
    EXPECT_EQ(made->overrideForKey(RLYDeviceLatency), Value(2.0));
    // "Den" has no copy number, so the old index is removed rather than left at 2.
    EXPECT_FALSE(made->overrideForKey(RLYDeviceIndex));
    EXPECT_EQ(stringOverride(made, RLYServiceName), "Den");
    EXPECT_EQ(stringOverride(made, RLYDeviceID), "AA:00:00:00:00:10");
}

TEST_F(DevicesFromServices, GroupLeaderWithANewUIDFindsItsDeviceAgainByMac)
{
    // Without "gid" and "tsid" the UID is made from the MAC address.
    auto before = service("_airplay._tcp.", "Living Room", RLYTxtRecord{{"deviceid", "AA:00:00:00:00:20"}, {"igl", "1"}});
    list({before});
    test.list->updateDevices();
    ASSERT_EQ(test.list->availableDevices().size(), 1u);
    auto made = *test.list->availableDevices().begin();
    // The same receiver, but the UID now comes from "tsid", so a search by UID finds nothing. As
    // it leads its group, the device is found by its MAC address instead.
    auto after = service("_airplay._tcp.", "Living Room",
        RLYTxtRecord{{"deviceid", "AA:00:00:00:00:20"}, {"igl", "1"}, {"gid", "G"}, {"tsid", "T-1"}});
    list({after});
    EXPECT_EQ(device(after), made);
    EXPECT_EQ(made->deviceUID(), std::string(RLYDeviceUIDPrefix) + "T-1");
    // The entry moves to the new UID. If the old one stayed, one device would be listed under two
    // UIDs.
    EXPECT_FALSE(test.list->serviceDeviceMap().contains(uidOf("AA:00:00:00:00:20")));
    EXPECT_EQ(test.list->serviceDeviceMap().at(std::string(RLYDeviceUIDPrefix) + "T-1").second, made);
}

TEST_F(DevicesFromServices, LocalServicesGetADeviceOnlyOnAnAPNodeHost)
{
    auto own = service("_airplay._tcp.", "Own", RLYTxtRecord{{"deviceid", "AA:00:00:00:00:30"}});
    // The service has not been resolved and has no host name that could make it an AP node, so the
    // flag alone decides.
    setLocalServiceFlag(*own, true);
    list({own});
    EXPECT_EQ(device(own), nullptr);
}

TEST_F(DevicesFromServices, ServiceOfADeviceMatchesByObjectOrSharedDeviceIDButNeverTwoDevicesWithoutOne)
{
    auto kitchen = service("_airplay._tcp.", "Kitchen", RLYTxtRecord{{"deviceid", "AA:00:00:00:00:40"}});
    list({kitchen});
    auto made = device(kitchen);
    ASSERT_TRUE(made);
    EXPECT_EQ(test.list->service(made), kitchen);
    // Its UID differs from that of the mapped device; the shared device id is enough to lead to
    // the same service.
    auto twin = RLYCreateDevice("Twin", uidOf("twin"), false);
    twin->setOverride(Value("AA:00:00:00:00:40"), RLYDeviceID);
    EXPECT_EQ(test.list->service(twin), kitchen);

    // Neither this device nor the mapped one carries a device id.
    made->setOverride(std::nullopt, RLYDeviceID);
    auto stranger = RLYCreateDevice("Stranger", uidOf("stranger"), false);
    EXPECT_EQ(test.list->service(stranger), nullptr);
    EXPECT_EQ(test.list->probeEndpoint(stranger), std::nullopt);
    EXPECT_TRUE(test.list->bonjourAddresses(stranger).empty());
}

TEST_F(DevicesFromServices, GroupMainCarriesItsMembersAddressesAndSymbols)
{
    auto main = service("_airplay._tcp.", "Main", RLYTxtRecord{{"deviceid", "AA:00:00:00:00:50"}, {"psgid", "P"}, {"pgmid", "0"},
        {"am", "AudioAccessory5,1"}});
    auto member = service("_airplay._tcp.", "Member", RLYTxtRecord{{"deviceid", "AA:00:00:00:00:51"}, {"psgid", "P"}, {"pgmid", "1"},
        {"am", "AudioAccessory1,1"}});
    auto other = service("_airplay._tcp.", "Other", RLYTxtRecord{{"deviceid", "AA:00:00:00:00:52"}, {"psgid", "Q"}});
    list({main, member, other});
    // The main service is not among its own subdevices, and "Other" belongs to a different group.
    EXPECT_EQ(test.list->subdeviceServices(main), std::vector<RLYServicePtr>{member});
    EXPECT_TRUE(test.list->subdeviceServices(member).empty());
    // "homepodmini" from the main service and "homepod" from the member form the pair with a
    // combined symbol. "Other" names no model and gets the general one.
    EXPECT_EQ(test.list->symbolName(main), "homepod.and.homepod.mini.fill");
    EXPECT_EQ(test.list->symbolName(other), "airplay.audio");
}

TEST_F(DevicesFromServices, DevicesSharingADeviceIDShareOneProbeResult)
{
    // Two members of one stereo pair: one MAC address, two device UIDs.
    auto left = service("_airplay._tcp.", "Left", RLYTxtRecord{{"deviceid", "AA:00:00:00:00:60"}, {"gid", "G"}, {"tsid", "L"}});
    auto right = service("_airplay._tcp.", "Right", RLYTxtRecord{{"deviceid", "AA:00:00:00:00:60"}, {"gid", "G"}, {"tsid", "R"}});
    list({left, right});
    test.list->updateDevices();
    ASSERT_EQ(test.list->availableDevices().size(), 2u);
    auto leftDevice = device(left);
    auto rightDevice = device(right);
    ASSERT_NE(leftDevice, rightDevice);
    // The key depends on the shared device id, not on the UID.
    EXPECT_EQ(test.list->probeKey(*leftDevice), test.list->probeKey(*rightDevice));

    // Only the left device was probed, yet both become unavailable, since the failure is kept
    // under their common key.
    test.list->applyProbeResult(false, leftDevice);
    EXPECT_TRUE(test.list->availableDevices().empty());
    EXPECT_TRUE(test.list->hasFailedProbe(*rightDevice));
    // Success clears the failure for both, but only the device passed in returns to the available
    // ones at once.
    test.list->applyProbeResult(true, leftDevice);
    EXPECT_EQ(test.list->availableDevices(), RLYDeviceSet{leftDevice});
    EXPECT_FALSE(test.list->hasFailedProbe(*rightDevice));
    EXPECT_TRUE(RLYIsReachable(*rightDevice));   // A recent success of its key.
}
