// The markup's shared actions: each finds the model of its class that encloses the acting view (its own, or one above
// it) and acts on it; without one it does nothing.
#include <functional>

#include <gtest/gtest.h>

#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "QXElement.h"
#include "QXView.h"
#include "SourceRowFaces.h"
#include "TNBalanceOrPanEffectModel.h"
#include "TNEffectModel.h"
#include "TNHeadphoneEQModel.h"
#include "TNHotkey.h"
#include "TNOutputGroup.h"
#include "TNQXDevicesWindowModel.h"
#include "TNQXOutputGroupMenuHeaderModel.h"
#include "TNQXPopoverActions.h"
#include "apps/Tonara/tests/MainModel/MainModelTesting.h"
#include "platform/Defaults/StandardDefaults.h"

using namespace mainmodeltesting;

namespace {

// Calls the popover's actions directly with a view and checks what changed in the models. Most
// cases put a button inside a row view that holds the model, call the action with the button, let
// the loop run until idle and then look at the model or its owner. The remaining cases use a view
// without a model, for actions that go to a shared command table or to the selection of the shared
// devices window model. Those shared objects outlive a test, so the tests put back what they
// change in them.
class PopoverActions : public MainModelTest {
protected:
    // The advanced options flag is kept in the standard defaults. Without this removal, a test
    // that switched it on would leave it on for the next, and the test that expects it off could
    // fail depending on the order of the tests.
    ~PopoverActions() override
    {
        (void)platform::defaults::standardUserDefaults()->removeObject(TNQXSourceRowFace::kOptionsAdvancedExpandedKey);
    }

    // A button inside a row view showing `model`: the action finds the row's model through the button's superview.
    std::shared_ptr<QXView> buttonIn(const std::shared_ptr<QXModelBase>& model)
    {
        // The model is set on the row and not on the button, so an action that looked at the
        // acting view alone would not find it.
        auto row = std::make_shared<QXView>(CGRectMake(0, 0, 300, 44));
        row->vlHelper().setModel(model);
        auto button = std::make_shared<QXView>(CGRectMake(0, 0, 20, 20));
        row->addSubview(button);
        // The caller gets just the button, so the fixture holds the row. Otherwise the row could
        // go away on return, and the button would have no superview left to find the model
        // through.
        rows.push_back(row);
        return button;
    }

    // A headphone EQ of an application whose browser shows a catalogue of one headphone.
    std::shared_ptr<TNHeadphoneEQModel> openHeadphoneBrowser()
    {
        auto music = application("Music");
        auto headphones = std::dynamic_pointer_cast<TNHeadphoneEQModel>(TNEffectModel::makeEffect(TNEffectDescriptor(kHeadphoneEQNodeUID)));
        music->setEffects({headphones});
        // The reader is set before the browser opens, so opening reads this small catalogue. It
        // calls its completion at once, within the same call.
        headphones->browserModel()->setCatalogueReader([](HPEQCatalogueCompletion done) {
            using platform::foundation::Dictionary, platform::foundation::Value;
            // The nesting is three levels deep, Lab, then Set, then Cans, and the innermost
            // dictionary holds the profile's url. The profile case walks down the same three
            // levels to reach its row.
            done(Value(Dictionary {{"Lab", Value(Dictionary {{"Set", Value(Dictionary {{"Cans", Value(Dictionary {{"url", "Lab/Set/Cans.json"}})}})}})}}));
        });
        headphones->openProfileBrowser();
        return headphones;
    }

    std::vector<std::shared_ptr<QXView>> rows;
};

} // namespace

TEST_F(PopoverActions, EachActionReachesTheModelThatEnclosesTheView)
{
    struct Row {
        const char* label;
        // This makes the action and does not run it: the loop calls row.action() to get the action
        // and then calls that with the view.
        std::function<QXMarkupViewAction()> action;
        // Makes the model the view shows and answers the check to run after the action.
        std::function<std::pair<std::shared_ptr<QXModelBase>, std::function<void()>>()> setUp;
    };
    // The set-ups are stored as functions and run one at a time in the loop, so building the table
    // creates no models and a row's state is made just before its own action.
    const Row rows[] = {
        {"remove effect", &TNQXPopoverActions::removeEffect, [this] {
             auto music = application("Music");
             auto equalizer = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
             music->setEffects({equalizer});
             // The model shown is the effect, while the check looks at the application that owned
             // it. The capture by value keeps the application alive until then.
             return std::pair<std::shared_ptr<QXModelBase>, std::function<void()>>(equalizer, [music] {
                 EXPECT_TRUE(music->currentEffects().empty());
             });
         }},
        {"record shortcut", &TNQXPopoverActions::recordShortcut, [] {
             auto hotkey = std::make_shared<TNHotkey>();
             return std::pair<std::shared_ptr<QXModelBase>, std::function<void()>>(hotkey, [hotkey] { EXPECT_TRUE(hotkey->isRecording()); });
         }},
        {"advanced options", &TNQXPopoverActions::toggleAdvancedOptions, [this] {
             auto music = application("Music");
             // The model only has to be found. The flag checked belongs to the row face as a
             // whole, not to this application, and the check relies on it being off before the
             // action.
             return std::pair<std::shared_ptr<QXModelBase>, std::function<void()>>(music, [] {
                 EXPECT_TRUE(TNQXSourceRowFace::optionsAdvancedExpanded());
             });
         }},
        {"balance or pan mode", &TNQXPopoverActions::resetBalanceOrPanMode, [] {
             auto balance = TNEffectModel::makeEffect(TNEffectDescriptor(kBalanceNodeUID));
             auto typed = std::dynamic_pointer_cast<TNBalanceOrTNPanEffectModel>(balance);
             EXPECT_TRUE(typed);
             // Switching to pan first gives the action something to undo: the descriptor goes from
             // the balance uid to the pan uid here and must be back at balance afterwards.
             typed->setMode(TNBalanceOrTNPanEffectModel::BalanceOrPan::pan);
             EXPECT_EQ(balance->descriptor()->uid(), kPanNodeUID);
             return std::pair<std::shared_ptr<QXModelBase>, std::function<void()>>(balance, [balance] {
                 EXPECT_EQ(balance->descriptor()->uid(), kBalanceNodeUID) << "its first mode";
             });
         }},
        {"cancel headphone browser", &TNQXPopoverActions::cancelHeadphoneBrowser, [this] {
             auto headphones = openHeadphoneBrowser();
             // The row shows the browser's model, but the check asks the effect, so the cancelling
             // has to get from the browser back to the effect that opened it.
             return std::pair<std::shared_ptr<QXModelBase>, std::function<void()>>(headphones->browserModel(), [headphones] {
                 EXPECT_FALSE(headphones->profileBrowserPresented());
             });
         }},
        {"choose headphone profile", &TNQXPopoverActions::chooseHeadphoneProfile, [this] {
             auto headphones = openHeadphoneBrowser();
             // One step per catalogue level: Lab, Set, Cans. A row must exist at each level, so
             // the browser has to be filled by the time openHeadphoneBrowser returns.
             auto row = headphones->browserModel()->source()->providerRows().at(0)->childRows().at(0)->childRows().at(0);
             return std::pair<std::shared_ptr<QXModelBase>, std::function<void()>>(row, [headphones, row] { EXPECT_TRUE(row->isSelected()); });
         }},
        {"preferred device order", &TNQXPopoverActions::showPreferredDeviceOrder, [] {
             auto window = TNQXDevicesWindowModel::shared();
             // This model is shared, so a sheet left open earlier could make the check pass
             // without the action. The check closes the sheet again for the same reason.
             window->setPriorityDeviceSheetPresented(false);
             return std::pair<std::shared_ptr<QXModelBase>, std::function<void()>>(window, [window] {
                 EXPECT_TRUE(window->priorityDeviceSheetPresented());
                 window->setPriorityDeviceSheetPresented(false);
             });
         }},
        {"output group in menu", &TNQXPopoverActions::toggleOutputGroupInMenu, [] {
             auto group = TNOutputGroup::make(HDXDeviceManager::sharedDeviceManager()->defaultOutputDevice());
             auto header = TNQXOutputGroupMenuHeaderModel::create();
             header->configure(group, nullptr, nullptr);
             return std::pair<std::shared_ptr<QXModelBase>, std::function<void()>>(header, [group] {
                 EXPECT_TRUE(group->expandedInMenu());
             });
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto [model, check] = row.setUp();
        row.action()(buttonIn(model));
        // An action may leave part of its work to the loop, so the check waits until the loop is
        // idle.
        system.world.runUntilIdle();
        check();
    }
}

TEST_F(PopoverActions, AnActionWithoutItsModelAroundDoesNothing)
{
    auto music = application("Music");
    auto equalizer = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
    music->setEffects({equalizer});
    // The actions left out, such as resetBalance and checkForUpdate, do not depend on an enclosing
    // model and have tests of their own.
    const auto actions = {TNQXPopoverActions::removeEffect(), TNQXPopoverActions::recordShortcut(), TNQXPopoverActions::toggleAdvancedOptions(),
        TNQXPopoverActions::resetBalanceOrPanMode(), TNQXPopoverActions::deletePresetRow(), TNQXPopoverActions::finishPresetManager(),
        TNQXPopoverActions::commitNewQuickConfig(), TNQXPopoverActions::cancelHeadphoneBrowser(), TNQXPopoverActions::chooseHeadphoneProfile(), TNQXPopoverActions::openNotification(),
        TNQXPopoverActions::dismissNotification(), TNQXPopoverActions::showPreferredDeviceOrder(), TNQXPopoverActions::forgetPriorityDevice(),
        TNQXPopoverActions::chooseIcon(), TNQXPopoverActions::toggleOutputGroupInMenu()};
    // The row does hold a model, but of a class that none of these actions looks for. This covers
    // the case of a wrong model on the way up, not just of no model.
    auto unrelated = buttonIn(std::make_shared<QXModelObject>());
    for (const QXMarkupViewAction& action : actions)
        action(unrelated);
    EXPECT_EQ(music->currentEffects().size(), 1u);
    EXPECT_FALSE(TNQXSourceRowFace::optionsAdvancedExpanded());
}

TEST_F(PopoverActions, TheApplicationsCommandsAreAskedOfTheControllerWithTheSystemOutput)
{
    std::vector<std::string> asked;
    // The lambdas refer to the local list by reference while the table outlives this test, so the
    // table must be emptied again before the test ends.
    TNQXPopoverActions::applicationCommands() = {
        .checkForUpdate = [&] { asked.push_back("check"); },
        .showDevicesWindowFocusing = [&](const std::shared_ptr<HDXDevice>& device) {
            // A missing device is written as "devices none" and a device without a UID as "devices
            // ?". The expected text below is built the same way, so the test holds with or without
            // a default output.
            asked.push_back("devices " + (device ? device->deviceUID().value_or("?") : std::string("none")));
        },
    };
    auto anywhere = std::make_shared<QXView>(CGRectMake(0, 0, 20, 20));
    TNQXPopoverActions::checkForUpdate()(anywhere);
    TNQXPopoverActions::showCurrentOutputDevice()(anywhere);
    const std::shared_ptr<HDXDevice> output = HDXDeviceManager::sharedDeviceManager()->defaultOutputDevice();
    EXPECT_EQ(asked, (std::vector<std::string>{"check", "devices " + (output ? output->deviceUID().value_or("?") : std::string("none"))}));

    // With the table emptied, both actions must still return normally, and the list stays at its
    // two entries.
    TNQXPopoverActions::applicationCommands() = {};
    TNQXPopoverActions::checkForUpdate()(anywhere);
    TNQXPopoverActions::showCurrentOutputDevice()(anywhere);
    EXPECT_EQ(asked.size(), 2u) << "nothing is asked before the controller fills them in";
}

TEST_F(PopoverActions, ResettingTheBalanceCentresTheAudioDevicesWindowsOutputButNotWhereItsBalanceIsDisabled)
{
    // Devices without a balance control of their own keep the application's.
    installDeviceSwizzles();
    auto window = TNQXDevicesWindowModel::shared();
    window->sync();
    const std::shared_ptr<HDXDevice> output = HDXDeviceManager::sharedDeviceManager()->defaultOutputDevice();
    const std::shared_ptr<HDXDevice> input = HDXDeviceManager::sharedDeviceManager()->defaultInputDevice();
    ASSERT_TRUE(output && input);
    auto anywhere = std::make_shared<QXView>(CGRectMake(0, 0, 20, 20));

    window->setSelectedDeviceID(output->reference().string());
    // The balance is moved off centre first, since a reset from 0.0 to 0.0 would show nothing.
    ASSERT_TRUE(output->setBalance(0.5));
    // get answers a pointer, null if the value is no bool, so this has to pass before the next
    // line reads through it.
    ASSERT_FALSE(window->valueForKey("selectedBalanceDisabled").get<bool>() == nullptr);
    EXPECT_FALSE(*window->valueForKey("selectedBalanceDisabled").get<bool>());
    // The view plays no part in choosing the device; the selection in the shared window model
    // does.
    TNQXPopoverActions::resetBalance()(anywhere);
    system.world.runUntilIdle();
    EXPECT_DOUBLE_EQ(output->balance(), 0.0) << "the selected output is centred";

    // An input has no balance control: the action leaves every device alone.
    ASSERT_TRUE(output->setBalance(0.5));
    window->setSelectedDeviceID(input->reference().string());
    EXPECT_TRUE(*window->valueForKey("selectedBalanceDisabled").get<bool>());
    TNQXPopoverActions::resetBalance()(anywhere);
    system.world.runUntilIdle();
    // The output was set to 0.5 again after the first reset, so an action that fell back to the
    // default output would show here as 0.0.
    EXPECT_DOUBLE_EQ(output->balance(), 0.5);
    // The selection lives in the shared model, so it is cleared for the tests that follow.
    window->setSelectedDeviceID({});
}
