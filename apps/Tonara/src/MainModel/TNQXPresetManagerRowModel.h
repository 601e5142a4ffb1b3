// TNQXPresetManagerRowModel: one preset's row in the preset manager: its name, icon and shortcut as the row shows
// them, and the row's own edits (rename, icon, selection, delete request).
#pragma once

// A face over the preset, kept in the preset (presetManagerFace), so a row
// outlives manager windows and the next manager over the same group reuses
// it; it names the manager that synced it last, weakly. Without a preset the
// texts are empty and the type name "preset". Keys for the markup: "name",
// "qxTypeSelectLabel", "iconImage", "modelTypeName", "shortcut",
// "recording", "shortcutAXValue", "editing", "symbolPickerPresented",
// "symbolBrowser". Main thread.
//
//     auto row = presetManagerFace(preset);
//     row->setName("Bright");   // the manager makes it unique, re-sorts and syncs

#include <memory>
#include <optional>
#include <string>

#include "QXModelFace.h"
#include "QXModelUpdating.h"
#include "platform/CoreGraphics/Image.h"

class TNHotkey;
class TNPreset;
class TNQXPresetManagerModel;
class TNQXSymbolBrowserModel;

class TNQXPresetManagerRowModel : public QXModelFace {
public:
    static constexpr const char* kDefaultIconName = "photo.circle.fill";

    explicit TNQXPresetManagerRowModel(const std::shared_ptr<TNPreset>& preset);
    // Presets make their rows on first use (TNPreset::presetManagerFace), and key paths step through rows. Once.
    static void installPresetFaces();
    std::string className() const override { return "TNQXPresetManagerRowModel"; }

    std::shared_ptr<TNQXPresetManagerModel> manager() const { return m_manager.lock(); }
    void setManager(const std::shared_ptr<TNQXPresetManagerModel>& manager) { m_manager = manager; }
    std::shared_ptr<TNPreset> preset() const;
    const std::shared_ptr<TNQXSymbolBrowserModel>& symbolBrowser() const { return m_symbolBrowser; }

    std::string name() const;
    void setName(const std::string& name) { rename(name); }
    void rename(const std::string& name);
    std::string qxTypeSelectLabel() const { return name(); }
    // The template image of the preset's icon, or of the default icon; none when the system has no such symbol.
    // The key "iconImage" gives the same symbol as the image painters take it.
    std::optional<platform::graphics::Image> iconImage() const;
    // The preset's icon's symbol name, or the default icon's.
    std::string iconSymbolName() const;
    std::string modelTypeName() const;
    std::shared_ptr<TNHotkey> shortcut() const;
    bool recording() const;
    // "Recording", the shortcut's text, or "None" for a Vedid Uvazod; empty for any other preset.
    std::string shortcutAXValue() const;
    bool editing() const;
    void setEditing(bool editing);
    bool symbolPickerPresented() const { return m_symbolPickerPresented.get(); }
    void setSymbolPickerPresented(bool presented);

    // The icon browser selects the preset's current icon.
    void sync();
    void setIcon(const std::optional<std::string>& iconName);
    void select();
    void requestDelete();

private:
    std::weak_ptr<TNQXPresetManagerModel> m_manager;
    std::shared_ptr<TNQXSymbolBrowserModel> m_symbolBrowser;
    QXModelUpdating<bool> m_symbolPickerPresented{false};
};

// The preset's row, made on first use and then kept in the preset.
std::shared_ptr<TNQXPresetManagerRowModel> presetManagerFace(const std::shared_ptr<TNPreset>& preset);
