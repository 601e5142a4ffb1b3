// The undo observation of a source: the bridge that records its edits as undo steps.
#pragma once

#include "ModelUndoBridge.h"
#include "platform/Combine/AnyCancellable.h"

class TNModelSource;

// A source's bridge is the models' own; sources refresh single keys of its
// baseline ("effects", "volume", "mute", "position") after loading them, so
// that a load is no undoable step.
using SourceUndoBridge = ModelUndoBridge;

// Gives the source its bridge once and hears its changes and commits; the source keeps the answer.
platform::combine::AnyCancellable installUndoObservation(TNModelSource& source);
