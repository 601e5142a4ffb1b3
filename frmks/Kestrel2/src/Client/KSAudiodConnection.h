// KSAudiodConnection: one process's link to the audio daemon: bootstrap, check-in, death watch, port lending.
#pragma once

#include "KSAudiodConnectionDelegate.h"

#include "HDXSynchronization.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::mach {
class MachSendSource;
}

// A connection exists only open: create() gives nothing rather than a closed
// object, and a closed one never reopens (its owner makes a new one). Any
// thread. The delegate is held weakly.
class KSAudiodConnection : public std::enable_shared_from_this<KSAudiodConnection> {
public:
    // Looks up "com.velmora.orbaudiod", asks it for a server port (4600, at most
    // 30 s for sending and 30 s for the answer), checks in (4800, at most
    // `checkInTimeout` for the answer) and watches the port for the daemon's
    // death. Nothing, with every right taken on the way released, when the
    // daemon cannot be reached, does not answer, or this is the daemon's own process.
    static std::shared_ptr<KSAudiodConnection> create(std::weak_ptr<KSAudiodConnectionDelegate> delegate,
        std::chrono::nanoseconds checkInTimeout = std::chrono::milliseconds(kBootstrapTimeoutMilliseconds));

    // Closes the connection; safe any number of times, from any thread.
    void invalidate();

    // The server port with one extra send-right reference that belongs to the
    // caller, who deallocates it when the request is done; 0 once closed. The
    // reference keeps the right usable even if the connection closes meanwhile.
    uint32_t serverPort();

    // The daemon's process identifier from the check-in; -1 once closed.
    int32_t processID() const { return m_processID.load(std::memory_order_acquire); }
    // The daemon's version text from the check-in; fixed for the connection's life.
    const std::string& version() const { return m_version; }

    static constexpr const char* kBootstrapName = "com.velmora.orbaudiod";
    static constexpr uint32_t kBootstrapTimeoutMilliseconds = 30000;

private:
    struct PassKey { };

public:
    KSAudiodConnection(PassKey, std::weak_ptr<KSAudiodConnectionDelegate> delegate);
    ~KSAudiodConnection();

private:
    // The server port, or an invalid name; fills the process identifier and version.
    uint32_t connect(std::chrono::nanoseconds checkInTimeout, int32_t& processID, std::string& version);
    // False when the server port cannot be watched for the daemon's death.
    bool watch();

    HDXLock m_lock;
    std::weak_ptr<KSAudiodConnectionDelegate> m_delegate; // Guarded by m_lock.
    uint32_t m_serverPort = 0; // Guarded by m_lock.
    std::shared_ptr<platform::mach::MachSendSource> m_notifier; // Guarded by m_lock.
    // Written under m_lock, read without it.
    std::atomic<int32_t> m_processID {-1};
    std::string m_version;
};
