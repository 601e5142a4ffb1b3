// VLAURemoteViewListener: an anonymous listener that serves one window or view controller to remote views, one
// marshal per accepted connection.
#pragma once

#include "VLAURemoteViewServiceMarshal.h"

#include "platform/XPC/XPCListener.h"

#include <functional>
#include <memory>
#include <vector>

// Main thread. Connections are accepted on the listener's queue, which waits
// while the main thread makes their marshal, so `marshals` is only touched
// on the main thread and currentMarshalDidChange is always called there.
// The newest connection still alive is the current marshal.
class VLAURemoteViewListener : public std::enable_shared_from_this<VLAURemoteViewListener> {
public:
    static std::shared_ptr<VLAURemoteViewListener> createWithGuestWindow(
        const std::shared_ptr<VLAURemoteGuestWindow>& window);
    static std::shared_ptr<VLAURemoteViewListener> createWithViewController(
        const std::shared_ptr<platform::appkit::ViewController>& viewController);
    // Invalidates the listener only; its marshals go with their last owner.
    ~VLAURemoteViewListener();

    platform::xpc::Endpoint endpoint() const { return m_listener->endpoint(); }
    std::shared_ptr<VLAURemoteViewServiceMarshal> currentMarshal() const;
    const std::vector<std::shared_ptr<VLAURemoteViewServiceMarshal>>& marshals() const { return m_marshals; }

    bool rendezvousSurface() const { return m_rendezvousSurface; }
    void setRendezvousSurface(bool surface) { m_rendezvousSurface = surface; }
    void setCurrentMarshalDidChange(std::function<void(const std::shared_ptr<VLAURemoteViewServiceMarshal>&)> block)
    {
        m_currentMarshalDidChange = std::move(block);
    }

    // Stops listening and invalidates every marshal, then reports nil once.
    void invalidate();

    struct PassKey { };
    explicit VLAURemoteViewListener(PassKey);

private:
    void start();
    bool accept(const std::shared_ptr<platform::xpc::Connection>& connection);
    void removeMarshal(const std::shared_ptr<VLAURemoteViewServiceMarshal>& marshal);

    bool m_rendezvousSurface = false;
    std::weak_ptr<platform::appkit::ViewController> m_viewController;
    std::weak_ptr<VLAURemoteGuestWindow> m_guestWindow;
    std::function<void(const std::shared_ptr<VLAURemoteViewServiceMarshal>&)> m_currentMarshalDidChange;
    std::shared_ptr<platform::xpc::Listener> m_listener;
    std::vector<std::shared_ptr<VLAURemoteViewServiceMarshal>> m_marshals;
};
