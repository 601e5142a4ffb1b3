// MWAppController and the session state.
#include "MWAppController.h"

#include "platform/System/AccessibilityTrust.h"

namespace {

std::atomic<bool> s_activeSession{true};

} // namespace

MWAppController* MWAppController::sharedController()
{
    static MWAppController* controller = new MWAppController;
    return controller;
}

std::optional<std::string> MWAppController::audioPoliciesClass() const
{
    std::lock_guard lock(m_mutex);
    return m_audioPoliciesClass;
}

void MWAppController::setAudioPoliciesClass(std::optional<std::string> className)
{
    std::lock_guard lock(m_mutex);
    m_audioPoliciesClass = std::move(className);
}

void MWAppController::showPermissionsWindowForAccessibilityPermission()
{
    ++m_accessibilityWindows;
    platform::system::AccessibilityTrust::shared().isProcessTrustedWithOptions(true);
}

bool vlIsActiveSession()
{
    return s_activeSession.load();
}

void MWSetActiveSession(bool active)
{
    s_activeSession.store(active);
}
