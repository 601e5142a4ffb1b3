// SourceUndoTests: a source's edits undo and redo through its bridge, under the source's own step names.
#include <gtest/gtest.h>

#include "ModelUndoBridge.h"
#include "ModelUndoManager.h"
#include "SourceTesting.h"
#include "VolumeController.h"

using namespace sourcetesting;
using namespace std::chrono_literals;

namespace {

// The undo manager is shared by the process, so the fixture empties it before and after each test:
// a step left by another test would otherwise answer the undo or the name checks here. Tests edit
// a source, let the bridge turn the edit into a step, and then go through undo() and redo() below.
class SourceUndoTest : public SourceTest {
protected:
    SourceUndoTest() { manager.removeAllActions(); }
    ~SourceUndoTest() override { manager.removeAllActions(); }

    // As the popover's undo key: what the last 200 ms changed is a step first.
    void undo()
    {
        // The flush must precede the undo. An edit still waiting to be captured is not yet a step,
        // so the undo would take back the step before it.
        ModelUndoBridge::flushPendingCapturesFor(manager);
        manager.undo();
        world.advance(1s);
    }
    void redo()
    {
        ModelUndoBridge::flushPendingCapturesFor(manager);
        manager.redo();
        world.advance(1s);
    }

    platform::undo::UndoManager& manager = sharedModelUndoManager();
};

} // namespace

TEST_F(SourceUndoTest, AVolumeAndAnAddedEffectUndoAndRedoUnderTheSourcesNames)
{
    // The bridge needs a baseline to compare edits with, so the clock runs until it has one. The
    // manager is then emptied, so that the naming and setting up leave no step under the volume's.
    auto source = listed();
    source->setName("Music");
    world.advance(200ms);
    ASSERT_TRUE(source->sourceUndoBridge()->hasBaseline());
    manager.removeAllActions();
    const double before = source->volumeController()->volume();

    source->volumeController()->setUserSetVolume(0.3);
    source->modelChanged();  // What the controller's observer sends, which the test source leaves out.
    ModelUndoBridge::flushPendingCapturesFor(manager);
    world.runUntilIdle();
    EXPECT_EQ(manager.undoActionName(), "Change Volume of \u201CMusic\u201D");
    undo();
    EXPECT_DOUBLE_EQ(source->volumeController()->volume(), before);
    EXPECT_EQ(manager.redoActionName(), "Change Volume of \u201CMusic\u201D");
    redo();
    EXPECT_DOUBLE_EQ(source->volumeController()->volume(), 0.3);

    auto added = effect(kBalanceNodeUID);
    source->setEffects({added});
    world.advance(200ms);
    // rfind with position 0 matches at the very start or not at all, so 0 means the name begins
    // with "Add ".
    ASSERT_EQ(manager.undoActionName().rfind("Add ", 0), 0u) << manager.undoActionName();
    const std::string name = manager.undoActionName();
    undo();
    EXPECT_TRUE(source->currentEffects().empty());
    EXPECT_EQ(manager.redoActionName(), name);
    redo();
    ASSERT_EQ(source->currentEffects().size(), 1u);
    EXPECT_EQ(source->currentEffects().front()->uid(), added->uid()) << "the same effect comes back";
    EXPECT_DOUBLE_EQ(source->volumeController()->volume(), 0.3) << "the volume's step is not undone with it";
}
