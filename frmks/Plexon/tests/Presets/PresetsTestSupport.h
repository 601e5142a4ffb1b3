// A main thread on the virtual clock, a scratch presets folder, and a node side that keeps its values in a dictionary.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "MWErrorWindow.h"
#include "PXPresetsGroup.h"
#include "platform/AppKit/Application.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/PropertyList.h"

// Stands in for the node and sets up the fixture its preset tests run in. The handler serves
// presets out of `values` and `builtins`, and records what is applied or edited, so a test can
// inspect it afterwards. The fixture points the handler at a folder inside a fresh temporary
// directory; its plist helpers write and read files there without going through the presets group.
class FakePresetHandler : public QXModelObject, public PXNodePresetHandler {
public:
    using Value = platform::foundation::Value;

    std::shared_ptr<PXPreset> presetWithCurrentValues() override { return std::make_shared<PXPreset>(currentName, values); }
    void applyPreset(const PXPreset& preset) override
    {
        // Merges into a copy, so keys the preset lacks keep their value: {gain 0.5, pan 1} with a
        // preset of {gain 0.8} gives {gain 0.8, pan 1}. Both values must hold dictionaries, as the
        // pointers are dereferenced unchecked.
        platform::foundation::Dictionary merged = *values.dictionary();
        for (const auto& entry : *preset.values().dictionary())
            merged.set(entry.key, entry.value);
        values = merged;
        ++applied;
    }
    void editPreset(std::shared_ptr<PXPreset> preset, PXPresetsGroup&) override { edited.push_back(std::move(preset)); }
    std::string presetName() const override { return "Volume"; }
    std::vector<std::shared_ptr<PXPreset>> defaultPresets() const override
    {
        std::vector<std::shared_ptr<PXPreset>> presets;
        // Builds new objects on each call, so compare defaults by name or values, not by pointer.
        for (const auto& [name, gain] : builtins)
            presets.push_back(std::make_shared<PXPreset>(name, platform::foundation::Dictionary{{"gain", gain}}));
        return presets;
    }
    std::optional<std::filesystem::path> userPresetsURL() const override { return folder; }
    std::string presetExtension() const override { return "vlpreset"; }

    std::string currentName;
    Value values = platform::foundation::Dictionary{{"gain", 0.5}};
    std::vector<std::pair<std::string, double>> builtins;
    std::optional<std::filesystem::path> folder;
    std::vector<std::shared_ptr<PXPreset>> edited;
    int applied = 0;
};

class PresetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the template has to be a writable string, and
        // `root` is taken from it only afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "presets-test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // Only names the folder; writePlist creates it, so a test can also start with none on
        // disk.
        handler->folder = root / "Presets" / "Volume";
        MWErrorWindow::shared()->removeAllTokens();
        platform::appkit::Application::shared().reset();
    }
    void TearDown() override
    {
        // Pending work runs first, while the folder and the shared objects it may use are still
        // there.
        world.runUntilIdle();
        MWErrorWindow::shared()->removeAllTokens();
        platform::appkit::Application::shared().reset();
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::filesystem::remove_all(root, ignored);
    }

    std::filesystem::path fileNamed(const std::string& name) const { return *handler->folder / (name + ".vlpreset"); }

    static void writePlist(const std::filesystem::path& file, const platform::foundation::Value& value,
        platform::foundation::PropertyListFormat format = platform::foundation::PropertyListFormat::Binary)
    {
        std::filesystem::create_directories(file.parent_path());
        auto data = platform::foundation::PropertyList::write(value, format);
        // On failure this returns from the helper alone: the file is not written, and the calling
        // test carries on.
        ASSERT_TRUE(data.ok());
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data->bytes().data()), static_cast<std::streamsize>(data->bytes().size()));
    }

    static platform::foundation::Value readPlist(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto value = platform::foundation::PropertyList::read(std::span<const uint8_t>(bytes));
        // Data that does not parse gives a default Value, not a test failure.
        return value.ok() ? *value : platform::foundation::Value();
    }

    std::vector<std::string> names(const PXPresetsGroup& group) const
    {
        std::vector<std::string> result;
        for (const auto& preset : group.userPresets())
            result.push_back(preset->name());
        return result;
    }

    // Declared first, so it is built before the other members and destroyed after them.
    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory defaults;
    std::filesystem::path root;
    std::shared_ptr<FakePresetHandler> handler = std::make_shared<FakePresetHandler>();
};
