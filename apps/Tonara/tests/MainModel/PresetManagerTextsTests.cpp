// PresetManagerTextsTests: the manager's texts T1 to T8 for a preset and a Vedid Uvazod, a row that lost its
// manager, the key handlers it installs in its window, and the start of a shortcut recording.
#include "TNQXPresetManagerTexts.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MainModelTesting.h"
#include "ModelsList.h"
#include "QXMarkupPrinter.h"
#include "TNQXPresetManagerMarkup.h"
#include "TNHotkey.h"
#include "TNPresetGroup.h"
#include "TNQXPresetManagerModel.h"
#include "TNQXPresetManagerRowModel.h"
#include "TNQXWindow.h"
#include "TNQuickConfig.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"

namespace {

// Checks the words, key handlers and markup that surround the preset manager. The text functions
// take a row and choose the wording from its manager's kind of preset, so the tests keep managers
// alive or release them on purpose to see what the texts and handlers then do. The markup is
// printed as text and searched for the parts that differ between the two kinds of manager.
class PresetManagerTextsTest : public mainmodeltesting::MainModelTest {
protected:
    PresetManagerTextsTest() { ModelsList::registerStorableClass(); }

    // Sorting is off and storing succeeds, so presets stay in the order given. The caller must
    // hold the result, because a row doesn't keep its manager alive.
    std::shared_ptr<TNQXPresetManagerModel> manage(std::shared_ptr<TNPresetGroup> over)
    {
        return TNQXPresetManagerModel::make(std::move(over), "Manager", true, false, [] { return platform::Result<void>(); });
    }
};

} // namespace

TEST_F(PresetManagerTextsTest, TheTextsOfAPresetAndOfAVedidUvazod)
{
    auto presets = TNPresetGroup::make();
    auto warm = TNPreset::make("Warm", {});
    presets->replacePresets({warm});
    auto presetManager = manage(presets);
    auto configs = TNPresetGroup::make();
    // The type is set before the manager is made; the rows and the empty text take their "config"
    // wording from it.
    configs->setPresetType(TNQuickConfig::kStorableClassName);
    auto work = TNQuickConfig::create();
    work->setName("Work");
    configs->replacePresets({work});
    auto configManager = manage(configs);

    // Pairs one text function with the result expected for each kind, so that both wordings are
    // checked by the same loop.
    struct Row {
        const char* text;
        std::string (*make)(const TNQXPresetManagerRowModel&);
        std::string preset;
        std::string config;
    };
    // Most pairs differ only in the noun or the name. T6 also mentions the shortcut for a config,
    // since a preset's row has none to change.
    const Row rows[] = {
        {"T1", presetManagerIconTitle, "\u201CWarm\u201D icon", "\u201CWork\u201D icon"},
        {"T2", presetManagerIconToolTip, "Select an icon for this preset", "Select an icon for this config"},
        {"T3", presetManagerNameFieldTitle, "Preset name", "Config name"},
        {"T4", presetManagerDeleteTitle, "Delete \u201CWarm\u201D", "Delete \u201CWork\u201D"},
        {"T5", presetManagerShortcutTitle, "\u201CWarm\u201D keyboard shortcut", "\u201CWork\u201D keyboard shortcut"},
        {"T6", presetManagerRowHelp, "Interact to rename \u201CWarm\u201D or change its icon",
            "Interact to rename \u201CWork\u201D or change its icon or shortcut"},
        {"T7", presetManagerShortcutHelp, "VO\u2014Space Bar to record a shortcut for \u201CWarm\u201D",
            "VO\u2014Space Bar to record a shortcut for \u201CWork\u201D"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.make(*presetManagerFace(warm)), row.preset) << row.text;
        EXPECT_EQ(row.make(*presetManagerFace(work)), row.config) << row.text;
    }
    // Static, so it needs the shortcut alone and no manager. While it records, the shortcut help
    // changes from how to start to how to finish or cancel.
    TNQXPresetManagerModel::beginShortcutRecording(*work->shortcut());
    EXPECT_TRUE(work->shortcut()->isRecording());
    EXPECT_EQ(presetManagerShortcutHelp(*presetManagerFace(work)), "Type the new shortcut, or press Escape to cancel");
    work->shortcut()->setIsRecording(false);

    EXPECT_EQ(presetManagerEmptyText(*presetManager), "No Presets");
    EXPECT_EQ(presetManagerEmptyText(*configManager), "No Configs");

    // Releases the manager of the preset group alone. Its row falls back to the "preset" wording
    // and must not touch the manager that is gone, while the config row still has its own.
    presetManager.reset();
    EXPECT_EQ(presetManagerIconToolTip(*presetManagerFace(warm)), "Select an icon for this preset") << "a lost manager";
    EXPECT_EQ(presetManagerNameFieldTitle(*presetManagerFace(work)), "Config name") << "still synced by its own manager";
}

TEST_F(PresetManagerTextsTest, TheKeyHandlersReachTheManagerWhileItLives)
{
    auto group = TNPresetGroup::make();
    // Making the manager selects the first preset, A, which is why the Delete key below has
    // something to act on.
    group->replacePresets({TNPreset::make("A", {}), TNPreset::make("B", {})});
    auto manager = manage(group);
    auto window = platform::appkit::Window::create<TNQXWindow>(CGRectMake(0, 0, 420, 350));
    auto plain = platform::appkit::Window::create(CGRectMake(0, 0, 100, 100));
    // An ordinary window is tried first: the call has to return normally there. The handlers
    // checked next belong to the TNQXWindow.
    installPresetManagerKeyHandlers(manager, *plain->contentView());
    installPresetManagerKeyHandlers(manager, *window->contentView());
    ASSERT_TRUE(window->appKeyDownHandler && window->appKeyEquivalentHandler);

    platform::appkit::Event del;
    del.type = platform::appkit::EventType::KeyDown;
    del.keyCode = platform::appkit::kVK_Delete;
    // Answers the confirmation with Cancel, so the key press leaves both presets in place.
    platform::appkit::Application::shared().setAlertResponse(1);
    EXPECT_TRUE(window->appKeyEquivalentHandler(del, *window)) << "a selection: Delete is the manager's";
    // Lets the queued confirmation finish while the manager is still alive, so that nothing
    // pending is left when it is released.
    system.world.runUntilIdle();
    // Drops the test's own reference. The handlers stay installed in the window, so they must not
    // own the manager and have to return false once it is gone.
    manager.reset();
    EXPECT_FALSE(window->appKeyDownHandler(del, *window)) << "a gone manager leaves the keys to the window";
    EXPECT_FALSE(window->appKeyEquivalentHandler(del, *window));
}

TEST_F(PresetManagerTextsTest, TheTreeHasTheShortcutCellAndTheMenuBarSwitchOnlyForVedidUvazods)
{
    // Prints the tree for one pair of switches: the first adds the shortcut cell, the second the
    // menu bar toggle.
    auto printed = [](bool shortcuts, bool toggle) { return QXMarkupPrinter::nodeText(presetManagerMarkup(shortcuts, toggle)); };
    const std::string configs = printed(true, true);
    const std::string presets = printed(false, false);
    EXPECT_NE(configs.find("Show Vedid Uvazods in Menu Bar"), std::string::npos);
    EXPECT_EQ(presets.find("Show Vedid Uvazods in Menu Bar"), std::string::npos);
    EXPECT_NE(configs.find("shortcutAXValue"), std::string::npos);
    // The quotes are part of the search, so that "shortcutAXValue" or a longer word can't match in
    // place of the model's own name.
    EXPECT_NE(configs.find("\"shortcut\""), std::string::npos) << "the cell's face model";
    EXPECT_EQ(presets.find("\"shortcut\""), std::string::npos);
    // These parts belong to both trees, whatever the switches say: the closing help, the row list,
    // the delete trigger and the icon picker's text.
    for (const std::string& tree : {configs, presets}) {
        EXPECT_NE(tree.find("Closes the manager"), std::string::npos);
        EXPECT_NE(tree.find("rows.subModels"), std::string::npos);
        EXPECT_NE(tree.find("deleteSelectedTrigger"), std::string::npos);
        EXPECT_NE(tree.find("Icons"), std::string::npos);
    }
}
