// TNAudioDaemon: what the engine asks of the audio daemon client: the connection, its virtual devices, exclusions.
#pragma once

#include "platform/Foundation/Value.h"

#include <memory>
#include <string>
#include <vector>

class KSAudiodClient;

// The process's daemon client answers by default; tests install a scripted
// daemon with setShared(). The client posts KSAudiodStatusDidChangeNotification
// on the default notification centre at every change of the connection; a
// scripted daemon posts the same.
class TNAudioDaemon {
public:
    virtual ~TNAudioDaemon() = default;

    virtual bool isConnected() const = 0;
    // The UIDs of the daemon's virtual devices; empty when the query fails.
    virtual std::vector<std::string> virtualDeviceUIDs() = 0;
    // Synchronous: sends the array of process references (an Array value);
    // a failure is the client's to log.
    virtual void excludeProcessesFromMonitoring(const platform::foundation::Value& references) = 0;

    // The name of the client's status notice.
    static const std::string& statusDidChangeNotification();

    static std::shared_ptr<TNAudioDaemon> shared();
    // Nothing goes back to the process's daemon client.
    static void setShared(std::shared_ptr<TNAudioDaemon> daemon);

    // A daemon over one client (the process's own when none is given).
    static std::shared_ptr<TNAudioDaemon> over(std::shared_ptr<KSAudiodClient> client);
};
