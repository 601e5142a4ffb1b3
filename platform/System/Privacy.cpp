// Privacy: the per-user decisions, the prompts and their scripting.
#include "platform/System/Privacy.h"

#include <unistd.h>

namespace platform::system {

namespace {

constexpr const char* kFunctionNames[] = {"TCCAccessPreflight", "TCCAccessRequest"};

} // namespace

Privacy& Privacy::shared()
{
    // Never destroyed: completions may still arrive while the process exits.
    static Privacy* privacy = new Privacy;
    return *privacy;
}

bool Privacy::hasFunction(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    if (!m_functionsPresent)
        return false;
    for (const char* known : kFunctionNames) {
        if (name == known)
            return true;
    }
    return false;
}

Privacy::Decision Privacy::decisionLocked(const std::string& key) const
{
    const auto user = m_decisions.find(m_user);
    if (user == m_decisions.end())
        return Decision::Undecided;
    const auto found = user->second.find(key);
    return found == user->second.end() ? Decision::Undecided : found->second;
}

int Privacy::accessPreflight(const std::string& service) const
{
    std::lock_guard lock(m_mutex);
    switch (decisionLocked(service)) {
    case Decision::Granted:
        return kPreflightGranted;
    case Decision::Undecided:
        return kPreflightUndecided;
    case Decision::Denied:
    case Decision::Restricted:
        break;
    }
    return kPreflightDenied;
}

void Privacy::accessRequest(const std::string& service, Completion completion)
{
    request(service, std::move(completion));
}

Privacy::Decision Privacy::captureDeviceAuthorization(const std::string& mediaType) const
{
    std::lock_guard lock(m_mutex);
    return decisionLocked(mediaType);
}

void Privacy::requestCaptureDeviceAccess(const std::string& mediaType, Completion completion)
{
    request(mediaType, std::move(completion));
}

bool Privacy::answerLocked(const Prompt& prompt)
{
    const auto answer = m_promptAnswers.find(prompt.key);
    const bool granted = answer == m_promptAnswers.end() || answer->second;
    m_decisions[prompt.user][prompt.key] = granted ? Decision::Granted : Decision::Denied;
    return granted;
}

void Privacy::request(const std::string& key, Completion completion)
{
    std::unique_lock lock(m_mutex);
    const Decision decision = decisionLocked(key);
    if (decision != Decision::Undecided) {
        lock.unlock();
        if (completion)
            completion(decision == Decision::Granted);
        return;
    }
    ++m_promptCount;
    Prompt prompt{m_user, key, std::move(completion)};
    if (m_promptsHeld) {
        m_pending.push_back(std::move(prompt));
        return;
    }
    const bool granted = answerLocked(prompt);
    lock.unlock();
    if (prompt.completion)
        prompt.completion(granted);
}

size_t Privacy::answerPendingPrompts()
{
    std::vector<std::pair<Completion, bool>> answered;
    {
        std::lock_guard lock(m_mutex);
        for (auto& prompt : m_pending)
            answered.emplace_back(std::move(prompt.completion), answerLocked(prompt));
        m_pending.clear();
    }
    for (auto& [completion, granted] : answered) {
        if (completion)
            completion(granted);
    }
    return answered.size();
}

size_t Privacy::promptCount() const
{
    std::lock_guard lock(m_mutex);
    return m_promptCount;
}

void Privacy::setCurrentUser(uid_t user)
{
    std::lock_guard lock(m_mutex);
    m_user = user;
}

void Privacy::setDecision(const std::string& key, Decision decision)
{
    std::lock_guard lock(m_mutex);
    m_decisions[m_user][key] = decision;
}

void Privacy::setPromptAnswer(const std::string& key, bool granted)
{
    std::lock_guard lock(m_mutex);
    m_promptAnswers[key] = granted;
}

void Privacy::setFunctionsPresent(bool present)
{
    std::lock_guard lock(m_mutex);
    m_functionsPresent = present;
}

void Privacy::setPromptsHeld(bool held)
{
    std::lock_guard lock(m_mutex);
    m_promptsHeld = held;
}

void Privacy::reset()
{
    std::lock_guard lock(m_mutex);
    m_user = getuid();
    m_decisions.clear();
    m_promptAnswers.clear();
    m_pending.clear();
    m_promptCount = 0;
    m_functionsPresent = true;
    m_promptsHeld = false;
}

} // namespace platform::system
