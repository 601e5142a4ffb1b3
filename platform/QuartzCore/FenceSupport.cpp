// platform::quartz::FenceSupport: fence ports made per commit, and joins reported at the next commit.
#include "platform/QuartzCore/FenceSupport.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Mach/Mach.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/QuartzCore/Transaction.h"

#include <atomic>
#include <memory>

namespace platform::quartz {

namespace {

std::atomic<bool> s_available = true;
std::atomic<uint64_t> s_reported = 0;

void offerSendRightClass(bool offered)
{
    using runtime::ClassRegistry;
    if (offered)
        ClassRegistry::registerClass(std::make_shared<runtime::RuntimeClass>(FenceSupport::kSendRightClassName));
    else
        ClassRegistry::unregisterClass(FenceSupport::kSendRightClassName);
}

// Registered once, on first use of fence support or before `main`, whichever
// comes first: code that decides once whether fences can cross processes may
// run while static objects are still being made, and asks `available()`
// before it looks the class up.
bool sendRightClassOffered()
{
    static const bool offered = [] {
        offerSendRightClass(true);
        return true;
    }();
    return offered;
}

const bool s_offeredBeforeMain = sendRightClassOffered();

// The maker's receive right, let go with the last block that holds it: the
// timer's, when it fires or is dropped unrun.
struct KeptFence {
    explicit KeptFence(mach::PortName port) : port(port) { }
    KeptFence(const KeptFence&) = delete;
    KeptFence& operator=(const KeptFence&) = delete;
    ~KeptFence() { (void)mach::modRefs(port, mach::Right::Receive, -1); }
    const mach::PortName port;
};

} // namespace

bool FenceSupport::available()
{
    (void)sendRightClassOffered();
    return s_available;
}

void FenceSupport::setAvailable(bool available)
{
    (void)sendRightClassOffered();
    s_available = available;
    offerSendRightClass(available);
}

mach::PortName FenceSupport::synchronizeDrawingAcrossProcesses(std::function<void()> preCommit)
{
    if (!available())
        return mach::MACH_PORT_NULL;
    mach::PortName port = mach::MACH_PORT_NULL;
    if (mach::allocate(mach::Right::Receive, &port) != mach::KERN_SUCCESS)
        return mach::MACH_PORT_NULL;
    if (mach::insertRight(port, port, mach::MACH_MSG_TYPE_MAKE_SEND) != mach::KERN_SUCCESS) {
        (void)mach::modRefs(port, mach::Right::Receive, -1);
        return mach::MACH_PORT_NULL;
    }
    Transaction::addCommitHandler(std::move(preCommit), TransactionPhase::PreCommit);
    auto kept = std::make_shared<KeptFence>(port);
    Transaction::addCommitHandler([kept] { dispatch::Queue::main()->after(kKeptAfterCommit, [kept] { }); },
        TransactionPhase::PostCommit);
    return port;
}

void FenceSupport::synchronizeOverPort(mach::PortName sendRight)
{
    if (!available() || !mach::isValidName(sendRight))
        return;
    if (mach::modRefs(sendRight, mach::Right::Send, 1) != mach::KERN_SUCCESS)
        return;
    Transaction::addCommitHandler([sendRight] {
        ++s_reported;
        (void)mach::modRefs(sendRight, mach::Right::Send, -1);
    }, TransactionPhase::PostCommit);
}

mach::PortName FenceSupport::copyDeferWindowManagerPort()
{
    if (!available())
        return mach::MACH_PORT_NULL;
    // The window manager's receive right lasts for the process; each copy is one more send reference.
    static const mach::PortName port = [] {
        mach::PortName made = mach::MACH_PORT_NULL;
        if (mach::allocate(mach::Right::Receive, &made) != mach::KERN_SUCCESS)
            return mach::MACH_PORT_NULL;
        if (mach::insertRight(made, made, mach::MACH_MSG_TYPE_MAKE_SEND) != mach::KERN_SUCCESS)
            return mach::MACH_PORT_NULL;
        return made;
    }();
    if (!mach::isValidName(port) || mach::modRefs(port, mach::Right::Send, 1) != mach::KERN_SUCCESS)
        return mach::MACH_PORT_NULL;
    return port;
}

uint64_t FenceSupport::reportedJoins()
{
    return s_reported;
}

} // namespace platform::quartz
