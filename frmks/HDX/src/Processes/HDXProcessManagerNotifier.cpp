// HDXProcessManagerNotifier: one registration for the process manager's added, terminated and updated processes.
#include "HDXProcessManagerNotifier.h"

#include "platform/Dispatch/Queue.h"

#include "HDXDispatch.h"

void HDXProcessManagerNotifier::notify(const HDXProcessSet& added, const HDXProcessSet& terminated, const HDXProcessSet& updated) const
{
    auto call = [block = m_block, added, terminated, updated] {
        HDXCallBlock([&] { (*block)(added, terminated, updated); });
    };
    if (m_queue)
        m_queue->async(std::move(call));
    else
        call();
}
