// TNAudioUnitEffectModel: the effect of a chain that hosts an Audio Unit: its factory presets, the unit's preset
// class for its group, the editor choice, recovery after a failed load and bare parameter numbers for Shortcuts.
#pragma once

// Any number of these may sit in one chain. The unit's factory presets are
// fetched in a task on the main actor and handed to the effect's preset
// group; a load is keyed by the live instance, the unit and the group, so
// asking again while nothing changed costs one text comparison, and a late
// result whose request, group, instance or unit no longer matches is dropped.
// The unit's list is the plug-in's (or its cache's) word: entries without a
// text name or a dictionary preset are skipped, and the list and each name
// are bounded.
//
// Records: the base's keys; an older record's "nodeSettings" are moved to
// "nodeArchive" before reading, with the instance's uuid made the effect's.
// Main thread; the task holds the effect weakly.
//
//     auto effect = std::static_pointer_cast<TNAudioUnitEffectModel>(
//         TNEffectModel::makeEffect(TNEffectDescriptor("aufx.TnTs.gain")));
//     effect->loadFactoryPresetsIfNeeded();   // the group's factory presets follow
//     auto items = effect->makeContextMenuItems();

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "TNEffectModel.h"
#include "VLAUInstance.h"
#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Task.h"
#include "platform/Foundation/UUID.h"

// Which factory-preset load is cached or running; a plain value.
struct TNFactoryPresetLoadState {
    std::optional<std::string> cachedKey;
    std::optional<std::string> pendingKey;
    std::optional<platform::foundation::UUID> requestID;

    // The new load's identity, or none while that key is cached or already loading.
    std::optional<platform::foundation::UUID> beginLoad(const std::string& key);
    // Whether the finishing load is the running one; a delivered list, even empty, caches its key.
    bool finishLoad(const std::string& key, const platform::foundation::UUID& requestID,
        const std::optional<TNPresetList>& presets);
    friend bool operator==(const TNFactoryPresetLoadState&, const TNFactoryPresetLoadState&) = default;
};

class TNAudioUnitEffectModel : public TNEffectModel {
public:
    static constexpr const char* kStorableClassName = "TNAudioUnitEffectModel";
    static constexpr const char* kParameterKeyPrefix = "__paramID__";
    static constexpr const char* kUseCustomInterfaceTitle = "Use Custom Audio Unit Interface";
    static constexpr const char* kUseGenericInterfaceTitle = "Use Generic Audio Unit Interface";
    // A plug-in's list beyond these is not taken: later entries are dropped, longer names skipped.
    static constexpr size_t kMaxFactoryPresets = 4096;
    static constexpr size_t kMaxFactoryPresetNameBytes = 1024;
    // How long waitForParameters waits for the unit: this many sleeps of this length.
    static constexpr int kParameterWaitSleeps = 100;
    static constexpr std::chrono::milliseconds kParameterWaitInterval{50};

    TNAudioUnitEffectModel()
    {
        setMaxAllowance(-1);
        qxEffectRowMarkup = TNEffectRowMarkupMakers::closure(&TNEffectRowMarkupMakers::preset);
    }
    ~TNAudioUnitEffectModel() override;

    std::string className() const override { return kStorableClassName; }
    std::string_view storableClassName() const override { return kStorableClassName; }
    std::string presetType() const override { return "TNAUPreset"; }
    std::string axValueDescription() const override { return "Audio Unit Effect"; }
    bool favoriteVisible() const override { return true; }

    // Stores the group, then makes it a group of the unit's preset class,
    // converting its presets and rebuilding its built-in ones only when it was another class.
    void setPresetGroup(std::shared_ptr<TNPresetGroup> group) override;

    // Starts a load of the unit's factory presets when the key changed.
    void loadFactoryPresetsIfNeeded();
    const TNFactoryPresetLoadState& factoryPresetLoadState() const { return m_loadState; }
    bool factoryPresetsLoading() const { return m_factoryPresetsTask.has_value(); }
    // The live instance, the unit's uid and the group's uid, joined by "|"; none without a unit node.
    std::optional<std::string> factoryPresetKey();
    // One factory preset per entry with a text "name" and a dictionary "preset"; none without an array.
    static std::optional<TNPresetList> makeFactoryPresetsFrom(const std::optional<Value>& list,
        const std::string& descriptorUID);

    // A disabled unit, or one whose last load failed, is enabled and loaded again.
    void nodeErrorDismissed() override;

    // The editor choice: one item, enabled only for a unit with its own editor while VoiceOver is off.
    std::vector<TNContextMenuItem> makeContextMenuItems() const override;
    void toggleAudioUnitInterface();

    // An older record's node settings taken as its node archive, the instance's uuid the effect's.
    static Dictionary upgradedRecord(const Dictionary& record, const std::string& effectUUID);
    platform::Result<void> decode(const Dictionary& record, const LoadContexts& contexts) override;

    // A bare parameter number ("12", "+7", "-1" within 64 bits) and the node's key for it; any other text unchanged.
    static bool isBareParameterIdentifier(std::string_view identifier);
    static std::string nodeParameterIdentifier(const std::string& identifier);
    std::optional<EffectParameterEntity> parameter(const std::string& identifier) const override;
    platform::concurrency::Async<void> setParameter(EffectParameterEntity entity, double value) override;
    // Until the unit is there, at most kParameterWaitSleeps sleeps of kParameterWaitInterval.
    platform::concurrency::Async<void> waitForParameters() override;
    using TNEffectModel::waitForParameters;

protected:
    bool acceptsNode(const PXNode& node) const override;

private:
    static platform::concurrency::Async<void> runFactoryPresetLoad(std::weak_ptr<QXModelBase> weak,
        std::shared_ptr<VLAUInstance> instance, std::shared_ptr<TNPresetGroup> group, std::string unitUID,
        std::string key, platform::foundation::UUID request);
    // What the finishing load does with its result, on the main actor.
    void factoryPresetsArrived(bool cancelled, const std::shared_ptr<VLAUInstance>& instance,
        const std::shared_ptr<TNPresetGroup>& group, const std::string& unitUID, const std::string& key,
        const platform::foundation::UUID& request, std::optional<TNPresetList> presets);
    // The node's instance when the node is a unit's; made on first use.
    std::shared_ptr<VLAUInstance> unitInstance() const;

    TNFactoryPresetLoadState m_loadState;
    std::optional<platform::concurrency::Task<void>> m_factoryPresetsTask;
};

// The unit's factory presets, from its preset cache when current; none when the unit cannot be loaded. The unit
// may answer on any thread; the presets are made on the main thread.
platform::concurrency::Async<std::optional<TNPresetList>> VLAUInstance_getFactoryPresets(
    std::shared_ptr<VLAUInstance> instance);
