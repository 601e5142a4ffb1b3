// KSInstallerEngine: the order of one action, its warnings and blockers, and the exchange with the install tool.
#include "KSInstallerEngine.h"

#include "KSInstallToolInterface.h"
#include "KSVersionStringCompare.h"
#include "ZLDebug.h"
#include "platform/Foundation/Format.h"

#include <thread>

using platform::foundation::format;
using namespace std::chrono_literals;
namespace xpc = platform::xpc;
namespace dispatch = platform::dispatch;

namespace {

// Process-wide and shared by every engine. They are read where they are needed rather than copied
// at the start, so a change made during an action affects the steps that have not read them yet.
std::atomic<bool> gInteractive {true};
std::atomic<bool> gForce {false};
std::atomic<bool> gReinstallCanHotswap {false};
std::atomic<bool> gSafe {false};

// A hook's NO without an error is a cancellation.
std::optional<KSInstallerError> refusal(std::optional<KSInstallerError> error)
{
    // Gives callers an error in either case, so that a refusal cannot be mistaken for success,
    // which is an empty error.
    return error ? error : KSInstallerError::cancelled();
}

// The current wall second plus `seconds`, as a deadline on the monotonic clock.
dispatch::TimePoint wholeSecondsFromNow(int seconds)
{
    auto wall = dispatch::wallNow();
    // Rounding down shortens the wait by up to a second: at 0.7 past the second, 10 seconds become
    // 9.3. Only the difference is carried over to the monotonic clock, so later changes of the
    // wall clock do not move the deadline.
    auto whole = std::chrono::floor<std::chrono::seconds>(wall) + std::chrono::seconds(seconds);
    return dispatch::MonotonicClock::now() + std::chrono::duration_cast<dispatch::Duration>(whole - wall);
}

} // namespace

bool KSInstallerSettings::interactive() { return gInteractive; }
void KSInstallerSettings::setInteractive(bool value) { gInteractive = value; }
bool KSInstallerSettings::force() { return gForce; }
void KSInstallerSettings::setForce(bool value) { gForce = value; }
bool KSInstallerSettings::reinstallCanHotswap() { return gReinstallCanHotswap; }
void KSInstallerSettings::setReinstallCanHotswap(bool value) { gReinstallCanHotswap = value; }
bool KSInstallerSettings::safe() { return gSafe; }
void KSInstallerSettings::setSafe(bool value) { gSafe = value; }

KSInstallerEngine::KSInstallerEngine(Services services)
    : m_services(std::move(services))
{
    // Asked once per engine. performAction() relies on this answer, so an engine kept for a long
    // time would decide on an old state.
    m_isInstallHotSwappable = m_services.isInstallHotSwappable();
}

KSInstallerEngine::~KSInstallerEngine()
{
    disconnect();
}

std::string KSInstallerEngine::participle() const
{
    return KSInstallerBase::verbPastParticipleForAction(m_action);
}

// Runs the checks, then the delegate's willStartAction, then the privileged step inside the
// executor's authentication. The caller's error is overwritten from the start and success means
// that it ended up empty. An action stopped by the checks or by willStartAction does not reach
// didEndAction.
bool KSInstallerEngine::performAction(KSInstallerAction action, std::optional<KSInstallerError>& error)
{
    m_action = action;
    // Removing the driver is never a hot swap, and a reinstall is one only when the setting allows
    // it.
    m_isActionHotSwapping = m_isInstallHotSwappable
        && (action == KSInstallerActionInstall || action == KSInstallerActionUpdate
            || (action == KSInstallerActionReinstall && KSInstallerSettings::reinstallCanHotswap()));
    error = checkAction();
    if (!error) {
        std::optional<KSInstallerError> refused;
        if (m_delegate) {
            if (auto answer = m_delegate->willStartAction(*this, action, refused); answer && !*answer) {
                error = refusal(refused);
                ZLLogf(ZLLogLevelError, "%@ denied by willStartAction: %@\n", KSInstallerBase::capitalised(KSInstallerBase::nounForAction(action)),
                    error->description);
                return false;
            }
        }
        auto executor = m_services.makeExecutor();
        // The block reports through its own error and its return value; authenticate() gets
        // `error` to fill for the caller. The executor is passed on because the privileged step
        // performs the tool exchange through it.
        executor->authenticate(action, error, [&](std::optional<KSInstallerError>& stepError) {
            stepError = privilegedStep(*executor);
            return !stepError;
        });
        if (m_delegate) {
            // A cancelled action or a hot swap skips the wait; other failures still wait.
            // didEndAction follows in all these cases, with or without an error.
            if (!(error && error->isCancellation()) && !m_isActionHotSwapping)
                m_services.pause(1s);
            m_delegate->didEndAction(*this, action);
        }
    }
    if (error)
        ZLLogf(ZLLogLevelError, "%@\n", error->description);
    return !error;
}

// Returns the first reason not to go on, or nothing. The cheap refusals come first, so the user is
// not asked to confirm an action that could not run anyway.
std::optional<KSInstallerError> KSInstallerEngine::checkAction()
{
    const bool removing = m_action == KSInstallerActionUninstall || m_action == KSInstallerActionUninstallDryRun;
    const bool driverInstalled = m_services.isDriverInstalled();
    const bool loaded = m_services.isDriverLoaded();
    if (removing) {
        // One remaining piece is enough to allow removal: a bundle, a plug-in, or a driver that is
        // still loaded after its files have gone.
        if (!driverInstalled && !m_services.isPlugInInstalled() && !loaded)
            return KSInstallerError::failed(format("ORB could not be %@, it is not installed", participle()));
    } else {
        if (!m_services.isSystemVersionSupported()) {
            uint32_t version = m_services.currentSystemVersion();
            // Unpacks one byte per part: 0x0E0403 is shown as 14.4.3.
            auto error = KSInstallerError::failed(format("ORB could not be %@, macOS %u.%u.%u is not supported", participle(),
                (version >> 16) & 0xFF, (version >> 8) & 0xFF, version & 0xFF));
            error.code = KSErrorSystemNotSupported;
            return error;
        }
        // Install and update need a strictly newer version; the same version again is what
        // reinstall is for. Without an installed version there is nothing to beat, so an update
        // passes as well.
        if (m_action != KSInstallerActionReinstall) {
            auto installed = m_services.installedVersion();
            auto installer = m_services.installerVersion();
            if (installed && KSVersionStringCompare(installer ? *installer : std::string(), *installed) <= 0)
                return KSInstallerError::failed(format("ORB could not be %@, it must be newer than what is currently installed", participle()));
        }
    }
    // Clients can be affected only by a driver that is both installed and loaded. Otherwise the
    // warning, the delegate's prepareForAction and the search for blockers are all skipped.
    if (driverInstalled && loaded) {
        if (auto warning = warnForAction()) {
            if (KSInstallerSettings::interactive()) {
                std::optional<bool> confirmed = m_delegate ? m_delegate->confirmAction(*this, m_action, *warning) : std::nullopt;
                // Without a window to ask in, only the delegate can confirm.
                if (!confirmed.value_or(false))
                    return KSInstallerError::cancelled();
            }
            // Applies even after the user has confirmed. With both `interactive` and `safe` off,
            // the warning is only logged and the action goes on.
            if (KSInstallerSettings::safe())
                return warning;
        }
        // The preparation runs under `force` too, with its hook and its pause; only its result is
        // dropped, including a refusal by the delegate.
        if (auto blocker = prepareForAction(); blocker && !KSInstallerSettings::force())
            return blocker;
    }
    return std::nullopt;
}

std::optional<KSInstallerError> KSInstallerEngine::warnForAction()
{
    if (m_action != KSInstallerActionUninstall)
        return std::nullopt;
    auto names = m_services.warnAboutClientNames();
    if (names.empty())
        return std::nullopt;
    const std::string list = stringWithNameList(names);
    ZLLogf(ZLLogLevelWarning, "%@ ORB could affect %@\n", KSInstallerBase::capitalised(KSInstallerBase::verbPresentParticipleForAction(m_action)), list);
    std::string question = KSInstallerSettings::interactive() ? format(" Are you sure you wish to %@?", KSInstallerBase::nounForAction(m_action)) : "";
    KSInstallerError warning = KSInstallerError::failed("Uninstalling will affect other software");
    warning.code = KSErrorWarning;
    warning.recoverySuggestion = format("The Open Relay Bus (ORB) plugin is also used by %@.%@", list, question);
    // The bare name list travels beside the sentence, so a delegate can show the names without
    // parsing the text.
    warning.blockerDescription = list;
    return warning;
}

std::optional<KSInstallerError> KSInstallerEngine::prepareForAction()
{
    if (m_delegate) {
        std::optional<KSInstallerError> refused;
        // A delegate that gives no opinion is passed over without a pause. After a YES, the second
        // of waiting comes before the dependencies are read, so clients that were just told to
        // stop have time to let go.
        if (auto answer = m_delegate->prepareForAction(*this, m_action, refused)) {
            if (!*answer)
                return refusal(refused);
            if (!m_isActionHotSwapping)
                m_services.pause(1s);
        }
    }
    const std::string noun = KSInstallerBase::capitalised(KSInstallerBase::nounForAction(m_action));
    auto blocked = [&](const std::vector<std::string>& names, std::string suggestion, std::string blocker) {
        ZLLogf(ZLLogLevelError, "%@ blocked by %@\n", noun, stringWithNameList(names));
        return KSInstallerError::blocked(format("ORB could not be %@", participle()), std::move(suggestion), std::move(blocker));
    };
    const pid_t self = getpid();
    // This process is looked for first because its user needs other advice: end the capture, not
    // quit the application.
    auto own = m_services.dependencies([self](const std::string&, pid_t runner) { return runner == self; });
    if (!own.empty()) {
        return blocked(own,
            format("%@ is currently using ORB, so it could not be %@.\n\nPlease end all audio capture within %@, then try again.", own[0],
                participle(), own[0]),
            own[0]);
    }
    // A null filter asks for the dependencies of all processes.
    auto all = m_services.dependencies(nullptr);
    if (!all.empty()) {
        const std::string list = stringWithNameList(all);
        return blocked(all,
            format("ORB could not be %@, because it's currently in use by %@.\n\nPlease quit %@, then try again.", participle(), list,
                all.size() == 1 ? list : std::string("those applications")),
            list);
    }
    return std::nullopt;
}

// Joins names as in a sentence: "A", "A and B", "A, B and C". An empty list gives an empty string.
std::string KSInstallerEngine::stringWithNameList(const std::vector<std::string>& names)
{
    std::string joined;
    for (size_t index = 0; index < names.size(); ++index) {
        if (index > 0)
            joined += index + 1 == names.size() ? " and " : ", ";
        joined += names[index];
    }
    return joined;
}

std::optional<KSInstallerError> KSInstallerEngine::privilegedStep(KSInstallerExecutor& executor)
{
    // A plain install does not call this hook. Unlike the other hooks, an error left here stops
    // the action even when the answer was YES.
    if (m_action != KSInstallerActionInstall && m_delegate) {
        std::optional<KSInstallerError> refused;
        if (auto answer = m_delegate->willInterruptWithAction(*this, m_action, refused)) {
            if (!*answer) {
                ZLLogf(ZLLogLevelError, "%@ denied by willInterruptWithAction\n", KSInstallerBase::capitalised(KSInstallerBase::nounForAction(m_action)));
                return refusal(refused);
            }
            if (refused)
                return refused;
        }
    }
    if (m_action == KSInstallerActionUninstall)
        m_services.removeClientRegistry();
    // The dry run has to end before the exchange: the tool is told only the action's noun, which
    // is the same for both kinds of uninstall, so it would carry out a real one.
    if (m_action == KSInstallerActionUninstallDryRun)
        return std::nullopt;
    m_services.preflight(m_action);
    std::optional<KSInstallerError> error;
    executor.perform(error, [&](std::optional<KSInstallerError>& exchangeError) {
        exchangeError = toolExchange();
        return !exchangeError;
    });
    bool actionTaken;
    {
        auto lock = m_exchange->monitor.lock();
        // An outcome is present after a failure or a timeout too, so this tells that the exchange
        // was settled, not that it succeeded. The exchange object outlives disconnect() for this
        // reading.
        actionTaken = m_exchange->outcome.has_value();
    }
    m_services.postflight(m_action, actionTaken, m_isActionHotSwapping);
    return error;
}

KSInstallerError KSInstallerEngine::toolFailure(const char* what) const
{
    return KSInstallerError::failed(format("ORB could not be %@, install tool %s", participle(), what));
}

// The first outcome wins. Reports, lost connections and complete() may arrive in any order, and a
// connection closed after a successful report must not turn it into a failure. An outcome that is
// present but empty means success.
void KSInstallerEngine::Exchange::settle(std::optional<KSInstallerError> error)
{
    auto lock = monitor.lock();
    if (!outcome)
        outcome = std::move(error);
    monitor.notifyAll();
}

std::optional<KSInstallerError> KSInstallerEngine::toolExchange()
{
    connect();
    std::optional<KSInstallerError> result;
    {
        auto& exchange = *m_exchange;
        auto lock = exchange.monitor.lock();
        // Waits for the tool to call back, or for an early failure. On a timeout the outcome is
        // set directly, since the lock is already held, and the next wait then finds it and
        // returns at once.
        if (!exchange.monitor.waitUntil(lock, wholeSecondsFromNow(10),
                [&] { return exchange.callbackConnection || exchange.outcome; }, "the install tool's check-in"))
            exchange.outcome = toolFailure("failed to check in");
        // This deadline starts only after the check-in, so the two waits together can take close
        // to 30 seconds.
        if (!exchange.monitor.waitUntil(lock, wholeSecondsFromNow(20), [&] { return exchange.outcome.has_value(); },
                "the install tool's report"))
            exchange.outcome = toolFailure("timed out");
        // Copied under the lock, before disconnect() closes the connections.
        result = *exchange.outcome;
    }
    disconnect();
    return result;
}

bool KSInstallerEngine::acceptCallback(const std::shared_ptr<Exchange>& exchange, const std::shared_ptr<xpc::Connection>& connection)
{
    {
        auto lock = exchange->monitor.lock();
        // One callback connection per exchange; a second one is turned away while the first is
        // held.
        if (exchange->callbackConnection)
            return false;
        exchange->callbackConnection = connection;
        connection->setExportedInterface(KSInstallClientInterface());
        // The exchange owns the connection and the connection owns these handlers, so a strong
        // pointer would keep all of them alive in a circle.
        std::weak_ptr<Exchange> weak = exchange;
        connection->setExportedObject({{"complete:", [weak](xpc::Arguments arguments, xpc::ReplyHandler) {
            auto shared = weak.lock();
            if (!shared)
                return;
            xpc::Value reported = xpc::valueAt(arguments, 0);
            shared->settle(reported.error() ? std::optional(KSInstallerError::fromErrorValue(*reported.error())) : std::nullopt);
        }}});
        connection->setInvalidationHandler([weak] {
            if (auto shared = weak.lock())
                shared->settle(shared->lostConnection);
        });
        ZLLog(ZLLogLevelInfo, "Install tool checked in\n");
        exchange->monitor.notifyAll();
    }
    // Resumed only when the interface, object and handlers are in place, and after the lock is
    // released, because the handlers take it in settle().
    connection->resume();
    return true;
}

void KSInstallerEngine::complete(std::optional<KSInstallerError> error)
{
    m_exchange->settle(std::move(error));
}

void KSInstallerEngine::connect()
{
    ZLLog(ZLLogLevelInfo, "Launching install tool...\n");
    // A new exchange for each connection: late callbacks hold a weak pointer to the old one and
    // cannot settle this one.
    m_exchange = std::make_shared<Exchange>();
    // Prepared now because the handlers see only the exchange, not the engine whose action the
    // text names.
    m_exchange->lostConnection = toolFailure("failed");
    std::weak_ptr<Exchange> weak = m_exchange;
    m_callbackListener = xpc::Listener::anonymous();
    m_callbackListener->setDelegate([weak](const std::shared_ptr<xpc::Connection>& connection) {
        auto shared = weak.lock();
        return shared && acceptCallback(shared, connection);
    });
    // The listener must be running before the tool gets its endpoint, or the tool's call back
    // could find nobody.
    m_callbackListener->resume();
    m_services.startTool();
    m_serverConnection = xpc::Connection::withMachServiceName(m_services.toolServiceName);
    m_serverConnection->setRemoteObjectInterface(KSInstallServerInterface());
    m_serverConnection->setInvalidationHandler([weak] {
        if (auto shared = weak.lock())
            shared->settle(shared->lostConnection);
    });
    m_serverConnection->resume();
    m_serverConnection->remoteObjectProxy().call("checkin:action:hotswap:",
        {m_callbackListener->endpoint(), xpc::Value(KSInstallerBase::nounForAction(m_action)), xpc::Value(m_isActionHotSwapping)});
}

void KSInstallerEngine::disconnect()
{
    if (m_serverConnection) {
        // Sent before the invalidation, after which this connection can carry no more messages.
        m_serverConnection->remoteObjectProxy().call("terminate", {});
        m_serverConnection->invalidate();
        m_serverConnection.reset();
    }
    std::shared_ptr<xpc::Connection> callback;
    {
        auto lock = m_exchange->monitor.lock();
        // Taken out under the lock but invalidated outside it, since the connection's invalidation
        // handler locks the same monitor through settle().
        callback = std::move(m_exchange->callbackConnection);
    }
    if (callback)
        callback->invalidate();
    if (m_callbackListener) {
        m_callbackListener->invalidate();
        m_callbackListener.reset();
    }
}
