// HALServer: one world served to every process of the user over Mach ports.
#pragma once

#include "platform/Concurrency/PriorityInheritingMutex.h"
#include "platform/CoreAudio/HALWire.h"
#include "platform/Foundation/Result.h"
#include "platform/Mach/MachTypes.h"

#include <atomic>
#include <chrono>
#include <vector>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace platform::dispatch {
class Thread;
}

namespace platform::coreaudio {

class HAL;
// A recording taken for a client, as it goes on the wire.
using RecordedCycleBytes = std::vector<uint8_t>;

// Serves `hal` on one thread: each client connects (halwire::kConnect) and
// gets a session of its own, its requests are answered with the HAL's own
// statuses. Each listener a client registers is mirrored by a registration in
// the HAL of its own, which passes the change to that client's registration
// alone as a notification on the client's event port: a property changed by
// any process reaches the listeners of every process, and the HAL's registry
// holds every process's registrations. A session ends when the client lets go
// of its session port, by closing it or by dying; the server then forgets what
// it asked for. Only processes of the server's user reach it: the bootstrap
// name and every right it hands out are Unix sockets whose peers the Mach
// layer checks (SO_PEERCRED). Any thread.
class HALServer {
public:
    struct Options {
        // The bootstrap name to serve; empty serves none (serviceRight() connects).
        std::string bootstrapName;
        // Runs on the serving thread when the last session has ended.
        std::function<void()> lastClientGone;
        // How long (real time) a device's cycle waits at most for its clients'
        // IO procedures, and never longer than half the device's period on the
        // real clock. A client that takes longer misses the cycle, and then
        // misses every next one, alone, until it has answered the one it
        // missed: one stuck client costs the others one wait, not one a cycle.
        std::chrono::nanoseconds ioBudget = std::chrono::milliseconds(5);
    };

    [[nodiscard]] static Result<std::unique_ptr<HALServer>> start(std::shared_ptr<HAL> hal, Options options);
    ~HALServer();
    HALServer(const HALServer&) = delete;
    HALServer& operator=(const HALServer&) = delete;

    // Stops serving and ends every session; idempotent.
    void stop();
    // A new send right to the port clients connect through.
    [[nodiscard]] mach::PortName serviceRight() const;
    // Clients whose sessions are open, and those whose sessions are still
    // closing: a client counts until its IO, taps and listeners are gone.
    size_t clientCount() const;
    const std::shared_ptr<HAL>& hal() const { return m_hal; }

    // What one request is answered with, on the session's behalf; for the
    // serving thread and the fuzz target.
    // A reply to kCreateIOProc also hands over the procedure's region in
    // `region` (a memory entry the caller sends or releases).
    halwire::Reply answer(const halwire::Request& request, mach::PortName session, mach::PortName* region = nullptr);

    // Cycles that a client's procedure missed, over every procedure so far.
    uint64_t missedCycles() const { return m_missedCycles; }
    // Cycles that waited out their budget for a client that did not answer.
    uint64_t overrunCycles() const { return m_overrunCycles; }

private:
    struct RemoteProc;
    struct RemoteDevice;
    struct EventPort;
    struct Session {
        std::shared_ptr<EventPort> events;
        // The client's listener tokens and the HAL registrations that mirror them.
        std::map<uint32_t, uint64_t> mirrors;
        std::map<AudioObjectID, int> deviceStarts;
        // The process taps and aggregate devices the client made and has not destroyed: they go with it.
        std::set<AudioObjectID> taps;
        std::set<AudioObjectID> aggregates;
        // What the client has still to fetch of the recording it took.
        RecordedCycleBytes pendingRecording;
        // A request's payload the client sends in pieces, until the request takes it.
        std::vector<uint8_t> staged;
        // Replies too large for one message, by number: the payload and how much of it went.
        std::map<uint32_t, std::pair<std::vector<uint8_t>, size_t>> pieces;
        uint32_t lastPieces = 0;
    };

    HALServer(std::shared_ptr<HAL> hal, Options options);
    void serve();
    void handle(std::span<const uint8_t> message);
    void connect(std::span<const uint8_t> message);
    void endSession(mach::PortName session);
    halwire::Reply answerListener(const halwire::Request& request, mach::PortName session);
    // A stream usage read or write that names one of the session's procedures; nothing for any other request.
    std::optional<halwire::Reply> answerStreamUsage(const halwire::Request& request, mach::PortName session);
    void closeSession(Session& ended);

    halwire::Reply answerIO(const halwire::Request& request, mach::PortName session, mach::PortName* region);
    // Payloads larger than one message: pieces staged for a request, pieces of a reply.
    halwire::Reply answerPieces(const halwire::Request& request, mach::PortName session);
    halwire::Reply answerWhole(const halwire::Request& request, mach::PortName session, mach::PortName* region);
    void keepPieces(halwire::Reply& reply, mach::PortName session);
    // Each expects m_ioLock held.
    RemoteDevice* remoteDeviceLocked(AudioObjectID device);
    RemoteProc* remoteProcLocked(mach::PortName session, uint32_t id);
    void destroyProcLocked(RemoteProc* proc);
    void endSessionIO(mach::PortName session, const Session& ended);
    // On the device's IO thread: one cycle of every running remote procedure; no lock, no allocation.
    void cycle(RemoteDevice& device, const AudioTimeStamp* now, const AudioBufferList* input, const AudioTimeStamp* inputTime,
        AudioBufferList* output, const AudioTimeStamp* outputTime);
    // Nanoseconds the cycle waits for its clients, for cycles of `frames`.
    int64_t waitBudget(const RemoteDevice& device, uint32_t frames) const noexcept;

    const std::shared_ptr<HAL> m_hal;
    const Options m_options;
    mach::PortName m_service = mach::MACH_PORT_NULL;
    mach::PortName m_set = mach::MACH_PORT_NULL;
    mach::PortName m_control = mach::MACH_PORT_NULL;
    std::unique_ptr<dispatch::Thread> m_thread;
    std::atomic<bool> m_stopped {false};

    mutable std::mutex m_lock;
    std::map<mach::PortName, Session> m_sessions;   // Guarded by m_lock.
    size_t m_closingSessions = 0;   // Guarded by m_lock: ended, not yet closed.

    // The server's thread holds it around calls into the HAL, whose lock the IO threads take.
    concurrency::PriorityInheritingMutex m_ioLock;
    // Never freed while serving: a device's IO thread may be in its cycle.
    std::map<AudioObjectID, std::unique_ptr<RemoteDevice>> m_remoteDevices;   // Guarded by m_ioLock.
    std::vector<std::unique_ptr<RemoteProc>> m_procs;                         // Guarded by m_ioLock.
    uint32_t m_lastProcID = 0;                                                // Guarded by m_ioLock.
    std::atomic<uint64_t> m_missedCycles {0};
    std::atomic<uint64_t> m_overrunCycles {0};
};

} // namespace platform::coreaudio
