// VLAURemoteViewListener: acceptance on the main thread, the list of marshals and its changes.
#include "VLAURemoteViewListener.h"

#include "VLAURemoteViewTypes.h"

#include <unistd.h>

// Serves one guest window or view controller over an anonymous XPC listener. A factory stores the
// target weakly and then starts listening. Each incoming connection goes from the delegate to the
// main thread, where accept checks the peer's user and makes a marshal. The marshals stay in
// arrival order, so the last one is current, and the change callback hears when that one is
// replaced or goes away.
VLAURemoteViewListener::VLAURemoteViewListener(PassKey)
{
}

std::shared_ptr<VLAURemoteViewListener> VLAURemoteViewListener::createWithGuestWindow(
    const std::shared_ptr<VLAURemoteGuestWindow>& window)
{
    auto listener = std::make_shared<VLAURemoteViewListener>(PassKey{});
    listener->m_guestWindow = window;
    // Starting has to wait until a shared_ptr owns the object, since weak_from_this would be empty
    // in the constructor, and until the target is set, since accept reads it.
    listener->start();
    return listener;
}

std::shared_ptr<VLAURemoteViewListener> VLAURemoteViewListener::createWithViewController(
    const std::shared_ptr<platform::appkit::ViewController>& viewController)
{
    auto listener = std::make_shared<VLAURemoteViewListener>(PassKey{});
    listener->m_viewController = viewController;
    listener->start();
    return listener;
}

VLAURemoteViewListener::~VLAURemoteViewListener()
{
    if (m_listener)
        m_listener->invalidate();
}

void VLAURemoteViewListener::start()
{
    m_listener = platform::xpc::Listener::anonymous();
    m_listener->setDelegate([weak = weak_from_this()](const std::shared_ptr<platform::xpc::Connection>& connection) {
        // Stays false when the listener is already gone, so the connection is refused.
        bool accepted = false;
        VLAURemoteViewPerformOnMainThreadAndWait([&] {
            if (auto self = weak.lock())
                accepted = self->accept(connection);
        });
        return accepted;
    });
    m_listener->resume();
}

bool VLAURemoteViewListener::accept(const std::shared_ptr<platform::xpc::Connection>& connection)
{
    // The endpoint reaches only peers it was handed, and only peers of this
    // process's user may take the guest's window.
    if (connection->effectiveUserIdentifier() != ::geteuid()) {
        VLAURemoteViewLog("refused a connection from pid " + std::to_string(connection->processIdentifier()));
        return false;
    }
    std::shared_ptr<VLAURemoteViewServiceMarshal> marshal;
    if (auto window = m_guestWindow.lock())
        marshal = VLAURemoteViewServiceMarshal::create(connection, window);
    else if (auto controller = m_viewController.lock())
        marshal = VLAURemoteViewServiceMarshal::create(connection, controller);
    // Also reached when the window or controller has been destroyed, as both are held weakly.
    if (!marshal)
        return false;
    // Copied once here: changing the listener's flag later does not reach marshals already made.
    marshal->setRendezvousSurface(m_rendezvousSurface);
    m_marshals.push_back(marshal);
    // The marshal's own handler invalidates it first; the list follows on the main thread.
    connection->setInvalidationHandler([weakSelf = weak_from_this(), weakMarshal = std::weak_ptr(marshal)] {
        VLAURemoteViewPerformOnMainThread([weakSelf, weakMarshal] {
            if (auto marshal = weakMarshal.lock())
                marshal->invalidateWithReason(0);
            // Locked separately from the step above, so the marshal is invalidated even if the
            // listener no longer exists.
            auto self = weakSelf.lock();
            auto marshal = weakMarshal.lock();
            if (self && marshal)
                self->removeMarshal(marshal);
        });
    });
    if (m_currentMarshalDidChange)
        m_currentMarshalDidChange(marshal);
    return true;
}

std::shared_ptr<VLAURemoteViewServiceMarshal> VLAURemoteViewListener::currentMarshal() const
{
    return m_marshals.empty() ? nullptr : m_marshals.back();
}

void VLAURemoteViewListener::removeMarshal(const std::shared_ptr<VLAURemoteViewServiceMarshal>& marshal)
{
    if (!marshal)
        return;
    // Read before the erase to tell whether the current marshal is leaving. With A then B,
    // removing A reports nothing, while removing B reports A.
    auto current = currentMarshal();
    std::erase(m_marshals, marshal);
    if (current == marshal && m_currentMarshalDidChange)
        m_currentMarshalDidChange(currentMarshal());
}

void VLAURemoteViewListener::invalidate()
{
    m_listener->invalidate();
    // Emptying the list first means a removeMarshal call arriving during or after the loop finds
    // no current marshal and reports nothing.
    auto marshals = std::move(m_marshals);
    m_marshals.clear();
    for (const auto& marshal : marshals)
        marshal->invalidateWithReason(0);
    if (m_currentMarshalDidChange)
        m_currentMarshalDidChange(nullptr);
}
