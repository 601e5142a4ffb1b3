// PresetsTesting: the main-thread world and a change counter the preset tests share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "AUPresetFiles.h"
#include "MWDebugCenter.h"
#include "MWErrorWindow.h"
#include "PresetHotkeys.h"
#include "QXModelObserver.h"
#include "TNPreset.h"
#include "TNPresetGroupList.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Foundation/testing/ScratchFolder.h"

namespace presetstest {

using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::URL;
using platform::foundation::Value;

// Counts the changes and commits a model announces.
class Counter : public QXModelObserver {
public:
    // The model passed in is ignored, so one counter attached to two models adds both together.
    void modelDidChange(QXModelBase&) override { ++changes; }
    void modelDidCommit(QXModelBase&) override { ++commits; }
    int changes = 0;
    int commits = 0;
};

class PresetTest : public testing::Test {
protected:
    // Registration runs before each test body, so stored presets can be turned back into objects
    // from the first line on.
    void SetUp() override { TNPreset::registerStorableClasses(); }
    platform::testing::World world;
};

namespace fs = std::filesystem;

using platform::foundation::testing::ScratchFolder;

inline constexpr const char* kTestUnitUID = "aufx.Test.Unit";

// Groups against a scratch settings folder, one Audio Unit whose presets
// live in a scratch folder, and a record of the hot keys removed.
class GroupTest : public PresetTest {
protected:
    void SetUp() override
    {
        // gtest calls the most derived SetUp alone, so the base registration has to be called by
        // hand; without it, TNPreset's classes would not be registered here.
        PresetTest::SetUp();
        TNPresetGroup::registerStorableClasses();
        TNPresetGroupList::reset();
        TNPresetGroupList::setSettingsFolder(settings.path());
        // This names a folder without creating it. It appears on disk once writeFile makes the
        // parents of a file inside it, so a test can also start with a unit that has no preset
        // folder.
        unitFolder = presetsRoot.path() / "Vendor" / "Unit";
        // The lookup captures the fixture and reads unitFolder when it is called, so a test may
        // point unitFolder elsewhere and the next lookup follows. An identifier other than
        // kTestUnitUID finds no unit.
        setPresetUnitLookup([this](const std::string& uid) -> std::optional<PresetUnit> {
            if (uid != kTestUnitUID)
                return std::nullopt;
            return PresetUnit{uid, unitFolder};
        });
        setPresetHotkeyRemoval([this](TNPreset& preset) { hotkeysRemoved.push_back(preset.name()); });
        MWErrorWindow::shared()->removeAllTokens();
        MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
    }
    void TearDown() override
    {
        // Both hooks hold a pointer to this fixture, which gtest destroys after TearDown, so they
        // are dropped first.
        setPresetHotkeyRemoval(nullptr);
        setPresetUnitLookup(nullptr);
        TNPresetGroupList::reset();
        TNPresetGroupList::setSettingsFolder(std::nullopt);
        MWErrorWindow::shared()->removeAllTokens();
    }

    void writeFile(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are on their way
        // to the file before a test reads it back.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    void writePlist(const fs::path& path, const Value& value)
    {
        auto data = platform::foundation::PropertyList::write(value, platform::foundation::PropertyListFormat::XML);
        // A failed ASSERT leaves this helper alone; the calling test goes on without the file.
        ASSERT_TRUE(data);
        writeFile(path, std::string(data->asStringView()));
    }
    // Reads at most 1 MiB (1 << 20 = 1,048,576 bytes). A file that can't be read and one that
    // doesn't parse both give an empty Value.
    Value readPlist(const fs::path& path)
    {
        auto bytes = readFileBounded(path, 1u << 20);
        if (!bytes)
            return Value();
        auto plist = platform::foundation::PropertyList::read(*bytes);
        return plist ? *plist : Value();
    }
    // The lines written to the "Tonara" debug channel since the test began or last asked.
    std::vector<std::string> takeDebugLines()
    {
        auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
        // The lines are taken before the channel is cleared, so a second call in a row returns
        // only what was written in between.
        std::vector<std::string> lines = debugger->lines();
        debugger->clearLines();
        return lines;
    }
    std::vector<std::string> errorTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& token : MWErrorWindow::shared()->tokens())
            texts.push_back(token->error().message);
        return texts;
    }

    ScratchFolder settings {"presets-test"};
    ScratchFolder presetsRoot {"presets-test"};
    fs::path unitFolder;
    std::vector<std::string> hotkeysRemoved;
};

inline std::vector<std::string> namesOf(const TNPresetList& presets)
{
    std::vector<std::string> names;
    for (const auto& preset : presets)
        names.push_back(preset->name());
    return names;
}

// Keys keep the dictionary's iteration order, so a test can check order as well as content. A key
// that is not a string is listed by its description and not dropped.
inline std::vector<std::string> keysOf(const Dictionary& dictionary)
{
    std::vector<std::string> keys;
    for (const Dictionary::Entry& entry : dictionary)
        keys.push_back(entry.key.string() ? *entry.key.string() : entry.key.description());
    return keys;
}

} // namespace presetstest
