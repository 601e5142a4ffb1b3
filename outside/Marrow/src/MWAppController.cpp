// MWAppController and the session state.
#include "MWAppController.h"

#include "platform/System/AccessibilityTrust.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

std::atomic<bool> s_activeSession{true};

// The application's controllers handed out so far: held for the process,
// since callers keep the raw pointer sharedController() gives.
struct HandedOut {
    std::mutex lock;
    std::vector<std::shared_ptr<MWAppController>> controllers;   // Guarded by lock.
};

HandedOut& handedOut()
{
    static auto* made = new HandedOut;
    return *made;
}

} // namespace

MWAppController* MWAppController::sharedController()
{
    auto delegate = std::dynamic_pointer_cast<MWAppController>(platform::appkit::Application::shared().delegate());
    if (!delegate) {
        static MWAppController* standIn = new MWAppController;
        return standIn;
    }
    HandedOut& kept = handedOut();
    std::lock_guard guard(kept.lock);
    if (std::find(kept.controllers.begin(), kept.controllers.end(), delegate) == kept.controllers.end())
        kept.controllers.push_back(delegate);
    return delegate.get();
}

std::optional<std::string> MWAppController::policiesClass() const
{
    return std::nullopt;
}

std::optional<std::string> MWAppController::preferencesClass() const
{
    return std::nullopt;
}

std::optional<std::string> MWAppController::preferencesWindowClass() const
{
    return std::nullopt;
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
