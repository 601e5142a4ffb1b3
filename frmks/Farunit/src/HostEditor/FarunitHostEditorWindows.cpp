// FarunitHostEditorWindows: an editor window per registration, and the state it is embedded by.
#include "FarunitHostEditorWindows.h"

#include "FarunitHostWindow.h"
#include "FarunitHostWindowObservers.h"
#include "VLAUDescriptor+VLAUPresets.h"
#include "VLAUDescriptor.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Value.h"

#include <mutex>

namespace {

// The service's reply to an editor request, sent once: when the editor loads, or with nothing when the controller
// lets go of it first (an editor that never reaches its least size, a window closed before it loaded), so that the
// application is never left waiting on a request the host dropped.
class LoadedOnce {
public:
    explicit LoadedOnce(FarunitHostEditors::Loaded loaded) : m_loaded(std::move(loaded)) { }
    ~LoadedOnce() { answer(nullptr); }
    void answer(std::shared_ptr<VLAUServiceWindowInitialState> state)
    {
        FarunitHostEditors::Loaded loaded;
        {
            std::lock_guard lock(m_lock);
            loaded = std::exchange(m_loaded, nullptr);
        }
        if (loaded)
            loaded(std::move(state));
    }

private:
    std::mutex m_lock;
    FarunitHostEditors::Loaded m_loaded;
};

std::shared_ptr<FarunitHostViewController> hostViewController(const platform::appkit::Window& window)
{
    if (!dynamic_cast<const FarunitHostWindow*>(&window))
        return nullptr;
    return std::dynamic_pointer_cast<FarunitHostViewController>(FarunitHostWindowViewController(window));
}

} // namespace

std::shared_ptr<FarunitHostEditorWindows> FarunitHostEditorWindows::create(std::weak_ptr<FarunitHost> host,
    ViewRequestFor viewRequest)
{
    return std::make_shared<FarunitHostEditorWindows>(std::move(host), std::move(viewRequest));
}

FarunitHostEditorWindows::FarunitHostEditorWindows(std::weak_ptr<FarunitHost> host, ViewRequestFor viewRequest)
    : m_host(std::move(host)), m_viewRequest(std::move(viewRequest))
{
}

void FarunitHostEditorWindows::installWindowHooks()
{
    FarunitHostInstallHostWindowHooks();
}

std::shared_ptr<void> FarunitHostEditorWindows::installWindowObservers(
    std::function<void(const std::shared_ptr<platform::appkit::Window>&)> serviceWindowWillClose)
{
    return FarunitHostWindowObservers::install(std::move(serviceWindowWillClose));
}

std::shared_ptr<platform::appkit::Window> FarunitHostEditorWindows::makeEditorWindow(
    const std::shared_ptr<VLAURegistration>& registration, const std::shared_ptr<FarunitHostProcessor>& processor,
    VLAUEdgeInsets insets, Loaded loaded)
{
    auto once = std::make_shared<LoadedOnce>(std::move(loaded));
    std::weak_ptr<FarunitHostEditorWindows> weak = weak_from_this();
    // The editor reports itself loaded as it comes into the window, before the window has taken the editor's size
    // and before the window is listed: the answer waits for the end of that turn of the main queue.
    auto onLoaded = [weak, once](const std::shared_ptr<VLAudioUnitHostingView>& hosting) {
        std::weak_ptr<VLAudioUnitHostingView> weakHosting = hosting;
        platform::dispatch::Queue::main()->async([weak, once, weakHosting] {
            auto self = weak.lock();
            auto hosting = weakHosting.lock();
            auto window = hosting ? hosting->window() : nullptr;
            // A generic editor is the application's to show: it has one of its own, drawn from the same parameters.
            if (!self || !window || hosting->isGeneric() || !hostViewController(*window)) {
                once->answer(nullptr);
                return;
            }
            once->answer(self->initialState(window));
        });
    };
    std::weak_ptr<FarunitHost> host = m_host;
    auto controller = FarunitHostViewController::create(registration, processor, std::move(onLoaded), insets,
        [host](const std::shared_ptr<VLAURegistration>& asked) {
            auto strong = host.lock();
            return strong && strong->serviceWindow(asked) != nullptr;
        },
        m_viewRequest ? m_viewRequest(registration) : nullptr);
    auto window = FarunitHostWindow::windowWithContentViewController(controller);
    std::optional<double> forced;
    const auto policy = VLAUDescriptor_policy(*registration->descriptor());
    const auto* value = policy ? policy->find("forcedBackingScaleFactor") : nullptr;
    if (const auto* number = value ? value->number() : nullptr; number && number->isFloatingPoint())
        forced = number->doubleValue();
    window->setForcedBackingScaleFactor(forced);
    FarunitHostWindowSetProcessor(*window, controller->processor());
    window->setTitle("");
    FarunitHostWindowSetRegistration(*window, registration);
    if (!controller->remoteViewListener())
        controller->setRemoteViewListener(VLAURemoteViewListener::createWithGuestWindow(window));
    return window;
}

bool FarunitHostEditorWindows::hasEditorController(const platform::appkit::Window& window)
{
    return bool(hostViewController(window));
}

void FarunitHostEditorWindows::releaseContent(platform::appkit::Window& window)
{
    if (auto* host = dynamic_cast<FarunitHostWindow*>(&window))
        host->releaseContent();
    else
        window.setContentView(nullptr);
}

std::shared_ptr<VLAUServiceWindowInitialState> FarunitHostEditorWindows::initialState(
    const std::shared_ptr<platform::appkit::Window>& window)
{
    auto controller = window ? hostViewController(*window) : nullptr;
    if (!controller)
        return nullptr;
    if (!controller->remoteViewListener()) {
        if (auto guest = std::dynamic_pointer_cast<VLAURemoteGuestWindow>(window))
            controller->setRemoteViewListener(VLAURemoteViewListener::createWithGuestWindow(guest));
    }
    const auto& listener = controller->remoteViewListener();
    if (!listener)
        return nullptr;
    auto remoteViewEndpoint = listener->endpoint();
    if (!remoteViewEndpoint.isValid())
        return nullptr;
    return std::make_shared<VLAUServiceWindowInitialState>(window->frame(), controller->endpoint(),
        std::move(remoteViewEndpoint), controller->auHostingView()->sizingPolicy());
}
