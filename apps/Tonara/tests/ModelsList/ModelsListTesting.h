// A scratch home for the models list: settings folder, defaults, a source list of the test's own, a virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "AUPresetFiles.h"
#include "MWErrorWindow.h"
#include "MWFileRef.h"
#include "ModelsFiles.h"
#include "ModelsList.h"
#include "SourceList.h"
#include "TNAppModelSource.h"
#include "TNAudioExclusions.h"
#include "TNHotKeyManager.h"
#include "TNOutputGroupList.h"
#include "TNPresetGroup.h"
#include "TNPresetGroupList.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/PropertyList.h"

namespace fs = std::filesystem;

// Gives each test a temporary home and resets the shared lists both before and after it, since
// those outlive a test. SetUp does not load anything: a test first writes the files it wants into
// `folder` and then calls start().
class ModelsListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "models-home.XXXXXX").string();
        // mkdtemp() writes the final name over the X's in the buffer it is given, so `pattern`
        // holds the real path only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home = pattern;
        // Named but not created here. A test that needs the folder makes it, for example through
        // writeBytes().
        folder = home / "settings";
        TNPresetGroup::registerStorableClasses();
        TNPresetGroupList::reset();
        TNPresetGroupList::setSettingsFolder(folder);
        TNOutputGroupList::shared()->reset();
        TNHotKeyManager::shared()->reset();
        TNAudioExclusions::shared().setExclusions({});
        MWErrorWindow::shared()->removeAllTokens();
        sources = SourceList::create();
    }
    void TearDown() override
    {
        // Waits for writes already queued, so that none of them lands in the scratch folder after
        // it has been removed.
        ModelsList::fileWriteQueue()->sync([] { });
        if (models)
            models->removeAllSubModels();
        models.reset();
        sources->removeAllSubModels();
        // Runs what taking down the lists has queued while the scratch folder and defaults are
        // still in place.
        world.runUntilIdle();
        TNAudioExclusions::shared().setExclusions({});
        SourceList::setRootLoaded(false);
        TNPresetGroupList::reset();
        TNPresetGroupList::setSettingsFolder(std::nullopt);
        TNOutputGroupList::shared()->reset();
        TNHotKeyManager::shared()->reset();
        MWErrorWindow::shared()->removeAllTokens();
        // Takes the error so that remove_all() does not throw: a leftover temporary folder should
        // not fail a test.
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    // Loads from the scratch folder, then waits for the writes that loading may have queued, so
    // the files can be read as soon as it returns.
    std::shared_ptr<ModelsList> start()
    {
        models = ModelsList::create(sources);
        ModelsList::fileWriteQueue()->sync([] { });
        return models;
    }
    void drainWrites() { ModelsList::fileWriteQueue()->sync([] { }); }

    static void writeBytes(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        // The stream is a temporary and closes at the end of the statement, so the bytes can be
        // read back on the next line.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Gives an empty string for a missing file, so "before" and "after" compare equal when a file
    // was never there.
    static std::string readBytes(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // An empty string means that the value could not be written, as with text holding control
    // characters; such a value needs binary().
    static std::string xml(const platform::foundation::Value& value)
    {
        auto data = platform::foundation::PropertyList::write(value, platform::foundation::PropertyListFormat::XML);
        return data ? std::string(data->asStringView()) : std::string();
    }
    static std::string binary(const platform::foundation::Value& value)
    {
        auto data = platform::foundation::PropertyList::write(value, platform::foundation::PropertyListFormat::Binary);
        return data ? std::string(data->asStringView()) : std::string();
    }
    // Gives a null value for a missing or unreadable file, which a caller has to tell apart from
    // real content.
    static platform::foundation::Value readPlist(const fs::path& path)
    {
        std::string bytes = readBytes(path);
        auto value = platform::foundation::PropertyList::read(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        return value ? *value : platform::foundation::Value();
    }
    static std::vector<std::string> errorMessages()
    {
        std::vector<std::string> messages;
        for (const auto& token : MWErrorWindow::shared()->tokens())
            messages.push_back(token->error().message);
        return messages;
    }
    // The path is derived from the bundle identifier, so different identifiers give different
    // references. The tests put the source into the list themselves, with renumberPositions().
    static std::shared_ptr<TNAppModelSource> app(const std::string& bundleID, const std::string& name)
    {
        auto reference = MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/Applications/" + bundleID + ".app"),
            bundleID, std::nullopt);
        auto source = TNAppModelSource::findOrMake(reference, std::nullopt, std::nullopt, false);
        source->setName(name);
        return source;
    }

    // Members are destroyed in reverse order, so the queues and the clock declared first outlast
    // the lists that use them.
    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory defaults;
    fs::path home;
    fs::path folder;
    std::shared_ptr<SourceList> sources;
    std::shared_ptr<ModelsList> models;
};
