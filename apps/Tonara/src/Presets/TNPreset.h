// TNPreset: a named, stored set of effect settings, one sub-model of a preset group.
#pragma once

// The contract:
// - The record is the header, then "name" and "settings" always, "iconName"
//   when set, "locked" (false under any modified check) and "fileURL" (the
//   bytes of the URL's text) when set. The group's uid, the editing flag and
//   the kept records are not stored.
// - decode() reads what has the right kind and keeps the rest: a dictionary
//   under settings' own "settings" key that holds data is the property list
//   the data holds (the read fails when it is none, the name already taken),
//   and "leadout" never stays in the settings.
// - isEqualToSettings() compares approximately (numbers within 0.0001; the
//   identifier keys left out); applySettings() puts the preset's settings into
//   an effect's. Subclasses change both, and a preset known only by its name
//   refuses to be applied.
// - Setters store always and tell observers of a real change on the main
//   thread only. Main thread, as the model tree.
//
//     auto preset = TNPreset::make("Warm", Dictionary{{"gain", 0.5}});
//     Dictionary record = preset->plist({StorageContext::store()});
//     if (preset->isEqualToSettings(current, false)) ...

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QXModelTree.h"
#include "QXModelUpdating.h"
#include "StorableModel.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/URL.h"
#include "platform/Foundation/Value.h"

class TNPreset;
// The preset's row in the preset manager (apps/Tonara/src/MainModel), kept by the preset.
class TNQXPresetManagerRowModel;

class TNPreset : public QXModelTree, public StorableModel {
public:
    static constexpr const char* kStorableClassName = "TNPreset";
    static constexpr const char* kDefaultName = "Untitled preset";
    // Registers the preset family (this class and the subclasses of
    // TNPresetSubclasses.h) with the storable registry; any number of times.
    static void registerStorableClasses();

    TNPreset();
    // A new preset with that name (set through the setter) and those settings.
    template<typename T = TNPreset>
    static std::shared_ptr<T> make(std::string name, platform::foundation::Dictionary settings)
    {
        auto preset = std::make_shared<T>();
        preset->setName(std::move(name));
        preset->setSettings(std::move(settings));
        return preset;
    }

    std::string className() const override { return std::string(storableClassName()); }
    std::string_view storableClassName() const override { return kStorableClassName; }
    virtual std::string typeName() const { return "preset"; }
    std::string defaultTitle() const { return "Untitled " + typeName(); }
    // The uniform types a preset travels as: the system's file-URL type.
    static std::vector<std::string> typeIdentifiers() { return {"public.file-url"}; }

    // The model's uid; also the identity lists use.
    std::string uuid() const override { return uid(); }
    void setUuid(std::string uuid) override { adoptUID(std::move(uuid)); }
    std::string id() const { return uuid(); }

    std::string groupUUID() const { return m_groupUUID.get(); }
    void setGroupUUID(std::string uuid) { m_groupUUID.set(std::move(uuid), *this); }
    std::optional<platform::foundation::URL> fileURL() const { return m_fileURL.get(); }
    void setFileURL(std::optional<platform::foundation::URL> url) { m_fileURL.set(std::move(url), *this); }
    virtual std::string name() const { return m_name.get(); }
    virtual void setName(std::string name) { m_name.set(std::move(name), *this); }
    std::optional<std::string> iconName() const { return m_iconName.get(); }
    void setIconName(std::optional<std::string> name) { m_iconName.set(std::move(name), *this); }
    bool editingName() const { return m_editingName.get(); }
    void setEditingName(bool editing) { m_editingName.set(editing, *this); }
    bool locked() const { return m_locked.get(); }
    void setLocked(bool locked) { m_locked.set(locked, *this); }

    // Plain values: setting them announces nothing.
    const platform::foundation::Dictionary& settings() const { return m_settings; }
    void setSettings(platform::foundation::Dictionary settings) { m_settings = std::move(settings); }
    // The record the last decode() was given.
    const platform::foundation::Dictionary& launchPlist() const { return m_launchPlist; }
    void setLaunchPlist(platform::foundation::Dictionary record) { m_launchPlist = std::move(record); }

    // The preset manager's row for this preset, kept so that every manager over the group reuses it.
    const std::shared_ptr<TNQXPresetManagerRowModel>& cachedPresetManagerFace() const { return m_cachedPresetManagerFace; }
    void setCachedPresetManagerFace(std::shared_ptr<TNQXPresetManagerRowModel> face) { m_cachedPresetManagerFace = std::move(face); }
    // The row a manager's list shows for this preset (key "presetManagerFace"): the kept one, else one the
    // preset manager's maker makes and keeps; none before a manager installed its maker.
    std::shared_ptr<TNQXPresetManagerRowModel> presetManagerFace();
    using PresetManagerFaceMaker = std::shared_ptr<TNQXPresetManagerRowModel> (*)(const std::shared_ptr<TNPreset>& preset);
    static void setPresetManagerFaceMaker(PresetManagerFaceMaker maker);

    // "<TNPreset>:Warm,<uuid>", for log lines.
    std::string description() const;

    virtual bool isEqualToSettings(const platform::foundation::Dictionary& settings, bool printingChanges) const;
    // Changes an effect's settings in place; fails only for a preset that may not be applied.
    virtual platform::Result<void> applySettings(platform::foundation::Dictionary& settings) const;

    void encode(platform::foundation::Dictionary& record, const StorageContexts& contexts) const override;
    platform::Result<void> decode(const platform::foundation::Dictionary& record, const LoadContexts& contexts) override;

protected:
    // The base reading, which subclasses run after their own conversions.
    platform::Result<void> decodePlist(const platform::foundation::Dictionary& record);

private:
    QXModelUpdating<std::string> m_groupUUID{""};
    QXModelUpdating<std::optional<platform::foundation::URL>> m_fileURL{std::nullopt};
    std::shared_ptr<TNQXPresetManagerRowModel> m_cachedPresetManagerFace;
    QXModelUpdating<std::string> m_name{kDefaultName};
    QXModelUpdating<std::optional<std::string>> m_iconName{std::nullopt};
    platform::foundation::Dictionary m_settings;
    QXModelUpdating<bool> m_editingName{false};
    QXModelUpdating<bool> m_locked{false};
    platform::foundation::Dictionary m_launchPlist;
};

using TNPresetList = std::vector<std::shared_ptr<TNPreset>>;

// The dictionary a value holds when every key of it is a text, as settings and unit states must be; else none.
const platform::foundation::Dictionary* textKeyedDictionary(const platform::foundation::Value* value);

// A URL's stored form, the bytes of its text, and back; none for bytes that make no URL.
platform::foundation::Data dataOfURL(const platform::foundation::URL& url);
std::optional<platform::foundation::URL> urlOfData(const platform::foundation::Data& data);
