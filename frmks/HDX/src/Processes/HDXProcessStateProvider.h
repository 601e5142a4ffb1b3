// HDXProcessStateProvider: what the process source asks of the audio daemon's client.
#pragma once

#include "platform/Foundation/Result.h"
#include "platform/Mach/MachTypes.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HDXProcessState;

// The states the daemon reports, in the order it sent them.
using HDXProcessStates = std::vector<std::shared_ptr<HDXProcessState>>;

// The daemon client lives in a library above this one, so the process source
// reaches it through this interface; the client implements it and installs
// itself with setShared(), possibly long after the process source started.
// The source asks for the installed provider again at each status change, so
// a provider installed late takes over and one that loses its daemon hands
// back. Every call may come from any thread.
class HDXProcessStateProvider {
public:
    // Posted on the default notification centre by a provider whenever its
    // status changes, and by setShared() when the provider changes.
    static constexpr std::string_view kStatusDidChangeNotification = "KSAudiodStatusDidChangeNotification";

    virtual ~HDXProcessStateProvider() = default;

    // The connection status, read again after each status notification.
    virtual bool isConnected() const = 0;
    // The connected daemon's version text; nothing when the status has none.
    virtual std::optional<std::string> version() const = 0;
    // The daemon's pid; -1 when the status has none.
    virtual int32_t processID() const = 0;
    // The name of the notification the provider posts on the default
    // notification centre whenever the status changes.
    virtual std::string statusDidChangeNotification() const { return std::string(kStatusDidChangeNotification); }

    // Asks the daemon to send a message to `port` (a receive right the caller
    // holds) whenever its set of process states changes.
    [[nodiscard]] virtual platform::Result<void> registerProcessNotifier(platform::mach::PortName port) = 0;
    // The daemon's current states; the failure says why there are none.
    [[nodiscard]] virtual platform::Result<HDXProcessStates> processStates() = 0;

    // The provider installed for the process, or null.
    static std::shared_ptr<HDXProcessStateProvider> shared();
    // Installs `provider` (null removes it) and announces the change with
    // kStatusDidChangeNotification.
    static void setShared(std::shared_ptr<HDXProcessStateProvider> provider);

    // True in the audio daemon's own process: no provider serves it, and its
    // process source stays local for good.
    static bool isDaemonProcess();
    static void setDaemonProcess(bool isDaemon);
};
