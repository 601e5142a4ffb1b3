// LV2PackageTests: the plug-ins of the LV2 packages the set-up installs, listed as components, alike in every process.
#include "platform/AudioToolbox/AudioComponent.h"
#include "platform/AudioToolbox/AudioUnitParameters.h"
#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/AudioToolbox/AudioUnit.h"
#include "platform/Defaults/testing/ChildTests.h"
#include "UnitTestSupport.h"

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

// Environment variable through which the parent test tells its child process which file to write
// the listing to.
constexpr const char* kCodesFileVariable = "TONARA_AU_CODES_FILE";

// The LV2 bundles a Debian package installed, from dpkg's own list of its files.
std::vector<std::filesystem::path> packageBundles(const std::string& package)
{
    // The list holds one installed path per line, directories included, so a bundle shows up as a
    // line ending in ".lv2". If no list can be opened, the loop never runs and the empty result
    // means the package is not installed.
    std::vector<std::filesystem::path> bundles;
    std::ifstream list("/var/lib/dpkg/info/" + package + ".list");
    // For packages that can be installed for several architectures, dpkg adds the architecture to
    // the list's name.
    if (!list)
        list.open("/var/lib/dpkg/info/" + package + ":amd64.list");
    std::string line;
    while (std::getline(list, line)) {
        // The list records what was installed, not what is on the disk now, so the manifest is
        // looked for as well.
        if (line.ends_with(".lv2") && std::filesystem::exists(std::filesystem::path(line) / "manifest.ttl"))
            bundles.emplace_back(line);
    }
    // A fixed order keeps `bundles.front()`, from which registryOver() takes its search path, the
    // same on every run.
    std::sort(bundles.begin(), bundles.end());
    return bundles;
}

// Skips the test when the package is missing, unless the run demands it.
bool requirePackage(const std::string& package, std::vector<std::filesystem::path>& bundles)
{
    // Fills the caller's list and says whether it holds anything. On false the caller must write
    // GTEST_SKIP itself, since that macro leaves only the function it stands in.
    bundles = packageBundles(package);
    if (!bundles.empty())
        return true;
    // Only the variable's presence counts, not its value. The failure recorded here outweighs the
    // caller's skip, so a run that demands the packages turns red instead of passing over the
    // test.
    if (std::getenv("TONARA_REQUIRE_LV2_PLUGINS"))
        ADD_FAILURE() << package << " is not installed (scripts/setup.sh installs it)";
    return false;
}

// The plug-in URIs of `bundles`, as lilv itself reads them, with their number of ports.
std::map<std::string, uint32_t> pluginsOf(const std::vector<std::filesystem::path>& bundles)
{
    // Reads the bundles without the registry, which gives the tests a second source to hold the
    // registry's list against.
    std::map<std::string, uint32_t> plugins;
    LilvWorld* world = lilv_world_new();
    for (const auto& bundle : bundles) {
        // lilv takes a bundle as the URI of its directory and needs the slash at the end.
        std::string uri = "file://" + bundle.string() + "/";
        LilvNode* node = lilv_new_uri(world, uri.c_str());
        lilv_world_load_bundle(world, node);
        lilv_node_free(node);
    }
    // The collection and the plug-ins in it belong to the world and are not freed one by one.
    const LilvPlugins* all = lilv_world_get_all_plugins(world);
    LILV_FOREACH (plugins, i, all) {
        const LilvPlugin* plugin = lilv_plugins_get(all, i);
        // The map's key copies the URI's text, which is gone once the world is freed below.
        plugins[lilv_node_as_uri(lilv_plugin_get_uri(plugin))] = lilv_plugin_get_num_ports(plugin);
    }
    lilv_world_free(world);
    return plugins;
}

std::shared_ptr<ComponentRegistry> registryOver(const std::vector<std::filesystem::path>& bundles)
{
    // `bundles` must not be empty, so callers check that first. The search path is the directory
    // that holds the bundles, so plug-ins of other packages installed there may be listed too; the
    // tests therefore look plug-ins up by URI instead of counting components.
    return ComponentRegistry::create(
        {.builtInUnits = true, .lv2Plugins = true, .lv2Path = bundles.front().parent_path().string()});
}

const ComponentRecord* recordOf(const std::shared_ptr<ComponentRegistry>& registry, const std::string& uri)
{
    // The record belongs to the registry and is valid only while that lives. Null means that no
    // component has this URI.
    for (AudioComponent c : registry->components()) {
        if (c->lv2URI == uri)
            return c;
    }
    return nullptr;
}

// One line per LV2 component: URI, uid and name.
std::string codeListing(const std::shared_ptr<ComponentRegistry>& registry)
{
    // Lines keep the registry's order, so comparing two listings compares the order of the
    // components as well as their codes. Built-in units are left out, and a missing name leaves
    // the end of its line empty.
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
    // The length is checked because all_of accepts an empty text. The cast is needed because
    // isalnum is undefined for negative values, which a plain char can have.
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
    // Built over the same bundles lilv has just read, so each URI in `plugins` must have its
    // record here.
    auto registry = registryOver(bundles);

    std::set<std::string> uids;
    for (const auto& [uri, ports] : plugins) {
        SCOPED_TRACE(uri);
        const ComponentRecord* record = recordOf(registry, uri);
        // Fatal, because everything after it reads through the record.
        ASSERT_NE(record, nullptr) << "left out";
        EXPECT_TRUE(isCode(record->description.componentManufacturer));
        EXPECT_TRUE(isCode(record->description.componentSubType));
        // insert() reports false for a uid already in the set, which is how two plug-ins with the
        // same codes are caught.
        EXPECT_TRUE(uids.insert(record->uid()).second) << "uid taken twice: " << record->uid();
        ASSERT_TRUE(record->name);
        // A full name reads "maker: plug-in", and neither side may be empty. In "David Robillard:
        // MDA Delay" the separator is at 15 and the length is 26, more than 15 + 2.
        auto colon = record->name->find(": ");
        ASSERT_NE(colon, std::string::npos);
        EXPECT_GT(colon, 0u);
        EXPECT_GT(record->name->size(), colon + 2);
        for (const auto& parameter : record->parameters) {
            // A parameter's identifier is the index of its LV2 port, so it has to be below the
            // number of ports lilv counted.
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
    // The name before the colon is the maker the plug-in's files give, not the authority of its
    // URI. An empty list of parameters or presets means that they are not checked in that row, not
    // that the plug-in has none.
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
        // The name is optional; comparing it directly makes a missing one fail here instead of
        // being read.
        EXPECT_EQ(record->name, row.name);
        // Compares the parameters by position, as far as the row goes; further ones in the record
        // would not fail the test.
        for (size_t i = 0; i < row.parameters.size(); ++i) {
            auto [id, name, min, max, def] = row.parameters[i];
            // Fatal, so a record with too few parameters is never indexed past its end.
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
            // Collected in a set, so the names have to agree but their order is left open.
            std::set<std::string> names;
            for (const auto& preset : record->presets)
                names.insert(preset.name);
            EXPECT_EQ(names, std::set<std::string>(row.presets.begin(), row.presets.end()));
            // Numbers must equal positions from 0 up, because a client selects a preset by its
            // number.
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
    // Fatal, since the lines below read the first parameter.
    ASSERT_EQ(amp->parameters.size(), 1u);
    EXPECT_EQ(amp->parameters[0].name, "Amps gain (dB)");
    EXPECT_FLOAT_EQ(amp->parameters[0].minimum, -70);
    EXPECT_FLOAT_EQ(amp->parameters[0].maximum, 70);
    // The unit stays generic although the name mentions dB: a name alone does not decide the unit.
    EXPECT_EQ(amp->parameters[0].unit, kAudioUnitParameterUnit_Generic);
    // One pair, one channel in and one out. Both sides are turned into text, so a mismatch prints
    // readably.
    EXPECT_EQ(amp->configurationInfo->find("ChannelConfigurations")->description(),
        platform::foundation::Value(platform::foundation::Array {platform::foundation::Value(
                                        platform::foundation::Array {1, 1})})
            .description());
}

// Run by the test below in a child process: writes this process's listing.
TEST(LV2Package, DISABLED_WriteCodesOfThisProcess)
{
    // The variable is set only by the parent test. Without it this test fails at once and writes
    // nothing, should someone run the disabled tests by hand.
    const char* file = std::getenv(kCodesFileVariable);
    ASSERT_NE(file, nullptr);
    auto bundles = packageBundles("mda-lv2");
    ASSERT_FALSE(bundles.empty());
    // The stream is a temporary, closed at the end of this statement, so the whole listing is in
    // the file before the process ends.
    std::ofstream(file) << codeListing(registryOver(bundles));
}

TEST(LV2Package, ASecondProcessGivesEveryPluginTheSameCodes)
{
    std::vector<std::filesystem::path> bundles;
    if (!requirePackage("mda-lv2", bundles))
        GTEST_SKIP() << "mda-lv2 is not installed";
    // The registry is built afresh here and again in the child, so codes that depended on one
    // process's addresses or hash seeds would differ.
    std::string own = codeListing(registryOver(bundles));
    ASSERT_FALSE(own.empty());

    std::string pattern = (std::filesystem::temp_directory_path() / "au-codes.XXXXXX").string();
    // mkstemp creates the file and replaces the X's in the string itself, so from here on
    // `pattern` is the file's real path.
    int fd = ::mkstemp(pattern.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Runs just the disabled test in a child process, with the path in its environment and 60
    // seconds to finish.
    int status = platform::defaults::testing::runChildTests("LV2Package.DISABLED_WriteCodesOfThisProcess",
        kCodesFileVariable, pattern, std::chrono::seconds(60));
    // The file is read and removed before the status is checked, so a child that failed leaves
    // nothing behind.
    std::ifstream in(pattern);
    std::string theirs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(pattern);
    // Comes before the comparison, so a failed child is reported as that and not as a difference
    // in codes.
    ASSERT_EQ(status, 0);
    EXPECT_EQ(theirs, own);
}

namespace {

// An LV2 registry installed while it lives, with instances disposed at its end.
struct InstalledRegistry {
    // The registry is moved in, so the tests get at it through ComponentRegistry::current(), which
    // is also what the C functions search.
    explicit InstalledRegistry(std::shared_ptr<ComponentRegistry> registry) { ComponentRegistry::setCurrent(std::move(registry)); }
    // Runs on every way out of a test, a fatal assertion included. Instances go first, while the
    // registry with the records they were made from is still installed.
    ~InstalledRegistry()
    {
        for (AudioUnit unit : open)
            (void)AudioComponentInstanceDispose(unit);
        ComponentRegistry::setCurrent(nullptr);
    }
    // The unit stays this object's to dispose of, and callers must not do it themselves. A failure
    // is recorded and null returned, since a fatal assertion cannot be used in a function that
    // returns a value.
    AudioUnit instance(const ComponentRecord* record)
    {
        AudioUnit unit = nullptr;
        EXPECT_EQ(AudioComponentInstanceNew(record, &unit), noErr);
        if (unit)
            open.push_back(unit);
        return unit;
    }
    std::vector<AudioUnit> open;
};

void setFormat(AudioUnit unit, AudioUnitScope scope, double rate, UInt32 channels)
{
    AudioStreamBasicDescription format;
    format.mSampleRate = rate;
    format.mFormatID = kFourCC("lpcm");
    format.mFormatFlags = 41;
    // The sizes have to agree with each other: 32 bits are 4 bytes a sample, and with one frame to
    // a packet the packet is as large as the frame.
    format.mBytesPerPacket = 4;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 4;
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 32;
    // A fatal assertion here leaves only this helper; the calling test records the failure and
    // goes on.
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format), noErr);
}

} // namespace

TEST(LV2Package, AnAmplifierRendersEachChannelAtItsOwnGain)
{
    using namespace platform::audiotoolbox::testing;
    std::vector<std::filesystem::path> bundles;
    if (!requirePackage("swh-lv2", bundles))
        GTEST_SKIP() << "swh-lv2 is not installed";
    // Declared ahead of the units, so all of them are disposed of wherever the test stops.
    InstalledRegistry installed(registryOver(bundles));
    const ComponentRecord* amp = recordOf(ComponentRegistry::current(), "http://plugin.org.uk/swh-plugins/amp");
    ASSERT_NE(amp, nullptr);

    // In decibels: 0 leaves the signal alone, 6.0206 doubles it, -6.0206 halves it, and -70, the
    // parameter's minimum, leaves about 0.0003 of it.
    const float gains[] = {0, 6.0206f, -6.0206f, -70};
    const UInt32 frames = 1024;
    // Takes the gains two at a time: (0, 6.0206), then (-6.0206, -70). Testing i + 1 keeps the
    // second of a pair inside the array.
    for (size_t i = 0; i + 1 < std::size(gains); i += 2) {
        // One mono instance per channel, as a stereo signal is split over a mono unit.
        for (float gain : {gains[i], gains[i + 1]}) {
            SCOPED_TRACE(gain);
            AudioUnit unit = installed.instance(amp);
            ASSERT_NE(unit, nullptr);
            // Formats, gain and render callback are all set before AudioUnitInitialize, because a
            // unit settles its stream formats when it is initialized.
            setFormat(unit, kAudioUnitScope_Input, 48000, 1);
            setFormat(unit, kAudioUnitScope_Output, 48000, 1);
            ASSERT_EQ(AudioUnitSetParameter(unit, amp->parameters[0].identifier, kAudioUnitScope_Global, 0, gain, 0), noErr);
            // The unit is given this object's address and pulls its input through it, so the
            // source has to live until the render below has returned.
            Source source {{sine(1000, 48000, frames)}};
            AURenderCallbackStruct callback {Source::pull, &source};
            ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                          sizeof callback),
                noErr);
            ASSERT_EQ(AudioUnitInitialize(unit), noErr);
            Output output(1, frames);
            AudioTimeStamp stamp;
            AudioUnitRenderActionFlags flags = 0;
            ASSERT_EQ(AudioUnitRender(unit, &flags, &stamp, 0, frames, output.list()), noErr);
            // Turns decibels into a factor: 10 to the power of 6.0206 / 20 is about 2.
            const float factor = std::pow(10.0f, gain / 20.0f);
            // Keeping only the largest deviation gives one message per gain instead of one for
            // each of 1024 frames.
            float worst = 0;
            for (UInt32 f = 0; f < frames; ++f)
                worst = std::max(worst, std::abs(output.samples[0][f] - source.channels[0][f] * factor));
            EXPECT_LT(worst, 1e-6f);
        }
    }
}

TEST(LV2Package, PresetsAndStateOfAPlugin)
{
    std::vector<std::filesystem::path> bundles;
    if (!requirePackage("mda-lv2", bundles))
        GTEST_SKIP() << "mda-lv2 is not installed";
    InstalledRegistry installed(registryOver(bundles));
    const ComponentRecord* detune = recordOf(ComponentRegistry::current(), "http://drobilla.net/plugins/mda/Detune");
    ASSERT_NE(detune, nullptr);
    ASSERT_FALSE(detune->presets.empty());
    AudioUnit unit = installed.instance(detune);
    ASSERT_NE(unit, nullptr);
    AudioUnitParameterID first = detune->parameters[0].identifier;

    // Selecting a preset sets the values its file gives (detune, mix).
    struct Row { const char* preset; float detune; float mix; };
    const Row rows[] = {{"Out Of Tune", 0.8f, 0.7f}, {"Stereo Detune", 0.2f, 0.9f}, {"Symphonic", 0.2f, 0.9f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.preset);
        // Looked up by name, because a preset's number depends on its place in the list.
        auto preset = std::find_if(detune->presets.begin(), detune->presets.end(),
            [&](const FactoryPreset& p) { return p.name == row.preset; });
        ASSERT_NE(preset, detune->presets.end());
        // Puts a value in place that no preset sets. "Stereo Detune" and "Symphonic" both expect
        // 0.2, so without this a third selection that did nothing would still pass.
        ASSERT_EQ(AudioUnitSetParameter(unit, first, kAudioUnitScope_Global, 0, 0.5f, 0), noErr);
        // The number alone makes the choice; the name is left null.
        AUPreset choice {preset->number, nullptr};
        ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &choice,
                      sizeof choice),
            noErr);
        float detuneValue = 0, mixValue = 0;
        ASSERT_EQ(AudioUnitGetParameter(unit, detune->parameters[0].identifier, kAudioUnitScope_Global, 0, &detuneValue), noErr);
        ASSERT_EQ(AudioUnitGetParameter(unit, detune->parameters[1].identifier, kAudioUnitScope_Global, 0, &mixValue), noErr);
        EXPECT_FLOAT_EQ(detuneValue, row.detune);
        EXPECT_FLOAT_EQ(mixValue, row.mix);
    }

    // Differs from every preset's detune value, so finding it again in the second instance shows
    // that it came from the saved state and not from a preset.
    ASSERT_EQ(AudioUnitSetParameter(unit, first, kAudioUnitScope_Global, 0, 0.125f, 0), noErr);
    platform::coreaudio::ObjectReference state = nullptr;
    // The property's value is a reference to an object, so the size is that of a pointer and not
    // of the state.
    UInt32 size = 8;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size), noErr);
    // The call hands over a reference the test owns; adopting it sees to its release.
    auto info = platform::coreaudio::adoptObjectReference(&state);
    ASSERT_TRUE(info && info->find("lv2.state") && info->find("lv2.state")->string());
    EXPECT_EQ(*info->find("lv2.uri")->string(), detune->lv2URI);

    // A separate instance that was never set, so its value can only come from the state handed to
    // it.
    AudioUnit second = installed.instance(detune);
    // Made from a copy of the state, and the test's own to delete at the end. The property is set
    // through the address of this pointer.
    platform::coreaudio::ObjectReference handed = platform::coreaudio::makeObjectReference(*info);
    EXPECT_EQ(AudioUnitSetProperty(second, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &handed, 8), noErr);
    float restored = 0;
    ASSERT_EQ(AudioUnitGetParameter(second, first, kAudioUnitScope_Global, 0, &restored), noErr);
    EXPECT_FLOAT_EQ(restored, 0.125f);

    // A state text that is no state, names no preset, or is another plug-in's is refused, changing nothing.
    const std::string prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n";
    struct Broken { const char* name; std::string text; };
    // Each text fails for a reason of its own. The one with a zero inside gives its length,
    // because a plain C string would end at the zero and lose what follows.
    const Broken brokenRows[] = {
        {"not Turtle", "@prefix nonsense"},
        {"no preset subject", prefixes + "<urn:s> a pset:Ptsere ; lv2:appliesTo <" + detune->lv2URI + "> .\n"},
        {"a blank preset", prefixes + "[] a pset:Preset ; lv2:appliesTo <" + detune->lv2URI + "> .\n"},
        {"another plug-in's", prefixes + "<urn:s> a pset:Preset ; lv2:appliesTo <http://drobilla.net/plugins/mda/Delay> .\n"},
        {"a zero inside", std::string("@prefix lv2: <x> .\0 <urn:s> a <y> .", 33)},
        {"a prefix naming a relative URI",
            "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <h/p:tt/presets#> .\n"
            "<urn:s> a <http://lv2plug.in/ns/ext/presets#Preset> ; lv2:appliesTo <" + detune->lv2URI + "> ; pset:x 1 .\n"},
        {"a prefix it never defines",
            prefixes + "<urn:s> a pset:Preset ; lv2:appliesTo <" + detune->lv2URI + "> ; nope:x 1 .\n"},
    };
    // Replaces the 0.125 just restored, so a refused state that was applied in part, or that reset
    // the unit, would show.
    ASSERT_EQ(AudioUnitSetParameter(second, first, kAudioUnitScope_Global, 0, 0.75f, 0), noErr);
    for (const Broken& row : brokenRows) {
        SCOPED_TRACE(row.name);
        // Starts from a copy of the good state and replaces only its text, so the text alone can
        // cause the refusal.
        platform::foundation::Dictionary broken = *info->dictionary();
        broken.set(platform::foundation::Value("lv2.state"), platform::foundation::Value(row.text));
        *handed = platform::foundation::Value(broken);
        EXPECT_EQ(AudioUnitSetProperty(second, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &handed, 8),
            kAudioUnitErr_InvalidPropertyValue);
        ASSERT_EQ(AudioUnitGetParameter(second, first, kAudioUnitScope_Global, 0, &restored), noErr);
        // A refusal has to come before any change: the parameter still holds what was set ahead of
        // the loop.
        EXPECT_FLOAT_EQ(restored, 0.75f);
    }
    // One reference served all the rows, each giving it new content, so it is deleted once.
    delete handed;
}
