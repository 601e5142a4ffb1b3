// platform::appkit::Application: the application shell: its name, activation, key window, alerts shown and termination.
#include "Application.h"

#include "platform/Dispatch/Queue.h"

#include <cstdlib>
#include <fstream>

namespace platform::appkit {

Application& Application::shared()
{
    static auto* application = new Application();   // Never destroyed: alerts may come while the process ends.
    return *application;
}

std::optional<std::string> Application::localizedName() const
{
    std::lock_guard lock(m_mutex);
    return m_localizedName;
}

void Application::setLocalizedName(std::optional<std::string> name)
{
    std::lock_guard lock(m_mutex);
    m_localizedName = std::move(name);
}

std::string Application::processName()
{
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

void Application::activateIgnoringOtherApps(bool)
{
    std::lock_guard lock(m_mutex);
    ++m_activations;
}

int Application::activationCount() const
{
    std::lock_guard lock(m_mutex);
    return m_activations;
}

bool Application::hasKeyWindow() const
{
    std::lock_guard lock(m_mutex);
    return m_hasKeyWindow;
}

void Application::setHasKeyWindow(bool hasKeyWindow)
{
    std::lock_guard lock(m_mutex);
    m_hasKeyWindow = hasKeyWindow;
}

void Application::setAlertResponse(int buttonIndex)
{
    std::lock_guard lock(m_mutex);
    m_alertResponse = buttonIndex;
}

int Application::alertResponse() const
{
    std::lock_guard lock(m_mutex);
    return m_alertResponse;
}

void Application::recordAlert(AlertRecord alert)
{
    std::lock_guard lock(m_mutex);
    m_alerts.push_back(std::move(alert));
}

std::vector<AlertRecord> Application::alerts() const
{
    std::lock_guard lock(m_mutex);
    return m_alerts;
}

void Application::terminate()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(m_mutex);
        ++m_terminations;
        hook = m_terminateHook;
    }
    if (hook)
        hook();
    else
        std::exit(0);
}

void Application::setTerminateHook(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_terminateHook = std::move(hook);
}

int Application::terminateCount() const
{
    std::lock_guard lock(m_mutex);
    return m_terminations;
}

void Application::reset()
{
    std::lock_guard lock(m_mutex);
    m_localizedName.reset();
    m_activations = 0;
    m_hasKeyWindow = false;
    m_alertResponse = 0;
    m_alerts.clear();
    m_terminateHook = nullptr;
    m_terminations = 0;
}

int Alert::runModal()
{
    m_record.asSheet = false;
    auto& application = Application::shared();
    application.recordAlert(m_record);
    return kFirstButtonReturn + application.alertResponse();
}

void Alert::beginSheetModal(std::function<void(int response)> completion)
{
    m_record.asSheet = true;
    auto& application = Application::shared();
    application.recordAlert(m_record);
    const int response = kFirstButtonReturn + application.alertResponse();
    dispatch::Queue::main()->async([completion = std::move(completion), response] {
        if (completion)
            completion(response);
    });
}

} // namespace platform::appkit
