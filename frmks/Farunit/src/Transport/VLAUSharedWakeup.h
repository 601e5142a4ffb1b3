// VLAUSharedWakeup: the two semaphores that wake the sides of a shared-memory channel in turn.
#pragma once

#include "platform/Foundation/Check.h"
#include "platform/Mach/MachTypes.h"
#include "platform/Mach/Semaphore.h"

#include <cstdint>
#include <memory>

// Wait results are POSIX error numbers: 0, EINTR (4) when the wait was
// interrupted, ETIMEDOUT (60, as the host numbers it) when the time-out
// passed, ECANCELED (89, likewise) for anything else, as when the semaphore
// was destroyed. Any thread; one waiter per side. Both semaphores are found
// once, when the wakeup is made: a wait or signal on the render path takes no
// lock and looks no name up.
inline constexpr int kVLAUWaitInterrupted = 4;
inline constexpr int kVLAUWaitTimedOut = 60;
inline constexpr int kVLAUWaitCancelled = 89;

// A block's answer comes from a peer on another processor sooner than a sleep
// on a semaphore and its wake-up take, so each side of the channel looks at the
// shared area briefly before it sleeps (platform/Mach/ProcessorHint.h, as the
// Mach layer's connections do): it signals its peer first (signalReceiver,
// signalSender), looks, then waits. The processor words are those of the
// shared area (VLAUSharedRenderHeader), which the peer may write anything into:
// they only decide whether to look.
class VLAUSharedWakeup {
public:
    // The sending end: makes both semaphores and answers their names; null
    // when either cannot be made ("semaphore_create() failed with code 0x%x").
    static std::unique_ptr<VLAUSharedWakeup> initSender(platform::mach::PortName* toReceiver, platform::mach::PortName* toSender);
    // The receiving end: takes over one reference of each name.
    static std::unique_ptr<VLAUSharedWakeup> initReceiver(platform::mach::PortName toReceiver, platform::mach::PortName toSender);
    // The owner destroys both semaphores; the receiving end gives up its rights.
    ~VLAUSharedWakeup();

    int signalAndWaitTicks(uint64_t ticks) noexcept RT_SAFE;
    int waitTicks(uint64_t ticks) noexcept RT_SAFE;
    int receiverWait() noexcept RT_SAFE;
    int receiverSignalAndWait() noexcept RT_SAFE;
    // One half of the calls above each, for a side that looks at the area between them: 0, or 89 when
    // the semaphore is gone.
    int signalReceiver() noexcept RT_SAFE;
    int signalSender() noexcept RT_SAFE;
    // The owner destroys both semaphores (waking every waiter with 89); the
    // receiving end signals its own wait once.
    void cancel();

    bool isOwner() const { return m_owner; }
    platform::mach::PortName toReceiver() const { return m_toReceiver; }
    platform::mach::PortName toSender() const { return m_toSender; }

private:
    VLAUSharedWakeup(platform::mach::PortName toReceiver, platform::mach::PortName toSender, bool owner)
        : m_toReceiver(toReceiver), m_toSender(toSender), m_owner(owner)
    {
    }
    // A name that is no semaphore leaves its handle empty, and waits on it answer 89.
    void findCounts();

    platform::mach::PortName m_toReceiver;
    platform::mach::PortName m_toSender;
    platform::mach::SemaphoreHandle m_toReceiverCount;
    platform::mach::SemaphoreHandle m_toSenderCount;
    const bool m_owner;
};
