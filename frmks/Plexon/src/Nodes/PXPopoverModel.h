// PXPopoverModel: the model behind a node's popover: its title, its header buttons, what it may do, and the node's
// presets as the popover's presets list sees them.
#pragma once

// Main thread. The node makes it on first use of its popover and keeps it; it
// keeps the popover and holds the node weakly, below which it hangs, so that a
// commit of the popover reaches the node's commit observers. The popover's
// content view tree is bound to it and redrawn at each of its changes and
// each change of the node.
//
//     auto model = PXPopoverModel::initWithPopover(popover, node);
//     model->setConfiguration(std::make_shared<PXPopoverConfiguration>(true, false, true));
//     model->pinBtn();   // none: pinning is not allowed

#include "PXPopoverConfiguration.h"
#include "PXPresetsGroup.h"
#include "QXModelObject.h"
#include "QXModelObserver.h"

#include <memory>
#include <optional>
#include <string>

class PXNode;
class PXPopover;
class PXPresetsWindowController;

namespace platform::appkit {
class Window;
}

class PXPopoverModel : public QXModelObject, public QXModelObserver, public PXNodePresetHandler {
public:
    using Value = platform::foundation::Value;

    static std::shared_ptr<PXPopoverModel> initWithPopover(std::shared_ptr<PXPopover> popover,
        const std::shared_ptr<PXNode>& node);
    ~PXPopoverModel() override;
    std::string className() const override { return "PXPopoverModel"; }

    const std::shared_ptr<PXPopover>& popover() const { return m_popover; }
    std::shared_ptr<PXNode> node() const { return m_node.lock(); }
    const std::shared_ptr<const PXPopoverConfiguration>& configuration() const { return m_configuration; }
    // The tear-off permission and the title's editability follow it.
    void setConfiguration(std::shared_ptr<const PXPopoverConfiguration> configuration);

    // The node's nickname, else its name.
    std::optional<std::string> displayName() const;
    void setDisplayName(std::optional<std::string> name);

    // The header's buttons. None hides a button.
    bool closeBtn() const { return false; }
    void setCloseBtn(const Value& value);
    std::optional<bool> detachBtn() const;
    void setDetachBtn(const Value& value);
    std::optional<int> pinBtn() const;
    void setPinBtn(bool pinned);
    bool isLocked() const;
    bool isLoadingView() const;

    void modelDidChange(QXModelBase& model) override;

    // How the presets list reaches the node.
    std::shared_ptr<PXPreset> presetWithCurrentValues() override;
    void applyPreset(const PXPreset& preset) override;
    void editPreset(std::shared_ptr<PXPreset> preset, PXPresetsGroup& group) override;
    std::string presetName() const override;
    std::vector<std::shared_ptr<PXPreset>> defaultPresets() const override;
    std::optional<std::filesystem::path> userPresetsURL() const override;
    std::string presetExtension() const override;
    // A preset's icon, drawn by a scratch node of the same kind: the edited node is never touched.
    std::optional<std::string> iconMarkupForValues(const Value& values) const;

    // Undoes the binding of the popover's views, which is what holds this model from the popover's side.
    void detachPopover();

    // Another window became key: the presets window this model opened on its attached popover closes, unless the
    // new key window is that window, one of its sheets, or the popover.
    void handleKeyChanged(const std::shared_ptr<platform::appkit::Window>& key);
    // The popover became key: the presets window hangs on it from now on.
    void windowDidBecomeKey(const std::shared_ptr<platform::appkit::Window>& key);

private:
    PXPopoverModel(std::shared_ptr<PXPopover> popover, const std::shared_ptr<PXNode>& node);
    void registerKeys();

    std::shared_ptr<PXPopover> m_popover;
    std::weak_ptr<PXNode> m_node;
    std::shared_ptr<const PXPopoverConfiguration> m_configuration = std::make_shared<PXPopoverConfiguration>();
    mutable std::shared_ptr<PXNode> m_markupModel;
    // The shared presets window's controller, once this model opened it.
    PXPresetsWindowController* m_presets = nullptr;
    std::shared_ptr<void> m_keyObserver;
};
