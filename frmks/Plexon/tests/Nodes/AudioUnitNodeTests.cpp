// Audio Units as node kinds: their descriptors, parameter keys, the editor-side instance kept in step with the graph node, and presets.
#include <cmath>

#include "NodesTestSupport.h"
#include "PXAudioUnitNode.h"
#include "VLAUHelpers.h"
#include "QXInfo.h"
#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/Observation/Observable.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using platform::foundation::Dictionary;
using Value = platform::foundation::Value;

namespace {

// Each test gets a node environment from the base class and, on top of it, the registry of
// built-in test units. Descriptors outlive a single test, so a test that changes a unit's state or
// a process-wide setting has to put it back.
class AudioUnitNodesTest : public NodesTest {
protected:
    void SetUp() override
    {
        NodesTest::SetUp();
        // Descriptors are interned for the process and keep their component,
        // so every test of the process shares one registry.
        static const auto& registry = *new std::shared_ptr<platform::audiotoolbox::ComponentRegistry>(
            platform::audiotoolbox::ComponentRegistry::create({.builtInUnits = true, .lv2Plugins = false, .lv2Path = {}}));
        // The registry is made once and never destroyed, but it is set as current again for every
        // test.
        platform::audiotoolbox::ComponentRegistry::setCurrent(registry);
        // Hosting is a process-wide switch, so each test starts with it off, whatever the one
        // before it chose.
        VLAUDescriptor::setEnableFarunitHosting(false);
    }
    void TearDown() override
    {
        // Work still queued may refer to nodes of the test, so it is run while the base fixture is
        // still set up.
        world.runUntilIdle();
        NodesTest::TearDown();
    }

    // A node of the unit whose instance has loaded.
    std::shared_ptr<PXAudioUnitNode> loadedNode(const char* uid)
    {
        // Returns null when the node cannot be made, so callers assert on the result before using
        // it.
        auto node = makeNode<PXAudioUnitNode>(uid);
        if (!node)
            return nullptr;
        auto& instance = node->auInstance();
        world.runUntil([&] { return instance->audioUnit() != nullptr; });
        // Having the audio unit is not the end of loading: work queued along with it is run too,
        // so a test that notes the settings afterwards starts from a settled state.
        world.runUntilIdle();
        return node;
    }

    platform::defaults::testing::ScratchDirectory settings;
};

// A scanner of the test's own: a script that prints the records it was last given.
class ScriptedScanner {
public:
    // The script just prints the "records" file beside it. setUnits() can thus change what the
    // next scan finds by rewriting that file, while the script and its path stay the same.
    ScriptedScanner()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "px-scan.XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_folder = pattern;
        const auto script = m_folder / "scanner";
        // The temporary stream is closed at the end of this statement, so the script is complete
        // before it is made executable and its path is handed over.
        std::ofstream(script) << "#!/bin/sh\ncat '" << (m_folder / "records").string() << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        VLAUDescriptor::setScannerPath(script.string());
    }
    ~ScriptedScanner()
    {
        // The path is cleared before the folder goes, so that the setting never names a script
        // that has been deleted.
        VLAUDescriptor::setScannerPath(std::nullopt);
        std::filesystem::remove_all(m_folder);
    }
    // Each record: uid, vendor, name.
    void setUnits(const std::vector<std::array<const char*, 3>>& units)
    {
        // Builds the scan result as an array of dictionaries and writes it as a keyed archive,
        // which the script passes on unchanged. Each call replaces the whole list: a unit left out
        // of the new list counts as removed. Every record is marked as not version 3.
        platform::foundation::Array records;
        for (const auto& [uid, vendor, name] : units)
            records.append(Value(Dictionary{{"uid", uid}, {"vendor", vendor}, {"name", name}, {"isV3", false}}));
        auto archive = platform::foundation::KeyedArchiver::archivedData(Value(std::move(records)));
        ASSERT_TRUE(archive.ok());
        // Opening the file truncates it, and it is closed when the function returns, before a scan
        // can read it.
        std::ofstream out(m_folder / "records", std::ios::binary);
        out.write(reinterpret_cast<const char*>(archive.value().bytes().data()), std::streamsize(archive.value().size()));
    }

private:
    std::filesystem::path m_folder;
};

// Leaves out the built-in kinds and keeps the order of the rest, so the order of the offer can be
// compared as well.
std::vector<std::string> unitUIDsOf(const std::vector<std::shared_ptr<PXNodeDescriptor>>& descriptors)
{
    std::vector<std::string> uids;
    for (const auto& descriptor : descriptors)
        if (!descriptor->isBuiltin())
            uids.push_back(descriptor->uid());
    return uids;
}

} // namespace

TEST(AudioUnitParameterKeys, EveryIdentifierHasAKeyAndNoMalformedKeyNamesOne)
{
    struct Case {
        const char* key;
        std::optional<AudioUnitParameterID> identifier;
    };
    // The number after the prefix is read as a signed 32-bit value and then taken as the unsigned
    // identifier: -1 is 0xFFFFFFFF and -2147483648 is 0x80000000. For that reason 2147483648 is
    // refused although it would fit an unsigned identifier. The whole rest of the key must be the
    // number, so a leading space or a trailing letter makes it malformed.
    const Case cases[] = {
        {"__paramID__7", 7},
        {"__paramID__-1", 0xFFFFFFFFu},
        {"__paramID__-2147483648", 0x80000000u},
        {"__paramID__2147483647", 0x7FFFFFFFu},
        {"__paramID__0", 0},
        {"gain", std::nullopt},
        {"__paramID__", std::nullopt},
        {"__paramID__x", std::nullopt},
        {"__paramID__7x", std::nullopt},
        {"__paramID__ 7", std::nullopt},
        {"__paramID__2147483648", std::nullopt},
        {"__paramID__--1", std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(AudioUnitParameterIDFromKey(row.key), row.identifier);
    }
    // Goes from identifier to key and back at both ends of the range and on either side of the
    // sign change, 0x7FFFFFFF and 0x80000000.
    for (AudioUnitParameterID identifier : {0u, 7u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(identifier);
        EXPECT_EQ(AudioUnitParameterIDFromKey(AudioUnitKeyForParameterID(identifier)), identifier);
    }
    EXPECT_EQ(AudioUnitKeyForParameterID(7), "__paramID__7");
    EXPECT_EQ(AudioUnitKeyForParameterID(0xFFFFFFFFu), "__paramID__-1");
}

TEST(AudioUnitParameterKeys, UnitTextsFollowTheUnitCode)
{
    struct Case {
        AudioUnitParameterUnit unit;
        const char* text;
    };
    // The mapping is not one to one: 3 and 16 both give "%". Codes without a text of their own,
    // such as 0 and 25, and the unknown code 99 give an empty string.
    const Case cases[] = {{3, "%"}, {16, "%"}, {4, "Seconds"}, {5, "Samples"}, {6, "Degrees"}, {8, "Hertz"}, {10, "Semi Tones"},
        {11, "MIDI Note #"}, {27, "MIDI Ctrl #"}, {13, "dB"}, {17, "Gain"}, {18, "L/R"}, {24, "ms"}, {0, ""}, {2, ""}, {25, ""}, {99, ""}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.unit);
        AudioUnitParameterInfo info;
        info.unit = row.unit;
        EXPECT_EQ(PXAudioUnitParameterUnitText(info), row.text);
    }
    AudioUnitParameterInfo custom;
    // Code 26 is the custom unit, whose text comes from the unit itself. No unit name is filled in
    // here, so the text is empty; "furlongs" in the hostile unit's test is the case with a name.
    custom.unit = 26;
    EXPECT_EQ(PXAudioUnitParameterUnitText(custom), "");
}

TEST_F(AudioUnitNodesTest, AUnitIsAKindFoundByItsUID)
{
    auto descriptor = std::dynamic_pointer_cast<PXAUNodeDescriptor>(PXNodeDescriptor::descriptorFromUID("aufx.TnTs.gain"));
    ASSERT_TRUE(descriptor);
    // The second lookup must return the same object, not an equal one. Views and nodes that hold a
    // descriptor can then compare by pointer and observe one shared object.
    EXPECT_EQ(PXNodeDescriptor::descriptorFromUID("aufx.TnTs.gain"), descriptor);
    EXPECT_FALSE(descriptor->isBuiltin());
    EXPECT_TRUE(descriptor->valid());
    EXPECT_EQ(descriptor->uid(), "aufx.TnTs.gain");
    EXPECT_EQ(descriptor->name(), descriptor->auDescriptor()->name());
    EXPECT_EQ(descriptor->presetExtension(), "aupreset");
    ASSERT_TRUE(descriptor->userPresetsURL());
    EXPECT_EQ(descriptor->userPresetsURL()->filename(), descriptor->auDescriptor()->name());
    EXPECT_TRUE(descriptor->isEqual(*descriptor));
    EXPECT_FALSE(descriptor->isEqual(*PXNodeDescriptor::descriptorFromUID("com.velmora.Volume")));

    // A unit that is not installed is found but not valid; a uid of no unit form finds nothing.
    auto missing = PXNodeDescriptor::descriptorFromUID("aufx.Nope.none");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->valid());
    EXPECT_FALSE(PXNodeDescriptor::descriptorFromUID("not.a-unit"));

    // A deny-listed unit is never offered, but still found.
    PXDescriptorLoader::setLoadJavaScriptInfoReplacement([](const PXDescriptorLoader& loader) {
        // Starts from the original information and replaces a single key, so the built-in kinds
        // keep their entries.
        Dictionary infos = *loader.originalLoadJavaScriptInfo().dictionary();
        infos.set("PXAUDescriptors", Dictionary{{"allowList", Dictionary{}}, {"denyList", Dictionary{{"aufx.TnTs.mono", true}}}});
        return Value(infos);
    });
    // Comes after the replacement is set, so that the catalogue is built again from the changed
    // lists.
    plexon_testing::resetDescriptorCatalogue();
    // Three units go in and one comes out: gain is kept, mono is on the deny list, and the last
    // one is not installed.
    const auto offered = PXAUNodeDescriptor::availableNodes({VLAUDescriptor::unitWithUid("aufx.TnTs.gain"),
        VLAUDescriptor::unitWithUid("aufx.TnTs.mono"), VLAUDescriptor::unitWithUid("aufx.Nope.none")});
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], descriptor);
    EXPECT_TRUE(PXNodeDescriptor::descriptorFromUID("aufx.TnTs.mono"));
}

// The offer is the catalogue's list of installed effects and music effects,
// in its order (vendor, then name, without case), after the built-in kinds;
// it follows the catalogue as units come and go, and each unit keeps its
// descriptor object throughout.
TEST_F(AudioUnitNodesTest, TheOfferFollowsTheCatalogueOfInstalledEffects)
{
    ScriptedScanner scanner;
    // Five records, of which three are offered. The "aumu" unit is an instrument and not an
    // effect, and "aufx.Deny.nope" is denied below. The vendor "acme" in lower case tests the
    // order: compared with case it would come after "Blip", but without case it stands with
    // "Acme", where "Arpeggiator" precedes "Delay".
    scanner.setUnits({{"aufx.Blip.comp", "Blip", "Compressor"}, {"aumu.Acme.synt", "Acme", "Synth"},
        {"aufx.Acme.dely", "acme", "Delay"}, {"aumf.Acme.arpg", "Acme", "Arpeggiator"}, {"aufx.Deny.nope", "Deny", "Denied"}});
    PXDescriptorLoader::setLoadJavaScriptInfoReplacement([](const PXDescriptorLoader& loader) {
        Dictionary infos = *loader.originalLoadJavaScriptInfo().dictionary();
        // Copies the existing unit lists and changes the deny list alone, so the allow list stays
        // as it was loaded.
        Dictionary units = *infos.find("PXAUDescriptors")->dictionary();
        units.set("denyList", Dictionary{{"aufx.Deny.nope", true}});
        infos.set("PXAUDescriptors", units);
        return Value(infos);
    });
    plexon_testing::resetDescriptorCatalogue();
    int heard = 0;
    auto observer = platform::observation::NotificationCenter::defaultCenter().addObserver(
        PXNodeAvailableNodesDidChangeNotification, nullptr, nullptr, [&](const auto&) { ++heard; });
    // The number of built-in kinds is where the units begin, so later checks can count from it
    // without knowing how many there are.
    const size_t builtin = PXVLNodeDescriptor::availableNodes().size();

    // The first list asks the catalogue, whose first scan answers later; its
    // monitor then rebuilds the list.
    (void)PXNodeDescriptor::availableNodes();
    // Waits for the first scan to finish. The list asked for just before only set it going, and
    // the notice counted below comes with its result.
    settleUnitCatalogue();
    EXPECT_EQ(heard, 1);
    auto offered = PXNodeDescriptor::availableNodes();
    ASSERT_EQ(offered.size(), builtin + 3);
    EXPECT_EQ(unitUIDsOf(offered), (std::vector<std::string>{"aumf.Acme.arpg", "aufx.Acme.dely", "aufx.Blip.comp"}));
    for (size_t index = 0; index < builtin; ++index)
        EXPECT_TRUE(offered[index]->isBuiltin()) << "the built-in kinds come first";
    auto compressor = PXNodeDescriptor::descriptorFromUID("aufx.Blip.comp");
    auto delay = PXNodeDescriptor::descriptorFromUID("aufx.Acme.dely");
    // With the units in the order arpeggiator, delay, compressor, the compressor stands two places
    // after the first unit and the delay one place after it.
    EXPECT_EQ(offered[builtin + 2], compressor);
    EXPECT_EQ(offered[builtin + 1], delay);
    EXPECT_EQ(compressor->name(), "Compressor");
    EXPECT_EQ(compressor->vendor(), "Blip");
    ASSERT_TRUE(PXNodeDescriptor::descriptorFromUID("aufx.Deny.nope")) << "a deny-listed unit is still found by its uid";

    // A unit removed from the component folders leaves the offer at the
    // rescan, stays reachable by uid and is no longer valid.
    scanner.setUnits({{"aufx.Blip.comp", "Blip", "Compressor"}, {"aumf.Acme.arpg", "Acme", "Arpeggiator"}});
    // Runs the rescan on the file event queue, the way a change in the component folders would
    // reach it.
    VLAUDescriptor::fileEventQueue()->async([] { VLAUDescriptor::_componentFolderListChanged(false); });
    // The job on that queue has to run first; otherwise the wait that follows could find the
    // catalogue settled before the rescan had begun.
    world.runUntilIdle();
    settleUnitCatalogue();
    EXPECT_EQ(heard, 2);
    offered = PXNodeDescriptor::availableNodes();
    EXPECT_EQ(unitUIDsOf(offered), (std::vector<std::string>{"aumf.Acme.arpg", "aufx.Blip.comp"}));
    // Compares pointers: the compressor is still the object found before the rescan, so a rebuilt
    // list reuses its descriptors.
    EXPECT_EQ(offered.back(), compressor);
    EXPECT_EQ(PXNodeDescriptor::descriptorFromUID("aufx.Acme.dely"), delay);
    EXPECT_FALSE(delay->valid());
    EXPECT_TRUE(compressor->valid());

    // The observer's block refers to the local counter, so it must be gone before this function
    // returns.
    platform::observation::NotificationCenter::defaultCenter().removeObserver(observer);
    // The rescan judged every interned unit by this test's records: the
    // built-in units are installed again for the tests that follow.
    for (const auto& unit : VLAUDescriptor::_allDescriptors())
        if (unit->component())
            unit->setIsValidOnDisk(true);
}

TEST_F(AudioUnitNodesTest, EachValidityNoticeAnnouncesValidOnce)
{
    auto descriptor = PXAUNodeDescriptor::descriptorWithUID("aufx.TnTs.1to2");
    ASSERT_TRUE(descriptor);
    int before = 0, after = 0;
    // With Prior the block runs twice for each change, once before it with isPrior set and once
    // after it. Two changes, to false and back to true, make two calls of each kind; more would
    // mean that a notice was announced twice.
    auto token = descriptor->observe("valid", platform::observation::Observable::Prior | platform::observation::Observable::New,
        [&](const platform::observation::Observable::Change& change) { change.isPrior ? ++before : ++after; });
    descriptor->auDescriptor()->setIsValidOnDisk(false);
    EXPECT_FALSE(descriptor->valid());
    // Ends with the unit valid again, which also leaves the shared descriptor as the other tests
    // expect it.
    descriptor->auDescriptor()->setIsValidOnDisk(true);
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 2);
}

TEST_F(AudioUnitNodesTest, TheInstanceRunsInProcessUnlessHostingIsOnForAVersionTwoUnit)
{
    struct Case {
        const char* uid;
        bool hosting;
        bool inProcess;
    };
    // All four combinations are listed. A separate process is used for the version 2 unit with
    // hosting on; turning hosting on changes nothing for the version 3 unit.
    const Case cases[] = {{"aufx.TnTs.gain", true, false}, {"aufx.TnTs.v3gn", true, true}, {"aufx.TnTs.gain", false, true},
        {"aufx.TnTs.v3gn", false, true}};
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.uid) + (row.hosting ? " hosted" : ""));
        // Set before the node is made, because the instance is checked right after the node is
        // created.
        VLAUDescriptor::setEnableFarunitHosting(row.hosting);
        auto node = makeNode<PXAudioUnitNode>(row.uid);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->auInstance()->inProcess(), row.inProcess);
        // The instance on the editor side and the node in the graph carry the same identifier,
        // which is what ties the two together.
        EXPECT_EQ(node->auInstance()->uid(), node->auNode()->audioUnitUUID());
        // Takes the instance down and runs the work this queues before the next row switches
        // hosting.
        node->auInstance()->destroyAudioUnit();
        world.runUntilIdle();
    }
    VLAUDescriptor::setEnableFarunitHosting(false);
}

TEST_F(AudioUnitNodesTest, OnlyAVersionThreeUnitsInstanceReceivesTheVisualizerTap)
{
    struct Case {
        const char* uid;
        bool tapped;
    };
    const Case cases[] = {{"aufx.TnTs.v3gn", true}, {"aufx.TnTs.gain", false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.uid);
        auto node = makeNode<PXAudioUnitNode>(row.uid);
        ASSERT_TRUE(node);
        // The port name is derived from the graph node's identifier, so both sides can work it out
        // for themselves. For a version 2 unit there must be no name at all, not an empty one.
        const auto expected = row.tapped
            ? std::optional<std::string>(VLAUVisualizerTapPortName(node->auNode()->audioUnitUUID()))
            : std::nullopt;
        EXPECT_EQ(node->auInstance()->visualizerRecievePortName(), expected);
        node->auInstance()->destroyAudioUnit();
        world.runUntilIdle();
    }
}

TEST_F(AudioUnitNodesTest, ParametersComeOnceTheUnitHasLoaded)
{
    // A version-3 unit loads asynchronously: until then there are no parameters and writes fail.
    auto later = makeNode<PXAudioUnitNode>("aufx.TnTs.v3gn");
    ASSERT_TRUE(later);
    // (Its first load in a process is; later ones may answer at once.)
    if (!later->auInstance()->audioUnit()) {
        // Checked only while the unit is still loading, so a load that answers at once skips these
        // two checks without failing the test.
        EXPECT_TRUE(later->parameters().empty());
        EXPECT_FALSE(later->setParameterValue(-6, "__paramID__0"));
    }
    world.runUntil([&] { return later->auInstance()->audioUnit() != nullptr; });
    ASSERT_FALSE(later->parameters().empty());
    // The node's own "modelEnabled" stands first, ahead of whatever the unit supplies.
    EXPECT_EQ(later->parameters()[0].identifier(), "modelEnabled");

    auto node = loadedNode("aufx.TnTs.gain");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->auNode()->auDescriptorUID(), "aufx.TnTs.gain");
    const auto parameters = node->parameters();
    // One parameter of the unit plus "modelEnabled" makes two. The unit's identifier 0 appears as
    // the key "__paramID__0".
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_EQ(parameters[0].identifier(), "modelEnabled");
    EXPECT_EQ(parameters[1].identifier(), "__paramID__0");
    EXPECT_EQ(parameters[1].name(), "Gain");
    EXPECT_EQ(parameters[1].unit(), "dB");
    EXPECT_EQ(parameters[1].minValue(), -96);
    EXPECT_EQ(parameters[1].maxValue(), 24);

    // A write reaches the instance at once and the graph node's settings once the instance reports it.
    int commits = 0;
    // A local class cannot capture the counter, so it gets a pointer to it; the counter is
    // declared first and therefore outlives the observer.
    struct Committed : QXModelObserver {
        int* count;
        void modelDidCommit(QXModelBase&) override { ++*count; }
    } observer;
    observer.count = &commits;
    node->addCommitObserver(observer);
    // Taken before the write, so that the check at the end can tell that the settings changed.
    const Value settingsBefore = node->auNode()->auSettings();
    ASSERT_TRUE(node->setParameterValue(-6, "__paramID__0"));
    EXPECT_FLOAT_EQ(node->auInstance()->valueForParameter(0), -6);
    EXPECT_EQ(node->valueAtKeyPath("__paramID__0"), Value(-6.0f));
    // The instance has the new value already, but the graph node's settings follow only when the
    // queued report has run. Checking them before this line would be too early.
    world.runUntilIdle();
    // At least one commit is required; the exact number is left open.
    EXPECT_GE(commits, 1);
    EXPECT_NE(node->auNode()->auSettings(), settingsBefore);
    // A malformed number and a key without the prefix are both refused and reported as false.
    EXPECT_FALSE(node->setParameterValue(1, "__paramID__x"));
    EXPECT_FALSE(node->setParameterValue(1, "gain"));
}

TEST_F(AudioUnitNodesTest, HostileParametersAreNamedAndTheLastIdentifierIsReachable)
{
    auto node = loadedNode("aufx.TnTs.host");
    ASSERT_TRUE(node && node->auInstance()->audioUnit());
    // Keyed by identifier so that the checks do not depend on the order of the parameters. Should
    // two share an identifier, emplace() keeps the first.
    std::map<std::string, PXNodeParameter> byIdentifier;
    for (const auto& parameter : node->parameters())
        byIdentifier.emplace(parameter.identifier(), parameter);
    ASSERT_TRUE(byIdentifier.contains("__paramID__-1"));
    EXPECT_EQ(byIdentifier.at("__paramID__-1").name(), "Last identifier");
    EXPECT_EQ(byIdentifier.at("__paramID__6").name(), "parameter");
    EXPECT_EQ(byIdentifier.at("__paramID__5").name(), std::string(60, 'L'));
    EXPECT_EQ(byIdentifier.at("__paramID__7").unit(), "furlongs");
    // The key ends in -1, and the write must arrive at the unsigned identifier 0xFFFFFFFF, which
    // the next line reads back from the instance.
    EXPECT_TRUE(node->setParameterValue(1, "__paramID__-1"));
    EXPECT_FLOAT_EQ(node->auInstance()->valueForParameter(0xFFFFFFFFu), 1);
}

TEST_F(AudioUnitNodesTest, APresetHoldsTheUnitsSettingsAloneAndBareSettingsApplyAsWrapped)
{
    auto node = loadedNode("aufx.TnTs.gain");
    ASSERT_TRUE(node);
    ASSERT_TRUE(node->setParameterValue(-12, "__paramID__0"));
    // The preset is compared with the graph node's settings, which take in the write only once the
    // queued work has run.
    world.runUntilIdle();
    const auto preset = node->preset();
    EXPECT_EQ(preset->values(), node->auNode()->auSettings());
    // The values are the unit's settings themselves, not a dictionary that holds them under the
    // node's settings key.
    EXPECT_FALSE(preset->values().find(WLAudioUnitNodeSettingsKey));

    // Moves the gain away from -12, so that finding -12 after the update proves that the preset
    // was applied. The same is done before the wrapped preset.
    ASSERT_TRUE(node->setParameterValue(0, "__paramID__0"));
    world.runUntilIdle();
    ASSERT_TRUE(node->updateFromPreset(*preset).ok());
    EXPECT_FLOAT_EQ(node->auInstance()->valueForParameter(0), -12);
    // Kept for the last check: bare and wrapped settings must leave the graph node with equal
    // settings, not merely the same gain.
    const Value bare = node->auNode()->auSettings();

    ASSERT_TRUE(node->setParameterValue(0, "__paramID__0"));
    world.runUntilIdle();
    ASSERT_TRUE(node->updateFromPreset(PXPreset("Wrapped", Dictionary{{WLAudioUnitNodeSettingsKey, preset->values()}})).ok());
    EXPECT_FLOAT_EQ(node->auInstance()->valueForParameter(0), -12);
    EXPECT_EQ(node->auNode()->auSettings(), bare);
}

TEST_F(AudioUnitNodesTest, AStoredAudioUnitNodeComesBackWithItsUnitAndSettings)
{
    auto node = loadedNode("aufx.TnTs.gain");
    ASSERT_TRUE(node);
    ASSERT_TRUE(node->setParameterValue(-3, "__paramID__0"));
    // The archive is taken after this, because -3 is not in the graph node's settings until the
    // instance has reported it.
    world.runUntilIdle();
    auto restored = PXNode::initWithArchive(node->archive());
    ASSERT_TRUE(restored.ok()) << restored.error().message;
    auto again = std::dynamic_pointer_cast<PXAudioUnitNode>(*restored);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->auNode()->audioUnitUUID(), node->auNode()->audioUnitUUID());
    auto& instance = again->auInstance();
    // The restored node has an instance of its own that loads anew, so its gain can be read only
    // when the audio unit is there.
    world.runUntil([&] { return instance->audioUnit() != nullptr; });
    EXPECT_FLOAT_EQ(instance->valueForParameter(0), -3);

    // An Audio Unit node class over a built-in kind's descriptor is refused.
    const Value crossed = Dictionary{{"descriptorUID", "com.velmora.Volume"},
        {"graphNode", Dictionary{{"class", "WLAudioUnitNode"}, {"uid", "X"}}}};
    EXPECT_FALSE(PXNode::initWithArchive(crossed).ok());
}
