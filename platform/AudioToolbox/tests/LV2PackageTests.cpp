// LV2PackageTests: the plug-ins of the LV2 packages the set-up installs, listed as components, alike in every process.
#include "platform/AudioToolbox/AudioComponent.h"
#include "platform/AudioToolbox/AudioUnitParameters.h"
#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/Defaults/testing/ChildTests.h"

#include <gtest/gtest.h>

#include <lilv/lilv.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace platform::audiotoolbox;

namespace {

constexpr const char* kCodesFileVariable = "TONARA_AU_CODES_FILE";

// The LV2 bundles a Debian package installed, from dpkg's own list of its files.
std::vector<std::filesystem::path> packageBundles(const std::string& package)
{
    std::vector<std::filesystem::path> bundles;
    std::ifstream list("/var/lib/dpkg/info/" + package + ".list");
    if (!list)
        list.open("/var/lib/dpkg/info/" + package + ":amd64.list");
    std::string line;
    while (std::getline(list, line)) {
        if (line.ends_with(".lv2") && std::filesystem::exists(std::filesystem::path(line) / "manifest.ttl"))
            bundles.emplace_back(line);
    }
    std::sort(bundles.begin(), bundles.end());
    return bundles;
}

// Skips the test when the package is missing, unless the run demands it.
bool requirePackage(const std::string& package, std::vector<std::filesystem::path>& bundles)
{
    bundles = packageBundles(package);
    if (!bundles.empty())
        return true;
    if (std::getenv("TONARA_REQUIRE_LV2_PLUGINS"))
        ADD_FAILURE() << package << " is not installed (scripts/setup.sh installs it)";
    return false;
}

// The plug-in URIs of `bundles`, as lilv itself reads them, with their number of ports.
std::map<std::string, uint32_t> pluginsOf(const std::vector<std::filesystem::path>& bundles)
{
    std::map<std::string, uint32_t> plugins;
    LilvWorld* world = lilv_world_new();
    for (const auto& bundle : bundles) {
        std::string uri = "file://" + bundle.string() + "/";
        LilvNode* node = lilv_new_uri(world, uri.c_str());
        lilv_world_load_bundle(world, node);
        lilv_node_free(node);
    }
    const LilvPlugins* all = lilv_world_get_all_plugins(world);
    LILV_FOREACH (plugins, i, all) {
        const LilvPlugin* plugin = lilv_plugins_get(all, i);
        plugins[lilv_node_as_uri(lilv_plugin_get_uri(plugin))] = lilv_plugin_get_num_ports(plugin);
    }
    lilv_world_free(world);
    return plugins;
}

std::shared_ptr<ComponentRegistry> registryOver(const std::vector<std::filesystem::path>& bundles)
{
    return ComponentRegistry::create(
        {.builtInUnits = true, .lv2Plugins = true, .lv2Path = bundles.front().parent_path().string()});
}

const ComponentRecord* recordOf(const std::shared_ptr<ComponentRegistry>& registry, const std::string& uri)
{
    for (AudioComponent c : registry->components()) {
        if (c->lv2URI == uri)
            return c;
    }
    return nullptr;
}

// One line per LV2 component: URI, uid and name.
std::string codeListing(const std::shared_ptr<ComponentRegistry>& registry)
{
    std::ostringstream out;
    for (AudioComponent c : registry->components()) {
        if (c->origin == ComponentOrigin::LV2)
            out << c->lv2URI << ' ' << c->uid() << ' ' << c->name.value_or("") << '\n';
    }
    return out.str();
}

bool isCode(OSType code)
{
    std::string text = fourCharacterText(code);
    return text.size() == 4 && std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(uint8_t(c)); });
}

} // namespace

TEST(LV2Package, EveryPluginOfThePackageIsAComponentWithCodesNamesAndParameters)
{
    std::vector<std::filesystem::path> bundles;
    if (!requirePackage("mda-lv2", bundles))
        GTEST_SKIP() << "mda-lv2 is not installed";
    auto plugins = pluginsOf(bundles);
    ASSERT_FALSE(plugins.empty());
    auto registry = registryOver(bundles);

    std::set<std::string> uids;
    for (const auto& [uri, ports] : plugins) {
        SCOPED_TRACE(uri);
        const ComponentRecord* record = recordOf(registry, uri);
        ASSERT_NE(record, nullptr) << "left out";
        EXPECT_TRUE(isCode(record->description.componentManufacturer));
        EXPECT_TRUE(isCode(record->description.componentSubType));
        EXPECT_TRUE(uids.insert(record->uid()).second) << "uid taken twice: " << record->uid();
        ASSERT_TRUE(record->name);
        auto colon = record->name->find(": ");
        ASSERT_NE(colon, std::string::npos);
        EXPECT_GT(colon, 0u);
        EXPECT_GT(record->name->size(), colon + 2);
        for (const auto& parameter : record->parameters) {
            EXPECT_LT(parameter.identifier, ports);
            EXPECT_FALSE(parameter.name.empty());
            EXPECT_TRUE(parameter.flags & kAudioUnitParameterFlag_IsReadable);
        }
        ASSERT_TRUE(record->configurationInfo);
        EXPECT_NE(record->configurationInfo->find("ChannelConfigurations"), nullptr);
    }
    // Every one shares the maker's code, taken from the URIs' authority.
    const ComponentRecord* first = recordOf(registry, plugins.begin()->first);
    for (const auto& entry : plugins)
        EXPECT_EQ(recordOf(registry, entry.first)->description.componentManufacturer,
            first->description.componentManufacturer);
}

TEST(LV2Package, KnownPluginsDescribeThemselvesAsTheirFilesSay)
{
    std::vector<std::filesystem::path> bundles;
    if (!requirePackage("mda-lv2", bundles))
        GTEST_SKIP() << "mda-lv2 is not installed";
    auto registry = registryOver(bundles);

    struct Row {
        const char* uri;
        OSType type;
        const char* name;
        std::vector<std::tuple<UInt32, const char*, float, float, float>> parameters;  // id, name, min, max, default
        std::vector<const char*> presets;
    };
    const Row rows[] = {
        {"http://drobilla.net/plugins/mda/Delay", kAudioUnitType_Effect, "David Robillard: MDA Delay",
            {{0, "L Delay", 0, 1, 0.5f}, {1, "R Delay", 0, 1, 0.27f}, {2, "Feedback", 0, 1, 0.7f},
                {3, "Fb Tone", 0, 1, 0.5f}, {4, "FX Mix", 0, 1, 0.33f}, {5, "Output", 0, 1, 0.5f}},
            {}},
        {"http://drobilla.net/plugins/mda/Detune", kAudioUnitType_Effect, "David Robillard: MDA Detune", {},
            {"Out Of Tune", "Stereo Detune", "Symphonic"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uri);
        const ComponentRecord* record = recordOf(registry, row.uri);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->description.componentType, row.type);
        EXPECT_EQ(record->name, row.name);
        for (size_t i = 0; i < row.parameters.size(); ++i) {
            auto [id, name, min, max, def] = row.parameters[i];
            ASSERT_LT(i, record->parameters.size());
            const auto& p = record->parameters[i];
            EXPECT_EQ(p.identifier, id);
            EXPECT_EQ(p.name, name);
            EXPECT_FLOAT_EQ(p.minimum, min);
            EXPECT_FLOAT_EQ(p.maximum, max);
            EXPECT_FLOAT_EQ(p.defaultValue, def);
            EXPECT_TRUE(p.flags & kAudioUnitParameterFlag_IsWritable);
        }
        if (!row.presets.empty()) {
            std::set<std::string> names;
            for (const auto& preset : record->presets)
                names.insert(preset.name);
            EXPECT_EQ(names, std::set<std::string>(row.presets.begin(), row.presets.end()));
            for (size_t i = 0; i < record->presets.size(); ++i)
                EXPECT_EQ(record->presets[i].number, SInt32(i));
        }
    }
}

TEST(LV2Package, GenericUnitsOfASecondPackage)
{
    std::vector<std::filesystem::path> bundles;
    if (!requirePackage("swh-lv2", bundles))
        GTEST_SKIP() << "swh-lv2 is not installed";
    auto registry = registryOver(bundles);
    const ComponentRecord* amp = recordOf(registry, "http://plugin.org.uk/swh-plugins/amp");
    ASSERT_NE(amp, nullptr);
    EXPECT_EQ(amp->name, "Steve Harris: Simple amplifier");
    ASSERT_EQ(amp->parameters.size(), 1u);
    EXPECT_EQ(amp->parameters[0].name, "Amps gain (dB)");
    EXPECT_FLOAT_EQ(amp->parameters[0].minimum, -70);
    EXPECT_FLOAT_EQ(amp->parameters[0].maximum, 70);
    EXPECT_EQ(amp->parameters[0].unit, kAudioUnitParameterUnit_Generic);
    EXPECT_EQ(amp->configurationInfo->find("ChannelConfigurations")->description(),
        platform::foundation::Value(platform::foundation::Array {platform::foundation::Value(
                                        platform::foundation::Array {1, 1})})
            .description());
}

// Run by the test below in a child process: writes this process's listing.
TEST(LV2Package, DISABLED_WriteCodesOfThisProcess)
{
    const char* file = std::getenv(kCodesFileVariable);
    ASSERT_NE(file, nullptr);
    auto bundles = packageBundles("mda-lv2");
    ASSERT_FALSE(bundles.empty());
    std::ofstream(file) << codeListing(registryOver(bundles));
}

TEST(LV2Package, ASecondProcessGivesEveryPluginTheSameCodes)
{
    std::vector<std::filesystem::path> bundles;
    if (!requirePackage("mda-lv2", bundles))
        GTEST_SKIP() << "mda-lv2 is not installed";
    std::string own = codeListing(registryOver(bundles));
    ASSERT_FALSE(own.empty());

    std::string pattern = (std::filesystem::temp_directory_path() / "au-codes.XXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    int status = platform::defaults::testing::runChildTests("LV2Package.DISABLED_WriteCodesOfThisProcess",
        kCodesFileVariable, pattern, std::chrono::seconds(60));
    std::ifstream in(pattern);
    std::string theirs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(pattern);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(theirs, own);
}
