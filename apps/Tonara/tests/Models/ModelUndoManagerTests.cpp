// ModelUndoManagerTests: the models share one undo manager, kept to 3,000 levels.
#include "ModelUndoManager.h"

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

// Each step restores the value before it, so step i goes back to i - 1. With 3001 steps and room
// for 3000, the one restoring 0 drops out and undoing everything ends at 1.
TEST(SharedModelUndoManager, OneManagerOfTheModelsKeepingTheNewest3000Steps)
{
    platform::testing::World world;
    platform::undo::UndoManager& manager = sharedModelUndoManager();
    EXPECT_EQ(&manager, &sharedModelUndoManager());
    EXPECT_EQ(manager.levelsOfUndo(), 3000u);
    // With a group per event, the whole loop would count as a single step.
    manager.setGroupsByEvent(false);
    int value = 0;
    for (int i = 1; i <= 3001; ++i) {
        manager.beginUndoGrouping();
        manager.registerUndo(&value, [&value, old = value] { value = old; });
        value = i;
        manager.endUndoGrouping();
    }
    while (manager.canUndo())
        manager.undo();
    EXPECT_EQ(value, 1) << "the oldest step is gone";
    // The manager is shared by the whole process, and its steps refer to a local variable of this
    // test, so they are removed and the grouping is put back.
    manager.removeAllActions();
    manager.setGroupsByEvent(true);
}
