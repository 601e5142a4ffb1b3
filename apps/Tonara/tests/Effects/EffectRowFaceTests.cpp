// The row face of an effect: keys it hands to the effect, the row's editor button over pinned, shown, Command held
// and a failed node, and the preset manager's flags closing with the editor.
#include "EffectsTesting.h"

#include "ModifierFlagMonitor.h"
#include "QXMarkupPopoverController.h"
#include "QXModelObserver.h"
#include "TNQXEffectRowFace.h"
#include "TNQXMarkupPopoverWindow.h"

using namespace effectstesting;
using platform::observation::AnyValue;

namespace {

// Drives an effect's row face from the tests and checks what reaches the popover editor and the
// preset manager. A test makes an equaliser in a source and a window, writes the face's flags
// through setters or by key, and then reads the flags, the popover controller and the counters
// back. Changes to the flags are checked at once, while drawing attention to a pinned editor is
// left to a later turn, so the world has to be run until idle first. The held modifiers and the
// error presenter are shared by all faces and are reset after each test.
class Changes : public QXModelObserver {
public:
    void modelDidChange(QXModelBase&) override { ++count; }
    int count = 0;
};

class EffectRowFace : public EffectTest {
protected:
    void TearDown() override
    {
        // The monitor is shared by the whole process, so a mask left set would make the next
        // test's press look like a Command press.
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        // A presenter set by a test may refer to locals of its body, which are gone by now. It is
        // removed before the base class closes windows and runs the remaining work.
        TNQXEffectRowFace::setNodeErrorPresenter(nullptr);
        EffectTest::TearDown();
    }

    // An equaliser of a source, its row in a window, its editor shown (pinned when asked).
    std::shared_ptr<TNEffectModel> editorShown(bool shown, bool pinned)
    {
        auto eq = effect(kEqualizer10NodeUID);
        hosts.push_back(hostWith({eq}));
        // The fixture keeps the anchor's window until TearDown, so the returned anchor can be
        // dropped here.
        anchorFor(eq);
        if (shown) {
            // Presented comes before pinned, so the editor opens attached to its anchor and is
            // pinned afterwards.
            eq->rowFace().setPopoverPresented(true);
            eq->rowFace().setPopoverPinned(pinned);
        }
        return eq;
    }

    int looks(TNEffectModel& eq)
    {
        // An editor that was never loaded or has no popover counts as 0. Callers compare
        // differences, because opening may already have added to the count.
        QXMarkupPopoverController* controller = eq.loadedPopoverController();
        return controller && controller->popover() ? controller->popover()->lookAtMeCount() : 0;
    }

    // Keeps each source alive to the end of the test, also when a table loop makes one per row.
    std::vector<std::shared_ptr<TestHost>> hosts;
};

} // namespace

TEST_F(EffectRowFace, KeysItDoesNotHaveAreItsModelsAndWithoutAModelNone)
{
    // A model with one key of its own, read and written.
    class Levelled : public QXModelTree {
    public:
        Levelled()
        {
            // The setter reports whether the value held a double, and a value of another type
            // leaves level as it was. The face is expected to pass this result on to its own
            // caller.
            registerKey("level", [this] { return AnyValue(level); }, [this](const AnyValue& value) {
                const double* set = value.get<double>();
                if (set)
                    level = *set;
                return set != nullptr;
            });
        }
        double level = 0.25;
    };
    auto model = std::make_shared<Levelled>();
    TNQXEffectRowFace face(model);
    ASSERT_TRUE(face.valueForKey("level").get<double>());
    EXPECT_EQ(*face.valueForKey("level").get<double>(), 0.25);
    EXPECT_TRUE(face.setValueForKey(AnyValue(0.5), "level"));
    EXPECT_EQ(model->level, 0.5);
    EXPECT_FALSE(face.valueForKey("missing").isPresent());
    EXPECT_TRUE(face.setValueForKey(AnyValue(true), "editingName"));
    EXPECT_TRUE(face.editingName()) << "the face's own keys stay its own";
    EXPECT_FALSE(face.effect()) << "a model that is no effect";

    // This was the test's only owning pointer. The two checks below hold only if the face does not
    // keep its model alive.
    model.reset();
    EXPECT_FALSE(face.valueForKey("level").isPresent()) << "the model has gone";
    EXPECT_FALSE(face.setValueForKey(AnyValue(0.75), "level"));

    TNQXEffectRowFace loose;
    loose.setRowEditorToggle(true);
    EXPECT_TRUE(loose.popoverPresented()) << "a face without an effect keeps its flags and skips the editor";

    auto eq = effect(kEqualizer10NodeUID);
    // The effect is handed out as an owning pointer under the face's own key, and it must be the
    // same object, not an equal one.
    const AnyValue own = eq->rowFace().valueForKey("effect");
    ASSERT_TRUE(own.get<std::shared_ptr<TNEffectModel>>());
    EXPECT_EQ(*own.get<std::shared_ptr<TNEffectModel>>(), eq);
}

TEST_F(EffectRowFace, TheEditorButtonOpensClosesOrLooksAtAPinnedEditor)
{
    struct Row {
        const char* label;
        bool shown;
        bool pinned;
        bool command;
        bool pressTo;        // the value the button writes
        bool shownAfter;
        int looksAfterTurn;
        int changes;         // notices of the face from the press
    };
    // Taking the pinned row without Command: the button writes false, the editor stays shown, one
    // notice goes out and the look count rises by 1 after the turn. A refused press still sends
    // its notice; only writing the value already held sends none.
    const Row rows[] = {
        {"closed: opens", false, false, false, true, true, 0, 1},
        {"shown, attached: closes", true, false, false, false, false, 0, 1},
        {"shown, pinned: stays and is looked at", true, true, false, false, true, 1, 1},
        {"closed, Command: stays closed", false, false, true, true, false, 0, 1},
        {"shown, attached, Command: stays", true, false, true, false, true, 0, 1},
        {"shown, pinned, Command: stays and is looked at", true, true, true, false, true, 1, 1},
        {"the value it has: nothing", true, false, false, true, true, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto eq = editorShown(row.shown, row.pinned);
        // Lets work queued by opening the editor finish, so that the count taken next is a true
        // baseline.
        world.runUntilIdle();
        const int looksBefore = looks(*eq);
        Changes changes;
        // Observed only from here on, so the changes made while setting up the row are not
        // counted.
        eq->rowFace().addChangeObserver(changes);
        ModifierFlagMonitor::shared().modifiersPressed.set(row.command ? ModifierFlagMonitor::kCommandKeyMask : 0);
        EXPECT_TRUE(eq->rowFace().setValueForKey(AnyValue(row.pressTo), "rowEditorToggle"));
        // Command is released before the turn runs, so the outcome must depend on the modifiers at
        // the moment of the write.
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        EXPECT_EQ(changes.count, row.changes);
        EXPECT_EQ(eq->rowFace().popoverPresented(), row.shownAfter);
        EXPECT_EQ(eq->rowFace().rowEditorToggle(), row.shownAfter);
        // A row that stays closed may never have loaded its controller, so the controller is
        // compared only where there is one.
        if (eq->loadedPopoverController()) {
            EXPECT_EQ(eq->loadedPopoverController()->isShown(), row.shownAfter);
        }
        EXPECT_EQ(looks(*eq) - looksBefore, 0) << "attention is drawn on the next turn";
        world.runUntilIdle();
        EXPECT_EQ(looks(*eq) - looksBefore, row.looksAfterTurn);
        // The observer is a local of this pass while the effect lives on in its source, so it has
        // to be taken off first. The checks above are EXPECTs, which do not leave the loop early.
        eq->rowFace().removeObserver(changes);
    }
}

TEST_F(EffectRowFace, PressesInOneTurnLookOnceAndNotAtAnEditorClosedMeanwhile)
{
    auto eq = editorShown(true, true);
    world.runUntilIdle();
    const int before = looks(*eq);
    // The pinned editor refuses the first false and stays shown, so the second false is a real
    // press too. Both fall in one turn and add 1 to the count, not 2.
    eq->rowFace().setRowEditorToggle(false);
    eq->rowFace().setRowEditorToggle(false);
    world.runUntilIdle();
    EXPECT_EQ(looks(*eq), before + 1);

    // This press asks for a look, but the editor is unpinned and closed before the turn comes. The
    // count has to stay at before + 1, which also needs the popover to exist still, since looks
    // gives 0 without one.
    eq->rowFace().setRowEditorToggle(false);
    eq->rowFace().setPopoverPinned(false);
    eq->rowFace().setPopoverPresented(false);
    world.runUntilIdle();
    EXPECT_EQ(looks(*eq), before + 1) << "the editor closed before the turn";
}

TEST_F(EffectRowFace, AFailedNodeBringsItsErrorForwardAndTheEditorStillOpens)
{
    std::vector<std::string> presented;
    TNQXEffectRowFace::setNodeErrorPresenter(
        [&](const std::shared_ptr<MWErrorToken>& token) { presented.push_back(token ? token->error().message : "none"); });
    auto failed = editorShown(false, false);
    // The node fails before the press, because the error is brought forward by the press and not
    // by the failure itself.
    failed->nodeErroredWithError(platform::Error{"test", 1, "the node failed"});
    failed->rowFace().setRowEditorToggle(true);
    EXPECT_EQ(presented, std::vector<std::string>{"the node failed"});
    EXPECT_TRUE(failed->rowFace().popoverPresented());

    // The same presenter is still installed, so a second entry would show up here.
    auto fine = editorShown(false, false);
    fine->rowFace().setRowEditorToggle(true);
    EXPECT_EQ(presented.size(), 1u) << "a working node opens only its editor";
}

TEST_F(EffectRowFace, ClosingTheEditorEndsAPresetManagerInsideItButNotOneInTheRow)
{
    struct Row {
        const char* label;
        bool inPopover;
        bool presented;     // else pending
        bool managerAfter;
        bool pendingAfter;
    };
    const Row rows[] = {
        {"shown in the editor: dismissed", true, true, false, false},
        {"on its way into the editor: called off", true, false, false, false},
        {"shown in the row: stays", false, true, true, false},
        {"on its way into the row: stays pending", false, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto eq = editorShown(true, false);
        TNQXEffectRowFace& face = eq->rowFace();
        // The place is set before either flag, since it decides whether closing the editor
        // concerns the manager.
        face.setPresetManagerInPopover(row.inPopover);
        int finishes = 0;
        // There is no model to show, but the closing callback is still expected, and it is what
        // counts the finishes.
        eq->setPresetManagerModel(nullptr, [&] { ++finishes; });
        if (row.presented)
            face.setPresetManagerPresented(true);
        else
            face.setPresetManagerPresentationPending(true);
        face.setPopoverPresented(false);
        EXPECT_EQ(face.presetManagerPresented(), row.managerAfter);
        EXPECT_EQ(face.presetManagerPresentationPending(), row.pendingAfter);
        EXPECT_EQ(finishes, row.managerAfter || row.pendingAfter ? 0 : 1) << "the manager's model is finished once";
        // For the two editor rows the manager has already finished, so neither call may add to the
        // count. For the two row cases the first call takes it from 0 to 1 and the second leaves
        // it there.
        face.dismissPresetManager();
        face.dismissPresetManager();
        EXPECT_FALSE(face.presetManagerPresented());
        EXPECT_FALSE(face.presetManagerPresentationPending());
        EXPECT_EQ(finishes, 1);
    }
}

TEST_F(EffectRowFace, ThePresetManagerClosesOnlyThroughTheFlagOfWhereItShows)
{
    struct Row {
        const char* label;
        bool inPopover;
        const char* key;
        bool write;
        bool presentedAfter;
    };
    const Row rows[] = {
        {"row flag false, shown in the row: closes", false, "presetManagerPresentedInRow", false, false},
        {"row flag false, shown in the editor: stays", true, "presetManagerPresentedInRow", false, true},
        {"editor flag false, shown in the editor: closes", true, "presetManagerPresentedInPopover", false, false},
        {"editor flag false, shown in the row: stays", false, "presetManagerPresentedInPopover", false, true},
        {"true: nothing", false, "presetManagerPresentedInRow", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // No source or window is needed, as only the face's flags are tested and the editor is
        // never opened.
        auto eq = effect(kEqualizer10NodeUID);
        TNQXEffectRowFace& face = eq->rowFace();
        face.setPresetManagerInPopover(row.inPopover);
        face.setPresetManagerPresented(true);
        // The two flags split one presented state by place, so exactly one of them is true while
        // the manager shows.
        EXPECT_EQ(face.presetManagerPresentedInRow(), !row.inPopover);
        EXPECT_EQ(face.presetManagerPresentedInPopover(), row.inPopover);
        // The write is accepted even where it changes nothing, so the result alone does not tell
        // whether the manager closed.
        EXPECT_TRUE(face.setValueForKey(AnyValue(row.write), row.key));
        EXPECT_EQ(face.presetManagerPresented(), row.presentedAfter);
    }
}
