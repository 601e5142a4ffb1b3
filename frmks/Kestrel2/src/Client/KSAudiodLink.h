// KSAudiodLink: an object the daemon client keeps linked to the daemon: a meter, a tap or a capture.
#pragma once

// The client tells its links of a lost daemon and, for meters and taps, asks
// them to be created again in the next one. Called with the client's request
// lock held; reconnect() sends its request through the client.
class KSAudiodLink {
public:
    virtual ~KSAudiodLink() = default;
    virtual bool isConnected() const = 0;
    // The daemon is gone: whatever it held for the object is gone with it.
    virtual void disconnect() = 0;
    // Creates the object in the (new) daemon again.
    virtual void reconnect() = 0;
};
