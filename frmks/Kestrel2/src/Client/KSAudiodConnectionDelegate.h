// KSAudiodConnectionDelegate: what the owner of a daemon connection is told when it closes.
#pragma once

#include <memory>

class KSAudiodConnection;

// Told once when a connection closes, whether the daemon died or the owner closed it.
class KSAudiodConnectionDelegate {
public:
    virtual ~KSAudiodConnectionDelegate() = default;
    // On the high-priority global queue, with no lock of the connection held.
    virtual void audiodConnectionDidClose(const std::shared_ptr<KSAudiodConnection>& connection) = 0;
};
