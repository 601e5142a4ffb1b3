// HDXPlayThruManager: the process's play-through: local sessions for the devices its captures mute, or the daemon's takeover while it is connected.
#pragma once

#include "HDXCaptureConfig.h"
#include "HDXDeviceManagerNotifier.h"
#include "HDXPlayThruSession.h"
#include "HDXSynchronization.h"

#include "platform/Observation/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class HDXCapture;
class HDXCaptureDaemon;
class HDXDispatchQueue;

// Every capture that starts, changes or stops outside the daemon's own
// process reports here. While the daemon is connected no local session runs
// and every capture goes to the daemon; when it goes away, local sessions
// come back from the captures remembered. Every decision runs on the
// manager's queue; the entry table is guarded by its lock. The three reports
// return at once. Log lines are TEST level.
class HDXPlayThruManager : public std::enable_shared_from_this<HDXPlayThruManager> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<HDXPlayThruManager> sharedManager();
    explicit HDXPlayThruManager(PassKey);
    ~HDXPlayThruManager();

    static bool isEnabled();
    static void setEnabled(bool enabled);

    void createCapture(const std::shared_ptr<HDXCapture>& capture);
    void updateCapture(const std::shared_ptr<HDXCapture>& capture);
    void deleteCapture(const std::string& uid);

    // For tests: waits for the queued decisions, then reads the sessions.
    std::vector<std::shared_ptr<HDXPlayThruSession>> sessions();
    std::shared_ptr<HDXDispatchQueue> queue() const { return m_queue; }
    // For tests: stops every session and forgets every capture, as a fresh manager.
    void reset();

private:
    struct Entry {
        std::weak_ptr<HDXCapture> capture;
        HDXCaptureConfig config;
        std::string uid;
    };

    using CaptureRequest = std::function<void(HDXPlayThruManager&, const Entry&)>;
    // On the queue, unless the capture is one of the sessions' own.
    void queueCaptureRequest(const std::shared_ptr<HDXCapture>& capture, CaptureRequest request);
    void start();
    void daemonStatusDidChange();
    void updateSessions();
    // While the daemon is connected a capture request goes to it; otherwise the sessions follow the entries.
    void tellDaemonOrUpdateSessions(const std::function<void(HDXCaptureDaemon&)>& tell);
    void forwardCaptures();
    void removeSession(const std::string& deviceUID);
    void removeAllSessions();
    bool isSessionCapture(const std::string& uid) const;
    bool isConnected() const { return m_daemonConnected; }

    bool m_isEnabled = true;
    bool m_daemonConnected = false;
    int32_t m_daemonPID = -1;
    HDXLock m_lock {"HDXPlayThruManager"};
    std::shared_ptr<HDXDispatchQueue> m_queue;
    std::map<std::string, Entry> m_entriesByUID;   // Guarded by m_lock.
    std::map<std::string, std::shared_ptr<HDXPlayThruSession>> m_sessionsByDeviceUID;   // The queue only.
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_statusObserver;
    HDXDeviceNotifierBlockRef m_deviceNotifier;
};
