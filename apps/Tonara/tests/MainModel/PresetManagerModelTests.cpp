// PresetManagerModelTests: the manager's sync (name order, commits, selection), renames to unique names, the
// confirmed deletion and the selection after it, the Delete and undo keys, finishing, and the store after a commit.
#include "TNQXPresetManagerModel.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MainModelTesting.h"
#include "MWErrorWindow.h"
#include "MWVoiceOver.h"
#include "ModelUndoBridge.h"
#include "ModelsList.h"
#include "QXModelObserver.h"
#include "QXSelection.h"
#include "TNHotkey.h"
#include "TNPresetGroup.h"
#include "TNQXPresetManagerRowModel.h"
#include "TNQXSymbolBrowserModel.h"
#include "TNQXListView.h"
#include "TNQXTextField.h"
#include "TNQuickConfig.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Sound.h"
#include "platform/AppKit/TextView.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/SystemLog.h"

using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::Window;

namespace {

// Tests a preset manager built over a real preset group, with a commit counter observing that
// group and a store callback whose answer a test can change. The fixture's manage() builds group,
// observer and manager in that order, and the manager's first sync has run by the time it returns,
// so tests start from a sorted and selected state. Tests then act through the manager or through a
// preset's row and read the result back from the group's names and selection. Confirmations,
// key-driven deletes, undo and focus moves are queued, so their effects are checked after run()
// drains the event loop.
class Commits : public QXModelObserver {
public:
    void modelDidCommit(QXModelBase&) override { ++count; }
    int count = 0;
};

// Holds the group, the commit counter and the store callback's state for one test. The counters
// keep adding up when a test calls manage() more than once, so such tests compare with a value
// taken just before the step under test.
class PresetManagerModelTest : public mainmodeltesting::MainModelTest {
protected:
    PresetManagerModelTest()
    {
        ModelsList::registerStorableClass();
        // Answer 0 presses the first alert button, which is the delete button. A test that wants
        // Cancel sets 1 before the alert runs.
        Application::shared().setAlertResponse(0);
    }
    ~PresetManagerModelTest() override
    {
        // The group keeps a reference to a member of this fixture and may outlive it through a
        // manager, so the observer is taken off first. The group stays null in a test that makes
        // none.
        if (group)
            group->removeObserver(commits);
        // The VoiceOver flag is shared by the process. Without this reset, a test that turns it on
        // would change the focus behaviour of the tests after it.
        MWSetVoiceOverActive(false);
    }

    // Makes a new group from the names in the given order and returns a manager over it. The
    // callback reads storeAnswer when it is called, so a test can make storing fail after the
    // manager exists.
    std::shared_ptr<TNQXPresetManagerModel> manage(const std::vector<std::string>& names, bool sortsByName = true)
    {
        group = TNPresetGroup::make();
        TNPresetList presets;
        for (const std::string& name : names)
            presets.push_back(TNPreset::make(name, {}));
        group->replacePresets(presets);
        // Attached after the presets are filled in and before the manager is made, so the count
        // covers the commit of the manager's first sync and leaves out the setup.
        group->addCommitObserver(commits);
        return TNQXPresetManagerModel::make(group, "Equalizer Presets", true, sortsByName, [this] {
            ++stores;
            return storeAnswer;
        });
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto& preset : group->presets())
            result.push_back(preset->name());
        return result;
    }

    // Walks the presets and asks the selection about each UID, so the result is in group order. A
    // selected UID that belongs to no preset doesn't show up here and has to be checked on the
    // selection itself.
    std::vector<std::string> selectedNames() const
    {
        std::vector<std::string> result;
        for (const auto& preset : group->presets())
            if (group->selection()->isSelectedUID(preset->uid()))
                result.push_back(preset->name());
        return result;
    }

    // Gives null when no preset has the name, which the deletion test relies on.
    std::shared_ptr<TNPreset> named(const std::string& name) const { return group->presetNamed(name, nullptr); }

    // Builds a key-down event. The same text goes into both character fields, and it stays empty
    // for keys that the tests tell apart by key code.
    static Event key(uint16_t code, platform::appkit::EventModifierFlags flags = 0, std::string characters = {})
    {
        Event event;
        event.type = platform::appkit::EventType::KeyDown;
        event.keyCode = code;
        event.modifierFlags = flags;
        event.characters = characters;
        event.charactersIgnoringModifiers = characters;
        return event;
    }

    // Runs queued work until none is left, including work queued by other queued work, such as a
    // key press that leads to a confirmation and then to a deletion.
    void run() { system.world.runUntilIdle(); }

    std::shared_ptr<TNPresetGroup> group;
    Commits commits;
    int stores = 0;
    // The default value means success; a test assigns an error to make the next store fail.
    platform::Result<void> storeAnswer;
};

} // namespace

TEST_F(PresetManagerModelTest, TheFirstSyncSortsInFileBrowserOrderAndCommitsOnceASecondCommitsNothing)
{
    // The two numbered names tell file browser order from byte order: bytes would put "c 10"
    // before "c 9" because '1' is less than '9', while here 9 comes before 10.
    auto manager = manage({"b", "A", "c 10", "c 9"});
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "b", "c 9", "c 10"}));
    EXPECT_EQ(commits.count, 1);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"A"})) << "nothing selected: the first is";
    // Order and selection are already right, so this sync has nothing to change and must not
    // commit.
    manager->sync();
    EXPECT_EQ(commits.count, 1);
    EXPECT_EQ(stores, 1) << "an effect's group is stored at once after its commit";
    for (const auto& preset : group->presets()) {
        // A fatal check, because the next line dereferences the row.
        ASSERT_TRUE(preset->cachedPresetManagerFace());
        EXPECT_EQ(preset->cachedPresetManagerFace()->manager(), manager) << "every row follows this manager";
    }
}

TEST_F(PresetManagerModelTest, AHandOrderAndTheVedidUvazodsKeepTheirOrder)
{
    group = TNPresetGroup::make();
    group->replacePresets({TNPreset::make("b", {}), TNPreset::make("A", {})});
    // Set before the manager is made, since making it syncs at once. The flag wins over the
    // sortsByName argument, which is true here.
    group->setHasManuallySorted(true);
    auto byHand = TNQXPresetManagerModel::make(group, "Presets", true, true, [] { return platform::Result<void>(); });
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "A"}));
    group->presets()[1]->cachedPresetManagerFace()->setName("a2");
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "a2"})) << "a rename does not re-sort a hand order";

    // Here the order is kept by the argument alone. The group above had no observer attached, so
    // the commit count below speaks for this group only.
    auto configs = manage({"Work", "Gaming"}, false);
    EXPECT_EQ(names(), (std::vector<std::string>{"Work", "Gaming"}));
    EXPECT_EQ(commits.count, 0);
}

TEST_F(PresetManagerModelTest, SyncDropsSelectedPresetsThatLeftAndKeepsTheEditedOneSelected)
{
    auto manager = manage({"A", "B", "C"});
    auto b = named("B");
    // One selected UID has no preset and the other is B. Getting B back, and not A, shows that the
    // first preset is chosen only when no valid selection remains.
    group->selection()->selectOnlyUID("GONE");
    group->selection()->addExtensionUID(b->uid());
    manager->sync();
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"B"}));
    EXPECT_FALSE(group->selection()->isSelectedUID("GONE"));

    // A name being edited takes over the selection: C replaces B, and its row is also the one to
    // be revealed.
    named("C")->setEditingName(true);
    manager->sync();
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"C"}));
    EXPECT_EQ(group->selection()->revealUID(), named("C")->uid());
}

TEST_F(PresetManagerModelTest, RenamesGiveUniqueFileSafeNamesAndReSort)
{
    struct Case {
        const char* typed;
        const char* kept;
    };
    // The group already holds "Bright" and "Bright 3", so typing "Bright" takes the lowest free
    // number, 2. A slash becomes a hyphen and a leading dot is dropped. When nothing usable is
    // left, as with "" or "..", the default name is used.
    const Case cases[] = {
        {"", "Untitled Preset"},
        {"Bright", "Bright 2"},
        {"Rock/Pop", "Rock-Pop"},
        {"..", "Untitled Preset"},
        {".Hidden", "Hidden"},
    };
    for (const Case& c : cases) {
        auto manager = manage({"Bright", "Bright 3", "Zed"});
        auto zed = named("Zed")->cachedPresetManagerFace();
        zed->setName(c.typed);
        EXPECT_EQ(zed->name(), c.kept) << c.typed;
        // Sorts a copy and compares it with the group. The lists hold pointers, so equality means
        // the same objects in the same order.
        TNPresetList sorted = group->presets();
        TNPresetGroup::sortByName(sorted);
        EXPECT_EQ(sorted, group->presets()) << "the group stays in name order: " << c.typed;
    }
    auto manager = manage({"A", "B"});
    // The counter already holds the commits from the loop and from this manage(), so only the
    // difference matters.
    const int before = commits.count;
    named("A")->cachedPresetManagerFace()->setName("A");
    EXPECT_EQ(commits.count, before) << "the same name changes nothing";
}

TEST_F(PresetManagerModelTest, TheDeleteMessageNamesOnePresetOrTheSelectedOnesOfTheGroupsKind)
{
    auto presets = manage({"Warm", "Cold"});
    EXPECT_EQ(presets->deleteMessage({named("Warm")}), "Are you sure you want to delete the preset \u201CWarm\u201D?");
    EXPECT_EQ(presets->deleteMessage(group->presets()), "Are you sure you want to delete the selected presets?");
    EXPECT_EQ(presets->deleteButtonTitle(), "Delete Preset");

    group = TNPresetGroup::make();
    // The preset type, set before the manager is made, is what turns "preset" into "config" in the
    // message, the button title and the row texts.
    group->setPresetType(TNQuickConfig::kStorableClassName);
    auto work = TNQuickConfig::create();
    work->setName("Work");
    auto home = TNQuickConfig::create();
    home->setName("Home");
    group->replacePresets({work, home});
    int configStores = 0;
    auto configs = TNQXPresetManagerModel::make(group, TNQXPresetManagerModel::kQuickConfigsTitle, true, false, [&] {
        ++configStores;
        return platform::Result<void>();
    });
    // An explicit commit, so that a store would have happened by now if this manager did store its
    // group. For an effect's group, the same kind of commit calls the callback.
    group->commitModel();
    EXPECT_EQ(configStores, 0) << "the Vedid Uvazods are not stored by the manager";
    EXPECT_EQ(configs->deleteMessage({work}), "Are you sure you want to delete the config \u201CWork\u201D?");
    EXPECT_EQ(configs->deleteMessage(group->presets()), "Are you sure you want to delete the selected configs?");
    EXPECT_EQ(configs->deleteButtonTitle(), "Delete Config");
    EXPECT_EQ(work->cachedPresetManagerFace()->modelTypeName(), "config");
    EXPECT_EQ(work->cachedPresetManagerFace()->shortcutAXValue(), "None");
    // Recording takes precedence over the "None" shown for an empty shortcut, and it is switched
    // off again before the test ends.
    work->shortcut()->setIsRecording(true);
    EXPECT_EQ(work->cachedPresetManagerFace()->shortcutAXValue(), "Recording");
    work->shortcut()->setIsRecording(false);
}

TEST_F(PresetManagerModelTest, OnlyTheFirstButtonDeletesOneConfirmationAtATimeAndTheSameObjectGoes)
{
    auto manager = manage({"A", "B", "C"});
    auto b = named("B");
    const size_t alertsBefore = Application::shared().alerts().size();
    // Index 1 is Cancel in the button list checked below.
    Application::shared().setAlertResponse(1);
    manager->requestDelete(*b->cachedPresetManagerFace());
    EXPECT_TRUE(manager->isConfirmingDelete());
    // The first confirmation is still waiting for run(), so this request is dropped and not queued
    // behind it. The message checked below therefore names B alone.
    manager->requestDelete(group->presets());
    run();
    EXPECT_FALSE(manager->isConfirmingDelete());
    auto alerts = Application::shared().alerts();
    ASSERT_EQ(alerts.size(), alertsBefore + 1) << "one confirmation at a time";
    EXPECT_EQ(alerts.back().messageText, "Are you sure you want to delete the preset \u201CB\u201D?");
    EXPECT_EQ(alerts.back().buttons, (std::vector<std::string>{"Delete Preset", "Cancel"}));
    EXPECT_EQ(alerts.back().destructiveButtons, (std::vector<size_t>{0}));
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C"})) << "Cancel deletes nothing";

    Application::shared().setAlertResponse(0);
    // C is the only preset in the request and is locked, so no deletable preset remains and no
    // confirmation starts.
    named("C")->setLocked(true);
    manager->requestDelete({named("C")});
    EXPECT_FALSE(manager->isConfirmingDelete()) << "only locked presets: nothing is asked";
    // The pointer b was taken before the cancelled request. The confirmed deletion removes that
    // very object, and A and C stay.
    manager->requestDelete({b});
    run();
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(group->presetNamed("B", nullptr), nullptr);
}

TEST_F(PresetManagerModelTest, AfterADeletionTheFollowingPresetOrTheNewLastIsSelected)
{
    struct Case {
        const char* name;
        std::vector<std::string> deleted;
        std::vector<std::string> left;
        std::vector<std::string> selected;
    };
    // With 2 and 3 gone, 4 follows the block and is selected. With 4 and 5 gone nothing follows,
    // so the new last preset, 3, is selected. An emptied group has no selection. The first sync
    // had selected 1, so neither 4 nor 3 can be left over from before.
    const Case cases[] = {
        {"a block in the middle", {"2", "3"}, {"1", "4", "5"}, {"4"}},
        {"the end", {"4", "5"}, {"1", "2", "3"}, {"3"}},
        {"everything", {"1", "2", "3", "4", "5"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = manage({"1", "2", "3", "4", "5"});
        TNPresetList doomed;
        for (const std::string& name : c.deleted)
            doomed.push_back(named(name));
        const int before = commits.count;
        // Goes past the confirmation and takes effect at once, so the results are checked without
        // run().
        manager->deletePresets(doomed);
        EXPECT_EQ(commits.count, before + 1) << "one commit";
        EXPECT_EQ(names(), c.left);
        EXPECT_EQ(selectedNames(), c.selected);
    }
}

TEST_F(PresetManagerModelTest, VoiceOversFocusMovesToTheListOnlyWhileItRuns)
{
    auto manager = manage({"1", "2", "3"});
    auto window = Window::create(CGRectMake(0, 0, 420, 350));
    auto list = std::make_shared<TNQXListView>(CGRectMake(0, 0, 420, 300));
    window->contentView()->addSubview(list);
    window->makeKeyAndOrderFront();
    // Posted notifications are recorded in a shared list, so it is emptied before anything is
    // counted.
    platform::appkit::AccessibilityNotifications::reset();
    // With VoiceOver off, both kinds of deletion are tried: one that leaves a following preset and
    // one that empties the list. Neither may move the focus.
    manager->deletePresets({named("1")});
    manager->deletePresets({named("2"), named("3")});
    run();
    EXPECT_TRUE(platform::appkit::AccessibilityNotifications::posted().empty());
    EXPECT_NE(window->firstResponder(), list);

    manager = manage({"1"});
    // Turned on after the new manager is made, so the deletion below is the step that moves the
    // focus.
    MWSetVoiceOverActive(true);
    manager->deletePresets({named("1")});
    EXPECT_TRUE(platform::appkit::AccessibilityNotifications::posted().empty()) << "on a later turn";
    run();
    EXPECT_EQ(window->firstResponder(), list) << "an emptied list takes the keyboard";
    auto posted = platform::appkit::AccessibilityNotifications::posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, platform::appkit::kAccessibilityLayoutChangedNotification);
    EXPECT_EQ(posted[0].element.windowElement(), window);
}

TEST_F(PresetManagerModelTest, TheDeleteKeyWaitsForTheListToHaveTheKeyboardAndASelection)
{
    auto manager = manage({"A", "B"});
    auto window = Window::create(CGRectMake(0, 0, 420, 350));
    using platform::appkit::kVK_Delete;
    using platform::appkit::kVK_ForwardDelete;
    // The first sync selected A, so these refusals come from the key or its modifiers and not from
    // an empty selection. Shift and Option rule Delete out, while Command is accepted further
    // down.
    EXPECT_FALSE(manager->handleDeleteKey(key(platform::appkit::kVK_Return), *window));
    EXPECT_FALSE(manager->handleDeleteKey(key(kVK_Delete, platform::appkit::kEventModifierFlagShift), *window));
    EXPECT_FALSE(manager->handleDeleteKey(key(kVK_Delete, platform::appkit::kEventModifierFlagOption), *window));

    auto text = std::make_shared<TNQXTextField>(CGRectMake(0, 0, 100, 20));
    window->contentView()->addSubview(text);
    ASSERT_TRUE(window->makeFirstResponder(text));
    EXPECT_FALSE(manager->handleDeleteKey(key(kVK_Delete), *window)) << "a name being edited keeps Delete";
    // Takes the keyboard away from the field, so that the next refusal can only be due to the
    // cleared selection.
    window->makeFirstResponder(nullptr);

    group->selection()->clear();
    EXPECT_FALSE(manager->handleDeleteKey(key(kVK_Delete), *window)) << "nothing selected";
    group->selection()->selectOnlyUID(named("B")->uid());
    const size_t alertsBefore = Application::shared().alerts().size();
    EXPECT_TRUE(manager->handleDeleteKey(key(kVK_ForwardDelete, platform::appkit::kEventModifierFlagCommand), *window));
    EXPECT_EQ(names().size(), 2u) << "queued, not run while the key is handled";
    // Drains the queued request and its alert, which the fixture answers with the delete button. B
    // was the selected preset, so A is left.
    run();
    EXPECT_EQ(Application::shared().alerts().size(), alertsBefore + 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
}

TEST_F(PresetManagerModelTest, CommandZUndoesTheGroupsLastChangeAndBeepsWithNothingToUndo)
{
    auto manager = manage({"A", "B"});
    auto window = Window::create(CGRectMake(0, 0, 420, 350));
    const platform::appkit::EventModifierFlags command = platform::appkit::kEventModifierFlagCommand;
    // The key code is 6 in all of these events, so the refusal of "x" shows that the typed
    // character decides, and not the key's position.
    EXPECT_FALSE(manager->handleUndoKey(key(6, command, "x"), *window));
    EXPECT_FALSE(manager->handleUndoKey(key(6, 0, "z"), *window));
    EXPECT_FALSE(manager->handleUndoKey(key(6, command | platform::appkit::kEventModifierFlagOption, "z"), *window));
    auto text = std::make_shared<TNQXTextField>(CGRectMake(0, 0, 100, 20));
    window->contentView()->addSubview(text);
    ASSERT_TRUE(window->makeFirstResponder(text));
    EXPECT_FALSE(manager->handleUndoKey(key(6, command, "z"), *window)) << "the text field's own undo";
    window->makeFirstResponder(nullptr);

    const size_t beeps = platform::appkit::Sound::beepCount();
    // The key is taken even though there is nothing to redo, and the beep comes at once, without
    // run().
    EXPECT_TRUE(manager->handleUndoKey(key(6, command | platform::appkit::kEventModifierFlagShift, "Z"), *window));
    EXPECT_EQ(platform::appkit::Sound::beepCount(), beeps + 1) << "nothing to redo";
}

TEST_F(PresetManagerModelTest, CommandZUndoesARenameAndShiftCommandZRedoesItEachOnTheNextTurn)
{
    auto manager = manage({"A", "B"});
    auto window = Window::create(CGRectMake(0, 0, 420, 350));
    // Undo starts from the presets the group holds, as it does for a group the application loads.
    resetUndoBaseline(*group);
    // The new name sorts after B, so the rename also changes the order. Undo then has to bring
    // back both the name and the place.
    presetManagerFace(named("A"))->setName("C");
    // Drains anything the rename queued, so that the later run() shows the effect of the undo
    // alone.
    run();
    ASSERT_EQ(names(), (std::vector<std::string>{"B", "C"}));
    const size_t beeps = platform::appkit::Sound::beepCount();
    EXPECT_TRUE(manager->handleUndoKey(key(6, platform::appkit::kEventModifierFlagCommand, "z"), *window));
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "C"})) << "queued, not run inside the key press";
    run();
    EXPECT_EQ(platform::appkit::Sound::beepCount(), beeps) << "there was something to undo";
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"})) << "the old name back, in name order";
    EXPECT_TRUE(manager->handleUndoKey(
        key(6, platform::appkit::kEventModifierFlagCommand | platform::appkit::kEventModifierFlagShift, "Z"), *window));
    run();
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "C"})) << "redone";
}

TEST_F(PresetManagerModelTest, TheDeleteTriggerFallsBackAndFinishingRunsOnce)
{
    auto manager = manage({"A", "B"});
    named("B")->setEditingName(true);
    // Cancel keeps both presets, so B can still be looked up after the confirmation.
    Application::shared().setAlertResponse(1);
    // The trigger works as a one-shot: setting it starts a delete request for the selection, here
    // A, and it reads false again straight away.
    manager->setDeleteSelectedTrigger(true);
    EXPECT_FALSE(manager->deleteSelectedTrigger());
    EXPECT_TRUE(manager->isConfirmingDelete());
    run();
    int dismissed = 0;
    manager->onDismiss = [&] { ++dismissed; };
    // Finishing ends the name edit and calls onDismiss. The dismiss() after it finds the manager
    // already finished and must not call it again.
    manager->finish();
    manager->dismiss();
    EXPECT_TRUE(manager->didFinish());
    EXPECT_FALSE(named("B")->editingName());
    EXPECT_EQ(dismissed, 1);
}

TEST_F(PresetManagerModelTest, AFailedStoreAfterACommitIsLoggedAndShownAndTheChangeKept)
{
    auto manager = manage({"A", "B"});
    // Set after manage(), so the store that follows the first sync still succeeds and the error
    // belongs to the rename.
    storeAnswer = platform::Result<void>(platform::Error{"Tonara", 5, "the disk is full"});
    std::vector<std::string> logged;
    platform::foundation::setSystemLogCapture([&](const std::string& line) { logged.push_back(line); });
    const size_t errorsBefore = MWErrorWindow::shared()->tokens().size();
    named("B")->cachedPresetManagerFace()->setName("0 First");
    group->commitModel();
    // Removed before the fatal checks, because a failing one returns early and would leave a
    // capture that refers to a destroyed local vector.
    platform::foundation::setSystemLogCapture(nullptr);
    ASSERT_EQ(MWErrorWindow::shared()->tokens().size(), errorsBefore + 1);
    EXPECT_EQ(MWErrorWindow::shared()->tokens().back()->error().message, "the disk is full");
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.back().find(group->uid()), std::string::npos) << "the log names the group";
    EXPECT_EQ(names().front(), "0 First") << "the change stays in memory";
}

TEST_F(PresetManagerModelTest, ARowIsKeptInItsPresetAndItsIconPickerFollowsThePreset)
{
    auto manager = manage({"A"});
    auto preset = named("A");
    auto row = presetManagerFace(preset);
    // Asking twice gives the same row, so state such as an open picker survives between calls.
    EXPECT_EQ(row, presetManagerFace(preset));
    EXPECT_EQ(row->preset(), preset);
    ASSERT_TRUE(row->iconImage()) << "the default icon";
    EXPECT_TRUE(row->iconImage()->isTemplate());
    row->setSymbolPickerPresented(true);
    EXPECT_TRUE(row->symbolBrowser()->presented());
    // The choice goes through the browser to the preset's icon name and closes the picker on the
    // row. The browser's own selection then follows the preset.
    row->symbolBrowser()->choose(std::string("star.fill"));
    EXPECT_EQ(preset->iconName(), "star.fill");
    EXPECT_FALSE(row->symbolPickerPresented()) << "a choice closes the picker";
    EXPECT_EQ(row->symbolBrowser()->selectedIcon(), "star.fill");
    // An unknown symbol name is accepted by the preset, but the row then has no image, so code
    // that draws it must cope with null.
    preset->setIconName(std::string("no.such.symbol.anywhere"));
    EXPECT_FALSE(row->iconImage());
    // The empty text differs from "None", which a config without keys gives.
    EXPECT_EQ(row->shortcutAXValue(), "") << "an effect preset has no shortcut";
}
