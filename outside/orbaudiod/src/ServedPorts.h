// ServedPorts: a port set served on a thread of its own, for the daemon's side channels that give each client a port.
#pragma once

#include "platform/Dispatch/Thread.h"
#include "platform/Mach/MachTypes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

namespace orbaudiod {

// What ends a serving thread, the daemon's own and each ServedPorts': this id,
// sent to the control port the thread reads along with its clients' ports.
inline constexpr platform::mach::MessageId kServingStopID = 1;
// Sends it, waiting for room as long as it takes.
void sendServingStop(platform::mach::PortName control);

// The handler gets every message that arrives on a member port, on the
// serving thread; `idle`, when given, runs there whenever `period` passes
// without one. The thread starts with the first port served, so that a side
// channel no client opens costs no thread. Made last by its owner, so that
// what the handler reaches exists before the thread starts; the owner calls
// stop() before it tears down what the handler reaches.
class ServedPorts {
public:
    using Handler = std::function<void(std::span<uint8_t> message)>;

    ServedPorts(const char* threadName, Handler handler, std::chrono::milliseconds period = {}, std::function<void()> idle = {});
    ~ServedPorts();

    // Returns once the serving thread has ended: no handler runs after it.
    void stop();
    // A receive right for a client that tells itself (MACH_NOTIFY_NO_SENDERS)
    // when its last sender goes; nothing when none can be made.
    std::optional<platform::mach::PortName> open();
    // Serves a port open() made, from now on (never once stopped).
    void serve(platform::mach::PortName port);

    ServedPorts(const ServedPorts&) = delete;
    ServedPorts& operator=(const ServedPorts&) = delete;

private:
    void run();

    Handler m_handler;
    std::chrono::milliseconds m_period;
    std::function<void()> m_idle;
    platform::mach::PortName m_set = platform::mach::MACH_PORT_NULL;
    platform::mach::PortName m_control = platform::mach::MACH_PORT_NULL;
    // Guards the thread's start and its stop, which may come from different threads.
    std::mutex m_threadLock;
    bool m_stopped = false;
    std::unique_ptr<platform::dispatch::Thread> m_thread;
    const char* m_threadName;
};

} // namespace orbaudiod
