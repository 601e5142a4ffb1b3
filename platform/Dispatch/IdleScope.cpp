// IdleScope: leaves the activity count for the length of an outside wait.
#include "platform/Dispatch/IdleScope.h"

#include "platform/Dispatch/Scheduler.h"

namespace platform::dispatch {

IdleScope::IdleScope() : m_managed(currentThread().managed)
{
    if (m_managed)
        Scheduler::shared().markInactive();
}

IdleScope::~IdleScope()
{
    if (m_managed)
        Scheduler::shared().markActive();
}

} // namespace platform::dispatch
