// TNPresetGroup: the presets of one kind of effect (or the Vedid Uvazods): the user's own, built-in,
// factory and "Manual" ones, kept in the presets file.
#pragma once

// The contract:
// - The user's presets are the sub-models, the only ones stored; each holds
//   the group's uid in groupUUID and their uuids are distinct.
// - replacePresets() makes the sub-models the list (later duplicates of a
//   uuid dropped) and answers whether anything changed; the selection follows
//   a preset replaced by another object with its uuid; a preset taken from
//   another group leaves it; presets that left for good are discarded (their
//   hot keys removed, their files deleted where deleting is safe).
// - The record is the header, "uuid", "presets", "manualSort"; preset
//   records that could not be read are kept and written back unchanged.
// - For a group whose uid names an installed Audio Unit, the presets follow
//   the unit's ".aupreset" files both ways (syncWithUserPresets).
// Main thread.
//
//     auto group = TNPresetGroupList::group("com.velmora.Equalizer10");
//     group->addPresetAndSave(TNPreset::make("Bright", settings));
//     std::shared_ptr<TNPreset> current = group->firstPreset([&](const TNPreset& p) { return p.isEqualToSettings(now, false); });

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QXModelTree.h"
#include "QXModelUpdating.h"
#include "StorableModel.h"
#include "TNPreset.h"
#include "TNPresetManagerPresentation.h"
#include "UndoBridge.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Concurrency/Task.h"
#include "platform/Foundation/UUID.h"
#include "platform/Undo/UndoManager.h"

class TNPresetGroup : public QXModelTree, public StorableModel, public UndoableModel {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr const char* kStorableClassName = "TNPresetGroup";
    // Registers the group class and the preset family; any number of times.
    static void registerStorableClasses();

    // A group with its scope, its "Manual" maker and its undo bridge.
    static std::shared_ptr<TNPresetGroup> make();
    explicit TNPresetGroup(PassKey);
    ~TNPresetGroup() override;

    std::string className() const override { return kStorableClassName; }
    std::string_view storableClassName() const override { return kStorableClassName; }
    std::string expectedSubModelClass() const override { return TNPreset::kStorableClassName; }
    std::string uuid() const override { return uid(); }
    void setUuid(std::string uuid) override { adoptUID(std::move(uuid)); }
    std::string description() const { return "<" + className() + ">:" + uid(); }

    TNPresetList presets() const;
    bool replacePresets(TNPresetList presets);
    void setManuallyOrderedPresets(TNPresetList presets);
    void discardPresets(const TNPresetList& presets);

    const TNPresetList& builtInPresets();
    void loadBuiltInPresets(bool force);
    std::string qxBaseName() const { return m_qxBaseName.get(); }
    void setQxBaseName(std::string name);

    // The storable class of the presets the group makes and expects.
    const std::string& presetType() const { return m_presetType; }
    void setPresetType(std::string className) { m_presetType = std::move(className); }
    const TNPresetList& factoryPresets() const { return m_factoryPresets; }
    void setFactoryPresets(TNPresetList presets);

    bool hasManuallySorted() const { return m_hasManuallySorted.get(); }
    void setHasManuallySorted(bool sorted) { m_hasManuallySorted.set(sorted, *this); }
    bool isSyncingPresets() const { return m_isSyncingPresets; }

    // Searches the user's, then the built-in, then the factory presets; a
    // missing one is made as "Manual" at the end when asked to.
    std::shared_ptr<TNPreset> presetWithUUID(const std::string& uuid, bool createIfMissing);
    std::shared_ptr<TNPreset> presetNamed(const std::string& name, const TNPreset* excluding);
    // Searches the built-in, then the factory, then the user's presets.
    std::shared_ptr<TNPreset> firstPreset(const std::function<bool(const TNPreset&)>& test);
    // The preset an effect with these settings is on: the first built-in,
    // factory or user preset that matches them, else the effect's own
    // "Manual" preset, made on first need and kept in `manual`, its settings
    // following the effect's.
    std::shared_ptr<TNPreset> currentPreset(const platform::foundation::Dictionary& settings,
        std::shared_ptr<TNPreset>& manual);
    void makeNameUnique(TNPreset& preset);
    void addPresetAndSave(std::shared_ptr<TNPreset> preset);
    // Stable, ascending, in the order the file browser shows names (numbers by value, case folded).
    static void sortByName(TNPresetList& presets);
    // A new preset of presetType named "Manual"; the value of manualPreset.
    std::shared_ptr<TNPreset> makeManualPreset(std::optional<platform::foundation::Dictionary> settings);
    std::function<std::shared_ptr<TNPreset>(std::optional<platform::foundation::Dictionary>)> manualPreset;

    // Presets of another class than presetType are made again as presetType,
    // keeping their uuid, record, file and hot keys.
    void migratePresetClasses();
    // Follows the unit's ".aupreset" files; nothing for a group of no unit.
    void syncWithUserPresets(bool commit);

    // The preset manager's presentation for one effect at a time: a request
    // while idle presents at once; one that closes another effect's manager,
    // or comes while a sheet is up, presents 100 ms later, and only if it is
    // still the latest request, its group and effect still there. The
    // completion runs when the sheet is presented. A dismissal by the owner
    // cancels what is pending and ends the presentation.
    void presentPresetManager(const std::shared_ptr<TNPresetManagerOwner>& effect, std::function<void()> completion);
    void dismissPresetManager(const TNPresetManagerOwner& effect);
    bool sheetPresented() const { return m_sheetPresented.get(); }
    std::shared_ptr<TNPresetManagerOwner> presetManagerOwner() const { return m_presetManagerOwner.lock(); }
    bool hasPendingPresentation() const { return m_presetManagerPresentationTask.has_value(); }
    static constexpr std::chrono::milliseconds kPresetManagerRepresentDelay{100};

    // Preset records of the last decode that no preset could be made from, written back as they were.
    const std::vector<platform::foundation::Value>& keptPresetRecords() const { return m_keptPresetRecords; }

    void encode(platform::foundation::Dictionary& record, const StorageContexts& contexts) const override;
    platform::Result<void> decode(const platform::foundation::Dictionary& record, const LoadContexts& contexts) override;

    platform::undo::UndoManager* undoManager() const override { return m_undoManager.get(); }
    void setUndoManager(platform::undo::UndoManager*) override { }
    std::shared_ptr<UndoBridge> undoBridge() const override { return m_undoBridge; }
    void setUndoBridge(std::shared_ptr<UndoBridge> bridge) override { m_undoBridge = std::move(bridge); }
    // The record the bridge compares the next change with.
    const platform::foundation::Dictionary& undoBaseline() const;

private:
    friend platform::concurrency::Async<void> presentPresetManagerLater(std::weak_ptr<TNPresetGroup>,
        std::weak_ptr<TNPresetManagerOwner>, platform::foundation::UUID, std::function<void()>);
    void runPresentationStep(const std::shared_ptr<TNPresetManagerOwner>& effect, const platform::foundation::UUID& request,
        const std::function<void()>& completion);

    // replacePresets(), with or without the discard of what left for good.
    bool replace(TNPresetList presets, bool discard);
    bool removesForGood(const TNPreset& preset) const;

    std::unique_ptr<platform::undo::UndoManager> m_undoManager;
    std::shared_ptr<UndoBridge> m_undoBridge;
    platform::combine::AnyCancellable m_undoTracking;
    QXModelUpdating<bool> m_hasManuallySorted{false};
    TNPresetList m_factoryPresets;
    std::optional<TNPresetList> m_builtInCached;
    std::string m_presetType = TNPreset::kStorableClassName;
    QXModelUpdating<std::string> m_qxBaseName{""};
    bool m_isSyncingPresets = false;
    std::vector<platform::foundation::Value> m_keptPresetRecords;
    QXModelUpdating<bool> m_sheetPresented{false};
    std::weak_ptr<TNPresetManagerOwner> m_presetManagerOwner;
    std::optional<platform::concurrency::Task<void>> m_presetManagerPresentationTask;
    std::optional<platform::foundation::UUID> m_presetManagerPresentationID;
};

struct PresetUnit;
// Writes the preset's unit state, named after it, as "<sanitised name>.aupreset"
// in the unit's folder (made when missing), atomically, and then lets go of
// its previous file. Nothing for an empty name or one whose file exists.
platform::Result<void> writeAUPresetFile(TNPreset& preset, const PresetUnit& unit);

// The first of base, "base 2", "base 3", ... that is not among the names; an empty base stays empty.
std::string uniqueName(const std::string& base, const std::vector<std::string>& names);
