// ORBManager: the driver component's manager with its uninstall and reinstall windows, recording what it is asked.
#pragma once

// The driver's removal and reinstallation are not performed in this system:
// each request orders the manager's window front (its controller type is
// ORBManagerWindow, which the level rules keep floating) and waits for the
// outcome, which whoever stands for the person gives (finish). The outcome
// goes to the request's completion once, on the main thread: Removed when the
// driver is gone, Installed when it stays (or is back). Main thread.
//
//     ORBManager::shared().showUninstallWindow(false, [](ORBManagerState state, const auto&) { ... });
//     ORBManager::shared().finish(ORBManagerState::Removed);   // a test, for the person

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/Window.h"
#include "platform/Foundation/Result.h"

inline constexpr const char* ORBManagerWindowControllerType = "ORBManagerWindow";

enum class ORBManagerState : int { Removed = 0, Installed = 1 };

class ORBManager {
public:
    using Completion = std::function<void(ORBManagerState state, const std::optional<platform::Error>& error)>;

    static ORBManager& shared();

    void showUninstallWindow(bool forceVADCheck, Completion completion);
    void showReinstallWindow(Completion completion);

    // The requests made, in order ("uninstall", "uninstall forcing the check", "reinstall").
    const std::vector<std::string>& requests() const { return m_requests; }
    bool isWaiting() const { return static_cast<bool>(m_completion); }
    // The outcome of the request waiting: its window goes and its completion runs. Nothing without one.
    void finish(ORBManagerState state, std::optional<platform::Error> error = std::nullopt);
    const std::shared_ptr<platform::appkit::Window>& window() const { return m_window; }

    // Back to nothing asked, for tests.
    void reset();

private:
    void show(std::string request, std::string title, Completion completion);

    std::vector<std::string> m_requests;
    Completion m_completion;
    std::shared_ptr<platform::appkit::Window> m_window;
};
