// TNEffectModel: one effect of a source's chain over its effect node, with its row's state, its record and its editor.
#pragma once

// The effect wraps a node of the node framework; the node keeps the
// settings and owns the graph node that processes the audio. Replacing the
// node (setNode) runs the attach steps: the name of the kind, the kind's
// preset group, the defaults taken from the fresh node, the node's changes
// and commits passing through the effect, and the kind's validity followed
// (an invalid kind shows "Audio Component “…” not found" until it is valid
// again). Equal error messages of several effects share one entry of the
// error window; dismissing it clears each of them.
//
// Its record: "type", "uuid", "version" (1), then "name", "enabled",
// "nodeArchive" (the node's defaults under `defaults`) and, unless written
// for drag and drop or undo, "popoverState". Older records carry
// "nodeDescriptor" and "nodeSettings". A load or an applied arrangement
// that leaves effect settings alone reads none of the keys that carry them
// (the node's archive or older settings, the editor's popover state, a
// subclass's own values). Reading never fails: what is
// missing, of another type or names no node leaves the current value, and a
// node is only ever replaced by one the framework made from its closed set
// of classes and that this class accepts, so a hostile record still leaves
// a working effect of a known kind.
//
// The source is reached through TNEffectHost; without one an effect is not
// bypassed, shows no focus and recomputes no badge. Main thread; closures
// that outlive a call hold the effect weakly.
//
//     auto effect = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
//     source->setEffects({effect});
//     Dictionary record = effect->plist({StorageContext::store()});

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EffectEditorStandIns.h"
#include "EntityIDRecords.h"
#include "TNEffectEditorHost.h"
#include "MWErrorWindow.h"
#include "PXNode.h"
#include "QXListDropProtocols.h"
#include "QXListModelProtocols.h"
#include "QXMarkupPopoverController.h"
#include "QXModelObserver.h"
#include "QXModelTree.h"
#include "QXModelUpdating.h"
#include "StorableModel.h"
#include "TNEffectHost.h"
#include "TNEffectKinds.h"
#include "TNPreset.h"
#include "TNPresetGroup.h"
#include "TNPresetManagerPresentation.h"
#include "TNQXEffectRowFace.h"
#include "TNQXReorderable.h"
#include "UndoBridge.h"
#include "platform/AppKit/Transferable.h"
#include "platform/Concurrency/Async.h"
#include "platform/CoreGraphics/Image.h"
#include "platform/Foundation/Value.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/Observation/Observable.h"

class TNEffectModel;

// A node parameter as Shortcuts sees it.
struct EffectParameterEntity {
    using ID = EffectParameterEntityID;
    ID id;
    std::string name;
    double value = 0;
    double minimum = 0;
    double maximum = 0;
    std::string unit;
    friend bool operator==(const EffectParameterEntity&, const EffectParameterEntity&) = default;
};

class TNEffectModel : public QXModelTree,
                      public QXModelObserver,
                      public StorableModel,
                      public UndoableModel,
                      public TNPresetManagerOwner,
                      public TNQXReorderable,
                      public QXListDropCopyingModel,
                      public QXTypeSelectable {
public:
    using Dictionary = platform::foundation::Dictionary;
    using Value = platform::foundation::Value;

    static constexpr const char* kStorableClassName = "TNEffectModel";
    static constexpr const char* kGraphNodePrefix = "WLNode:";
    static constexpr const char* kPopoverStateType = "TNPopoverState";
    static constexpr double kRowHeight = 44;
    static constexpr CGSize kPresetIconSlot{22, 18};
    static constexpr double kRemovalAnnouncementDelay = 0.1;
    // Registers the effect classes with the storable registry; once per process.
    static void registerStorableClasses();

    // The shared placeholder, made once.
    static const std::shared_ptr<TNEffectModel>& none();
    // A new effect of the class that fits the kind, its node made by the kind; none without a kind.
    static std::shared_ptr<TNEffectModel> makeEffect(const std::shared_ptr<PXNodeDescriptor>& descriptor);
    // The storable class makeEffect makes for the kind.
    static std::string effectClassName(const PXNodeDescriptor& descriptor);
    // `make` gives the plain effect; its name becomes the kind's, and a node of the kind is attached.
    template<typename T = TNEffectModel>
    static std::shared_ptr<T> withDescriptor(const std::shared_ptr<PXNodeDescriptor>& descriptor)
    {
        auto effect = std::make_shared<T>();
        effect->initWithDescriptor(descriptor);
        return effect;
    }

    // A fresh node of the volume kind, nothing attached or observed.
    TNEffectModel();
    // The name of the kind, then a node the kind makes, attached.
    void initWithDescriptor(const std::shared_ptr<PXNodeDescriptor>& descriptor);
    ~TNEffectModel() override;

    std::string className() const override { return kStorableClassName; }
    std::string_view storableClassName() const override { return kStorableClassName; }
    std::string uuid() const override { return uid(); }
    void setUuid(std::string uuid) override { adoptUID(std::move(uuid)); }
    std::string id() const { return uid(); }

    // The kind's preset class and the base name of its preset group.
    virtual std::string presetType() const { return TNPreset::kStorableClassName; }
    virtual std::string presetGroupName() const { return {}; }

    // 1: one effect of this class per source; -1: no limit.
    virtual int64_t maxAllowance() const { return m_maxAllowance; }
    void setMaxAllowance(int64_t allowance) { m_maxAllowance = allowance; }
    const std::shared_ptr<TNPreset>& manualPreset() const { return m_manualPreset; }

    virtual std::string name() const { return m_name.get(); }
    // Among its source's effects, the ones the source kept back loaded first; none outside a source.
    std::optional<TNQXReorderPosition> reorderPosition() const override;
    std::string reorderName() const override { return name(); }
    // An empty name becomes the kind's display name.
    virtual void setName(std::string name);
    virtual std::string axValueDescription() const { return "Audio Effect"; }
    virtual bool enabled() const { return m_enabled.get(); }
    // A change reaches the node.
    virtual void setEnabled(bool enabled);
    bool effectsBypassed() const;
    bool effectivelyEnabled() const { return enabled() && !effectsBypassed(); }

    const std::shared_ptr<MWErrorToken>& nodeError() const { return m_nodeError; }
    void setNodeError(std::shared_ptr<MWErrorToken> token);
    bool nodeErrorVisible() const { return m_nodeError != nullptr; }
    std::string nodeErrorMessage() const { return m_nodeError ? m_nodeError->error().message : std::string(); }
    // After the user dismissed the error: the base does nothing.
    virtual void nodeErrorDismissed() { }
    // Shows the error, sharing the window's entry of an equal message.
    virtual void nodeErroredWithError(const platform::Error& error);

    const std::shared_ptr<PXNode>& node() const { return m_node; }
    // Attaches the node (the attach steps); a node this class does not take is refused, and false answered.
    bool setNode(std::shared_ptr<PXNode> node);
    const std::shared_ptr<PXNodeDescriptor>& descriptor() const { return m_node->descriptor(); }
    const Dictionary& nodeDefaults() const { return m_nodeDefaults; }
    std::string presetGroupUID() const { return descriptor()->uid(); }
    Dictionary nodeArchiveDictionary() const;
    bool nodeLoadingView() const { return m_node->isLoadingView(); }
    // Returns the node to its kind's defaults, its graph node keeping its identity.
    void resetNodeToDefaultsKeepingGraphNodeUID();

    double latency = 0;
    bool wasProcessing() const { return m_wasProcessing; }
    bool processing() const;
    virtual void settingsDidChange(const Value& archive);

    virtual std::shared_ptr<TNPresetGroup> presetGroup() const { return m_presetGroup; }
    // Another group than the kind's; attaching a node sets the kind's own without calling this.
    virtual void setPresetGroup(std::shared_ptr<TNPresetGroup> group) { m_presetGroup = std::move(group); }
    // The graph node's preset values without the unit instance's uuid.
    virtual Dictionary presetSettings() const;
    virtual void setPresetSettings(const Dictionary& settings);
    std::shared_ptr<TNPreset> currentPreset();
    virtual std::string presetSummary();
    virtual std::optional<platform::graphics::Image> presetIconImage();
    bool presetIconVisible() { return presetIconImage().has_value(); }

    bool favorite() const { return m_favorite.get(); }
    // A change brings the effects menu's favourites in line.
    void setFavorite(bool favorite);
    virtual bool favoriteVisible() const { return false; }
    virtual bool profileBrowserVisible() const { return false; }

    // The source, when the super model is one.
    TNEffectHost* sourceModel() const;
    TNQXEffectRowFace& rowFace();
    // The editor's popover controller, made on first use; also by key path, "popoverController", which the
    // effect row's popover anchor names.
    QXMarkupPopoverController& popoverController();
    QXMarkupPopoverController* loadedPopoverController() const { return m_popoverController.get(); }
    const std::shared_ptr<TNQXPresetManagerModel>& presetManagerModel() const { return m_presetManagerModel; }
    // `finish` ends the manager's name editing and runs its dismissal; the row face calls it once when the manager closes.
    void setPresetManagerModel(std::shared_ptr<TNQXPresetManagerModel> model, std::function<void()> finish = {});
    // Finishes the manager's model, then drops it.
    void finishPresetManagerModel();
    void presetManagerTakenOver() override;

    // The row's own markup: a class with a row of its own puts it here in its initialiser; without one the row
    // is the basic effect row.
    std::function<std::vector<QXMarkupNode>()> qxEffectRowMarkup;
    // The row's context menu: the class's items, none for the base.
    std::vector<TNContextMenuItem> contextMenuItems() const { return makeContextMenuItems(); }
    virtual std::vector<TNContextMenuItem> makeContextMenuItems() const { return {}; }

    bool popoverAttached();
    bool focusVisible();
    bool focusButtonVisible();
    double qxListItemHeight() const { return kRowHeight; }
    std::optional<std::string> qxTypeSelectLabel() const override { return name(); }
    std::vector<std::string> nameStyles() const;
    std::vector<std::string> styles() const override;
    bool keepAlive() const;
    // False for the effect's own kind, true for any other.
    virtual bool matchesDescriptor(const PXNodeDescriptor& descriptor) const;

    // The record.
    void encode(Dictionary& record, const StorageContexts& contexts) const override;
    platform::Result<void> decode(const Dictionary& record, const LoadContexts& contexts) override;
    void copyIgnoredSettings(const IgnoredSettings& ignored, Dictionary& record, const Dictionary& loadPlist) const override;
    static std::optional<std::string> undoStepName(const Dictionary& from, const Dictionary& to);
    std::optional<std::string> undoActionName(const Dictionary& from, const Dictionary& to) const override
    {
        return undoStepName(from, to);
    }
    platform::undo::UndoManager* undoManager() const override;
    void setUndoManager(platform::undo::UndoManager*) override { }
    std::shared_ptr<UndoBridge> undoBridge() const override { return m_undoBridge; }
    void setUndoBridge(std::shared_ptr<UndoBridge> bridge) override { m_undoBridge = std::move(bridge); }
    // A copy through the drag-and-drop record: a new uuid, no editor state; none when that fails.
    std::shared_ptr<TNEffectModel> effectCopyForDrop() const;
    std::shared_ptr<QXModelBase> qxCopyForDrop() const override { return effectCopyForDrop(); }

    // Dragging, copying and pasting: one list of content types for every
    // effect class, the payload of the record for drag and drop, and the
    // effect read back from one (a registered effect class only). The
    // transfer representation runs both on the main actor.
    static std::vector<std::string> typeIdentifiers();
    [[nodiscard]] platform::Result<platform::foundation::Data> encodeForDrop() const;
    [[nodiscard]] static platform::Result<std::shared_ptr<TNEffectModel>> decodeForDrop(const platform::foundation::Data& data);
    static platform::appkit::DataRepresentation<TNEffectModel> transferRepresentation();

    // The graph node's identity is "WLNode:" and the effect's uid.
    static Dictionary graphNodeConfig(Dictionary config, const std::string& effectUID);
    static Dictionary nodeArchive(Dictionary archive, const std::string& effectUID);
    void adoptNodeIdentity();

    // The editor.
    virtual Dictionary popoverStateRecord(const StorageContexts& contexts) const;
    virtual void applyPopoverState(const Dictionary& state);
    bool hasPopover() const { return TNEffectHasEditor(*descriptor()); }
    bool hasQXMarkupEditor() const { return hasPopover(); }
    // Through the main popover (TNEffectEditorHost), which closes the other unpinned editors.
    void showPopover();
    void hidePopover();
    // The editor shown, for a kind that has one; false and nothing changed otherwise.
    bool openEditor();
    bool popoverIsShown() { return rowFace().popoverPresented(); }
    bool popoverWindowIsShown() { return TNEffectEditorHost::installed() && rowFace().popoverPresented(); }
    void closeNonPinnedPopover(bool animated);
    // Presented off, then pinned off; the controller takes a changed pinned state.
    virtual void closeEditor();

    // Removal from the source.
    virtual void removeFromParent();
    void removeFromParentWithBatch(const TNEffectList& batch, bool announce);

    // Shortcuts.
    virtual std::vector<EffectParameterEntity> parameterEntities() const;
    virtual std::optional<EffectParameterEntity> parameter(const std::string& identifier) const;
    virtual platform::concurrency::Async<void> setParameter(EffectParameterEntity entity, double value);
    virtual platform::concurrency::Async<void> waitForParameters();
    void waitForParameters(std::function<void()> completion);

    // Life in the chain.
    virtual void setupObservers();
    virtual void stopObservers();
    virtual void didAddToParent() { setupObservers(); }
    void didAddToSuperModel() override;
    void willRemoveFromSuperModel() override;
    void modelDidChange(QXModelBase& model) override;
    void modelDidCommit(QXModelBase& model) override;

protected:
    // The values the effect's row reads by name.
    void registerRowKeys();
    // Whether a decode for these contexts leaves the effect's settings as they are.
    static bool keepsItsSettings(const LoadContexts& contexts)
    {
        return settingsLeftAlone(contexts).contains(IgnoredConfigSettings::effectSettings);
    }
    // Whether this class works over the node: the base takes every node.
    virtual bool acceptsNode(const PXNode& node) const
    {
        (void)node;
        return true;
    }

private:
    std::shared_ptr<TNEffectModel> self() { return std::static_pointer_cast<TNEffectModel>(shared_from_this()); }
    void followValidity();
    void validityChanged(bool valid);
    void refreshSourceBadge();
    void postChangeLater();

    int64_t m_maxAllowance = 1;
    std::shared_ptr<TNPreset> m_manualPreset;
    QXModelUpdating<std::string> m_name{std::string("None")};
    QXModelUpdating<bool> m_enabled{true};
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_nodeErrorCancellable;
    std::shared_ptr<MWErrorToken> m_nodeError;
    Dictionary m_nodeDefaults;
    std::shared_ptr<platform::observation::Observable::Observation> m_descriptorCancellable;
    std::shared_ptr<int> m_validityGeneration = std::make_shared<int>(0);
    std::shared_ptr<PXNode> m_node;
    bool m_wasProcessing = false;
    std::shared_ptr<TNPresetGroup> m_presetGroup;
    std::shared_ptr<TNQXEffectRowFace> m_rowFace;
    std::shared_ptr<QXMarkupPopoverController> m_popoverController;
    std::shared_ptr<TNQXPresetManagerModel> m_presetManagerModel;
    std::function<void()> m_finishPresetManager;
    QXModelUpdating<bool> m_favorite{false};
    std::shared_ptr<UndoBridge> m_undoBridge;
};

// Every user of effects meets the unit effect too (the chain's drops, the factory, graph control).
#include "TNAudioUnitEffectModel.h"
