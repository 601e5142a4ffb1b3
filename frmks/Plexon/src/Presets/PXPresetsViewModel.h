// PXPresetsViewModel: the presets menu of a node's popover and the preset that matches the node's values.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PXPresetsGroup.h"
#include "QXModelTree.h"

// One entry of the presets menu. A separator and a title carry no preset
// and are disabled; an action names what the view model does when chosen.
struct PXPresetMenuItem {
    enum class Kind { Preset, Separator, Title, Action };
    Kind kind = Kind::Preset;
    std::string title;
    std::shared_ptr<PXPreset> representedObject;
    int indentation = 0;
    bool enabled = true;
    std::string action;  // "_makePresetAction:" or "_editPresetsAction:" for actions
};

// Main thread only. Its super-model is the node side (a model that is also
// the preset handler); attaching it makes the presets group.
class PXPresetsViewModel : public QXViewModel, private QXModelObserver {
public:
    ~PXPresetsViewModel() override;
    std::string className() const override { return "PXPresetsViewModel"; }

    // `model` must be a PXNodePresetHandler too; a model that is not gives no group.
    void attachToSuperModel(const std::shared_ptr<QXModelBase>& model);
    const std::shared_ptr<PXPresetsGroup>& group() const { return m_group; }
    std::shared_ptr<PXNodePresetHandler> presetHandler() const { return m_handler.lock(); }
    const std::shared_ptr<PXPreset>& lastPreset() const { return m_lastPreset; }

    std::shared_ptr<PXPreset> presetsValue() const { return m_lastPreset; }
    // Applies the preset to the node.
    void setPresetsValue(const std::shared_ptr<PXPreset>& preset);
    // The title of the preset that matches the node's values, or of "Manual".
    std::string presetsDisplayValue();
    bool hasPresets() const;
    // The name, after the icon markup and a blank when there is one.
    static std::optional<std::string> menuItemValue(const PXPreset* preset);

    std::vector<PXPresetMenuItem> corePresetsMenuItems();
    std::vector<PXPresetMenuItem> presetsMenuItems();
    void _makePresetAction();
    void _editPresetsAction();

private:
    void modelDidChange(QXModelBase& model) override;

    std::weak_ptr<PXNodePresetHandler> m_handler;
    std::shared_ptr<PXPresetsGroup> m_group;
    std::shared_ptr<PXPreset> m_lastPreset;
};
