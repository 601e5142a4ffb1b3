// EntityIdentifiersTests: saved strings come back byte for byte, fresh ones round-trip, and every older form resolves as it did.
#include "EntityIdentifiers.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "HDXDevice+TNAudioPlaceholder.h"
#include "IDStore.h"
#include "PXNodeDescriptor.h"
#include "ShortcutsTestWorld.h"
#include "MWApplicationReference.h"
#include "MWFileRef.h"
#include "TNAppModelSource.h"
#include "TNEffectKinds.h"

using platform::appintents::entityIdentifier;
using platform::appintents::entityIdentifierString;
using shortcuts_test::ShortcutsTest;

namespace {

// The stores live for the process: each test uses texts no other test uses.
template<typename ID>
void expectReceivedStringComesBack(const char* text, const ID& expected)
{
    // Every call shares these assertion lines, so the trace puts the text itself into a failure
    // message and shows which string broke.
    SCOPED_TRACE(text);
    // Decoding has to come first: it is what ties the received text to the identifier, and the
    // last check relies on that tie to get the same bytes back instead of a fresh encoding.
    std::optional<ID> id = entityIdentifier<ID>(text);
    // A failed ASSERT in a helper returns from the helper only, so the calling test goes on with
    // its next string. It also guards the dereferences below.
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, expected);
    EXPECT_EQ(entityIdentifierString(*id), text);
}

// Device strings are looked up in the device manager: on the test world, so that no manager outlives its test.
class EntityIdentifiers : public ShortcutsTest { };

} // namespace

// Each string differs from what the encoder would write for the same record, so getting it back
// shows that the received text was kept. Comparing the decoded fields as well shows that the odd
// spelling did not change their meaning.
TEST_F(EntityIdentifiers, AReceivedJSONStringComesBackByteForByteWhateverItsOrderAndEscapes)
{
    // Members reordered, unknown ones, escapes the writer would not use, white space, a version of 7.
    expectReceivedStringComesBack(R"({ "name":"Sp\u0065akers","isLegacy":false,"sourceUUID":"5E1A0A70-0000-4000-8000-000000000001","version":7,"extra":[1]})",
        SourceAppEntityID {7, "5E1A0A70-0000-4000-8000-000000000001", "Speakers", false, std::nullopt});
    // Two layers of escapes are at work: the reference is itself JSON text held in a JSON string.
    // Only the outer layer is undone, so the expected reference still has its own quotes and
    // braces, while the escaped slash in the name becomes a plain one.
    expectReceivedStringComesBack(R"({"isLegacy":false,"name":"Desk\/Left","reference":"{\"uid\":\"desk-a\"}","version":1})",
        DeviceAppEntityID {1, R"({"uid":"desk-a"})", "Desk/Left", false});
    expectReceivedStringComesBack(R"({"isLegacy":false,"name":"Warm","groupUID":"g-a","presetUUID":"p-a","version":1})",
        PresetAppEntityID {1, "p-a", "g-a", "Warm", false});
    expectReceivedStringComesBack(R"({"parameter":"gain","effectUUID":"e-param-a","version":1})",
        EffectParameterEntityID {1, "e-param-a", "gain"});
    // The nested source is a full record with its own version and a bundle identifier, and it sits
    // beside a plain sourceUUID. Its key is matched as spelled here, so a change of spelling in
    // the decoder would drop the source from strings that are already saved.
    expectReceivedStringComesBack(
        R"({"descriptorUID":"d","presetGroupName":"Volume","sourceEnityID":{"version":1,"sourceUUID":"s","name":"S","isLegacy":false,"bundleID":"com.example.s"},"sourceUUID":"s","name":"Boost","effectUUID":"e-order-a","version":1})",
        EffectAppEntityID {1, "e-order-a", "Boost", "s", SourceAppEntityID {1, "s", "S", false, std::string("com.example.s")}, "Volume", "d"});
}

TEST_F(EntityIdentifiers, ANewIdentifierRoundTripsAndLeavesAnAbsentOptionalOut)
{
    // The UUID is used by no other test here. A text already received for this source could
    // otherwise come back in place of the fresh encoding.
    const SourceAppEntityID source {1, "5E1A0A70-0000-4000-8000-00000000000B", "Player", false, std::nullopt};
    const std::string text = entityIdentifierString(source);
    // The literal pins the member order as well as the values. The absent bundle identifier leaves
    // no key behind, neither a null nor an empty string.
    EXPECT_EQ(text, R"({"version":1,"sourceUUID":"5E1A0A70-0000-4000-8000-00000000000B","name":"Player","isLegacy":false})");
    EXPECT_EQ(decodeEntityID<SourceAppEntityID>(text).value(), source);

    // An empty string and an absent optional are written differently: sourceUUID is empty and
    // still appears as "", while the absent nested source has no key at all.
    const EffectAppEntityID effect {1, "e-new-b", "EQ", "", std::nullopt, "Equalizer10", kEqualizer10NodeUID};
    EXPECT_EQ(entityIdentifierString(effect),
        R"({"version":1,"effectUUID":"e-new-b","name":"EQ","sourceUUID":"","presetGroupName":"Equalizer10","descriptorUID":"com.velmora.Equalizer10"})");
    // A quote, a slash and a letter outside ASCII go through the encoder and back. Only the
    // decoded value is compared, so the choice of escapes stays free.
    const DeviceAppEntityID device {1, "{\"uid\":\"x/y\"}", "Quote \" and é", false};
    EXPECT_EQ(decodeEntityID<DeviceAppEntityID>(entityIdentifierString(device)).value(), device);
    const PresetAppEntityID preset {1, "p-new-b", "g", "Bright", false};
    EXPECT_EQ(decodeEntityID<PresetAppEntityID>(entityIdentifierString(preset)).value(), preset);
    const EffectParameterEntityID parameter {1, "e-new-b", "q"};
    EXPECT_EQ(decodeEntityID<EffectParameterEntityID>(entityIdentifierString(parameter)).value(), parameter);
}

// Effect parameters suit this check because, unlike sources, effects and presets, the tests show
// no older plain form for them: text that is not a complete record has nothing else to resolve to.
TEST_F(EntityIdentifiers, TextThatIsNoRecordIsRefusedAndCachesNothing)
{
    // The rows go from no JSON at all, through JSON of the wrong shape, to single bad members: a
    // number for a string, a string for a number, a version with a real fraction, and a missing
    // parameter.
    const char* texts[] = {"", "{", "[]", "{}", R"({"version":1,"effectUUID":"e","parameter":3})", R"({"version":"1","effectUUID":"e","parameter":"p"})",
        R"({"version":1.5,"effectUUID":"e","parameter":"p"})", R"({"version":1,"effectUUID":"e"})"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(entityIdentifier<EffectParameterEntityID>(text));
    }
    // This is the counterpart of the refused 1.5: the value decides, not the spelling, so 1.0 is
    // read as version 1.
    EXPECT_EQ(entityIdentifier<EffectParameterEntityID>(R"({"version":1.0,"effectUUID":"e","parameter":"p"})")->version, 1)
        << "a whole number with a fraction is still an integer";
}

// A source string that is not JSON is accepted in two cases: a UUID in either letter case, or one
// of three fixed names. The names are case-sensitive, so systemEffectsUUID resolves and
// SystemEffectsUUID does not. The last row has 11 digits in its final group where a UUID needs 12.
TEST_F(EntityIdentifiers, OlderSourceStringsAreUUIDsOrTheSystemSourcesExactly)
{
    struct Row {
        const char* text;
        bool resolves;
    };
    const Row rows[] = {
        {"5e1a0a70-0000-4000-8000-00000000000c", true},
        {"5E1A0A70-0000-4000-8000-00000000000C", true},
        {"SystemOutputUUID", true},
        {"SystemInputUUID", true},
        {"systemEffectsUUID", true},
        {"SystemEffectsUUID", false},
        {"com.example.player", false},
        {"5E1A0A70-0000-4000-8000-00000000000", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::optional<SourceAppEntityID> id = entityIdentifier<SourceAppEntityID>(row.text);
        // This has to be an ASSERT: if a row that should fail did resolve, or the other way round,
        // the comparisons below would no longer mean what the table says.
        ASSERT_EQ(id.has_value(), row.resolves);
        if (!id)
            continue;
        // The text is kept as the UUID in its own letter case and the entity is marked legacy. The
        // bundle identifier is an empty string here, not an absent one, and the two compare as
        // different.
        EXPECT_EQ(*id, (SourceAppEntityID {1, row.text, "", true, std::string()}));
        EXPECT_EQ(entityIdentifierString(*id), row.text);
    }
}

// An effect's older form is the bare UUID. Only that field can be filled, so the name, source,
// group and descriptor stay empty until something else supplies them. A plain name such as
// "Equalizer" is refused, whereas presets do accept names.
TEST_F(EntityIdentifiers, AnEffectUUIDIsAnIdentifierWithEmptyFieldsAndOtherTextIsNone)
{
    expectReceivedStringComesBack("EFFEC700-0000-4000-8000-00000000000D",
        EffectAppEntityID {1, "EFFEC700-0000-4000-8000-00000000000D", "", "", std::nullopt, "", ""});
    EXPECT_FALSE(entityIdentifier<EffectAppEntityID>("Equalizer"));
}

TEST_F(EntityIdentifiers, DecodedEffectsPointAtTheirGroupsDescriptor)
{
    // The expected identifiers are read from the descriptors themselves, so the table below checks
    // the mapping from group to descriptor and does not repeat its values.
    std::shared_ptr<PXNodeDescriptor> equalizer = TNEffectDescriptor(kEqualizer10NodeUID);
    std::shared_ptr<PXNodeDescriptor> headphones = TNEffectDescriptor(kHeadphoneEQNodeUID);
    ASSERT_TRUE(equalizer && headphones);
    struct Row {
        const char* group;
        std::string descriptor;
    };
    // Each row is encoded with the descriptor "stored", and the group name decides whether
    // decoding replaces it. The two known preset groups give their own descriptors. A name of
    // exactly three dotted parts becomes the descriptor itself, unless it starts with com.velmora.
    // Two parts or four leave the stored value alone.
    const Row rows[] = {
        {"Equalizer10Presets", equalizer->uid()},
        {"HeadphoneEQPresets", headphones->uid()},
        {"maker.kind.unit", "maker.kind.unit"},
        {"com.velmora.kind.unit", "stored"},
        {"maker.kind", "stored"},
        {"a.b.c.d", "stored"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.group);
        // An effect keeps one string per UUID, so each row needs its own. With a shared UUID, a
        // row could be given the text of another row.
        const std::string uuid = "e-descriptor-" + std::to_string(n++);
        const std::string text = encodeEntityID(EffectAppEntityID {1, uuid, "E", "", std::nullopt, row.group, "stored"});
        std::optional<EffectAppEntityID> id = entityIdentifier<EffectAppEntityID>(text);
        ASSERT_TRUE(id);
        EXPECT_EQ(id->descriptorUID, row.descriptor);
        // The text still says "stored" even where the decoded descriptor was replaced, because the
        // received string is returned and not rebuilt from the corrected fields.
        EXPECT_EQ(entityIdentifierString(*id), text);
    }
}

// For effects, the received string is found by the effect's UUID and not by the whole identifier.
// This lets a saved shortcut go on matching after the effect is renamed or moved.
TEST_F(EntityIdentifiers, AnEffectThatReceivedAStringGivesItForEveryIdentifierOfThatEffect)
{
    const std::string received = encodeEntityID(EffectAppEntityID {1, "e-one-string", "Old name", "", std::nullopt, "Volume", "d"});
    ASSERT_TRUE(entityIdentifier<EffectAppEntityID>(received));
    // The name, source and descriptor all differ from the received record, and only the UUID links
    // the two. If whole values were compared, this would be encoded afresh.
    const EffectAppEntityID renamed {1, "e-one-string", "New name", "s", std::nullopt, "Volume", "other"};
    EXPECT_EQ(entityIdentifierString(renamed), received);
}

// Presets have the loosest older form: text that is neither JSON nor a UUID is still accepted and
// taken as a name.
TEST_F(EntityIdentifiers, OlderPresetStringsAreAlwaysAcceptedAndANameIsKeptForThatPreset)
{
    // A UUID fills only the UUID field and leaves the name empty.
    expectReceivedStringComesBack("A0000000-0000-4000-8000-00000000000E", PresetAppEntityID {1, "A0000000-0000-4000-8000-00000000000E", "", "", true});
    // A name goes into both the UUID and the name field, as nothing in the text tells which was
    // meant. It also registers "Late Night" as a saved text, which the next check depends on.
    expectReceivedStringComesBack("Late Night", PresetAppEntityID {1, "Late Night", "", "Late Night", true});
    // Any preset of that name now gives the saved text, whatever its UUID and group.
    EXPECT_EQ(entityIdentifierString(PresetAppEntityID {1, "p-late", "g-late", "Late Night", false}), "Late Night");
}

TEST_F(EntityIdentifiers, TheStoreGivesOneStringForAnIdentifierUsedFromManyThreadsAtOnce)
{
    // The labels checked below show that each store has a serial queue named after the type it
    // holds.
    IDStore<EffectParameterEntityID>& store = effectParameterEntityIDStore();
    EXPECT_EQ(store.queue()->label(), "IDStore.serial.EffectParameterEntityID");
    EXPECT_EQ(deviceReferenceStrings().queue()->label(), "IDStore.serial.String");
    std::vector<std::thread> threads;
    // The outer vector gets its full size before any thread starts, and each thread appends to its
    // own element. The log therefore needs no lock and is never moved while in use.
    std::vector<std::vector<std::string>> seen(8);
    for (size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < 50; ++i) {
                // The 50 rounds go through ten identifiers, so round 23 uses "p3" again and each
                // identifier comes up five times per thread. All threads use the same ten, which
                // makes them compete for the same entries.
                const EffectParameterEntityID id {1, "e-threads", "p" + std::to_string(i % 10)};
                std::string text = entityIdentifierString(id);
                if (entityIdentifier<EffectParameterEntityID>(text) != id)
                    text = "decoded to another identifier";
                seen[t].push_back(std::move(text));
            }
        });
    }
    // The threads write into a local of this test by reference, so all must have ended before the
    // lists are read or go out of scope.
    for (std::thread& thread : threads)
        thread.join();
    // Every thread asked for the same identifiers in the same order, so its 50 strings must equal
    // those of the first thread, position by position.
    for (size_t t = 1; t < seen.size(); ++t)
        EXPECT_EQ(seen[t], seen[0]);
}

class SourceIdentifiers : public ShortcutsTest {
protected:
    // The application reference has a bundle identifier and a name but no path, so the tests need
    // no installed application.
    static std::shared_ptr<TNAppModelSource> application(const char* bundleID, const char* name)
    {
        auto source = TNAppModelSource::create();
        source->setAppRef(MWApplicationReference::initWithFileRef(MWFileRef::initWithPath(std::nullopt), std::string(bundleID), std::string(name)));
        source->setName(name);
        return source;
    }
};

TEST_F(SourceIdentifiers, AnApplicationSourceKeepsTheIdentifierWithoutBundleItWasKnownByInThisProcess)
{
    auto known = application("com.example.known", "Known");
    auto fresh = application("com.example.fresh", "Fresh");
    // This is the identifier as it would be without a bundle identifier. Encoding it below, with
    // the result thrown away, is what makes this form known to the process.
    const SourceAppEntityID bundleLess {1, known->uid(), "Known", false, std::nullopt};
    (void)entityIdentifierString(bundleLess);
    // The source does have a bundle identifier, yet the known form without one wins. The second
    // source was never encoded that way and so gets its bundle identifier, which shows that the
    // choice is made per source.
    EXPECT_EQ(sourceAppEntityID(*known), bundleLess);
    EXPECT_EQ(sourceAppEntityID(*fresh), (SourceAppEntityID {1, fresh->uid(), "Fresh", false, std::string("com.example.fresh")}));
}

class DeviceIdentifiers : public ShortcutsTest { };

TEST_F(DeviceIdentifiers, OlderDeviceStringsFindTheirDeviceAndComeBackUnchanged)
{
    const shortcuts_test::DevicePtr noRedirect = noRedirectDevice();
    const shortcuts_test::DevicePtr tracking = trackSystemEffectsDevice();
    ASSERT_TRUE(noRedirect && tracking);
    const std::string speakersReference = device("Speakers")->reference().string();
    struct Row {
        std::string text;
        shortcuts_test::DevicePtr device;
    };
    // Older device strings come as a reference, as a virtual device's name, or as a UID with a
    // direction suffix. The suffix must match the device's direction, so "Mic-output" finds
    // nothing although Mic exists as an input, and a bare UID without a suffix is refused.
    const Row rows[] = {
        {speakersReference, device("Speakers")},
        {"virt-output", noRedirect},
        {"virt-output-7", noRedirect},
        {"virt-effects", tracking},
        {"Mic-input", device("Mic", true)},
        {"Speakers-output", device("Speakers")},
        // The UID holds "-output" inside: only the suffix is cut.
        {"Dock-output-Bridge-input", device("Dock-output-Bridge", true)},
        {"Dock-output-Bridge-output", device("Dock-output-Bridge")},
        {"Mic-output", nullptr},
        {"Nowhere-input", nullptr},
        {"Speakers", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::optional<DeviceAppEntityID> id = entityIdentifier<DeviceAppEntityID>(row.text);
        ASSERT_EQ(id.has_value(), row.device != nullptr);
        if (!id)
            continue;
        EXPECT_TRUE(id->isLegacy);
        // The name and reference come from the device that was found, since the older text carries
        // no display name.
        EXPECT_EQ(id->name, row.device->displayName());
        EXPECT_EQ(id->reference, row.device->reference().string());
        // Saved shortcuts keep matching: the string received is the string given back.
        EXPECT_EQ(entityIdentifierString(*id), row.text);
    }
    // A reference received makes the device's new identifiers carry it.
    EXPECT_EQ(deviceAppEntityID(*device("Speakers"), false).reference, speakersReference);
}

TEST_F(DeviceIdentifiers, AJSONStringNamesTheDeviceByTheReferenceItCarries)
{
    const std::string stored = device("Headset")->reference().string();
    const std::string text = encodeEntityID(DeviceAppEntityID {1, stored, "Old headset name", false});
    std::optional<DeviceAppEntityID> id = entityIdentifier<DeviceAppEntityID>(text);
    ASSERT_TRUE(id);
    // Decoding keeps the name stored in the record even though the device is now called something
    // else. The identifier made from the device below takes the current name but keeps the stored
    // reference.
    EXPECT_EQ(id->name, "Old headset name");
    EXPECT_EQ(entityIdentifierString(*id), text);
    EXPECT_EQ(deviceAppEntityID(*device("Headset"), false), (DeviceAppEntityID {1, stored, "Headset", false}));
}
