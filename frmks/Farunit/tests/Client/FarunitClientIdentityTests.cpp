// Host service identity: groups, hints, label parts and labels, the FNV and signature texts, the configurations a
// client builds and keeps, stored labels translated, and the daemon tests that steer them.
#include "ClientTestSupport.h"
#include "FarunitClient.h"
#include "NSBundle+VLAU.h"
#include "VLAUDaemonDetection.h"
#include "VLAUDescriptor.h"
#include "testing/BuiltInUnitsForTests.h"

#include "HDXAudioPolicies.h"
#include "platform/AppKit/Application.h"
#include "platform/Defaults/testing/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <regex>

using ClientTestSupport::RegisteredClass;
using ClientTestSupport::ScratchFolder;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using Key = FarunitClient::HostServiceKey;

namespace {

TEST(HostServiceIdentityTest, GroupsHintsAndLabelPartsFollowTheirTables)
{
    const struct {
        const char* name;
        std::optional<std::string> uid;
        std::optional<std::string> vendor;
        VLAUHostGroupingMode mode;
        const char* group;
        std::optional<std::string> hint;
        const char* modeName;
        const char* sanitisedGroup;
    } rows[] = {
        {"a unit", "aufx.TnTs.gain", std::nullopt, 0, "aufx.TnTs.gain", "aufx.TnTs.gain", "uid", "aufx.TnTs.gain"},
        {"a uid with a blank inside a code", "aufx.ab c.gain", std::nullopt, 0, "aufx.ab c.gain", "aufx.ab c.gain", "uid", "aufx.ab-c.gain"},
        {"a uid kept untrimmed", " aufx ", std::nullopt, 0, " aufx ", " aufx ", "uid", "-aufx-"},
        {"an empty uid", "", std::nullopt, 0, "__shared__", std::nullopt, "uid", "--shared--"},
        {"no uid", std::nullopt, "Acme", 0, "__shared__", std::nullopt, "uid", "--shared--"},
        {"a vendor", std::nullopt, " Acme Audio\n", 1, "__vendor__Acme Audio", "Acme Audio", "vendor", "--vendor--Acme-Audio"},
        {"a vendor of blanks", std::nullopt, " \t ", 1, "__vendor_unknown__", std::nullopt, "vendor", "--vendor-unknown--"},
        {"no vendor", "aufx.TnTs.gain", std::nullopt, 1, "__vendor_unknown__", std::nullopt, "vendor", "--vendor-unknown--"},
        {"a vendor of letters of any script", std::nullopt, "Sch\xC3\xB6n/\xE9\x9F\xB3:1\xCC\x81", 1,
            "__vendor__Sch\xC3\xB6n/\xE9\x9F\xB3:1\xCC\x81", "Sch\xC3\xB6n/\xE9\x9F\xB3:1\xCC\x81", "vendor",
            "--vendor--Sch\xC3\xB6n-\xE9\x9F\xB3-1\xCC\x81"},
        {"one per architecture", "aufx.TnTs.gain", "Acme", 2, "__architecture__", std::nullopt, "architecture", "--architecture--"},
        {"a mode nobody knows", "aufx.TnTs.gain", "Acme", 7, "__shared__", std::nullopt, "unknown", "--shared--"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string group = FarunitClient::hostGroupIdentifier(row.uid, row.vendor, row.mode);
        EXPECT_EQ(group, row.group);
        EXPECT_EQ(FarunitClient::descriptorHint(group, row.mode), row.hint);
        EXPECT_EQ(FarunitClient::groupingModeLabelComponent(row.mode), row.modeName);
        EXPECT_EQ(FarunitClient::sanitizedLabelComponent(group), row.sanitisedGroup);
    }
    // A vendor group read back from a label has lost its prefix: its hint is all of it.
    EXPECT_EQ(FarunitClient::descriptorHint("--vendor--Acme-Audio", 1), "--vendor--Acme-Audio");
    EXPECT_EQ(FarunitClient::descriptorHint("Acme", 1), "Acme");
    EXPECT_FALSE(FarunitClient::groupingModeFromLabelComponent("unknown"));
    EXPECT_FALSE(FarunitClient::groupingModeFromLabelComponent("UID"));
    EXPECT_EQ(FarunitClient::groupingModeFromLabelComponent("architecture"), 2);
    // Invalid UTF-8 is no letter.
    EXPECT_EQ(FarunitClient::sanitizedLabelComponent("a\xFF" "b"), "a-b");
}

TEST(HostServiceIdentityTest, ArchitecturesParseStrictlyInLabelsAndLooselyInTheEnvironment)
{
    using Arch = VLAUHostArchitecture;
    const struct {
        const char* text;
        std::optional<Arch> label;
        std::optional<Arch> environment; // None: the fallback.
    } rows[] = {
        {"x86_64", Arch::x86_64, Arch::x86_64},
        {"X86_64", std::nullopt, Arch::x86_64},
        {"arm64", Arch::currentProcess, Arch::currentProcess},
        {"ARM64", std::nullopt, Arch::currentProcess},
        {"i386", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(VLAUHostArchitectureFromLabelComponent(row.text), row.label);
        for (Arch fallback : {Arch::x86_64, Arch::currentProcess})
            EXPECT_EQ(VLAUHostArchitectureFromEnvironmentValue(std::string_view(row.text), fallback),
                row.environment.value_or(fallback));
    }
    EXPECT_EQ(VLAUHostArchitectureFromEnvironmentValue(std::nullopt, VLAUHostArchitecture::currentProcess),
        VLAUHostArchitecture::currentProcess);
    EXPECT_EQ(VLAUHostArchitectureSupportedOnCurrentArchitecture(false), VLAUHostArchitecture::x86_64);
    EXPECT_EQ(VLAUHostArchitectureCacheComponent(VLAUHostArchitecture::currentProcess), "current-process");
    EXPECT_EQ(VLAUHostArchitectureCacheComponent(VLAUHostArchitecture::x86_64), "x86_64");
    EXPECT_EQ(VLAUHostArchitectureLabelComponent(VLAUHostArchitecture::x86_64), "x86_64");
}

TEST(HostServiceIdentityTest, TheInstallationHashIsFNV1aOf64Bits)
{
    const struct {
        const char* text;
        const char* hash;
    } rows[] = {
        {"", "cbf29ce484222325"},
        {"a", "af63dc4c8601ec8c"},
        {"foobar", "85944171f73967e8"},
        {"/Applications/Tonara.app", "07073201ca53f492"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(FarunitClient::fnv1a64Hex(row.text), row.hash);
    }
}

TEST(HostServiceIdentityTest, TheSignatureIsTheSizeInTwoHalvesAndTheTwoDatesFrom2001)
{
    ScratchFolder folder;
    const struct {
        const char* name;
        std::string contents;
        int64_t modified; // Seconds since 1970.
        const char* sizeText;
        const char* modifiedText;
    } rows[] = {
        {"five bytes", "12345", 978307200 + 0x1234ABCD, "00000000-00000005", "1234ABCD"},
        {"empty, at the reference date", "", 978307200, "00000000-00000000", "00000000"},
        {"a second before it wraps", "x", 978307199, "00000000-00000001", "FFFFFFFFFFFFFFFF"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = ScratchFolder::file(std::filesystem::path(folder.path()) / row.name, row.contents);
        const struct timespec times[2] = {{row.modified, 0}, {row.modified, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        const std::string signature = FarunitClient::fileSignature(path);
        // The creation date is the file system's own (now, or 0 where it keeps none).
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(signature, parts, std::regex("([0-9A-F]{8}-[0-9A-F]{8})-([0-9A-F]{8,16})-([0-9A-F]{8,16})")))
            << signature;
        EXPECT_EQ(parts[1].str(), row.sizeText);
        EXPECT_EQ(parts[3].str(), row.modifiedText);
    }
    EXPECT_EQ(FarunitClient::fileSignature(folder.path() + "/missing"), "00000000-00000000-00000000-00000000");
}

// A client bundle "Tonara.app" with the launcher in its private frameworks.
class ClientBundleTest : public ::testing::Test {
protected:
    void SetUp() override { VLAUUseBuiltInUnitsForTests(); }

    std::shared_ptr<FarunitClient> client(bool withLauncher = true, bool withIdentifier = true)
    {
        Dictionary info {{"CFBundleName", Value(" Tonara\n")}, {"CFBundleExecutable", Value("Tonara")}};
        if (withIdentifier)
            info.set(Value("CFBundleIdentifier"), Value("com.velmora.tonara"));
        m_bundlePath = m_folder.bundle("Applications/Tonara.app", info);
        m_launcher = ClientTestSupport::launcherBelow(
            std::filesystem::path(m_bundlePath) / "Contents/Frameworks/Farunit.framework/XPCServices").string();
        if (withLauncher)
            ScratchFolder::file(m_launcher);
        return FarunitClient::initWithBundle(VLAUBundle::bundleWithPath(m_bundlePath));
    }

    platform::defaults::testing::ScratchDirectory m_settings;
    ScratchFolder m_folder;
    std::string m_bundlePath;
    std::string m_launcher;
};

TEST_F(ClientBundleTest, AConfigurationNamesTheLauncherTheContextAndTwoEnvironmentEntries)
{
    auto farunit = client();
    const Key key {"__vendor__Acme Audio", VLAUHostGroupingModeVendor, VLAUHostArchitecture::x86_64};
    auto config = farunit->hostServiceConfig(key);
    ASSERT_TRUE(config);
    const std::string hash = FarunitClient::fnv1a64Hex(VLAUResolvedPath(m_bundlePath));
    EXPECT_EQ(config->label(), "com.velmora.tonara:FarunitHostLauncher:x86_64:vendor:--vendor--Acme-Audio:" + hash);
    EXPECT_EQ(farunit->clientPathHash(), hash);
    EXPECT_EQ(FarunitClient::clientPathHashFromLabel(config->label()), hash);
    EXPECT_TRUE(FarunitClient::isHostServiceLabel(config->label()));
    EXPECT_EQ(config->program(), m_launcher);
    EXPECT_FALSE(config->runAtLoad());
    EXPECT_FALSE(config->keepAlive());
    EXPECT_EQ(config->environmentVariables(), (std::map<std::string, std::string> {
                                                  {"VL-UUID", FarunitClient::fileSignature(m_launcher)},
                                                  {"VLAU_HOST_ARCH", "x86_64"},
                                              }));
    auto context = VLAUHostLaunchContext::fromArguments(config->programArguments());
    ASSERT_TRUE(context);
    EXPECT_EQ(*context, VLAUHostLaunchContext::make(m_bundlePath, "Tonara", 1, "Acme Audio", true, false, false));

    // Kept for the key: a new grouping mode changes new keys, not what was built.
    farunit->setHostGroupingMode(2);
    EXPECT_EQ(farunit->hostGroupingMode(), 2);
    std::filesystem::remove(m_launcher);
    EXPECT_EQ(farunit->hostServiceConfig(key)->label(), config->label());
    EXPECT_EQ(farunit->hostServiceKey(VLAUHostArchitecture::x86_64, nullptr, 0, true).groupingMode, 2);
    EXPECT_EQ(farunit->hostServiceKey(VLAUHostArchitecture::x86_64, nullptr, 0, false).groupingMode, 0);
}

TEST_F(ClientBundleTest, WithoutALauncherOrAnIdentifierNothingIsBuiltOrKept)
{
    auto farunit = client(false);
    const Key key {"__architecture__", VLAUHostGroupingModeArchitecture, VLAUHostArchitecture::currentProcess};
    EXPECT_FALSE(farunit->hostServiceConfig(key));
    EXPECT_FALSE(farunit->serviceLabelForDescriptor(VLAUDescriptor::unitWithUid("aufx.TnTs.gain")));
    // A launcher that arrives later is found.
    ScratchFolder::file(m_launcher);
    EXPECT_TRUE(farunit->hostServiceConfig(key));

    auto anonymous = client(true, false);
    EXPECT_FALSE(anonymous->hostServiceConfig(key));
}

TEST_F(ClientBundleTest, StoredLabelsAreMappedOntoThisInstallationWhenTheyParse)
{
    auto farunit = client();
    const std::string hash = farunit->clientPathHash();
    const std::string mine = "com.velmora.tonara:FarunitHostLauncher:x86_64:vendor:--vendor--Acme-Audio:" + hash;
    const struct {
        const char* name;
        std::optional<std::string> stored;
        std::optional<std::string> now;
    } rows[] = {
        {"none", std::nullopt, std::nullopt},
        {"another installation", "com.velmora.tonara:FarunitHostLauncher:x86_64:vendor:--vendor--Acme-Audio:0123456789abcdef", mine},
        {"another client", "com.example.other:FarunitHostLauncher:x86_64:vendor:--vendor--Acme-Audio:00", mine},
        {"the older five parts", "com.velmora.tonara:FarunitHostLauncher:x86_64:vendor:--vendor--Acme-Audio", mine},
        {"seven parts", mine + ":x", mine + ":x"},
        {"another marker", "com.velmora.tonara:OtherLauncher:x86_64:vendor:--vendor--Acme-Audio:00",
            "com.velmora.tonara:OtherLauncher:x86_64:vendor:--vendor--Acme-Audio:00"},
        {"an architecture in capitals", "a:FarunitHostLauncher:X86_64:uid:g:00", "a:FarunitHostLauncher:X86_64:uid:g:00"},
        {"a mode named unknown", "a:FarunitHostLauncher:x86_64:unknown:g:00", "a:FarunitHostLauncher:x86_64:unknown:g:00"},
        {"not a label", "com.velmora.orbaudiod.something", "com.velmora.orbaudiod.something"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(farunit->serviceLabelForArchivedLabel(row.stored), row.now);
    }
    // The group of a translated label is the text of the label, hint and all.
    auto key = FarunitClient::hostServiceKeyFromLabel(mine);
    ASSERT_TRUE(key);
    EXPECT_EQ(*key, (Key {"--vendor--Acme-Audio", 1, VLAUHostArchitecture::x86_64}));
    EXPECT_EQ(farunit->launchContext(*key).descriptorHint, "--vendor--Acme-Audio");
    EXPECT_FALSE(FarunitClient::clientPathHashFromLabel("com.velmora.tonara:FarunitHostLauncher:x86_64:uid:g"));

    // Inside the daemon a stored label is used as it is.
    RegisteredClass daemon("KSAudiodApplication");
    EXPECT_EQ(farunit->serviceLabelForArchivedLabel(rows[1].stored), rows[1].stored);
}

TEST_F(ClientBundleTest, AUnitsUidAndVendorCountOnlyWhereTheDaemonRunsTheHosts)
{
    auto farunit = client();
    auto gain = VLAUDescriptor::unitWithUid("aufx.TnTs.gain");
    ASSERT_TRUE(gain);
    auto& policies = *HDXAudioPolicies::policies();
    const bool enabled = policies.isAudiodEnabled();
    EXPECT_FALSE(VLAUIsAudioDaemonProcess());

    // Neither the daemon nor its hosting: every unit shares.
    policies.setAudiodEnabled(false);
    {
        RegisteredClass graph("WLAudioGraph");
        EXPECT_TRUE(VLAUIsGraphFrameworkLoaded());
        EXPECT_FALSE(VLAUIsDaemonHostingAvailable());
        EXPECT_EQ(farunit->hostServiceKey(VLAUHostArchitecture::currentProcess, gain, 0, false).groupIdentifier, "__shared__");
        EXPECT_EQ(farunit->hostServiceKey(VLAUHostArchitecture::currentProcess, gain, 1, false).groupIdentifier,
            "__vendor_unknown__");
    }
    policies.setAudiodEnabled(true);
    EXPECT_FALSE(VLAUIsDaemonHostingAvailable());
    {
        RegisteredClass graph("WLAudioGraph");
        EXPECT_TRUE(VLAUIsDaemonHostingAvailable());
        EXPECT_EQ(farunit->hostServiceKey(VLAUHostArchitecture::currentProcess, gain, 0, false).groupIdentifier,
            "aufx.TnTs.gain");
        EXPECT_EQ(farunit->hostServiceKey(VLAUHostArchitecture::currentProcess, gain, 1, false).groupIdentifier,
            "__vendor__" + gain->vendor());
    }
    policies.setAudiodEnabled(enabled);

    // The daemon itself: by its class, or by its name in the main bundle's identifier.
    {
        RegisteredClass daemon("KSAudiodApplication");
        EXPECT_TRUE(VLAUIsAudioDaemonProcess());
        EXPECT_TRUE(VLAUIsDaemonProcessOrHostingAvailable());
        EXPECT_EQ(farunit->hostServiceKey(VLAUHostArchitecture::currentProcess, gain, 0, false).groupIdentifier,
            "aufx.TnTs.gain");
    }
    VLAUSetMainBundleIdentifierLookup([] { return std::optional<std::string>("com.velmora.ORBaudiod"); });
    EXPECT_TRUE(VLAUIsAudioDaemonProcess());
    VLAUSetMainBundleIdentifierLookup([] { return std::optional<std::string>(); });
    EXPECT_FALSE(VLAUIsAudioDaemonProcess());
    VLAUSetMainBundleIdentifierLookup(nullptr);
}

} // namespace

namespace {

TEST(ApplicationActivityTest, TheExchangeIsInstalledOnceAndSurvivesItsFlag)
{
    auto& slot = platform::appkit::Application::isActiveHook();
    EXPECT_TRUE(VLAUIsActiveExchangeInstalled());
    EXPECT_TRUE(slot.isInstalled("VLAudioUnitLib"));
    VLAUSetIsActiveExchangeInstalled(false);
    EXPECT_FALSE(VLAUIsActiveExchangeInstalled());
    EXPECT_TRUE(slot.isInstalled("VLAudioUnitLib"));
    VLAUSetIsActiveExchangeInstalled(true);
}

} // namespace
