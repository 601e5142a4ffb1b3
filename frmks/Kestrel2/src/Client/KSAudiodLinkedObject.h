// KSAudiodLinkedObject: what the daemon client needs of a tap or a capture that it registers with the daemon.
#pragma once

#include "platform/Foundation/Dictionary.h"
#include "platform/Mach/MachTypes.h"

#include <string>

// The daemon reaches the object through a receive right the client makes for
// it at each registration; the object keeps that right whatever the daemon
// answers, and gives it up on disconnect(). Called on the client's callers'
// threads, some with the client's request lock held: implementations must not
// call back into the client from connect() or disconnect().
class KSAudiodLinkedObject {
public:
    virtual ~KSAudiodLinkedObject() = default;

    // Fixed for the object's life.
    virtual std::string uid() const = 0;
    // The archive of the object's current configuration.
    virtual platform::foundation::Dictionary configArchive() const = 0;
    virtual bool isConnected() const = 0;
    // Takes over `port`, a receive right, after giving up any earlier one.
    virtual void connect(platform::mach::PortName port) = 0;
    virtual void disconnect() = 0;
    // For log lines.
    virtual std::string description() const = 0;
};
