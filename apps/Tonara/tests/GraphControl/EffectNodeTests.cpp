// EffectNodeTests: the uids of a source's effect nodes, when its graphs keep their units running, whether it
// changes the sound, its lead-out and ducking, and name-based instance UUIDs.
#include "CPKAudioSourceMenu.h"
#include "GraphSourceTesting.h"
#include "HDXDevice+TNAudioOverrides.h"
#include "HDXDevice+TNAudioVirtualVolume.h"
#include "TNAudioUnitPolicy.h"
#include "TNGraphControl.h"
#include "TNGraphIdentifiers.h"
#include "TNModelSourceEffectNodes.h"
#include "WLAudioUnitNode.h"

namespace {

using graphsourcetesting::GraphSourceTest;
using EffectNodes = GraphSourceTest;

std::string graphNodeUID(const std::shared_ptr<TNEffectModel>& effect)
{
    return effect->node()->graphNode()->uid();
}

TEST_F(EffectNodes, AnEffectsNodeIsNamedByItsNameAndUidAndToldApartByItsGraphNode)
{
    struct Row {
        const char* name;
        const char* piece;
    };
    // Leading and trailing spaces go, a slash turns into a hyphen, and a name with nothing left
    // becomes an underscore, so that a blank name still gives the ID a piece to build on.
    const Row rows[] = {{" Gain/Trim", "Gain-Trim"}, {"Room Tone ", "Room Tone"}, {"   ", "_"}};
    auto source = application("com.example.ids");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto effect = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
        effect->setName(row.name);
        // The local part of an ID joins the cleaned name and the effect's uid, as in "Gain-Trim-"
        // followed by the uid.
        const std::string local = std::string(row.piece) + "-" + effect->uid();
        const std::string id = effectIDWithEffect(*source, *effect, *device("Duo"));
        EXPECT_EQ(id, nodeIDWithDevice(*source, *device("Duo"), local, graphNodeUID(effect)));
        EXPECT_EQ(id.rfind("WLNode:" + local + ":", 0), 0u) << id;
        EXPECT_EQ(effectNodeIDWithEffect(*source, *effect, *device("Duo")), id);
        const std::string shared = sharedEffectNodeIDWithEffect(*source, *effect, *device("Duo"));
        EXPECT_EQ(shared, nodeIDWithDevice(*source, *device("Duo"), local, "shared|" + graphNodeUID(effect)));
        EXPECT_NE(shared, id) << "a shared graph's node differs from the device graph's on the same device";
        EXPECT_NE(effectIDWithEffect(*source, *effect, *device("Five")), id)
            << "and from the same effect's on another device";
    }
}

TEST_F(EffectNodes, AUnitThatCarriesItsInstanceUUIDKeepsItsGraphNodeUidInTheSharedGraph)
{
    auto source = application("com.example.unit-ids");
    auto unit = TNEffectModel::makeEffect(TNEffectDescriptor("aufx.TnTs.gain"));
    // The instance UUID is set on the audio unit node itself, so the test stops if the effect's
    // graph node is of another type.
    auto node = std::dynamic_pointer_cast<WLAudioUnitNode>(unit->node()->graphNode());
    ASSERT_TRUE(node);
    node->setAudioUnitUUID("6F1D1B7E-2A44-4C1B-9E63-0B7A5E0C1D2F");
    // With an instance UUID set, the shared graph takes the node's uid unchanged, where the test
    // above shows an ID built from name, device and graph node.
    EXPECT_EQ(sharedEffectNodeIDWithEffect(*source, *unit, *device("Duo")), node->uid());
    EXPECT_NE(effectIDWithEffect(*source, *unit, *device("Duo")), node->uid())
        << "device graphs still name it their way";
    node->setAudioUnitUUID("");
    EXPECT_NE(sharedEffectNodeIDWithEffect(*source, *unit, *device("Duo")), node->uid())
        << "an empty entry names no instance";
}

// Fixture for the question whether a graph must keep its audio units running. The answer is asked
// of a source, a device and a flag that is true for the shared graph and false for a device graph.
class KeepAlive : public GraphSourceTest {
protected:
    std::shared_ptr<TNEffectModel> unit(const char* uid, bool editorOpen, bool enabled = true)
    {
        auto effect = processingEffect(uid);
        effect->rowFace().setPopoverPresented(editorOpen);
        effect->setEnabled(enabled);
        return effect;
    }
};

TEST_F(KeepAlive, ASharedGraphKeepsUnitsThatMakeSoundOrShowTheirEditor)
{
    struct Row {
        const char* label;
        const char* uid;
        bool editorOpen;
        bool enabled;
        bool sourceBypass;
        bool onKeepAliveList;
        bool expected;
    };
    // Effect units (aufx) need an open editor or a place on the list, while generators (augn) and
    // instruments (aumu) count without either. Being disabled, or belonging to a source that
    // bypasses its effects, overrules that for a generator, and a built-in effect does not count
    // even with its editor open.
    const Row rows[] = {
        {"an effect unit with its editor open", "aufx.TnTs.gain", true, true, false, false, true},
        {"an effect unit with its editor closed", "aufx.TnTs.gain", false, true, false, false, false},
        {"an effect unit on the keep-alive list", "aufx.TnTs.gain", false, true, false, true, true},
        {"a generator, editor closed", "augn.appl.afpl", false, true, false, false, true},
        {"an instrument, editor closed", "aumu.TnTs.clik", false, true, false, false, true},
        {"a disabled generator", "augn.appl.afpl", false, false, false, false, false},
        {"a generator of a source that bypasses its effects", "augn.appl.afpl", false, true, true, false,
            false},
        {"a built-in effect with its editor open", kEqualizer10NodeUID, true, true, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The policy is static and outlives a row, so it is written in both cases; otherwise the
        // set from the list row would still hold in the rows after it.
        TNAudioUnitPolicy::setKeepAlive(
            row.onKeepAliveList ? TNAudioUnitPolicy::Set {row.uid} : TNAudioUnitPolicy::Set {});
        auto source = application("com.example.keep");
        source->setEffects({unit(row.uid, row.editorOpen, row.enabled)});
        source->setDisableEffects(row.sourceBypass);
        EXPECT_EQ(hostsKeepAliveAudioUnitsWithDevice(*source, device("Duo"), true), row.expected);
    }
    // Leaves the list empty for the cases below and for later tests.
    TNAudioUnitPolicy::setKeepAlive({});
    auto quiet = application("com.example.quiet");
    auto generator = TNEffectModel::makeEffect(TNEffectDescriptor("augn.appl.afpl"));
    quiet->setEffects({generator});
    EXPECT_TRUE(hostsKeepAliveAudioUnitsWithDevice(*quiet, device("Duo"), true))
        << "a generator no graph here runs still makes sound: the daemon runs its copy";
    // Bypass is set on the graph node here, a different switch from the effect's enabled state and
    // the source's disabled effects in the table.
    generator->node()->graphNode()->setBypass(true);
    EXPECT_FALSE(hostsKeepAliveAudioUnitsWithDevice(*quiet, device("Duo"), true)) << "a bypassed generator";
}

TEST_F(KeepAlive, ADeviceGraphKeepsUnitsOnlyWhereItHostsTheEffects)
{
    struct Row {
        const char* label;
        const char* deviceUID;
        bool input;
        const char* host;
        bool excludedSource;
        bool ignoredDevice;
        bool mixDown;
        bool expected;
    };
    // The first row is the plain case, a generator on its host device, and the next five each
    // break a condition. The last row has no host device at all and still keeps the unit, because
    // the source is in mix-down capture and the graph is on the mix-down device.
    const Row rows[] = {
        {"on the host device", "Duo", false, "Duo", false, false, false, true},
        {"on another device", "Five", false, "Duo", false, false, false, false},
        {"with no host device", "Duo", false, nullptr, false, false, false, false},
        {"on an input device", "Mic", true, "Duo", false, false, false, false},
        {"on a device left out of taps", "Duo", false, "Duo", false, true, false, false},
        {"of an excluded source", "Duo", false, "Duo", true, false, false, false},
        {"on the mix-down device of a mix-down capture", "HDXStereoMixdownDevice", false, nullptr, false,
            false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto source = application("com.example.device-keep");
        source->setEffects({unit("augn.appl.afpl", false)});
        source->setSharedEffectHostDevice(row.host ? device(row.host) : nullptr);
        source->setIsExcluded(row.excludedSource);
        // The capture mode is stored under the source's uid, outside the source object, so it is
        // written for false as well as true: a value from another row could otherwise be found by
        // a source with the same uid.
        SourceOptionsRegistry::setFallbackCaptureMode(row.mixDown, source->uid());
        std::shared_ptr<HDXDevice> target = device(row.deviceUID, row.input);
        ASSERT_TRUE(target);
        setIsIgnored(*target, row.ignoredDevice);
        EXPECT_EQ(hostsKeepAliveAudioUnitsWithDevice(*source, target, false), row.expected);
        // Undoes the setting on the device, which later rows look up again by uid.
        setIsIgnored(*target, false);
    }
}

TEST_F(KeepAlive, ADeviceGraphKeepsNoUnitsWhileTheSharedGraphHostsThem)
{
    auto source = application("com.example.shared-keep");
    source->setEffects({unit("aufx.TnTs.gain", true)});
    // Two outputs and an open editor make the source need a shared graph. Duo is the effect host
    // as well, so the device graph's refusal below comes from the shared graph and not from a
    // missing host.
    playOn(*source, {"BuiltInSpeakerDevice", "Duo"});
    source->setSharedEffectHostDevice(device("Duo"));
    EXPECT_FALSE(hostsKeepAliveAudioUnitsWithDevice(*source, device("Duo"), false))
        << "a shared graph is needed";
    EXPECT_TRUE(hostsKeepAliveAudioUnitsWithDevice(*source, device("Duo"), true));
}

TEST_F(EffectNodes, ASourceChangesTheSoundWhenAnyOfItsSettingsDoes)
{
    struct Row {
        const char* label;
        bool muted;
        double volume;
        bool boost;
        const char* selected;
        double targetVirtualVolume;
        bool processing;
        bool expected;
    };
    // The first row is neutral in every setting; the others change one value each, so a failing
    // row points at a single condition.
    const Row rows[] = {
        {"all at rest, no processing effects", false, 1.0, false, nullptr, 1.0, false, false},
        {"all at rest, processing effects", false, 1.0, false, nullptr, 1.0, true, true},
        {"muted", true, 1.0, false, nullptr, 1.0, false, true},
        {"below unity", false, 0.5, false, nullptr, 1.0, false, true},
        {"boosted", false, 1.0, true, nullptr, 1.0, false, true},
        {"redirected", false, 1.0, false, "Five", 1.0, false, true},
        {"a target at a software volume below unity", false, 1.0, false, nullptr, 0.5, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto source = application("com.example.modifies");
        source->volumeController()->setVolume(row.volume);
        source->volumeController()->setMuted(row.muted);
        source->setBoost(row.boost);
        if (row.selected)
            select(*source, row.selected);
        setSVKVolume(*device("Duo"), row.targetVirtualVolume);
        EXPECT_EQ(modifiesAudioOn(*source, device("Duo"), row.processing), row.expected);
        setSVKVolume(*device("Duo"), 1.0);
    }
}

TEST_F(EffectNodes, TheSourcesAskGraphControlOnceItsHookIsInstalled)
{
    auto source = application("com.example.hook");
    // Muting is a change that graph control recognises, so the answer turns from false to true
    // when the hook goes in, with the same arguments.
    source->volumeController()->setMuted(true);
    EXPECT_FALSE(graphModifiesAudioOn(*source, device("Duo"), false)) << "before: only the effects decide";
    installGraphControlSourceHooks();
    EXPECT_TRUE(graphModifiesAudioOn(*source, device("Duo"), false));
    // The hook is global; without this, later tests would run with it installed.
    setGraphModifiesAudioOnHook(nullptr);
}

TEST_F(EffectNodes, UnitTailsNeedALeadOut)
{
    const std::shared_ptr<TNModelSource>& output = TNModelSource::output();
    // A copy taken before the rows replace the chain: the system output source is shared by the
    // whole process, and the last line of the test puts this chain back.
    const TNEffectList outputChain = output->currentEffects();
    struct Row {
        const char* label;
        bool ownUnit;
        bool ownUnitEnabled;
        const char* deviceUID;
        bool outputUnit;
        bool outputUnitEnabled;
        bool expected;
    };
    // A unit in the source's own chain counts even when disabled. One in the system output's chain
    // counts when it is enabled and the device is the system output, here the built-in speakers.
    const Row rows[] = {
        {"a unit of its own", true, true, "Duo", false, false, true},
        {"a disabled unit of its own", true, false, "Duo", false, false, true},
        {"on the system output, whose chain has a processing unit", false, false, "BuiltInSpeakerDevice",
            true, true, true},
        {"on the system output, whose unit is disabled", false, false, "BuiltInSpeakerDevice", true, false,
            false},
        {"on another output", false, false, "Duo", true, true, false},
        {"no unit anywhere", false, false, "BuiltInSpeakerDevice", false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto source = application("com.example.leadout");
        if (row.ownUnit) {
            auto effect = processingEffect("aufx.TnTs.gain");
            effect->setEnabled(row.ownUnitEnabled);
            source->setEffects({effect});
        }
        TNEffectList chain;
        if (row.outputUnit) {
            auto effect = processingEffect("aufx.TnTs.gain");
            effect->setEnabled(row.outputUnitEnabled);
            chain.push_back(effect);
        }
        output->setEffects(chain);
        EXPECT_EQ(needsAudioUnitLeadout(*source, device(row.deviceUID)), row.expected);
    }
    output->setEffects({processingEffect("aufx.TnTs.gain")});
    EXPECT_FALSE(needsAudioUnitLeadout(*TNModelSource::input(), device("BuiltInSpeakerDevice")))
        << "only applications follow the output";
    output->setEffects(outputChain);
}

TEST_F(EffectNodes, ApplicationsFollowVoiceOversDuckingExceptVoiceOverAndSiri)
{
    struct Row {
        const char* label;
        std::shared_ptr<TNModelSource> source;
        bool expected;
    };
    // The two exceptions are made from their special app refs. The Finder row shows that being a
    // special source is not enough to be left out, and the last row covers a source that is no
    // application.
    const Row rows[] = {
        {"an application", application("com.example.duck"), true},
        {"VoiceOver",
            graphsourcetesting::CapturedAppSource::make(
                CPKAudioSourceMenu::appRefForSpecialApp(CPKSpecialAppVoiceOver)),
            false},
        {"Siri",
            graphsourcetesting::CapturedAppSource::make(
                CPKAudioSourceMenu::appRefForSpecialApp(CPKSpecialAppSiri)),
            false},
        {"another special source",
            graphsourcetesting::CapturedAppSource::make(
                CPKAudioSourceMenu::appRefForSpecialApp(CPKSpecialAppFinder)),
            true},
        {"the system output", TNModelSource::output(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(isVoiceOverDuckable(*row.source), row.expected);
    }
}

// The UUID is the first 16 bytes of the text's SHA-256 digest with the version and variant bits
// written over. Standard version 5 uses SHA-1, so a stock generator gives other values for the
// same text.
TEST(NameBasedUUID, IsTheTextsDigestMarkedAsVersion5)
{
    struct Row {
        const char* text;
        const char* expected;
    };
    // SHA-256("abc") begins ba7816bf 8f01cfea 414140de 5dae2223: 0xcf becomes 0x5f, 0x41 becomes 0x81.
    const Row rows[] = {{"abc", "BA7816BF-8F01-5FEA-8141-40DE5DAE2223"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(nameBasedUUID(row.text), row.expected);
    }
    for (const char* text : {"", "6F1D1B7E|WLNode:Gain-1:App:Duo::0123", "another text"}) {
        SCOPED_TRACE(text);
        const std::string uuid = nameBasedUUID(text);
        ASSERT_EQ(uuid.size(), 36u);
        EXPECT_EQ(uuid, nameBasedUUID(text)) << "repeatable";
        EXPECT_EQ(uuid[14], '5') << "the version digit";
        // Character 19 opens the fourth group. Its top two bits are fixed to 10 and the other two
        // come from the digest, which leaves 8, 9, A or B.
        EXPECT_NE(std::string("89AB").find(uuid[19]), std::string::npos) << "the variant digit";
        EXPECT_EQ(uuid.find_first_of("abcdef"), std::string::npos) << "upper case";
        for (size_t dash : {8u, 13u, 18u, 23u})
            EXPECT_EQ(uuid[dash], '-');
    }
    // A difference after the bar has to change the result: graphs that do not host a unit derive
    // its UUID there from the unit's own UUID, a bar and the node's uid.
    EXPECT_NE(nameBasedUUID("a|one"), nameBasedUUID("a|two"));
}

} // namespace
