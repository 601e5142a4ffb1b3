// PXPresetsGroup: a kind's user presets, kept in step with their folder of preset files, and the node side they reach.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "PXPreset.h"
#include "QXModelTree.h"
#include "platform/Foundation/Result.h"

class PXPresetsGroup;

// How a presets list reaches the node whose presets it shows.
class PXNodePresetHandler {
public:
    virtual ~PXNodePresetHandler() = default;
    // A new preset of the node's current values.
    virtual std::shared_ptr<PXPreset> presetWithCurrentValues() = 0;
    virtual void applyPreset(const PXPreset& preset) = 0;
    // Shows the presets window for `group`, with `preset` (or none) being edited.
    virtual void editPreset(std::shared_ptr<PXPreset> preset, PXPresetsGroup& group) = 0;
    virtual std::string presetName() const = 0;
    // The kind's built-in presets, each with its icon markup, in the kind's order.
    virtual std::vector<std::shared_ptr<PXPreset>> defaultPresets() const = 0;
    // None while the kind has no folder for user presets.
    virtual std::optional<std::filesystem::path> userPresetsURL() const = 0;
    virtual std::string presetExtension() const = 0;
};

// Main thread only. Its sub-models are the user presets, sorted by name
// (case-insensitive, numbers by value); a file of the folder is one preset.
//
// Every commit that reaches the group (its own or a preset's) schedules a
// sync 0.1 s later, so renames, additions and deletions reach the folder,
// and files other programs add or remove reach the list. A preset that
// cannot be written stays in the list and the failure is shown to the user
// (through the shared error window); it is written at a later sync.
class PXPresetsGroup : public QXModelList {
public:
    using Value = platform::foundation::Value;

    explicit PXPresetsGroup(std::weak_ptr<PXNodePresetHandler> handler);
    // Takes the built-in presets and syncs once.
    static std::shared_ptr<PXPresetsGroup> initWithHandler(std::weak_ptr<PXNodePresetHandler> handler);
    std::string className() const override { return "PXPresetsGroup"; }

    std::string displayName() const;
    const std::vector<std::shared_ptr<PXPreset>>& defaultPresets() const { return m_defaultPresets; }
    const std::shared_ptr<PXPreset>& manualPreset() const { return m_manualPreset; }
    std::vector<std::shared_ptr<PXPreset>> userPresets() const;
    const std::set<std::filesystem::path>& recordedFiles() const { return m_files; }

    void vlUpdateFromPlist(const Value& plist) override;

    // The node's current values under a unique file-safe name, written to
    // its file, not yet in the list.
    std::shared_ptr<PXPreset> makeChild();
    // makeChild(), added to the list and committed.
    std::shared_ptr<PXPreset> createPreset();

    std::shared_ptr<PXPreset> presetForName(const std::string& name, const PXPreset* otherThan = nullptr) const;
    // "Untitled Preset" for no name; made file-safe, then numbered until no other user preset has it.
    void sanitizePresetName(PXPreset& preset);
    // A user preset with these values, else a built-in one, else none.
    std::shared_ptr<PXPreset> presetWithValues(const Value& values) const;

    void sync();
    std::shared_ptr<PXPreset> _loadPresetFromFile(const std::filesystem::path& file) const;
    // A preset file's bytes in any property-list format: none unless they hold a non-empty dictionary.
    static std::shared_ptr<PXPreset> presetFromFileBytes(std::span<const uint8_t> bytes, const std::string& name);
    // Records the file only when it was written.
    [[nodiscard]] platform::Result<void> _savePreset(const PXPreset& preset, const std::filesystem::path& file);

    // Values for the presets window.
    std::vector<std::shared_ptr<PXPreset>> presetsListValue() const { return userPresets(); }
    // The presets window's done button: never on; setting it closes the window of the event being handled.
    bool doneBtn() const { return false; }
    void setDoneBtn(const Value& value);
    // False while some preset is selected; none (no button) otherwise.
    std::optional<bool> deleteBtn() const;
    void setDeleteBtn(bool remove);

private:
    class CommitWatch : public QXModelObserver {
    public:
        explicit CommitWatch(PXPresetsGroup& group) : m_group(group) { }
        void modelDidCommit(QXModelBase& model) override;

    private:
        PXPresetsGroup& m_group;
    };

    void _loadDefaultPresets();
    void sortByName();
    std::optional<std::filesystem::path> fileForPreset(const PXPreset& preset) const;
    void report(platform::Error error) const;

    std::weak_ptr<PXNodePresetHandler> m_handler;
    std::set<std::filesystem::path> m_files;
    std::vector<std::shared_ptr<PXPreset>> m_defaultPresets;
    bool m_defaultsTaken = false;
    std::shared_ptr<PXPreset> m_manualPreset = PXPreset::manualPreset();
    CommitWatch m_commitWatch{*this};
};
