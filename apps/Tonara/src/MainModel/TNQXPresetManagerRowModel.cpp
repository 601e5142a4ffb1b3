// TNQXPresetManagerRowModel: the row's texts, its icon and picker, and the edits it hands to its manager.
#include "TNQXPresetManagerRowModel.h"

#include <mutex>

#include "QXKeyValue.h"
#include "QXSelection.h"
#include "TNHotkey.h"
#include "TNPreset.h"
#include "TNQXPresetManagerModel.h"
#include "TNQXSymbolBrowserModel.h"
#include "TNQuickConfig.h"
#include "platform/AppKit/SymbolImage.h"
#include "platform/Observation/AnyValue.h"

using platform::observation::AnyValue;

namespace {

// Null for a null preset and for one of another kind, so callers can test the result alone.
std::shared_ptr<TNQuickConfig> quickConfigOf(const std::shared_ptr<TNPreset>& preset)
{
    return std::dynamic_pointer_cast<TNQuickConfig>(preset);
}

} // namespace

// Must run before a preset is asked for its row by way of TNPreset or a key path. Further calls do
// nothing, from whichever thread they come.
void TNQXPresetManagerRowModel::installPresetFaces()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        // A list row bound to a preset reaches its row through the preset's "presetManagerFace".
        QXRegisterKeyPathOwner<TNQXPresetManagerRowModel>();
        TNPreset::setPresetManagerFaceMaker(&presetManagerFace);
    });
}

// Publishes the row's values under string keys for the markup. Most keys have no setter; "name",
// "editing" and "symbolPickerPresented" do, and they pass the value to the same methods that code
// calls.
TNQXPresetManagerRowModel::TNQXPresetManagerRowModel(const std::shared_ptr<TNPreset>& preset)
    : QXModelFace(preset), m_symbolBrowser(TNQXSymbolBrowserModel::create())
{
    setRegisteringClass("TNQXPresetManagerRowModel");
    registerKey("name", [this] { return AnyValue(name()); },
        [this](const AnyValue& value) {
            // A value of another type changes nothing, and the setter reports that by returning
            // false.
            const auto* text = value.get<std::string>();
            if (text)
                setName(*text);
            return text != nullptr;
        },
        false);
    registerKey("qxTypeSelectLabel", [this] { return AnyValue(qxTypeSelectLabel()); }, nullptr, false);
    registerKey("modelTypeName", [this] { return AnyValue(modelTypeName()); }, nullptr, false);
    registerKey("shortcut", [this] { return AnyValue(shortcut()); }, nullptr, false);
    registerKey("recording", [this] { return AnyValue(recording()); }, nullptr, false);
    registerKey("shortcutAXValue", [this] { return AnyValue(shortcutAXValue()); }, nullptr, false);
    registerKey("symbolBrowser", [this] { return AnyValue(m_symbolBrowser); }, nullptr, false);
    // As the icon's image painter takes it: the symbol, template by nature.
    registerKey("iconImage", [this] {
        auto symbol = platform::appkit::SymbolImage::systemSymbol(iconSymbolName());
        // An unknown symbol gives an empty value rather than a value holding a null image.
        return symbol ? AnyValue(platform::foundation::Value(symbol)) : AnyValue();
    }, nullptr, false);
    registerKey("editing", [this] { return AnyValue(editing()); },
        [this](const AnyValue& value) {
            const auto* flag = value.get<bool>();
            if (flag)
                setEditing(*flag);
            return flag != nullptr;
        },
        false);
    registerKey("symbolPickerPresented", [this] { return AnyValue(symbolPickerPresented()); },
        [this](const AnyValue& value) {
            const auto* flag = value.get<bool>();
            if (flag)
                setSymbolPickerPresented(*flag);
            return flag != nullptr;
        },
        false);
    // The browser's super model is the preset, not this row.
    m_symbolBrowser->setSuperModel(preset ? std::static_pointer_cast<QXModelBase>(preset) : nullptr);
}

std::shared_ptr<TNPreset> TNQXPresetManagerRowModel::preset() const
{
    return std::dynamic_pointer_cast<TNPreset>(model());
}

std::string TNQXPresetManagerRowModel::name() const
{
    auto own = preset();
    return own ? own->name() : std::string();
}

// Sets the name as typed, then lets the manager adjust it, so the final name can differ from the
// argument. An unchanged name returns early and the manager isn't called; without a manager the
// typed name stands.
void TNQXPresetManagerRowModel::rename(const std::string& name)
{
    auto own = preset();
    if (!own || own->name() == name)
        return;
    own->setName(name);
    if (auto owner = manager())
        owner->rename(*this);
}

std::string TNQXPresetManagerRowModel::iconSymbolName() const
{
    auto own = preset();
    return own && own->iconName() ? *own->iconName() : std::string(kDefaultIconName);
}

std::optional<platform::graphics::Image> TNQXPresetManagerRowModel::iconImage() const
{
    std::optional<platform::graphics::Image> image = platform::graphics::Image::systemSymbol(iconSymbolName());
    // A template image is drawn from its shape in the colour of its surroundings, so the icon can
    // follow the row's appearance.
    if (image)
        image->setTemplate(true);
    return image;
}

std::string TNQXPresetManagerRowModel::modelTypeName() const
{
    auto owner = manager();
    return owner ? owner->typeName() : std::string("preset");
}

// Null for a preset that isn't a TNQuickConfig; recording() relies on that to answer false for
// such rows.
std::shared_ptr<TNHotkey> TNQXPresetManagerRowModel::shortcut() const
{
    auto config = quickConfigOf(preset());
    return config ? config->shortcut() : nullptr;
}

bool TNQXPresetManagerRowModel::recording() const
{
    auto hotkey = shortcut();
    return hotkey && hotkey->isRecording();
}

// The order of the tests matters: recording comes before the text, so a hot key being recorded
// anew isn't read out with its old shortcut. A shortcut that is set but not active reads "None".
std::string TNQXPresetManagerRowModel::shortcutAXValue() const
{
    if (!quickConfigOf(preset()))
        return {};
    auto hotkey = shortcut();
    if (!hotkey)
        return "None";
    if (hotkey->isRecording())
        return "Recording";
    if (hotkey->hasShortcut() && hotkey->active)
        return hotkey->keyEquivalent();
    return "None";
}

bool TNQXPresetManagerRowModel::editing() const
{
    auto own = preset();
    return own && own->editingName();
}

void TNQXPresetManagerRowModel::setEditing(bool editing)
{
    auto own = preset();
    // Stops repeated calls with the same value from touching the selection's reveal uid again.
    if (!own || own->editingName() == editing)
        return;
    own->setEditingName(editing);
    // Starting to edit makes this row the one to reveal; ending sets an empty uid.
    if (auto selection = own->selection())
        selection->setRevealUID(editing ? own->uid() : std::string());
}

void TNQXPresetManagerRowModel::setSymbolPickerPresented(bool presented)
{
    // Compared before the set below, which overwrites the old value. Only a real change goes on to
    // the browser.
    const bool changed = m_symbolPickerPresented.get() != presented;
    m_symbolPickerPresented.set(presented, *this);
    if (!changed)
        return;
    // The current icon is selected before the browser is shown, so it opens on that icon; a preset
    // without one passes no symbol.
    if (presented) {
        auto own = preset();
        m_symbolBrowser->selectSymbol(own ? own->iconName() : std::nullopt);
    }
    m_symbolBrowser->setPresented(presented);
}

void TNQXPresetManagerRowModel::sync()
{
    auto own = preset();
    m_symbolBrowser->selectSymbol(own ? own->iconName() : std::nullopt);
}

// Reached from the browser's onChoose as well as from code. Choosing the icon the preset already
// has leaves the preset alone but still closes the picker. No value clears the icon, and
// iconSymbolName() then falls back to the default.
void TNQXPresetManagerRowModel::setIcon(const std::optional<std::string>& iconName)
{
    auto own = preset();
    if (own && own->iconName() != iconName) {
        own->setIconName(iconName);
        setSymbolPickerPresented(false);
        m_symbolBrowser->selectSymbol(iconName);
        return;
    }
    setSymbolPickerPresented(false);
}

// Replaces the whole selection with this preset. The manager is told separately, and the selection
// changes even when no manager holds the row.
void TNQXPresetManagerRowModel::select()
{
    auto own = preset();
    if (!own)
        return;
    if (auto selection = own->selection())
        selection->selectOnlyUID(own->uid());
    if (auto owner = manager())
        owner->modelChanged();
}

void TNQXPresetManagerRowModel::requestDelete()
{
    if (auto owner = manager())
        owner->requestDelete(*this);
}

// Returns the same row for as long as the preset keeps it. Once deletePresets has cleared the
// cache, the next call makes a new one, which has no manager until one is set.
std::shared_ptr<TNQXPresetManagerRowModel> presetManagerFace(const std::shared_ptr<TNPreset>& preset)
{
    if (!preset)
        return nullptr;
    if (auto kept = preset->cachedPresetManagerFace())
        return kept;
    auto row = std::make_shared<TNQXPresetManagerRowModel>(preset);
    std::weak_ptr<TNQXPresetManagerRowModel> weak = row;
    // Set here rather than in the constructor, because a weak pointer to the row needs its shared
    // owner to exist. The row owns the browser and the browser this callback, so a strong pointer
    // would keep both alive for good.
    row->symbolBrowser()->onChoose = [weak](std::optional<std::string> symbol) {
        if (auto chosen = weak.lock())
            chosen->setIcon(symbol);
    };
    preset->setCachedPresetManagerFace(row);
    return row;
}
