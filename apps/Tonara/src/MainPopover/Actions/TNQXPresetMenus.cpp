/*
 * Builds menu values from the effect behind a row face, so check marks and disabled states are a
 * snapshot of the moment of the call. The preset menu joins three sections from
 * makePresetSectionMenu to the save, edit and Finder items; the headphone-EQ menu lists its saved
 * profiles flat. Choosing a preset in either ends in applyPreset, which sets the effect's settings
 * and then commits them. Actions that need the effect lock a weak pointer when they run, so an
 * open menu does not keep a removed effect alive, while the presets themselves are held strongly.
 */
#include "TNQXPresetMenus.h"

#include <cstdlib>
#include <filesystem>

#include "MenuGroup.h"
#include "MenuHeader.h"
#include "MenuItem.h"
#include "MenuSeparator.h"
#include "ModifierFlagMonitor.h"
#include "TNAudioUnitEffectModel.h"
#include "TNEffectModel+PopoverCommands.h"
#include "TNEffectModel.h"
#include "TNHeadphoneEQModel.h"
#include "TNHeadphoneEQServices.h"
#include "TNPresetGroup.h"
#include "TNPresetIcon.h"
#include "TNQXEffectRowFace.h"
#include "VLAUDescriptor.h"
#include "platform/AppKit/URLOpening.h"
#include "platform/CoreGraphics/Image.h"

using platform::concurrency::Async;
using platform::foundation::Dictionary;

namespace {

constexpr const char* kSavedPresetsTitle = "Saved Presets";
constexpr const char* kSavedProfilesTitle = "Saved Headphone EQ Profiles";
constexpr const char* kNewPresetName = "Untitled Preset";

// The preset's settings put onto the effect's, kept as `keep` says, then stored and committed.
void applyPreset(const std::weak_ptr<TNEffectModel>& weakEffect, const std::shared_ptr<TNPreset>& preset,
    Dictionary (*keep)(const Dictionary&))
{
    // The lock is held to the end of the function, so the effect cannot go away between reading
    // its settings and committing them.
    auto effect = weakEffect.lock();
    if (!effect || !preset)
        return;
    // The preset works on the effect's present settings, not on an empty dictionary. If it returns
    // false, nothing is set or committed.
    Dictionary settings = effect->presetSettings();
    if (!preset->applySettings(settings))
        return;
    // A null `keep` stores the whole result, as the preset menu does; the profile menu passes
    // headphoneEQBands, and only what that returns is stored.
    effect->setPresetSettings(keep ? keep(settings) : settings);
    effect->commitModel();
}

// Entries must not be null, since the icon and title are read from the preset at once.
AnyMenuView presetItem(const std::shared_ptr<TNPreset>& preset, const std::shared_ptr<TNEffectModel>& effect,
    const std::shared_ptr<TNPreset>& current)
{
    std::weak_ptr<TNEffectModel> weak = effect;
    MenuItemFields fields {.image = presetIconImage(*preset, kPresetIconSize), .title = preset->name(), .action = [weak, preset]() -> Async<void> {
        applyPreset(weak, preset, nullptr);
        co_return;
    }};
    // The check mark goes by object identity: another preset with an equal name stays unmarked,
    // and a null `current` marks none.
    return MenuItem(std::move(fields)).selected(preset == current).view();
}

// `managerTitle` is captured as a bare pointer and read only when the item is chosen, so it must
// outlive the menu. The callers pass this file's constants; a temporary string's c_str() would
// dangle.
AnyMenuView presetManagerItem(const char* title, const char* managerTitle, bool disabled, const std::shared_ptr<TNEffectModel>& effect,
    bool inPopover)
{
    std::weak_ptr<TNEffectModel> weak = effect;
    return MenuItem(title, [weak, managerTitle, inPopover]() -> Async<void> {
        presentPresetManager(weak.lock(), managerTitle, inPopover);
        co_return;
    }).disabled(disabled).view();
}

// With Option held over an installed Audio Unit: its user presets' folder.
std::vector<AnyMenuView> finderGroup(const std::shared_ptr<TNEffectModel>& effect)
{
    // Option is read once per build, so pressing it later adds nothing until the menu is built
    // again.
    if (!ModifierFlagMonitor::shared().optionKeyDown() || !std::dynamic_pointer_cast<TNAudioUnitEffectModel>(effect))
        return {};
    const std::shared_ptr<VLAUDescriptor> unit = VLAUDescriptor::unitWithUid(effect->descriptor()->uid());
    const char* home = std::getenv("HOME");
    if (!unit || !home)
        return {};
    // With HOME at /Users/me, vendor V and unit U this gives /Users/me/Library/Audio/Presets/V/U.
    // The names come from the registered unit found by uid, not from the effect's own title.
    const std::filesystem::path folder = std::filesystem::path(home) / "Library" / "Audio" / "Presets" / unit->vendor() / unit->name();
    // The separator travels with the item, so the menu gets both or neither.
    return {MenuSeparator().view(), MenuItem("Show Presets in Finder…", [folder]() -> Async<void> {
        (void)platform::appkit::openURL(platform::foundation::URL::fileURL(folder.string()));
        co_return;
    }).view()};
}

} // namespace

AnyMenuView makePresetSectionMenu(const std::string& title, bool asSubmenu, const TNPresetList& presets,
    const std::shared_ptr<TNEffectModel>& effect)
{
    // An empty group instead of a null view lets the caller list its sections unconditionally; a
    // missing section leaves no header or stray separator behind.
    if (presets.empty() || !effect)
        return MenuGroup::build({});
    const std::shared_ptr<TNPreset> current = effect->currentPreset();
    std::vector<AnyMenuView> items;
    for (const auto& preset : presets)
        items.push_back(presetItem(preset, effect, current));
    if (asSubmenu) {
        // The submenu is built later, after this function has returned, so the closure keeps its
        // own copy of the items.
        MenuItemFields holder {.title = title, .subMenu = [items] { return MenuGroup::build(items); }};
        return MenuGroup::build({MenuItem(std::move(holder)).view(), MenuSeparator().view()});
    }
    // Two presets shown inline give five entries: header, two items, separator and the group that
    // holds them aside, the separator last so that the next section starts below it.
    items.insert(items.begin(), MenuHeader(title).view());
    items.push_back(MenuSeparator().view());
    return MenuGroup::build(items);
}

AnyMenuView makePresetMenu(TNQXEffectRowFace& face, bool inPopover)
{
    const std::shared_ptr<TNEffectModel> effect = face.effect();
    const std::shared_ptr<TNPresetGroup> group = effect ? effect->presetGroup() : nullptr;
    if (!group)
        return MenuGroup::build({});
    // This has to come before the sections are made, because they read factoryPresets() from the
    // group just below.
    if (auto unit = std::dynamic_pointer_cast<TNAudioUnitEffectModel>(effect))
        unit->loadFactoryPresetsIfNeeded();
    const TNPresetList user = group->presets();
    // One user preset is enough to fold the built-in and factory lists into submenus and to enable
    // the edit item; with none, both lists stand inline.
    const bool hasUser = !user.empty();
    std::vector<AnyMenuView> items {
        makePresetSectionMenu("User Presets", false, user, effect),
        makePresetSectionMenu("Built-In Presets", hasUser, group->builtInPresets(), effect),
        makePresetSectionMenu("Factory Presets", hasUser, group->factoryPresets(), effect),
    };

    const std::shared_ptr<TNPreset> current = effect->currentPreset();
    const bool managerBusy = face.presetManagerPresented() || face.presetManagerPresentationPending();
    // The match goes by name within this group. With no current preset the settings count as
    // unsaved, and only a busy manager disables saving.
    const bool matchesStored = current && group->presetNamed(current->name(), nullptr) != nullptr;
    std::weak_ptr<TNEffectModel> weak = effect;
    items.push_back(MenuItem("Save as Preset…", [weak, inPopover]() -> Async<void> {
        // The effect and its group are looked up again when the item is chosen, since either may
        // have gone since the menu was built.
        auto saving = weak.lock();
        auto into = saving ? saving->presetGroup() : nullptr;
        if (!into)
            co_return;
        std::shared_ptr<TNPreset> preset = into->makeManualPreset(saving->presetSettings());
        // The name and the editing flag are set before the preset joins the group and is saved,
        // and the manager comes last, so it opens on a group that already holds the new preset
        // with its name being edited.
        preset->setName(kNewPresetName);
        preset->setEditingName(true);
        into->addPresetAndSave(preset);
        presentPresetManager(saving, kSavedPresetsTitle, inPopover);
        co_return;
    }).disabled(managerBusy || matchesStored).view());
    items.push_back(presetManagerItem("Edit User Presets…", kSavedPresetsTitle, !hasUser, effect, inPopover));
    for (AnyMenuView& item : finderGroup(effect))
        items.push_back(std::move(item));
    return MenuGroup::build(items);
}

AnyMenuView makeHeadphoneEQProfileMenu(TNQXEffectRowFace& face)
{
    // The cast gives null for a missing effect and for any other kind of effect, and both end in
    // the empty menu below.
    const auto effect = std::dynamic_pointer_cast<TNHeadphoneEQModel>(face.effect());
    const std::shared_ptr<TNPresetGroup> group = effect ? effect->presetGroup() : nullptr;
    if (!group)
        return MenuGroup::build({});
    std::weak_ptr<TNHeadphoneEQModel> weak = effect;
    const TNPresetList profiles = group->presets();
    std::vector<AnyMenuView> items {
        MenuItem("Select Profile…", [weak]() -> Async<void> {
            if (auto browsing = weak.lock()) {
                // The browser model begins on this effect before the flag presents the browser;
                // the other way round it could show before it has an effect to work on.
                browsing->browserModel()->beginFor(browsing);
                browsing->setProfileBrowserPresented(true);
            }
            co_return;
        }).view(),
        presetManagerItem("Manage Saved Profiles…", kSavedProfilesTitle, profiles.empty(), effect, false),
        MenuItem("Add Other Profile…", [weak]() -> Async<void> {
            if (auto importing = weak.lock())
                importing->importHeadphoneProfile();
            co_return;
        }).view(),
    };
    // Without profiles the menu ends after its three commands; with two it has seven entries:
    // three commands, separator, header and two profiles.
    if (!profiles.empty()) {
        items.push_back(MenuSeparator().view());
        items.push_back(MenuHeader("Saved Profiles").view());
        const std::shared_ptr<TNPreset> current = effect->currentPreset();
        std::weak_ptr<TNEffectModel> weakEffect = effect;
        for (const auto& profile : profiles) {
            items.push_back(MenuItem(profile->name(), [weakEffect, profile]() -> Async<void> {
                applyPreset(weakEffect, profile, &headphoneEQBands);
                co_return;
            }).selected(profile == current).view());
        }
    }
    return MenuGroup::build(items);
}
