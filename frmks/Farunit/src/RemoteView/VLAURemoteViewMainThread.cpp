// VLAURemoteViewMainThread: main-thread performs and the main-thread proxy.
#include "VLAURemoteViewMainThread.h"

#include "VLAURemoteViewTypes.h"

#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/Dispatch/Thread.h"

#include <cstdio>

using platform::dispatch::RunLoop;

// Moves work and incoming calls to the main thread. The two other free functions run work in place
// when already there and otherwise queue it through this one. For a connection, exportedMethods()
// makes one handler per message, which checks the arguments on the arriving thread and passes the
// call to forward(), which runs the target in place or queues it.
void VLAURemoteViewPerformOnMainThread(std::function<void()> work)
{
    // The common modes cover the modal-panel and event-tracking modes, so the
    // work also runs while a menu tracks or a modal panel runs.
    RunLoop::main().perform(std::move(work), RunLoop::kCommonModes);
}

void VLAURemoteViewPerformOnMainThreadAndWait(const std::function<void()>& work)
{
    // Waiting here on the main thread would never end, since the queued work needs that same
    // thread to run.
    if (platform::dispatch::isMainThread()) {
        work();
        return;
    }
    // Shared with the queued block, because the waiter may return and drop its reference while
    // signal() is still finishing. `work` can be captured by reference, as this frame stays until
    // the signal.
    auto done = std::make_shared<platform::dispatch::Semaphore>(0);
    VLAURemoteViewPerformOnMainThread([&work, done] {
        work();
        done->signal();
    });
    done->wait();
}

void VLAURunOnMainThread(std::function<void()> work)
{
    if (platform::dispatch::isMainThread())
        work();
    else
        VLAURemoteViewPerformOnMainThread(std::move(work));
}

std::shared_ptr<VLAURemoteViewMainThreadProxy> VLAURemoteViewMainThreadProxy::proxyWithTarget(
    const std::shared_ptr<VLAURemoteViewMainThreadProxyTarget>& target)
{
    return std::make_shared<VLAURemoteViewMainThreadProxy>(PassKey{}, target);
}

void VLAURemoteViewMainThreadProxy::forward(VLAURemoteViewInvocation invocation)
{
    auto target = m_target.lock();
    if (!target)
        return;
    if (!platform::dispatch::isMainThread() && target->remoteViewProxyShouldRunSelectorOnMainThread(invocation.selector)) {
        // Neither the proxy nor the target is kept alive by a call on its way.
        target.reset();
        // The target is looked up again when the block runs, so one released while the call was
        // queued gets nothing. The lambda is mutable so that the invocation can be moved out of
        // it.
        VLAURemoteViewPerformOnMainThread([weak = weak_from_this(), invocation = std::move(invocation)]() mutable {
            auto self = weak.lock();
            auto target = self ? self->m_target.lock() : nullptr;
            if (target)
                target->performInvocation(std::move(invocation));
        });
        return;
    }
    target->performInvocation(std::move(invocation));
}

std::map<std::string, platform::xpc::MethodHandler> VLAURemoteViewMainThreadProxy::exportedMethods(
    const VLAURemoteViewProtocol& protocol)
{
    std::map<std::string, platform::xpc::MethodHandler> methods;
    for (const VLAURemoteViewMethod& method : protocol.methods()) {
        // The handler holds the protocol by reference, so the protocol must outlive the returned
        // map; those of VLAURemoteViewInterface live as long as the process. The proxy is held
        // weakly, so the map does not keep it alive.
        methods.emplace(method.selector, [weak = weak_from_this(), &protocol, selector = method.selector](
                                             platform::xpc::Arguments arguments, platform::xpc::ReplyHandler reply) {
            if (auto checked = protocol.checkArguments(selector, arguments); !checked) {
                VLAURemoteViewLog("refused " + selector + ": " + checked.error().message);
                return;
            }
            if (auto self = weak.lock())
                self->forward({selector, std::move(arguments), std::move(reply)});
        });
    }
    return methods;
}

std::string VLAURemoteViewMainThreadProxy::description() const
{
    // The fixed text takes 41 characters and two 64-bit pointers up to 18 each, so 77 and the
    // terminator fit in 96.
    char text[96];
    std::snprintf(text, sizeof text, "<VLAURemoteViewMainThreadProxy: %p target=%p>", static_cast<const void*>(this),
        static_cast<const void*>(m_target.lock().get()));
    return text;
}
