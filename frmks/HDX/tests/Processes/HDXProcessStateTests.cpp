// HDXProcessStateTests: the archive reader's check order, defaults, device resolution, the writer, copies and descriptions.
#include "HDXDeviceDirectory.h"
#include "HDXProcessState.h"
#include "ZLLogCapture.h"

#include <gtest/gtest.h>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Compact JSON with its keys in order, because a later test expects the reference to give back
// exactly this text.
constexpr const char* kReference = R"({"h":true,"pid":812})";

// Distinct device objects, compared by identity and never dereferenced.
std::shared_ptr<HDXDevice> fakeDevice(int index)
{
    static char slots[8];
    static const auto owner = std::make_shared<int>(0);
    return std::shared_ptr<HDXDevice>(owner, reinterpret_cast<HDXDevice*>(&slots[index]));
}

// Two known devices: {"i":false,"uid":"A"} and {"i":false,"uid":"B"}.
struct InstalledDevices {
    InstalledDevices()
    {
        auto directory = std::make_shared<HDXDeviceDirectory>();
        directory->deviceWithReference = [this](const HDXDeviceReference& reference) -> std::shared_ptr<HDXDevice> {
            if (reference.deviceUID() == "A")
                return a;
            if (reference.deviceUID() == "B")
                return b;
            return nullptr;
        };
        directory->referenceOfDevice = [this](const HDXDevice& device) {
            // Compares addresses and describes anything other than the first device as B, so only
            // these two devices may be passed in.
            return HDXDeviceReference::initWithString(&device == a.get() ? R"({"i":false,"uid":"A"})" : R"({"i":false,"uid":"B"})");
        };
        HDXDeviceDirectory::install(directory);
    }
    ~InstalledDevices() { HDXDeviceDirectory::install(nullptr); }
    std::shared_ptr<HDXDevice> a = fakeDevice(0);
    std::shared_ptr<HDXDevice> b = fakeDevice(1);
};

// Holds every key the reader checks, each with an acceptable value, so a rejection can come only
// from what a row changes.
Dictionary validArchive()
{
    return Dictionary {{"a", true}, {"bid", "com.x"}, {"n", "x"}, {"pid", 812}, {"ref", kReference}, {"v", false}, {"ro", true},
        {"ad", Value(Array {R"({"i":false,"uid":"A"})"})}, {"hd", Value(Array {R"({"i":false,"uid":"A"})"})}};
}

} // namespace

// Most rows break a second, later key as well, and the message must name the earlier one. Together
// they fix the order: active, bundle ID, active devices, hogging devices, name, pid, reference,
// virtual, running output. With both bid and ad set to 5, for example, the answer is "bundle ID
// not valid".
TEST(HDXProcessState, ArchiveChecksRunInOrderAndRejectWithoutStopping)
{
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, Value>> changes;   // Null removes the key.
        const char* message;
    };
    const Row rows[] = {
        {"active as a string, everything later broken too", {{"a", "yes"}, {"bid", 5}, {"ref", Value()}}, "active not valid"},
        {"bundle identifier", {{"bid", 5}, {"ad", 5}}, "bundle ID not valid"},
        {"active devices not an array", {{"ad", "x"}, {"hd", 5}}, "active devices not valid"},
        {"active device not a reference", {{"ad", Value(Array {" {}"})}}, "active devices not valid"},
        {"hogging devices", {{"hd", Value(Array {1})}, {"n", 5}}, "hogging devices not valid"},
        {"name", {{"n", Value(Array {})}, {"pid", "x"}}, "name not valid"},
        {"pid", {{"pid", "812"}, {"ref", Value()}}, "process ID not valid"},
        {"no reference", {{"ref", Value()}}, "reference not valid"},
        {"reference not a string", {{"ref", 5}}, "reference not valid"},
        {"reference in braces but not JSON", {{"ref", "{not json}"}, {"v", "x"}}, "reference not valid"},
        {"reference of a JSON array in braces", {{"ref", "{]"}}, "reference not valid"},
        {"virtual", {{"v", "x"}, {"ro", "x"}}, "virtual not valid"},
        {"running output", {{"ro", Value(Dictionary {})}}, "running output not valid"},
    };
    InstalledDevices devices;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dictionary archive = validArchive();
        for (const auto& [key, value] : row.changes) {
            if (value.isNull())
                archive.remove(Value(key));
            else
                archive.set(Value(key), value);
        }
        // A new capture for each row, so a line logged by an earlier row cannot satisfy this one.
        ZLLogCapture capture;
        Value input(archive);
        auto state = HDXProcessState::initWithArchive(&input);
        ASSERT_FALSE(state);
        EXPECT_EQ(state.error().message, row.message);
        EXPECT_TRUE(capture.contains(std::string(row.message) + "\n"));
    }
    Value notADictionary(Array {});
    auto state = HDXProcessState::initWithArchive(&notADictionary);
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error().message, "archive not valid");
    EXPECT_EQ(HDXProcessState::initWithArchive(nullptr).error().message, "archive not valid");
    Value empty(Dictionary {});
    // An empty dictionary gets past all the earlier checks, because a missing key is accepted for
    // everything except the reference.
    EXPECT_EQ(HDXProcessState::initWithArchive(&empty).error().message, "reference not valid");
}

TEST(HDXProcessState, ReferenceAloneGivesTheDefaults)
{
    Value archive(Dictionary {{"ref", kReference}});
    auto state = HDXProcessState::initWithArchive(&archive);
    ASSERT_TRUE(state);
    const HDXProcessState& read = **state;
    EXPECT_EQ(read.reference().string(), kReference);
    // The reference text contains pid 812, yet the process ID stays at -1: it is taken from the
    // archive's own key and not derived from the reference.
    EXPECT_EQ(read.processID(), -1);
    EXPECT_EQ(read.processObjectID(), 0u);
    EXPECT_EQ(read.name(), "");
    EXPECT_EQ(read.bundleID(), "");
    EXPECT_TRUE(read.activeDevices().empty());
    EXPECT_TRUE(read.hoggingDevices().empty());
    EXPECT_FALSE(read.isActive());
    EXPECT_FALSE(read.isVirtual());
    EXPECT_FALSE(read.isRunningOutput());
    // Seven keys and not nine, since the writer leaves out both device lists when they are empty.
    // The other defaults are written out in full.
    EXPECT_EQ(read.archive().dictionary()->keys().size(), 7u);
    for (const char* key : {"a", "bid", "n", "pid", "ref", "v", "ro"})
        EXPECT_TRUE(read.archive().find(key)) << key;
}

// A device that cannot be resolved is dropped and logged, but the archive is still accepted. The
// mixdown device is the exception: its absence is passed over silently among active devices,
// though not among hogging ones. Text in braces such as "{x}" passes the reader's check and fails
// only at resolution, whereas " {}" with its leading space rejects the whole archive.
TEST(HDXProcessState, DevicesResolveThroughTheManagerAndUnknownOnesAreLogged)
{
    struct Row {
        const char* name;
        const char* key;
        const char* reference;
        size_t devices;
        bool logged;
    };
    const Row rows[] = {
        {"known active device", "ad", R"({"i":false,"uid":"A"})", 1, false},
        {"unknown active device", "ad", R"({"i":false,"uid":"Gone"})", 0, true},
        {"absent mixdown device, active", "ad", R"({"i":false,"uid":"HDXStereoMixdownDevice"})", 0, false},
        {"absent mixdown device, hogging", "hd", R"({"i":false,"uid":"HDXStereoMixdownDevice"})", 0, true},
        {"unknown hogging device", "hd", R"({"i":false,"uid":"Gone"})", 0, true},
        {"an unparsable reference is skipped", "ad", "{x}", 0, true},
    };
    InstalledDevices devices;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZLLogCapture capture;
        Value archive(Dictionary {{"ref", kReference}, {row.key, Value(Array {row.reference})}});
        auto state = HDXProcessState::initWithArchive(&archive);
        ASSERT_TRUE(state);
        const HDXDeviceSet& set = std::string(row.key) == "ad" ? (*state)->activeDevices() : (*state)->hoggingDevices();
        EXPECT_EQ(set.size(), row.devices);
        const char* line = std::string(row.key) == "ad" ? "Active device not available: " : "Hogging device not available: ";
        // Checks both directions: the line must appear for the logged rows and must be missing for
        // the others.
        EXPECT_EQ(capture.contains(std::string(line) + row.reference + "\n"), row.logged);
    }
}

// Device sets have no order of their own, so the writer has to sort; otherwise equal states could
// give different archives and signatures and look changed.
TEST(HDXProcessState, ArchivesSortDevicesAndCopiesShareTheListener)
{
    InstalledDevices devices;
    auto reference = *HDXProcessReference::initWithString(kReference);
    auto first = HDXProcessState::initWithReference(reference);
    first->setActiveDevices({devices.b, devices.a});
    auto second = HDXProcessState::initWithReference(reference);
    second->setActiveDevices({devices.a});
    // The setter replaces the set. The two states reach the same devices by different routes and
    // must still agree.
    second->setActiveDevices({devices.a, devices.b});
    Value expected(Array {R"({"i":false,"uid":"A"})", R"({"i":false,"uid":"B"})"});
    EXPECT_EQ(*first->archive().find("ad"), expected);
    EXPECT_EQ(first->signature(), second->signature());
    EXPECT_FALSE(first->archive().find("hd"));

    // Only the address matters here, so any object will do for a listener that is never
    // dereferenced; the int takes care of ownership.
    auto listener = std::shared_ptr<HDXPropertyListener>(std::make_shared<int>(0), reinterpret_cast<HDXPropertyListener*>(&devices));
    first->setListener(listener);
    first->setProcessObjectID(77);
    auto copy = first->copy();
    EXPECT_EQ(copy->listener(), listener);
    EXPECT_EQ(copy->processObjectID(), 77u);
    EXPECT_EQ(copy->activeDevices(), first->activeDevices());
    // The copy shares the listener but not its values: setting it active leaves the first state
    // inactive and gives the two different signatures.
    copy->setActive(true);
    EXPECT_FALSE(first->isActive());
    EXPECT_NE(first->signature(), copy->signature());

    // The archive reads back to the same archive.
    Value archive = copy->archive();
    auto read = HDXProcessState::initWithArchive(&archive);
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)->archive(), archive);
}

// A name that is only the beginning of the bundle identifier says less than the identifier itself,
// so the identifier is shown. "com.apple.WebKi" is such a prefix, while "Safari" is not one of
// "com.apple.Safari" and is kept. With neither available, the label falls back to the pid.
TEST(HDXProcessState, DescriptionsPreferTheBundleOverAPrefixName)
{
    struct Row {
        const char* name;
        std::string processName;
        std::string bundleID;
        std::string label;
    };
    const Row rows[] = {
        {"name is a prefix of the bundle", "com.apple.WebKi", "com.apple.WebKit.WebContent", "com.apple.WebKit.WebContent (812)"},
        {"own name", "Safari", "com.apple.Safari", "Safari (812)"},
        {"no name", "", "com.apple.Safari", "com.apple.Safari (812)"},
        {"nothing", "", "", "PID 812"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto state = HDXProcessState::initWithReference(*HDXProcessReference::initWithString(kReference));
        state->setName(row.processName);
        state->setBundleID(row.bundleID);
        // Set explicitly, since the pid inside the reference does not fill in the process ID.
        state->setProcessID(812);
        std::string description = state->description();
        // The object's address differs from run to run, so only the text before it and the label
        // after it are compared.
        EXPECT_TRUE(description.starts_with("<HDXProcessState: 0x")) << description;
        EXPECT_TRUE(description.ends_with(", " + row.label + ">")) << description;
    }
}
