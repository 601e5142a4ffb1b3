// PXPreset: a named set of a node's values, its stored form, and the kinds that differ only in their deletion texts.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "QXModelObject.h"
#include "platform/Foundation/Value.h"

namespace platform::appkit {
class Window;
}

// Main thread only. Every preset made has a model identity of its own.
class PXPreset : public QXModelObject {
public:
    using Value = platform::foundation::Value;

    PXPreset() = default;
    PXPreset(std::string name, Value values);
    std::string className() const override { return "PXPreset"; }

    // "presetName" and "presetValues"; an absent or mistyped key gives the empty name or empty values.
    static std::shared_ptr<PXPreset> initWithPlist(const Value& plist);
    // Named "Manual", with no values.
    template<typename T = PXPreset>
    static std::shared_ptr<T> manualPreset()
    {
        return std::make_shared<T>("Manual", platform::foundation::Dictionary());
    }

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    // Always a dictionary.
    const Value& values() const { return m_values; }
    void setValues(const Value& values);
    const std::optional<std::string>& iconMarkup() const { return m_iconMarkup; }
    void setIconMarkup(std::optional<std::string> markup) { m_iconMarkup = std::move(markup); }

    bool isEditing() const { return m_editing; }
    // Starting to edit takes the preset out of its list's selection first.
    void setIsEditing(bool editing);

    virtual std::optional<std::string> deletionWarning() const { return std::nullopt; }
    virtual std::optional<std::string> deletionIdentifier() const { return std::nullopt; }

    // Nearly equal numbers count as equal, and "name" is left out.
    bool areValuesEqualTo(const Value& values) const;

    void vlUpdateFromPlist(const Value& plist) override;
    Value vlSaveToPlist() const override;

    bool deleteBtn() const { return false; }
    void setDeleteBtn(std::shared_ptr<platform::appkit::Window> window) { promptForDeletion(std::move(window)); }
    // Asks on `window` (the window of the event being handled) and, when the
    // user agrees, takes the preset out of its list; the next sync deletes its file.
    void promptForDeletion(std::shared_ptr<platform::appkit::Window> window);

private:
    std::string m_name;
    Value m_values = platform::foundation::Dictionary();
    std::optional<std::string> m_iconMarkup;
    bool m_editing = false;
};

class PXBuiltinPreset : public PXPreset {
public:
    using PXPreset::PXPreset;
    std::string className() const override { return "PXBuiltinPreset"; }
    std::optional<std::string> deletionWarning() const override { return "This cannot be undone."; }
    std::optional<std::string> deletionIdentifier() const override { return "deleteBuiltinPresetWarningShown"; }
};

class PXAppleAUPreset : public PXPreset {
public:
    using PXPreset::PXPreset;
    std::string className() const override { return "PXAppleAUPreset"; }
    std::optional<std::string> deletionWarning() const override
    {
        return "Deleting this preset will prevent them appearing in any application that loads Audio Units. This cannot be undone.";
    }
    std::optional<std::string> deletionIdentifier() const override { return "deleteAUPresetWarningShown"; }
};

// Property-list values compared as presets compare them: numbers (and
// booleans, which are numbers there) within a small relative tolerance,
// texts, data and dates exactly, arrays element by element and dictionaries
// key by key.
bool PXValuesAreNearlyEqual(const platform::foundation::Value& a, const platform::foundation::Value& b);
