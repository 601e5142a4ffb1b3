// sharedModelUndoManager: the one undo manager of the models, kept to 3,000 levels.
#pragma once

#include "platform/Undo/UndoManager.h"

inline constexpr size_t kModelUndoLevels = 3000;

// Made at first use, lives until the process ends. Main thread, as every undo manager.
platform::undo::UndoManager& sharedModelUndoManager();
