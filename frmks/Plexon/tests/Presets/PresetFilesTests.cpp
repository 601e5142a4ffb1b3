// User presets in their folder: names, files written, synced, renamed and deleted, and what a sync leaves alone.
#include <chrono>

#include "PresetsTestSupport.h"

namespace fs = std::filesystem;
using platform::foundation::Dictionary;
using Value = platform::foundation::Value;
using namespace std::chrono_literals;

TEST_F(PresetsTest, SavingTwiceWithoutANameNumbersTheSecondAndWritesBothFiles)
{
    auto group = PXPresetsGroup::initWithHandler(handler);
    // The handler suggests no name here, so both presets start from the default one. Numbering
    // begins at 2, and the first keeps its name without a number.
    auto first = group->createPreset();
    auto second = group->createPreset();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->name(), "Untitled Preset");
    EXPECT_EQ(second->name(), "Untitled Preset 2");
    EXPECT_EQ(names(*group), (std::vector<std::string>{"Untitled Preset", "Untitled Preset 2"}));
    // The number is part of the stored name as well as of the file name, so the two agree.
    const Value stored = readPlist(fileNamed("Untitled Preset 2"));
    ASSERT_TRUE(stored.isDictionary());
    EXPECT_EQ(*stored.find("name"), Value("Untitled Preset 2"));
    EXPECT_EQ(*stored.find("gain"), Value(0.5));
    EXPECT_TRUE(MWErrorWindow::shared()->tokens().empty());
}

TEST_F(PresetsTest, NamesAreMadeFileSafeAndUnique)
{
    struct Case {
        const char* given;
        const char* expected;
    };
    // These rows run in order after two presets called "Bright". A slash would split the path and
    // becomes a hyphen, a leading dot is dropped, and "..", which has nothing else in it, falls
    // back to the default name.
    const Case cases[] = {
        {"Bright", "Bright 3"},           // "Bright" and "Bright 2" are taken
        {"Rock/Pop", "Rock-Pop"},
        {"..", "Untitled Preset"},
        {".hidden", "hidden"},
    };
    handler->currentName = "Bright";
    auto group = PXPresetsGroup::initWithHandler(handler);
    group->createPreset();
    group->createPreset();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.given);
        handler->currentName = row.given;
        auto preset = group->createPreset();
        ASSERT_TRUE(preset);
        EXPECT_EQ(preset->name(), row.expected);
        EXPECT_TRUE(fs::exists(fileNamed(row.expected)));
    }
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(*handler->folder))
        ++files;
    // Two presets made before the loop and four in it. A leftover temporary file would raise the
    // count.
    EXPECT_EQ(files, 6u);
}

TEST_F(PresetsTest, ARenameTakesTheNextFreeNumberAndMovesTheFileAtTheNextSync)
{
    handler->currentName = "Warm";
    auto group = PXPresetsGroup::initWithHandler(handler);
    group->createPreset();
    handler->currentName = "Bright";
    auto bright = group->createPreset();
    // Longer than the 0.1 s sync delay, so work pending from the two saves is done and the waits
    // below are measured from the rename's commit.
    world.advance(200ms);

    // "Warm" is taken by the first preset, so the rename is not refused but moves on to the next
    // free number.
    bright->setName("Warm");
    bright->commitModel();  // the presets window commits a rename
    EXPECT_EQ(bright->name(), "Warm 2");
    // The folder follows once the coalesced sync runs, 0.1 s after the commit.
    world.advance(50ms);
    EXPECT_TRUE(fs::exists(fileNamed("Bright")));
    // 50 ms and 60 ms make 110 ms, just past the 0.1 s delay; at 50 ms the old file was still
    // there.
    world.advance(60ms);
    EXPECT_FALSE(fs::exists(fileNamed("Bright")));
    EXPECT_TRUE(fs::exists(fileNamed("Warm 2")));
    EXPECT_EQ(names(*group), (std::vector<std::string>{"Warm", "Warm 2"}));

    // Another program writes a file under the old name: it is a new preset, and no sync deletes it.
    writePlist(fileNamed("Bright"), Dictionary{{"gain", 0.9}, {"name", "Bright"}});
    // Synced twice on purpose: the first sync has to list the file, and the second must not take
    // it for the leftover of the renamed preset and delete it.
    group->sync();
    group->sync();
    EXPECT_EQ(names(*group), (std::vector<std::string>{"Bright", "Warm", "Warm 2"}));
    EXPECT_TRUE(fs::exists(fileNamed("Bright")));
}

TEST_F(PresetsTest, AFileIsListedUnderItsFileNameInEitherFormat)
{
    // The name inside the file disagrees with the file name. The file name wins, and the loaded
    // values carry it too, so "name" reads "Loud". The second file has no name inside at all.
    writePlist(fileNamed("Loud"), Dictionary{{"gain", 1.0}, {"name", "Something Else"}});
    writePlist(fileNamed("Soft"), Dictionary{{"gain", 0.2}}, platform::foundation::PropertyListFormat::XML);
    auto group = PXPresetsGroup::initWithHandler(handler);
    ASSERT_EQ(names(*group), (std::vector<std::string>{"Loud", "Soft"}));
    const auto loud = group->presetForName("Loud");
    ASSERT_TRUE(loud);
    EXPECT_EQ(*loud->values().find("name"), Value("Loud"));
    EXPECT_EQ(*loud->values().find("gain"), Value(1.0));
    EXPECT_EQ(group->recordedFiles().size(), 2u);
}

TEST_F(PresetsTest, AFileRemovedOutsideRemovesItsPresetUnlessThePresetIsBeingEdited)
{
    writePlist(fileNamed("Loud"), Dictionary{{"gain", 1.0}});
    writePlist(fileNamed("Soft"), Dictionary{{"gain", 0.2}});
    auto group = PXPresetsGroup::initWithHandler(handler);
    group->presetForName("Soft")->setIsEditing(true);
    // Only this file goes, so the next sync drops "Loud", while "Soft", whose file is still there,
    // stays listed during its edit.
    fs::remove(fileNamed("Loud"));
    group->sync();
    EXPECT_EQ(names(*group), (std::vector<std::string>{"Soft"}));
    EXPECT_TRUE(fs::exists(fileNamed("Soft")));
}

TEST_F(PresetsTest, ForeignEntriesAreNeitherListedNorTouched)
{
    // Five kinds of entry that are not presets: another extension, an empty dictionary, a list at
    // the top level, a folder with the preset extension, and text that does not parse. Each must
    // survive a sync that has a preset of its own to write.
    writePlist(*handler->folder / "Loud.aupreset", Dictionary{{"gain", 1.0}});
    writePlist(fileNamed("Empty"), Dictionary{});
    writePlist(fileNamed("List"), platform::foundation::Array{Value(1)});
    fs::create_directories(*handler->folder / "Sub.vlpreset");
    {
        std::ofstream garbage(fileNamed("Garbage"));
        garbage << "not a property list";
    }
    auto group = PXPresetsGroup::initWithHandler(handler);
    group->createPreset();
    group->sync();
    EXPECT_EQ(names(*group), (std::vector<std::string>{"Untitled Preset"}));
    for (const auto& name : {"Empty", "List", "Garbage", "Sub"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::exists(fileNamed(name)));
    }
    EXPECT_TRUE(fs::exists(*handler->folder / "Loud.aupreset"));
}

TEST_F(PresetsTest, ADeletedPresetsFileGoesAtTheNextSync)
{
    auto group = PXPresetsGroup::initWithHandler(handler);
    auto preset = group->createPreset();
    group->removeSubModel(preset);
    // Removing the preset changes the list; the commit is what sets off the delayed sync that
    // deletes the file.
    group->commitModel();
    // Exactly the sync delay: work due at that very moment runs within this advance.
    world.advance(100ms);
    EXPECT_FALSE(fs::exists(fileNamed("Untitled Preset")));
    EXPECT_TRUE(group->recordedFiles().empty());
}

// A write that fails is shown to the user, the preset stays in the list,
// and a later sync writes it once it can.
TEST_F(PresetsTest, AFailedWriteIsReportedAndThePresetKept)
{
    // A directory at the file's own path makes the write fail while the presets folder itself
    // stays usable.
    fs::create_directories(fileNamed("Bright"));  // a folder where the file would go
    handler->currentName = "Bright";
    auto group = PXPresetsGroup::initWithHandler(handler);
    auto preset = group->createPreset();
    ASSERT_TRUE(preset);
    EXPECT_EQ(MWErrorWindow::shared()->tokens().size(), 1u);
    // A file is recorded once it has been written. Without a record, the next sync sees a preset
    // still waiting to be written, not one whose file was removed outside, and so keeps it.
    EXPECT_TRUE(group->recordedFiles().empty());
    group->sync();
    EXPECT_EQ(names(*group), (std::vector<std::string>{"Bright"}));

    // fs::remove deletes a directory only when it is empty, so this also relies on the failed
    // writes having left nothing inside.
    fs::remove(fileNamed("Bright"));
    group->sync();
    EXPECT_EQ(names(*group), (std::vector<std::string>{"Bright"}));
    EXPECT_EQ(*readPlist(fileNamed("Bright")).find("gain"), Value(0.5));
    EXPECT_EQ(group->recordedFiles().size(), 1u);
}

TEST_F(PresetsTest, AFolderThatCannotBeMadeIsReportedAndNothingRecorded)
{
    {
        // The path is taken by a regular file, so the folder cannot be created. The inner block
        // closes the stream, and so flushes it, before the group is made.
        std::ofstream blocker(root / "Presets");
        blocker << "a file where the folder would go";
    }
    auto group = PXPresetsGroup::initWithHandler(handler);
    EXPECT_TRUE(group->createPreset());
    EXPECT_EQ(MWErrorWindow::shared()->tokens().size(), 1u);
    EXPECT_TRUE(group->recordedFiles().empty());
    EXPECT_EQ(group->countOfSubModels(), 1u);
}

TEST_F(PresetsTest, WithoutAFolderNothingIsWrittenOrListed)
{
    // The folder is optional. Without one, presets can still be created and live in memory, but a
    // sync has nowhere to read or write and reports no files.
    handler->folder.reset();
    auto group = PXPresetsGroup::initWithHandler(handler);
    EXPECT_TRUE(group->createPreset());
    group->sync();
    EXPECT_TRUE(group->recordedFiles().empty());
    EXPECT_FALSE(fs::exists(root / "Presets"));
}
