#include "ORBManager.h"

#include "HDXAudioPolicies.h"
#include "MWApplicationReference.h"
#include "MWDebugCenter.h"
#include "ORBInstallerSide.h"
#include "ORBManagerWindow.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/URL.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <utility>

using platform::dispatch::Queue;

namespace {

constexpr const char* kLogName = "ORB Manager";
constexpr const char* kGateName = "Application";

// -1 until the first line asks the debug centre; then whether lines are written.
std::atomic<int>& logGate()
{
    static auto* gate = new std::atomic<int>(-1);
    return *gate;
}

std::string statusLine(ORBStatus status)
{
    switch (status) {
    case ORBStatus::notInstalled: return "ORB Plugin not installed";
    case ORBStatus::ready: return "ORB Plugin installed and ready";
    case ORBStatus::noPolicies: return "No Audio Policies available";
    case ORBStatus::unsupported: return "ORB Plugin unsupported";
    case ORBStatus::upgradeNotHotSwappable: return "ORB Plugin upgrade is not hot-swappable";
    case ORBStatus::upgradeHotSwappable: return "ORB Plugin upgrade is hot-swappable";
    case ORBStatus::brokenByLoginItems: return "ORB Plugin broken due to login items";
    case ORBStatus::needsRepair: return "ORB Plugin needs repair";
    }
    return "ORB Plugin status unknown";
}

ORBStatus answer(ORBStatus status)
{
    ORBManagerLog(statusLine(status));
    return status;
}

std::string errorText(const KSInstallerError& error)
{
    return error.domain + " " + std::to_string(error.code) + " \"" + error.description + "\"";
}

std::string listText(const std::vector<std::string>& urls)
{
    std::string text = "(";
    for (size_t i = 0; i < urls.size(); ++i)
        text += (i ? ", " : "") + urls[i];
    return text + ")";
}

std::string displayNameOfURL(const std::string& text)
{
    const std::optional<platform::foundation::URL> url = platform::foundation::URL::fromString(text);
    const std::string path = url ? url->path() : text;
    auto reference = MWApplicationReference::initWithPath(path);
    if (reference && reference->displayName() && !reference->displayName()->empty())
        return *reference->displayName();
    // An application gone from its place is still named as its file was.
    std::filesystem::path file(path);
    if (file.filename().empty())
        file = file.parent_path();
    return file.stem().string();
}

KSInstallerError notUsedError()
{
    return KSInstallerError::failed("The ORB Plugin is not used by this application.");
}

} // namespace

std::optional<ORBStatus> ORBStatusFromInt(int value)
{
    if (value < 0 || value > 7)
        return std::nullopt;
    return ORBStatus(value);
}

const char* ORBStatusName(ORBStatus status)
{
    switch (status) {
    case ORBStatus::notInstalled: return "notInstalled";
    case ORBStatus::ready: return "ready";
    case ORBStatus::noPolicies: return "noPolicies";
    case ORBStatus::unsupported: return "unsupported";
    case ORBStatus::upgradeNotHotSwappable: return "upgradeNotHotSwappable";
    case ORBStatus::upgradeHotSwappable: return "upgradeHotSwappable";
    case ORBStatus::brokenByLoginItems: return "brokenByLoginItems";
    case ORBStatus::needsRepair: return "needsRepair";
    }
    return "unknown";
}

std::optional<ORBManagerState> ORBManagerStateFromInt(int value)
{
    if (value != 0 && value != 1)
        return std::nullopt;
    return ORBManagerState(value);
}

void ORBManagerLog(const std::string& line)
{
    int gate = logGate().load();
    if (gate < 0) {
        auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed(kGateName);
        gate = debugger && debugger->isActive() ? 1 : 0;
        int unknown = -1;
        if (!logGate().compare_exchange_strong(unknown, gate))
            gate = unknown;
    }
    if (gate == 1)
        MWLogDebuggerMessage(kLogName, line);
}

std::string ORBJoinedAppNames(const std::vector<std::string>& names)
{
    if (names.empty())
        return {};
    if (names.size() == 1)
        return names.front();
    std::string joined;
    for (size_t i = 0; i + 1 < names.size(); ++i)
        joined += (i ? ", " : "") + names[i];
    return joined + " and " + names.back();
}

ORBManager& ORBManager::shared()
{
    static auto* manager = [] {
        auto* made = new ORBManager;
        // Lines written by name land in the centre's debugger of that name.
        if (!MWDebugCenter::sharedCenter()->debuggerNamed(kLogName))
            MWDebugCenter::sharedCenter()->registerDebuggers({MWDebugLogger::loggerWithName(kLogName)});
        return made;
    }();
    return *manager;
}

const std::shared_ptr<ORBInstallerSide>& ORBManager::installerSide()
{
    if (!m_installerSide)
        m_installerSide = ORBInstallerSide::system();
    return m_installerSide;
}

void ORBManager::reset()
{
    if (m_window && m_window->isWindowLoaded())
        m_window->window()->orderOut();
    m_window.reset();
    m_audioPolicies.reset();
    m_installerSide.reset();
    logGate().store(-1);
}

ORBStatus ORBManager::queryStatus()
{
    ORBManagerLog("Querying ORB Plugin status...");
    const std::shared_ptr<HDXAudioPolicies> policies = m_audioPolicies;
    if (!policies)
        return answer(ORBStatus::noPolicies);
    ORBInstallerSide& side = *installerSide();
    if (!side.isAudiodSupported(*policies))
        return answer(ORBStatus::unsupported);
    if (!side.installedVersion())
        return answer(ORBStatus::notInstalled);
    // An upgrade outranks a broken install: installing it also mends the install.
    if (side.installableVersion()) {
        ORBManagerLog("ORB Plugin needs upgrade");
        return answer(side.isInstallHotSwappable() ? ORBStatus::upgradeHotSwappable : ORBStatus::upgradeNotHotSwappable);
    }
    if (side.isInstallBrokenDueToLoginItems())
        return answer(ORBStatus::brokenByLoginItems);
    if (side.isInstallBroken())
        return answer(ORBStatus::needsRepair);
    return answer(ORBStatus::ready);
}

void ORBManager::runInstallerAction(KSInstallerAction action, ErrorCompletion completion)
{
    std::shared_ptr<ORBInstallerSide> side = installerSide();
    Queue::global()->async([this, side, action, completion = std::move(completion)] {
        ORBError error;
        const bool succeeded = side->performAction(action, error);
        if (succeeded) {
            error.reset();
            ORBManagerLog("ORB Plugin action " + std::to_string(action) + " complete.");
        } else {
            // An engine that fails without saying why still fails.
            if (!error)
                error = KSInstallerError::failed("The ORB Plugin action could not be completed.");
            ORBManagerLog("ORB Plugin action " + std::to_string(action) + " failed with error: " + errorText(*error) + ".");
        }
        ORBManagerLog(std::string("ORB Plugin now: ") + ORBStatusName(queryStatus()) + ".");
        Queue::main()->async([completion, error] {
            if (completion)
                completion(error);
        });
    });
}

void ORBManager::installORB(ErrorCompletion completion)
{
    ORBManagerLog("Installing ORB Plugin...");
    switch (queryStatus()) {
    case ORBStatus::ready:
        ORBManagerLog("ORB Plugin already installed, skipping.");
        if (completion)
            completion(std::nullopt);
        return;
    case ORBStatus::noPolicies:
        ORBManagerLog("ORB Plugin not used, skipping.");
        if (completion)
            completion(std::nullopt);
        return;
    case ORBStatus::needsRepair:
        ORBManagerLog("ORB Plugin installed, but needs repair. Repairing...");
        runInstallerAction(KSInstallerActionReinstall, std::move(completion));
        return;
    default:
        ORBManagerLog("Will install ORB Plugin.");
        runInstallerAction(KSInstallerActionInstall, std::move(completion));
        return;
    }
}

void ORBManager::uninstallORB(bool forceVADCheck, ErrorCompletion completion)
{
    ORBManagerLog("Uninstalling ORB Plugin...");
    const ORBStatus status = queryStatus();
    if (status == ORBStatus::notInstalled || status == ORBStatus::noPolicies) {
        ORBManagerLog(status == ORBStatus::notInstalled ? "ORB Plugin not installed, skipping." : "ORB Plugin not used, skipping.");
        // Nothing to remove: done, so that a waiting window can finish.
        if (completion)
            completion(std::nullopt);
        return;
    }
    std::vector<std::string> urls;
    if (const std::shared_ptr<HDXAudioPolicies> policies = shared().audioPolicies())
        urls = installerSide()->warnAboutClientURLsForAction(*policies, KSInstallerActionUninstall);
    else
        ORBManagerLog("No Audio Policies available");
    if (urls.empty()) {
        ORBManagerLog("Will uninstall ORB Plugin.");
        runInstallerAction(KSInstallerActionUninstall, std::move(completion));
        return;
    }
    ORBManagerLog(listText(urls) + " using ORB, bypassing full uninstall.");
    if (forceVADCheck) {
        ORBManagerLog("Checking VAD usage.");
        runInstallerAction(KSInstallerActionUninstallDryRun, std::move(completion));
        return;
    }
    // Nothing is removed while others use the driver: say so, naming them, rather than report a removal.
    std::vector<std::string> names;
    for (const std::string& url : urls)
        names.push_back(displayNameOfURL(url));
    std::sort(names.begin(), names.end());
    const std::string joined = ORBJoinedAppNames(names);
    KSInstallerError error = KSInstallerError::blocked("The ORB Plugin is still used by " + joined + ".",
        "The ORB Plugin stays installed while " + joined + (names.size() == 1 ? " uses" : " use") + " it.", joined);
    if (completion)
        completion(error);
}

void ORBManager::reinstallORB(ErrorCompletion completion)
{
    ORBManagerLog("Reinstalling ORB Plugin...");
    if (queryStatus() == ORBStatus::noPolicies) {
        ORBManagerLog("ORB Plugin not used, skipping.");
        if (completion)
            completion(notUsedError());
        return;
    }
    ORBManagerLog("Will reinstall ORB Plugin.");
    runInstallerAction(KSInstallerActionReinstall, std::move(completion));
}

void ORBManager::updateORB(ErrorCompletion completion)
{
    ORBManagerLog("Updating ORB Plugin...");
    if (queryStatus() == ORBStatus::noPolicies) {
        ORBManagerLog("ORB Plugin not used, skipping.");
        if (completion)
            completion(notUsedError());
        return;
    }
    ORBManagerLog("Will update ORB Plugin.");
    runInstallerAction(KSInstallerActionUpdate, std::move(completion));
}

ORBManager::WindowCompletion ORBManager::verifyingWindowCompletion(StatusCompletion completion)
{
    return [completion](ORBManagerState state, const ORBError& error) {
        // These flows end only by finishing or by quitting: a close tells the check nothing.
        if (state == ORBManagerState::completed && completion)
            completion(shared().queryStatus(), error);
    };
}

void ORBManager::verifyORBStatus(StatusCompletion completion)
{
    ORBManager& manager = shared();
    const ORBStatus status = manager.queryStatus();
    switch (status) {
    case ORBStatus::ready:
        if (manager.installerSide()->audiodStartupGraceRemaining() > 0) {
            ORBManagerLog("ORB Plugin still starting, waiting.");
            Queue::main()->after(std::chrono::seconds(1), [completion = std::move(completion)]() mutable {
                shared().verifyORBStatus(std::move(completion));
            });
            return;
        }
        if (completion)
            completion(ORBStatus::ready, std::nullopt);
        return;
    case ORBStatus::notInstalled:
    case ORBStatus::noPolicies:
    case ORBStatus::unsupported:
        if (completion)
            completion(status, std::nullopt);
        return;
    case ORBStatus::upgradeHotSwappable:
        manager.updateORB([completion = std::move(completion)](const ORBError& error) {
            if (completion)
                completion(shared().queryStatus(), error);
        });
        return;
    case ORBStatus::upgradeNotHotSwappable:
        manager.ensureWindow().displayWindowForORBUpdate(verifyingWindowCompletion(std::move(completion)));
        return;
    case ORBStatus::brokenByLoginItems:
        manager.ensureWindow().displayWindowForORBBackgroundRepair(verifyingWindowCompletion(std::move(completion)));
        return;
    case ORBStatus::needsRepair:
        manager.ensureWindow().displayWindowForORBRepair(verifyingWindowCompletion(std::move(completion)));
        return;
    }
}

ORBManagerWindow& ORBManager::ensureWindow()
{
    if (!m_window)
        m_window = ORBManagerWindow::create();
    return *m_window;
}

void ORBManager::showUninstallWindow(bool forceVADCheck, WindowCompletion completion)
{
    ensureWindow().displayWindowForORBUninstall(forceVADCheck, std::move(completion));
}

void ORBManager::showRepairWindow(WindowCompletion completion)
{
    ensureWindow().displayWindowForORBRepair(std::move(completion));
}

void ORBManager::showBackgroundRepairWindow(WindowCompletion completion)
{
    ensureWindow().displayWindowForORBBackgroundRepair(std::move(completion));
}

void ORBManager::showReinstallWindow(WindowCompletion completion)
{
    ensureWindow().displayWindowForORBReinstall(std::move(completion));
}

void ORBManager::showUpdateWindow(WindowCompletion completion)
{
    ensureWindow().displayWindowForORBUpdate(std::move(completion));
}
