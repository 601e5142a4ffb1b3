// The models file: first start, the older file, debounced stores, damaged files, kept records, failed writes.
#include "ModelsListTesting.h"

#include "platform/Foundation/PropertyList.h"
#include "platform/Foundation/SystemLog.h"

#include <algorithm>
#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Returns a pointer into `root`, or null when there is no "models" or it is not an array. The
// caller must keep `root` in a variable for as long as it uses the result.
const Array* modelsOf(const Value& root)
{
    const Value* models = root.find("models");
    return models ? models->array() : nullptr;
}

bool anyMessageHas(const std::vector<std::string>& messages, const std::string& part)
{
    return std::any_of(messages.begin(), messages.end(), [&](const std::string& message) { return message.find(part) != std::string::npos; });
}

// Knows the copies by ".damaged-" in their names. A directory is listed in no fixed order, so the
// callers first check that there is exactly one and then use it.
std::vector<fs::path> setAside(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".damaged-") != std::string::npos)
            found.push_back(entry.path());
    }
    return found;
}

// Whether `text` is a string anywhere in `value`.
bool holdsString(const Value& value, const std::string& text)
{
    // The whole string must match. A text that was shortened or altered on its way to the file
    // therefore counts as absent.
    if (value.string())
        return *value.string() == text;
    if (const Array* array = value.array())
        return std::any_of(array->begin(), array->end(), [&](const Value& item) { return holdsString(item, text); });
    if (const Dictionary* dictionary = value.dictionary()) {
        for (const auto& [key, item] : *dictionary) {
            // Dictionary keys count as well as values.
            if (holdsString(key, text) || holdsString(item, text))
                return true;
        }
    }
    return false;
}

} // namespace

TEST_F(ModelsListTest, FirstStartWritesBothFilesInAFolderOnlyTheUserMayEnter)
{
    start();
    EXPECT_TRUE(models->successfullyLoaded());
    ASSERT_TRUE(fs::exists(folder / "Models.v2.plist"));
    EXPECT_TRUE(fs::exists(folder / "Presets.v2.plist"));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: 0700 lets the owner in and
    // nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    Value root = readPlist(folder / "Models.v2.plist");
    EXPECT_EQ(*root.find("type")->string(), "ModelsList");
    EXPECT_EQ(root.find("version")->integerValue(), 2);
    const Array* records = modelsOf(root);
    ASSERT_NE(records, nullptr);
    // Only a lower bound, because the set-up may add further sources after the two checked below.
    ASSERT_GE(records->size(), 3u);
    EXPECT_EQ(*(*records)[0].find("uuid")->string(), TNModelSource::output()->uid()) << "device sources first, in list order";
    EXPECT_EQ(*(*records)[1].find("uuid")->string(), TNModelSource::input()->uid());
    EXPECT_TRUE(errorMessages().empty());
}

TEST_F(ModelsListTest, TheOlderFileIsReadWhileTheVersionedOneIsAbsentAndNeverChanged)
{
    // Switched on only while the record is encoded and off again before the load, so the setting
    // found after start() can only have come from the file.
    TNModelSource::output()->setDisableEffects(true);
    Dictionary root{{"type", "ModelsList"}, {"uuid", "OLD"}, {"version", int64_t{1}},
        {"models", Array{TNModelSource::output()->plist({StorageContext::store()})}}};
    TNModelSource::output()->setDisableEffects(false);
    const std::string older = xml(root);
    writeBytes(folder / "Models.plist", older);

    start();
    EXPECT_TRUE(TNModelSource::output()->disableEffects()) << "read from the older file";
    EXPECT_TRUE(fs::exists(folder / "Models.v2.plist")) << "written at once after the load";
    // Compared byte for byte: the load must neither rewrite nor move the older file.
    EXPECT_EQ(readBytes(folder / "Models.plist"), older);
    EXPECT_EQ(modelsLoadURL(), folder / "Models.v2.plist") << "the older file is no longer read";
    // The output source is shared by the tests in this process, so its setting is put back.
    TNModelSource::output()->setDisableEffects(false);
}

TEST_F(ModelsListTest, TenCommitsGiveOneStoreTwoSecondsAfterTheLast)
{
    start();
    const std::string first = readBytes(folder / "Models.v2.plist");
    auto player = app("com.example.player", "Player");
    sources->renumberPositions({player});
    world.runUntilIdle();
    drainWrites();
    // The new source alone must not have caused a write, otherwise the comparisons below would
    // start from the wrong contents.
    ASSERT_EQ(readBytes(folder / "Models.v2.plist"), first) << "a present file is not rewritten before the store is due";

    for (int i = 0; i < 10; ++i) {
        // The value flips on each round, so every commit carries a real change.
        player->setMenuBar(i % 2 == 0);
        player->commitModel();
        world.advance(std::chrono::milliseconds(100));
    }
    // The loop ended 100 ms after the tenth commit, so this makes 1.999 s since then. Since the
    // first commit 2.899 s have passed: a delay that was not restarted by each commit would have
    // stored long ago.
    world.advance(std::chrono::milliseconds(1899));
    drainWrites();
    EXPECT_EQ(readBytes(folder / "Models.v2.plist"), first) << "1.999 s after the tenth commit";
    world.advance(std::chrono::milliseconds(1));
    drainWrites();
    const Value written = readPlist(folder / "Models.v2.plist");
    const Array* records = modelsOf(written);
    ASSERT_NE(records, nullptr);
    EXPECT_TRUE(std::any_of(records->begin(), records->end(), [&](const Value& record) {
        return record.find("uuid") && *record.find("uuid")->string() == player->uid();
    })) << "one store, 2 s after the tenth commit";
}

// Each row puts a different kind of damage in the models file beside a good presets file. The
// damage must be reported once, the bytes kept in a copy, a new file made from the defaults, and
// the presets left intact.
TEST_F(ModelsListTest, ADamagedFileIsSetAsideSaidAndNeverWrittenOver)
{
    // Well-formed XML, but 600 arrays deep. The reader has to refuse it with an error instead of
    // following it down.
    std::string deep;
    for (int i = 0; i < 600; ++i)
        deep += "<array>";
    for (int i = 0; i < 600; ++i)
        deep += "</array>";
    Array huge;
    // Runs up to and including the limit, so the list holds one record more than is allowed.
    for (size_t i = 0; i <= kMaxModelsRecords; ++i)
        huge.append(Dictionary{});
    // `reason` is a piece of the message that must appear, so the user learns what is wrong and
    // not just that something is.
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } rows[] = {
        {"truncated", xml(Dictionary{{"models", Array{}}}).substr(0, 60), "not a property list"},
        {"not a property list", "hello, settings", "not a property list"},
        {"wrong root", xml(Array{Value("a")}), "the root is not a dictionary"},
        {"deep nesting", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>models</key>" + deep + "</dict></plist>",
            "not a property list"},
        {"huge array", xml(Dictionary{{"models", huge}}), "more than"},
        {"foreign class", xml(Dictionary{{"type", "TNPresetGroup"}, {"models", Array{}}}), "of type"},
        {"newer version", xml(Dictionary{{"type", "ModelsList"}, {"version", int64_t{3}}}), "newer version"},
        // Read as no sources, these would give way to the default set-up and be written over without a copy.
        {"one source record that is no record",
            xml(Dictionary{{"models", Array{TNModelSource::output()->plist({StorageContext::store()}), Value("stray")}}}),
            "element 2 of its 2 source records is no record"},
        {"sources that are no list", xml(Dictionary{{"models", Dictionary{{"a", "b"}}}}), "not a list of source records"},
    };
    // A group of a type this program does not know. It must still be in the presets file after the
    // models file was replaced.
    const std::string presets = xml(Array{Dictionary{{"type", "SomethingLater"}, {"uuid", "P1"}, {"version", int64_t{1}}}});
    // Making the rows' source record read the preset groups while no presets file
    // was there yet; each row must read them from the file it writes.
    TNPresetGroupList::reset();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writeBytes(folder / "Models.v2.plist", row.bytes);
        writeBytes(folder / "Presets.v2.plist", presets);
        start();
        EXPECT_TRUE(models->successfullyLoaded()) << "the default set-up";
        std::vector<std::string> messages = errorMessages();
        // Counts the messages that name the models file. One damaged file must not be reported by
        // several steps of the load.
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                      [&](const std::string& message) { return message.find((folder / "Models.v2.plist").string()) != std::string::npos; }),
            1)
            << "said once";
        EXPECT_TRUE(anyMessageHas(messages, row.reason));
        std::vector<fs::path> kept = setAside(folder);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(readBytes(kept.front()), row.bytes) << "kept as it was";
        EXPECT_TRUE(anyMessageHas(messages, kept.front().string()));
        const Value fresh = readPlist(folder / "Models.v2.plist");
        EXPECT_NE(modelsOf(fresh), nullptr) << "a new file from the defaults";
        const Value presetsWritten = readPlist(folder / "Presets.v2.plist");
        const Array* presetRecords = presetsWritten.array();
        ASSERT_NE(presetRecords, nullptr);
        EXPECT_TRUE(std::any_of(presetRecords->begin(), presetRecords->end(), [](const Value& record) {
            return record.find("uuid") && *record.find("uuid")->string() == "P1";
        })) << "the presets file loses nothing";

        // Takes the list down so that the next row can start afresh in the same folder. The copy
        // has to go because each row expects exactly one, the preset groups so that they are read
        // from the file again, and the error messages so that they are not counted twice.
        models->removeAllSubModels();
        models.reset();
        sources->removeAllSubModels();
        fs::remove(kept.front());
        TNPresetGroupList::reset();
        MWErrorWindow::shared()->removeAllTokens();
    }
}

TEST_F(ModelsListTest, ADamagedPresetsFileIsSetAsideBeforeAnythingWritesThePresets)
{
    const struct {
        const char* name;
        std::string bytes;  // Empty: a folder in the file's place.
        bool setAside;
    } rows[] = {
        {"no property list", "<plist><array><dict>", true},
        {"no list of groups", xml(Dictionary{{"uuid", "G"}}), true},
        {"a folder in its place", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path presets = folder / "Presets.v2.plist";
        // The folder has something in it, so it cannot be replaced by a file or removed as an
        // empty folder without the loss being noticed below.
        if (row.bytes.empty())
            fs::create_directories(presets / "inside");
        else
            writeBytes(presets, row.bytes);
        start();
        ASSERT_TRUE(models->successfullyLoaded());
        std::vector<fs::path> kept = setAside(folder);
        const std::vector<std::string> messages = errorMessages();
        EXPECT_TRUE(anyMessageHas(messages, "The presets file " + presets.string()));
        if (row.setAside) {
            ASSERT_EQ(kept.size(), 1u);
            // rfind with position 0 tests for a prefix: the copy keeps the name of the file it
            // came from.
            EXPECT_EQ(kept.front().filename().string().rfind("Presets.v2.damaged-", 0), 0u) << kept.front();
            EXPECT_EQ(readBytes(kept.front()), row.bytes) << "kept as it was";
            EXPECT_TRUE(anyMessageHas(messages, "kept as " + kept.front().string()));
            EXPECT_TRUE(readPlist(presets).array()) << "a new presets file";
        } else {
            // A folder in the way is left where it is and only reported, unlike a damaged file,
            // which is moved aside.
            EXPECT_TRUE(kept.empty());
            EXPECT_TRUE(anyMessageHas(messages, "will not be saved until it is moved"));
        }
        // Saving a preset is the moment when the presets file gets written. The copy, or the
        // folder in the way, must come through it unchanged.
        auto group = TNPresetGroupList::group("G");
        group->addPresetAndSave(TNPreset::make("Mine", {}));
        // Must succeed in every row, also where the presets cannot be saved: trouble with the
        // presets does not hold back the models file.
        ASSERT_TRUE(models->store(false));
        EXPECT_TRUE(fs::is_regular_file(folder / "Models.v2.plist"));
        if (row.setAside) {
            EXPECT_EQ(readBytes(kept.front()), row.bytes) << "never written over";
        } else {
            EXPECT_TRUE(fs::is_directory(presets / "inside")) << "what is in the way stays";
        }

        models->removeAllSubModels();
        models.reset();
        sources->removeAllSubModels();
        // Removes the whole folder, since a row may have left a directory in place of the presets
        // file.
        fs::remove_all(folder);
        TNPresetGroupList::reset();
        MWErrorWindow::shared()->removeAllTokens();
    }
}

TEST_F(ModelsListTest, RecordsThatCannotBeReadAreKeptAndWrittenBackInTheirPlaces)
{
    // Two ways to be unreadable: a type that is not known, and a known type whose version 9 is too
    // new. Each has a field of its own, "hue" or "faved", that would be lost if the record were
    // rebuilt from what was understood.
    const Dictionary foreign{{"type", "TNFutureSource"}, {"uuid", "F00D"}, {"version", int64_t{2}}, {"hue", "teal"}};
    const Dictionary newer{{"type", "TNAppModelSource"}, {"uuid", "5EED"}, {"version", int64_t{9}}, {"faved", true}};
    // The unreadable records stand at indexes 1 and 3 between readable ones, so gathering them at
    // the end of the list would show.
    Dictionary root{{"type", "ModelsList"}, {"uuid", "R"}, {"version", int64_t{2}},
        {"models", Array{TNModelSource::output()->plist({StorageContext::store()}), foreign,
                       TNModelSource::input()->plist({StorageContext::store()}), newer}}};
    writeBytes(folder / "Models.v2.plist", xml(root));

    start();
    ASSERT_TRUE(models->successfullyLoaded());
    std::vector<std::string> messages = errorMessages();
    EXPECT_TRUE(anyMessageHas(messages, "TNFutureSource F00D"));
    EXPECT_TRUE(anyMessageHas(messages, "TNAppModelSource 5EED"));

    ASSERT_TRUE(models->store(false));
    const Value written = readPlist(folder / "Models.v2.plist");
    const Array* records = modelsOf(written);
    ASSERT_NE(records, nullptr);
    // Checked before indexes 1 and 3 are used. More sources may follow the four from the file.
    ASSERT_GE(records->size(), 4u);
    EXPECT_EQ((*records)[1], Value(foreign)) << "unchanged, at its index";
    EXPECT_EQ((*records)[3], Value(newer));
}

TEST_F(ModelsListTest, AFailedModelsWriteIsAnsweredAndLeavesThePresetsFileAsItWas)
{
    start();
    const std::string presets = readBytes(folder / "Presets.v2.plist");
    fs::remove(folder / "Models.v2.plist");
    // A directory under the file's name makes the write fail without any change to permissions, so
    // this also works for a user whom permissions do not stop.
    fs::create_directory(folder / "Models.v2.plist");
    TNModelSource::output()->setMenuBar(true);

    platform::Result<void> stored = models->store(false);
    EXPECT_FALSE(stored);
    // The presets must not run ahead of the models: when the models file cannot be written, the
    // presets file keeps its bytes.
    EXPECT_EQ(readBytes(folder / "Presets.v2.plist"), presets);

    // fs::remove takes only an empty directory and throws otherwise, so this step also relies on
    // the failed store having left nothing inside.
    fs::remove(folder / "Models.v2.plist");
    EXPECT_TRUE(models->store(false)) << "the next store writes again";
    EXPECT_TRUE(fs::is_regular_file(folder / "Models.v2.plist"));
    TNModelSource::output()->setMenuBar(false);
}

TEST_F(ModelsListTest, ALoadThatFailedNeverStores)
{
    // Set before start(), because the failure has to be there when the models are loaded.
    TNOutputGroupList::shared()->setLoadFailure(platform::Error{"Test", 1, "groups unreadable"});
    start();
    EXPECT_FALSE(models->successfullyLoaded());
    // Reported as success although nothing is written. A caller cannot tell from the result that
    // the store was skipped, only from successfullyLoaded().
    EXPECT_TRUE(models->store(false)) << "nothing to say: nothing is written";
    TNModelSource::output()->commitModel();
    // Three seconds is more than the 2 s delay after a commit, so a store scheduled by mistake
    // would have run by now.
    world.advance(std::chrono::seconds(3));
    drainWrites();
    EXPECT_FALSE(fs::exists(folder / "Models.v2.plist"));
    EXPECT_TRUE(models->menuBarSources().empty());
    EXPECT_TRUE(models->visibleSources().empty());
}

// The sources are left out only when the defaults are the sole context. As soon as another context
// stands beside it, as undo does in the last row, they are included.
TEST_F(ModelsListTest, EncodingForTheDefaultsAloneLeavesTheSourcesOut)
{
    start();
    const struct {
        const char* name;
        StorageContexts contexts;
        bool hasModels;
    } rows[] = {
        {"defaults", {StorageContext::defaults()}, false},
        {"store", {StorageContext::store()}, true},
        {"defaults and more", {StorageContext::defaults(), StorageContext::undo()}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(models->plist(row.contexts).contains("models"), row.hasModels);
    }
}

TEST_F(ModelsListTest, TheDecoderRefusesWhatIsNoModelsFile)
{
    // The header is optional, so a missing type or version is accepted, but a type that is present
    // must be a string. No bytes at all are an error and not an empty list.
    const struct {
        const char* name;
        std::string bytes;
        bool accepted;
    } rows[] = {
        {"xml", xml(Dictionary{{"type", "ModelsList"}, {"version", int64_t{2}}, {"models", Array{}}}), true},
        {"no header", xml(Dictionary{{"models", Array{}}}), true},
        {"older version", xml(Dictionary{{"version", int64_t{1}}}), true},
        {"empty", "", false},
        {"string root", xml(Value("x")), false},
        {"type not a string", xml(Dictionary{{"type", int64_t{4}}}), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The decoder gets the bytes in memory, so none of these rows touches the folder or sets a
        // file aside.
        auto decoded = decodeModelsFile(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(row.bytes.data()), row.bytes.size()));
        EXPECT_EQ(static_cast<bool>(decoded), row.accepted);
    }
    auto binary = platform::foundation::PropertyList::write(Dictionary{{"models", Array{}}}, platform::foundation::PropertyListFormat::Binary);
    ASSERT_TRUE(binary);
    EXPECT_TRUE(decodeModelsFile(binary->bytes())) << "binary files are read too";
}

TEST_F(ModelsListTest, AProcessKilledWhileSavingLeavesAFileThatReads)
{
    const fs::path path = folder / "Models.v2.plist";
    Array many;
    // 3000 records with names of 100 characters make more than 300 KB, so a save takes long enough
    // for the kill to have a chance of landing inside it.
    for (int i = 0; i < 3000; ++i)
        many.append(Dictionary{{"type", "TNAppModelSource"}, {"uuid", std::to_string(i)}, {"name", std::string(100, 'x')}});
    const Value small = Dictionary{{"type", "ModelsList"}, {"models", Array{}}};
    const Value large = Dictionary{{"type", "ModelsList"}, {"models", many}};
    // A whole file is there before the first round, so there is something to read wherever the
    // child is stopped.
    ASSERT_TRUE(writeSettingsFile(path, small));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // The child saves until it is killed. It leaves only through _exit, on an error, so
            // that it never returns into the test framework or runs the parent's exit handlers a
            // second time.
            for (int i = 0;; ++i) {
                // Even rounds write the large list and odd ones the small, so each save replaces a
                // file of a very different size and a mixture of both would be noticed.
                if (!writeSettingsFile(path, i % 2 ? small : large))
                    ::_exit(3);
                // Reports after save number round + 1. In round 0 the large file is then in place
                // and the small one is being written; in round 1 it is the other way round.
                if (i == round) {
                    const char go = 1;
                    if (::write(ready[1], &go, 1) != 1)
                        ::_exit(4);
                }
            }
        }
        ::close(ready[1]);
        char go = 0;
        // Waits for the child's report. The parent has closed its own writing end, so a child that
        // dies early makes the read return 0 and the test fail instead of hanging.
        ASSERT_EQ(::read(ready[0], &go, 1), 1);
        ::close(ready[0]);
        // The child is writing again: killed somewhere inside a save.
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must have died from the signal. A normal exit with status 3 or 4 would mean
        // that a save or the report had failed.
        EXPECT_TRUE(WIFSIGNALED(status));
        const std::string bytes = readBytes(path);
        auto decoded = decodeModelsFile(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(decoded) << decoded.error().message;
        const Value* records = decoded->find("models");
        ASSERT_TRUE(records && records->array());
        // 0 records is the small file and 3000 the large one. A number in between would be a
        // partly written list.
        EXPECT_TRUE(records->count() == 0 || records->count() == 3000) << "the old file or the new one, whole";
    }
}

// An application whose identifier holds what XML cannot hold (however it
// reached the list) is stored and read back, or its store is refused with the
// reason and the file stays as it was: the models file always reads.
TEST_F(ModelsListTest, AnApplicationNamedWithWhatXMLCannotHoldIsStoredOrKeptOutNeverDamagingTheFile)
{
    start();
    ASSERT_TRUE(models->store(false));
    std::vector<std::string> logged;
    // The capture writes to the local `logged`, so it must be taken off again before the test
    // returns.
    platform::foundation::setSystemLogCapture([&](const std::string& line) { logged.push_back(line); });
    const std::vector<std::shared_ptr<TNModelSource>> devices = sources->deviceSources();
    struct Row {
        std::string name;
        std::string identifier;
        bool stored;
    };
    std::vector<Row> rows;
    // Covers the 31 control characters from 1 to 31. Only tab and newline are expected in the
    // file. Carriage return is kept out as well: XML allows it, but a reader turns a raw one into
    // a newline, and the identifier would come back changed.
    for (int c = 1; c < 0x20; ++c)
        rows.push_back({"control character " + std::to_string(c), "org.example." + std::string(1, char(c)) + ".player", c == '\t' || c == '\n'});
    // A newline is legal in XML, so this identifier must come back whole, with the second line as
    // part of it.
    rows.push_back({"a newline and a forged line", "org.example.player\nsource x mute on", true});
    rows.push_back({"10 KB", std::string(10240, 'p'), true});
    rows.push_back({"invalid UTF-8", "org.example.\xff\xfe", false});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        logged.clear();
        std::vector<std::shared_ptr<TNModelSource>> with = devices;
        with.push_back(app(row.identifier, "Player"));
        // Stands after the doubtful entry, so a store that stopped at the first bad record would
        // lose it.
        with.push_back(app("org.example.neighbour", "Neighbour"));
        sources->setSources(with);
        // Twice: the reason is said once, however often the list is stored.
        for (int store = 0; store < 2; ++store)
            ASSERT_TRUE(models->store(false)) << "one entry the file cannot hold cost the others their store";
        // Read from the disk after both stores: the file has to parse whether or not the entry was
        // kept out.
        const std::string after = readBytes(folder / "Models.v2.plist");
        const auto read = platform::foundation::PropertyList::read(std::span(reinterpret_cast<const uint8_t*>(after.data()), after.size()));
        ASSERT_TRUE(read) << "the models file no longer reads";
        EXPECT_TRUE(holdsString(*read, "org.example.neighbour")) << "the entry beside it was not stored";
        // The device sources were in the list before the doubtful entry came, and keeping it out
        // must not cost them their records.
        for (const auto& device : devices)
            EXPECT_TRUE(holdsString(*read, device->uid())) << "a device source was not stored";
        // Must hold in both directions: an identifier that fits is found letter for letter, and
        // one that does not is absent.
        EXPECT_EQ(holdsString(*read, row.identifier), row.stored);
        const auto said = std::count_if(logged.begin(), logged.end(),
            [](const std::string& line) { return line.find("cannot be written as XML") != std::string::npos; });
        // For an entry kept out, two stores still give one line in the log. An entry that was
        // stored gives none.
        EXPECT_EQ(said, row.stored ? 0 : 1) << "the entry kept out was not said, with its reason, once";
        // Goes back to the device sources alone, so this row's applications are not stored with
        // the next row's.
        sources->setSources(devices);
    }
    platform::foundation::setSystemLogCapture(nullptr);
}
