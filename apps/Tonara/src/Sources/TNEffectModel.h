// TNEffectModel: one effect of a source's chain, with its node and its record.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PXNodeDescriptor.h"
#include "QXModelTree.h"
#include "StorableModel.h"
#include "platform/Foundation/Error.h"

// The graph framework's node of an effect: its identity and configuration.
struct TNEffectGraphNode {
    std::string uid;
    platform::foundation::Dictionary config;
    void updateFromConfig(const platform::foundation::Dictionary& newConfig);
};

struct TNEffectNode {
    PXNodeDescriptor descriptor;
    bool isProcessing = true;
    TNEffectGraphNode graphNode;
};

struct TNQXEffectRowFace {
    bool popoverPinned = false;
    bool popoverPresented = false;
};

// Main thread, as the model tree. Records: "type", "uuid", "version" (1),
// "name" (written for the undo names, never read), "descriptor" (the node kind's uid, also
// written as "nodeArchive"."descriptorUID", which the sources read without making the effect), "enabled", "config" and, unless written
// for drag and drop or undo, "popoverState".
class TNEffectModel : public QXModelTree, public StorableModel {
public:
    static constexpr const char* kStorableClassName = "TNEffectModel";
    static constexpr const char* kGraphNodePrefix = "WLNode:";
    // Registers the effect classes with the storable registry; once per process.
    static void registerStorableClasses();

    explicit TNEffectModel(PXNodeDescriptor descriptor = {});

    std::string className() const override { return kStorableClassName; }
    std::string_view storableClassName() const override { return kStorableClassName; }
    std::string uuid() const override { return uid(); }
    void setUuid(std::string uuid) override { adoptUID(std::move(uuid)); }
    void encode(platform::foundation::Dictionary& record, const StorageContexts& contexts) const override;
    platform::Result<void> decode(const platform::foundation::Dictionary& record, const LoadContexts& contexts) override;

    // A new effect of the class that fits the descriptor.
    static std::shared_ptr<TNEffectModel> makeEffect(const PXNodeDescriptor& descriptor);

    // The kind's name as the user sees it.
    std::string name() const;
    // The undo step that turns one record of an effect into the other.
    static std::optional<std::string> undoStepName(const platform::foundation::Dictionary& from,
        const platform::foundation::Dictionary& to);

    bool enabled() const { return m_enabled; }
    // Tells the effect's source to refresh its badge.
    void setEnabled(bool enabled);
    const std::optional<platform::Error>& nodeError() const { return m_nodeError; }
    void setNodeError(std::optional<platform::Error> error);
    TNEffectNode& node() { return m_node; }
    const TNEffectNode& node() const { return m_node; }
    void setProcessing(bool processing);

    // 1: at most one effect of this class per source; anything else: no limit.
    virtual int64_t maxAllowance() const { return 0; }

    TNQXEffectRowFace& rowFace() { return m_rowFace; }
    const TNQXEffectRowFace& rowFace() const { return m_rowFace; }
    platform::foundation::Dictionary popoverState;

    void closeEditor() { ++m_editorCloses; }
    int editorCloses() const { return m_editorCloses; }

    // The node's configuration with "uid" re-keyed to this effect.
    platform::foundation::Dictionary reKeyedConfig() const;

    // Takes the effects of `batch` out of their sources as one undoable step.
    void removeFromParentWithBatch(const std::vector<std::shared_ptr<TNEffectModel>>& batch, bool announce);

private:
    void tellSource();

    bool m_enabled = true;
    std::optional<platform::Error> m_nodeError;
    TNEffectNode m_node;
    TNQXEffectRowFace m_rowFace;
    int m_editorCloses = 0;
};

// An Audio Unit effect: always accepted by a source.
class TNAudioUnitEffectModel : public TNEffectModel {
public:
    static constexpr const char* kStorableClassName = "TNAudioUnitEffectModel";
    using TNEffectModel::TNEffectModel;
    std::string className() const override { return kStorableClassName; }
    std::string_view storableClassName() const override { return kStorableClassName; }
};

// The volume and boost effect: its node's "smartOverdrive" says how far above unity a source's volume may reach.
class TNVolumeOverdriveEffectModel : public TNEffectModel {
public:
    static constexpr const char* kStorableClassName = "TNVolumeOverdriveEffectModel";
    TNVolumeOverdriveEffectModel() : TNEffectModel(*PXNodeDescriptor::descriptorFromUID(kVolumeNodeUID)) { }
    using TNEffectModel::TNEffectModel;
    std::string className() const override { return kStorableClassName; }
    std::string_view storableClassName() const override { return kStorableClassName; }
    // None when the node has no such parameter.
    std::optional<double> smartOverdrive() const;
};

using TNEffectList = std::vector<std::shared_ptr<TNEffectModel>>;
