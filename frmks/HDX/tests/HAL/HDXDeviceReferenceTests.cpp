// HDXDeviceReferenceTests: canonical texts, parsing, the equality matrix, generic UIDs on both system versions, matching.
#include "HDXDeviceDirectory.h"
#include "HDXDeviceReference.h"
#include "platform/CoreAudio/AudioWorldDescription.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/System/IOKitRegistry.h"
#include "platform/System/OperatingSystemVersion.h"

#include <gtest/gtest.h>

using namespace platform::coreaudio;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::iokit::IOKitRegistry;
using platform::iokit::IOKitServiceDescription;
using platform::system::OperatingSystemVersion;

namespace {

// The references read devices through the current HAL, so one has to be installed before a test
// builds a reference from a device ID.
struct InstalledHAL {
    // The assignment goes through the member, because the parameter of the same name is already
    // empty here.
    explicit InstalledHAL(std::shared_ptr<HAL> hal) : hal(std::move(hal)) { HAL::setCurrent(this->hal); }
    ~InstalledHAL() { HAL::setCurrent(nullptr); }
    std::shared_ptr<HAL> hal;
};

// Overrides the system version for a scope. Clearing the override at the end keeps a pretended
// version from reaching the next test.
struct SystemVersion {
    explicit SystemVersion(int major) { OperatingSystemVersion::setCurrent(OperatingSystemVersion {major, 0, 0}); }
    ~SystemVersion() { OperatingSystemVersion::setCurrent(std::nullopt); }
};

// Installs a directory for a scope. The destructor removes it entirely, which the matching test
// relies on when it checks the answer with no directory.
struct InstalledDirectory {
    explicit InstalledDirectory(HDXDeviceDirectory directory)
    {
        HDXDeviceDirectory::install(std::make_shared<const HDXDeviceDirectory>(std::move(directory)));
    }
    ~InstalledDirectory() { HDXDeviceDirectory::install(nullptr); }
};

// This is the code that appears in the references as "usb ", where the trailing space is part of
// the value.
constexpr UInt32 kUSB = 0x75736220;
constexpr UInt32 kDisplayPort = 0x64707274;

// Describes one side with a single interleaved stream of 32-bit samples, so 4 channels give 16
// bytes per frame.
DeviceSideDescription side(UInt32 channels)
{
    DeviceSideDescription description;
    StreamDescription stream;
    stream.format = {48000, kAudioFormatLinearPCM, 9, 4 * channels, 1, 4 * channels, channels, 32, 0};
    description.streams.push_back(stream);
    return description;
}

// A channel count of 0 leaves that side out altogether, which is how the tests get a device
// without inputs or outputs.
DeviceDescription device(std::string uid, UInt32 transport, UInt32 inputChannels, UInt32 outputChannels)
{
    DeviceDescription description;
    description.uid = std::move(uid);
    // The name, manufacturer and model are the same for every device built here, and they recur
    // word for word in the expected text of the USB output row.
    description.name = "Duo Interface";
    description.manufacturer = "Focal Audio";
    description.modelUID = "Duo Interface:1235:8211";
    description.transportType = transport;
    if (inputChannels)
        description.input = side(inputChannels);
    if (outputChannels)
        description.output = side(outputChannels);
    return description;
}

// For texts that are expected to parse. A failure is recorded and an empty reference returned, so
// the caller can finish its row. Texts that should be refused go to initWithString directly.
HDXDeviceReference parsed(std::string_view text)
{
    auto reference = HDXDeviceReference::initWithString(text);
    EXPECT_TRUE(reference) << text;
    return reference ? *reference : HDXDeviceReference::initWithAttributes({});
}

// Distinct device objects for the directory, compared by identity only and never dereferenced.
std::shared_ptr<HDXDevice> fakeDevice(int index)
{
    // One address per device, so the index must stay between 0 and 7.
    static char slots[8];
    static const auto owner = std::make_shared<int>(0);
    // The pointer shares ownership of an unrelated static integer while pointing into the slots.
    // Letting go of a device therefore deletes nothing, and two calls with the same index compare
    // equal.
    return std::shared_ptr<HDXDevice>(owner, reinterpret_cast<HDXDevice*>(&slots[index]));
}

} // namespace

TEST(HDXDeviceReference, CanonicalTextsHaveSortedKeysAndNoSpaces)
{
    struct Row {
        const char* name;
        HDXDeviceReference reference;
        const char* text;
        bool isVirtual;
        bool isDefault;
    };
    // A reference is virtual when it names a role instead of a device. The row with shuffled keys
    // has a type, yet its UID makes it concrete, so both flags are false. The sound effects device
    // is virtual but does not count as a default.
    const Row rows[] = {
        {"default input", HDXDeviceReference::initWithVirtualDefaultInputDevice(), R"({"dt":"d","i":true})", true, true},
        {"default output", HDXDeviceReference::initWithVirtualDefaultOutputDevice(), R"({"dt":"d","i":false})", true, true},
        {"sound effects", HDXDeviceReference::initWithVirtualSoundEffectsDevice(), R"({"dt":"e","i":false})", true, false},
        {"keys given out of order",
            HDXDeviceReference::initWithAttributes({{"uid", "X"}, {"t", "usb "}, {"od", true}, {"n", "N"}, {"mk", false},
                {"md", "M"}, {"m", "V"}, {"i", true}, {"gid", "G"}, {"dt", "d"}}),
            R"({"dt":"d","gid":"G","i":true,"m":"V","md":"M","mk":false,"n":"N","od":true,"t":"usb ","uid":"X"})", false, false},
        {"a slash is escaped", HDXDeviceReference::initWithAttributes({{"uid", "a/b"}}), R"({"uid":"a\/b"})", false, false},
        {"a whole device", HDXDeviceReference::initWithAttributes({{"uid", "BuiltInSpeakerDevice"}}),
            R"({"uid":"BuiltInSpeakerDevice"})", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.reference.string(), row.text);
        // The length is that of the canonical text with its escapes, so the backslash in front of
        // the slash counts.
        EXPECT_EQ(row.reference.length(), std::string_view(row.text).size());
        EXPECT_EQ(row.reference.isVirtual(), row.isVirtual);
        EXPECT_EQ(row.reference.isDefault(), row.isDefault);
    }
}

TEST(HDXDeviceReference, StoredTextsAreCheckedThenParsedAndKeptAsGiven)
{
    struct Row {
        const char* name;
        const char* text;
        // The first flag is for the quick check on the container, the second for actual parsing. A
        // text can pass the first and fail the second.
        bool validContainer;
        bool parses;
    };
    // Braces at both ends satisfy the container check, so {x} passes it and fails to parse. A
    // single leading space fails both, although spaces between the tokens do no harm.
    const Row rows[] = {
        {"canonical", R"({"dt":"d","i":true})", true, true},
        {"spaces between tokens", R"({ "i" : true , "dt" : "d" })", true, true},
        {"leading space", R"( {"dt":"d","i":true})", false, false},
        {"empty", "", false, false},
        {"one brace", "{", false, false},
        {"braces around nonsense", "{x}", true, false},
        {"empty object", "{}", true, true},
        {"not an object", R"(["a"])", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Value text(row.text);
        EXPECT_EQ(HDXDeviceReference::isDeviceReferenceValid(&text), row.validContainer);
        auto reference = HDXDeviceReference::initWithString(row.text);
        ASSERT_EQ(reference.has_value(), row.parses);
        if (reference) {
            // The text is kept as stored and not rewritten in canonical form, so equal references
            // can return different strings.
            EXPECT_EQ(reference->string(), row.text);
        }
    }
    // The check takes whatever a store hands over, so null and a value that is not a string are
    // refused rather than assumed away.
    EXPECT_FALSE(HDXDeviceReference::isDeviceReferenceValid(nullptr));
    Value number(5);
    EXPECT_FALSE(HDXDeviceReference::isDeviceReferenceValid(&number));
    // Spacing and key order differ from the canonical text here, so equality has to go by the
    // parsed attributes.
    EXPECT_EQ(parsed(R"({ "i" : true , "dt" : "d" })"), HDXDeviceReference::initWithVirtualDefaultInputDevice());
}

TEST(HDXDeviceReference, ArraysAreValidWhenEveryElementIs)
{
    struct Row {
        const char* name;
        std::optional<Value> value;
        bool valid;
    };
    // An empty array passes because no element in it is invalid, while a missing value is not an
    // array and fails. One bad element spoils the whole array, whether it is malformed text or not
    // text at all.
    const Row rows[] = {
        {"nothing", std::nullopt, false},
        {"not an array", Value("{}"), false},
        {"empty array", Value(Array {}), true},
        {"all valid", Value(Array {"{}", R"({"uid":"A"})"}), true},
        {"one invalid", Value(Array {"{}", " {}"}), false},
        {"one not a string", Value(Array {"{}", 1}), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HDXDeviceReference::areDeviceReferencesValid(row.value ? &*row.value : nullptr), row.valid);
    }
}

TEST(HDXDeviceReference, EqualityMatrixAndHashAgreement)
{
    struct Row {
        const char* name;
        const char* a;
        const char* b;
        // Plain equality asks whether two references name the same device and side. Generic
        // equality asks whether they describe the same kind of device, so either can hold without
        // the other.
        bool equal;
        bool genericallyEqual;
    };
    // Carries the full set of generic attributes and serves as the left side of several rows
    // below, each of which varies one thing on the right.
    const char* genericA = R"({"gid":"G:","i":false,"m":"V","md":"M","n":"N","t":"usb ","uid":"G:1"})";
    // Two references without a UID and without a side are unequal, while a side alone is enough
    // for a virtual pair. When just one is generic, UID and side decide. When both are, the
    // manufacturer counts too, so V against W differs despite the same UID. G:1 against G:2 is
    // generically equal but not equal. Generic equality also needs a transport on both sides,
    // which is why the row without transports is equal but not generically so.
    const Row rows[] = {
        {"same virtual text", R"({"dt":"d","i":true})", R"({"i":true,"dt":"d"})", true, false},
        {"virtual sides differ", R"({"dt":"d","i":true})", R"({"dt":"d","i":false})", false, false},
        {"virtual types differ", R"({"dt":"d","i":false})", R"({"dt":"e","i":false})", false, false},
        {"virtual without type on one side", R"({"i":false})", R"({"dt":"d","i":false})", false, false},
        {"virtual without types", R"({"i":false})", R"({"i":false})", true, false},
        {"virtual against concrete", R"({"dt":"d","i":false})", R"({"i":false,"uid":"A"})", false, false},
        {"same UID and side", R"({"i":true,"uid":"A"})", R"({"uid":"A","i":true})", true, false},
        {"side on one only", R"({"i":true,"uid":"A"})", R"({"uid":"A"})", false, false},
        {"UIDs differ", R"({"uid":"A"})", R"({"uid":"B"})", false, false},
        {"no UIDs and no sides", "{}", "{}", false, false},
        {"only one generic", genericA, R"({"i":false,"uid":"G:1"})", true, false},
        {"both generic and alike", genericA, R"({"uid":"G:1","t":"usb ","n":"N","md":"M","m":"V","i":false,"gid":"G:"})", true, true},
        {"generic, manufacturers differ", genericA, R"({"gid":"G:","i":false,"m":"W","md":"M","n":"N","t":"usb ","uid":"G:1"})",
            false, false},
        {"generic, UIDs differ", genericA, R"({"gid":"G:","i":false,"m":"V","md":"M","n":"N","t":"usb ","uid":"G:2"})", false,
            true},
        {"generic, transports differ", genericA,
            R"({"gid":"G:","i":false,"m":"V","md":"M","n":"N","t":"dprt","uid":"G:2"})", false, false},
        {"generic without transports", R"({"gid":"","i":"","uid":"A"})", R"({"gid":"","i":"","uid":"A"})", true, false},
        {"generic, transport on one only", R"({"gid":"G:","t":"usb ","uid":"A"})", R"({"gid":"G:","uid":"A"})", false, false},
        {"on demand and masked take no part", R"({"i":true,"od":true,"uid":"A"})", R"({"i":true,"mk":true,"uid":"A"})", true,
            false},
        {"a true side equals 1", R"({"i":true,"uid":"A"})", R"({"i":1,"uid":"A"})", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HDXDeviceReference a = parsed(row.a);
        HDXDeviceReference b = parsed(row.b);
        EXPECT_EQ(a.isEqual(b), row.equal);
        // Equality has to hold in both directions, which matters most for the rows where one side
        // lacks an attribute.
        EXPECT_EQ(b.isEqual(a), row.equal);
        EXPECT_EQ(a.isEqual(std::string_view(row.b)), row.equal);
        EXPECT_EQ(a.isGenericallyEqual(b), row.genericallyEqual);
        // Equal references must hash alike, including the pair where the side is true in one and 1
        // in the other. Unequal ones may collide, so nothing is checked for them.
        if (row.equal) {
            EXPECT_EQ(a.hash(), b.hash());
        }
    }
    HDXDeviceReference empty = parsed("{}");
    // Two separate empty references are unequal, as the matrix shows, yet one must still equal
    // itself.
    EXPECT_TRUE(empty.isEqual(empty)) << "the same object";
    // Text that does not parse compares as unequal instead of failing.
    EXPECT_FALSE(empty.isEqual(std::string_view("{x}")));
    // The cast picks the overload that takes a value, where null is simply unequal.
    EXPECT_FALSE(empty.isEqual(static_cast<const Value*>(nullptr)));
}

TEST(HDXDeviceReference, DerivedPropertiesAndSideReplacement)
{
    HDXDeviceReference reference = parsed(R"({"gid":"G:","i":true,"od":true,"t":"usb ","uid":"G:1"})");
    EXPECT_EQ(reference.deviceUID(), "G:1");
    EXPECT_EQ(reference.genericUID(), "G:");
    EXPECT_EQ(reference.input(), Value(true));
    EXPECT_TRUE(reference.isOnDemand());
    EXPECT_TRUE(reference.isGeneric());
    // A concrete reference has no type, and its absence is reported as an empty optional.
    EXPECT_FALSE(reference.type());

    // Only the side changes and the other attributes are carried over. Passing no side removes the
    // key rather than writing a null, which turns the reference into one for the whole device.
    EXPECT_EQ(reference.deviceReferenceWithInput(false).string(), R"({"gid":"G:","i":false,"od":true,"t":"usb ","uid":"G:1"})");
    EXPECT_EQ(reference.deviceReferenceWithInput(std::nullopt).string(), R"({"gid":"G:","od":true,"t":"usb ","uid":"G:1"})");
    EXPECT_FALSE(parsed(R"({"uid":"A"})").isOnDemand());
}

TEST(HDXDeviceReference, StoredUSBGenericUIDsAreCutBackToTheirLastDoubleColon)
{
    struct Row {
        const char* name;
        const char* text;
        const char* generic;
    };
    // With a USB transport and the engine prefix, what follows the last double colon is dropped,
    // so AppleUSBAudioEngine:V:P::1,2 becomes AppleUSBAudioEngine:V:P::. A UID with a serial has
    // no double colon and stays whole. If either condition is missing, the text is left alone even
    // when it contains one.
    const Row rows[] = {
        {"serial kept, last part present", R"({"gid":"AppleUSBAudioEngine:V:P::1,2","t":"usb ","uid":"u"})",
            "AppleUSBAudioEngine:V:P::"},
        {"already generic", R"({"gid":"AppleUSBAudioEngine:V:P:S:","t":"usb ","uid":"u"})", "AppleUSBAudioEngine:V:P:S:"},
        {"ends with a double colon", R"({"gid":"AppleUSBAudioEngine:V:P::","t":"usb ","uid":"u"})", "AppleUSBAudioEngine:V:P::"},
        {"not a USB transport", R"({"gid":"AppleUSBAudioEngine:V:P::1","t":"dprt","uid":"u"})", "AppleUSBAudioEngine:V:P::1"},
        {"not an engine UID", R"({"gid":"Other::1","t":"usb ","uid":"u"})", "Other::1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HDXDeviceReference reference = parsed(row.text);
        EXPECT_EQ(reference.genericUID(), row.generic);
        // The cut applies to the value handed out, while the stored text stays untouched.
        EXPECT_EQ(reference.string(), row.text);
    }
}

TEST(HDXDeviceReference, GenericUIDsFollowTheRegistryAndTheSystemVersion)
{
    using Services = std::vector<IOKitServiceDescription>;
    // Five parts separated by colons: the prefix, the maker, the product, a serial or location,
    // and the interfaces. The generic form drops the last part, and the fourth as well when it
    // does not match a serial.
    const std::string engine = "AppleUSBAudioEngine:Focal Audio:Duo Interface:14200000:1,2";
    // A host with serial and location, a device under it, and the engine under that.
    const Services full = {
        {"IOUSBHostDevice", {}, {{"USB Serial Number", std::string("14200000")}, {"locationID", int64_t(0x14200000)}}, 0},
        {"AppleUSBDevice", {}, {{"locationID", int64_t(0x14200000)}}, 0x1000},
        {"AppleUSBAudioEngine", {}, {{"IOAudioEngineGlobalUniqueID", engine}}, 0x1001},
    };
    // The location 0x14200000 reads as 14200000 in hexadecimal, the same text as the fourth part
    // of the engine UID. There is no engine service here, which the older system's search needs.
    const Services locationOnly = {{"IOUSBHostDevice", {}, {{"locationID", int64_t(0x14200000)}}, 0}};
    // The parent 0x1000 is the first service added, here the host, so the order of the entries
    // matters.
    const Services engineWithOtherSerial = {
        {"IOUSBHostDevice", {}, {{"USB Serial Number", std::string("99")}}, 0},
        {"AppleUSBAudioEngine", {}, {{"IOAudioEngineGlobalUniqueID", engine}}, 0x1000},
    };
    // The number has the same hexadecimal digits as the UID's fourth part, but a serial counts
    // only when it is text.
    const Services numericSerial = {
        {"IOUSBHostDevice", {}, {{"USB Serial Number", int64_t(0x14200000)}}, 0},
        {"AppleUSBAudioEngine", {}, {{"IOAudioEngineGlobalUniqueID", engine}}, 0x1000},
    };
    // For UIDs outside the engine form, a location is looked for as eight hexadecimal digits
    // within the text. Zero and a location stored as text give nothing to look for; 0x1420 needs
    // padding to reach eight characters, and 0xABCDEF01 tests the letter case.
    const Services locations = {
        {"AppleUSBDevice", {}, {{"locationID", int64_t(0)}}, 0},
        {"AppleUSBDevice", {}, {{"locationID", std::string("14200000")}}, 0},
        {"AppleUSBDevice", {}, {{"locationID", int64_t(0x1420)}}, 0},
        {"AppleUSBDevice", {}, {{"locationID", int64_t(0xABCDEF01)}}, 0},
    };
    struct Row {
        const char* name;
        // The value 26 selects the newer lookup through the host device, and 15 the older one that
        // climbs from the engine service.
        int major;
        Services services;
        std::string uid;
        UInt32 transport;
        std::optional<std::string> generic;
    };
    // A matching serial is kept and gives a UID ending in 14200000:, while a matching location is
    // removed and leaves a double colon. With the serial 99 the new system finds nothing, but the
    // old one still falls back to the double colon. In "Mic:    1420:x" the padded location is cut
    // away with all that follows, leaving "Mic:". Digits starting at index 1 come too early, and
    // at index 3 they are accepted. Display port UIDs need no registry: their three middle parts
    // are emptied, provided the last begins with a brace.
    const Row rows[] = {
        {"new system, host serial", 26, full, engine, kUSB, "AppleUSBAudioEngine:Focal Audio:Duo Interface:14200000:"},
        {"new system, host location", 26, locationOnly, engine, kUSB, "AppleUSBAudioEngine:Focal Audio:Duo Interface::"},
        {"new system, no host", 26, engineWithOtherSerial, engine, kUSB, std::nullopt},
        {"new system, too few parts", 26, full, "AppleUSBAudioEngine:A:14200000:1", kUSB, std::nullopt},
        {"old system, serial up the chain", 15, full, engine, kUSB, "AppleUSBAudioEngine:Focal Audio:Duo Interface:14200000:"},
        {"old system, other serial", 15, engineWithOtherSerial, engine, kUSB, "AppleUSBAudioEngine:Focal Audio:Duo Interface::"},
        {"old system, serial not a string", 15, numericSerial, engine, kUSB, "AppleUSBAudioEngine:Focal Audio:Duo Interface::"},
        {"old system, no engine service", 15, locationOnly, engine, kUSB, std::nullopt},
        {"a location given as text is skipped", 26, locations, "MyMic:14200000:1", kUSB, std::nullopt},
        {"space-padded location", 15, locations, "Mic:    1420:x", kUSB, "Mic:"},
        {"lower-case location", 15, locations, "dev-abcdef01-3", kUSB, "dev-"},
        {"location after a hex digit", 15, locations, "AB00001420", kUSB, std::nullopt},
        {"location too early", 15, locations, "x00001420", kUSB, std::nullopt},
        {"zero-padded location", 15, locations, "id=00001420", kUSB, "id="},
        {"display port", 26, {}, "AppleGFXHDAEngineOutputDP:1:2:3:{ab}", kDisplayPort, "AppleGFXHDAEngineOutputDP::::{ab}"},
        {"display port, three parts", 26, {}, "AppleGFXHDAEngineOutputDP:1:{ab}", kDisplayPort, std::nullopt},
        {"display port, no brace", 26, {}, "AppleGFXHDAEngineOutputDP:1:2:3:4", kDisplayPort, std::nullopt},
        {"built in", 26, full, engine, kAudioDeviceTransportTypeBuiltIn, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SystemVersion version(row.major);
        auto registry = IOKitRegistry::create();
        for (const IOKitServiceDescription& service : row.services)
            registry->add(service);
        // The shared registry is process-wide. Each row replaces it, and it is cleared after the
        // loop so that no later test finds these services.
        IOKitRegistry::setShared(registry);
        EXPECT_EQ(HDXDeviceReference::genericUIDForDeviceUID(row.uid, row.transport), row.generic);
    }
    IOKitRegistry::setShared(nullptr);
}

TEST(HDXDeviceReference, LiveDevicesGiveTheirSideAndGenericAttributes)
{
    struct Row {
        const char* name;
        DeviceDescription device;
        // No value asks for the whole device, so the reference gets no side.
        std::optional<bool> input;
        // No text means that no reference may be made at all.
        std::optional<std::string> text;
    };
    // The generic attributes come as a set: SomeUSB has no generic UID, so its maker, model, name
    // and transport are left out too. A side without channels gives no reference. Nor do the two
    // internal UIDs, although those devices have channels on the side that was asked for.
    const Row rows[] = {
        {"USB output with generic attributes", device("AppleUSBAudioEngine:Focal Audio:Duo Interface:14200000:1,2", kUSB, 2, 4),
            false,
            R"({"gid":"AppleUSBAudioEngine:Focal Audio:Duo Interface:14200000:","i":false,"m":"Focal Audio","md":"Duo Interface:1235:8211","n":"Duo Interface","t":"usb ","uid":"AppleUSBAudioEngine:Focal Audio:Duo Interface:14200000:1,2"})"},
        {"USB without a generic form", device("SomeUSB", kUSB, 2, 0), true, R"({"i":true,"uid":"SomeUSB"})"},
        {"built in, whole device", device("BuiltIn", kAudioDeviceTransportTypeBuiltIn, 2, 2), std::nullopt, R"({"uid":"BuiltIn"})"},
        {"side without channels", device("BuiltIn", kAudioDeviceTransportTypeBuiltIn, 0, 2), true, std::nullopt},
        {"internal UID", device("HDX:tap", kAudioDeviceTransportTypeBuiltIn, 2, 2), false, std::nullopt},
        {"routing driver UID", device("com.velmora.ORB:IOAudioClock:44100", kAudioDeviceTransportTypeBuiltIn, 2, 2), false,
            std::nullopt},
    };
    // Both lookups must arrive at the same text, so that a reference stored on one system version
    // still fits on the other.
    for (int major : {15, 26}) {
        SystemVersion version(major);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " on " + std::to_string(major));
            InstalledHAL installed(HAL::create());
            // The services go into the registry that belongs to this HAL, not the shared one that
            // the generic UID test replaces.
            installed.hal->registry()->add(
                {"IOUSBHostDevice", {}, {{"USB Serial Number", std::string("14200000")}, {"locationID", int64_t(0x14200000)}}, 0});
            installed.hal->registry()->add({"AppleUSBAudioEngine", {},
                {{"IOAudioEngineGlobalUniqueID", std::string("AppleUSBAudioEngine:Focal Audio:Duo Interface:14200000:1,2")}},
                0x1000});
            AudioObjectID id = installed.hal->addDevice(row.device);
            auto reference = HDXDeviceReference::initWithDeviceID(id, row.input);
            // Stops the test on a mismatch, because the comparison below reads the expected text
            // without asking whether there is one.
            ASSERT_EQ(reference.has_value(), row.text.has_value());
            if (reference) {
                EXPECT_EQ(reference->string(), *row.text);
            }
        }
    }
}

TEST(HDXDeviceReference, StereoMixdownUnknownUIDsAndTheDefaultWorld)
{
    InstalledHAL installed(HAL::create());
    // The mixdown device is known without being in the HAL, which is empty at this point. It
    // exists for output only, so asking for its input gives nothing.
    EXPECT_FALSE(HDXDeviceReference::initWithDeviceID(HDXStereoMixdownDeviceID, true));
    EXPECT_EQ(HDXDeviceReference::initWithDeviceID(HDXStereoMixdownDeviceID, false)->string(),
        R"({"i":false,"uid":"HDXStereoMixdownDevice"})");
    EXPECT_EQ(HDXDeviceReference::initWithDeviceID(HDXStereoMixdownDeviceID, std::nullopt)->string(),
        R"({"uid":"HDXStereoMixdownDevice"})");
    EXPECT_FALSE(HDXDeviceReference::initWithDeviceID(0x4242, false)) << "no such device";
    // A UID is enough to build a reference even when no device carries it, so a choice can be kept
    // while the device is unplugged. An unknown device ID leads to no UID and therefore to no
    // reference.
    EXPECT_EQ(HDXDeviceReference::initWithDeviceUID("Gone", true)->string(), R"({"i":true,"uid":"Gone"})");

    // Both system versions find the same generic UID in the shipped world.
    auto world = HAL::createFromFile(HAL::defaultWorldPath());
    ASSERT_TRUE(world);
    // Takes over as the current HAL from the empty one, which stays alive but is no longer
    // consulted.
    InstalledHAL defaultWorld(*world);
    for (int major : {15, 26}) {
        SCOPED_TRACE(major);
        SystemVersion version(major);
        auto reference = HDXDeviceReference::initWithDeviceUID("AppleUSBAudioEngine:Focal Audio:Duo Interface:14200000:1,2", true);
        ASSERT_TRUE(reference);
        EXPECT_EQ(reference->genericUID(), "AppleUSBAudioEngine:Focal Audio:Duo Interface:14200000:");
    }
}

TEST(HDXDeviceReference, MatchesDevicesThroughTheDirectory)
{
    auto input = fakeDevice(0);
    auto output = fakeDevice(1);
    auto effects = fakeDevice(2);
    auto named = fakeDevice(3);
    HDXDeviceDirectory directory;
    // The side is decided by address, because these devices have no contents that could be asked.
    // The callbacks hold their own shared pointers, so copies of the directory stay usable.
    directory.isInput = [input](const HDXDevice& device) { return &device == input.get(); };
    directory.defaultDevice = [=](HDXDefaultDeviceRole role) {
        switch (role) {
        case HDXDefaultDeviceRole::Input: return input;
        case HDXDefaultDeviceRole::Output: return output;
        case HDXDefaultDeviceRole::SoundEffects: return effects;
        }
        // Reached only for a role outside the three above, and it answers with no device.
        return std::shared_ptr<HDXDevice>();
    };
    directory.deviceWithReference = [=](const HDXDeviceReference& reference) {
        return reference.deviceUID() == "Named" ? named : nullptr;
    };

    struct Row {
        const char* name;
        const char* reference;
        std::shared_ptr<HDXDevice> device;
        bool matches;
    };
    // A reference without a side matches nothing, even when its UID would find the device. For a
    // virtual one the side must agree first, then the type picks the default or the effects
    // device. Without a type the side alone decides, so any output matches. A concrete reference
    // matches when the directory returns the very same device object for it.
    const Row rows[] = {
        {"no device", R"({"dt":"d","i":false})", nullptr, false},
        {"no side", R"({"uid":"Named"})", named, false},
        {"default output", R"({"dt":"d","i":false})", output, true},
        {"default output is not the effects device", R"({"dt":"d","i":false})", effects, false},
        {"sound effects", R"({"dt":"e","i":false})", effects, true},
        {"default input", R"({"dt":"d","i":true})", input, true},
        {"side differs", R"({"dt":"d","i":true})", output, false},
        {"virtual without type", R"({"i":false})", named, true},
        {"unknown type", R"({"dt":"z","i":false})", output, false},
        {"concrete, the manager's device", R"({"i":false,"uid":"Named"})", named, true},
        {"concrete, another device", R"({"i":false,"uid":"Other"})", named, false},
    };
    {
        // The block ends the installation before the last check, which needs to run with no
        // directory in place.
        InstalledDirectory installed(directory);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(parsed(row.reference).isMatchForDevice(row.device), row.matches);
        }
    }
    EXPECT_FALSE(parsed(R"({"dt":"d","i":false})").isMatchForDevice(output)) << "no device manager, no match";
}

TEST(HDXDeviceReference, InternalUIDsFollowTheInstalledDirectory)
{
    InstalledHAL installed(HAL::create());
    AudioObjectID id = installed.hal->addDevice(device("Private", kAudioDeviceTransportTypeBuiltIn, 2, 2));
    // Shows that nothing about the device itself stands in the way, so the refusal below is due to
    // the directory alone.
    EXPECT_TRUE(HDXDeviceReference::initWithDeviceID(id, false));
    HDXDeviceDirectory directory;
    // A missing UID counts as internal too, so this predicate also accepts null.
    directory.isInternalDevice = [](const std::string* uid) { return !uid || *uid == "Private"; };
    InstalledDirectory installedDirectory(directory);
    // The same device ID is refused once the directory is installed, so the question is asked anew
    // for every reference.
    EXPECT_FALSE(HDXDeviceReference::initWithDeviceID(id, false));
}
