// TNModelChangeBatch: the hooks, installed once, and the drop told.
#include "TNModelChangeBatch.h"

#include <string>

#include "platform/Dispatch/Thread.h"

#include "MWDebugCenter.h"
#include "QXModelBase.h"
#include "QXModelBatch.h"
#include "TNAudioDebugLog.h"

namespace {

bool& installed()
{
    static bool flag = false;
    return flag;
}

void noteDeliveryDue()
{
    // The thread is tested first, so a post made off the main thread never reads the batch's
    // state; a post outside a batch notes nothing.
    if (platform::dispatch::isMainThread() && QXModelBatch::isHeld())
        QXModelBatch::markDeliveryPending();
}

} // namespace

void tn_flushPostModelChanged(QXModelBase& /*model*/, const std::function<void()>& original)
{
    // The hook stands around the runtime's post, which happens only through this call.
    original();
    noteDeliveryDue();
}

void tn_flushPostModelCommitted(QXModelBase& /*model*/, const std::function<void()>& original)
{
    original();
    noteDeliveryDue();
}

void TNLogDroppedModelChangeActions(size_t dropped)
{
    if (dropped == 0 || !TNAudioDebugLogIsActive())
        return;
    // One action reads "dropped 1 deferred action left after", three read "dropped 3 deferred
    // actions left after".
    MWLogDebuggerMessage(TNAudioDebuggerName, "Model change batch dropped " + std::to_string(dropped)
            + " deferred action" + (dropped == 1 ? "" : "s") + " left after "
            + std::to_string(QXModelBatch::kMaxPasses) + " passes\n");
}

bool installModelFlushHooks()
{
    // Main thread only, so a plain flag is enough.
    if (installed())
        return false;
    // Raised before the hooks go in; a second installation could wrap each post twice.
    installed() = true;
    (void)QXModelBase::installPostHook(QXModelBase::Post::Changed, tn_flushPostModelChanged);
    (void)QXModelBase::installPostHook(QXModelBase::Post::Committed, tn_flushPostModelCommitted);
    (void)QXModelBatch::installDropReporter(TNLogDroppedModelChangeActions);
    return true;
}

bool modelFlushHooksInstalled()
{
    return installed();
}

void TNPerformModelChangeBatch(const std::function<void()>& body)
{
    // Comes before the batch so that posts made by the very first body already pass through the
    // hooks. Later batches only test the flag.
    installModelFlushHooks();
    QXModelBatch::perform(body);
}
