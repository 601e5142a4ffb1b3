// PXNode: the editable, observable side of one effect: its graph node, its own settings, parameters and stored form.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PXNodeDescriptor.h"
#include "PXNodeParameter.h"
#include "PXPopoverConfiguration.h"
#include "PXPreset.h"
#include "PXValueStore.h"
#include "PXViewModel.h"
#include "QXModelObject.h"
#include "WLNode.h"
#include "platform/Foundation/Result.h"

class PXPopover;
class PXPopoverModel;

// Main thread only. The graph node's changes reach the node as modelChanged().
class PXNode : public QXModelObject {
public:
    using Value = platform::foundation::Value;

    PXNode(std::shared_ptr<PXNodeDescriptor> descriptor, std::shared_ptr<WLNode> graphNode);
    ~PXNode() override;

    std::string className() const override { return "PXNode"; }

    // A node rebuilt from its stored form. A damaged form (not a
    // dictionary, no descriptor uid, a kind no descriptor has, a graph node
    // that cannot be made or is of another kind) gives an error, never a stop.
    [[nodiscard]] static platform::Result<std::shared_ptr<PXNode>> initWithArchive(const Value& plist);

    const std::shared_ptr<PXNodeDescriptor>& descriptor() const { return m_descriptor; }
    const std::shared_ptr<WLNode>& graphNode() const { return m_graphNode; }
    // Keeps the present node when the uids are equal.
    void setGraphNode(std::shared_ptr<WLNode> graphNode);

    // The store's items with the graph node's configuration under "graphNode".
    virtual Value archive() const { return saveToPlist(); }
    Value vlSaveToPlist() const override { return saveToPlist(); }
    // The full stored form (with "descriptorUID"), or graph-node configuration values alone.
    [[nodiscard]] virtual platform::Result<void> updateFromPlist(const Value& plist);
    void vlUpdateFromPlist(const Value& plist) override { (void)updateFromPlist(plist); }

    std::string name() const { return m_descriptor->name(); }
    std::optional<std::string> nickname() const;
    void setNickname(std::optional<std::string> nickname);
    bool preferGenericUI() const;
    void setPreferGenericUI(bool prefer);
    Value popoverState() const;
    bool isEnabled() const { return !m_graphNode->bypass(); }
    void setIsEnabled(bool enabled);
    bool isLocked() const { return m_locked; }
    void setIsLocked(bool locked);
    bool isProcessing() const { return m_graphNode->isProcessing(); }
    // Whether the editor is still loading: the view model's flag once the
    // settings view and its model are there, false before.
    bool isLoadingView() const { return m_view && m_viewModel && m_viewModel->isLoadingView(); }

    // The kind's settings view, made with its view model the first time it is
    // asked for; none (asked again next time) when the kind makes no view.
    std::shared_ptr<QXView> view();
    const std::shared_ptr<PXViewModel>& viewModel() const { return m_viewModel; }
    // The kind's popover, made with its popover model the first time it is asked for; none (asked again next time)
    // when the kind makes none.
    std::shared_ptr<PXPopover> popover();
    const std::shared_ptr<PXPopoverModel>& popoverModel() const { return m_popoverModel; }
    const std::shared_ptr<const PXPopoverConfiguration>& popoverConfiguration() const { return m_popoverConfiguration; }
    // Handed to the popover model when there is one.
    void setPopoverConfiguration(std::shared_ptr<const PXPopoverConfiguration> configuration);

    // Computed afresh on every call.
    virtual std::vector<PXNodeParameter> parameters() const { return PXNodeParameter::parametersForNode(*this); }
    std::optional<PXNodeParameter> parameterForIdentifier(const std::string& identifier) const;
    // Writes value / scale to a listed parameter's key path, announces and
    // commits. False for an identifier no parameter has, or a refused write.
    virtual bool setParameterValue(double value, const std::string& identifier);

    virtual std::optional<std::string> presetTitle() const { return std::nullopt; }
    virtual std::optional<std::string> presetIconMarkup() const { return std::nullopt; }
    // The graph node's configuration with the preset's values over it.
    [[nodiscard]] platform::Result<void> updateFromPresetValues(const Value& values);
    // Named by presetTitle(), with the graph node's preset values and presetIconMarkup().
    virtual std::shared_ptr<PXPreset> preset() const;
    [[nodiscard]] virtual platform::Result<void> updateFromPreset(const PXPreset& preset) { return updateFromPresetValues(preset.values()); }
    std::vector<Value> defaultPresets() const { return m_descriptor->defaultPresets(); }
    std::optional<std::filesystem::path> userPresetsURL() const { return m_descriptor->userPresetsURL(); }
    std::string presetExtension() const { return m_descriptor->presetExtension(); }

    // The node's keys, and "graphNode." followed by its graph node's.
    std::optional<Value> valueAtKeyPath(const std::string& keyPath) const;
    bool setValueAtKeyPath(const Value& value, const std::string& keyPath);
    // The same keys for bindings, so a settings view's control bound to
    // "node.band0Gain" through its view model reads and writes the node's value.
    platform::observation::AnyValue valueForUndefinedKey(const std::string& key) const override;
    bool setValueForUndefinedKey(const platform::observation::AnyValue& value, const std::string& key) override;

protected:
    // Kinds answer their own keys first and hand the rest to the base.
    virtual std::optional<Value> ownValueForKeyPath(const std::string& keyPath) const;
    virtual bool setOwnValueForKeyPath(const Value& value, const std::string& keyPath);

    template<typename T>
    std::shared_ptr<T> typedGraphNode() const
    {
        return std::static_pointer_cast<T>(m_graphNode);
    }

private:
    Value saveToPlist() const;
    void observeGraphNode();

    std::shared_ptr<PXNodeDescriptor> m_descriptor;
    std::shared_ptr<WLNode> m_graphNode;
    // Saving writes the graph node's configuration into it.
    mutable PXValueStore m_store;
    bool m_locked = false;
    std::shared_ptr<QXView> m_view;
    std::shared_ptr<PXViewModel> m_viewModel;
    std::shared_ptr<PXPopover> m_popover;
    std::shared_ptr<PXPopoverModel> m_popoverModel;
    std::shared_ptr<const PXPopoverConfiguration> m_popoverConfiguration = std::make_shared<PXPopoverConfiguration>();
};

// The closed table of node classes: a name gives a maker only when the
// class is one of ours, and the maker refuses a graph node of another kind.
using PXNodeMaker =
    std::function<platform::Result<std::shared_ptr<PXNode>>(std::shared_ptr<PXNodeDescriptor> descriptor, std::shared_ptr<WLNode> graphNode)>;
const PXNodeMaker* PXNodeMakerForClassName(const std::string& className);
