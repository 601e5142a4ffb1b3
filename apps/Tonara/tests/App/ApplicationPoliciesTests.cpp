// The application's policies: its addresses on the deployment's hosts, the fixed answers, the permissions by system
// release, the help items and the usage summary read from a models file.
#include "TNApplicationPolicies.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CYPermissionsManager.h"
#include "MWFileRef.h"
#include "MWApplicationReference.h"
#include "TNAudioExclusions.h"
#include "TNAudioResources.h"
#include "TNPresetGroupList.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/System/OperatingSystemVersion.h"

namespace fs = std::filesystem;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Missing folders are made on the way, so callers name just the file. The function returns void
// because ASSERT needs that, and a failure ends the helper but not the test that called it.
void writePlist(const fs::path& path, const Value& value)
{
    fs::create_directories(path.parent_path());
    auto bytes = platform::foundation::PropertyList::write(value, platform::foundation::PropertyListFormat::XML);
    ASSERT_TRUE(bytes);
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before anything reads it.
    std::ofstream(path, std::ios::binary) << bytes->asStringView();
}

// Each test gets an empty home folder that stands in for the settings, the resources and the
// bundles. Four process-wide overrides point into it or are cleared, and TearDown() takes them
// back.
class Policies : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp() needs the six X at the end and writes the real name over them in place, so the
        // home path is taken from the string after the call.
        std::string pattern = (fs::temp_directory_path() / "policies-home.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home = pattern;
        // The list is reset before its folder changes, so that nothing held from an earlier test
        // survives.
        TNPresetGroupList::reset();
        TNPresetGroupList::setSettingsFolder(home / "settings");
        TNAudioExclusions::shared().setExclusions({});
        TNAudioResources::setApplicationDirectory((home / "resources").string());
        // These three are the default applications against which the summary works out what was
        // added and what was removed.
        writePlist(home / "resources" / "DefaultApps.plist", Value(Array {"com.example.music", "com.example.radio", "com.example.mail"}));
    }
    // The overrides are cleared before the folder they point to is deleted.
    void TearDown() override
    {
        platform::foundation::Bundle::setMainBundlePath(std::nullopt);
        platform::system::OperatingSystemVersion::setCurrent(std::nullopt);
        TNAudioResources::setApplicationDirectory(std::nullopt);
        TNAudioExclusions::shared().setExclusions({});
        TNPresetGroupList::reset();
        TNPresetGroupList::setSettingsFolder(std::nullopt);
        std::error_code ignored;
        // The error code variant does not throw for a file system error, so a folder that cannot
        // be removed does not fail the test.
        fs::remove_all(home, ignored);
    }
    void bundleWith(Dictionary info)
    {
        // Set last, so it also replaces an identifier passed in by the test. The expected
        // addresses have the identifier in lower case, though it is given here with a capital.
        info.set("CFBundleIdentifier", Value("com.velmora.Tonara"));
        // A tree of its own each time: a bundle is read once, when made.
        const fs::path root = home / ("Tonara" + std::to_string(++bundles) + ".app");
        writePlist(root / "Contents" / "Info.plist", Value(info));
        platform::foundation::Bundle::setMainBundlePath(root);
    }
    void modelsFile(Array models)
    {
        writePlist(home / "settings" / "Models.v2.plist", Value(Dictionary {{"type", "ModelsList"}, {"models", Value(models)}}));
    }
    // The bands are named by position: {0.5, 0.5002} becomes "band0" at 0.5 and "band1" at 0.5002.
    static Dictionary equaliser(std::vector<double> values)
    {
        Dictionary settings;
        int band = 0;
        for (double value : values)
            settings.set(Value("band" + std::to_string(band++)), Value(value));
        return Dictionary {{"type", "TNEqualizerEffectModel"}, {"nodeSettings", Value(settings)}};
    }
    static Dictionary audioUnit() { return Dictionary {{"type", "TNAudioUnitEffectModel"}}; }
    // "faved" has three states: true, false and not there. The last is kept apart, because the
    // summary treats a missing entry as true.
    static Dictionary source(const char* bundleID, Array effects = {}, std::optional<bool> faved = std::nullopt)
    {
        Dictionary record {{"appReference", Value(Dictionary {{"bundleid", bundleID}})}, {"effects", Value(effects)}};
        if (faved)
            record.set("faved", Value(*faved));
        return record;
    }
    static const Value& at(const Dictionary& summary, const char* key)
    {
        // A missing key is recorded as a failure and answered with this empty value, so the
        // reference stays valid and the remaining checks still run.
        static const Value none;
        const Value* found = summary.find(key);
        EXPECT_TRUE(found) << key;
        return found ? *found : none;
    }

    platform::defaults::testing::ScratchDirectory defaults;
    fs::path home;
    int bundles = 0;
    TNApplicationPolicies policies;
};

// The same rows go through three bundles: no hosts, good hosts and unusable hosts. The member
// pointer lets one loop ask for all six addresses.
TEST_F(Policies, EveryAddressLiesOnItsHostAndIsNoneWithoutOne)
{
    struct Row {
        const char* what;
        std::optional<platform::foundation::URL> (TNApplicationPolicies::*address)() const;
        const char* expected;
    };
    const Row rows[] = {
        {"update feed", &TNApplicationPolicies::softwareUpdateURL,
            "https://service.example.test/ping/versionCheck.cgi?format=sparkle&bundleid=com.velmora.tonara"},
        {"news", &TNApplicationPolicies::developerNewsURL, "https://service.example.test/ping/com.velmora.tonara/news.plist"},
        {"release notes", &TNApplicationPolicies::releaseNotesURL, "https://www.example.test:8443/tonara/releasenotes.php"},
        {"manual", &TNApplicationPolicies::manualURL,
            "https://www.example.test:8443/support/manuals/fetch.php?bundleid=com.velmora.tonara"},
        {"support", &TNApplicationPolicies::supportCenterURL, "https://www.example.test:8443/support/knowledgebase/?showCategory=Tonara"},
        {"article", &TNApplicationPolicies::nonNotarizedPluginsKBArticle,
            "https://www.example.test:8443/support/ping/TN-audiounits-1015.php"},
    };
    bundleWith({});
    for (const Row& row : rows)
        EXPECT_FALSE((policies.*row.address)()) << row.what << ": no host, no address";
    // The first two addresses take the service host and the other four the site host. The port on
    // the second shows that it is carried into the address.
    bundleWith({{TNWebServiceHostInfoKey, "service.example.test"}, {TNWebSiteHostInfoKey, "www.example.test:8443"}});
    for (const Row& row : rows) {
        const auto address = (policies.*row.address)();
        ASSERT_TRUE(address) << row.what;
        EXPECT_EQ(address->absoluteString(), row.expected) << row.what;
    }
    // One value has a slash and a question mark that would change where the address leads; the
    // other is a number and no string. Both have to give no address, as if the host were missing.
    bundleWith({{TNWebServiceHostInfoKey, "evil.test/x?"}, {TNWebSiteHostInfoKey, Value(int64_t(3))}});
    for (const Row& row : rows)
        EXPECT_FALSE((policies.*row.address)()) << row.what << ": a host that is no host name";
}

TEST_F(Policies, TheFixedAnswersAndTheHelpItemsWithoutTheirQuestionMark)
{
    EXPECT_TRUE(policies.implementsUnobtrusiveNotifier());
    EXPECT_TRUE(policies.multipleInstancesProhibited());
    EXPECT_TRUE(policies.isAppInMenuBarOnly());
    // The framework's own list is the measure, so a title or an item added there needs no change
    // here.
    const auto base = MWApplicationPolicies().helpMenuItems();
    const auto items = policies.helpMenuItems();
    ASSERT_EQ(items.size(), base.size());
    for (size_t index = 0; index < items.size(); ++index) {
        EXPECT_EQ(items[index]->title, base[index]->title);
        EXPECT_EQ(items[index]->keyEquivalent, base[index]->keyEquivalent == "?" ? "" : base[index]->keyEquivalent);
    }
    // This guards the index on the next line. That check in turn gives the loop above its meaning:
    // with no "?" in the base list, the loop would pass without anything being cleared.
    ASSERT_GE(base.size(), 1u);
    EXPECT_EQ(base[0]->keyEquivalent, "?") << "the framework's Help item had one to clear";
}

TEST_F(Policies, ThePermissionsFollowTheSystemRelease)
{
    struct Row {
        const char* version;
        std::vector<int> kinds;
        std::vector<int> orders;
    };
    // Kind 5 joins from 14.7 on, and kind 7 from 15.3, placed ahead of it. The order numbers do
    // not close up: before 15.3 the list goes from 4 to 6, with 5 left for the entry that is
    // missing.
    const Row rows[] = {
        {"13.6", {6, 1, 0, 4}, {1, 2, 3, 4}},
        {"14.7", {6, 1, 0, 4, 5}, {1, 2, 3, 4, 6}},
        {"15.2", {6, 1, 0, 4, 5}, {1, 2, 3, 4, 6}},
        {"15.3", {6, 1, 0, 4, 7, 5}, {1, 2, 3, 4, 5, 6}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        // The release is an override for the whole process, set before the permissions are asked
        // for; TearDown() clears it.
        platform::system::OperatingSystemVersion::setCurrent(platform::system::OperatingSystemVersion::fromString(row.version));
        std::vector<int> kinds;
        std::vector<int> orders;
        std::vector<bool> required;
        for (const auto& permission : policies.systemPermissions()) {
            kinds.push_back(permission->type);
            orders.push_back(permission->order);
            required.push_back(permission->required);
            EXPECT_FALSE(permission->labelText.empty());
        }
        EXPECT_EQ(kinds, row.kinds);
        EXPECT_EQ(orders, row.orders);
        // The count is 3 for all four releases, so the permissions that join later are optional
        // ones.
        EXPECT_EQ(std::count(required.begin(), required.end(), true), 3) << "the driver, system audio and the microphone";
    }
    platform::system::OperatingSystemVersion::setCurrent(platform::system::OperatingSystemVersion::fromString("15.3"));
    // Index 4 is kind 7 in the 15.3 list {6, 1, 0, 4, 7, 5}.
    EXPECT_EQ(policies.systemPermissions()[4]->labelText, "Granting Local Network access allows Tonara to discover AirPlay devices.");
}

TEST_F(Policies, WithoutAModelsFileTheSummaryIsTheFrameworks)
{
    // No models file was written, so there is nothing to count and the whole dictionary must equal
    // the base class's.
    const Dictionary summary = policies.userSurveyInfo();
    EXPECT_EQ(summary, MWApplicationPolicies().userSurveyInfo());
}

TEST_F(Policies, TheSummaryCountsWhatTheModelsFileHolds)
{
    // Five records, each for another rule. The last has neither an application nor effects, so
    // reading must get past records without them.
    modelsFile(Array {
        Value(source("com.example.music", Array {Value(audioUnit()), Value(equaliser({0.5, 0.5, 0.50005}))}, true)),
        Value(source("com.example.player", Array {Value(audioUnit()), Value(audioUnit()), Value(audioUnit())})),
        Value(source("com.example.radio", {}, false)),
        Value(source("com.example.editor", {}, false)),
        Value(Dictionary {{"boost", Value(true)}}),
    });
    // The first reference has a path to take the name "Hidden" from. The second has an identifier
    // but no file, and so no name.
    auto hidden = MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/Applications/Hidden.app"), "com.example.hidden",
        std::nullopt);
    auto nameless = MWApplicationReference::initWithFileRef(nullptr, "com.example.nameless", std::nullopt);
    TNAudioExclusions::shared().setExclusions({hidden, nameless});

    const Dictionary summary = policies.userSurveyInfo();
    // The sources hold one and three Audio Units; the answer is the larger number, 3, and not the
    // sum, 4.
    EXPECT_EQ(at(summary, "Custom Effects"), Value(int64_t(3))) << "the most Audio Units on one source";
    EXPECT_EQ(at(summary, "Custom EQ (Correct Polarity)"), Value(false)) << "0.50005 is 0.5 in single precision";
    EXPECT_EQ(at(summary, "Deraz Uzode In Use"), Value(true));
    EXPECT_EQ(at(summary, "Applications Added"), Value(Array {"com.example.player"}))
        << "a favourite default adds nothing; a missing \"faved\" counts as favourite; faved false changes nothing";
    // Radio is a default with "faved" false, and mail is a default with no record at all: both
    // count as removed, in the order of the defaults file. Editor is also false, but was no
    // default.
    EXPECT_EQ(at(summary, "Applications Removed"), Value(Array {"com.example.radio", "com.example.mail"}));
    EXPECT_EQ(at(summary, "Excluded Applications"), Value(Array {"Hidden"})) << "one without a name is left out";
    // These depend on the state of the machine and the preferences, so just the kind of value is
    // checked. has_value() accepts a stored false as well.
    EXPECT_TRUE(at(summary, "VO").boolean().has_value());
    EXPECT_TRUE(at(summary, "Keyboard Volume").boolean().has_value());
    EXPECT_TRUE(at(summary, "Launch at Login").boolean().has_value());
    EXPECT_TRUE(at(summary, "Theme").isNumber());
    EXPECT_EQ(at(summary, "Menu Icon"), Value("icon"));
    for (const auto& entry : MWApplicationPolicies().userSurveyInfo())
        EXPECT_TRUE(summary.find(entry.key)) << "the framework's keys stay";
}

TEST_F(Policies, AnEqualiserCountsAsCustomOnlyBeyondTheTolerance)
{
    struct Row {
        const char* what;
        Array effects;
        bool custom;
    };
    // Together with the 0.50005 of the test above, the rows hold the tolerance between two bounds:
    // 0.00005 away from 0.5 is not custom, 0.0002 is, on either side. In the fourth row "b" is no
    // number, and that takes the whole equaliser out although "a" is at 0.9. In the last, the
    // effect's type rules it out.
    const Row rows[] = {
        {"every band at rest", Array {Value(equaliser({0.5, 0.5}))}, false},
        {"one band at 0.5002", Array {Value(equaliser({0.5, 0.5002}))}, true},
        {"one band at 0.49979", Array {Value(equaliser({0.49979}))}, true},
        {"a setting that is no number", Array {Value(Dictionary {{"type", "TNEqualizerEffectModel"},
                                             {"nodeSettings", Value(Dictionary {{"a", Value(0.9)}, {"b", Value("x")}})}})},
            false},
        {"another effect moved", Array {Value(Dictionary {{"type", "TNBalanceOrTNPanEffectModel"},
                                     {"nodeSettings", Value(Dictionary {{"a", Value(0.9)}})}})},
            false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The same file is written over for each row while the policies object stays, so the
        // summary has to read the file again at each call.
        modelsFile(Array {Value(source("com.example.music", row.effects))});
        EXPECT_EQ(at(policies.userSurveyInfo(), "Custom EQ (Correct Polarity)"), Value(row.custom));
    }
}

} // namespace
