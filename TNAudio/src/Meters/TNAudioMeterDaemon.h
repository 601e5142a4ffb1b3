// TNAudioMeterDaemon: where level meters create, change and delete their meters in the audio daemon.
#pragma once

// The process's daemon client by default; tests install a client of their
// own, connected to a daemon of their own. Every call is synchronous on the
// caller's thread (the meter manager queue). Any thread.

#include <memory>
#include <string>

class HDXMeter;
class HDXMeterConfig;

class TNAudioMeterDaemon {
public:
    virtual ~TNAudioMeterDaemon() = default;

    // The meter the daemon client keeps for the configuration's UID, made and
    // registered first when it has none.
    virtual std::shared_ptr<HDXMeter> createMeter(const HDXMeterConfig& config) = 0;
    // Nothing for a UID the client does not keep.
    virtual void updateMeter(const HDXMeterConfig& config) = 0;
    virtual void deleteMeter(const std::string& uid) = 0;

    static std::shared_ptr<TNAudioMeterDaemon> shared();
    // Null puts the process's daemon client back.
    static void setShared(std::shared_ptr<TNAudioMeterDaemon> daemon);
};
