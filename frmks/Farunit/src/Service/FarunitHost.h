#pragma once

#include "FarunitHostProcessor.h"
#include "VLAUHostLaunchContext.h"

#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/WorkItem.h"
#include "platform/XPC/XPCConnection.h"
#include "platform/XPC/XPCListener.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What the host's editors bring to the service: the process-wide window hooks, the observers of the host's
// windows, and an editor window per registration. The area that shows editors builds on this one, so the host
// program hands its editors to the service before start-up; without them editor requests are answered with nothing.
class FarunitHostEditors {
public:
    virtual ~FarunitHostEditors() = default;
    using Loaded = std::function<void(std::shared_ptr<VLAUServiceWindowInitialState>)>;

    // Once per process, early in start-up.
    virtual void installWindowHooks() = 0;
    // Once per process, later in start-up; the service keeps what this returns.
    virtual std::shared_ptr<void> installWindowObservers(
        std::function<void(const std::shared_ptr<platform::appkit::Window>&)> serviceWindowWillClose) = 0;
    // A new editor window for a registered unit, on the main thread. `loaded` is called once, on the main thread
    // when the unit's editor has loaded, with the state to answer or none; with none also when no window is made or
    // the editor goes before it ever loads.
    virtual std::shared_ptr<platform::appkit::Window> makeEditorWindow(const std::shared_ptr<VLAURegistration>& registration,
        const std::shared_ptr<FarunitHostProcessor>& processor, VLAUEdgeInsets insets, Loaded loaded) = 0;
    // Whether a listed window carries the host's editor controller.
    virtual bool hasEditorController(const platform::appkit::Window& window) = 0;
    // Lets go of a listed window's controller and content.
    virtual void releaseContent(platform::appkit::Window& window) = 0;
    // The state an application embeds a listed editor window by; none without an endpoint to give.
    virtual std::shared_ptr<VLAUServiceWindowInitialState> initialState(
        const std::shared_ptr<platform::appkit::Window>& window) = 0;
};

// The host process's one service object: it accepts the clients' connections, keeps a processor for each
// registered unit instance, and ends the process once no client uses it.
class FarunitHost : public FarunitHostProcessorOwner, public std::enable_shared_from_this<FarunitHost> {
public:
    // How the process ends: at once without exit handlers, or normally with them. Tests replace it.
    enum class Exit { Immediate, Normal };
    using Terminator = std::function<void(Exit, const std::string& message)>;

    static const std::shared_ptr<FarunitHost>& shared();
    // A service on the given listener (or none), for tests and for `shared`.
    static std::shared_ptr<FarunitHost> create(std::shared_ptr<platform::xpc::Listener> listener);
    ~FarunitHost() override;

    void setTerminator(Terminator terminator);
    // Before `start`.
    void setEditors(std::shared_ptr<FarunitHostEditors> editors);
    // Start-up: parses the launch context from `arguments`, then serves the listener and arms the first check.
    void start(const std::vector<std::string>& arguments);
    void initializeServiceIfNeeded();

    bool acceptConnection(const std::shared_ptr<platform::xpc::Connection>& connection);
    void scheduleNoConnectionTermination(double seconds);
    void applyLaunchContext(const std::string& encoded);
    using RegisterReply = std::function<void(std::shared_ptr<VLAUInitialState>, int32_t)>;
    void registerUnit(std::shared_ptr<VLAURegistration> registration, double rate, uint32_t channels,
        std::optional<platform::foundation::Value> settings, RegisterReply reply);
    void deregister(const std::shared_ptr<VLAURegistration>& registration) override;
    void connectionStateChanged() override;
    void closeServiceWindow(const std::shared_ptr<VLAURegistration>& registration) override;
    // A window that closes stops being listed as an editor window.
    void serviceWindowWillClose(const std::shared_ptr<platform::appkit::Window>& window);
    void schedulePruning();
    std::shared_ptr<FarunitHostProcessor> processorForUUID(const std::string& uuid) const;
    // The client's theme and accent colour, taken on the main queue.
    void hostAppThemeChanged(platform::graphics::Color accent);
    // The editor of a registered instance, in a window of its own; answered once the editor has loaded, with
    // nothing for an unregistered instance, a generic editor or a window without an endpoint.
    using EditorReply = std::function<void(std::shared_ptr<VLAUServiceWindowInitialState>)>;
    void viewController(std::shared_ptr<VLAURegistration> registration, VLAUEdgeInsets insets, EditorReply reply);
    // The editor window listed for a registration, read on the main queue.
    std::shared_ptr<platform::appkit::Window> serviceWindow(const std::shared_ptr<VLAURegistration>& registration);
    std::shared_ptr<platform::appkit::Window> serviceWindowForUUID(const std::string& uuid);
    void requestDebugSampling();
    void watchdogIdle();
    double mainThreadLastActive() const { return m_mainThreadLastActive.load(); }
    // The watchdog asks `queue` (the main queue unless a test names another) to note that it is alive, once a
    // second, and asks the clients for a sample once it has not answered for more than 5 s.
    void setWatchdogQueue(std::shared_ptr<platform::dispatch::Queue> queue);
    // A test's way out: the watchdog ends after its current second, and the join waits for that.
    void stopMainThreadWatchdog();
    void joinMainThreadWatchdog();

    std::optional<VLAUHostLaunchContext> launchContext() const;
    size_t registrationCount() const;
    size_t connectionCount() const;
    bool wakeupsMonitorDisabled() const;
    std::map<std::string, platform::xpc::MethodHandler> exportedMethods();

    struct PassKey {
        explicit PassKey() = default;
    };
    FarunitHost(PassKey, std::shared_ptr<platform::xpc::Listener> listener);

private:
    void connectionEnded(const std::shared_ptr<platform::xpc::Connection>& connection);
    void noConnectionCheck();
    void prune();
    void removeRegistration(const std::shared_ptr<VLAURegistration>& registration,
        const std::shared_ptr<FarunitHostProcessor>& processor);
    void updateWakeupsMonitor();
    void terminate(const char* message, Exit how);
    void initializeService();
    void startMainThreadWatchdog();
    void runMainThreadWatchdog();

    struct RegistrationLess {
        bool operator()(const std::shared_ptr<VLAURegistration>& a, const std::shared_ptr<VLAURegistration>& b) const
        {
            return a->uuid() < b->uuid();
        }
    };

    std::shared_ptr<platform::xpc::Listener> m_listener;
    mutable std::recursive_mutex m_stateLock;
    // Guarded by m_stateLock:
    std::map<std::shared_ptr<VLAURegistration>, std::shared_ptr<FarunitHostProcessor>, RegistrationLess> m_registeredPlugins;
    std::map<std::string, std::shared_ptr<FarunitHostProcessor>> m_registeredPluginsByUUID;
    std::vector<std::shared_ptr<platform::xpc::Connection>> m_connections;
    bool m_didInitializeService = false;
    std::optional<VLAUHostLaunchContext> m_launchContext;
    std::shared_ptr<platform::dispatch::WorkItem> m_pendingNoConnectionTermination;
    bool m_wakeupsMonitorDisabled = false;
    Terminator m_terminator;
    // Written by the main thread, read by the watchdog's.
    std::atomic<double> m_mainThreadLastActive {0};
    // Main thread only.
    std::shared_ptr<platform::dispatch::WorkItem> m_connectionStateChangedWork;
    std::map<std::shared_ptr<VLAURegistration>, std::shared_ptr<platform::appkit::Window>, RegistrationLess> m_serviceWindows;
    // Set before start-up.
    std::shared_ptr<FarunitHostEditors> m_editors;
    std::shared_ptr<void> m_cancellable;
    // The watchdog's; set before it starts.
    std::shared_ptr<platform::dispatch::Queue> m_watchdogQueue;
    std::atomic<bool> m_watchdogStopped {false};
    std::unique_ptr<platform::dispatch::Thread> m_watchdog;
};

// The display text and the identifier of a host from its launch context's hint and grouping mode; both empty when
// the audio daemon did not start the host.
struct FarunitHostDisplayNames {
    std::string display;
    std::string identifier;
    bool operator==(const FarunitHostDisplayNames&) const = default;
};
FarunitHostDisplayNames FarunitHostDisplayNamesFor(const std::optional<std::string>& descriptorHint,
    VLAUHostGroupingMode groupingMode, bool startedByDaemon);
// "<application> (FarunitHost)", with " [<display>]" when there is a display text.
std::string FarunitHostDisplayName(const std::string& applicationName, const FarunitHostDisplayNames& names);
// The process name with the host's suffix, once.
std::string FarunitHostProcessName(const std::string& current);
// Mach-port guard violations made survivable: the new behaviour and the line that says so.
struct FarunitHostGuardChange {
    uint32_t behaviour;
    std::string message;
};
FarunitHostGuardChange FarunitHostGuardBehaviour(uint32_t old, int32_t setResult);
// Reads the task's guard behaviour and makes port violations survivable when they are fatal; the line that says
// what happened.
std::string FarunitHostAdjustGuardBehaviour();
// The process-wide hooks the host's windows need, once.
void FarunitHostInstallWindowHooks();
// Takes on the client application's identity: its bundle as the main bundle, its defaults suite as the standard
// defaults (for every reader in the process), the theme centre's suite beside it, and the host's display name after
// it.
void FarunitHostSetUp(const VLAUHostLaunchContext& context);
std::string FarunitHostApplicationDisplayName();
std::shared_ptr<platform::defaults::UserDefaults> FarunitHostStandardDefaults();
// Whether this process is being traced, from its TracerPid; nothing when the record cannot be read.
std::optional<bool> FarunitHostIsTraced();
// Waits until a debugger is attached, checking every 100 ms through `traced` and `pause`; says so before and after,
// unless one is attached already. A failed read counts as not traced.
void FarunitHostWaitForDebugger(const std::function<std::optional<bool>()>& traced,
    const std::function<void(std::chrono::milliseconds)>& pause, int32_t pid);
// The button an event of the given type stands for, whatever button it carries.
int FarunitHostButtonNumber(int eventType);
