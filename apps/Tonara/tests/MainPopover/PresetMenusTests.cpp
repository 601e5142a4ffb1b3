// The preset menu of an effect row and the headphone-EQ profile menu: sections inline or as submenus, check marks,
// "Save as Preset…" only while the settings match no stored preset, the managers opened with the row's place, and
// profiles applied as bands alone.
#include <gtest/gtest.h>

#include "MenuItemActionHandler.h"
#include "NSBackingMenu.h"
#include "TNEffectModel.h"
#include "TNHeadphoneEQModel.h"
#include "TNHeadphoneEQServices.h"
#include "TNMenu.h"
#include "TNPresetGroup.h"
#include "TNQXEffectRowFace.h"
#include "TNQXPresetMenus.h"
#include "apps/Tonara/tests/MainModel/MainModelTesting.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"

using namespace mainmodeltesting;
using platform::foundation::Value;

namespace {

// Each item: "-" a separator, "title>" with its submenu's items after it indented, "✓" for a check mark and
// "(…)" around a disabled one.
void list(const platform::appkit::Menu& menu, const std::string& indent, std::vector<std::string>& lines)
{
    for (const auto& item : menu.items()) {
        if (item->isSeparatorItem()) {
            lines.push_back(indent + "-");
            continue;
        }
        std::string line = (item->state() == platform::appkit::MenuItemState::On ? "✓" : "") + item->title();
        if (!item->isEnabled() && !item->hasSubmenu())
            line = "(" + line + ")";
        lines.push_back(indent + line + (item->hasSubmenu() ? ">" : ""));
        if (item->hasSubmenu()) {
            rebuild(*item->submenu());
            list(*item->submenu(), indent + "  ", lines);
        }
    }
}

class PresetMenus : public MainModelTest {
protected:
    std::vector<std::string> shown(const std::shared_ptr<platform::appkit::Menu>& menu)
    {
        rebuild(*menu);
        std::vector<std::string> lines;
        list(*menu, "", lines);
        return lines;
    }
    void choose(const std::shared_ptr<platform::appkit::Menu>& menu, const std::string& title)
    {
        auto item = menu->itemWithTitle(title);
        ASSERT_TRUE(item) << title;
        ASSERT_TRUE(MenuItemActionHandler::shared()->performActionFor(*item, false));
        system.world.runUntilIdle();
    }
};

} // namespace

TEST_F(PresetMenus, UserPresetsMoveTheOthersIntoSubmenusAndSavingNeedsChangedSettings)
{
    auto music = application("Music");
    auto equalizer = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
    music->setEffects({equalizer});
    auto group = equalizer->presetGroup();
    ASSERT_TRUE(group);
    const auto preset = [&](const std::string& name, double gain) {
        auto made = group->makeManualPreset(equalizer->presetSettings());
        made->setName(name);
        EXPECT_TRUE(equalizer->node()->setValueAtKeyPath(Value(gain), "band3Gain"));
        made->setSettings(equalizer->presetSettings());
        return made;
    };
    auto bright = preset("Bright", 4.0);
    auto flat = preset("Flat", 0.0);
    group->setFactoryPresets({flat, bright});
    TNQXEffectRowFace& face = equalizer->rowFace();
    auto menu = TNMenu::makeBackingMenu("Presets", [&face] { return makePresetMenu(face, true); });

    // No user preset: the factory presets inline under their header; the settings are Flat's.
    EXPECT_EQ(shown(menu), (std::vector<std::string>{"(Factory Presets)", "✓Flat", "Bright", "-", "(Save as Preset…)",
        "(Edit User Presets…)"}));

    // A changed parameter matches no preset: saving makes "Untitled Preset" and opens the manager in the editor.
    ASSERT_TRUE(equalizer->node()->setValueAtKeyPath(Value(5.5), "band3Gain"));
    EXPECT_EQ(shown(menu), (std::vector<std::string>{"(Factory Presets)", "Flat", "Bright", "-", "Save as Preset…",
        "(Edit User Presets…)"}));
    choose(menu, "Save as Preset…");
    ASSERT_EQ(group->presets().size(), 1u);
    EXPECT_EQ(group->presets()[0]->name(), "Untitled Preset");
    EXPECT_TRUE(face.presetManagerInPopover());
    EXPECT_TRUE(face.presetManagerPresented() || face.presetManagerPresentationPending());

    // With a user preset the others move into a submenu below it; saving waits while the manager is shown.
    EXPECT_EQ(shown(menu), (std::vector<std::string>{"(User Presets)", "✓Untitled Preset", "-", "Factory Presets>", "  Flat",
        "  Bright", "-", "(Save as Preset…)", "Edit User Presets…"}));

    // A preset chosen from the submenu puts its settings on the effect.
    face.dismissPresetManager();
    auto submenu = menu->itemWithTitle("Factory Presets")->submenu();
    rebuild(*submenu);
    choose(submenu, "Bright");
    EXPECT_EQ(equalizer->currentPreset(), bright);
}

TEST_F(PresetMenus, TheProfileMenuOpensTheBrowserAndAppliesSavedProfilesAsBands)
{
    auto music = application("Music");
    auto headphones = std::dynamic_pointer_cast<TNHeadphoneEQModel>(TNEffectModel::makeEffect(TNEffectDescriptor(kHeadphoneEQNodeUID)));
    ASSERT_TRUE(headphones);
    music->setEffects({headphones});
    TNQXEffectRowFace& face = headphones->rowFace();
    auto menu = TNMenu::makeBackingMenu("Profile", [&face] { return makeHeadphoneEQProfileMenu(face); });
    EXPECT_EQ(shown(menu), (std::vector<std::string>{"Select Profile…", "(Manage Saved Profiles…)", "Add Other Profile…"}));

    choose(menu, "Select Profile…");
    EXPECT_TRUE(headphones->profileBrowserPresented());
    EXPECT_EQ(headphones->browserModel()->beginCount(), 1);

    auto group = headphones->presetGroup();
    group->addPresetAndSave(TNPreset::make<HPEQProfile>("Studio", headphones->presetSettings()));
    const std::vector<std::string> lines = shown(menu);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "Manage Saved Profiles…");
    EXPECT_EQ(lines[3], "-");
    EXPECT_EQ(lines[5], "✓Studio");
    choose(menu, "Studio");
    EXPECT_EQ(headphones->presetSettings(), headphoneEQBands(headphones->presetSettings())) << "bands and the switch alone";
    choose(menu, "Manage Saved Profiles…");
    EXPECT_FALSE(face.presetManagerInPopover()) << "the profile manager never shows in the editor";
}
