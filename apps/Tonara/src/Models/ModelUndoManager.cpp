// sharedModelUndoManager: made once, never destroyed.
#include "ModelUndoManager.h"

platform::undo::UndoManager& sharedModelUndoManager()
{
    // The lambda runs once, at the first call, so the limit is set before any caller gets the
    // manager.
    static platform::undo::UndoManager* manager = [] {
        auto* made = new platform::undo::UndoManager;
        made->setLevelsOfUndo(kModelUndoLevels);
        return made;
    }();
    return *manager;
}
