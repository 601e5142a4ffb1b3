// The oldest settings files: taken over once, golden files for whole migrations, the presets the user has kept.
#include "ModelsListTesting.h"

#include <map>
#include <optional>
#include <set>

#include "CPKAudioSourceMenu.h"
#include "ModelsListMigration.h"
#include "TNAudioStandardDefaults.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/Foundation/UUID.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// One folder for each fixture, holding the old files next to the expected-… files that the
// migration's output is compared with. The path comes from the build.
const fs::path kFixtures = fs::path(TONARA_MODELS_TEST_DATA) / "migration";
// The golden models files must carry this same text wherever a popover state has its uuid, because
// only the written side is masked.
constexpr const char* kMaskedUUID = "00000000-0000-0000-0000-000000000000";

// Reads the shared exclusions, which a conversion can change. A test with several rows empties
// them first, or an earlier row would answer for a later one.
bool voiceOverExcluded()
{
    auto voiceOver = CPKAudioSourceMenu::appRefForSpecialApp(CPKSpecialAppVoiceOver);
    return TNAudioExclusions::shared().exclusions().contains(voiceOver);
}

// The effects' popover states get a new uuid each time; a well-formed one is masked, anything else left to fail.
Value maskPopoverUUIDs(const Value& models)
{
    const Dictionary* root = models.dictionary();
    // Without a list of models the value is returned as it came, and the comparison with the
    // golden file then shows the difference.
    const Value* records = root ? root->find("models") : nullptr;
    if (!records || !records->array())
        return models;
    Array masked;
    for (const Value& record : *records->array()) {
        Dictionary source = record.dictionary() ? *record.dictionary() : Dictionary();
        if (const Value* effects = source.find("effects"); effects && effects->array()) {
            Array list;
            for (const Value& effect : *effects->array()) {
                // What find() returns is read-only, so each level is copied, changed and set back
                // in its parent: popover state, effect, effect list, source, list of models.
                Dictionary changed = effect.dictionary() ? *effect.dictionary() : Dictionary();
                if (const Value* state = changed.find("popoverState"); state && state->dictionary()) {
                    Dictionary popover = *state->dictionary();
                    const Value* uuid = popover.find("uuid");
                    // Checks the form before masking. If everything were masked, a missing or
                    // malformed uuid would pass as a good one.
                    if (uuid && uuid->string() && platform::foundation::UUID::fromString(*uuid->string()))
                        popover.set(Value("uuid"), Value(kMaskedUUID));
                    changed.set(Value("popoverState"), Value(popover));
                }
                list.append(Value(changed));
            }
            source.set(Value("effects"), Value(list));
        }
        // A record that is no dictionary goes through as it was; the empty dictionary made for it
        // above is dropped.
        masked.append(record.dictionary() ? Value(source) : record);
    }
    Dictionary result = *root;
    result.set(Value("models"), Value(masked));
    return Value(result);
}

// The migration changes a record in place. Taking the record by value lets a test pass a braced
// literal and get the changed copy back.
Dictionary convertedEffect(Dictionary effect)
{
    migrateLegacyEffect(effect);
    return effect;
}

// `additions` stands for the old menuAdditions setting, the kinds of source that had an item in
// the menu bar.
Dictionary convertedSource(Dictionary source, const std::vector<std::string>& additions = {})
{
    migrateLegacySource(source, additions);
    return source;
}

// Lets the tables hold plain strings: a true reads as 1, the number 2.0 as 2 and a missing key as
// <absent>. The type is lost in this, so the tests use isIdenticalTo() where it matters that a
// value is a boolean.
std::string text(const Dictionary& record, const char* key)
{
    const Value* value = record.find(key);
    return value ? value->description() : "<absent>";
}

} // namespace

// Adds what the migration tests need beyond the scratch home: fixtures, golden files, and the
// removal of two global hooks after each test.
class ModelsMigrationTest : public ModelsListTest {
protected:
    void TearDown() override
    {
        // Both hooks are global and may still be set if an assertion ended the test early. The log
        // capture refers to a vector local to the test body, so it must be gone before the base
        // class runs queued work.
        ModelsList::setLegacyWriteFailure(std::nullopt);
        platform::foundation::setSystemLogCapture(nullptr);
        ModelsListTest::TearDown();
    }

    // copy_file() throws when the target exists, so a test that copies several fixtures in turn
    // empties the folder in between.
    void copyFixture(const std::string& name)
    {
        fs::create_directories(folder);
        for (const char* file : {"Sources.plist", "CustomPresets.plist"}) {
            // A fixture may lack one of the two files, and that absence is then part of the case.
            if (fs::exists(kFixtures / name / file))
                fs::copy_file(kFixtures / name / file, folder / file);
        }
    }
    // The files set aside as "<stem>.damaged-…".
    std::vector<fs::path> setAsideFiles(const std::string& stem) const
    {
        // Goes by the start of the name, as the rest of it differs from run to run. The folder
        // must exist, or the iterator throws.
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().starts_with(stem + ".damaged-"))
                found.push_back(entry.path());
        }
        return found;
    }
    // An ASSERT in here ends the helper and not the test that called it; the test still fails but
    // goes on to its next check.
    void expectGolden(const fs::path& written, const fs::path& golden, bool masked)
    {
        ASSERT_TRUE(fs::is_regular_file(written)) << written;
        Value produced = readPlist(written);
        // Masks the written side, whose popover uuids are new at each run; the golden file is
        // compared as it is stored.
        if (masked)
            produced = maskPopoverUUIDs(produced);
        const Value expected = readPlist(golden);
        // readPlist() gives null for a missing file too, so without this check two unreadable
        // files would count as equal.
        ASSERT_FALSE(expected.isNull()) << "golden file " << golden << " unreadable";
        EXPECT_TRUE(produced.isIdenticalTo(expected)) << "written " << written.filename() << ":\n" << xml(produced);
    }
};

// Each row migrates a fresh copy of a fixture and checks the two new files, the exclusions and the
// fate of the old files. Where a models file was written, a second run must then change nothing.
TEST_F(ModelsMigrationTest, TheOldFilesBecomeTheModelsAndPresetsFilesOnce)
{
    const struct {
        const char* fixture;
        bool modelsWritten;
        bool presetsGolden;  // Else the presets file is the empty list.
        bool voiceOverExcluded;
        bool setAside;  // Its old files hold elements that are no records: the files are set aside once done.
    } rows[] = {
        {"three-sources", true, true, true, true},
        {"two-sources", false, true, false, false},
        {"no-custom-presets", true, false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fixture);
        // The folder and the exclusions carry over from row to row otherwise: the first row leaves
        // VoiceOver excluded and the second expects that it is not.
        fs::remove_all(folder);
        TNAudioExclusions::shared().setExclusions({});
        copyFixture(row.fixture);
        // The migration reads this setting from the defaults to decide which sources are marked
        // for the menu bar.
        TNAudioDefaultsSet("menuAdditions", Value(Array{Value("output"), Value("applications")}));
        // Kept to show later that the old files, in place or set aside, hold the same bytes. A
        // file the fixture lacks reads as empty both times.
        const std::string oldSources = readBytes(folder / "Sources.plist");
        const std::string oldPresets = readBytes(folder / "CustomPresets.plist");

        platform::Result<LegacyMigration> done = ModelsList::migrateLegacyFiles();
        ASSERT_TRUE(done) << done.error().message;
        EXPECT_TRUE(done->converted);
        EXPECT_TRUE(done->presetsWritten);
        EXPECT_FALSE(done->presetsKept);
        // The migration can succeed without a models file: with two sources it converts the
        // presets and leaves the sources out.
        EXPECT_EQ(done->modelsWritten, row.modelsWritten);
        if (row.modelsWritten)
            expectGolden(folder / "Models.v2.plist", kFixtures / row.fixture / "expected-Models.v2.plist", true);
        else
            EXPECT_FALSE(fs::exists(folder / "Models.v2.plist")) << "fewer than three sources leave the default set-up";
        if (row.presetsGolden)
            expectGolden(folder / "Presets.v2.plist", kFixtures / row.fixture / "expected-Presets.v2.plist", false);
        else
            EXPECT_TRUE(readPlist(folder / "Presets.v2.plist").isIdenticalTo(Value(Array())));
        EXPECT_EQ(voiceOverExcluded(), row.voiceOverExcluded);
        if (row.setAside) {
            // Both old files of this fixture hold stray elements, so both have to be gone from
            // their place, with one copy each under the new name.
            for (const auto& [name, bytes] : {std::pair{"Sources", oldSources}, std::pair{"CustomPresets", oldPresets}}) {
                SCOPED_TRACE(name);
                EXPECT_FALSE(fs::exists(folder / (std::string(name) + ".plist")));
                std::vector<fs::path> kept = setAsideFiles(name);
                ASSERT_EQ(kept.size(), 1u);
                EXPECT_EQ(readBytes(kept.front()), bytes) << "set aside as it was";
            }
        } else {
            EXPECT_EQ(readBytes(folder / "Sources.plist"), oldSources) << "sound old files are only read";
            EXPECT_EQ(readBytes(folder / "CustomPresets.plist"), oldPresets);
        }
        // Setting a file aside because of single stray elements opens no error message; a later
        // test shows that it goes to the system log.
        EXPECT_TRUE(errorMessages().empty());

        // Left out for the fixture with two sources, which has no models file to stop a second
        // run.
        if (row.modelsWritten) {
            const std::string models = readBytes(folder / "Models.v2.plist");
            // With the presets file removed, the models file is all that can hold the second run
            // back. If it converted again, the presets file would reappear.
            fs::remove(folder / "Presets.v2.plist");
            done = ModelsList::migrateLegacyFiles();
            ASSERT_TRUE(done);
            EXPECT_FALSE(done->converted) << "a models file is there now";
            EXPECT_EQ(readBytes(folder / "Models.v2.plist"), models);
            EXPECT_FALSE(fs::exists(folder / "Presets.v2.plist"));
        }
    }
}

// Goes the way of a real start, where the list migrates first and then loads the new files. This
// shows that the loader accepts the records and not merely that they match a golden file.
TEST_F(ModelsMigrationTest, TheListLoadsWhatTheMigrationWrote)
{
    copyFixture("three-sources");
    TNAudioDefaultsSet("menuAdditions", Value(Array{Value("output")}));
    start();
    // Other messages are allowed; what must not appear is a complaint about a stored source that
    // the loader turned down.
    for (const std::string& said : errorMessages())
        EXPECT_EQ(said.find("stored source"), std::string::npos) << said;
    // source() returns the base type, and the favourite mark is checked on the application source,
    // hence the cast.
    auto player = std::dynamic_pointer_cast<TNAppModelSource>(models->source("A1B2C3D4-E5F6-4718-9A0B-1C2D3E4F5A6B"));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->name(), "Player");
    EXPECT_TRUE(player->faved());
    EXPECT_TRUE(voiceOverExcluded());
    auto group = TNPresetGroupList::group("com.example.Reverb");
    ASSERT_NE(group, nullptr);
    EXPECT_NE(group->presetNamed("Room", nullptr), nullptr);
    EXPECT_TRUE(TNModelSource::output()->menuBar()) << "the old output record applied to the output source";
    // The output source is shared by the whole process, so the mark is taken off again for the
    // tests that follow.
    TNModelSource::output()->setMenuBar(false);
}

// All rows end without a conversion, yet for different reasons: a models file is there, there is
// nothing to convert, or the old file cannot be used. Only the last kind is reported and set
// aside.
TEST_F(ModelsMigrationTest, NothingIsTakenOverWhileAModelsFileIsThereOrTheSourcesAreEmpty)
{
    // The XML breaks off in the middle. Rows that have a models file use it on purpose: had the
    // old file been read at all, there would be an error message.
    const std::string damaged = "<plist><dict><key>modelItems</key>";
    const struct {
        const char* name;
        const char* modelsFile;       // Written before the migration, when set.
        std::optional<std::string> sources;
        bool damageSaid;
    } rows[] = {
        {"a versioned models file", "Models.v2.plist", damaged, false},
        {"an older models file", "Models.plist", damaged, false},
        {"no Sources.plist", nullptr, std::nullopt, false},
        {"an empty Sources.plist", nullptr,
            std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>"), false},
        {"a damaged Sources.plist", nullptr, damaged, true},
        {"a Sources.plist that is an array", nullptr,
            std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><dict/></array></plist>"), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(folder);
        MWErrorWindow::shared()->removeAllTokens();
        fs::create_directories(folder);
        // A sound presets file is there in each row, so a missing Presets.v2.plist shows that the
        // presets are not taken over on their own.
        fs::copy_file(kFixtures / "three-sources" / "CustomPresets.plist", folder / "CustomPresets.plist");
        if (row.sources)
            writeBytes(folder / "Sources.plist", *row.sources);
        const std::string models = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>";
        if (row.modelsFile)
            writeBytes(folder / row.modelsFile, models);

        platform::Result<LegacyMigration> done = ModelsList::migrateLegacyFiles();
        // Having nothing to convert is a success with `converted` false, and so is a damaged old
        // file; the damage is told through the error window and not through the result.
        ASSERT_TRUE(done);
        EXPECT_FALSE(done->converted);
        EXPECT_FALSE(fs::exists(folder / "Presets.v2.plist")) << "even with custom presets there";
        if (row.modelsFile)
            EXPECT_EQ(readBytes(folder / row.modelsFile), models);
        else
            EXPECT_FALSE(fs::exists(folder / "Models.v2.plist"));
        const std::vector<std::string> said = errorMessages();
        if (row.damageSaid) {
            // Exactly one message, which names both the damaged file and the place where it was
            // put.
            ASSERT_EQ(said.size(), 1u);
            EXPECT_NE(said[0].find((folder / "Sources.plist").string()), std::string::npos) << said[0];
            EXPECT_NE(said[0].find("kept as " + (folder / "Sources.damaged-").string()), std::string::npos) << said[0];
            EXPECT_FALSE(fs::exists(folder / "Sources.plist")) << "set aside: nothing would read it again";
        } else {
            EXPECT_TRUE(said.empty()) << "the old files were not read";
        }
    }
}

// If either presets file exists, its bytes must stay as they are and the old custom presets are
// not written. The sources are converted all the same, and one log line says which file was kept.
TEST_F(ModelsMigrationTest, APresetsFileThatIsThereIsNeverReplaced)
{
    const struct {
        const char* name;
        const char* presetsFile;
    } rows[] = {
        {"the versioned presets file", "Presets.v2.plist"},
        {"the older presets file", "Presets.plist"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(folder);
        copyFixture("three-sources");
        // A group that the fixture does not have, so the comparison of bytes below would notice
        // any replacement or merging.
        const std::string users = xml(Value(Array{Value(Dictionary{{"type", Value("TNPresetGroup")},
            {"uuid", Value("com.example.Mine")}, {"version", Value(int64_t(2))}, {"presets", Value(Array())}})}));
        writeBytes(folder / row.presetsFile, users);
        std::vector<std::string> logged;
        platform::foundation::setSystemLogCapture([&](const std::string& message) { logged.push_back(message); });

        platform::Result<LegacyMigration> done = ModelsList::migrateLegacyFiles();
        // Taken off before the first ASSERT, which could leave the loop body while the capture
        // still refers to the local `logged`.
        platform::foundation::setSystemLogCapture(nullptr);
        ASSERT_TRUE(done);
        EXPECT_TRUE(done->converted);
        EXPECT_TRUE(done->presetsKept);
        EXPECT_FALSE(done->presetsWritten);
        EXPECT_EQ(readBytes(folder / row.presetsFile), users);
        // Compared as std::string, because == on two C strings would compare addresses.
        if (std::string(row.presetsFile) != "Presets.v2.plist") {
            EXPECT_FALSE(fs::exists(folder / "Presets.v2.plist")) << "it would hide the older file";
        }
        EXPECT_TRUE(done->modelsWritten) << "the sources are still taken over";
        // The fixture's lists also hold elements that are no records, which are said apart.
        std::erase_if(logged, [](const std::string& line) { return line.find("could not be read") != std::string::npos; });
        // Once the lines about stray elements are removed, what remains has to be the single line
        // about the presets file.
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find((folder / row.presetsFile).string()), std::string::npos) << logged[0];
        EXPECT_NE(logged[0].find("kept"), std::string::npos) << logged[0];
    }
}

// Fails one write at a time and so fixes the order: presets file, conversion of the sources,
// models file. A failure in the first step leaves nothing behind; a failure in the last leaves the
// presets file and the changed exclusions.
TEST_F(ModelsMigrationTest, AFailedWriteEndsTheMigrationThere)
{
    const platform::Error refused{"Test", 28, "no space left"};
    const struct {
        const char* failing;
        bool presetsWritten;
    } rows[] = {
        {"Presets.v2.plist", false},
        {"Models.v2.plist", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.failing);
        fs::remove_all(folder);
        // Converting the sources changes the shared exclusions even when the models file then
        // fails to be written, so each row starts from none.
        TNAudioExclusions::shared().setExclusions({});
        copyFixture("three-sources");
        // Makes the write to this one path fail with the given error, while the other file can be
        // written as usual.
        ModelsList::setLegacyWriteFailure(std::make_pair(folder / row.failing, refused));
        platform::Result<LegacyMigration> done = ModelsList::migrateLegacyFiles();
        ASSERT_FALSE(done);
        // The error of the write reaches the caller with its message unchanged.
        EXPECT_EQ(done.error().message, refused.message);
        EXPECT_EQ(fs::exists(folder / "Presets.v2.plist"), row.presetsWritten);
        EXPECT_FALSE(fs::exists(folder / "Models.v2.plist"));
        // Excluding VoiceOver is a side effect of converting the sources, which makes it a sign of
        // how far the migration came.
        EXPECT_EQ(voiceOverExcluded(), row.presetsWritten) << "the sources are converted only after the presets are written";
    }

    // Start-up says it and goes on with the default set-up.
    fs::remove_all(folder);
    MWErrorWindow::shared()->removeAllTokens();
    copyFixture("three-sources");
    // Still in force while start() runs the migration again; TearDown removes it.
    ModelsList::setLegacyWriteFailure(std::make_pair(folder / "Models.v2.plist", refused));
    start();
    const std::vector<std::string> said = errorMessages();
    // Counts this one message among whatever else was said: the failure has to be reported, and
    // just once.
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                  [](const std::string& text) { return text.find("taken over: no space left") != std::string::npos; }),
        1)
        << ::testing::PrintToString(said);
    EXPECT_TRUE(models->successfullyLoaded());
    // This is the uuid of the fixture's player, which the list would hold if the conversion had
    // been loaded.
    EXPECT_EQ(models->source("A1B2C3D4-E5F6-4718-9A0B-1C2D3E4F5A6B"), nullptr);
}

// The two old files are judged apart. An unreadable presets file counts as having no presets, so
// an empty presets file is written and the sources are converted as usual.
TEST_F(ModelsMigrationTest, ADamagedCustomPresetsFileIsSaidAndTheSourcesStillMove)
{
    copyFixture("no-custom-presets");
    // Begins like a binary property list but is broken after that, so the file is recognisable and
    // still cannot be decoded.
    writeBytes(folder / "CustomPresets.plist", "bplist00 broken");
    platform::Result<LegacyMigration> done = ModelsList::migrateLegacyFiles();
    ASSERT_TRUE(done);
    EXPECT_TRUE(readPlist(folder / "Presets.v2.plist").isIdenticalTo(Value(Array())));
    EXPECT_TRUE(done->modelsWritten);
    const std::vector<std::string> said = errorMessages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find((folder / "CustomPresets.plist").string()), std::string::npos) << said[0];
    EXPECT_FALSE(fs::exists(folder / "CustomPresets.plist"));
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("CustomPresets.damaged-"))
            aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readBytes(aside.front()), "bplist00 broken") << "set aside as it was";
    // The message has to give the full new name, as the user could not find the kept file without
    // it.
    EXPECT_NE(said[0].find(aside.front().string()), std::string::npos) << said[0];
}

// Each row puts one bad element somewhere in otherwise sound files. That element alone must be
// missing from the new files, the file it came from is set aside unchanged, and one log line tells
// where the element was.
TEST_F(ModelsMigrationTest, AnElementThatIsNoRecordIsLeftOutAloneAndItsOldFileSetAside)
{
    // Three sound sources, each with an effect and a device history, and one group with one preset.
    auto oldSource = [](int n) {
        // Completes the last group of the uuid, which has eleven zeros and room for one digit, so
        // n must be from 0 to 9 for the uuid to be well formed.
        const std::string tag = std::to_string(n);
        return Value(Dictionary{{"nsClass", Value("Tonara.JDAppSourceModel")},
            {"uuid", Value("A1B2C3D4-0000-4000-8000-00000000000" + tag)}, {"sourceName", Value("App " + tag)},
            {"applicationRef", Value(Dictionary{{"bundleID", Value("com.example.app" + tag)}})},
            {"effects", Value(Array{Value(Dictionary{{"effectInfoKey", Value("JDBalanceMarkup")}})})},
            {"deviceHistory", Value(Array{Value(Dictionary{{"device", Value(Dictionary{{"device", Value("archive " + tag)}})}})})}});
    };
    // Puts the stray element at the front, so the sound ones after it show that the conversion
    // goes on past it. The record must be a dictionary with a list under `key`, as neither is
    // checked here.
    auto withStray = [](Value record, const char* key, Value stray) {
        Dictionary changed = *record.dictionary();
        Array list = *changed.find(key)->array();
        list.insert(0, std::move(stray));
        changed.set(Value(key), Value(list));
        return Value(changed);
    };
    // Changes the name alone, so the record stays sound in form and fails for its text.
    auto named = [](Value record, const std::string& name) {
        Dictionary changed = *record.dictionary();
        changed.set(Value("sourceName"), Value(name));
        return Value(changed);
    };
    const Value group(Dictionary{{"presetsGroupKey", Value("com.example.G")},
        {"modelItems", Value(Array{Value(Dictionary{{"presetName", Value("One")}})})}});
    // Three sources are the least for which a models file is written. Rows that spoil a whole
    // source therefore add it as a fourth element, so that three sound ones remain.
    const Array soundSources{oldSource(1), oldSource(2), oldSource(3)};
    const Array soundGroups{group};
    struct Row {
        const char* name;
        Array sources;
        Array groups;
        const char* oldFile;  // The one set aside; the other stays.
        const char* place;
        bool binary = false;  // The old file is binary, which holds what XML cannot.
    };
    const Row rows[] = {
        {"a source", Array{oldSource(1), Value("stray"), oldSource(2), oldSource(3)}, soundGroups, "Sources", "the sources"},
        {"an effect of a source", Array{withStray(oldSource(1), "effects", Value(int64_t{5})), oldSource(2), oldSource(3)},
            soundGroups, "Sources", "the effects of a source"},
        {"an entry of a device history",
            Array{oldSource(1), oldSource(2), withStray(oldSource(3), "deviceHistory", Value(false))}, soundGroups, "Sources",
            "the device history of a source"},
        {"a preset group", soundSources, Array{Value(int64_t{7}), group}, "CustomPresets", "the preset groups"},
        {"a preset of a group", soundSources, Array{withStray(group, "modelItems", Value("stray"))}, "CustomPresets",
            "the presets of a group"},
        {"a source named with what the models file cannot hold", Array{oldSource(1), named(oldSource(4), "App \x1b]0;owned\x07"),
            oldSource(2), oldSource(3)}, soundGroups, "Sources", "the sources", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(folder);
        const Value oldSources(Dictionary{{"modelItems", Value(row.sources)}});
        // The name with control characters cannot be written as XML, so xml() would give an empty
        // file for that row; the binary form can hold it.
        writeBytes(folder / "Sources.plist", row.binary ? binary(oldSources) : xml(oldSources));
        writeBytes(folder / "CustomPresets.plist", xml(Value(Dictionary{{"modelItems", Value(row.groups)}})));
        // The bytes as they were before the migration, to be compared with the file set aside.
        const std::string damaged = readBytes(folder / (std::string(row.oldFile) + ".plist"));
        std::vector<std::string> logged;
        platform::foundation::setSystemLogCapture([&](const std::string& message) { logged.push_back(message); });

        platform::Result<LegacyMigration> done = ModelsList::migrateLegacyFiles();
        platform::foundation::setSystemLogCapture(nullptr);
        ASSERT_TRUE(done) << done.error().message;
        ASSERT_TRUE(done->modelsWritten);
        // The rest is taken over as from sound files.
        const Value written = readPlist(folder / "Models.v2.plist");
        const Array* models = written.find("models") ? written.find("models")->array() : nullptr;
        ASSERT_NE(models, nullptr);
        // Three in all rows: a bad source is dropped from four, while a bad effect or history
        // entry costs its source nothing else.
        ASSERT_EQ(models->size(), 3u);
        for (const Value& source : *models) {
            const Value* effects = source.find("effects");
            // Each sound source had one effect, so a count of 2 would mean that the stray one came
            // through, and 0 that its neighbour was lost with it.
            EXPECT_EQ(effects ? effects->count() : 0u, 1u);
            EXPECT_NE(source.find("deviceSelection"), nullptr) << "the history's last device";
        }
        // One group with one preset is expected whichever of the two levels held the stray
        // element.
        const Value presets = readPlist(folder / "Presets.v2.plist");
        ASSERT_EQ(presets.count(), 1u);
        const Value* groupPresets = presets.at(0)->find("presets");
        EXPECT_EQ(groupPresets ? groupPresets->count() : 0u, 1u);

        // Setting aside is decided for each file by itself, so the file without a stray element
        // must still be under its own name.
        const std::string other = std::string(row.oldFile) == "Sources" ? "CustomPresets" : "Sources";
        EXPECT_TRUE(fs::exists(folder / (other + ".plist"))) << "a sound old file stays where it is";
        EXPECT_FALSE(fs::exists(folder / (std::string(row.oldFile) + ".plist")));
        std::vector<fs::path> kept = setAsideFiles(row.oldFile);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(readBytes(kept.front()), damaged);
        ASSERT_EQ(logged.size(), 1u) << "said once";
        // The line is checked in parts: the old path with the number of elements, the list they
        // were in, and the new path. For the first row the middle part reads "(1 in the sources)".
        EXPECT_NE(logged[0].find((folder / row.oldFile).string() + ".plist held 1 element"), std::string::npos) << logged[0];
        EXPECT_NE(logged[0].find("(1 in " + std::string(row.place) + ")"), std::string::npos) << logged[0];
        EXPECT_NE(logged[0].find("kept as " + kept.front().string()), std::string::npos) << logged[0];
        // A record that is well formed but cannot be stored needs a reason of its own, and the log
        // line names the character.
        if (row.binary) {
            EXPECT_NE(logged[0].find("cannot be written as XML: it holds the control character U+001B"), std::string::npos) << logged[0];
        }
        // The error window stays empty, since a single element left out is a matter for the log.
        EXPECT_TRUE(errorMessages().empty());
    }
}

// Works on bytes alone and needs no scratch home, so it uses no fixture. Refusals are told apart
// by a piece of their message, which shows that a file was turned down for the expected reason and
// not by another check.
TEST(LegacySettingsFile, IsBoundedAndRefusedWithTheReason)
{
    // Gives no bytes if the value cannot be written; a row meant to be accepted would then fail as
    // something that is no property list.
    auto bytesOf = [](const Value& value, platform::foundation::PropertyListFormat format) {
        auto data = platform::foundation::PropertyList::write(value, format);
        return data ? std::vector<uint8_t>(data->begin(), data->end()) : std::vector<uint8_t>();
    };
    // Repeats one element, which is enough to test the limits on counts. The accepted row at the
    // limit uses plain numbers, so at this stage the elements need not be records.
    auto records = [](size_t count, const Value& element) {
        Array array;
        for (size_t i = 0; i < count; ++i)
            array.append(element);
        return Value(array);
    };
    using platform::foundation::PropertyListFormat;
    // The smallest useful element, for the rows where the form of the file matters and the count
    // does not.
    const Value oneGroup = Value(Dictionary{{"presetsGroupKey", Value("g")}});
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* refusal;  // Null when accepted.
    } rows[] = {
        {"XML", bytesOf(Value(Dictionary{{"modelItems", records(2, oneGroup)}}), PropertyListFormat::XML), nullptr},
        {"binary", bytesOf(Value(Dictionary{{"modelItems", records(2, oneGroup)}}), PropertyListFormat::Binary), nullptr},
        {"as many records as allowed",
            bytesOf(Value(Dictionary{{"modelItems", records(kMaxLegacyRecords, Value(int64_t(1)))}}), PropertyListFormat::Binary),
            nullptr},
        {"one record more",
            bytesOf(Value(Dictionary{{"modelItems", records(kMaxLegacyRecords + 1, Value(int64_t(1)))}}), PropertyListFormat::Binary),
            "records, more than"},
        {"a group with one preset more",
            bytesOf(Value(Dictionary{{"modelItems",
                        Value(Array{Value(Dictionary{{"modelItems", records(kMaxLegacyRecords + 1, Value(int64_t(1)))}})})}}),
                PropertyListFormat::Binary),
            "a record holds"},
        {"not a property list", {'h', 'e', 'l', 'l', 'o'}, "not a property list"},
        {"an array at the root", bytesOf(Value(Array{oneGroup}), PropertyListFormat::XML), "not a dictionary"},
        {"larger than a models file may be", std::vector<uint8_t>(kMaxModelsFileSize + 1, ' '), "larger than"},
    };
    // The limit is tested from both sides: kMaxLegacyRecords elements pass and one more is
    // refused, and the same limit holds for the list inside a single record. The oversized file is
    // nothing but spaces, yet its refusal speaks of the size, so the size is checked before the
    // content is parsed.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        platform::Result<Dictionary> root = decodeLegacySettingsFile(row.bytes);
        if (!row.refusal) {
            EXPECT_TRUE(root) << root.error().message;
            continue;
        }
        ASSERT_FALSE(root);
        EXPECT_NE(root.error().message.find(row.refusal), std::string::npos) << root.error().message;
    }
}

// An effect's old kind decides its new type and descriptor and which settings are lifted to the
// top of the record. Its popover state is rebuilt from the old uiState, whatever the kind.
TEST(LegacyRecords, EffectsTakeTheirTypesSettingsAndPopoverStates)
{
    // Holds the settings of several kinds at once, so each row also shows that a kind leaves the
    // others' settings alone. The balance effect, for example, takes 0.5 as balance and gets no
    // overdrive.
    const Dictionary properties{{"balance", Value(0.5)}, {"audioUnitUid", Value("aumf-abcd-efgh")}, {"overdrive", Value(2.0)}};
    const struct {
        const char* kind;
        const char* type;
        const char* descriptor;
        const char* balance;
        const char* overdrive;
    } rows[] = {
        {"JDBalanceMarkup", "TNBalanceOrTNPanEffectModel", "com.velmora.Balance", "0.5", "<absent>"},
        {"JD10BandEQMarkup", "TNEqualizerEffectModel", "com.velmora.Equalizer10", "<absent>", "<absent>"},
        {"JDHeadphoneEQMarkup", "TNHeadphoneEQModel", "com.velmora.HeadphoneEQ", "<absent>", "<absent>"},
        {"JDAudioUnitModelMarkup", "TNAudioUnitEffectModel", "aumf-abcd-efgh", "<absent>", "<absent>"},
        {"JDVolumeOverdriveMarkup", "TNVolumeOverdriveEffectModel", "com.velmora.Volume", "<absent>", "2"},
        {"JDUnknownMarkup", "<absent>", "<absent>", "<absent>", "<absent>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        Dictionary effect = convertedEffect({{"effectInfoKey", Value(row.kind)}, {"nodeProperties", Value(properties)}});
        EXPECT_EQ(text(effect, "type"), row.type);
        // The version is written even for a kind that is unknown, where type and descriptor stay
        // absent.
        EXPECT_EQ(text(effect, "version"), "1");
        EXPECT_EQ(text(effect, "nodeDescriptor"), row.descriptor);
        EXPECT_EQ(text(effect, "balance"), row.balance);
        EXPECT_EQ(text(effect, "overdrive"), row.overdrive);
        // The old properties are also carried over whole, so nothing is lost for a kind that lifts
        // few of them or none.
        EXPECT_TRUE(effect.find("nodeSettings")->isIdenticalTo(Value(properties)));
        EXPECT_TRUE(effect.contains("effectInfoKey")) << "old keys stay";
    }

    // Values the old record lacks take nothing with them; a stale one goes.
    Dictionary bare = convertedEffect({{"effectInfoKey", Value("JDAudioUnitModelMarkup")}, {"nodeDescriptor", Value("stale")}});
    // An audio unit's descriptor comes from audioUnitUid in its properties. This record has none,
    // and a descriptor left from before must not pass for the real one.
    EXPECT_FALSE(bare.contains("nodeDescriptor"));
    EXPECT_FALSE(bare.contains("nodeSettings"));
    EXPECT_FALSE(bare.contains("popoverState"));

    // Pinned means that the old state is the integer 2; the text "2" does not count. Shown is kept
    // only together with pinned, so state 1 with isShown true gives false for both. A position
    // must be written like "{12.5, -40}", otherwise the frame starts at 0, 0.
    const struct {
        const char* name;
        Value uiState;
        bool pinned;
        bool shown;
        double x, y;
    } states[] = {
        {"pinned and shown", Value(Dictionary{{"popoverState", Value(Dictionary{{"state", Value(int64_t(2))},
                                 {"isShown", Value(true)}, {"position", Value("{12.5, -40}")}})}}), true, true, 12.5, -40},
        {"pinned, not shown", Value(Dictionary{{"popoverState", Value(Dictionary{{"state", Value(int64_t(2))},
                                  {"isShown", Value(false)}, {"position", Value("{1, 2}")}})}}), true, false, 1, 2},
        {"shown, not pinned", Value(Dictionary{{"popoverState", Value(Dictionary{{"state", Value(int64_t(1))},
                                  {"isShown", Value(true)}})}}), false, false, 0, 0},
        {"no position", Value(Dictionary{{"popoverState", Value(Dictionary{{"state", Value(int64_t(2))}})}}), true, false, 0, 0},
        {"a position that is no point", Value(Dictionary{{"popoverState", Value(Dictionary{{"state", Value(int64_t(2))},
                                            {"position", Value("12, 40")}})}}), true, false, 0, 0},
        {"a state that is text", Value(Dictionary{{"popoverState", Value(Dictionary{{"state", Value("2")}})}}), false, false, 0, 0},
        {"no popover state", Value(Dictionary()), false, false, 0, 0},
        {"ui state that is no dictionary", Value("shown"), false, false, 0, 0},
    };
    // Gathers the uuids over all rows, so that one used twice is noticed.
    std::set<std::string> uuids;
    for (const auto& row : states) {
        SCOPED_TRACE(row.name);
        Dictionary effect = convertedEffect({{"uiState", row.uiState}});
        const Value* state = effect.find("popoverState");
        // A uiState of any form gives a popover state, if need be one with default values. The
        // record without the key, tested above, gets none.
        ASSERT_TRUE(state && state->dictionary());
        const Dictionary& popover = *state->dictionary();
        EXPECT_EQ(text(popover, "type"), "TNPopoverState");
        EXPECT_EQ(text(popover, "version"), "1");
        const std::string uuid = text(popover, "uuid");
        EXPECT_TRUE(platform::foundation::UUID::fromString(uuid)) << uuid;
        EXPECT_TRUE(uuids.insert(uuid).second) << "each a new uuid";
        // Compared as values and not through text(), because a boolean and the number 1 read the
        // same there.
        EXPECT_TRUE(popover.find("isPinned")->isIdenticalTo(Value(row.pinned)));
        EXPECT_TRUE(popover.find("isShown")->isIdenticalTo(Value(row.shown)));
        EXPECT_TRUE(popover.find("frame")->isIdenticalTo(Value(Dictionary{{"X", Value(row.x)}, {"Y", Value(row.y)},
            {"Width", Value(0.0)}, {"Height", Value(0.0)}})));
        EXPECT_FALSE(effect.contains("version")) << "no kind, no version";
    }
}

// Each row converts a small record and looks at one key of the result, so a failure points to a
// single rule. The part after the table is about choosing a device from the history.
TEST(LegacyRecords, SourcesTakeTheirMarksVolumesAndFoldedValues)
{
    const struct {
        const char* name;
        Dictionary record;
        // The kinds that had a menu bar item. A source is marked if its own kind is listed, and an
        // application must be a favourite as well.
        std::vector<std::string> additions;
        const char* key;
        // Written as text() shows it. For applications, a volume of 0.4 beside an overdrive of 2.0
        // gives 0.4, an overdrive alone gives 2, and a volume stored as text falls back to 1.
        const char* expected;
    } rows[] = {
        {"output, passive meter", {{"nsClass", Value("Tonara.JDOutputDeviceModel")}, {"meterActivationStrategy", Value("passive")}},
            {}, "meterActivationStrategy", "alwaysActive"},
        {"output, enforced meter", {{"nsClass", Value("Tonara.JDOutputDeviceModel")},
                                       {"meterActivationStrategy", Value("enforcedActive")}}, {}, "meterActivationStrategy", "alwaysActive"},
        {"output, disabled meter", {{"nsClass", Value("Tonara.JDOutputDeviceModel")},
                                       {"meterActivationStrategy", Value("disabled")}}, {}, "meterActivationStrategy", "disabled"},
        {"output, unknown meter", {{"nsClass", Value("Tonara.JDOutputDeviceModel")},
                                      {"meterActivationStrategy", Value("sometimes")}}, {}, "meterActivationStrategy", "sometimes"},
        {"input, passive meter stays", {{"nsClass", Value("Tonara.JDInputDeviceModel")},
                                           {"meterActivationStrategy", Value("passive")}}, {}, "meterActivationStrategy", "passive"},
        {"output in the menu bar", {{"nsClass", Value("Tonara.JDOutputDeviceModel")}}, {"output"}, "menuBar", "1"},
        {"output, input's menu item", {{"nsClass", Value("Tonara.JDOutputDeviceModel")}}, {"input"}, "menuBar", "<absent>"},
        {"input in the menu bar", {{"nsClass", Value("Tonara.JDInputDeviceModel")}}, {"input", "output"}, "menuBar", "1"},
        {"favourite application", {{"nsClass", Value("Tonara.JDAppSourceModel")}, {"favourite", Value(true)}}, {"applications"},
            "menuBar", "1"},
        {"application, no favourite", {{"nsClass", Value("Tonara.JDAppSourceModel")}, {"favourite", Value(false)}},
            {"applications"}, "menuBar", "<absent>"},
        {"favourite application, no menu item", {{"nsClass", Value("Tonara.JDAppSourceModel")}, {"favourite", Value(true)}},
            {"output"}, "menuBar", "<absent>"},
        {"unknown class", {{"nsClass", Value("Tonara.JDOther")}}, {"output", "input", "applications"}, "type", "<absent>"},
        {"favourite is faved", {{"favourite", Value(true)}}, {}, "faved", "1"},
        {"collapsed", {{"collapsed", Value(true)}}, {}, "expanded", "0"},
        {"not collapsed", {{"collapsed", Value(false)}}, {}, "expanded", "1"},
        {"collapsed as text", {{"collapsed", Value("no")}}, {}, "expanded", "0"},
        {"collapsed missing", {}, {}, "expanded", "<absent>"},
        {"name", {{"sourceName", Value("Music")}}, {}, "name", "Music"},
        {"application volume", {{"nsClass", Value("Tonara.JDAppSourceModel")},
                                   {"volumeProperties", Value(Dictionary{{"volume", Value(0.4)}, {"overdrive", Value(2.0)}})}},
            {}, "volume", "0.4"},
        {"application overdrive", {{"nsClass", Value("Tonara.JDAppSourceModel")},
                                      {"volumeProperties", Value(Dictionary{{"overdrive", Value(2.0)}})}}, {}, "volume", "2"},
        {"application volume as text", {{"nsClass", Value("Tonara.JDAppSourceModel")},
                                           {"volumeProperties", Value(Dictionary{{"volume", Value("0.4")}})}}, {}, "volume", "1"},
        {"application mute", {{"nsClass", Value("Tonara.JDAppSourceModel")},
                                 {"volumeProperties", Value(Dictionary{{"mute", Value(true)}})}}, {}, "mute", "1"},
        {"application mute as number", {{"nsClass", Value("Tonara.JDAppSourceModel")},
                                           {"volumeProperties", Value(Dictionary{{"mute", Value(int64_t(1))}})}}, {}, "mute", "0"},
        {"device volume left alone", {{"nsClass", Value("Tonara.JDOutputDeviceModel")},
                                         {"volumeProperties", Value(Dictionary{{"volume", Value(0.4)}})}}, {}, "volume", "<absent>"},
        {"effects that are no list", {{"effects", Value("none")}}, {}, "effects", "(\n)"},
        {"sound effects: no history", {{"nsClass", Value("Tonara.JDEffectsDeviceModel")},
                                          {"deviceHistory", Value(Array{Value(Dictionary{{"device",
                                              Value(Dictionary{{"device", Value("HDXDevice:{}")}})}})})}},
            {}, "deviceHistory", "<absent>"},
        {"sound effects: no selection", {{"nsClass", Value("Tonara.JDEffectsDeviceModel")},
                                            {"deviceSelection", Value(Dictionary())}}, {}, "deviceSelection", "<absent>"},
        {"a history without device data", {{"deviceHistory", Value(Array{Value(Dictionary{{"device", Value(Dictionary())}})})}},
            {}, "deviceSelection", "<absent>"},
        {"every record version 2", {}, {}, "version", "2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Old values of the wrong type do not stop a conversion but take a fixed result: a mute
        // stored as the number 1 becomes 0, and a `collapsed` stored as text gives an `expanded`
        // of 0.
        EXPECT_EQ(text(convertedSource(row.record, row.additions), row.key), row.expected);
    }

    // The last device data of the history is the selection, the earlier ones are left behind.
    Dictionary source = convertedSource({{"deviceHistory",
        Value(Array{Value(Dictionary{{"device", Value(Dictionary{{"device", Value("HDXDevice:{\"a\":1}")}})}}),
            Value(Dictionary{{"device", Value(Dictionary{{"device", Value("HDXDevice:{\"b\":2}")}})}}),
            Value(Dictionary{{"device", Value("no dictionary")}})})}});
    // The history has three entries: a, b, and one whose device is text. The search for the last
    // usable one passes over the third and takes b, which is wrapped in a list under
    // selectedDevices.
    EXPECT_TRUE(source.find("deviceSelection")->isIdenticalTo(
        Value(Dictionary{{"selectedDevices", Value(Array{Value("HDXDevice:{\"b\":2}")})}})));
    // The old key stays in the record, as with the other old keys of sources and effects.
    EXPECT_TRUE(source.contains("deviceHistory"));
}

// Uses the fixture although it reads no files, because the conversion changes the shared
// exclusions and TearDown empties them again.
TEST_F(ModelsMigrationTest, VoiceOverAtItsDefaultsStopsBeingAFavouriteAndIsExcluded)
{
    const Value voiceOver = Value(Dictionary{{"customName", Value("special:VoiceOver")}});
    const struct {
        const char* name;
        Value applicationRef;
        Dictionary volume;
        // Without a value the key is left out of the record. That is a case of its own: an unknown
        // boost does not count as a default, whereas a missing volume or mute does.
        std::optional<bool> boost;
        bool excluded;
    } rows[] = {
        {"at its defaults", voiceOver, {{"volume", Value(1.0)}, {"mute", Value(false)}}, false, true},
        {"no volume properties", voiceOver, {}, false, true},
        {"quieter", voiceOver, {{"volume", Value(0.5)}}, false, false},
        {"muted", voiceOver, {{"mute", Value(true)}}, false, false},
        {"boosted", voiceOver, {}, true, false},
        {"boost unknown", voiceOver, {}, std::nullopt, false},
        {"another special source", Value(Dictionary{{"customName", Value("special:Siri")}}), {}, false, false},
        {"an ordinary application", Value(Dictionary{{"bundleID", Value("com.example.player")}}), {}, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The first two rows exclude VoiceOver, and the later ones have to start without that.
        TNAudioExclusions::shared().setExclusions({});
        // A favourite in each row, so a 0 under `faved` can come from nothing but the VoiceOver
        // rule. For example, a volume of 0.5 shows that the user has changed something, and both
        // the mark and the capture stay.
        Dictionary record{{"nsClass", Value("Tonara.JDAppSourceModel")}, {"favourite", Value(true)},
            {"applicationRef", row.applicationRef}, {"volumeProperties", Value(row.volume)}};
        if (row.boost)
            record.set(Value("boost"), Value(*row.boost));
        Dictionary source = convertedSource(record);
        // The two results go together: the favourite mark is lost exactly where the source is
        // excluded.
        EXPECT_EQ(text(source, "faved"), row.excluded ? "0" : "1");
        EXPECT_EQ(voiceOverExcluded(), row.excluded);
    }

    // A special source's record takes the fixed uuid of its source.
    Dictionary siri = convertedSource({{"uuid", Value("old")}, {"applicationRef", Value(Dictionary{{"customName", Value("special:Siri")}})}});
    // The old uuid is replaced, because a special source has the same uid in every list and a
    // record under another one would not find it.
    EXPECT_EQ(text(siri, "uuid"), "FDBA6889-2073-414D-8FB9-B74687B33A5D");
    // The reference itself is carried over unchanged under the key that today's records use.
    EXPECT_TRUE(siri.find("appReference")->isIdenticalTo(Value(Dictionary{{"customName", Value("special:Siri")}})));
    Dictionary player = convertedSource({{"uuid", Value("old")}, {"applicationRef", Value(Dictionary{{"bundleID", Value("b")}})}});
    // An ordinary application keeps its uuid, which ties the record to whatever else refers to it.
    EXPECT_EQ(text(player, "uuid"), "old");
}

// Follows a group from its old key to the type of its presets, then a group with a stray element,
// and last the settings inside a preset.
TEST(LegacyRecords, PresetGroupsAndPresetsTakeTodaysRecords)
{
    const struct {
        const char* key;
        const char* uuid;
        const char* presetType;
    } rows[] = {
        {"Equalizer10Presets", "com.velmora.Equalizer10", "TN10BandEQPreset"},
        {"HeadphoneEQPresets", "com.velmora.HeadphoneEQ", "HPEQProfile"},
        {"com.example.Reverb", "com.example.Reverb", "TNPreset"},
    };
    // The two built-in equalizers have old keys that map to an effect's descriptor and a preset
    // type of their own. Any other key, such as com.example.Reverb, serves as the uuid unchanged
    // and gives plain presets.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        Dictionary group{{"presetsGroupKey", Value(row.key)},
            {"modelItems", Value(Array{Value(Dictionary{{"presetName", Value("One")}})})}};
        migrateLegacyPresetGroup(group);
        EXPECT_EQ(text(group, "type"), "TNPresetGroup");
        EXPECT_EQ(text(group, "version"), "2");
        EXPECT_EQ(text(group, "uuid"), row.uuid);
        // The list moves from modelItems to presets and the old key goes, unlike presetsGroupKey,
        // which stays.
        EXPECT_FALSE(group.contains("modelItems"));
        EXPECT_TRUE(group.contains("presetsGroupKey"));
        const Value* presets = group.find("presets");
        // The line after the checks takes the first element, so an empty or missing list has to
        // end the test here.
        ASSERT_TRUE(presets && presets->count() == 1);
        const Dictionary& preset = *presets->at(0)->dictionary();
        EXPECT_EQ(text(preset, "type"), row.presetType);
        EXPECT_EQ(text(preset, "version"), "1");
        EXPECT_EQ(text(preset, "name"), "One");
        EXPECT_FALSE(preset.contains("presetName"));
    }

    Dictionary mixed{{"presetsGroupKey", Value("g")},
        {"modelItems", Value(Array{Value(Dictionary{{"presetName", Value("One")}}), Value(int64_t(2))})}};
    LegacyLeftOut leftOut;
    // The record of what was left out is optional, as the call above without it shows. It counts
    // by place, so elements from different lists can be told apart.
    migrateLegacyPresetGroup(mixed, &leftOut);
    EXPECT_EQ(mixed.find("presets")->count(), 1u) << "the element that is a record is taken, the other left out";
    EXPECT_EQ(leftOut.counts, (std::map<std::string, size_t>{{"the presets of a group", 1}}));
    // This text gives the total first and then the places; the log line of a whole migration is
    // checked for the same wording.
    EXPECT_EQ(leftOut.description(), "1 element that could not be read (1 in the presets of a group)");

    // "node." is taken out wherever it occurs in a key, so node.graphNode.node.q becomes
    // graphNode.q. For a headphone profile the entries of profileSettings move up one level and
    // win over outer ones of the same name: gain is 0.5 and not 0.9, while strength, 0.7, is added
    // from outside.
    const struct {
        const char* name;
        const char* type;
        Value values;
        Dictionary settings;
    } presets[] = {
        {"node. taken out everywhere", "TNPreset",
            Value(Dictionary{{"node.gain", Value(0.5)}, {"node.graphNode.node.q", Value(2.0)}, {"plain", Value(true)}}),
            {{"gain", Value(0.5)}, {"graphNode.q", Value(2.0)}, {"plain", Value(true)}}},
        {"values that are no dictionary", "TNPreset", Value("x"), {}},
        {"a headphone profile", "HPEQProfile",
            Value(Dictionary{{"node.profileSettings", Value(Dictionary{{"profile", Value("p")}, {"gain", Value(0.5)}})},
                {"node.gain", Value(0.9)}, {"node.strength", Value(0.7)}}),
            {{"profile", Value("p")}, {"gain", Value(0.5)}, {"strength", Value(0.7)}}},
        {"a profile whose settings are no dictionary", "HPEQProfile",
            Value(Dictionary{{"node.profileSettings", Value("p")}, {"node.strength", Value(0.7)}}), {{"strength", Value(0.7)}}},
    };
    for (const auto& row : presets) {
        SCOPED_TRACE(row.name);
        // The type must be set already, since it decides whether profileSettings is unfolded.
        Dictionary preset{{"type", Value(row.type)}, {"presetValues", row.values}};
        migrateLegacyPreset(preset);
        EXPECT_FALSE(preset.contains("presetValues"));
        // Settings are there even when the old values were no dictionary; they are then empty, so
        // a reader finds the key in either case.
        EXPECT_TRUE(preset.find("settings")->isIdenticalTo(Value(row.settings))) << text(preset, "settings");
    }
}
