/*
 * Both kinds of request go through one path that logs the request, stores its completion and
 * fronts a shared window, until an outcome takes the completion out and calls it.
 */
#include "ORBManager.h"

#include <utility>

ORBManager& ORBManager::shared()
{
    static auto* made = new ORBManager;
    return *made;
}

void ORBManager::showUninstallWindow(bool forceVADCheck, Completion completion)
{
    // The flag changes the logged text alone; the title and the window are the same either way.
    show(forceVADCheck ? "uninstall forcing the check" : "uninstall", "Uninstall Tonara", std::move(completion));
}

void ORBManager::showReinstallWindow(Completion completion)
{
    show("reinstall", "Reinstall Tonara's Audio Driver", std::move(completion));
}

void ORBManager::show(std::string request, std::string title, Completion completion)
{
    m_requests.push_back(std::move(request));
    // One window at a time: a new request takes the place of one still waiting, whose outcome is the new one's.
    m_completion = std::move(completion);
    if (!m_window) {
        m_window = platform::appkit::Window::create(CGRectMake(0, 0, 520, 340));
        m_window->setWindowControllerTypeName(ORBManagerWindowControllerType);
    }
    m_window->setTitle(std::move(title));
    m_window->makeKeyAndOrderFront();
}

void ORBManager::finish(ORBManagerState state, std::optional<platform::Error> error)
{
    // Taking the completion out first ends the waiting before the call, so a request made inside
    // it is stored and kept.
    Completion completion = std::exchange(m_completion, nullptr);
    if (!completion)
        return;
    if (m_window)
        m_window->orderOut();
    completion(state, error);
}

void ORBManager::reset()
{
    m_requests.clear();
    // A waiting completion is dropped here without being run.
    m_completion = nullptr;
    if (m_window) {
        m_window->close();
        m_window.reset();
    }
}
