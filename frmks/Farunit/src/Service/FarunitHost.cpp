/*
 * Runs the process that hosts audio units for clients over XPC. Starting it applies the launch
 * context, prepares the service on the main queue and resumes the listener; accepted connections
 * can then register units, ask for editor windows and send theme changes. Registrations live in
 * two tables, by registration and by UUID, which change together under m_stateLock, while the
 * window table is touched only on the main queue. The process ends itself when connections,
 * registrations or processor clients run out. Work that waits for the main queue must not start
 * with m_stateLock held.
 */
#include "FarunitHost.h"

#include "KSAudiodClient+Services.h"
#include "KSAudiodClient.h"
#include "VLAUBundle.h"
#include "VLAUDebugLog.h"
#include "VLAUDebugLogger.h"
#include "VLAUDescriptor+VLAUPresets.h"
#include "VLAUDescriptor.h"
#include "VLAUServiceConstants.h"
#include "VLAUWindowQueueHelpers.h"
#include "MWAppThemeCenter.h"
#include "NSBundle+VLAU.h"
#include "VLAUAccentColor.h"
#include "VLAUAudioMessages.h"
#include "VLAURemoteViewCoding.h"
#include "VLAUXPCProtocols.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/WindowServerConnection.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Foundation/Format.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Mach/GuardBehavior.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <unistd.h>

using platform::dispatch::Queue;
using platform::dispatch::WorkItem;
using platform::dispatch::durationFromSeconds;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::xpc::Arguments;
using platform::xpc::Connection;
using platform::xpc::ReplyHandler;

using namespace std::chrono_literals;

namespace {

// Answers both a unit that is not valid on disk and a registration that could not be decoded from
// the client's message.
constexpr int32_t kStatusNotOnDisk = 6000;
// The instance's own answer to a channel count it cannot split.
constexpr int32_t kStatusBadChannelCount = 6007;
constexpr double kConnectionCheckSeconds = 30;
// A client that connects again within this quarter of a second cancels the check in
// acceptConnection and keeps the process alive.
constexpr double kLastConnectionGoneSeconds = 0.25;


// For "  Synth\n" first is 2 and last is 6, so five characters are copied. Text of blanks alone
// returns early; past that point last is sure to be found.
std::string trimmed(std::string_view text)
{
    const char* blanks = " \t\n\r\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

std::string describeWindow(const platform::appkit::Window& window)
{
    return platform::foundation::format("<%s: %p>", window.className().c_str(), static_cast<const void*>(&window));
}

// Callers capture locals by reference and use the returned value, so the work has to be finished
// when this returns. A caller that holds m_stateLock could block for good, since work on the main
// queue takes that lock too.
template<typename F>
auto onMain(F&& work)
{
    return VLAUSyncUnlessOnCurrentQueue(*Queue::main(), std::forward<F>(work));
}

// Null means that the service name could not be claimed; start then runs without a listener.
std::shared_ptr<platform::xpc::Listener> serviceListener()
{
    if (std::getenv("KSAUDIOD_SERVICE_LABEL"))
        return KSAudiodServiceListener(*KSAudiodClient::sharedClient());
    // Run as the application's own service, under the name its launcher was given.
    const char* name = std::getenv(std::string(VLAUServiceConstants::envLauncherServiceName).c_str());
    // A variable that is set but empty counts as unset.
    auto listener = platform::xpc::Listener::withMachServiceName(name && *name ? name : "com.velmora.FarunitHost");
    if (!listener) {
        VLAUDebugLog("Unable to serve the host service: " + listener.error().message);
        return nullptr;
    }
    return listener.value();
}

} // namespace

// Outside the daemon both texts stay empty. With the hint " Synth ", mode 1 gives "Synth" for both
// the display text and the identifier, while mode 2 shows nothing and keeps " Synth " untrimmed as
// the identifier. Mode 0 looks the hint up as a uid and falls back to the bare uid when no valid
// unit is found.
FarunitHostDisplayNames FarunitHostDisplayNamesFor(const std::optional<std::string>& descriptorHint,
    VLAUHostGroupingMode groupingMode, bool startedByDaemon)
{
    if (!startedByDaemon)
        return {};
    const std::string hint = descriptorHint ? trimmed(*descriptorHint) : std::string();
    switch (groupingMode) {
    case 0: {
        if (!descriptorHint)
            return {"", "<nil>"};
        // The catalogue keeps a descriptor for any uid; only an installed unit names the host.
        if (auto unit = VLAUDescriptor::unitWithUid(*descriptorHint); unit && unit->validOnDisk())
            return {trimmed(unit->name()), unit->uid()};
        return {"", *descriptorHint};
    }
    case 2:
        return {"", descriptorHint ? *descriptorHint : std::string("<nil>")};
    case 1:
        // A hint of blanks alone was trimmed to nothing and is treated like a missing one.
        if (!hint.empty())
            return {hint, hint};
        return {"", "<nil>"};
    default:
        return {};
    }
}

// "Studio" with the display text "Synth" gives "Studio (FarunitHost) [Synth]"; an empty display
// text leaves the brackets out.
std::string FarunitHostDisplayName(const std::string& applicationName, const FarunitHostDisplayNames& names)
{
    std::string out = applicationName + " (FarunitHost)";
    if (!names.display.empty())
        out += " [" + names.display + "]";
    return out;
}

// Applying it twice is harmless: "Host" becomes "HostXPCAUv3", which already contains the suffix
// and is returned unchanged.
std::string FarunitHostProcessName(const std::string& current)
{
    return current.find("XPCAUv3") == std::string::npos ? current + "XPCAUv3" : current;
}

// Computes only; the caller reads and sets the real value. From 0x8f the result is 0x5f: bits 4 to
// 7 are replaced and all others stay. The new value lacks bit 0x80, so a second pass takes the
// first branch and changes nothing.
FarunitHostGuardChange FarunitHostGuardBehaviour(uint32_t old, int32_t setResult)
{
    char text[128];
    if (!(old & 0x80)) {
        std::snprintf(text, sizeof text, "Mach port guard behavior 0x%x is not fatal", old);
        return {old, text};
    }
    const uint32_t behaviour = (old & ~0xF0u) | 0x50u;
    std::snprintf(text, sizeof text, "Mach port guard behavior 0x%x -> 0x%x (%d)", old, behaviour, int(setResult));
    return {behaviour, text};
}

// The rule is asked twice: first with a placeholder result, just to learn the new value, then with
// the result of the real set call, so that the message reports it. If the read fails, nothing is
// set.
std::string FarunitHostAdjustGuardBehaviour()
{
    uint32_t old = 0;
    if (const auto result = platform::mach::taskGetExcGuardBehavior(&old); result != platform::mach::KERN_SUCCESS)
        return "task_get_exc_guard_behavior failed: " + std::to_string(result);
    const uint32_t behaviour = FarunitHostGuardBehaviour(old, 0).behaviour;
    // Without bit 0x80 the task is left untouched and only the message is made.
    if (behaviour == old && !(old & 0x80))
        return FarunitHostGuardBehaviour(old, 0).message;
    return FarunitHostGuardBehaviour(old, platform::mach::taskSetExcGuardBehavior(behaviour)).message;
}

void FarunitHostInstallWindowHooks()
{
    // The editors' own window classes and the send-event hook come with the editor path; what every window of the
    // process needs now is the sheets' dimming left to the application that shows them.
    static const bool installed = [] {
        // Runs in the initialiser of a static, so it happens once per process, even when several
        // threads or hosts arrive here together.
        VLAUInstallSheetDimmingSuppression();
        return true;
    }();
    (void)installed;
}

// A type outside the two groups also answers 0, so 0 does not tell that the type was recognised.
// The hook set in start ignores the previous answer, which makes this table decide for every event
// that asks it.
int FarunitHostButtonNumber(int eventType)
{
    switch (eventType) {
    case 3:
    case 4:
    case 7:
        return 1;
    case 25:
    case 26:
    case 27:
        return 2;
    default:
        return 0;
    }
}

namespace {

// Not recursive, and the defaults hook below takes it whenever the standard defaults are asked
// for. Code that holds it must therefore never call standardUserDefaults.
std::mutex s_identityLock;
std::string s_displayName;                                          // Guarded by s_identityLock.
std::shared_ptr<platform::defaults::UserDefaults> s_standardDefaults;  // Guarded by s_identityLock.

// A bundle's identifier names a suite only when it is a file name: the client's Info.plist is outside input.
bool namesASuite(const std::string& identifier)
{
    return !identifier.empty() && identifier != "." && identifier != ".." && identifier.find('/') == std::string::npos
        && identifier.find('\0') == std::string::npos;
}

// From now on every reader of the standard defaults in the process, the units' code included, reads and writes the
// client's domain. Installed once; a later set-up only replaces the suite answered.
void answerStandardDefaultsWithTheClients()
{
    // Installing under a key a second time changes nothing.
    platform::defaults::standardUserDefaultsHook().install("FarunitHost", [](const auto& previous) {
        // As long as no suite has been stored, the earlier answer stands.
        if (auto replacement = FarunitHostStandardDefaults())
            return replacement;
        return previous();
    });
}

} // namespace

// Empty until the first set-up that finds its bundle.
std::string FarunitHostApplicationDisplayName()
{
    std::lock_guard lock(s_identityLock);
    return s_displayName;
}

// Null until a set-up has met a usable identifier. The returned pointer keeps its suite alive even
// if a later set-up replaces the stored one.
std::shared_ptr<platform::defaults::UserDefaults> FarunitHostStandardDefaults()
{
    std::lock_guard lock(s_identityLock);
    return s_standardDefaults;
}

// Runs at start and again for each changed context a client sends, so every step has to bear
// repetition. A path without a bundle leaves everything as it was; an unusable identifier skips
// only the defaults, and the main bundle and the display name still change.
void FarunitHostSetUp(const VLAUHostLaunchContext& context)
{
    auto bundle = VLAUBundle::bundleWithPath(context.bundlePath);
    if (!bundle) {
        VLAUDebugLog("Unable to create Bundle for URL: " + context.bundlePath);
        return;
    }
    if (auto identifier = bundle->bundleIdentifier(); identifier && namesASuite(*identifier)) {
        auto& themes = MWAppThemeCenter::sharedCenter();
        // For the identifier "org.example.app" the themes use "org.example.app.FarunitHost", while
        // the standard defaults answer with "org.example.app" itself. The two stay separate
        // domains.
        const std::string themeSuite = *identifier + ".FarunitHost";
        themes.setUserDefaults(namesASuite(themeSuite) ? platform::defaults::UserDefaults::suite(themeSuite)
                                                       : platform::defaults::standardUserDefaults());
        {
            // The suite is stored before the hook goes in, so the hook's first call already finds
            // it. The scope ends before the installation because the hook takes this same lock.
            std::lock_guard lock(s_identityLock);
            s_standardDefaults = platform::defaults::UserDefaults::suite(*identifier);
        }
        answerStandardDefaultsWithTheClients();
    } else {
        VLAUDebugLog("Unable to configure UserDefaults suite for bundle path: " + context.bundlePath);
    }
    VLAUBundle::setMainBundlePath(context.bundlePath);
    // "/Apps/Studio.app" gives "Studio" and "a.b.c" gives "a.b". A leading dot is no extension, so
    // ".tool" stays whole. A path without a slash works too, because npos + 1 wraps to 0.
    auto stem = [](const std::string& path) {
        std::string name = path.substr(path.find_last_of('/') + 1);
        if (auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
            name.erase(dot);
        return name;
    };
    std::string applicationName;
    if (context.hostAppName)
        applicationName = *context.hostAppName;
    else if (auto executable = bundle->executablePath())
        applicationName = stem(*executable);
    else if (auto name = bundle->infoText("CFBundleExecutable"))
        applicationName = *name;
    else
        applicationName = stem(bundle->path());
    // The daemon's label in the environment is what tells that the daemon started this process,
    // the same test by which serviceListener picks its listener.
    const auto names = FarunitHostDisplayNamesFor(context.descriptorHint, context.groupingMode,
        std::getenv("KSAUDIOD_SERVICE_LABEL") != nullptr);
    const std::string displayName = FarunitHostDisplayName(applicationName, names);
    {
        std::lock_guard lock(s_identityLock);
        s_displayName = displayName;
    }
    platform::appkit::Application::shared().setLocalizedName(displayName);
    VLAUDebugLog("Set up host for bundle " + applicationName + " " + names.identifier);
}

// The kernel writes the tracer's pid on this line, or 0 when there is none. The label is ten
// characters long, and stol skips the blank after it. An empty result means unknown, when the file
// cannot be opened or has no such line, and is distinct from false.
std::optional<bool> FarunitHostIsTraced()
{
    std::ifstream status("/proc/self/status");
    if (!status)
        return std::nullopt;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("TracerPid:", 0) == 0)
            return std::stol(line.substr(10)) != 0;
    }
    return std::nullopt;
}

// An unknown answer counts as not traced, so the wait has no time limit and ends only on a
// definite yes. A process that is already traced returns without pausing or logging.
void FarunitHostWaitForDebugger(const std::function<std::optional<bool>()>& traced,
    const std::function<void(std::chrono::milliseconds)>& pause, int32_t pid)
{
    if (traced().value_or(false))
        return;
    VLAUDebugLog("Waiting for debugger to attach to host process pid=" + std::to_string(pid));
    do
        pause(100ms);
    while (!traced().value_or(false));
    VLAUDebugLog("Debugger attached to host process pid=" + std::to_string(pid));
}

// The host is made on the first call, so the environment variables that choose the service have to
// be set before it. The pointer is never freed, which keeps the host valid through the exit of the
// process.
const std::shared_ptr<FarunitHost>& FarunitHost::shared()
{
    static const auto* host = new std::shared_ptr<FarunitHost>(create(serviceListener()));
    return *host;
}

std::shared_ptr<FarunitHost> FarunitHost::create(std::shared_ptr<platform::xpc::Listener> listener)
{
    // Code of the hosting framework tells that it runs in the host by this class's name.
    static const bool registered = [] {
        platform::runtime::ClassRegistry::registerClass(std::make_shared<platform::runtime::RuntimeClass>("FarunitHost"));
        return true;
    }();
    (void)registered;
    return std::make_shared<FarunitHost>(PassKey(), std::move(listener));
}

FarunitHost::FarunitHost(PassKey, std::shared_ptr<platform::xpc::Listener> listener)
    : m_listener(std::move(listener))
    , m_terminator([](Exit how, const std::string&) {
        // _exit ends the process at once, without exit handlers, static destructors or flushing of
        // stdio buffers; exit runs them all.
        if (how == Exit::Immediate)
            ::_exit(0);
        std::exit(0);
    })
{
}

// Detaching matters here, because a thread that waited for its own end would never finish.
FarunitHost::~FarunitHost()
{
    // The watchdog holds the host while it runs; the last hold may be its own, on its own thread.
    if (m_watchdog)
        m_watchdog->detach();
}

void FarunitHost::setTerminator(Terminator terminator)
{
    std::lock_guard lock(m_stateLock);
    m_terminator = std::move(terminator);
}

// The terminator is copied and then called without the lock, so it may use the host freely. One
// set through setTerminator may return, unlike the default, so callers must remain correct after
// this call.
void FarunitHost::terminate(const char* message, Exit how)
{
    VLAUDebugLog(message);
    Terminator terminator;
    {
        std::lock_guard lock(m_stateLock);
        terminator = m_terminator;
    }
    terminator(how, message);
}

std::optional<VLAUHostLaunchContext> FarunitHost::launchContext() const
{
    std::lock_guard lock(m_stateLock);
    return m_launchContext;
}

size_t FarunitHost::registrationCount() const
{
    std::lock_guard lock(m_stateLock);
    return m_registeredPlugins.size();
}

size_t FarunitHost::connectionCount() const
{
    std::lock_guard lock(m_stateLock);
    return m_connections.size();
}

bool FarunitHost::wakeupsMonitorDisabled() const
{
    std::lock_guard lock(m_stateLock);
    return m_wakeupsMonitorDisabled;
}

// The order carries meaning. The context is stored and applied before the service is initialised,
// because that step reads its logging, debugger and sampler settings. The listener resumes only
// after all of this, so no client reaches a host that is half prepared.
void FarunitHost::start(const std::vector<std::string>& arguments)
{
    platform::defaults::registerDefaults(Dictionary {{"NSOpenGLContextSuppressThreadAssertions", Value(true)},
        {"NSViewWantsBestResolutionOpenGLSurfaceDefault", Value(false)}});
    // A unit's editor asks for the button of an event; the host answers by the event's type, as its client sent it.
    platform::appkit::Event::buttonNumberHook().install("FarunitHost", [](const auto&, const platform::appkit::Event& event) {
        return FarunitHostButtonNumber(int(event.type));
    });
    FarunitHostInstallWindowHooks();
    // Editors are optional: without them units can still be registered, and requests for a view
    // controller are answered with null.
    if (m_editors)
        m_editors->installWindowHooks();
    // Read before the client's bundle replaces the main one: the first read fixes the host's own identifier.
    (void)NSBundle_launchBundleIdentifier();
    auto context = VLAUHostLaunchContext::fromArguments(arguments);
    {
        std::lock_guard lock(m_stateLock);
        m_launchContext = context;
    }
    if (context)
        FarunitHostSetUp(*context);
    initializeServiceIfNeeded();
    VLAUDebugLog(FarunitHostAdjustGuardBehaviour());
    // A second start does not add a second set of observers. The callback holds the host weakly,
    // so an observer that outlives the host does nothing.
    if (m_editors && !m_cancellable) {
        std::weak_ptr<FarunitHost> weak = weak_from_this();
        m_cancellable = m_editors->installWindowObservers([weak](const std::shared_ptr<platform::appkit::Window>& window) {
            if (auto self = weak.lock())
                self->serviceWindowWillClose(window);
        });
    }
    // The host sets the cursor for the editors it shows while the application, not the host, is active.
    const auto connection = platform::appkit::mainConnectionID();
    platform::appkit::setConnectionProperty(connection, connection, "SetsCursorInBackground", Value(true));
    if (m_listener) {
        std::weak_ptr<FarunitHost> weak = weak_from_this();
        // Once the host is gone the delegate answers false and the connection is refused.
        m_listener->setDelegate([weak](const std::shared_ptr<Connection>& connection) {
            auto self = weak.lock();
            return self && self->acceptConnection(connection);
        });
        m_listener->resume();
    }
    // A host that nobody connects to ends here after 30 seconds, because the check then finds no
    // connection.
    scheduleNoConnectionTermination(kConnectionCheckSeconds);
}

// The flag is claimed under the lock, but the work runs outside it. initializeService takes the
// lock on the main thread, so a caller that held it while waiting for that thread would block
// both.
void FarunitHost::initializeServiceIfNeeded()
{
    {
        std::lock_guard lock(m_stateLock);
        if (m_didInitializeService)
            return;
        m_didInitializeService = true;
    }
    onMain([this] { initializeService(); });
}

// Runs once, on the main queue. Logging is set first, so that the debugger wait can already report
// itself; without a context the logger keeps its present setting.
void FarunitHost::initializeService()
{
    auto context = launchContext();
    const auto& logger = VLAUDebugLogger::sharedLogger();
    logger->setEnabled(context ? context->logging : logger->enabled());
    if (context && context->waitForDebuggerAttach)
        FarunitHostWaitForDebugger(FarunitHostIsTraced, [](std::chrono::milliseconds delay) {
            std::this_thread::sleep_for(delay);
        }, int32_t(::getpid()));
    // Started after the debugger wait, which blocks the main thread and would otherwise look like
    // a stall to the watchdog.
    if (context && context->sampler)
        startMainThreadWatchdog();
    MWAppThemeCenter::setAccentAppliesToSystemControls(true);
    platform::appkit::Application::shared().setActivationPolicy(platform::appkit::ActivationPolicy::Prohibited);
}

namespace {

// Read from a monotonic clock, so setting the system time can neither fake nor hide a stall.
double secondsNow()
{
    return std::chrono::duration<double>(platform::dispatch::MonotonicClock::now().time_since_epoch()).count();
}

} // namespace

// Call this before the watchdog starts: the running thread reads the pointer without a lock.
void FarunitHost::setWatchdogQueue(std::shared_ptr<Queue> queue)
{
    m_watchdogQueue = std::move(queue);
}

void FarunitHost::startMainThreadWatchdog()
{
    if (m_watchdog)
        return;
    if (!m_watchdogQueue)
        m_watchdogQueue = Queue::main();
    // Seeded before the thread exists, so that the first check measures from now and not from the
    // field's initial value.
    m_mainThreadLastActive = secondsNow();
    std::weak_ptr<FarunitHost> weak = weak_from_this();
    // The thread holds the host while it runs: the process's one host lives as long as the process.
    m_watchdog = platform::dispatch::Thread::start("com.velmora.FarunitHost.watchdog", [weak] {
        if (auto self = weak.lock())
            self->runMainThreadWatchdog();
    });
}

// Each second a small task is queued that stamps the time when it runs. If the queue blocks at
// second 10, the stamp stays there, and the first check that finds more than 5 seconds asks for
// sampling, at about second 15 or 16. The request is repeated every round until the queue moves
// again and the waiting tasks refresh the stamp.
void FarunitHost::runMainThreadWatchdog()
{
    std::weak_ptr<FarunitHost> weak = weak_from_this();
    while (!m_watchdogStopped) {
        m_watchdogQueue->async([weak] {
            if (auto host = weak.lock())
                host->watchdogIdle();
        });
        platform::dispatch::sleepFor(1s);
        if (secondsNow() - m_mainThreadLastActive > 5)
            requestDebugSampling();
    }
}

// Only raises the flag. The thread notices it at its next loop test, which may be a full sleep
// away.
void FarunitHost::stopMainThreadWatchdog()
{
    m_watchdogStopped = true;
}

// Call stopMainThreadWatchdog first, since the loop has no other end and the join would not
// return. The watchdog thread itself must not call this.
void FarunitHost::joinMainThreadWatchdog()
{
    if (m_watchdog)
        m_watchdog->join();
    m_watchdog.reset();
}

// Runs on the watched queue; that it runs at all is the proof that the queue is not blocked.
void FarunitHost::watchdogIdle()
{
    m_mainThreadLastActive = secondsNow();
}

// Called on the watchdog thread while the main queue is stuck, so nothing here may wait for that
// queue. The list is copied to keep the lock free during the remote calls, and the pid tells the
// clients which process to sample.
void FarunitHost::requestDebugSampling()
{
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_stateLock);
        connections = m_connections;
    }
    for (const auto& connection : connections)
        connection->remoteObjectProxy().call("runDebugSamplerWithPid:", {Value(int32_t(::getpid()))});
}

// Interfaces, exported methods and handlers are all in place before resume, because messages may
// arrive from then on. A refused connection is neither listed nor given any methods.
bool FarunitHost::acceptConnection(const std::shared_ptr<Connection>& connection)
{
    // Only the user's own processes may hand the host a launch context or units to load.
    if (connection->effectiveUserIdentifier() != ::geteuid()) {
        VLAUDebugLog("Refusing a connection of user " + std::to_string(connection->effectiveUserIdentifier()));
        return false;
    }
    connection->setExportedInterface(FarunitHostXPCInterface());
    connection->setRemoteObjectInterface(FarunitClientXPCInterface());
    connection->setExportedObject(exportedMethods());
    std::weak_ptr<FarunitHost> weak = weak_from_this();
    // The connection keeps the handlers made below, so a strong reference to itself in them would
    // keep it alive for good.
    std::weak_ptr<Connection> weakConnection = connection;
    auto ended = [weak, weakConnection] {
        auto self = weak.lock();
        auto connection = weakConnection.lock();
        if (self && connection)
            self->connectionEnded(connection);
    };
    connection->setInvalidationHandler(ended);
    connection->setInterruptionHandler(ended);
    std::shared_ptr<WorkItem> pending;
    {
        // Listing the connection and taking the pending check are one locked step. A check that is
        // already running counts under the same lock, so it either sees this connection or had
        // finished counting before.
        std::lock_guard lock(m_stateLock);
        pending = std::move(m_pendingNoConnectionTermination);
        m_pendingNoConnectionTermination = nullptr;
        m_connections.push_back(connection);
    }
    if (pending)
        pending->cancel();
    connection->resume();
    scheduleNoConnectionTermination(kConnectionCheckSeconds);
    return true;
}

// Invalidation and interruption both lead here, so the same connection may arrive twice. Erasing
// one that is no longer listed does nothing.
void FarunitHost::connectionEnded(const std::shared_ptr<Connection>& connection)
{
    bool none = false;
    {
        std::lock_guard lock(m_stateLock);
        std::erase(m_connections, connection);
        none = m_connections.empty();
    }
    if (none)
        scheduleNoConnectionTermination(kLastConnectionGoneSeconds);
}

// At most one check is pending: the new item takes the old one's place under the lock, and the old
// one is cancelled after the lock is released. A later call thus replaces the earlier deadline,
// whether it is longer or shorter.
void FarunitHost::scheduleNoConnectionTermination(double delay)
{
    std::weak_ptr<FarunitHost> weak = weak_from_this();
    auto work = WorkItem::create([weak] {
        if (auto self = weak.lock())
            self->noConnectionCheck();
    });
    std::shared_ptr<WorkItem> pending;
    {
        std::lock_guard lock(m_stateLock);
        pending = std::move(m_pendingNoConnectionTermination);
        m_pendingNoConnectionTermination = work;
    }
    if (pending)
        pending->cancel();
    Queue::main()->after(durationFromSeconds(delay), work);
}

// Counts first and acts after the lock is released, since terminate and the scheduling take it
// themselves. While there are connections the check renews itself every 30 seconds.
void FarunitHost::noConnectionCheck()
{
    size_t connections = 0;
    size_t registrations = 0;
    {
        std::lock_guard lock(m_stateLock);
        connections = m_connections.size();
        registrations = m_registeredPlugins.size();
    }
    if (connections == 0) {
        // The return below matters when a replaced terminator comes back: no further check is then
        // scheduled.
        terminate("No more XPC connections - terminating service", Exit::Immediate);
        return;
    }
    // Gives lost processors a regular chance to be pruned, even when no change of connection state
    // was announced.
    if (registrations > 0)
        schedulePruning();
    scheduleNoConnectionTermination(kConnectionCheckSeconds);
}

// Text that cannot be decoded leaves the present context in force. The one-time initialisation is
// not repeated, so the logging, debugger and sampler settings of a later context do not alter a
// service that is already initialised.
void FarunitHost::applyLaunchContext(const std::string& encoded)
{
    onMain([&] {
        auto context = VLAUHostLaunchContext::fromEncodedValue(encoded);
        if (!context) {
            VLAUDebugLog("Unable to decode launch context sent over XPC");
            return;
        }
        bool changed = false;
        {
            std::lock_guard lock(m_stateLock);
            // An equal context is ignored, which spares a repeated set-up when several clients
            // send the same one.
            if (m_launchContext != context) {
                m_launchContext = context;
                changed = true;
            }
        }
        if (changed)
            FarunitHostSetUp(*context);
    });
}

// The shared pointer keeps the processor alive after the lock is gone, although it may be removed
// from the tables meanwhile. An unknown UUID gives null.
std::shared_ptr<FarunitHostProcessor> FarunitHost::processorForUUID(const std::string& uuid) const
{
    std::lock_guard lock(m_stateLock);
    auto found = m_registeredPluginsByUUID.find(uuid);
    return found == m_registeredPluginsByUUID.end() ? nullptr : found->second;
}

// Refusals are answered at once on the caller's thread. Everything else is decided on the main
// queue, where registrations follow one another, so two requests for one UUID cannot both create a
// processor. A processor that is reused answers from the main queue, a new one from a global
// queue.
void FarunitHost::registerUnit(std::shared_ptr<VLAURegistration> registration, double rate, uint32_t channels,
    std::optional<Value> settings, RegisterReply reply)
{
    if (!registration->descriptor()->validOnDisk()) {
        VLAUDebugLog("Descriptor not valid on disk " + registration->descriptor()->description());
        reply(nullptr, kStatusNotOnDisk);
        return;
    }
    // Before anything changes: an earlier processor of the same instance stays as it is.
    if (channels > kVLAUMaximumHostedChannels) {
        VLAUDebugLog(platform::foundation::format("Registration refused: %u channels, more than the %u a hosted unit takes ",
                         channels, kVLAUMaximumHostedChannels)
            + registration->descriptor()->description());
        reply(nullptr, kStatusBadChannelCount);
        return;
    }
    initializeServiceIfNeeded();
    std::weak_ptr<FarunitHost> weak = weak_from_this();
    Queue::main()->async([weak, registration, rate, channels, settings, reply] {
        auto self = weak.lock();
        if (!self)
            return;
        // A repeated registration gets the state of the running processor; the rate, channels and
        // settings of the new call are then not used.
        if (auto existing = self->processorForUUID(registration->uuid()); existing && existing->isValid()) {
            if (auto state = existing->initialState()) {
                reply(state, 0);
                return;
            }
        }
        // Reached when the earlier processor is invalid or has no initial state to give. It is
        // removed by its own registration, the one it was listed with.
        if (auto earlier = self->processorForUUID(registration->uuid()))
            self->removeRegistration(earlier->registration(), earlier);
        auto processor = FarunitHostProcessor::create(registration, rate, channels, settings,
            [reply](std::shared_ptr<VLAUInitialState> state, int32_t status) {
                Queue::global()->async([reply, state, status] { reply(state, status); });
            },
            self);
        std::lock_guard lock(self->m_stateLock);
        // Both tables are filled under one lock, so a look-up by registration and one by UUID
        // agree.
        self->m_registeredPlugins[registration] = processor;
        self->m_registeredPluginsByUUID[registration->uuid()] = processor;
        self->updateWakeupsMonitor();
        VLAUDebugLog("registering descriptor " + registration->descriptor()->description() + " " + registration->uuid()
            + " count=" + std::to_string(self->m_registeredPlugins.size()));
    });
}

// The first four steps of a deregistration: what a re-registration does to the instance's earlier processor.
void FarunitHost::removeRegistration(const std::shared_ptr<VLAURegistration>& registration,
    const std::shared_ptr<FarunitHostProcessor>& processor)
{
    if (VLAUDescriptor_keepUILoaded(*registration->descriptor())) {
        // A unit that keeps its editor loaded kept its window after it closed; its registration's end releases it.
        onMain([&] {
            if (auto found = m_serviceWindows.find(registration); found != m_serviceWindows.end()) {
                if (m_editors)
                    m_editors->releaseContent(*found->second);
                else
                    found->second->setContentView(nullptr);
                m_serviceWindows.erase(found);
            }
        });
    }
    // Runs before the lock is taken, so a call back into the host from the processor does not
    // happen under it.
    processor->invalidate();
    std::lock_guard lock(m_stateLock);
    // Each entry is erased only if it still holds this processor. One that has since been
    // registered under the same UUID stays.
    if (auto found = m_registeredPluginsByUUID.find(registration->uuid());
        found != m_registeredPluginsByUUID.end() && found->second == processor)
        m_registeredPluginsByUUID.erase(found);
    if (auto found = m_registeredPlugins.find(registration); found != m_registeredPlugins.end() && found->second == processor)
        m_registeredPlugins.erase(found);
    updateWakeupsMonitor();
    VLAUDebugLog("Dereregistering " + registration->description() + " - remaining "
        + std::to_string(m_registeredPlugins.size()));
}

// The processor is copied out and the lock released first, because removeRegistration may wait for
// the main queue. An unknown registration is ignored and does not lead to termination.
void FarunitHost::deregister(const std::shared_ptr<VLAURegistration>& registration)
{
    std::shared_ptr<FarunitHostProcessor> processor;
    {
        std::lock_guard lock(m_stateLock);
        auto found = m_registeredPlugins.find(registration);
        if (found == m_registeredPlugins.end())
            return;
        processor = found->second;
    }
    removeRegistration(registration, processor);
    // A repeated registration calls removeRegistration directly and never gets here, so replacing
    // the only processor does not end the process.
    if (registrationCount() == 0)
        terminate("No more registrations - terminating service", Exit::Immediate);
}

void FarunitHost::closeServiceWindow(const std::shared_ptr<VLAURegistration>& registration)
{
    onMain([&] {
        auto found = m_serviceWindows.find(registration);
        if (found == m_serviceWindows.end())
            return;
        // The copy keeps the window alive once its entry is gone. The entry goes before the close,
        // so a closing notice that comes back into serviceWindowWillClose finds nothing to remove
        // and cannot invalidate the iterator in use here.
        auto window = found->second;
        m_serviceWindows.erase(found);
        window->close();
    });
}

void FarunitHost::serviceWindowWillClose(const std::shared_ptr<platform::appkit::Window>& window)
{
    onMain([&] {
        // The table is keyed by registration, so the window has to be searched for by value.
        auto found = std::find_if(m_serviceWindows.begin(), m_serviceWindows.end(),
            [&](const auto& entry) { return entry.second == window; });
        // A unit that keeps its editor loaded keeps its window listed for the next request.
        if (found == m_serviceWindows.end() || VLAUDescriptor_keepUILoaded(*found->first->descriptor()))
            return;
        m_serviceWindows.erase(found);
        // When the last listed window goes, every window the application still has is taken off
        // the screen, including those that were never in the table.
        if (m_serviceWindows.empty()) {
            for (const auto& shown : platform::appkit::applicationWindows())
                shown->orderOut();
        }
    });
}

// Waits for the main queue, where the table lives, and gives null when the registration has no
// window.
std::shared_ptr<platform::appkit::Window> FarunitHost::serviceWindow(const std::shared_ptr<VLAURegistration>& registration)
{
    return onMain([&]() -> std::shared_ptr<platform::appkit::Window> {
        auto found = m_serviceWindows.find(registration);
        return found == m_serviceWindows.end() ? nullptr : found->second;
    });
}

// Goes through the processor because windows are listed by registration and not by UUID.
std::shared_ptr<platform::appkit::Window> FarunitHost::serviceWindowForUUID(const std::string& uuid)
{
    auto processor = processorForUUID(uuid);
    return processor ? serviceWindow(processor->registration()) : nullptr;
}

// Set this before start, which installs the window hooks and observers of the editors present at
// that moment.
void FarunitHost::setEditors(std::shared_ptr<FarunitHostEditors> editors)
{
    m_editors = std::move(editors);
}

// The unit must have been registered before, as its processor is looked up by UUID. A missing
// host, processor or set of editors is answered with null; a listed window that still has its
// editor is answered again; otherwise a new window is made.
void FarunitHost::viewController(std::shared_ptr<VLAURegistration> registration, VLAUEdgeInsets insets, EditorReply reply)
{
    initializeServiceIfNeeded();
    VLAUDebugLog(registration->description() + " Getting view controller 2");
    std::weak_ptr<FarunitHost> weak = weak_from_this();
    Queue::main()->async([weak, registration, insets, reply] {
        auto self = weak.lock();
        if (!self) {
            reply(nullptr);
            return;
        }
        auto processor = self->processorForUUID(registration->uuid());
        if (!processor) {
            VLAUDebugLog(registration->description() + " No processor for registration");
            reply(nullptr);
            return;
        }
        const auto& editors = self->m_editors;
        if (!editors) {
            VLAUDebugLog(registration->description() + " No editors in this host");
            reply(nullptr);
            return;
        }
        // A listed window that has lost its editor controller fails the second test, and the new
        // window made below takes its place in the table.
        if (auto found = self->m_serviceWindows.find(registration);
            found != self->m_serviceWindows.end() && editors->hasEditorController(*found->second)) {
            VLAUDebugLog(registration->description() + " Getting cached service window " + describeWindow(*found->second));
            reply(editors->initialState(found->second));
            return;
        }
        // Shared, because the callback is built before the window exists. The text is filled in
        // once the window is there, so a state that arrives later is logged with the right window.
        auto windowText = std::make_shared<std::string>();
        auto window = editors->makeEditorWindow(registration, processor, insets,
            [registration, reply, windowText](std::shared_ptr<VLAUServiceWindowInitialState> state) {
                if (state)
                    VLAUDebugLog(registration->description() + " got view controller window " + *windowText);
                reply(std::move(state));
            });
        if (!window)
            return;
        *windowText = describeWindow(*window);
        self->m_serviceWindows[registration] = window;
        VLAUDebugLog(registration->description() + " created host windoow " + *windowText);
    });
}

// A stored theme that is missing or cannot be read leaves the current theme in place; the accent
// is still set for both modes.
void FarunitHost::hostAppThemeChanged(platform::graphics::Color accent)
{
    Queue::main()->async([accent] {
        auto& themes = MWAppThemeCenter::sharedCenter();
        // The client stores its theme in its own domain, which the standard defaults answer after the set-up.
        if (auto theme = MWAppThemeFromValue(platform::defaults::standardUserDefaults()->objectForKey(MWAppThemeStorageKey)))
            themes.setCurrentTheme(*theme);
        themes.setLightModeAccent(accent);
        themes.setDarkModeAccent(accent);
    });
}

// The hop to the main queue is needed because schedulePruning changes m_connectionStateChangedWork
// without a lock.
void FarunitHost::connectionStateChanged()
{
    std::weak_ptr<FarunitHost> weak = weak_from_this();
    Queue::main()->async([weak] {
        if (auto self = weak.lock())
            self->schedulePruning();
    });
}

void FarunitHost::schedulePruning()
{
    if (m_connectionStateChangedWork)
        m_connectionStateChangedWork->cancel();
    std::weak_ptr<FarunitHost> weak = weak_from_this();
    m_connectionStateChangedWork = WorkItem::create([weak] {
        if (auto self = weak.lock())
            self->prune();
    });
    Queue::main()->after(2s, m_connectionStateChangedWork);
}

void FarunitHost::prune()
{
    // A processor still waiting for its first client is in its start-up window: its own time-out decides, and
    // its client still gets its answer.
    std::vector<std::pair<std::shared_ptr<VLAURegistration>, std::shared_ptr<FarunitHostProcessor>>> lost;
    {
        // Candidates are gathered first: erasing inside this loop would break the iteration, and
        // invalidate is to run without the lock.
        std::lock_guard lock(m_stateLock);
        for (const auto& [registration, processor] : m_registeredPlugins) {
            // With no connections, a processor is lost if it once had a client or is no longer
            // valid. A valid one that never had a client is spared.
            if (processor->connections().empty() && (processor->hadClient() || !processor->isValid()))
                lost.emplace_back(registration, processor);
        }
    }
    for (const auto& [registration, processor] : lost) {
        {
            // The table may have changed since the candidates were gathered, so each one is
            // checked again; a processor replaced in the meantime is left alone.
            std::lock_guard lock(m_stateLock);
            auto found = m_registeredPlugins.find(registration);
            if (found == m_registeredPlugins.end() || found->second != processor)
                continue;
            m_registeredPlugins.erase(found);
            if (auto byUUID = m_registeredPluginsByUUID.find(registration->uuid());
                byUUID != m_registeredPluginsByUUID.end() && byUUID->second == processor)
                m_registeredPluginsByUUID.erase(byUUID);
            updateWakeupsMonitor();
        }
        VLAUDebugLog("Pruning disconnected processor " + registration->description());
        processor->invalidate();
    }
    {
        std::lock_guard lock(m_stateLock);
        // The opposite of the test above: one processor that is connected or still awaits its
        // first client keeps the process running. An empty table passes straight through to the
        // termination.
        for (const auto& [registration, processor] : m_registeredPlugins) {
            if (!processor->connections().empty() || (processor->isValid() && !processor->hadClient()))
                return;
        }
    }
    terminate("No active processor connections - terminating", Exit::Normal);
}

// Callers already hold m_stateLock, so this relies on a mutex that the same thread may lock again.
// Only the step between none and some registrations counts: the sizes 0, 1, 2, 1, 0 give one
// disabling and one restoring.
void FarunitHost::updateWakeupsMonitor()
{
    std::lock_guard lock(m_stateLock);
    const bool hosting = !m_registeredPlugins.empty();
    if (hosting == m_wakeupsMonitorDisabled)
        return;
    m_wakeupsMonitorDisabled = hosting;
    // Linux has no wakeups monitor to switch: the change is recorded and said, and the call always succeeds.
    VLAUDebugLog(std::string(hosting ? "Wakeups monitor disabled (" : "Wakeups monitor restored (") + "0)");
}

// The connection keeps these handlers, so they hold the host weakly. Arguments come from another
// process and are checked before use; where the client waits for a completion, a failed check
// still sends a reply.
std::map<std::string, platform::xpc::MethodHandler> FarunitHost::exportedMethods()
{
    std::weak_ptr<FarunitHost> weak = weak_from_this();
    return {
        {"applyLaunchContextWithEncodedLaunchContext:", [weak](Arguments arguments, ReplyHandler) {
            const Value text = platform::xpc::valueAt(arguments, 0);
            if (auto self = weak.lock(); self && text.string())
                self->applyLaunchContext(*text.string());
        }},
        {"registerWithRegistration:rate:channels:settings:completion:", [weak](Arguments arguments, ReplyHandler reply) {
            auto self = weak.lock();
            auto archive = arguments.empty() ? std::nullopt : VLAUArchiveOf(arguments[0]);
            auto registration = archive ? VLAURegistration::initWithCoder(*archive) : nullptr;
            if (!self || !registration) {
                reply({Value(), Value(kStatusNotOnDisk)});
                return;
            }
            // A rate that is missing or not a number reads as 0. The channel count below does the
            // same, and a negative count also becomes 0.
            const double rate = platform::xpc::valueAt(arguments, 1).doubleValue().value_or(0);
            // Saturated, not truncated: 2^32 + 2 channels must not read as 2.
            const auto channels = static_cast<uint32_t>(std::clamp<int64_t>(
                platform::xpc::valueAt(arguments, 2).integerValue().value_or(0), 0, UINT32_MAX));
            std::optional<Value> settings = platform::xpc::valueAt(arguments, 3);
            self->registerUnit(registration, rate, channels, settings,
                [reply](std::shared_ptr<VLAUInitialState> state, int32_t status) {
                    // The reply has two parts in every case: without a state an empty value takes
                    // the first place, and the status stays second.
                    reply({state ? platform::xpc::Argument(VLAUCodedObject(state->encodeWithCoder()))
                                 : platform::xpc::Argument(Value()),
                        Value(status)});
                });
        }},
        {"viewControllerForRegistrationWithRegistration:insets:completion:", [weak](Arguments arguments, ReplyHandler reply) {
            auto self = weak.lock();
            auto archive = arguments.empty() ? std::nullopt : VLAUArchiveOf(arguments[0]);
            auto registration = archive ? VLAURegistration::initWithCoder(*archive) : nullptr;
            // Insets that cannot be decoded refuse the request before any window is made.
            const auto insets = VLAURemoteViewDecodeInsets(platform::xpc::valueAt(arguments, 1));
            if (!self || !registration || !insets) {
                reply({Value()});
                return;
            }
            self->viewController(registration, *insets, [reply](std::shared_ptr<VLAUServiceWindowInitialState> state) {
                reply({state ? platform::xpc::Argument(VLAUCodedObject(state->encodeWithCoder()))
                             : platform::xpc::Argument(Value())});
            });
        }},
        {"hostAppThemeChangedWithAccentColor:", [weak](Arguments arguments, ReplyHandler) {
            auto archive = arguments.empty() ? std::nullopt : VLAUArchiveOf(arguments[0]);
            auto accent = archive ? VLAUAccentColorFromArchive(*archive) : std::nullopt;
            if (!accent) {
                VLAUDebugLog("Unable to decode the accent colour sent over XPC");
                return;
            }
            if (auto self = weak.lock())
                self->hostAppThemeChanged(*accent);
        }},
    };
}
