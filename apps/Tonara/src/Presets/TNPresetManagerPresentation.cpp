// The preset manager's presentation for one effect of a group at a time, and the end of a manager's work.
#include "TNPresetManagerPresentation.h"

#include "TNPresetGroup.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"

using platform::concurrency::Async;
using platform::foundation::UUID;

// One sheet closes before the next opens; a newer request or a dismissal
// cancels the wait, and the request's id makes a step that still runs after
// a newer request do nothing.
Async<void> presentPresetManagerLater(std::weak_ptr<TNPresetGroup> group, std::weak_ptr<TNPresetManagerOwner> effect,
    UUID request, std::function<void()> completion)
{
    try {
        co_await platform::concurrency::sleep(TNPresetGroup::kPresetManagerRepresentDelay);
    } catch (const platform::concurrency::CancellationError&) {
        co_return;
    }
    // A cancellation can arrive after the sleep has already ended without an exception, so it is
    // looked for once more before the group is touched.
    if (platform::concurrency::isCancelled())
        co_return;
    std::shared_ptr<TNPresetGroup> owner = group.lock();
    std::shared_ptr<TNPresetManagerOwner> shownFor = effect.lock();
    if (owner && shownFor)
        owner->runPresentationStep(shownFor, request, completion);
}

void TNPresetGroup::presentPresetManager(const std::shared_ptr<TNPresetManagerOwner>& effect, std::function<void()> completion)
{
    const std::shared_ptr<TNPresetManagerOwner> previous = m_presetManagerOwner.lock();
    // Read before the flag is cleared below, because it decides whether this request must wait for
    // a sheet to close.
    const bool wasPresented = sheetPresented();
    if (m_presetManagerPresentationTask) {
        m_presetManagerPresentationTask->cancel();
        m_presetManagerPresentationTask.reset();
    }
    // The new id and owner are in place before the previous effect is told. If effect A reacts to
    // the takeover by calling dismissPresetManager(A), the owner is already B, so the call returns
    // early and B's request survives.
    const UUID request = UUID::random();
    m_presetManagerPresentationID = request;
    m_presetManagerOwner = effect;
    m_sheetPresented.set(false, *this);
    const bool replaced = previous && previous != effect;
    if (replaced)
        previous->presetManagerTakenOver();
    // A request from the same effect with no sheet up, or after the earlier owner has expired,
    // skips the delay and presents at once.
    if (wasPresented || replaced) {
        // Weak pointers keep the waiting task from prolonging the life of the group or the effect;
        // if either is gone after the delay, nothing is shown and the completion is not called.
        m_presetManagerPresentationTask = platform::concurrency::runTask(presentPresetManagerLater,
            std::weak_ptr<TNPresetGroup>(std::static_pointer_cast<TNPresetGroup>(shared_from_this())),
            std::weak_ptr<TNPresetManagerOwner>(effect), request, std::move(completion));
        return;
    }
    runPresentationStep(effect, request, completion);
}

void TNPresetGroup::runPresentationStep(const std::shared_ptr<TNPresetManagerOwner>& effect, const UUID& request,
    const std::function<void()>& completion)
{
    if (m_presetManagerPresentationID != request || m_presetManagerOwner.lock() != effect)
        return;
    // Dropped before the completion runs, so a completion that makes a new request finds no
    // finished task to cancel.
    m_presetManagerPresentationTask.reset();
    m_sheetPresented.set(true, *this);
    if (completion)
        completion();
}

// Only the effect that currently owns the manager can dismiss it. A late call from one that was
// taken over changes nothing.
void TNPresetGroup::dismissPresetManager(const TNPresetManagerOwner& effect)
{
    if (m_presetManagerOwner.lock().get() != &effect)
        return;
    if (m_presetManagerPresentationTask) {
        m_presetManagerPresentationTask->cancel();
        m_presetManagerPresentationTask.reset();
    }
    // With the id cleared, a step still on its way no longer matches in runPresentationStep and
    // cannot reopen the sheet.
    m_presetManagerPresentationID.reset();
    m_presetManagerOwner.reset();
    m_sheetPresented.set(false, *this);
}
