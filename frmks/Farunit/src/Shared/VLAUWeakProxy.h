// VLAUWeakProxy: forwards messages to a target it does not keep alive, on the main thread when asked.
#pragma once

// Messages are invocations on the target, named by their selector text. Once
// the target has gone a message is dropped, and questions about the target
// (responds, conforms, kind) are answered from the class it had, which the
// proxy keeps. With main-thread forwarding a message sent off the main thread
// waits until the main thread has run it, so the sender must not hold a lock
// the main thread waits for; a target can exempt single selectors through
// VLAUWeakProxyTarget. Any thread.
//
//     auto proxy = VLAUWeakProxy<Controller>::proxyWithTarget(controller, true);
//     proxy->forward("updateWithState:", [&](Controller& c) { c.update(state); });

#include "VLAUHelpers.h"

#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Format.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// What a proxy remembers of its target's class.
struct VLAUProxyClass {
    std::string name;
    std::vector<std::string> selectors;   // What instances answer.
    std::vector<std::string> protocols;   // Declared by the class itself.
    std::vector<std::string> ancestors;   // Superclass names, nearest first.

    bool respondsToSelector(std::string_view selector) const
    {
        return std::find(selectors.begin(), selectors.end(), selector) != selectors.end();
    }
    bool conformsToProtocol(std::string_view protocol) const
    {
        return std::find(protocols.begin(), protocols.end(), protocol) != protocols.end();
    }
    bool isKindOfClass(std::string_view className) const
    {
        return name == className || std::find(ancestors.begin(), ancestors.end(), className) != ancestors.end();
    }
};

// Optional for targets: a class description, the live object's answers, and
// the exemption of single selectors from main-thread forwarding.
class VLAUWeakProxyTarget {
public:
    virtual ~VLAUWeakProxyTarget() = default;
    virtual VLAUProxyClass proxyClass() const = 0;
    virtual bool respondsToSelector(std::string_view selector) const { return proxyClass().respondsToSelector(selector); }
    virtual bool conformsToProtocol(std::string_view protocol) const { return proxyClass().conformsToProtocol(protocol); }
    virtual bool weakProxyShouldRunSelectorOnMainThread(std::string_view) const { return true; }
};

template<typename T>
class VLAUWeakProxy {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<VLAUWeakProxy> proxyWithTarget(const std::shared_ptr<T>& target, bool runOnMainThread = false)
    {
        return std::make_shared<VLAUWeakProxy>(PassKey(), target, runOnMainThread);
    }

    VLAUWeakProxy(PassKey, const std::shared_ptr<T>& target, bool runOnMainThread)
        : m_target(target)
        , m_runOnMainThread(runOnMainThread)
    {
        if constexpr (std::is_base_of_v<VLAUWeakProxyTarget, T>) {
            if (target)
                m_targetClass = target->proxyClass();
        }
    }

    std::shared_ptr<T> target() const
    {
        std::lock_guard lock(m_mutex);
        return m_target.lock();
    }
    void setTarget(const std::shared_ptr<T>& target)
    {
        std::lock_guard lock(m_mutex);
        m_target = target;
    }
    VLAUProxyClass targetClass() const
    {
        std::lock_guard lock(m_mutex);
        return m_targetClass;
    }
    void setTargetClass(VLAUProxyClass targetClass)
    {
        std::lock_guard lock(m_mutex);
        m_targetClass = std::move(targetClass);
    }
    bool runOnMainThread() const
    {
        std::lock_guard lock(m_mutex);
        return m_runOnMainThread;
    }
    void setRunOnMainThread(bool runOnMainThread)
    {
        std::lock_guard lock(m_mutex);
        m_runOnMainThread = runOnMainThread;
    }

    // Runs `invocation` on the target; false when the target has gone and the
    // message was dropped.
    bool forward(std::string_view selector, const std::function<void(T&)>& invocation) const
    {
        std::shared_ptr<T> target = this->target();
        if (!target)
            return false;
        bool onMain = runOnMainThread() && !platform::dispatch::isMainThread();
        if constexpr (std::is_base_of_v<VLAUWeakProxyTarget, T>) {
            if (onMain && !target->weakProxyShouldRunSelectorOnMainThread(selector))
                onMain = false;
        }
        if (onMain)
            VLAUSyncOnMainQueue([&] { invocation(*target); });
        else
            invocation(*target);
        return true;
    }

    bool respondsToSelector(std::string_view selector) const
    {
        if constexpr (std::is_base_of_v<VLAUWeakProxyTarget, T>) {
            if (auto target = this->target(); target && target->respondsToSelector(selector))
                return true;
        }
        return targetClass().respondsToSelector(selector);
    }
    bool conformsToProtocol(std::string_view protocol) const
    {
        if constexpr (std::is_base_of_v<VLAUWeakProxyTarget, T>) {
            if (auto target = this->target(); target && target->conformsToProtocol(protocol))
                return true;
        }
        return targetClass().conformsToProtocol(protocol);
    }
    bool isKindOfClass(std::string_view className) const
    {
        if constexpr (std::is_base_of_v<VLAUWeakProxyTarget, T>) {
            if (auto target = this->target(); target && target->proxyClass().isKindOfClass(className))
                return true;
        }
        return targetClass().isKindOfClass(className);
    }
    std::string description() const
    {
        auto target = this->target();
        std::string targetText = target ? platform::foundation::format("<%@: %p>", targetClass().name,
                                              static_cast<const void*>(target.get()))
                                        : std::string("(null)");
        return platform::foundation::format("<%@: %p target=%@>", "VLAUWeakProxy", static_cast<const void*>(this), targetText);
    }

private:
    mutable std::mutex m_mutex;
    std::weak_ptr<T> m_target;         // Guarded by m_mutex.
    VLAUProxyClass m_targetClass;      // Guarded by m_mutex.
    bool m_runOnMainThread = false;    // Guarded by m_mutex.
};

// Keeps the proxy unit's class linked and registered before code looks it up by name.
void VLAUForceLinkModuleClasses();

// The connection to a daemon service by label, answered only inside the audio
// daemon's own process, which defines the name strongly; none elsewhere.
extern "C" void* KSAudiodConnectionForServiceLabel(const char* label);
