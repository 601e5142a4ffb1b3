// KSInstallerEngine: one installer action: its checks, confirmation and blockers, the delegate's hooks, the privileged tool and its report.
#pragma once

#include "KSInstallerBase.h"
#include "KSInstallerError.h"
#include "KSInstallerExecutor.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Monitor.h"
#include "platform/XPC/XPCConnection.h"
#include "platform/XPC/XPCListener.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KSInstallerEngine;

// Every hook is optional: an answer of nothing means "not implemented".
// A NO without an error is a cancellation.
class KSInstallerDelegate {
public:
    virtual ~KSInstallerDelegate() = default;
    virtual std::optional<bool> confirmAction(KSInstallerEngine&, KSInstallerAction, const KSInstallerError& /*warning*/) { return {}; }
    virtual std::optional<bool> prepareForAction(KSInstallerEngine&, KSInstallerAction, std::optional<KSInstallerError>&) { return {}; }
    virtual std::optional<bool> willStartAction(KSInstallerEngine&, KSInstallerAction, std::optional<KSInstallerError>&) { return {}; }
    virtual std::optional<bool> willInterruptWithAction(KSInstallerEngine&, KSInstallerAction, std::optional<KSInstallerError>&) { return {}; }
    // False: not implemented.
    virtual bool didEndAction(KSInstallerEngine&, KSInstallerAction) { return false; }
};

// The process-wide settings that every engine of the process obeys. Any thread.
struct KSInstallerSettings {
    static bool interactive();
    static void setInteractive(bool value);
    static bool force();
    static void setForce(bool value);
    static bool reinstallCanHotswap();
    static void setReinstallCanHotswap(bool value);
    static bool safe();
    static void setSafe(bool value);
};

// One engine performs one action and blocks its calling thread meanwhile.
// The tool's callbacks arrive on XPC's queues and touch only the outcome,
// under the monitor.
class KSInstallerEngine {
public:
    using DependencyFilter = std::function<bool(const std::string& deviceUID, pid_t runner)>;

    // What the engine asks of the system; tests replace parts of it.
    struct Services {
        std::function<bool()> isDriverInstalled;
        std::function<bool()> isPlugInInstalled;
        std::function<bool()> isDriverLoaded;
        std::function<bool()> isSystemVersionSupported;
        std::function<uint32_t()> currentSystemVersion;
        std::function<std::optional<std::string>()> installedVersion;
        std::function<std::optional<std::string>()> installerVersion;
        std::function<bool()> isInstallHotSwappable;
        // The daemon client's names of other software that an uninstall affects.
        std::function<std::vector<std::string>()> warnAboutClientNames;
        // The names of the applications whose processes run a virtual device, sorted.
        std::function<std::vector<std::string>(const DependencyFilter&)> dependencies;
        std::function<void()> removeClientRegistry;
        std::function<void(KSInstallerAction)> preflight;
        std::function<void(KSInstallerAction, bool actionTaken, bool hotSwapping)> postflight;
        std::function<void(platform::dispatch::Duration)> pause;
        std::function<std::unique_ptr<KSInstallerExecutor>()> makeExecutor;
        // Has the launcher start the tool's job for its first connection.
        std::function<void()> startTool;
        std::string toolServiceName;
        static Services system();
    };

    KSInstallerEngine() : KSInstallerEngine(Services::system()) { }
    explicit KSInstallerEngine(Services services);
    ~KSInstallerEngine();

    bool performAction(KSInstallerAction action, std::optional<KSInstallerError>& error);

    void setDelegate(KSInstallerDelegate* delegate) { m_delegate = delegate; }
    KSInstallerDelegate* delegate() const { return m_delegate; }
    bool isInstallHotSwappable() const { return m_isInstallHotSwappable; }
    bool isActionHotSwapping() const { return m_isActionHotSwapping; }

    std::optional<KSInstallerError> warnForAction();
    std::optional<KSInstallerError> prepareForAction();
    // "A", "A and B", "A, B and C".
    static std::string stringWithNameList(const std::vector<std::string>& names);

    // The tool's report: the first outcome of an exchange wins.
    void complete(std::optional<KSInstallerError> error);

private:
    std::optional<KSInstallerError> checkAction();
    std::optional<KSInstallerError> privilegedStep(KSInstallerExecutor& executor);
    std::optional<KSInstallerError> toolExchange();
    void connect();
    void disconnect();
    KSInstallerError toolFailure(const char* what) const;
    std::string participle() const;

    // What the tool's callbacks share with the waiting thread; they may
    // arrive on XPC's queues after the engine is gone, so they hold this.
    struct Exchange {
        platform::dispatch::Monitor monitor;
        std::shared_ptr<platform::xpc::Connection> callbackConnection;   // Guarded by monitor.
        // Guarded by monitor: nothing known yet, or the outcome (an empty error for success).
        std::optional<std::optional<KSInstallerError>> outcome;
        KSInstallerError lostConnection;

        void settle(std::optional<KSInstallerError> error);
    };
    static bool acceptCallback(const std::shared_ptr<Exchange>& exchange, const std::shared_ptr<platform::xpc::Connection>& connection);

    Services m_services;
    KSInstallerAction m_action = KSInstallerActionUninstall;
    bool m_isInstallHotSwappable = false;
    bool m_isActionHotSwapping = false;
    std::shared_ptr<Exchange> m_exchange = std::make_shared<Exchange>();
    std::shared_ptr<platform::xpc::Listener> m_callbackListener;
    std::shared_ptr<platform::xpc::Connection> m_serverConnection;
    KSInstallerDelegate* m_delegate = nullptr;
};

// The names of the applications whose processes run a virtual device the
// filter accepts (a process without an application is "Process <pid>"),
// sorted without regard to case; one name per process.
std::vector<std::string> KSInstallerDependencyNames(const KSInstallerEngine::DependencyFilter& filter);
