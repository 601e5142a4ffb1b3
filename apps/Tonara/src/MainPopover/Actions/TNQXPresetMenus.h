// The preset menu of an effect row's preset button and the profile menu of the headphone-EQ row, as menu values.
#pragma once

// Built when the menu opens, from the effect behind the row face. The preset
// menu lists the user presets under a header, then the built-in and factory
// presets (inline under headers while there are no user presets, else as
// submenus), each with its icon and a check mark on the effect's current
// preset, then "Save as Preset…" (only while the settings match no preset of
// the group and no manager is shown or on its way) and "Edit User Presets…"
// (only with user presets), and, with Option held over an Audio Unit, "Show
// Presets in Finder…". The profile menu offers the browser, the saved-profile
// manager, a file import and the saved profiles. Actions hold the effect
// weakly. Main thread.
//
//     auto menu = TNMenu::makeBackingMenu("Presets", [face] { return makePresetMenu(*face, false); });

#include <memory>
#include <string>

#include "MenuView.h"
#include "TNPreset.h"

class TNEffectModel;
class TNQXEffectRowFace;

AnyMenuView makePresetMenu(TNQXEffectRowFace& face, bool inPopover);
// Nothing without presets; else a header and the presets, or one item whose submenu lists them; then a separator.
AnyMenuView makePresetSectionMenu(const std::string& title, bool asSubmenu, const TNPresetList& presets,
    const std::shared_ptr<TNEffectModel>& effect);
AnyMenuView makeHeadphoneEQProfileMenu(TNQXEffectRowFace& face);
