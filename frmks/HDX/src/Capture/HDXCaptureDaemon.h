// HDXCaptureDaemon: what play-through needs of the audio daemon's client: its status and the captures it takes over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class HDXCapture;

// The daemon client implements it and installs itself with setShared(),
// possibly after play-through started; without one play-through runs local.
// Any thread.
class HDXCaptureDaemon {
public:
    // Posted on the default notification centre whenever the status changes.
    static constexpr std::string_view kStatusDidChangeNotification = "KSAudiodStatusDidChangeNotification";

    virtual ~HDXCaptureDaemon() = default;

    virtual bool isConnected() const = 0;
    virtual int32_t processID() const = 0;
    virtual void createCapture(const std::shared_ptr<HDXCapture>& capture) = 0;
    virtual void updateCapture(const std::shared_ptr<HDXCapture>& capture) = 0;
    virtual void deleteCapture(const std::string& uid) = 0;

    static std::shared_ptr<HDXCaptureDaemon> shared();
    // Null uninstalls. Posts kStatusDidChangeNotification, so play-through looks again.
    static void setShared(std::shared_ptr<HDXCaptureDaemon> daemon);
};
