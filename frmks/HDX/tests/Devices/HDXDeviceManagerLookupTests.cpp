// HDXDeviceManagerLookupTests: the device archive's framing, resolving archives to one object, and lookups across the archive.
#include "HDXDeviceManager.h"

#include "DeviceTestWorld.h"
#include "platform/Foundation/JSON.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace devices_test;
using platform::foundation::Dictionary;
using platform::foundation::JSON;
using platform::foundation::Value;

namespace {

// Covers the text form of a device, "HDXDevice:" followed by a JSON object, and the lookups that
// turn it or a reference, UID or identifier back into a device. The helpers build such text from a
// dictionary, and the tests pass it to deviceFromArchive on a running manager. The rule behind
// most checks is that one device side has one object: an archive resolves to the object already
// held, or creates a disconnected one that later lookups and a later connection reuse. Lookups by
// identifier find connected devices only, while UID and reference lookups also find unplugged
// ones.
std::string archiveText(const Dictionary& archive)
{
    return "HDXDevice:" + JSON::write(Value(archive)).value();
}

// Builds a complete archive by hand: version 1, two channels, a name and a reference. The
// reference is stored as a string that itself holds JSON, not as a nested object. The input flag
// picks the side that the archive stands for.
Dictionary travelArchive(const std::string& uid, bool input)
{
    return Dictionary {
        {Value("vn"), Value(1)},
        {Value("c"), Value(2)},
        {Value("n"), Value("Travel Speaker")},
        {Value("ref"),
            Value(HDXDeviceReference::initWithAttributes(Dictionary {{Value("uid"), Value(uid)}, {Value("i"), Value(input)}}).string())},
    };
}

} // namespace

// Every row goes to the same manager, and the first one already creates the device "Travel". The
// later rows with that UID must still be refused, so knowing the device does not excuse a faulty
// archive.
TEST(HDXDeviceManagerLookup, ArchiveFramingIsCheckedBeforeParsing)
{
    DeviceTestWorld test;
    const std::string valid = archiveText(travelArchive("Travel", false));
    struct Row {
        const char* name;
        std::string data;
        bool resolves;
    };
    // The prefix is ten characters long, hence substr(10) to cut it off. "HDXDevice:{}[]}" starts
    // with an opening brace and ends with a closing one, so looking at the ends alone would let it
    // through. The row without channels uses the UID "Nowhere", which no earlier row has created,
    // so no existing object can answer for it.
    const Row rows[] = {
        {"valid", valid, true},
        {"11 bytes of header", "HDXDevice:{", false},
        {"12 bytes: header and a closing brace", "HDXDevice:{}", false},
        {"a line break after the brace", valid + "\n", false},
        {"another prefix", "HDXDevica:" + valid.substr(10), false},
        {"no prefix", valid.substr(10), false},
        {"JSON that does not parse", "HDXDevice:{\"vn\":1,}", false},
        {"an array, not an object", "HDXDevice:{}[]}", false},
        {"version 2", archiveText([] { auto a = travelArchive("Travel", false); a.set(Value("vn"), Value(2)); return a; }()), false},
        {"a reference without a side",
            archiveText([] {
                auto a = travelArchive("Travel", false);
                // The side is the "i" key, left out here: a UID alone does not say whether the
                // input or the output is meant.
                a.set(Value("ref"), Value("{\"uid\":\"Travel\"}"));
                return a;
            }()),
            false},
        {"a role, not a device",
            archiveText([] {
                auto a = travelArchive("Travel", false);
                a.set(Value("ref"), Value(HDXDeviceReference::initWithVirtualDefaultOutputDevice().string()));
                return a;
            }()),
            false},
        {"a reference without a UID",
            archiveText([] {
                auto a = travelArchive("Travel", false);
                // A group identifier and a side are present, but without a UID they are not enough
                // for an archive.
                a.set(Value("ref"), Value("{\"gid\":\"AppleUSBAudioEngine:Focal Audio:Duo Interface::\",\"i\":false}"));
                return a;
            }()),
            false},
        {"no channels", archiveText([] { auto a = travelArchive("Nowhere", false); a.remove(Value("c")); return a; }()), false},
        {"empty", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(test.manager->deviceFromArchive(row.data) != nullptr, row.resolves);
    }
}

// Follows one object from archive to live device. It starts disconnected with the archived name,
// is found again by archive and by UID, and turns live when a device with that UID appears.
TEST(HDXDeviceManagerLookup, ArchiveOfAnUnseenDeviceResolvesToOneObjectThatBecomesLive)
{
    DeviceTestWorld test;
    DeliveryLog log;
    test.manager->addDeviceNotifier(nullptr, log.block());
    const std::string archive = archiveText(travelArchive("Travel", false));
    auto first = test.manager->deviceFromArchive(archive);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isConnected());
    EXPECT_EQ(first->name(), "Travel Speaker");
    // Resolving the same text twice must not create a second object.
    EXPECT_EQ(test.manager->deviceFromArchive(archive), first);
    std::string uid = "Travel";
    // The lookup takes a pointer to the UID, which is why the string has a variable of its own.
    EXPECT_EQ(test.manager->deviceWithDeviceUID(&uid, false), first);

    // Borrows the streams of the speakers, which gives the new device the output side the archive
    // asked for.
    platform::coreaudio::DeviceDescription travel = describedDevice("Speakers");
    travel.uid = "Travel";
    travel.name = "Travel Speaker";
    AudioObjectID id = test.hal->addDevice(travel);
    test.world.runUntilIdle();
    EXPECT_TRUE(first->isConnected());
    EXPECT_EQ(test.manager->deviceWithDeviceID(id, false), first);
    auto deliveries = log.deliveries();
    // The notifier must report the object as connected, not merely as updated, although the
    // manager already knew it.
    EXPECT_TRUE(std::any_of(deliveries.begin(), deliveries.end(), [&](const Delivery& d) { return d.connected.contains(first); }));
}

// Archiving a connected device and resolving the result must lead back to the very same object,
// for an output, an input and a USB device.
TEST(HDXDeviceManagerLookup, ArchiveOfAHeldDeviceResolvesToTheHeldObject)
{
    DeviceTestWorld test;
    for (const char* uid : {"Speakers", "Mic", kUSBUID}) {
        SCOPED_TRACE(uid);
        auto device = test.device(uid, std::string(uid) == "Mic");
        std::optional<std::string> archive = test.manager->archiveForDevice(device);
        ASSERT_TRUE(archive);
        // Pins the order of the keys at the start of the text, not just their presence.
        EXPECT_TRUE(archive->starts_with("HDXDevice:{\"vn\":1,\"c\":"));
        EXPECT_EQ(test.manager->deviceFromArchive(*archive), device);
    }
    EXPECT_EQ(test.manager->archiveForDevice(nullptr), std::nullopt);
}

// The microphone has no output, yet an archive may ask for one. The manager keeps such an object
// in the inactive slot of the record that the real input belongs to.
TEST(HDXDeviceManagerLookup, ArchiveOfAMissingSideBecomesTheInactiveObjectOfThatSide)
{
    DeviceTestWorld test;
    auto output = test.manager->deviceFromArchive(archiveText(travelArchive("Mic", false)));
    ASSERT_TRUE(output);
    EXPECT_FALSE(output->isConnected());
    // The records are copied into a local, so begin and end belong to the same container and the
    // iterator stays valid for the checks below.
    auto records = test.manager->_records();
    auto mic = std::find_if(records.begin(), records.end(), [&](const HDXDeviceRecord& r) { return r.deviceID == test.id("Mic"); });
    ASSERT_NE(mic, records.end());
    EXPECT_EQ(mic->inactiveOutput, output);
    // The active slot stays empty, which is why the identifier lookup below finds no output.
    EXPECT_EQ(mic->output, nullptr);
    EXPECT_EQ(test.manager->deviceWithDeviceID(test.id("Mic"), false), nullptr);
    // The microphone's live input is not offered as the counterpart of an inactive output.
    EXPECT_EQ(test.manager->counterpartForDevice(output), nullptr);
    EXPECT_EQ(test.manager->deviceFromArchive(archiveText(travelArchive("Mic", false))), output);
}

// A generic reference can stand for any unit of a model. An archive made with one unit must
// therefore resolve to the unit that is plugged in now, even though the serial numbers differ.
TEST(HDXDeviceManagerLookup, ArchiveOfAnotherUnitOfAModelResolvesToTheConnectedUnit)
{
    DeviceTestWorld test;
    auto output = test.device(kUSBUID, false);
    ASSERT_TRUE(output->reference().isGeneric());
    // The same model with another serial number.
    Dictionary attributes = output->reference().attrs();
    // Only the UID is replaced; the remaining attributes are the connected unit's own and have to
    // carry the match.
    attributes.set(Value("uid"), Value("AppleUSBAudioEngine:Focal Audio:Duo Interface:99990000:1,2"));
    Dictionary archive = output->archive();
    archive.set(Value("ref"), Value(HDXDeviceReference::initWithAttributes(attributes).string()));
    EXPECT_EQ(test.manager->deviceFromArchive(archiveText(archive)), output);
    EXPECT_EQ(test.manager->deviceWithReference(HDXDeviceReference::initWithAttributes(attributes)), output);
}

// Unplugging ends the identifier's validity but not the object's: UID and reference, the latter
// also in its string form, still lead to it.
TEST(HDXDeviceManagerLookup, UnpluggedDeviceIsFoundByUIDAndReferenceButNotByIdentifier)
{
    DeviceTestWorld test;
    auto speakers = test.device("Speakers", false);
    // The identifier and the reference are taken while the device is connected, since they are
    // needed after its removal.
    AudioObjectID id = test.id("Speakers");
    HDXDeviceReference reference = speakers->reference();
    test.hal->removeDevice(id);
    test.world.runUntilIdle();
    EXPECT_EQ(test.device("Speakers", false), speakers);
    EXPECT_EQ(test.manager->deviceWithReference(reference), speakers);
    EXPECT_EQ(test.manager->deviceWithReference(reference.string()), speakers);
    EXPECT_EQ(test.manager->deviceWithDeviceID(id, false), nullptr);
    // The side must match too: the speakers are known as an output, so asking for their input
    // finds nothing, and neither does a reference with no side.
    EXPECT_EQ(test.device("Speakers", true), nullptr);
    EXPECT_EQ(test.manager->deviceWithReference(reference.deviceReferenceWithInput(std::nullopt)), nullptr);
    // A reference to a role names no device of its own, so it resolves to whichever device holds
    // the role at that moment.
    EXPECT_EQ(test.manager->resolveDeviceWithReference(HDXDeviceReference::initWithVirtualDefaultOutputDevice()),
        test.manager->defaultOutputDevice());
}
