// FarunitClient+Editors: the editor of a unit that runs in a host: the host's description of the editor's window,
// the controller built around it on the main thread, and the debug sampler a stalled host may ask for.
#include "FarunitClient.h"

#include "FarunitClientViewController.h"
#include "VLAUDebugLog.h"
#include "VLAUDebugLogger.h"
#include "VLAUDescriptor.h"
#include "VLAUViewMemory.h"
#include "VLAUXPCProtocols.h"

#include "platform/AppKit/Application.h"
#include "platform/Dispatch/Thread.h"
#include "platform/System/ChildProcess.h"

#include <cstdlib>
#include <mutex>
#include <unistd.h>

using platform::dispatch::Queue;
using platform::foundation::Value;

namespace {

// Answers a request once, whichever of the reply, the error handler, the time-out or the no-proxy path comes first.
class OnceAnswer {
public:
    explicit OnceAnswer(FarunitClient::WindowInfoCompletion completion) : m_completion(std::move(completion)) { }
    void answer(std::shared_ptr<VLAUServiceWindowInitialState> state)
    {
        {
            std::lock_guard lock(m_lock);
            if (std::exchange(m_answered, true))
                return;
        }
        m_completion(std::move(state));
    }

private:
    std::mutex m_lock;
    bool m_answered = false;
    FarunitClient::WindowInfoCompletion m_completion;
};

struct SamplerHooks {
    std::mutex mutex;
    std::string tool = "/usr/bin/sample";
    std::function<void(int)> exit;
};

SamplerHooks& samplerHooks()
{
    static auto* hooks = new SamplerHooks;
    return *hooks;
}

} // namespace

void FarunitClient::viewControllerForRegistration(const std::shared_ptr<VLAURegistration>& registration,
    const VLAUEdgeInsets& insets, const std::optional<std::string>& hostServiceLabel, WindowInfoCompletion completion)
{
    const VLAUHostArchitecture architecture =
        VLAUHostArchitectureSupportedOnCurrentArchitecture(registration->descriptor()->isSupportedOnCurrentArchitecture());
    auto once = std::make_shared<OnceAnswer>(std::move(completion));
    std::weak_ptr<FarunitClient> weak = weak_from_this();
    auto work = [weak, registration, insets, hostServiceLabel, architecture, once] {
        auto self = weak.lock();
        auto proxy = self ? self->registrationHostProxy(architecture, registration->descriptor(), hostServiceLabel, true)
                          : std::nullopt;
        if (!proxy) {
            once->answer(nullptr);
            return;
        }
        auto withErrors = proxy->remoteObjectProxyWithErrorHandler([registration, once](const platform::foundation::ErrorValue& error) {
            VLAUDebugLog(registration->description() + " view controller request failed: " + error.description());
            once->answer(nullptr);
        });
        // A host that neither answers nor drops the connection would leave the caller waiting for good.
        const auto patience = std::chrono::duration_cast<platform::dispatch::Duration>(
            std::chrono::duration<double>(VLAUDescriptor::instantiationTimeout()));
        Queue::global()->after(patience, [once] { once->answer(nullptr); });
        withErrors.call("viewControllerForRegistrationWithRegistration:insets:completion:",
            {VLAUCodedObject(registration->encodeWithCoder()), VLAURemoteViewEncodeInsets(insets)},
            [once](platform::xpc::Arguments reply) {
                auto archive = reply.empty() ? std::nullopt : VLAUArchiveOf(reply[0]);
                once->answer(archive ? VLAUServiceWindowInitialState::initWithCoder(*archive) : nullptr);
            });
    };
    if (platform::dispatch::isMainThread())
        Queue::global()->async(work);
    else
        work();
}

void FarunitClient::getViewController(const std::shared_ptr<VLAURegistration>& registration, const VLAUEdgeInsets& insets,
    const std::optional<std::string>& hostServiceLabel, ViewControllerCallback controller)
{
    VLAUViewMemory::migrateLegacySizes();
    viewControllerForRegistration(registration, insets, hostServiceLabel,
        [registration, controller](std::shared_ptr<VLAUServiceWindowInitialState> state) {
            Queue::main()->async([registration, controller, state] {
                if (!state) {
                    controller(nullptr);
                    return;
                }
                auto made = FarunitClientViewController::create(*state, registration);
                made->performWhenContentArrives([controller, made] { controller(made); });
            });
        });
}

// The debug sampler.

void FarunitClient::setDebugSamplerToolForTesting(std::string path)
{
    std::lock_guard lock(samplerHooks().mutex);
    samplerHooks().tool = std::move(path);
}

void FarunitClient::setDebugSamplerExitForTesting(std::function<void(int)> exit)
{
    std::lock_guard lock(samplerHooks().mutex);
    samplerHooks().exit = std::move(exit);
}

std::string FarunitClient::debugSamplePath()
{
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/Desktop/FarunitHost(" + platform::appkit::Application::processName()
        + ") Debug Sample.txt";
}

void FarunitClient::runDebugSampler(int32_t pid, int32_t peerProcessIdentifier)
{
    auto bundle = VLAUBundle::mainBundle();
    if (bundle && bundle->bundleIdentifier() == std::optional<std::string>("com.velmora.FarunitClient"))
        return;
    // A host runs other makers' code: it may have this process sample only
    // itself, and only while sampling was switched on for diagnosis here.
    if (!VLAUDebugLogger::sharedLogger()->samplerEnabled() || pid <= 0 || pid != peerProcessIdentifier) {
        VLAUDebugLog("FarunitHost sampler request refused for pid " + std::to_string(pid));
        return;
    }
    const std::string path = debugSamplePath();
    VLAUDebugLog("FarunitHost Logging to " + path);
    std::string tool;
    std::function<void(int)> exit;
    {
        std::lock_guard lock(samplerHooks().mutex);
        tool = samplerHooks().tool;
        exit = samplerHooks().exit;
    }
    platform::system::ChildProcess::Options options;
    options.executable = tool;
    options.arguments = {std::to_string(pid), "10", "-file", path};
    auto child = platform::system::ChildProcess::launch(options);
    if (child.ok())
        child.value()->waitUntilExit();
    else
        VLAUDebugLog("FarunitHost sample could not start: " + child.error().message);
    VLAUDebugLog("FarunitHost sample logging complete");
    if (exit)
        exit(-1);
    else
        ::_exit(255);
}
