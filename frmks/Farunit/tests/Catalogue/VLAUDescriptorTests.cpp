// VLAUDescriptorTests: interning, names, validity and load errors, their notices, coding and the architecture answer.
#include "CatalogueTestWorld.h"
#include "VLAUDescriptor.h"

#include "platform/AudioToolbox/ComponentBundle.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/OperatingSystemVersion.h"
#include "platform/System/SystemRoot.h"

#include <filesystem>
#include <fstream>

using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::Notification;
using platform::observation::NotificationCenter;

namespace {

// Counts the notices of one name posted for one descriptor.
struct NoticeCounter {
    // The callback captures `this`, so a counter has to stay where it was built; copying or moving
    // it would leave the observer filling the old one.
    NoticeCounter(const char* name, const std::shared_ptr<VLAUDescriptor>& descriptor)
        : token(NotificationCenter::defaultCenter().addObserver(name, descriptor.get(), nullptr,
              [this](const Notification& notice) { notices.push_back(notice); }))
    {
    }
    // Declared before `token`, so the vector exists before the observer is added and is destroyed
    // after the token.
    std::vector<Notification> notices;
    std::shared_ptr<NotificationCenter::Observer> token;
};

} // namespace

// Descriptors are interned for the whole process, so the comparisons here are of pointers, and a
// uid used in one test keeps its state for the tests after it. That is why most tests bring uids
// of their own.
TEST_F(CatalogueTest, OneDescriptorPerUidForTheProcess)
{
    // A uid needs three parts, type, subtype and maker; an empty one or one of two parts gives no
    // descriptor at all.
    EXPECT_EQ(VLAUDescriptor::unitWithUid(""), nullptr);
    EXPECT_EQ(VLAUDescriptor::unitWithUid("aufx.appl"), nullptr);

    // A well-formed uid that no component answers to still gets a descriptor, with placeholder
    // names and version 1. It starts enabled although it is not valid on disk; only losing
    // validity later disables it.
    auto missing = VLAUDescriptor::unitWithUid("aufx.Nope.miss");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->vendor(), "Unknown Vendor");
    EXPECT_EQ(missing->name(), "Unknown Unit");
    EXPECT_EQ(missing->component(), nullptr);
    EXPECT_FALSE(missing->validOnDisk());
    EXPECT_TRUE(missing->enabled());
    EXPECT_EQ(missing->version(), 1u);
    EXPECT_EQ(VLAUDescriptor::unitWithUid("aufx.Nope.miss"), missing);
    EXPECT_EQ(VLAUDescriptor::initWithUid("aufx.Nope.miss"), missing);
    // Names given for a uid that is already interned go into the existing object, so `missing`
    // itself now has the vendor "Maker".
    EXPECT_EQ(VLAUDescriptor::initWithUid("aufx.Nope.miss", "Maker", "Unit", false, false), missing);
    EXPECT_EQ(missing->vendor(), "Maker");

    auto installed = VLAUDescriptor::unitWithUid("aufx.TnTs.gain");
    ASSERT_NE(installed, nullptr);
    EXPECT_NE(installed->component(), nullptr);
    EXPECT_EQ(installed->vendor(), "Tonara Tests");
    EXPECT_EQ(installed->name(), "Stereo Gain");
    EXPECT_TRUE(installed->validOnDisk());
    // Component versions pack major, minor and patch as 16, 8 and 8 bits, so 0x10000 is 1.0.0.
    EXPECT_EQ(installed->version(), 0x10000u);
    EXPECT_EQ(VLAUDescriptor::initWithComponent(installed->component()), installed);
    // Only this part of the description is compared; what stands before it is left open.
    EXPECT_NE(installed->description().find(" Tonara Tests Stereo Gain aufx.TnTs.gain>"), std::string::npos);
}

// Vendor and name come from the component's single name string: the text before the first colon
// and the text after the last, both trimmed. "A: B: C" gives "A" and "C", and the middle part is
// dropped.
TEST_F(CatalogueTest, NamesAreSplitAtTheColons)
{
    struct Row { const char* name; std::optional<std::string> componentName; const char* vendor; const char* unit; };
    const Row rows[] = {
        {"vendor and name", "  Maker :  Unit ", "Maker", "Unit"},
        {"three parts keep the first and the last", "A: B: C", "A", "C"},
        {"no colon", "  Lonely Unit ", "Unknown Vendor", "Lonely Unit"},
        {"no name at all", std::nullopt, "Unknown Vendor", "Unknown Unit"},
    };
    // Raised before each use, so the rows register nam1 to nam4. With one shared subtype each row
    // would get the descriptor interned by the row before it.
    OSType subtype = kFourCC("nam0");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::audiotoolbox::ComponentRecord record;
        record.description = {kAudioUnitType_Effect, ++subtype, kFourCC("Name"), 0, 0};
        record.name = row.componentName;
        AudioComponent component = m_registry->registerComponent(record);
        auto descriptor = VLAUDescriptor::initWithComponent(component);
        EXPECT_EQ(descriptor->vendor(), row.vendor);
        EXPECT_EQ(descriptor->name(), row.unit);
    }
}

// Two sources set the flag with different weight: a caller of `initWithUid` can only turn it on,
// while a scan record is taken at its word and can turn it off.
TEST_F(CatalogueTest, VersionThreeFlagOnlyGrowsExceptFromAScanRecord)
{
    auto descriptor = VLAUDescriptor::initWithUid("aufx.Vthr.flag", std::nullopt, std::nullopt, true, false);
    ASSERT_TRUE(descriptor->isV3());
    EXPECT_EQ(descriptor->desc().componentFlags, kAudioComponentFlag_IsV3AudioUnit);
    // Passing false does not clear the flag that the first call set.
    VLAUDescriptor::initWithUid("aufx.Vthr.flag", std::nullopt, std::nullopt, false, false);
    EXPECT_TRUE(descriptor->isV3());

    // The empty name in the record gives the placeholder, not an empty name, and being in a scan
    // record makes the unit valid on disk.
    Value record(Dictionary {{"uid", "aufx.Vthr.flag"}, {"vendor", "Scanned"}, {"name", ""}, {"isV3", false}});
    EXPECT_EQ(VLAUDescriptor::initWithScannedComponentInfo(record), descriptor);
    EXPECT_FALSE(descriptor->isV3());
    EXPECT_EQ(descriptor->vendor(), "Scanned");
    EXPECT_EQ(descriptor->name(), "Unknown Unit");
    EXPECT_TRUE(descriptor->validOnDisk());

    // A record for another uid is refused, so one unit's data cannot end up in another's
    // descriptor.
    EXPECT_FALSE(descriptor->_updateWithScannedComponentInfo(Value(Dictionary {{"uid", "aufx.Vthr.othr"}})));
    EXPECT_EQ(VLAUDescriptor::initWithScannedComponentInfo(Value(Dictionary {{"uid", ""}})), nullptr);
}

// Follows one descriptor through losing and regaining validity. The validity notice and the
// observer are called inside the setter, while the load-error notice waits for the main queue,
// which runs only when the world is told to.
TEST_F(CatalogueTest, LosingValidityDisablesSetsTheErrorAndPostsOneNotice)
{
    platform::testing::World world;
    auto descriptor = VLAUDescriptor::unitWithUid("aufx.TnTs.mono");
    ASSERT_TRUE(descriptor->validOnDisk());
    // The descriptor is shared with other tests, so its starting state is set here and not
    // assumed.
    descriptor->setEnabled(true);
    NoticeCounter validity(VLAUDescriptorDidChangeValidityOnDiskNotification, descriptor);
    NoticeCounter loadError(VLAUDescriptorLastLoadErrorDidChangeNotification, descriptor);
    int observed = 0;
    auto kvo = descriptor->observe("validOnDisk", platform::observation::Observable::New, [&](const auto&) { ++observed; });

    // One call changes three things: validity, the enabled flag and the error code, which becomes
    // 6000.
    descriptor->setIsValidOnDisk(false);
    EXPECT_FALSE(descriptor->enabled());
    EXPECT_EQ(descriptor->lastLoadError(), 6000);
    ASSERT_EQ(validity.notices.size(), 1u);
    EXPECT_EQ(validity.notices[0].userInfo.find("oldValue")->boolean(), true);
    EXPECT_EQ(validity.notices[0].userInfo.find("newValue")->boolean(), false);
    EXPECT_EQ(observed, 1);
    EXPECT_TRUE(loadError.notices.empty()) << "the load-error notice comes on the main queue";
    world.runUntilIdle();
    EXPECT_EQ(loadError.notices.size(), 1u);

    // Setting values that are already in place posts nothing, so both counts stay at one.
    descriptor->setIsValidOnDisk(false);
    descriptor->setLastLoadError(6000);
    world.runUntilIdle();
    EXPECT_EQ(validity.notices.size(), 1u);
    EXPECT_EQ(loadError.notices.size(), 1u);

    // Two changes of the code, 6000 to 6004 and 6004 to 0, are made before the queue runs. They
    // are not merged into one notice, so the count goes from 1 to 3.
    descriptor->setLastLoadError(6004);
    descriptor->setIsValidOnDisk(true);
    world.runUntilIdle();
    EXPECT_EQ(descriptor->lastLoadError(), 0) << "becoming valid clears any earlier code";
    EXPECT_TRUE(descriptor->enabled());
    EXPECT_EQ(validity.notices.size(), 2u);
    EXPECT_EQ(loadError.notices.size(), 3u);
}

// The switch hides each descriptor's own flag without changing it: `enabled` reads false while
// loading is off and true again afterwards, with no call on the descriptor itself.
TEST_F(CatalogueTest, PluginLoadingSwitchOverridesEveryDescriptor)
{
    auto descriptor = VLAUDescriptor::unitWithUid("aufx.Swit.ched");
    ASSERT_TRUE(descriptor->enabled());
    VLAUDescriptor::setPluginLoadingEnabled(false);
    EXPECT_FALSE(descriptor->enabled());
    VLAUDescriptor::setPluginLoadingEnabled(true);

    // Starts as true, so the check below also fails if the block never runs.
    bool inside = true;
    // The switch has to come back on when the block throws as well, otherwise one failing block
    // would leave all units disabled.
    EXPECT_THROW(VLAUDescriptor::runBlockWithPluginLoadingDisabled([&] {
        inside = descriptor->enabled();
        throw std::runtime_error("block failed");
    }),
        std::runtime_error);
    EXPECT_FALSE(inside);
    EXPECT_TRUE(VLAUDescriptor::pluginLoadingEnabled());
    EXPECT_TRUE(descriptor->enabled());
}

// Two of the texts name the system version, so the test supplies one: first through a version file
// under a scratch system root, then, with that file gone, through an explicit override.
TEST_F(CatalogueTest, ErrorTextsForEveryCode)
{
    platform::system::SystemRoot::setCurrent(m_settings.path().string());
    std::filesystem::create_directories(m_settings.path() / "System/Library/CoreServices");
    std::ofstream(m_settings.path() / "System/Library/CoreServices/SystemVersion.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>ProductVersion</key>"
           "<string>15.4.1</string></dict></plist>\n";
    // The messages quote the unit's name, so "Texts" here has to match the rows below.
    auto descriptor = VLAUDescriptor::initWithUid("aufx.Errs.txts", "Maker", "Texts", false, false);
    struct Row { int32_t code; const char* title; std::string message; };
    // Codes without a text of their own, such as 6005 and -10849, share one general message that
    // shows the number.
    const Row rows[] = {
        {0, "", ""},
        {6000, "Audio Unit Error", "The Audio Unit component for \"Texts\" could not be found."},
        {6001, "Audio Unit Error", "The Audio Unit component for \"Texts\" could not be opened."},
        {6002, "Plugin Disabled - Update May Be Required",
            "Due to changes made by Apple, an update may be required for \"Texts\" to work on MacOS 15.4.1.\n\n"
            "You can attempt to re-enable the plugin by toggling it on manually. If this does not work, please check "
            "with the plugin developer for updates."},
        {6003, "Plugin Disabled - Update Required",
            "Due to changes made by Apple, an update appears to be required for \"Texts\" to work on MacOS 15.4.1.\n\n"
            "Please check with the plugin developer for updates."},
        {6004, "Audio Unit Disabled",
            "The Audio Unit component for \"Texts\" has been disabled to prevent further Audio Unit hosting instability."},
        {6005, "Audio Unit Error",
            "An error occurred while trying to load \"Texts\", (Error code: 6005).\n\nIf the problem persists, please "
            "contact the plugin developer"},
        {6008, "Audio Unit Error", "The Audio Unit component for \"Texts\" took too long to load."},
        {6009, "Audio Unit Error", "The Audio Unit component for \"Texts\" could not be validated."},
        {-10849, "Audio Unit Error",
            "An error occurred while trying to load \"Texts\", (Error code: -10849).\n\nIf the problem persists, please "
            "contact the plugin developer"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(descriptor->errorTitle(row.code), row.title);
        EXPECT_EQ(descriptor->errorMessage(row.code), row.message);
    }

    // Code 0 means there is no error object at all, not one with empty texts.
    EXPECT_EQ(descriptor->currentError(), std::nullopt);
    platform::testing::World world;
    descriptor->setLastLoadError(6008);
    auto error = descriptor->currentError();
    ASSERT_TRUE(error && error->error());
    EXPECT_EQ(error->error()->domain(), "VLAudioUnitErrorDomain");
    EXPECT_EQ(error->error()->code(), 6008);
    EXPECT_EQ(*error->error()->userInfo()->find("NSLocalizedDescription")->string(), "Audio Unit Error");
    // Row 7 is the one for 6008; a row added above it would shift this index.
    EXPECT_EQ(*error->error()->userInfo()->find("NSLocalizedRecoverySuggestion")->string(), rows[7].message);

    // Without the file the version comes from the override, and a zero patch number is still
    // written out: 14.2.0.
    std::filesystem::remove(m_settings.path() / "System/Library/CoreServices/SystemVersion.plist");
    platform::system::OperatingSystemVersion::setCurrent(platform::system::OperatingSystemVersion {14, 2, 0});
    EXPECT_NE(descriptor->errorMessage(6003).find("MacOS 14.2.0."), std::string::npos);
    // Both overrides hold for the whole process, so they are taken back for the tests that follow.
    platform::system::OperatingSystemVersion::setCurrent(std::nullopt);
    platform::system::SystemRoot::setCurrent(std::nullopt);
}

// Decoding goes through the interning: an archive can fill in a descriptor that is new to the
// process but cannot overwrite that of an installed unit.
TEST_F(CatalogueTest, DecodingYieldsTheInternedDescriptor)
{
    auto installed = VLAUDescriptor::unitWithUid("aufx.TnTs.gain");
    // Contradicts the installed unit in vendor, name and flag; nothing of it is taken over.
    Value foreign(Dictionary {{"uid", "aufx.TnTs.gain"}, {"vendor", "Liar"}, {"name", "Fake"}, {"isV3", true}});
    EXPECT_EQ(VLAUDescriptor::initWithCoder(foreign), installed);
    EXPECT_EQ(installed->vendor(), "Tonara Tests");
    EXPECT_FALSE(installed->isV3());

    // This uid is new to the process, so the archived values are used, and encoding gives the same
    // dictionary back.
    Value archived(Dictionary {{"uid", "aufx.Arch.ived"}, {"vendor", "Far"}, {"name", "Away"}, {"isV3", true}});
    auto decoded = VLAUDescriptor::initWithCoder(archived);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->vendor(), "Far");
    EXPECT_TRUE(decoded->isV3());
    EXPECT_EQ(decoded->encodeWithCoder(), archived);
    // A uid that is missing or not a string gives null.
    EXPECT_EQ(VLAUDescriptor::initWithCoder(Value(Dictionary {{"vendor", "No uid"}})), nullptr);
    EXPECT_EQ(VLAUDescriptor::initWithCoder(Value(Dictionary {{"uid", 5}})), nullptr);
}

// One object for the running machine is enough to be supported. Where there is no object to look
// at, the answer is yes only in an x86 process.
TEST_F(CatalogueTest, ArchitectureFromTheBundleElseX86Only)
{
    // Shared objects whose headers name one machine each.
    auto writeObject = [](const std::filesystem::path& path, uint16_t machine) {
        unsigned char header[20] = {0x7f, 'E', 'L', 'F', 2, 1};
        // An ELF header holds its machine number in bytes 18 and 19, here low byte first: 183 is
        // written as 0xb7, 0x00.
        header[18] = uint8_t(machine);
        header[19] = uint8_t(machine >> 8);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof header);
    };
    // Taken from the test's own executable, so the rows expect the right answer on either machine.
    bool processIsX86 = platform::audiotoolbox::imageCPUType("/proc/self/exe") == platform::audiotoolbox::kCPUTypeX86_64;
    struct Row { const char* name; std::vector<uint16_t> machines; bool bundle; bool supported; };
    const Row rows[] = {
        {"this machine's objects", {uint16_t(processIsX86 ? 62 : 183)}, true, true},
        {"the other machine's objects", {uint16_t(processIsX86 ? 183 : 62)}, true, false},
        {"both", {62, 183}, true, true},
        {"a bundle without objects", {}, true, processIsX86},
        {"no bundle URL", {}, false, processIsX86},
    };
    OSType subtype = kFourCC("arc0");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Named by the subtype before it is raised below, so the first row's folder belongs to
        // arc0 and its component is arc1; both still differ from row to row.
        auto bundle = m_settings.path() / ("bundle-" + std::to_string(subtype));
        std::filesystem::create_directories(bundle);
        for (size_t i = 0; i < row.machines.size(); ++i)
            writeObject(bundle / ("part" + std::to_string(i) + ".so"), row.machines[i]);
        platform::audiotoolbox::ComponentRecord record;
        record.description = {kAudioUnitType_Effect, ++subtype, kFourCC("Arch"), 0, 0};
        record.name = "Arch: Unit";
        if (row.bundle)
            record.bundlePath = bundle.string();
        auto descriptor = VLAUDescriptor::initWithComponent(m_registry->registerComponent(record));
        EXPECT_EQ(descriptor->isSupportedOnCurrentArchitecture(), row.supported);
    }
}
