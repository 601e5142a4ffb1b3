// RowMenusDemo: the footer's Add Favorite menu over this machine's running applications and the shipped default
// list, the preset menu of an equaliser row whose kind has two factory presets, before and after a user preset, and
// the footer's Vedid Uvazods menu with none saved and with two. Where TONARA_PICTURE_DIR names a folder the preset
// menu is drawn open, with each preset's curve, to preset-menu.png.
#include "RowMenusDemo.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "ApplicationDrawing.h"
#include "MenuDemoShowing.h"
#include "ModelsList.h"
#include "NSBackingMenu.h"
#include "TNEffectModel.h"
#include "TNMenu.h"
#include "TNPresetGroup.h"
#include "TNPresetGroupList.h"
#include "TNQXEffectRowFace.h"
#include "TNQXFavoritesFooter.h"
#include "TNQXPresetMenus.h"
#include "TNQuickConfig.h"
#include "TNQuickConfigMenu.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/MenuWindow.h"
#include "platform/Foundation/Value.h"

namespace {

void printItems(const platform::appkit::Menu& menu, const std::string& indent)
{
    for (const auto& item : menu.items()) {
        if (item->isSeparatorItem()) {
            std::printf("%s---\n", indent.c_str());
            continue;
        }
        std::printf("%s\"%s\"  %s%s%s%s\n", indent.c_str(), item->title().c_str(), item->isEnabled() ? "enabled" : "disabled",
            item->state() == platform::appkit::MenuItemState::On ? ", on" : "",
            item->keyEquivalent().empty() ? "" : ("  key " + item->keyEquivalent()).c_str(), item->hasSubmenu() ? "  submenu" : "");
        if (item->hasSubmenu()) {
            rebuild(*item->submenu());
            printItems(*item->submenu(), indent + "    ");
        }
    }
}

// The menu opened, drawn and closed again; false when the picture was not written.
bool drawOpenMenu(const std::shared_ptr<platform::appkit::Menu>& menu, const char* folder, const std::string& name)
{
    auto session = platform::appkit::MenuTrackingSession::create(menu);
    session->open();
    tools::runMainQueue();
    auto* window = menu->menuImpl() ? menu->menuImpl()->window().get() : nullptr;
    auto picture = window ? tools::pictureOf(*window) : std::nullopt;
    const bool written = picture && tools::write(*picture, folder, name);
    session->cancel();
    tools::runMainQueue();
    return written;
}

} // namespace

namespace tools {

int runRowMenusDemo()
{
    installApplicationDrawing();
    std::printf("[Add Favorite]\n");
    printItems(*makeApplicationSelectorMenu(), "  ");

    // The presets live in a folder of this run's own, so no file of the user's is read or written.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tonara-menus-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    TNEffectModel::registerStorableClasses();
    TNPresetGroup::registerStorableClasses();
    TNPreset::registerStorableClasses();
    TNPresetGroupList::setSettingsFolder(folder);
    auto equalizer = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
    auto group = equalizer ? equalizer->presetGroup() : nullptr;
    if (!group) {
        std::fprintf(stderr, "tonara-menus: the equaliser has no preset group\n");
        return 1;
    }
    auto flat = group->makeManualPreset(equalizer->presetSettings());
    flat->setName("Flat");
    (void)equalizer->node()->setValueAtKeyPath(platform::foundation::Value(4.0), "band3Gain");
    auto bright = group->makeManualPreset(equalizer->presetSettings());
    bright->setName("Bright");
    group->setFactoryPresets({flat, bright});
    TNQXEffectRowFace& face = equalizer->rowFace();
    auto menu = TNMenu::makeBackingMenu("Presets", [&face] { return makePresetMenu(face, false); });
    rebuild(*menu);
    std::printf("[Presets: the settings are Bright's]\n");
    printItems(*menu, "  ");
    int exitCode = 0;
    if (const char* pictures = std::getenv("TONARA_PICTURE_DIR"); pictures && !drawOpenMenu(menu, pictures, "preset-menu.png"))
        exitCode = 1;

    auto mine = group->makeManualPreset(equalizer->presetSettings());
    mine->setName("Mine");
    group->replacePresets({mine});
    (void)equalizer->node()->setValueAtKeyPath(platform::foundation::Value(-2.0), "band3Gain");
    rebuild(*menu);
    std::printf("[Presets: a user preset, and settings of no preset]\n");
    printItems(*menu, "  ");

    // The footer's Vedid Uvazods menu, with none saved and then with two.
    ModelsList::registerStorableClass();
    auto quickConfigs = TNMenu::makeBackingMenu("Vedid Uvazods", [] {
        return TNQuickConfigMenu([](QuickConfigMenuAction, const std::shared_ptr<TNQuickConfig>&) { }).view();
    });
    rebuild(*quickConfigs);
    std::printf("[Vedid Uvazods: none saved]\n");
    printItems(*quickConfigs, "  ");
    for (const char* name : {"Evening", "Work"}) {
        auto config = TNQuickConfig::create();
        config->setName(name);
        TNPresetGroupList::quickConfigs()->addPresetAndSave(config);
    }
    rebuild(*quickConfigs);
    std::printf("[Vedid Uvazods: two saved]\n");
    printItems(*quickConfigs, "  ");
    TNPresetGroupList::setSettingsFolder(std::nullopt);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return exitCode;
}

} // namespace tools
