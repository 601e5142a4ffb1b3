// VLAUSharedWakeup: Mach semaphores and the results the shared channel reads from them.
#include "VLAUSharedWakeup.h"

#include "VLAUDebugLog.h"
#include "VLAUTransportTime.h"

#include "platform/Foundation/Format.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/Semaphore.h"

#include <chrono>

namespace mach = platform::mach;

namespace {

// Wakes the two ends of a channel through a pair of semaphores, one per direction: the sender
// waits on m_toSender and signals m_toReceiver, and the receiving end does the reverse. A factory
// makes or takes the two names and then looks up a handle for each; waits and signals go through
// the handles, while teardown goes through the names. Kernel statuses are folded into the header's
// error numbers. Teardown differs by m_owner, which only initSender sets.
int waitResult(mach::KernReturn status) noexcept
{
    switch (status) {
    case mach::KERN_SUCCESS:
        return 0;
    case mach::KERN_ABORTED:
        return kVLAUWaitInterrupted;
    case mach::KERN_OPERATION_TIMED_OUT:
        return kVLAUWaitTimedOut;
    default:
        return kVLAUWaitCancelled;
    }
}

mach::Timeout timeoutOf(uint64_t ticks) noexcept
{
    const VLAUMachTimespec time = VLAUTimespecFromTicks(ticks);
    return std::chrono::seconds(time.seconds) + std::chrono::nanoseconds(time.nanoseconds);
}

} // namespace

std::unique_ptr<VLAUSharedWakeup> VLAUSharedWakeup::initSender(mach::PortName* toReceiver, mach::PortName* toSender)
{
    std::unique_ptr<VLAUSharedWakeup> wakeup(new VLAUSharedWakeup(mach::MACH_PORT_NULL, mach::MACH_PORT_NULL, true));
    // Both semaphores or none: the caller's two names are written only after the loop has made
    // both.
    for (mach::PortName* name : {&wakeup->m_toReceiver, &wakeup->m_toSender}) {
        if (mach::KernReturn status = mach::semaphoreCreate(name, mach::SYNC_POLICY_FIFO, 0); status != mach::KERN_SUCCESS) {
            *name = mach::MACH_PORT_NULL;
            VLAUDebugLog(platform::foundation::format("semaphore_create() failed with code 0x%x", status));
            // Destroys the first semaphore if the second failed. The failed name is already null,
            // so it is skipped, and the destructor's own cancel() then finds nothing left.
            wakeup->cancel();
            return nullptr;
        }
    }
    // Has to follow creation, since the handles are looked up by name.
    wakeup->findCounts();
    *toReceiver = wakeup->m_toReceiver;
    *toSender = wakeup->m_toSender;
    return wakeup;
}

std::unique_ptr<VLAUSharedWakeup> VLAUSharedWakeup::initReceiver(mach::PortName toReceiver, mach::PortName toSender)
{
    std::unique_ptr<VLAUSharedWakeup> wakeup(new VLAUSharedWakeup(toReceiver, toSender, false));
    wakeup->findCounts();
    return wakeup;
}

void VLAUSharedWakeup::findCounts()
{
    (void)mach::SemaphoreHandle::find(m_toReceiver, &m_toReceiverCount);
    (void)mach::SemaphoreHandle::find(m_toSender, &m_toSenderCount);
}

VLAUSharedWakeup::~VLAUSharedWakeup()
{
    if (m_owner) {
        cancel();
        return;
    }
    for (mach::PortName name : {m_toReceiver, m_toSender})
        if (mach::isValidName(name))
            (void)mach::deallocate(name);
}

int VLAUSharedWakeup::signalAndWaitTicks(uint64_t ticks) noexcept RT_SAFE
{
    // The handle called on is the one waited for; the argument is the one signalled.
    return waitResult(m_toSenderCount.waitSignal(m_toReceiverCount, timeoutOf(ticks)));
}

int VLAUSharedWakeup::waitTicks(uint64_t ticks) noexcept RT_SAFE
{
    return waitResult(m_toSenderCount.wait(timeoutOf(ticks)));
}

int VLAUSharedWakeup::receiverWait() noexcept RT_SAFE
{
    return waitResult(m_toReceiverCount.wait());
}

int VLAUSharedWakeup::receiverSignalAndWait() noexcept RT_SAFE
{
    return waitResult(m_toReceiverCount.waitSignal(m_toSenderCount));
}

int VLAUSharedWakeup::signalReceiver() noexcept RT_SAFE
{
    return waitResult(m_toReceiverCount.signal());
}

int VLAUSharedWakeup::signalSender() noexcept RT_SAFE
{
    return waitResult(m_toSenderCount.signal());
}

void VLAUSharedWakeup::cancel()
{
    if (!m_owner) {
        // A waiter woken this way gets 0, as from an ordinary signal. The names stay set because
        // the destructor still has to release them.
        if (mach::isValidName(m_toReceiver))
            (void)mach::semaphoreSignal(m_toReceiver);
        return;
    }
    // Clearing the names makes a second cancel(), such as the destructor's, do nothing.
    for (mach::PortName* name : {&m_toReceiver, &m_toSender}) {
        if (mach::isValidName(*name))
            (void)mach::semaphoreDestroy(*name);
        *name = mach::MACH_PORT_NULL;
    }
}
