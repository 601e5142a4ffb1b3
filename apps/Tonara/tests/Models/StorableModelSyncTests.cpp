// StorableModelSyncTests: a list of models brought into line with records: matching, order, versions and failures.
#include "StorableModelSync.h"

#include <gtest/gtest.h>

#include "StorableModelError.h"
#include "testing/SampleModels.h"

using namespace sample;

namespace {

// Sets the fields directly, without a decode, so nothing has been loaded into the model when the
// sync begins.
std::shared_ptr<SampleSource> source(const char* uuid, const char* name)
{
    auto model = std::make_shared<SampleSource>();
    model->setUuid(uuid);
    model->name = name;
    return model;
}

// A null uuid or an empty version leaves that key out of the record. The default version 2 is the
// newest that sources accept, so 3 is refused, whereas effects end at 1.
Value record(const char* uuid, const char* name, std::optional<Value> version = Value(2), const char* type = "SampleSource")
{
    return Value(sampleRecord(type, uuid ? std::optional(Value(uuid)) : std::nullopt, version, {{"name", Value(name)}}));
}

std::vector<std::string> namesOf(const std::vector<std::shared_ptr<SampleSource>>& models)
{
    std::vector<std::string> names;
    for (const auto& model : models)
        names.push_back(model->name);
    return names;
}

class SyncModels : public testing::Test {
protected:
    // Records name their class as text, so the sample classes have to be registered before a
    // record can become a model.
    void SetUp() override { registerSampleModels(); }
};

} // namespace

// Every row starts from the models A, B and C, named "a", "b" and "c". Models are matched to
// records by uuid, those without a record go, and the rest take the order of the records. A record
// that fails still keeps its existing model in the list.
TEST_F(SyncModels, TakesTheRecordsOrderAndDropsWhatNoRecordNames)
{
    struct Row {
        const char* name;
        std::vector<Value> records;
        std::vector<std::string> names;  // Of the list afterwards.
        size_t failures;
    };
    // A name ending in 2 shows that the record was applied, while "a" or "b" shows a model that
    // was kept but not changed. In the row without a uuid, the new model ends up behind B although
    // its record comes first.
    const Row rows[] = {
        {"records C, A and a new D", {record("C", "c2"), record("A", "a2"), record("D", "d")}, {"c2", "a2", "d"}, 0},
        {"no records", {}, {}, 0},
        {"a uuid twice: both apply, the later last", {record("A", "first"), record("A", "second")}, {"second"}, 0},
        {"a record without a uuid is a new model", {record(nullptr, "new"), record("B", "b2")}, {"b2", "new"}, 0},
        {"a version too new leaves its model unchanged and in place", {record("B", "b2"), record("A", "a2", Value(3))},
            {"b2", "a"}, 1},
        {"a missing version applies to an existing model", {record("A", "a2", std::nullopt)}, {"a2"}, 0},
        {"a new record without a version is not made", {record("A", "a2"), record("N", "n", std::nullopt)}, {"a2"}, 1},
        {"a failing record is kept and the rest applied",
            {record("A", "a2"), Value(sampleRecord("SampleSource", Value("B"), Value(2), {{"name", Value(9)}})), record("C", "c2")},
            {"a2", "b", "c2"}, 1},
        {"a new record of another family is not made", {record("E", "e", Value(1), "SampleEffect"), record("C", "c2")}, {"c2"}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Made afresh per row, since syncModels() changes both the list and the models in it.
        std::vector<std::shared_ptr<SampleSource>> list{source("A", "a"), source("B", "b"), source("C", "c")};
        // Keeps the first model alive even when the sync drops it, so the comparison below is with
        // a living object and its address cannot have been used again.
        const auto a = list[0];
        SyncReport report = syncModels(list, row.records, {LoadContext::load()});
        EXPECT_EQ(namesOf(list), row.names);
        EXPECT_EQ(report.failures.size(), row.failures);
        for (const auto& model : list) {
            // In rows that drop A, this check does not run.
            if (model->uuid() == "A") {
                EXPECT_EQ(model, a) << "an existing model is updated in place";
            }
        }
    }
}

// Three records fail for three reasons, and the report lists them in the order of the records. B
// has two records: the first is too new, yet the second is still applied.
TEST_F(SyncModels, AFailingRecordIsReportedUnchangedWithItsTypeAndUUID)
{
    std::vector<std::shared_ptr<SampleSource>> list{source("A", "a"), source("B", "b")};
    const Dictionary earlier{{"name", Value("as loaded before")}};
    // Put in beforehand to show that a failed record does not replace what was loaded earlier.
    list[0]->setLoadPlist(earlier);
    // A name that is a number makes the class's own decode fail. The extra key has to come back in
    // the report, which carries the record whole.
    const Value failing(sampleRecord("SampleSource", Value("A"), Value(2), {{"name", Value(9)}, {"extra", Value("kept")}}));
    const Value tooNew = record("B", "b3", Value(7));
    // The version is the text "1" and not an integer, which counts as a missing version.
    const Value unmade = record("N", "n", Value("1"));

    SyncReport report = syncModels(list, {failing, tooNew, unmade, record("B", "b2")}, {LoadContext::load()});

    // Stops the test on another count, since the lines below index into the failures.
    ASSERT_EQ(report.failures.size(), 3u);
    EXPECT_EQ(report.failures[0].type, "SampleSource");
    EXPECT_EQ(report.failures[0].uuid, "A");
    EXPECT_EQ(report.failures[0].record, failing);
    EXPECT_EQ(report.failures[0].error.message, "Bad name");
    // Tells a model that could not be updated from a record that made none: true for A, false for
    // N.
    EXPECT_TRUE(report.failures[0].existingModel);
    EXPECT_EQ(report.failures[1].uuid, "B");
    EXPECT_EQ(report.failures[1].error.message, kUnsupportedModelVersion);
    EXPECT_EQ(report.failures[2].uuid, "N");
    EXPECT_EQ(report.failures[2].error.message, kMissingModelVersion);
    EXPECT_FALSE(report.failures[2].existingModel);

    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"a", "b2"}));
    EXPECT_EQ(list[0]->loadPlist(), earlier);
    EXPECT_EQ(list[0]->decodes, 0);
}

// A record is used up by the first match, so the second model is left without one and is dropped.
TEST_F(SyncModels, TheFirstOfTwoModelsSharingAUUIDTakesTheRecord)
{
    std::vector<std::shared_ptr<SampleSource>> list{source("A", "first"), source("A", "second")};
    SyncReport report = syncModels(list, {record("A", "changed")}, {LoadContext::load()});
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"changed"}));
    EXPECT_TRUE(report.failures.empty());
}

// The player is found by its application and not by its uuid, as its record carries another one.
// It is updated in place, and the record's uuid does not replace its own.
TEST_F(SyncModels, AModelTheRecordStandsForKeepsItsUUIDAndSortsFirst)
{
    auto player = std::make_shared<SampleAppSource>();
    player->setUuid("P");
    player->application = "com.example.player";
    std::vector<std::shared_ptr<SampleSource>> list{source("A", "a"), player};
    const Value forPlayer(sampleRecord("SampleAppSource", Value("OTHER"), Value(2),
        {{"name", Value("Player")}, {"application", Value("com.example.player")}}));

    syncModels(list, {record("X", "new"), record("A", "a2"), forPlayer}, {LoadContext::load()});

    // The player's uuid is none of the records': position 0, with the new model, ahead of its record's place.
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"Player", "new", "a2"}));
    // The same object as before, so the record did not make a second player.
    EXPECT_EQ(list[0], player);
    EXPECT_EQ(player->uuid(), "P");
}

// The record is applied in all three cases. A load alone also remembers the record as the loaded
// state and resets the undo baseline; the other two leave both as they were.
TEST_F(SyncModels, OnlyALoadRecordsTheRecordAndResetsTheBaseline)
{
    struct Row {
        const char* name;
        LoadContexts contexts;
        bool loaded;
    };
    // The first row ignores a setting as well, to show that a load with ignored settings is still
    // a load.
    const Row rows[] = {
        {"load", {LoadContext::load({IgnoredConfigSettings::volumes})}, true},
        {"undo or redo", {LoadContext::undoRedo()}, false},
        {"applying a stored arrangement", {LoadContext::quickConfig()}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto model = source("A", "a");
        // Counts the calls of its resetBaseline(), so one reset can be told from none or several.
        auto bridge = std::make_shared<CountingBridge>();
        model->bridge = bridge;
        std::vector<std::shared_ptr<SampleSource>> list{model};
        const Value changed = record("A", "a2");
        syncModels(list, {changed}, row.contexts);
        EXPECT_EQ(model->name, "a2");
        // The name shows that the record was applied, and this comparison shows whether it was
        // also remembered.
        EXPECT_EQ(Value(model->loadPlist()) == changed, row.loaded);
        EXPECT_EQ(bridge->resets, row.loaded ? 1 : 0);
    }
}
