// The preset menu of an effect row and the headphone-EQ profile menu: sections inline or as submenus, check marks,
// "Save as Preset…" only while the settings match no stored preset, the managers opened with the row's place, and
// profiles applied as bands alone.
#include <gtest/gtest.h>

#include "MenuItemActionHandler.h"
#include "NSBackingMenu.h"
#include "QXElement.h"
#include "QXEnvironmentRuntime.h"
#include "QXMarkupPrinter.h"
#include "QXMenuContent.h"
#include "QXView.h"
#include "TNEffectModel.h"
#include "TNHeadphoneEQModel.h"
#include "TNHeadphoneEQServices.h"
#include "TNMenu.h"
#include "TNPresetGroup.h"
#include "TNQXEffectRowFace.h"
#include "TNQXPresetButtonMarkup.h"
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

// The menu the pop-up node at or below `node` opens while `view` is the view code runs for.
std::shared_ptr<const MenuView> openedFor(const QXMarkupNode& node, const std::shared_ptr<platform::appkit::View>& view)
{
    if (const Value* held = node.attributes.find("qxMenuContent")) {
        auto content = held->objectAs<QXMenuContent>();
        if (!content)
            return nullptr;
        QXEnvironmentRuntime::pushView(view);
        auto built = std::dynamic_pointer_cast<const MenuView>(content->builder()());
        QXEnvironmentRuntime::popView();
        return built;
    }
    for (const auto& child : node.children)
        if (auto built = openedFor(child, view))
            return built;
    return nullptr;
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
    // Each equaliser preset shows its curve, a template image of 22 × 18 points.
    for (const char* title : {"Flat", "Bright"}) {
        auto item = menu->itemWithTitle(title);
        ASSERT_TRUE(item && item->image()) << title;
        EXPECT_EQ(item->image()->size().width, 22) << title;
        EXPECT_EQ(item->image()->size().height, 18) << title;
        EXPECT_TRUE(item->image()->isTemplate()) << title;
    }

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

TEST_F(PresetMenus, EachButtonOpensItsMenuForTheEffectAroundItAndTheManagerWhereTheButtonIs)
{
    auto music = application("Music");
    auto equalizer = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
    auto headphones = TNEffectModel::makeEffect(TNEffectDescriptor(kHeadphoneEQNodeUID));
    music->setEffects({equalizer, headphones});
    auto mine = equalizer->presetGroup()->makeManualPreset(equalizer->presetSettings());
    mine->setName("Mine");
    equalizer->presetGroup()->addPresetAndSave(mine);
    const auto viewOf = [](const std::shared_ptr<TNEffectModel>& effect) {
        auto view = std::make_shared<QXView>(CGRectMake(0, 0, 100, 24));
        view->vlHelper().setModel(effect);
        return view;
    };

    for (const bool inPopover : {false, true}) {
        SCOPED_TRACE(inPopover ? "in the popover" : "in the row");
        const std::vector<QXMarkupNode> button = makePresetPopupButtonMarkup(inPopover);
        ASSERT_EQ(button.size(), 1u);
        EXPECT_FALSE(openedFor(button[0], std::make_shared<QXView>(CGRectMake(0, 0, 100, 24)))) << "no effect, no menu";
        auto built = openedFor(button[0], viewOf(equalizer));
        ASSERT_TRUE(built);
        auto menu = TNMenu::makeBackingMenu("Presets", [built] { return built; });
        rebuild(*menu);
        choose(menu, "Edit User Presets\u2026");
        EXPECT_EQ(equalizer->rowFace().presetManagerInPopover(), inPopover);
        equalizer->rowFace().dismissPresetManager();
    }

    const std::vector<QXMarkupNode> profile = makeHeadphoneEQProfileButtonMarkup();
    ASSERT_EQ(profile.size(), 1u);
    const std::string compiled = QXMarkupPrinter::dictionaryText(profile[0].compileInfo());
    for (const char* part : {"\"Profile\"", "\"presetSummary\"", "\"chevron.up.chevron.down\"", "100.0"})
        EXPECT_NE(compiled.find(part), std::string::npos) << part;
    auto built = openedFor(profile[0], viewOf(headphones));
    ASSERT_TRUE(built);
    auto menu = TNMenu::makeBackingMenu("Profile", [built] { return built; });
    EXPECT_EQ(shown(menu).front(), "Select Profile\u2026");
}
