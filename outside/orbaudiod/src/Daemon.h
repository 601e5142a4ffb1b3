// Daemon: the audio daemon stand-in: its bootstrap name, its clients' server ports and the requests they
// send.
#pragma once

#include "Families.h"
#include "Wire.h"

#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Result.h"
#include "platform/Mach/MachTypes.h"

#include <atomic>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orbaudiod {

struct DaemonOptions {
    std::string bootstrapName = "com.velmora.orbaudiod";
    // The version text the check-in reports.
    std::string version = "13.1.5";
    // The process identifier the check-in reports; 0: the process's own.
    int32_t processID = 0;
    // What a restart request (4803) does once it is answered. Respawn: a new
    // process takes over the name and this one ends, as the executable does.
    // InPlace: in this process, every client's port dies and the daemon
    // reports the next process identifier. Ignore: nothing happens.
    enum class Restart { Respawn, InPlace, Ignore };
    Restart restart = Restart::Respawn;
    // Requests whose reply never comes (the reply right is kept until stop()),
    // as from a daemon that hangs.
    std::set<int32_t> unanswered;
    Families::Options families;
};

// Serves one bootstrap name on a thread of its own. A bootstrap request (4600)
// gets a server port of the client's own; requests on it are answered by the
// routine table of Wire.h and the families of Families.h. A client's port is
// destroyed when its last send right goes. Each start (and restart) posts
// "user.uid.<uid>.com.velmora.orbaudiod.restarted" on the notification bus.
// It runs as the user that starts it and asks for nothing more. start() and
// stop() from any thread; the serving thread touches the rest.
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
    // The process identifier the check-in reports now. Any thread.
    int32_t processID() const { return m_processID.load(); }
    // For the daemon process's own graph registry (HDXGraphRegistry::followRegistrar), so that the graphs it runs
    // send to receivers in its clients. Any thread.
    platform::Result<platform::mach::PortName> connectOwnGraphRegistrar(platform::mach::PortName notifier)
    {
        return m_families.connectOwnGraphRegistrar(notifier);
    }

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
    Answer checkIn() const;
    void reply(const Request& request, ReplyLayout layout, const Answer& answer);
    void restart();
    void dropClients();

    DaemonOptions m_options;
    platform::mach::PortName m_bootstrap;
    platform::mach::PortName m_set;
    platform::mach::PortName m_control;
    mutable std::mutex m_lock;
    std::map<platform::mach::PortName, Client> m_clients; // Guarded by m_lock.
    Families m_families; // Serving thread only.
    std::vector<platform::mach::PortName> m_heldReplies; // Serving thread only.
    std::atomic<int32_t> m_processID;
    std::atomic<bool> m_stopped {false};
    // Managed, so that a test World counts the daemon as busy while it serves.
    std::unique_ptr<platform::dispatch::Thread> m_thread;
};

} // namespace orbaudiod
