// GraphRegistrar: the directory through which graph endpoints in different client processes find each other
// (5800-5803), reached through the port a client gets from request 4896.
#pragma once

#include "ServedPorts.h"
#include "Wire.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Mach/MachTypes.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace orbaudiod {

// Each client that connects gets a registrar port of its own and names a
// notifier port. The registrar keeps one state per client (5803) and hands a
// client the states of the others (5802); it maps each checked-in address to
// the last receiver port checked in under it (5800, 5801). Every change sends
// a header-only message to every notifier port, without waiting, so a
// notifier that queues one message sees changes collapse into one. A client
// whose registrar port loses its last sender (its process ended) is dropped
// with its state. Served on a thread of its own; connect() from the daemon's.
class GraphRegistrar {
public:
    // The first `refusedStates` set-state requests are refused.
    explicit GraphRegistrar(uint32_t refusedStates = 0);
    ~GraphRegistrar();

    // 4896: takes `request.port` (the notifier's send right) and answers the
    // registrar port the client is to use.
    Answer connect(Request& request);

    size_t clientCount() const;

    GraphRegistrar(const GraphRegistrar&) = delete;
    GraphRegistrar& operator=(const GraphRegistrar&) = delete;

private:
    struct Client {
        platform::mach::PortName notifier = platform::mach::MACH_PORT_NULL;
        std::optional<platform::foundation::Dictionary> state;
    };

    void handle(std::span<uint8_t> message);
    Answer answer(Request& request, platform::mach::PortName registrarPort);
    void notifyAll();
    void dropClient(platform::mach::PortName registrarPort);

    uint32_t m_refusedStates; // Serving thread only.
    mutable std::mutex m_lock;
    std::map<platform::mach::PortName, Client> m_clients;                // Guarded by m_lock.
    std::map<std::string, platform::mach::PortName> m_receiverPorts;      // Guarded by m_lock.
    ServedPorts m_ports;
};

// The address of a 5800 or 5801 request: UTF-8 text ending in its NUL; nothing otherwise.
std::optional<std::string> registrarAddress(std::span<const uint8_t> data);

} // namespace orbaudiod
