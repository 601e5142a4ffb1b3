// StorableModelTests: the record writer's header and copies, and the one-record decoder's answers.
#include "StorableModel.h"

#include <gtest/gtest.h>

#include "StorableModelError.h"
#include "testing/SampleModels.h"

using namespace sample;
using platform::foundation::Array;

namespace {

class StorableRecord : public testing::Test {
protected:
    void SetUp() override { registerSampleModels(); }
};

// Turns the error into a text the tables can list. The invalid type is told by its code, the
// others by their message.
std::string errorText(const platform::Error& error)
{
    return isStorableModelError(error, StorableModelError::invalidType) ? "invalidType" : error.message;
}

// The length asks for the dashed form, 32 digits and 4 dashes, and the parse for valid digits.
// Neither is about case, so lower-case letters are looked for separately.
bool isUpperCaseUUID(const std::string& text)
{
    // The cast is needed because islower() is undefined for a negative char.
    return text.size() == 36 && platform::foundation::UUID::fromString(text)
        && std::none_of(text.begin(), text.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); });
}

} // namespace

// The type is that of the concrete class, but the version belongs to the family: SampleAppSource
// writes the 2 of the sources, and an effect writes 1.
TEST_F(StorableRecord, TheHeaderNamesTheClassTheModelAndTheFamilysVersion)
{
    SampleAppSource source;
    source.setUuid("AAAAAAAA-0000-4000-8000-000000000001");
    source.name = "Player";
    Dictionary record = source.plist({StorageContext::store()});
    EXPECT_EQ(*record.find("type"), Value("SampleAppSource"));
    EXPECT_EQ(*record.find("uuid"), Value("AAAAAAAA-0000-4000-8000-000000000001"));
    EXPECT_EQ(*record.find("version"), Value(2));
    // Checked apart from the equality, which can hold between values of different kinds, as
    // between 1 and true.
    EXPECT_TRUE(record.find("version")->isNumber());
    EXPECT_EQ(*record.find("name"), Value("Player"));

    SampleEffect effect;
    // The header is written even when no context is given.
    EXPECT_EQ(*effect.plist({}).find("version"), Value(1));
}

// The new uuid goes into the record alone, and the model keeps its own. A drag-and-drop context
// has this effect with a store context beside it too.
TEST_F(StorableRecord, ACopyForDragAndDropGetsANewUUIDEachTime)
{
    SampleSource source;
    const Dictionary first = source.plist({StorageContext::dragndrop()});
    const Dictionary second = source.plist({StorageContext::dragndrop(), StorageContext::store()});
    const std::string firstUUID = *first.find("uuid")->string();
    const std::string secondUUID = *second.find("uuid")->string();
    EXPECT_TRUE(isUpperCaseUUID(firstUUID)) << firstUUID;
    EXPECT_TRUE(isUpperCaseUUID(secondUUID)) << secondUUID;
    EXPECT_NE(firstUUID, source.uuid());
    EXPECT_NE(secondUUID, source.uuid());
    EXPECT_NE(firstUUID, secondUUID);
    // Asked after both copies, so it also shows that they did not change the model's uuid.
    EXPECT_EQ(*source.plist({StorageContext::store()}).find("uuid"), Value(source.uuid()));
}

// The record written for a modified check takes the ignored settings from what was loaded, so a
// change in them does not show up as a difference. Settings that are not ignored keep their live
// values.
TEST_F(StorableRecord, EachModifiedCheckPutsItsIgnoredSettingsBackAsLoaded)
{
    struct Row {
        const char* name;
        StorageContexts contexts;
        Dictionary loadPlist;
        // Empty means that the key must be absent from the record, not that it holds a null.
        std::optional<Value> volume;
        std::optional<Value> expanded;
    };
    // Both values differ from the live ones, 0.75 and false, so each result shows which side it
    // came from.
    const Dictionary loaded{{"volume", Value(0.25)}, {"expanded", Value(true)}};
    // With two checks, the first brings the volume back to 0.25 and the second brings "expanded"
    // back to true, so neither undoes the other. In the last row nothing was loaded for the
    // volume, and the live 0.75 is taken out of the record.
    const Row rows[] = {
        {"no check: the live values", {StorageContext::store()}, loaded, Value(0.75), Value(false)},
        {"an empty ignored set changes nothing", {StorageContext::isModifiedCheck({})}, loaded, Value(0.75), Value(false)},
        {"volumes", {StorageContext::isModifiedCheck({IgnoredConfigSettings::volumes})}, loaded, Value(0.25), Value(false)},
        {"two checks apply one after the other",
            {StorageContext::isModifiedCheck({IgnoredConfigSettings::volumes}),
                StorageContext::isModifiedCheck({IgnoredConfigSettings::expanded})},
            loaded, Value(0.25), Value(true)},
        {"a setting the class does not cover", {StorageContext::isModifiedCheck({IgnoredConfigSettings::effects})}, loaded,
            Value(0.75), Value(false)},
        {"loaded without the key: the record has none either",
            {StorageContext::isModifiedCheck({IgnoredConfigSettings::volumes})}, Dictionary{}, std::nullopt, Value(false)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SampleSource source;
        source.volume = 0.75;
        source.setLoadPlist(row.loadPlist);
        Dictionary record = source.plist(row.contexts);
        // A key that is not found becomes an empty optional, so an absent key can be compared like
        // a value.
        EXPECT_EQ(record.find("volume") ? std::optional(*record.find("volume")) : std::nullopt, row.volume);
        EXPECT_EQ(record.find("expanded") ? std::optional(*record.find("expanded")) : std::nullopt, row.expanded);
    }
}

// A record becomes a model when its type is registered and is the expected class or a subclass of
// it, its version is an integer no newer than the family's, and the class's own decode succeeds.
// Each failing row breaks one of these.
TEST_F(StorableRecord, DecoderAnswersByTypeAndVersion)
{
    struct Row {
        const char* name;
        Value record;
        const char* expectedClass;
        const char* error;         // Null for success.
        const char* decodedClass;  // On success.
    };
    const Value someUUID("BBBBBBBB-0000-4000-8000-000000000002");
    // The kind of the version matters and not just its amount: 1.0, true and the text "1" are all
    // refused as missing. There is an upper limit but no lower one, so 0 and -4 pass. The limit
    // goes by family: 2 is good for a source and too high for an effect.
    const Row rows[] = {
        {"a source", Value(sampleRecord("SampleSource", someUUID, Value(2))), "SampleSource", nullptr, "SampleSource"},
        {"a subclass where its family is expected", Value(sampleRecord("SampleAppSource", someUUID, Value(2))), "SampleSource",
            nullptr, "SampleAppSource"},
        {"type missing", Value(Dictionary{{"uuid", someUUID}, {"version", Value(1)}}), "SampleSource", "invalidType", nullptr},
        {"type not a string", Value(Dictionary{{"type", Value(7)}, {"version", Value(1)}}), "SampleSource", "invalidType", nullptr},
        {"type unknown", Value(sampleRecord("NoSuchModel", someUUID, Value(1))), "SampleSource", "invalidType", nullptr},
        {"type of another family", Value(sampleRecord("SampleEffect", someUUID, Value(1))), "SampleSource", "invalidType", nullptr},
        {"the base where a subclass is expected", Value(sampleRecord("SampleSource", someUUID, Value(1))), "SampleAppSource",
            "invalidType", nullptr},
        {"a record that is no dictionary", Value(Array{Value("SampleSource")}), "SampleSource", "invalidType", nullptr},
        {"version missing", Value(sampleRecord("SampleSource", someUUID, std::nullopt)), "SampleSource", kMissingModelVersion, nullptr},
        {"version the text 1", Value(sampleRecord("SampleSource", someUUID, Value("1"))), "SampleSource", kMissingModelVersion, nullptr},
        {"version a boolean", Value(sampleRecord("SampleSource", someUUID, Value(true))), "SampleSource", kMissingModelVersion, nullptr},
        {"version a real", Value(sampleRecord("SampleSource", someUUID, Value(1.0))), "SampleSource", kMissingModelVersion, nullptr},
        {"version 0", Value(sampleRecord("SampleSource", someUUID, Value(0))), "SampleSource", nullptr, "SampleSource"},
        {"version negative", Value(sampleRecord("SampleSource", someUUID, Value(-4))), "SampleSource", nullptr, "SampleSource"},
        {"version too high for sources", Value(sampleRecord("SampleSource", someUUID, Value(3))), "SampleSource",
            kUnsupportedModelVersion, nullptr},
        {"a source's version too high for effects", Value(sampleRecord("SampleEffect", someUUID, Value(2))), "SampleEffect",
            kUnsupportedModelVersion, nullptr},
        {"the class's decode fails", Value(sampleRecord("SampleSource", someUUID, Value(2), {{"name", Value(5)}})), "SampleSource",
            "Bad name", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::Result<std::shared_ptr<StorableModel>> model = StorableModel::makeModel(row.record, {LoadContext::load()}, row.expectedClass);
        // Checked before the branch, so it covers success and failure alike: the record being
        // decoded must not stay visible after the call.
        EXPECT_EQ(StorableModel::decodingPlist(), nullptr);
        if (row.error) {
            // Stops the test if a model came back, because there would be no error to read.
            ASSERT_FALSE(model);
            EXPECT_EQ(errorText(model.error()), row.error);
            continue;
        }
        ASSERT_TRUE(model) << model.error().message;
        EXPECT_EQ((*model)->storableClassName(), row.decodedClass);
        EXPECT_EQ((*model)->uuid(), *someUUID.string());
        // The loaded state is the record as given, header included.
        EXPECT_EQ(Value((*model)->loadPlist()), row.record);
    }
}

// The limit is read at each decode: the same record is refused while the variable is 1 and
// accepted once it is 2.
TEST_F(StorableRecord, AFamilysVersionCanBeAClassVariable)
{
    const Value record(sampleRecord("SampleGroup", Value("G"), Value(2)));
    EXPECT_EQ(StorableModel::make<SampleGroup>(record, {}).error().message, kUnsupportedModelVersion);
    sampleGroupVersion = 2;
    EXPECT_TRUE(StorableModel::make<SampleGroup>(record, {}));
    // The variable is global, so it goes back to 1 for the other tests. The checks above do not
    // stop the test when they fail, so this line is reached in that case as well.
    sampleGroupVersion = 1;
}

// A uuid that is absent or no text is not an error; the model simply keeps the one it was made
// with. Decoding the same record twice tells the cases apart: the two uuids differ unless the
// record supplied them.
TEST_F(StorableRecord, AModelKeepsItsOwnUUIDUnlessTheRecordHasAText)
{
    struct Row {
        const char* name;
        std::optional<Value> uuid;
        bool taken;
    };
    const Row rows[] = {
        {"no uuid", std::nullopt, false},
        {"a uuid that is no text", Value(12), false},
        {"a text", Value("CCCCCCCC-0000-4000-8000-000000000003"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto first = StorableModel::make<SampleSource>(Value(sampleRecord("SampleSource", row.uuid, Value(2))), {});
        auto second = StorableModel::make<SampleSource>(Value(sampleRecord("SampleSource", row.uuid, Value(2))), {});
        // Both results are dereferenced below, so the test stops here if either decode failed.
        ASSERT_TRUE(first && second);
        if (row.taken) {
            EXPECT_EQ((*first)->uuid(), *row.uuid->string());
        } else {
            EXPECT_TRUE(isUpperCaseUUID((*first)->uuid()));
            EXPECT_NE((*first)->uuid(), (*second)->uuid());
        }
    }
}

// The record being decoded can be read through decodingPlist() even in the constructor. A nested
// decode puts its own record there for its duration, and afterwards the outer one must be back,
// also when the nested decode failed.
TEST_F(StorableRecord, TheConstructorSeesItsRecordAndANestedDecodeItsOwn)
{
    struct Row {
        const char* name;
        Value child;
        const char* childError;  // Null when the child decodes.
    };
    // The failures come at different stages, at the type, at the version and in the class's own
    // decode, so an early return at any of them is covered.
    const Row rows[] = {
        {"the nested decode succeeds", Value(sampleRecord("SampleEffect", Value("E"), Value(1))), nullptr},
        {"its type is of another family", Value(sampleRecord("SampleSource", Value("E"), Value(1))), "invalidType"},
        {"its version is missing", Value(sampleRecord("SampleEffect", Value("E"), std::nullopt)), kMissingModelVersion},
        {"its version is too high", Value(sampleRecord("SampleEffect", Value("E"), Value(2))), kUnsupportedModelVersion},
        {"its decode fails", Value(sampleRecord("SampleEffect", Value("E"), Value(1), {{"name", Value(false)}})), "Bad name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto source = StorableModel::make<SampleSource>(Value(sampleRecord("SampleSource", Value("S"), Value(2), {{"child", row.child}})), {});
        // A child that fails does not make its parent fail; the parent keeps the child's error.
        ASSERT_TRUE(source);
        EXPECT_TRUE((*source)->sawRecord);
        // Two layers: the optional tells that a nested decode was tried, and the result inside it
        // tells how that ended.
        ASSERT_TRUE((*source)->child.has_value());
        const auto& child = *(*source)->child;
        if (row.childError) {
            ASSERT_FALSE(child);
            EXPECT_EQ(errorText(child.error()), row.childError);
        } else {
            ASSERT_TRUE(child);
            EXPECT_EQ((*child)->uuid(), "E");
        }
        // The outer record is back once the nested decode is over, whatever its end.
        ASSERT_TRUE((*source)->recordAfterChild.has_value());
        EXPECT_EQ(*(*source)->recordAfterChild->find("uuid"), Value("S"));
        EXPECT_EQ(StorableModel::decodingPlist(), nullptr);
    }
    // Made directly and not by a decode, so there is no record for the constructor to see.
    SampleSource madeOutsideADecode;
    EXPECT_FALSE(madeOutsideADecode.sawRecord);
}

// The contexts are empty, so the reset belongs to decoding a single record and needs no load
// context, unlike in syncModels().
TEST_F(StorableRecord, ADecodeResetsTheUndoBaseline)
{
    auto decoded = StorableModel::make<SampleSource>(Value(sampleRecord("SampleSource", Value("S"), Value(2), {{"bridge", Value(true)}})), {});
    ASSERT_TRUE(decoded);
    // Exactly one reset is expected. The cast is unchecked and relies on the sample class making a
    // CountingBridge when its record has the "bridge" key.
    EXPECT_EQ(static_cast<CountingBridge&>(*(*decoded)->bridge).resets, 1);
}
