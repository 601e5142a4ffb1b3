// The headphone profile catalogue: grouping, order, a profile file's contents as settings, the node's band form.
#include "EffectsTesting.h"

#include <fstream>

#include "CPAutoEQNode.h"
#include "TNHeadphoneEQCatalogue.h"
#include "WLHeadphoneEQFilterTypes.h"
#include "WLParametricBand.h"

namespace {

using namespace effectstesting;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

// The innermost level of a catalogue. The headphone's name is the key that holds it, so the record
// carries just a url. The parameter is text; a record with some other kind of url has to be built
// by hand, as the grouping test does.
Value record(const char* url) { return Value(Dictionary{{"url", url}}); }

// Projects a list to its names so that one comparison covers content, count and order together.
// The caller's lambda reaches the name, which lets the same helper serve plain structs and the
// pointers a version holds.
std::vector<std::string> names(const auto& items, auto name)
{
    std::vector<std::string> found;
    for (const auto& item : items)
        found.push_back(name(item));
    return found;
}

class HeadphoneEQCatalogue : public EffectTest {
protected:
    // The relative path is joined as it stands, so one beginning with "../" lands beside the
    // profiles folder, which the test of paths outside it relies on. The stream is a temporary,
    // closed at the end of its statement, so the text is written out before the path is returned.
    std::filesystem::path writeProfile(const std::string& relative, const std::string& text)
    {
        const std::filesystem::path file = hpeqProfilesFolder() / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
};

TEST_F(HeadphoneEQCatalogue, GroupingKeepsEmptyLevelsAndGivesARecordWithoutAURLTheEmptyOne)
{
    // Entry order matters here: the indexes below expect grouping to keep it, with "Lab" at 0 and
    // "Nobody" at 1, and "Cans" ahead of "Buds", which sorting by name would swap.
    const Dictionary catalogue{
        {"Lab", Value(Dictionary{{"Set A", Value(Dictionary{{"Cans", record("Lab/Set A/Cans.json")}, {"Buds", Value(Dictionary{{"url", 3}})}})},
                    {"Set B", Value(Dictionary())}})},
        {"Nobody", Value(Dictionary())},
    };
    // The numeric url of "Buds" does not spoil the shape: the check asks for a dictionary at the
    // record level and accepts this one although its url is no text.
    ASSERT_TRUE(isHPEQCatalogue(Value(catalogue)));
    const std::vector<HPEQProvider> providers = HPEQProvider::providers(catalogue);
    ASSERT_EQ(providers.size(), 2u);
    EXPECT_EQ(providers[1].name, "Nobody");
    EXPECT_TRUE(providers[1].versions.empty()) << "a provider with no versions is listed";
    ASSERT_EQ(providers[0].versions.size(), 2u);
    EXPECT_TRUE(providers[0].versions[1].headphoneModels.empty()) << "a version with no profiles is listed";
    const HPEQVersion& version = providers[0].versions[0];
    // Links go upward by identifier: a version holds its provider's, and a profile holds both its
    // provider's and its version's.
    EXPECT_EQ(version.provider, providers[0].id);
    ASSERT_EQ(version.headphoneModels.size(), 2u);
    EXPECT_EQ(version.headphoneModels[0]->url(), "Lab/Set A/Cans.json");
    EXPECT_EQ(version.headphoneModels[0]->provider(), providers[0].id);
    EXPECT_EQ(version.headphoneModels[0]->version(), version.id);
    EXPECT_EQ(version.headphoneModels[1]->url(), "") << "a url that is no text is the empty one";
    EXPECT_TRUE(version.headphoneModels[0]->settings().empty()) << "nothing is read while grouping";

    const std::vector<HPEQProvider> again = HPEQProvider::providers(catalogue);
    // An identifier kept from one grouping therefore finds nothing in the next; whatever must
    // outlast a regrouping has to be matched by something else, such as the name.
    EXPECT_NE(again[0].id, providers[0].id) << "identifiers are new at every grouping";
    EXPECT_TRUE(HPEQProvider::providers(Dictionary()).empty());
}

TEST_F(HeadphoneEQCatalogue, OnlyTheFourLevelShapeCountsAsACatalogue)
{
    const Value good(Dictionary{{"Lab", Value(Dictionary{{"Set", Value(Dictionary{{"Cans", record("x")}})}})}});
    // Each entry breaks the shape at one place, working inward from the outermost value. The last
    // has a valid empty dictionary under the integer key 1, so the key alone is what gets it
    // refused.
    const std::pair<const char*, Value> bad[] = {
        {"a list", Value(Array{})},
        {"a provider that is no dictionary", Value(Dictionary{{"Lab", "x"}})},
        {"a version that is no dictionary", Value(Dictionary{{"Lab", Value(Dictionary{{"Set", 1}})}})},
        {"a record that is no dictionary", Value(Dictionary{{"Lab", Value(Dictionary{{"Set", Value(Dictionary{{"Cans", "x"}})}})}})},
        {"a key that is no text", Value(Dictionary{{Value(int64_t(1)), Value(Dictionary())}})},
    };
    EXPECT_TRUE(isHPEQCatalogue(good));
    for (const auto& [name, catalogue] : bad)
        EXPECT_FALSE(isHPEQCatalogue(catalogue)) << name;
}

TEST_F(HeadphoneEQCatalogue, ProvidersFollowThePreferredOrderAndVersionsAndHeadphonesSortByNameAndNumber)
{
    // Deliberately out of order: list entry 2 stands before entry 0, and "Zeta" before "Alpha", so
    // neither the catalogue's own order nor an alphabetical one would pass for the expected
    // result.
    Dictionary catalogue{
        {"Zeta Unlisted", Value(Dictionary())},
        {HPEQProvider::kPreferredOrder[2], Value(Dictionary())},
        {"Alpha Unlisted", Value(Dictionary())},
        {HPEQProvider::kPreferredOrder[0],
            Value(Dictionary{{"Mark 2", Value(Dictionary{{"b 10", record("1")}, {"B 9", record("2")}, {"a", record("3")}})},
                {"Mark 10", Value(Dictionary())}, {"mark 1", Value(Dictionary())}})},
        {"velmora lab", Value(Dictionary())},
    };
    std::vector<HPEQProvider> providers = HPEQProvider::providers(catalogue);
    // Sorts in place and reaches down into each provider's versions and their headphones, so the
    // indexes used below are positions after sorting.
    HPEQProvider::sortForBrowsing(providers);
    EXPECT_EQ(names(providers, [](const HPEQProvider& p) { return p.name; }),
        (std::vector<std::string>{HPEQProvider::kPreferredOrder[0], HPEQProvider::kPreferredOrder[2], "Zeta Unlisted", "Alpha Unlisted", "velmora lab"}))
        << "listed first in list order, the rest as the catalogue had them; the names match exactly";
    // Letter case is ignored and digits compare as numbers. Plain byte order would give "Mark 10",
    // "Mark 2", "mark 1" instead.
    EXPECT_EQ(names(providers[0].versions, [](const HPEQVersion& v) { return v.name; }), (std::vector<std::string>{"mark 1", "Mark 2", "Mark 10"}));
    // Index 1 is "Mark 2" once sorted, the one version here with headphones. Byte order would have
    // put "B 9" ahead of "a".
    EXPECT_EQ(names(providers[0].versions[1].headphoneModels, [](const auto& p) { return p->name(); }), (std::vector<std::string>{"a", "B 9", "b 10"}));
}

TEST_F(HeadphoneEQCatalogue, TheNumberReaderTakesNumbersAndWholeDecimalTextsInTheCLocaleOnly)
{
    // The refused texts are mostly ones a strtod-style reader would let through: leading blanks,
    // "inf", "nan", hexadecimal. "1e999" is beyond a double's range and gives nothing rather than
    // infinity. The text of length 2 holds a zero byte after the "1", so a reader that stopped at
    // the terminator would wrongly see a whole number.
    const std::pair<Value, std::optional<double>> rows[] = {
        {Value(-6.5), -6.5}, {Value(int64_t(3)), 3.0}, {Value("-6.5"), -6.5}, {Value("1e3"), 1000.0},
        {Value(" -6.5"), std::nullopt}, {Value("\t1"), std::nullopt}, {Value("1 "), std::nullopt}, {Value("-6,5"), std::nullopt},
        {Value("inf"), std::nullopt}, {Value("nan"), std::nullopt}, {Value("0x10"), std::nullopt}, {Value("1e999"), std::nullopt},
        {Value(""), std::nullopt}, {Value(std::string("1\0", 2)), std::nullopt}, {Value(Array{}), std::nullopt},
    };
    for (const auto& [value, expected] : rows)
        EXPECT_EQ(hpeqNumber("x", Dictionary{{"x", value}}), expected) << value.description();
    EXPECT_EQ(hpeqNumber("x", Dictionary()), std::nullopt);
}

TEST_F(HeadphoneEQCatalogue, AProfileFileBecomesHeadphoneEQSettingsRuleByRule)
{
    // `settings` is the entire expected result, so a key left behind or added by mistake fails a
    // row just as a wrong value does.
    struct Row {
        const char* rule;
        Dictionary profile;
        Dictionary settings;
    };
    auto bands = [](std::initializer_list<Value> items) { return Value(Array(items)); };
    auto dict = [](std::initializer_list<Dictionary::Entry> entries) { return Value(Dictionary(entries)); };
    // An ordinary profile would have "name" renamed to "profileName" and its band given a slope of
    // 0. Neither happens here, which shows that node form skips the conversion altogether.
    const Dictionary nodeForm{{"graphNode", dict({{"bands", bands({dict({{"gain", 1.0}})})}})}, {"name", "kept"}};
    // Apart from node form, each result has a "bands" list, empty if the profile brought none.
    // With older keys present, type 3 becomes 7, "0" becomes 1, and 9, which has no counterpart,
    // loses its type. In the freq row "q" is consumed while "fc", "freq" and "bw" stay beside the
    // new keys. One band that is no dictionary costs the whole list, good bands included.
    const Row rows[] = {
        {"top-level keys renamed, the rest removed or kept", {{"provider", "Lab"}, {"name", "Cans"}, {"custom", true}, {"bypassed", false}, {"nsClass", "X"}, {"other", 1}},
            {{"providerName", "Lab"}, {"profileName", "Cans"}, {"customProfile", true}, {"other", 1}, {"bands", bands({})}}},
        {"a custom flag that is no number stays", {{"custom", "yes"}}, {{"custom", "yes"}, {"bands", bands({})}}},
        {"the preamp as a whole decimal text", {{"preamp", "-6.5"}}, {{"preampDBGain", -6.5}, {"bands", bands({})}}},
        {"a preamp with a leading blank is left alone", {{"preamp", " -6.5"}}, {{"preamp", " -6.5"}, {"bands", bands({})}}},
        {"a wrapped profile is unwrapped", {{"profileSettings", dict({{"preamp", 2.0}})}}, {{"preampDBGain", 2.0}, {"bands", bands({})}}},
        {"a wrapper that is no dictionary is an empty profile", {{"profileSettings", 4}, {"preamp", 1.0}}, {{"bands", bands({})}}},
        {"a profile in node form comes back as it is", nodeForm, nodeForm},
        {"older type codes where the older keys exist", {{"name", "x"}, {"bands", bands({dict({{"type", 3}}), dict({{"type", "0"}}), dict({{"type", 9}})})}},
            {{"profileName", "x"}, {"bands", bands({dict({{"type", int64_t(7)}, {"slope", 0.0}}), dict({{"type", int64_t(1)}, {"slope", 0.0}}), dict({{"slope", 0.0}})})}}},
        {"type codes stay without them", {{"bands", bands({dict({{"type", 3}})})}}, {{"bands", bands({dict({{"type", 3}, {"slope", 0.0}})})}}},
        {"type names become the node's codes, unknown names stay",
            {{"bands", bands({dict({{"type", "LowShelf"}}), dict({{"type", "Wobble"}})})}},
            {{"bands", bands({dict({{"type", int64_t(6)}, {"slope", 0.0}}), dict({{"type", "Wobble"}, {"slope", 0.0}})})}}},
        {"freq wins over fc, q over bw", {{"bands", bands({dict({{"fc", 1000}, {"freq", "2000"}, {"bw", 1}, {"q", 0.7}, {"gain", "-3"}})})}},
            {{"bands", bands({dict({{"fc", 1000}, {"freq", "2000"}, {"bw", 1}, {"gain", -3.0}, {"frequency", 2000.0}, {"Q", 0.7}, {"slope", 0.0}})})}}},
        {"a slope that is no number is kept, a numeric one read", {{"bands", bands({dict({{"slope", "steep"}}), dict({{"slope", "12"}})})}},
            {{"bands", bands({dict({{"slope", "steep"}}), dict({{"slope", 12.0}})})}}},
        {"switched-off bands dropped, the others untouched",
            {{"bands", bands({dict({{"gain", 1}, {"on", true}}), dict({{"enabled", false}}), dict({{"on", false}})})}},
            {{"bands", bands({dict({{"gain", 1.0}, {"slope", 0.0}})})}}},
        {"bands that are not all dictionaries give none", {{"bands", bands({dict({{"gain", 1}}), Value(2)})}}, {{"bands", bands({})}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Value(headphoneEQSettingsFromProfile(row.profile)), Value(row.settings)) << row.rule;
}

TEST_F(HeadphoneEQCatalogue, EveryFilterTypeNameIsABandTypeTheNodeTakes)
{
    // Ties two tables that must change together: a name added with a code the node refuses would
    // turn a readable profile into settings the node cannot take.
    for (const auto& [name, code] : WLHeadphoneEQFilterTypes())
        EXPECT_TRUE(WLParametricBand::isAcceptablePlist(Value(Dictionary{{"type", int64_t(code)}}))) << name;
    // Runs the codes 0 to 7 through the real conversion, one band at a time, and asks the node
    // about the result instead of repeating the mapping here.
    for (int older = 0; older < 8; ++older) {
        const Dictionary converted = headphoneEQSettingsFromProfile(Dictionary{{"preamp", 0.0}, {"bands", Value(Array{Value(Dictionary{{"type", older}}) })}});
        EXPECT_TRUE(WLParametricBand::isAcceptablePlist(*converted.find("bands")->array()->at(0))) << older;
    }
}

TEST_F(HeadphoneEQCatalogue, TheNodesBandFormComesFromBothStoredShapes)
{
    const Value b1(Dictionary{{"gain", 1.0}});
    const Value b2(Dictionary{{"gain", 2.0}});
    // The wrapping puts the band under "graphSettings" with an enabled flag beside it.
    auto wrapped = [](const Value& band, bool enabled) { return Value(Dictionary{{"graphSettings", band}, {"isEnabled", enabled}}); };
    struct Row {
        const char* shape;
        Dictionary settings;
        Dictionary bands;
    };
    // When the settings have bands of their own, those win and the "graphNode" entry is gone from
    // the result; otherwise the graph node's content, "profileName" included, becomes the result.
    // Unwrapping ignores the flag: b2 comes out although its wrapper says it is not enabled. A
    // list may mix wrapped and plain bands.
    const Row rows[] = {
        {"node form: the graph node's bands lifted out", {{"graphNode", Value(Dictionary{{"bands", Value(Array{b1, b2})}, {"profileName", "Cans"}})}},
            {{"bands", Value(Array{b1, b2})}, {"profileName", "Cans"}}},
        {"node form with bands of its own", {{"bands", Value(Array{b2})}, {"graphNode", Value(Dictionary{{"bands", Value(Array{b1})}})}}, {{"bands", Value(Array{b2})}}},
        {"bands kept in the node's wrapping", {{"bands", Value(Array{wrapped(b1, true), wrapped(b2, false), b2})}}, {{"bands", Value(Array{b1, b2})}}},
        {"plain bands unchanged", {{"bands", Value(Array{b1})}, {"preampDBGain", 1.0}}, {{"bands", Value(Array{b1})}, {"preampDBGain", 1.0}}},
        {"bands that are no list unchanged", {{"bands", "x"}}, {{"bands", "x"}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Value(headphoneEQNodeBands(row.settings)), Value(row.bands)) << row.shape;
}

TEST_F(HeadphoneEQCatalogue, ProfilesCompareEqualWhateverTheirImportFlag)
{
    const Dictionary settings{{"bands", Value(Array{Value(Dictionary{{"gain", 1.0}})})}};
    Dictionary imported = settings;
    imported.set(Value("customProfile"), Value(true));
    auto profile = HPEQProfile::make("Cans", "p", "v", "u", settings);
    EXPECT_TRUE(profile->isEqualToSettings(imported, false));
    // The flag stays set, so the preamp is the one new difference. This shows the comparison
    // passes over the flag alone and not over extra keys in general.
    imported.set(Value("preampDBGain"), Value(-3.0));
    EXPECT_FALSE(profile->isEqualToSettings(imported, false));
}

TEST_F(HeadphoneEQCatalogue, AProfileReadsItsFileBelowTheProfilesFolderAndNoOther)
{
    writeProfile("Lab/Set 1/Cans.json", R"({"name": "Cans", "preamp": -2, "bands": [{"type": 0, "fc": 100, "gain": -3, "q": 0.7}]})");
    // The "old" key is a marker: it can disappear only if loading replaces the settings instead of
    // merging the file into them.
    auto profile = HPEQProfile::make("Cans", "p", "v", "Lab/Set 1/Cans.json", Dictionary{{"old", 1}});
    ASSERT_TRUE(profile->loadSettings());
    EXPECT_EQ(*profile->settings().find("preampDBGain"), Value(-2.0));
    // The file's type 0 arrives as 1, so loading applies the conversion for older type codes and
    // does not hand over the raw JSON.
    EXPECT_EQ(*profile->settings().find("bands")->array()->at(0)->dictionary()->find("type"), Value(int64_t(1)));
    EXPECT_FALSE(profile->settings().contains("old")) << "the settings before are replaced";

    // Outside the profiles folder, though a file is there.
    writeProfile("../secret.json", R"({"preamp": 5})");
    // A failed load leaves a profile with an empty band list, which is not the same as an empty
    // dictionary.
    const Dictionary emptyProfile{{"bands", Value(Array{})}};
    // The first three lead to the file just written: directly upward, upward after a folder that
    // exists, and by the folder's full path. Their refusal therefore cannot come from a missing
    // file. The last two name no profile file at all.
    const std::string urls[] = {"../secret.json", "Lab/../../secret.json", (hpeqProfilesFolder() / "../secret.json").string(), "missing.json", ""};
    for (const std::string& url : urls) {
        // Needed in every pass: the previous failure already left the empty profile, and without
        // the marker a load that touched nothing would still match it.
        profile->setSettings(Dictionary{{"old", 1}});
        profile->setURL(url);
        EXPECT_FALSE(profile->loadSettings()) << url;
        EXPECT_EQ(profile->settings(), emptyProfile) << url << ": never the old settings";
    }
    // Well-formed JSON, so it is the list at the top level that makes the load fail.
    writeProfile("Lab/Set 1/List.json", "[1, 2]");
    profile->setURL("Lab/Set 1/List.json");
    EXPECT_FALSE(profile->loadSettings()) << "a file that is no object";
}

TEST_F(HeadphoneEQCatalogue, TheCatalogueListsTheProfileTreeAndReachesTheMainQueue)
{
    // Of these three files one is listed: the text file and the hidden folder are left out. "Set
    // 2" has no files, yet appears as a version with an empty dictionary. A headphone's name drops
    // the extension while its url keeps it.
    writeProfile("Lab/Set 1/Cans.json", "{}");
    writeProfile("Lab/Set 1/notes.txt", "not a profile");
    writeProfile("Lab/.hidden/Cans.json", "{}");
    std::filesystem::create_directories(hpeqProfilesFolder() / "Lab/Set 2");
    // Two layers: the optional tells whether the callback has run, the result inside it whether
    // reading succeeded. Hence has_value() first, then *read, then **read for the catalogue.
    std::optional<platform::Result<Value>> read;
    retrieveHPEQCatalogue([&read](platform::Result<Value> catalogue) { read = std::move(catalogue); });
    // The callback writes to a local by reference, so the world has to run until the answer is in
    // before the test goes on.
    world.runUntil([&read] { return read.has_value(); });
    ASSERT_TRUE(*read);
    EXPECT_EQ(**read, Value(Dictionary{{"Lab", Value(Dictionary{{"Set 1", Value(Dictionary{{"Cans", record("Lab/Set 1/Cans.json")}})},
                                                       {"Set 2", Value(Dictionary())}})}}));
    ASSERT_TRUE(isHPEQCatalogue(**read));
    std::filesystem::remove_all(hpeqProfilesFolder());
    // Without this the second wait would end at once on the first answer, and the old catalogue
    // would be compared.
    read.reset();
    retrieveHPEQCatalogue([&read](platform::Result<Value> catalogue) { read = std::move(catalogue); });
    world.runUntil([&read] { return read.has_value(); });
    ASSERT_TRUE(*read);
    EXPECT_EQ(**read, Value(Dictionary())) << "no profiles installed: an empty catalogue";
}

TEST_F(HeadphoneEQCatalogue, AProfileFileBeyondItsLimitIsUnreadable)
{
    // The name alone fills the limit and the JSON around it adds 12 bytes, so the file is just
    // over. It is otherwise well-formed, leaving size as the reason for the refusal.
    const std::filesystem::path file = writeProfile("Lab/Set/Big.json", "{\"name\": \"" + std::string(CPAutoEQNode::kMaxProfileBytes, 'x') + "\"}");
    EXPECT_FALSE(CPAutoEQNode::profileAtURL(file));
    // The folder exists, since writing the file above created it, so this is a refusal of a folder
    // and not of a missing path.
    EXPECT_FALSE(CPAutoEQNode::profileAtURL(hpeqProfilesFolder())) << "a folder";
}

} // namespace
