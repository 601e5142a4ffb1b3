// Daemon: the audio daemon stand-in: its bootstrap name, its clients' server ports and the requests they
// send.
#pragma once

#include "Wire.h"

#include "platform/Foundation/Result.h"
#include "platform/Mach/MachTypes.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace orbaudiod {

struct DaemonOptions {
    std::string bootstrapName = "com.velmora.orbaudiod";
    // The version text the check-in reports.
    std::string version = "13.1.5";
};

// Serves one bootstrap name on a thread of its own. A bootstrap request (4600)
// gets a server port of the client's own; requests on it are answered by the
// routine table of Wire.h. A client's port is destroyed when its last send
// right goes. It runs as the user that starts it and asks for nothing more.
// start() and stop() from any thread; the serving thread touches the rest.
class Daemon {
public:
    // Checks the name in and starts serving; fails when the name is taken or
    // the bootstrap directory is not safe.
    [[nodiscard]] static platform::Result<std::unique_ptr<Daemon>> start(DaemonOptions options);
    ~Daemon();

    // Stops serving and destroys every port: clients see the server ports die.
    void stop();

    // Clients that still hold their server port. Any thread.
    size_t clientCount() const;

    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

private:
    struct Client {
        std::string bundleIdentifier;
    };

    Daemon(DaemonOptions options, platform::mach::PortName bootstrap, platform::mach::PortName set,
        platform::mach::PortName control);
    void serve();
    void handle(std::span<uint8_t> message);
    void connect(const Request& request);
    Answer answer(const Request& request);
    void reply(const Request& request, ReplyLayout layout, const Answer& answer);

    DaemonOptions m_options;
    platform::mach::PortName m_bootstrap;
    platform::mach::PortName m_set;
    platform::mach::PortName m_control;
    mutable std::mutex m_lock;
    std::map<platform::mach::PortName, Client> m_clients; // Guarded by m_lock.
    uint32_t m_wirefoldDeviceVersion = 0; // Serving thread only.
    std::atomic<bool> m_stopped {false};
    std::thread m_thread;
};

} // namespace orbaudiod
