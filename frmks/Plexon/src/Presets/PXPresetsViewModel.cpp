/*
 * Turns a node's presets into menu entries and finds the title that stands for the node's current
 * values. Attaching casts the super-model to the preset handler and builds a group from it; until
 * that succeeds the displayed title is empty and the two menu actions do nothing. Changes in the
 * group are passed on through modelChanged(). The last matched preset is remembered, so that the
 * title stays steady when several presets hold equal values.
 */
#include "PXPresetsViewModel.h"

using ItemKind = PXPresetMenuItem::Kind;

PXPresetsViewModel::~PXPresetsViewModel()
{
    // group() hands out the shared pointer, so the group may outlive this object and must not keep
    // a destroyed observer.
    if (m_group)
        m_group->removeObserver(*this);
}

void PXPresetsViewModel::attachToSuperModel(const std::shared_ptr<QXModelBase>& model)
{
    setSuperModel(model);
    if (m_group)
        m_group->removeObserver(*this);
    // Dropped before the cast, so a model that is no preset handler, or a null one, leaves no
    // group instead of the former node's.
    m_group.reset();
    auto handler = std::dynamic_pointer_cast<PXNodePresetHandler>(model);
    m_handler = handler;
    if (!handler)
        return;
    m_group = PXPresetsGroup::initWithHandler(handler);
    m_group->addChangeObserver(*this);
}

void PXPresetsViewModel::modelDidChange(QXModelBase& model)
{
    (void)model;
    modelChanged();
}

void PXPresetsViewModel::setPresetsValue(const std::shared_ptr<PXPreset>& preset)
{
    if (auto handler = m_handler.lock(); handler && preset)
        handler->applyPreset(*preset);
    // Announced even when the preset is null or the handler is gone and nothing was applied.
    modelChanged();
}

std::string PXPresetsViewModel::presetsDisplayValue()
{
    auto handler = m_handler.lock();
    if (!handler || !m_group)
        return {};
    auto current = handler->presetWithCurrentValues();
    const auto values = current ? current->values() : platform::foundation::Value(platform::foundation::Dictionary());
    std::shared_ptr<PXPreset> answer;
    // With two presets of equal values, the one shown or created last keeps its title. The
    // super-model check keeps a preset of a formerly attached group from being reused.
    if (m_lastPreset && m_lastPreset->superModel() == m_group && m_lastPreset->areValuesEqualTo(values))
        answer = m_lastPreset;
    if (!answer)
        answer = m_group->presetWithValues(values);
    if (!answer) {
        // The group's one manual preset takes over the node's values, so asking for the title
        // changes that preset, and choosing "Manual" applies the values last stored here.
        answer = m_group->manualPreset();
        answer->setValues(values);
    }
    m_lastPreset = answer;
    return menuItemValue(answer.get()).value_or("");
}

bool PXPresetsViewModel::hasPresets() const
{
    return m_group && (m_group->countOfSubModels() > 0 || !m_group->defaultPresets().empty());
}

std::optional<std::string> PXPresetsViewModel::menuItemValue(const PXPreset* preset)
{
    if (preset == nullptr)
        return std::nullopt;
    if (preset->iconMarkup())
        return *preset->iconMarkup() + " " + preset->name();
    return preset->name();
}

std::vector<PXPresetMenuItem> PXPresetsViewModel::corePresetsMenuItems()
{
    std::vector<PXPresetMenuItem> items;
    if (!m_group)
        return items;
    // Syncing first lets preset files that were added or removed on disk show in the menu being
    // opened.
    m_group->sync();
    const auto presetItem = [](const std::shared_ptr<PXPreset>& preset, int indentation) {
        return PXPresetMenuItem{ItemKind::Preset, menuItemValue(preset.get()).value_or(""), preset, indentation, true, {}};
    };
    items.push_back(presetItem(m_group->manualPreset(), 0));
    const auto section = [&](const char* title, const std::vector<std::shared_ptr<PXPreset>>& presets) {
        if (presets.empty())
            return;
        items.push_back(PXPresetMenuItem{ItemKind::Separator, {}, nullptr, 0, false, {}});
        items.push_back(PXPresetMenuItem{ItemKind::Title, title, nullptr, 0, false, {}});
        for (const auto& preset : presets)
            items.push_back(presetItem(preset, 1));
    };
    section("Built-In Presets", m_group->defaultPresets());
    section("User Presets", m_group->userPresets());
    return items;
}

std::vector<PXPresetMenuItem> PXPresetsViewModel::presetsMenuItems()
{
    auto items = corePresetsMenuItems();
    items.push_back(PXPresetMenuItem{ItemKind::Separator, {}, nullptr, 0, false, {}});
    items.push_back(PXPresetMenuItem{ItemKind::Action, "Save as Preset…", nullptr, 0, true, "_makePresetAction:"});
    // Built-in presets don't count here: with none from the user the entry stays visible but
    // disabled.
    const bool hasUserPresets = m_group && m_group->countOfSubModels() > 0;
    items.push_back(PXPresetMenuItem{ItemKind::Action, "Edit User Presets…", nullptr, 0, hasUserPresets, "_editPresetsAction:"});
    return items;
}

void PXPresetsViewModel::_makePresetAction()
{
    auto handler = m_handler.lock();
    if (!handler || !m_group)
        return;
    auto preset = m_group->createPreset();
    if (!preset)
        return;
    if (auto current = handler->presetWithCurrentValues())
        preset->setValues(current->values());
    // Remembered before the editor opens, so the title prefers the new preset to an older one with
    // the same values.
    m_lastPreset = preset;
    handler->editPreset(preset, *m_group);
}

void PXPresetsViewModel::_editPresetsAction()
{
    if (auto handler = m_handler.lock(); handler && m_group)
        handler->editPreset(nullptr, *m_group);
}
