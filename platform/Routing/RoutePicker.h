// platform::routing: the system's route picker, simulated: its private view-controller class, the controller with
// its table of receivers, the receivers' scripted answers to a press, and the agent that prompts and alerts.
#pragma once

// The picker's class is registered in the object runtime under
// "AVRoutePickerRemoteViewController", below the view-controller class, and
// can be taken out of the registry (a system without it). It makes
// controllers only through requestViewControllerWithCompletion, whose
// completion runs later on the main queue; a test can hold requests back (a
// picker that never loads) and let them go.
//
// A controller discovers receivers while asked to ("startDiscoveringAudioRoutes"
// and "stopDiscoveringAudioRoutes", sent by name): it browses the simulated
// network for "_airplay._tcp" and keeps one table row per receiver found, in
// the order found. Its accessibility element is a scroll area holding an
// "AXTable" whose "AXRows" are the rows; a row's first child is its cell, and
// the cell's children are the receiver's icon ("AXImage"), its name
// ("AXStaticText", the name as "AXValue") and a checkbox ("AXCheckBox",
// "AXValue" 1 while the output context routes to the receiver, else 0). The
// view is 35 points high while no row shows and grows by 44 points a row.
//
// Pressing an unticked checkbox asks the receiver, as ScriptedReceivers says:
// it connects (the context routes to its output device too and the box is
// ticked), or asks for a password through the agent, or refuses (the agent
// shows "Could not connect to …"), or connects as the context's associated
// audio device, or does nothing. Pressing a ticked box drops the receiver
// from the context. Presses may come from any thread; the rest is main thread.
//
// The agent ("com.apple.AirPlayUIAgent") is a running application of its
// own pid, which no real process has, with an accessibility tree of its own:
// its application element's first child is its window, whose second child
// holds the message; an alert has an "OK" button that dismisses it. A test
// answers a password prompt through the agent.
//
//     auto& pickers = RoutePickerViewControllerClass::shared();
//     pickers.requestViewControllerWithCompletion([](auto controller) { ... });
//     ScriptedReceivers::shared().set("Kitchen", {.kind = ScriptedReceiverBehaviour::Kind::refuse});

#include "platform/AppKit/ViewController.h"
#include "platform/Foundation/Value.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/Routing/OutputContext.h"
#include "platform/System/AccessibilityTree.h"
#include "platform/System/RunningApplications.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::network {
class ServiceBrowser;
}

namespace platform::routing {

inline constexpr std::string_view kRoutePickerViewControllerClassName = "AVRoutePickerRemoteViewController";
inline constexpr const char* kAirPlayUIAgentBundleIdentifier = "com.apple.AirPlayUIAgent";
inline constexpr const char* kRoutePickerServiceType = "_airplay._tcp";
inline constexpr double kRoutePickerEmptyHeight = 35;
inline constexpr double kRoutePickerRowHeight = 44;

// What a receiver does when its row is ticked.
struct ScriptedReceiverBehaviour {
    enum class Kind {
        connect,     // routes at once
        password,    // asks for `password` through the agent; the right one connects, a wrong one refuses
        refuse,      // the agent shows that it could not connect
        associate,   // becomes the context's associated audio device `associatedAudioDeviceID`
        ignore,      // nothing happens
    };
    Kind kind = Kind::connect;
    std::string password;
    // When set, the receiver itself judges a password given at the prompt
    // (on the answering thread, for a bounded time) in place of `password`.
    std::function<bool(const std::string& given)> acceptsPassword;
    std::string associatedAudioDeviceID;
    // The output device the context routes to; by default one named as the
    // receiver, its ID the TXT record's "deviceid" (else the name), its AirPlay
    // properties holding the TXT record.
    std::optional<OutputDeviceDescription> device;
};

// The receivers' answers, by receiver name: a scripted one, else what the
// resolver (a receiver asked over its own connection) answers, else connect.
// The resolver runs on the pressing thread and may block for a bounded time.
// Any thread.
class ScriptedReceivers {
public:
    using Resolver = std::function<std::optional<ScriptedReceiverBehaviour>(const std::string& name)>;

    static ScriptedReceivers& shared();
    void set(const std::string& name, ScriptedReceiverBehaviour behaviour);
    void setResolver(Resolver resolver);
    ScriptedReceiverBehaviour behaviour(const std::string& name) const;
    // The scripted answers and the resolver go.
    void reset();

private:
    mutable std::mutex m_mutex;
    std::map<std::string, ScriptedReceiverBehaviour> m_behaviours;   // Guarded by m_mutex.
    Resolver m_resolver;                                             // Guarded by m_mutex.
};

// The system's network user-interface agent. Any thread.
class AirPlayUIAgent {
public:
    static AirPlayUIAgent& shared();

    pid_t pid() const { return m_pid; }
    system::RunningApplication runningApplication() const;
    // The workspace's running applications from now on list the agent too,
    // as a process of a system that has one sees it (its programs call this once).
    void listAmongRunningApplications();

    // "Enter the AirPlay password for “NAME”": `answer` hears the password given, or none when cancelled.
    void showPasswordPrompt(const std::string& receiverName, std::function<void(std::optional<std::string>)> answer);
    // "Could not connect to “NAME”." with its "OK".
    void showConnectionAlert(const std::string& receiverName);
    // The test's answer to the prompt shown; false without one.
    bool answerPrompt(std::optional<std::string> password);
    // The message shown; none while nothing shows.
    std::optional<std::string> message() const;
    // Asked to end: whatever showed goes.
    void terminate();
    int terminations() const;
    // Nothing shown, not asked to end.
    void reset();

private:
    AirPlayUIAgent();
    void show(std::string message, bool alert);

    const pid_t m_pid;
    const std::shared_ptr<system::AccessibilityTree> m_tree;
    mutable std::mutex m_mutex;
    std::optional<std::string> m_message;                                   // Guarded by m_mutex.
    std::function<void(std::optional<std::string>)> m_answer;               // Guarded by m_mutex.
    int m_terminations = 0;                                                 // Guarded by m_mutex.
};

class RoutePickerTable;
class RoutePickerViewControllerClass;

class RoutePickerViewController : public appkit::ViewController, public runtime::RuntimeObject {
public:
    explicit RoutePickerViewController(std::shared_ptr<runtime::RuntimeClass> cls);
    ~RoutePickerViewController() override;
    std::string className() const override { return std::string(kRoutePickerViewControllerClassName); }
    void loadView() override;

    void setOutputContext(std::shared_ptr<OutputContext> context);
    std::shared_ptr<OutputContext> outputContext() const;
    void setRevealsAllRoutes(bool reveals) { m_revealsAllRoutes = reveals; }
    bool revealsAllRoutes() const { return m_revealsAllRoutes; }
    void startDiscoveringAudioRoutes();
    void stopDiscoveringAudioRoutes();
    bool isDiscovering() const;
    int discoveryStarts() const { return m_discoveryStarts; }
    int discoveryStops() const { return m_discoveryStops; }

    // The scroll area holding the table, in the process's window tree.
    system::AccessibilityTree::Node accessibilityNode() const;
    // The receivers' names, in table order.
    std::vector<std::string> rowNames() const;

private:
    void receiverFound(const std::string& name);
    void receiverLost(const std::string& name);
    void fitContent();

    const std::shared_ptr<RoutePickerTable> m_table;
    std::shared_ptr<network::ServiceBrowser> m_browser;
    bool m_revealsAllRoutes = false;
    int m_discoveryStarts = 0;
    int m_discoveryStops = 0;
};

class RoutePickerViewControllerClass : public runtime::RuntimeClass {
public:
    // Registered on first use (below the view-controller class) and kept for the process.
    static RoutePickerViewControllerClass& shared();
    // Takes the class out of the registry, or puts it back.
    static void setRegistered(bool registered);

    // A new controller, handed to `completion` on the main queue.
    void requestViewControllerWithCompletion(std::function<void(std::shared_ptr<RoutePickerViewController>)> completion);
    // While held, requests wait; letting go delivers those that waited.
    void setHoldsRequests(bool holds);
    size_t requestsMade() const;

    RoutePickerViewControllerClass();

private:
    void deliver(std::function<void(std::shared_ptr<RoutePickerViewController>)> completion);

    mutable std::mutex m_mutex;
    bool m_holds = false;                                                                      // Guarded by m_mutex.
    std::vector<std::function<void(std::shared_ptr<RoutePickerViewController>)>> m_held;       // Guarded by m_mutex.
    size_t m_requests = 0;                                                                     // Guarded by m_mutex.
};

} // namespace platform::routing
