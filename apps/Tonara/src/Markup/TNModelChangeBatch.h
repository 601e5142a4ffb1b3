// TNModelChangeBatch: the application's model-change batches: the flush hooks that note a due delivery, and the
// actions a batch had to drop told on the debug log.
#pragma once

// Main thread. A batch is the runtime's (QXModelBatch): edits made inside it
// are delivered together when it ends, after the actions it deferred
// (deferModelChangeAction). The application's batches install, once per
// process before the first one runs, its flush hooks over the runtime's two
// posts: each post made on the main thread while a batch holds delivery says
// a delivery is due. A batch whose follow-up work outlasts its sixteen passes
// drops the rest, in order, and the "Tonara" debugger is told how many
// actions went, once for that batch.
//
//     TNPerformModelChangeBatch([&] {
//         source->setVolume(0.5f);
//         (void)deferModelChangeAction([=] { list->reorder(); });
//     });

#include <cstddef>
#include <functional>

class QXModelBase;

// The application's batch: installs the hooks, then runs `body` as a batch
// (joining the running one when there is one).
void TNPerformModelChangeBatch(const std::function<void()>& body);

// Once per process; later calls do nothing. True on the call that installed.
bool installModelFlushHooks();
bool modelFlushHooksInstalled();

// The hooks: the runtime's own post first, then the note that a delivery is due.
void tn_flushPostModelChanged(QXModelBase& model, const std::function<void()>& original);
void tn_flushPostModelCommitted(QXModelBase& model, const std::function<void()>& original);

// The debug line that tells of `dropped` actions.
void TNLogDroppedModelChangeActions(size_t dropped);
