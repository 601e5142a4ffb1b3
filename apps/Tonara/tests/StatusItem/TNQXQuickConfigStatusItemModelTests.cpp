// TNQXQuickConfigStatusItemModelTests: the Vedid Uvazods item's model over a models list of the test's own: its menu
// items and spoken value by the group's configs (other presets skipped), the spin token following the models' load
// counter (twice for the same config) and not the group's commits, a choice loading its config and returning to rest
// at once so that the same choice loads again, an unknown choice loading nothing; and the item's own menu.
#include "TNQXQuickConfigStatusItemModel.h"

#include <gtest/gtest.h>

#include "../Menus/QuickConfigMenuTesting.h"
#include "MenuItemActionHandler.h"
#include "QXGestures.h"
#include "TNPreset.h"
#include "TNQuickConfigMenu.h"

using namespace quick_config_testing;

namespace {

class QuickConfigStatusItem : public QuickConfigMenuTest {
protected:
    void SetUp() override
    {
        QuickConfigMenuTest::SetUp();
        TNQXQuickConfigStatusItemModel::setLoader([this](const std::shared_ptr<TNQuickConfig>& config) { loaded.push_back(config->name()); });
    }
    void TearDown() override
    {
        model.reset();
        TNQXQuickConfigStatusItemModel::setLoader(nullptr);
        TNQuickConfigLoadMenuItems::setGroupForTesting(nullptr);
        QuickConfigMenuTest::TearDown();
    }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> texts;
        for (const auto& item : model->menuItems())
            texts.push_back(item->title() + " " + (item->representedObject().string() ? *item->representedObject().string() : "?"));
        return texts;
    }

    std::shared_ptr<TNQXQuickConfigStatusItemModel> model;
    std::vector<std::string> loaded;
};

} // namespace

TEST_F(QuickConfigStatusItem, ItsItemsAndSpokenValueListTheConfigsOnly)
{
    model = TNQXQuickConfigStatusItemModel::create();
    EXPECT_TRUE(model->menuItems().empty());
    EXPECT_EQ(model->accessibilityValue(), "");
    EXPECT_EQ(model->title(), "Vedid Uvazods");

    auto evening = add("Evening");
    auto work = add("Work");
    model->sync();
    EXPECT_EQ(titles(), (std::vector<std::string> {"Evening " + evening->uuid(), "Work " + work->uuid()}));
    EXPECT_EQ(model->accessibilityValue(), "Evening, Work");

    // A group that also holds a plain preset: it is neither listed nor spoken.
    auto mixed = TNPresetGroup::make();
    mixed->addPresetAndSave(TNPreset::make<TNPreset>("Bright", {}));
    mixed->addPresetAndSave(evening);
    TNQuickConfigLoadMenuItems::setGroupForTesting(mixed);
    model->sync();
    EXPECT_EQ(titles(), (std::vector<std::string> {"Evening " + evening->uuid()}));
    EXPECT_EQ(model->accessibilityValue(), "Evening");
}

TEST_F(QuickConfigStatusItem, TheSpinFollowsTheLoadsNotTheCommits)
{
    auto evening = add("Evening");
    model = TNQXQuickConfigStatusItemModel::create();
    ASSERT_TRUE(models->applyQuickConfig(evening, {}));
    ASSERT_TRUE(models->applyQuickConfig(evening, {}));
    world.runUntilIdle();
    EXPECT_EQ(model->loadSpinToken(), 2) << "the same config loaded twice spins twice";
    EXPECT_EQ(model->observedConfigLoadedFlag(), models->configLoadedFlag());

    evening->setName("Late Evening");
    TNPresetGroupList::quickConfigs()->commitModel();
    world.runUntilIdle();
    EXPECT_EQ(titles(), (std::vector<std::string> {"Late Evening " + evening->uuid()}));
    EXPECT_EQ(model->loadSpinToken(), 2);
}

TEST_F(QuickConfigStatusItem, AChoiceLoadsItsConfigAndReturnsToRest)
{
    auto evening = add("Evening");
    model = TNQXQuickConfigStatusItemModel::create();
    model->setMenuPresented(true);
    model->setQuickConfigChoice(evening->uuid());
    EXPECT_EQ(model->quickConfigChoice(), "");
    EXPECT_FALSE(model->menuPresented());
    model->setQuickConfigChoice(evening->uuid());
    model->setQuickConfigChoice("no-such-config");
    model->setQuickConfigChoice("");
    EXPECT_EQ(loaded, (std::vector<std::string> {"Evening", "Evening"}));
}

TEST_F(QuickConfigStatusItem, ItsMenuLoadsTheChosenConfig)
{
    add("Evening");
    add("Work");
    auto menu = built([] { return QuickConfigStatusItemMenu().view(); });
    EXPECT_EQ(rows(*menu), (std::vector<std::string> {"Vedid Uvazods  off", "Evening", "Work"}));
    auto work = menu->itemWithTitle("Work");
    ASSERT_TRUE(work);
    ASSERT_TRUE(MenuItemActionHandler::shared()->performActionFor(*work, false));
    world.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(loaded, std::vector<std::string> {"Work"});
}
