// UndoManagerTests: steps made of groups, their names, undo and redo, the level limit and removal by target.
#include "platform/Undo/UndoManager.h"

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

using platform::testing::World;
using platform::undo::UndoManager;

namespace {

// A value whose every change registers its own undo, as a model's setter does.
struct Setting {
    UndoManager& manager;
    int value = 0;
    std::vector<int> undoingSeen;
    std::vector<int> redoingSeen;

    void set(int next)
    {
        undoingSeen.push_back(manager.isUndoing());
        redoingSeen.push_back(manager.isRedoing());
        const int old = value;
        value = next;
        manager.registerUndo(this, [this, old] { set(old); });
    }
};

// One step that sets the value, in a group of its own.
void stepTo(Setting& setting, int value)
{
    setting.manager.beginUndoGrouping();
    setting.set(value);
    setting.manager.endUndoGrouping();
}

} // namespace

TEST(UndoManager, AGroupIsOneStepUndoneNewestFirstAndRedone)
{
    World world;
    UndoManager manager;
    manager.setGroupsByEvent(false);
    Setting setting{manager};
    manager.beginUndoGrouping();
    setting.set(1);
    manager.beginUndoGrouping();
    setting.set(2);
    manager.endUndoGrouping();
    setting.set(3);
    manager.setActionName("Change Setting");
    manager.endUndoGrouping();
    EXPECT_EQ(manager.undoActionName(), "Change Setting");

    manager.undo();
    EXPECT_EQ(setting.value, 0);
    EXPECT_FALSE(manager.canUndo());
    EXPECT_EQ(manager.redoActionName(), "Change Setting");
    EXPECT_EQ(setting.undoingSeen, (std::vector<int>{0, 0, 0, 1, 1, 1}));

    manager.redo();
    EXPECT_EQ(setting.value, 3);
    EXPECT_EQ(setting.redoingSeen.back(), 1);
    EXPECT_FALSE(manager.isRedoing());
    EXPECT_EQ(manager.undoActionName(), "Change Setting");
    EXPECT_FALSE(manager.canRedo());
}

TEST(UndoManager, ByEventEverythingRegisteredInOnePassIsOneStep)
{
    World world;
    UndoManager manager;
    Setting setting{manager};
    setting.set(1);
    setting.set(2);
    EXPECT_EQ(manager.groupingLevel(), 1);
    world.runUntilIdle();
    EXPECT_EQ(manager.groupingLevel(), 0);
    setting.set(3);
    world.runUntilIdle();

    manager.undo();
    EXPECT_EQ(setting.value, 2);
    manager.undo();
    EXPECT_EQ(setting.value, 0);
    EXPECT_FALSE(manager.canUndo());
}

TEST(UndoManager, UndoClosesTheStepOfThisPassFirst)
{
    World world;
    UndoManager manager;
    Setting setting{manager};
    setting.set(1);
    world.runUntilIdle();
    setting.set(2);
    manager.setActionName("Second");
    EXPECT_EQ(manager.undoActionName(), "Second");
    manager.undo();
    EXPECT_EQ(setting.value, 1);
    world.runUntilIdle();
    manager.undo();
    EXPECT_EQ(setting.value, 0);
}

TEST(UndoManager, ANewChangeEmptiesRedoButAnUndoingOneDoesNot)
{
    World world;
    UndoManager manager;
    manager.setGroupsByEvent(false);
    Setting setting{manager};
    stepTo(setting, 1);
    stepTo(setting, 2);
    manager.undo();
    EXPECT_TRUE(manager.canRedo());
    stepTo(setting, 5);
    EXPECT_FALSE(manager.canRedo());
    manager.undo();
    manager.undo();
    EXPECT_EQ(setting.value, 0);
    manager.redo();
    manager.redo();
    EXPECT_EQ(setting.value, 5);
}

TEST(UndoManager, KeepsOnlyTheNewestLevels)
{
    struct Row {
        const char* name;
        size_t levels;
        int steps;
        int undoable;
    };
    const Row rows[] = {
        {"unlimited", 0, 10, 10},
        {"below the limit", 3, 2, 2},
        {"at the limit", 3, 3, 3},
        {"beyond the limit", 3, 7, 3},
        {"the models' limit", 3000, 3005, 3000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        UndoManager manager;
        manager.setGroupsByEvent(false);
        manager.setLevelsOfUndo(row.levels);
        Setting setting{manager};
        for (int i = 1; i <= row.steps; ++i)
            stepTo(setting, i);
        int undone = 0;
        while (manager.canUndo()) {
            manager.undo();
            ++undone;
        }
        EXPECT_EQ(undone, row.undoable);
        EXPECT_EQ(setting.value, row.steps - row.undoable);
    }
}

TEST(UndoManager, LoweringTheLimitDropsTheOldestSteps)
{
    World world;
    UndoManager manager;
    manager.setGroupsByEvent(false);
    Setting setting{manager};
    for (int i = 1; i <= 5; ++i)
        stepTo(setting, i);
    manager.setLevelsOfUndo(2);
    manager.undo();
    manager.undo();
    EXPECT_FALSE(manager.canUndo());
    EXPECT_EQ(setting.value, 3);
}

TEST(UndoManager, RemovingATargetDropsItsActionsAndStepsLeftEmpty)
{
    World world;
    UndoManager manager;
    manager.setGroupsByEvent(false);
    Setting kept{manager};
    Setting removed{manager};
    manager.beginUndoGrouping();
    kept.set(1);
    removed.set(1);
    manager.setActionName("Both");
    manager.endUndoGrouping();
    manager.beginUndoGrouping();
    removed.set(2);
    manager.setActionName("Removed only");
    manager.endUndoGrouping();

    manager.removeAllActionsWithTarget(&removed);
    EXPECT_EQ(manager.undoActionName(), "Both");
    manager.undo();
    EXPECT_EQ(kept.value, 0);
    EXPECT_EQ(removed.value, 2);
    EXPECT_FALSE(manager.canUndo());
}

TEST(UndoManager, EmptyGroupsAndDisabledRegistrationMakeNoStep)
{
    World world;
    UndoManager manager;
    manager.setGroupsByEvent(false);
    Setting setting{manager};
    manager.beginUndoGrouping();
    manager.setActionName("Nothing");
    manager.endUndoGrouping();
    EXPECT_FALSE(manager.canUndo());

    manager.disableUndoRegistration();
    manager.beginUndoGrouping();
    setting.set(4);
    manager.endUndoGrouping();
    manager.enableUndoRegistration();
    EXPECT_FALSE(manager.canUndo());
    EXPECT_EQ(manager.undoActionName(), "");
}

TEST(UndoManager, ADestroyedManagerIgnoresItsPendingClose)
{
    World world;
    {
        UndoManager manager;
        Setting setting{manager};
        setting.set(1);
    }
    world.runUntilIdle();
}
