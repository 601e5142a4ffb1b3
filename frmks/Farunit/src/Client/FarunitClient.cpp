// FarunitClient: the shared client and its grouping mode.
#include "FarunitClient.h"

#include "VLAUAccentColor.h"
#include "VLAUDaemonDetection.h"
#include "VLAUDebugLog.h"
#include "VLAUXPCProtocols.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/FrontmostApplication.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Foundation/Format.h"
#include "platform/Observation/NotificationCenter.h"

#include <functional>

namespace {

constexpr const char* kAppearanceDidChange = "MWApplicationAppearanceDidChangeNotification";
constexpr const char* kHostBundlePrefix = "com.velmora.FarunitHost";

struct AccentSource {
    std::mutex mutex;
    std::function<std::optional<platform::graphics::Color>()> source; // Guarded by mutex.
};

AccentSource& accentSource()
{
    static AccentSource& source = *new AccentSource();
    return source;
}

std::string pointerText(const void* pointer)
{
    return platform::foundation::format("%p", pointer);
}

} // namespace

std::string FarunitClient::HostServiceKey::description() const
{
    return platform::foundation::format("HostServiceKey(groupIdentifier: \"%@\", groupingMode: %lld, hostArchitecture: %@)",
        groupIdentifier, (long long)groupingMode, std::string(VLAUHostArchitectureCacheComponent(hostArchitecture)));
}

size_t FarunitClient::HostServiceKeyHash::operator()(const HostServiceKey& key) const
{
    size_t hash = std::hash<std::string>()(key.groupIdentifier);
    auto mix = [&hash](size_t value) { hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2); };
    mix(std::hash<int64_t>()(key.groupingMode));
    mix(std::hash<int>()(int(key.hostArchitecture)));
    return hash;
}

const std::shared_ptr<FarunitClient>& FarunitClient::shared()
{
    static const std::shared_ptr<FarunitClient>& client = *new std::shared_ptr<FarunitClient>(
        initWithBundle(VLAUBundle::mainBundle()));
    return client;
}

std::shared_ptr<FarunitClient> FarunitClient::initWithBundle(std::shared_ptr<VLAUBundle> given)
{
    std::shared_ptr<VLAUBundle> parent = given ? parentBundle(*given) : nullptr;
    auto client = std::make_shared<FarunitClient>(PassKey(), parent ? parent : given);
    std::weak_ptr<FarunitClient> weak = client;
    platform::dispatch::Queue::main()->async([weak] {
        if (auto self = weak.lock())
            self->subscribeToApplicationChanges();
    });
    std::optional<std::string> identifier = given ? given->bundleIdentifier() : std::nullopt;
    VLAUDebugLog(pointerText(client.get()) + " creating FarunitClient for " + identifier.value_or("unknown"));
    client->m_registrationQueue->async([weak] {
        if (auto self = weak.lock())
            self->pruneHostServices("client-launch");
    });
    return client;
}

FarunitClient::FarunitClient(PassKey, std::shared_ptr<VLAUBundle> bundle)
    : m_bundle(std::move(bundle))
    , m_registrationQueue(platform::dispatch::Queue::createSerial("com.velmora.farunit.registration"))
{
}

void FarunitClient::subscribeToApplicationChanges()
{
    (void)VLAUIsActiveExchangeInstalled();
    std::weak_ptr<FarunitClient> weak = weak_from_this();
    frontmostApplicationChanged(platform::appkit::frontmostApplication());
    auto& workspace = platform::appkit::Workspace::shared();
    m_cancellable.push_back(workspace.notificationCenter().addObserver(platform::appkit::WorkspaceDidActivateApplicationNotification,
        nullptr, nullptr, [weak](const platform::observation::Notification& notice) {
            if (auto self = weak.lock())
                self->frontmostApplicationChanged(platform::appkit::Workspace::activatedApplication(notice));
        }));
    m_cancellable.push_back(platform::observation::NotificationCenter::defaultCenter().addObserver(kAppearanceDidChange,
        nullptr, nullptr, [weak](const platform::observation::Notification&) {
            if (auto self = weak.lock())
                self->hostAppThemeChanged();
        }));
}

void FarunitClient::frontmostApplicationChanged(const std::optional<platform::system::RunningApplication>& application)
{
    const bool hostIsFrontmost = application && application->bundleIdentifier.starts_with(kHostBundlePrefix);
    m_remoteHostIsActive.store(hostIsFrontmost, std::memory_order_relaxed);
    if (!hostIsFrontmost)
        return;
    auto& shared = platform::appkit::Application::shared();
    platform::observation::NotificationCenter::defaultCenter().post("NSApplicationDidBecomeActiveNotification",
        std::shared_ptr<void>(std::shared_ptr<void>(), &shared));
}

void FarunitClient::setControlAccentColorSource(std::function<std::optional<platform::graphics::Color>()> source)
{
    std::lock_guard lock(accentSource().mutex);
    accentSource().source = std::move(source);
}

platform::graphics::Color FarunitClient::hostAccentColor()
{
    std::function<std::optional<platform::graphics::Color>()> source;
    {
        std::lock_guard lock(accentSource().mutex);
        source = accentSource().source;
    }
    if (source)
        if (auto color = source())
            return *color;
    return platform::graphics::Color {0, 0, 1, 1};
}

void FarunitClient::hostAppThemeChanged()
{
    if (VLAUIsAudioDaemonProcess())
        return;
    forEachHostProxy(false, [](const platform::xpc::Connection::Proxy& proxy) {
        proxy.call("hostAppThemeChangedWithAccentColor:", {VLAUCodedObject(VLAUAccentColorArchive(hostAccentColor()))});
    });
}

void FarunitClient::forEachHostProxy(bool synchronous, const std::function<void(const platform::xpc::Connection::Proxy&)>& body)
{
    std::vector<std::shared_ptr<platform::xpc::Connection>> connections;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [key, connection] : m_hostConnections)
            connections.push_back(connection);
    }
    // Every stored connection was set up here with the host's interface as its remote one.
    for (const auto& connection : connections) {
        if (synchronous)
            body(connection->synchronousRemoteObjectProxyWithErrorHandler([](const platform::foundation::ErrorValue& error) {
                VLAUDebugLog("file=frmks/Farunit/src/Client/FarunitClientService line=0 " + error.description());
            }));
        else
            body(connection->remoteObjectProxy());
    }
}

void FarunitClient::storeConnectionForTesting(const HostServiceKey& key, std::shared_ptr<platform::xpc::Connection> connection)
{
    std::lock_guard lock(m_lock);
    m_hostConnections[key] = std::move(connection);
}

VLAUHostGroupingMode FarunitClient::hostGroupingMode() const
{
    std::lock_guard lock(m_lock);
    return m_hostGroupingMode;
}

void FarunitClient::setHostGroupingMode(VLAUHostGroupingMode mode)
{
    std::lock_guard lock(m_lock);
    m_hostGroupingMode = mode;
}
