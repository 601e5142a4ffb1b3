#include "RLYRouteService.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "AVOutputContextProtocol.h"
#include "HDXAudioPolicies.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXDeviceOverrides.h"
#include "RLYDebugLog.h"
#include "RLYDeviceIdentity.h"
#include "RLYDeviceList.h"
#include "RLYManager.h"
#include "RLYMirrorDeviceRenderer.h"
#include "RLYNetworkDevice.h"
#include "RLYNowPlaying.h"
#include "RLYOverrideKeys.h"
#include "RLYPickerWindow.h"
#include "RLYSystemAudioOutputContext.h"
#include "VLAUBundle.h"
#include "ZLDebug.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Source.h"
#include "platform/MediaPlayer/RemoteCommandCenter.h"
#include "platform/MessagePort/MessagePort.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/Routing/OutputContext.h"
#include "platform/System/ProcessExitWatch.h"

using platform::concurrency::Async;
using platform::dispatch::Queue;
using platform::observation::NotificationCenter;

bool RLYEnvironmentFlag(const char* name)
{
    const char* raw = std::getenv(name);
    if (!raw)
        return false;
    std::string value(raw);
    auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    value.erase(value.begin(), std::find_if_not(value.begin(), value.end(), space));
    value.erase(std::find_if_not(value.rbegin(), value.rend(), space).base(), value.end());
    std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value == "1" || value == "true" || value == "yes" || value == "on";
}

namespace {

Async<std::shared_ptr<RLYPickerSelection>> scriptedWindow(RLYPickerOutcome outcome, RLYRouteService::ContextPtr context)
{
    co_return std::make_shared<RLYScriptedPickerWindow>(outcome, std::move(context));
}

// The system's picker in a window of this process, loaded and browsing.
Async<std::shared_ptr<RLYPickerSelection>> hostedWindow(RLYRouteService::ContextPtr context, bool visible)
{
    std::shared_ptr<RLYPickerWindow> window = co_await makePickerWindow(std::move(context), visible);
    co_return window;
}

Async<std::shared_ptr<RLYPickerSelection>> noWindow()
{
    co_return nullptr;
}

Async<void> updateOutputStateOf(std::shared_ptr<RLYTargetConnection> connection)
{
    co_await connection->updateOutputState();
}

std::string errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RLYDeviceConnectionError& connection) {
        return connection.errorDescription();
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

RLYRouteService::Environment RLYRouteService::Environment::system(int argc, char** argv)
{
    Environment environment;
    environment.arguments.assign(argv, argv + argc);
    environment.exit = [](int32_t code) {
        std::fflush(nullptr);
        ::_exit(code);
    };
    environment.makePickerWindow = [](ContextPtr context, bool visible) {
        const char* text = std::getenv(RLYPickerOutcomeVariable);
        if (!text)
            return hostedWindow(std::move(context), visible);
        auto outcome = RLYPickerOutcome::parse(text);
        if (!outcome) {
            RLYDebugLog(ZLLogLevelError, "RLYRouteService - " + outcome.error().message + "; the picker holds");
            return scriptedWindow(RLYPickerOutcome {}, std::move(context));
        }
        return scriptedWindow(outcome.value(), std::move(context));
    };
    environment.connectToTargetDevice = RLYConnectTargetDevice;
    environment.didCompleteInitialConnect = RLYWatchConnectedRoute;
    environment.makeMirrorDevice = [](const RLYMirrorDeviceSettings& settings, ContextPtr context,
                                       const std::shared_ptr<RLYRouteService>& service) -> std::shared_ptr<RLYMirrorDevice> {
        std::weak_ptr<RLYRouteService> weak = service;
        RLYMirrorDeviceRenderer::Environment mirror;
        mirror.device = service->contextDevice();
        mirror.context = std::move(context);
        mirror.sourcePlaying = &RLYNowPlaying::shared().isSourcePlaying;
        mirror.reportedLatency = RLYManager::shared()->reportedLatency();
        mirror.updateOutputState = [weak] {
            auto self = weak.lock();
            if (self && self->targetConnection())
                (void)platform::concurrency::runTask(updateOutputStateOf, self->targetConnection());
        };
        mirror.rendererNeedsRecovery = [weak](std::string reason) {
            if (auto self = weak.lock())
                self->rendererNeedsRecovery(reason);
        };
        return RLYMirrorDeviceRenderer::create(settings, std::move(mirror));
    };
    environment.makeSystemAudioContext = [](const std::string& macAddress) {
        return RLYSystemAudioOutputContext::make(macAddress);
    };
    return environment;
}

std::shared_ptr<RLYRouteService> RLYRouteService::create(Environment environment)
{
    return std::make_shared<RLYRouteService>(PassKey(), std::move(environment));
}

RLYRouteService::RLYRouteService(PassKey, Environment environment)
    : m_environment(std::move(environment))
{
}

RLYRouteService::~RLYRouteService()
{
    for (const auto& source : m_signalSources)
        source->cancel();
    for (const auto& watch : m_processSources)
        watch->cancel();
    if (m_messagePort)
        m_messagePort->invalidate();
}

void RLYRouteService::applicationDidFinishLaunching()
{
    launch();
}

platform::appkit::TerminateReply RLYRouteService::applicationShouldTerminate()
{
    if (m_isTerminating.exchange(true))
        return platform::appkit::TerminateReply::Cancel;
    const std::string reason = "applicationShouldTerminate";
    RLYDebugLog(ZLLogLevelInfo, "Terminating RLYRouteService: " + reason);
    {
        std::lock_guard lock(m_connectionSequenceLock);
        if (m_connectionSequence)
            m_connectionSequence->cancel();
    }
    if (auto mirror = mirrorDevice())
        mirror->tearDown(reason);
    m_environment.exit(0);
    // Reached only where the exit is recorded instead: the process is ending either way.
    return platform::appkit::TerminateReply::Cancel;
}

void RLYRouteService::terminate(int32_t code, const std::string& reason)
{
    // One exchange: a signal, the parent's end and the main thread may all arrive at once, and only the first acts.
    if (m_isTerminating.exchange(true))
        return;
    RLYDebugLog(ZLLogLevelInfo, "Terminating RLYRouteService: " + reason);
    if (auto mirror = mirrorDevice())
        mirror->tearDown(reason);
    m_environment.exit(code);
}

void RLYRouteService::rendererNeedsRecovery(const std::string& reason)
{
    RLYDebugLog(ZLLogLevelError, "Renderer recovery delegated to parent process: " + reason);
    terminate(3, "renderer stalled: " + reason);
}

void RLYRouteService::grandmasterDidChange()
{
    auto mirror = mirrorDevice();
    if (mirror && !mirror->isTearingDown())
        mirror->handleGrandmasterChange();
}

std::shared_ptr<RLYMirrorDevice> RLYRouteService::mirrorDevice() const
{
    std::lock_guard lock(m_renderDeviceUpdateLock);
    return m_mirrorDevice;
}

void RLYRouteService::sendMessage(const RLYServiceToAppMessage& message)
{
    if (m_messagePort)
        m_messagePort->sendMessage(message);
}

std::vector<pid_t> RLYRouteService::watchedParents() const
{
    std::vector<pid_t> parents;
    for (const auto& watch : m_processSources)
        parents.push_back(watch->pid());
    return parents;
}

void RLYRouteService::installSignalSources()
{
    std::weak_ptr<RLYRouteService> weak = weak_from_this();
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // The signals were blocked before any thread started, so they reach these sources, not their default actions.
        m_signalSources.push_back(platform::dispatch::Source::createSignal(signal, Queue::global(), [weak, signal] {
            if (auto self = weak.lock())
                self->receivedSignal(signal);
        }));
    }
}

void RLYRouteService::watchParent(pid_t pid)
{
    std::weak_ptr<RLYRouteService> weak = weak_from_this();
    auto watch = platform::system::ProcessExitWatch::create(pid, Queue::global(), [weak] {
        if (auto self = weak.lock())
            self->receivedSignal(0);
    });
    if (!watch) {
        RLYDebugLog(ZLLogLevelError, "RLYRouteService - cannot watch parent " + std::to_string(pid) + ": " + watch.error().message);
        return;
    }
    m_processSources.push_back(std::move(watch).value());
}

Async<std::shared_ptr<RLYPickerSelection>> RLYRouteService::makePickerWindow() const
{
    return m_environment.makePickerWindow(m_context, RLYEnvironmentFlag(RLYDebugPickerWindowVariable));
}

bool RLYRouteService::decodeConfiguration()
{
    const auto& arguments = m_environment.arguments;
    if (arguments.size() < 2) {
        RLYDebugLog(ZLLogLevelError, "RLYRouteService - Missing launch configuration argument");
        return false;
    }
    auto config = RLYRouteServiceLaunchConfig::fromArgument(arguments[1]);
    if (!config) {
        RLYDebugLog(ZLLogLevelError, "RLYRouteService - Undecodable launch configuration: " + config.error().message);
        return false;
    }
    m_config = std::move(config).value();
    return true;
}

void RLYRouteService::subscribe(const char* name, std::function<void()> handler)
{
    // The first notice after launch only repeats the state the launch read.
    auto skipped = std::make_shared<bool>(false);
    m_cancellable.push_back(NotificationCenter::defaultCenter().addObserver(name, nullptr, Queue::main(),
        [skipped, handler = std::move(handler)](const platform::observation::Notification&) {
            if (!*skipped) {
                *skipped = true;
                return;
            }
            handler();
        }));
}

void RLYRouteService::reloadDeviceOverride()
{
    // Without a device there is nothing live to write the value into.
    if (!m_contextDevice)
        return;
    auto overrides = HDXDeviceOverrides::initWithDeviceReference(m_contextDevice->reference());
    if (!overrides)
        return;
    m_contextDevice->setOverride(overrides->objectForKey(HDXDeviceHasVolumeKey), HDXDeviceHasVolumeKey);
}

void RLYRouteService::launch()
{
    std::weak_ptr<RLYRouteService> weak = weak_from_this();
    if (m_environment.watchSignalsAndParent) {
        installSignalSources();
        const pid_t parent = ::getppid();
        if (parent >= 2)
            watchParent(parent);
    }

    HDXAudioPolicies::policies()->setAudiodEnabled(true);
    HDXAudioPolicies::policies()->setStereoMixdownDeviceEnabled(true);

    // The system's routing classes; a process without them cannot reach any receiver.
    platform::routing::OutputContextClass::shared();
    const auto binding = AVOutputContextBinding::shared();
    if (!binding) {
        RLYDebugLog(ZLLogLevelError, std::string("RLYRouteService - No class ") + AVOutputContextClassName);
        terminate(1, "missing system class");
        return;
    }
    platform::appkit::Application::shared().setActivationPolicy(platform::appkit::ActivationPolicy::Prohibited);

    if (!decodeConfiguration()) {
        terminate(1, "undecodable launch configuration");
        return;
    }
    // The parent as the application names it: an orphan is adopted by a subreaper, so the parent id alone misses its end.
    if (m_environment.watchSignalsAndParent && (m_config->pid != ::getppid() || m_processSources.empty()))
        watchParent(m_config->pid);
    auto device = m_config->device.toHDXDevice();
    if (!device) {
        RLYDebugLog(ZLLogLevelError, "RLYRouteService - Cannot recreate the target device: " + device.error().message);
        terminate(1, "undecodable target device");
        return;
    }
    m_targetDevice = std::move(device).value();

    const auto mac = rlyMacAddress(*m_targetDevice);
    if (isSystemOutputOnlyAirPlay(*m_targetDevice) && mac && m_environment.makeSystemAudioContext)
        m_context = m_environment.makeSystemAudioContext(RLYCompatibleMacAddressString(*mac));
    else if (supportsGroupedAirPlay(*m_targetDevice))
        m_context = binding->defaultSharedOutputContext();
    else
        m_context = binding->auxiliaryOutputContext();
    if (!m_context) {
        RLYDebugLog(ZLLogLevelError, "RLYRouteService - No output context for the target device");
        terminate(1, "no output context");
        return;
    }

    RLYDebugLog(ZLLogLevelInfo, "Service launched with config: " + m_config->json());
    HDXDeviceManager::sharedDeviceManager()->preventAudioFromBlockingIdleSleep();
    // The application's bundle answers this process's bundle look-ups from here on.
    VLAUBundle::setMainBundlePath(m_config->bundle.path());

    m_contextDevice = m_targetDevice;
    m_context->setApplicationProcessID(static_cast<int32_t>(::getpid()));

    subscribe(RLYConfigurationDidChange, [weak] {
        if (auto self = weak.lock())
            self->updateRenderDevice();
    });
    subscribe(RLYDeviceOverrideDidChange, [weak] {
        if (auto self = weak.lock())
            self->reloadDeviceOverride();
    });
    updateRenderDevice();
    m_grandmasterMonitor = std::make_unique<RLYPTPGrandmasterMonitor>(Queue::main(), [weak](uint64_t, uint64_t) {
        if (auto self = weak.lock())
            self->grandmasterDidChange();
    });

    // The parent alone may talk on this port: its names are in the process list for anyone to read.
    m_messagePort = Port::create(m_config->remotePort, m_config->localPort, [weak] { return parentDisconnected(weak); },
        [](RLYAppToServiceMessage message) { return received(message); }, static_cast<pid_t>(m_config->pid));
    if (!m_messagePort->core().hasLocalPort()) {
        // Another process of this user took the name first (it can read it in this process's arguments). Said
        // with who holds it, and ended at once: the parent finds no port of ours, and links to no one else's.
        auto holder = platform::messageport::RemotePort::create(m_config->remotePort);
        const std::string who = holder ? "process " + std::to_string(holder->peer().pid) : "another process";
        if (holder)
            holder->invalidate();
        RLYDebugLog(ZLLogLevelError, "RLYRouteService - Failed to set up remote port error=the port name "
            + m_config->remotePort + " is held by " + who);
        terminate(1, "failed to set up remote port");
        return;
    }

    auto sequence = platform::concurrency::runDetached([](std::shared_ptr<RLYRouteService> self) -> Async<void> {
        co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
        co_await connectionSequence(std::move(self));
    }, shared_from_this());
    std::lock_guard lock(m_connectionSequenceLock);
    m_connectionSequence = std::move(sequence);
    if (m_isTerminating.load())
        m_connectionSequence->cancel();
}

Async<std::optional<std::string>> RLYRouteService::received(RLYAppToServiceMessage)
{
    co_return std::nullopt;
}

Async<void> RLYRouteService::parentDisconnected(std::weak_ptr<RLYRouteService> weak)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    if (auto self = weak.lock())
        self->terminate(0, "parent process disconnected");
}

Async<void> RLYRouteService::connectionSequence(std::shared_ptr<RLYRouteService> self)
{
    std::shared_ptr<RLYPickerSelection> window;
    std::exception_ptr failure;
    try {
        // Side by side: the window's picker may take long to load, and the port's set-up too.
        auto port = self->m_messagePort;
        auto windowTask = platform::concurrency::runTask([](std::shared_ptr<RLYRouteService> self) {
            return self->makePickerWindow();
        }, self);
        auto portTask = platform::concurrency::runTask([](std::shared_ptr<Port> port) -> Async<void> {
            co_await port->setupRemotePort();
        }, port);
        window = co_await windowTask;
        co_await portTask;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        RLYDebugLog(ZLLogLevelError, "RLYRouteService - Failed to set up remote port error=" + errorText(failure));
        self->terminate(1, "failed to set up remote port");
        co_return;
    }

    try {
        co_await self->m_environment.connectToTargetDevice(self, window);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        RLYDebugLog(ZLLogLevelError, "RLYRouteService - Failed to connect: " + errorText(failure));
        int32_t code = 100;
        try {
            std::rethrow_exception(failure);
        } catch (const RLYDeviceConnectionError& error) {
            code = RLYRouteServiceExitStatus(error);
        } catch (...) {
        }
        self->terminate(code, "failed to connect to target device");
        co_return;
    }
    self->m_hasCompletedInitialConnect = true;
    if (self->m_environment.didCompleteInitialConnect)
        self->m_environment.didCompleteInitialConnect(self);
}

void RLYRouteService::updateRenderDevice()
{
    std::lock_guard lock(m_renderDeviceUpdateLock);
    const auto& manager = RLYManager::shared();
    RLYMirrorDeviceSettings wanted;
    wanted.parentPID = m_config ? m_config->pid : 0;
    wanted.graphUID = m_config ? m_config->graphUID : "";
    wanted.clockUID = m_config ? m_config->clockUID : "";
    wanted.sampleRate = RLYManager::renderSampleRate;
    wanted.latency = manager->renderLatency();
    wanted.chunkSize = manager->renderChunkSize();
    if (m_mirrorDevice) {
        const auto current = m_mirrorDevice->settings();
        if (current.chunkSize == wanted.chunkSize && current.sampleRate == wanted.sampleRate && current.latency == wanted.latency) {
            RLYDebugLog(ZLLogLevelDebug, "Render device configuration unchanged");
            return;
        }
    }
    RLYDebugLog(ZLLogLevelDebug, "Updating render device configuration");
    if (m_mirrorDevice) {
        m_mirrorDevice->tearDown("mirror replacement");
        m_mirrorDevice.reset();
    }
    m_mirrorDevice = m_environment.makeMirrorDevice(wanted, m_context, shared_from_this());
    if (m_mirrorDevice && m_context && m_context->isRouteConnected())
        m_mirrorDevice->outputDeviceChanged();
}

Async<void> RLYConnectTargetDevice(std::shared_ptr<RLYRouteService> service, std::shared_ptr<RLYPickerSelection> window)
{
    // The service owns the connection; the connection reaches back only weakly.
    std::weak_ptr<RLYRouteService> weak = service;
    RLYTargetConnectionEnvironment environment;
    environment.send = [weak](const RLYServiceToAppMessage& message) {
        if (auto self = weak.lock())
            self->sendMessage(message);
    };
    environment.terminate = [weak](int32_t code, const std::string& reason) {
        if (auto self = weak.lock())
            self->terminate(code, reason);
    };
    environment.makePickerWindow = [weak] {
        auto self = weak.lock();
        return self ? self->makePickerWindow() : noWindow();
    };
    auto mirror = [weak] {
        auto self = weak.lock();
        return self ? self->mirrorDevice() : nullptr;
    };
    environment.outputDeviceChanged = [mirror] {
        if (auto device = mirror())
            device->outputDeviceChanged();
    };
    environment.startMirror = [mirror] {
        if (auto device = mirror())
            device->setRunning(true);
    };
    environment.isRendering = [mirror] {
        auto device = mirror();
        return device && device->isRendering();
    };
    auto connection = RLYTargetConnection::create(service->context(), service->contextDevice(), std::move(environment));
    service->setTargetConnection(connection);
    co_await connection->connectToTargetDevice(std::move(window));
}

void RLYWatchConnectedRoute(std::shared_ptr<RLYRouteService> service)
{
    const auto& connection = service->targetConnection();
    if (!connection)
        return;
    connection->setHasCompletedInitialConnect();
    std::weak_ptr<RLYTargetConnection> weak = connection;
    service->keep(platform::combine::notificationPublisher(NotificationCenter::defaultCenter(),
        platform::routing::kOutputDevicesDidChangeNotification, service->context()->notificationObject())
            .debounce(std::chrono::milliseconds(100), Queue::main())
            .sink([weak](const platform::observation::Notification&) {
                if (auto connection = weak.lock())
                    (void)platform::concurrency::runTask(updateOutputStateOf, connection);
            }));
    // The receiver plays what the system sends; only toggling play and pause is offered to other devices.
    auto& commands = platform::mediaplayer::RemoteCommandCenter::shared();
    using platform::mediaplayer::RemoteCommand;
    for (RemoteCommand command : {RemoteCommand::Play, RemoteCommand::Pause, RemoteCommand::NextTrack, RemoteCommand::ChangePlaybackPosition})
        commands.command(command).setEnabled(false);
    commands.command(RemoteCommand::TogglePlayPause).setEnabled(true);
}
