// HDXProcessStateProvider: what the process source asks of the audio daemon's client.
#pragma once

#include "platform/Foundation/Result.h"
#include "platform/Mach/MachTypes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class HDXProcessState;

// The states the daemon reports, in the order it sent them.
using HDXProcessStates = std::vector<std::shared_ptr<HDXProcessState>>;

// The daemon client lives in a library above this one, so the process source
// reaches it through this interface; the client implements it and installs
// itself with setShared(). A process in which nobody installs a provider (the
// daemon itself, or a tool that never talks to it) keeps its process source
// local for good. Every call may come from any thread.
class HDXProcessStateProvider {
public:
    virtual ~HDXProcessStateProvider() = default;

    // The connection status, read again after each status notification.
    virtual bool isConnected() const = 0;
    // The connected daemon's version text; nothing when the status has none.
    virtual std::optional<std::string> version() const = 0;
    // The daemon's pid; 0 when the status has none.
    virtual int32_t processID() const = 0;
    // The name of the notification the provider posts on the default
    // notification centre whenever the status changes.
    virtual std::string statusDidChangeNotification() const = 0;

    // Asks the daemon to send a message to `port` (a receive right the caller
    // holds) whenever its set of process states changes.
    [[nodiscard]] virtual platform::Result<void> registerProcessNotifier(platform::mach::PortName port) = 0;
    // The daemon's current states; the failure says why there are none.
    [[nodiscard]] virtual platform::Result<HDXProcessStates> processStates() = 0;

    // The provider installed for the process, or null.
    static std::shared_ptr<HDXProcessStateProvider> shared();
    static void setShared(std::shared_ptr<HDXProcessStateProvider> provider);
};
