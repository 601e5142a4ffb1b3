/*
 * Finds the live route connection of a device through a process-wide table keyed by the device
 * object's address, and publishes each connection's connected state. make() lets the installed
 * factory build a connection and then enters it, liveConnection() looks it up, and destruction or
 * markInvalidated() takes it out. One mutex guards the entries and the factory; the connected
 * state and exit code have no lock and belong to the main actor.
 */
#include "RLYRouteProcessConnection.h"

#include "HDXDevice.h"

#include "platform/Foundation/Check.h"

#include <map>
#include <mutex>

namespace {

// The device is held strongly so that its address, the map's key, cannot pass to another object
// while the entry exists. The connection is weak, so the table does not keep a link alive.
struct Entry {
    std::shared_ptr<HDXDevice> device;
    std::weak_ptr<RLYRouteProcessConnection> connection;
    // Compared by address, because the weak pointer has already expired when the destructor calls
    // leaveTable().
    const RLYRouteProcessConnection* owner = nullptr;
};

struct Table {
    std::mutex lock;
    std::map<const HDXDevice*, Entry> entries;   // Guarded by lock.
    RLYRouteProcessConnection::Factory factory;  // Guarded by lock.
};

// Reached by connections released on any thread, also at exit: never destroyed.
Table& table()
{
    static auto* made = new Table;
    return *made;
}

} // namespace

RLYRouteProcessConnection::RLYRouteProcessConnection(std::shared_ptr<HDXDevice> device)
    : device(std::move(device))
{
    platform::check(this->device != nullptr, "a route connection is made for a device");
}

RLYRouteProcessConnection::~RLYRouteProcessConnection()
{
    leaveTable();
}

std::shared_ptr<RLYRouteProcessConnection> RLYRouteProcessConnection::make(std::shared_ptr<HDXDevice> device)
{
    // Copied out so the factory runs without the lock, which a connection released in there would
    // need.
    Factory factory;
    {
        std::lock_guard hold(table().lock);
        factory = table().factory;
    }
    platform::check(static_cast<bool>(factory), "a route connection is made only once a kind of link is installed");
    auto connection = factory(std::move(device));
    platform::check(connection != nullptr, "the route-link factory makes a connection");
    // Too early in the constructor, where weak_from_this() is still empty.
    connection->enterInTable();
    return connection;
}

RLYRouteProcessConnection::Factory RLYRouteProcessConnection::setFactory(Factory factory)
{
    std::lock_guard hold(table().lock);
    return std::exchange(table().factory, std::move(factory));
}

std::shared_ptr<RLYRouteProcessConnection> RLYRouteProcessConnection::liveConnection(const std::shared_ptr<HDXDevice>& device)
{
    std::lock_guard hold(table().lock);
    auto found = table().entries.find(device.get());
    if (found == table().entries.end())
        return nullptr;
    auto connection = found->second.connection.lock();
    if (!connection)
        table().entries.erase(found);
    return connection;
}

void RLYRouteProcessConnection::enterInTable()
{
    std::lock_guard hold(table().lock);
    table().entries[device.get()] = Entry {device, weak_from_this(), this};
}

void RLYRouteProcessConnection::leaveTable()
{
    Entry gone;
    {
        std::lock_guard hold(table().lock);
        auto found = table().entries.find(device.get());
        // Only its own entry: a newer connection of the device may have replaced it.
        if (found == table().entries.end() || found->second.owner != this)
            return;
        gone = std::move(found->second);
        table().entries.erase(found);
    }
    // The device may be the table's last holder: released outside the lock.
}

void RLYRouteProcessConnection::didConnect()
{
    m_lastDisconnectExitCode.reset();
    m_isConnected.set(true);
}

void RLYRouteProcessConnection::routeServiceEnded(int32_t exitCode)
{
    // A status of 0 is still a present value, so observers can tell it from the empty one
    // receiverWasDisconnected() leaves.
    m_lastDisconnectExitCode = exitCode;
    m_isConnected.set(false);
}

void RLYRouteProcessConnection::receiverWasDisconnected()
{
    m_lastDisconnectExitCode.reset();
    m_isConnected.set(false);
}

void RLYRouteProcessConnection::markInvalidated()
{
    // The table entry goes before false is published, so an observer that reacts by calling
    // liveConnection() does not get this connection back.
    m_invalidated = true;
    leaveTable();
    m_isConnected.set(false);
}
