// VLAURemoteViewMainThread: work moved to the main thread in every mode that matters while windows are dragged or
// modal sessions run, and the proxy that moves incoming calls there.
#pragma once

#include "VLAURemoteViewInterface.h"

#include "platform/XPC/XPCTypes.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// Any thread. Queues `work` on the main run loop for its common modes (the
// default, modal-panel and event-tracking modes), after what already waits;
// never runs it inside the call, also on the main thread.
void VLAURemoteViewPerformOnMainThread(std::function<void()> work);
// Any thread. On the main thread runs `work` at once; elsewhere queues it as
// above and waits, without a time limit, until it has run. The caller must
// hold nothing the main thread waits for.
void VLAURemoteViewPerformOnMainThreadAndWait(const std::function<void()>& work);
// Any thread. At once on the main thread, else queued as above.
void VLAURunOnMainThread(std::function<void()> work);

// An incoming call: its selector, its checked arguments and its reply block
// (empty for a message without one). The reply answers at most once.
struct VLAURemoteViewInvocation {
    std::string selector;
    platform::xpc::Arguments arguments;
    platform::xpc::ReplyHandler reply;
};

// What a main-thread proxy forwards to.
class VLAURemoteViewMainThreadProxyTarget {
public:
    virtual ~VLAURemoteViewMainThreadProxyTarget() = default;
    // Any thread. False keeps a call on the thread it arrived on.
    virtual bool remoteViewProxyShouldRunSelectorOnMainThread(std::string_view) { return true; }
    virtual void performInvocation(VLAURemoteViewInvocation invocation) = 0;
};

// Forwards calls to a target it holds weakly: on the main thread, unless the
// target keeps the selector where it arrived. A call for a target that is
// gone is dropped. Any thread.
class VLAURemoteViewMainThreadProxy : public std::enable_shared_from_this<VLAURemoteViewMainThreadProxy> {
public:
    static std::shared_ptr<VLAURemoteViewMainThreadProxy> proxyWithTarget(
        const std::shared_ptr<VLAURemoteViewMainThreadProxyTarget>& target);

    std::shared_ptr<VLAURemoteViewMainThreadProxyTarget> target() const { return m_target.lock(); }
    void forward(VLAURemoteViewInvocation invocation);

    // The exported methods of a connection for `protocol`: each call is
    // checked against the protocol's classes, then forwarded. A call that
    // fails the check is logged and dropped: it reaches no handler.
    std::map<std::string, platform::xpc::MethodHandler> exportedMethods(const VLAURemoteViewProtocol& protocol);

    // "<VLAURemoteViewMainThreadProxy: 0x… target=0x…>"
    std::string description() const;

    struct PassKey { };
    VLAURemoteViewMainThreadProxy(PassKey, std::weak_ptr<VLAURemoteViewMainThreadProxyTarget> target)
        : m_target(std::move(target))
    {
    }

private:
    const std::weak_ptr<VLAURemoteViewMainThreadProxyTarget> m_target;
};
