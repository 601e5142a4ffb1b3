// platform::system::Authorization: root, or the scripted administrator prompt.
#include "platform/System/Authorization.h"

#include <algorithm>
#include <mutex>
#include <unistd.h>

namespace platform::system {

namespace {

std::mutex& promptLock()
{
    static std::mutex lock;
    return lock;
}

Authorization::Prompt& installedPrompt()
{
    static Authorization::Prompt prompt;
    return prompt;
}

std::optional<uid_t>& standInUser()
{
    static std::optional<uid_t> user;
    return user;
}

} // namespace

uid_t Authorization::realUser()
{
    std::lock_guard guard(promptLock());
    return standInUser().value_or(getuid());
}

void Authorization::setRealUser(std::optional<uid_t> user)
{
    std::lock_guard guard(promptLock());
    standInUser() = user;
}

AuthorizationStatus Authorization::create(const AuthorizationRequest& request, std::optional<Authorization>& authorization)
{
    authorization.reset();
    AuthorizationStatus status = kAuthorizationSuccess;
    if (realUser() != 0) {
        Prompt prompt;
        {
            // Copied so that the call below runs unlocked: this mutex is not recursive, and a
            // prompt that called setPrompt() or realUser() would otherwise deadlock.
            std::lock_guard guard(promptLock());
            prompt = installedPrompt();
        }
        if (!prompt || !(request.flags & kAuthorizationFlagInteractionAllowed))
            status = kAuthorizationInteractionNotAllowed;
        else
            status = prompt(request);
    }
    if (status == kAuthorizationSuccess)
        authorization = Authorization(request.rights);
    return status;
}

void Authorization::setPrompt(Prompt prompt)
{
    std::lock_guard guard(promptLock());
    installedPrompt() = std::move(prompt);
}

bool Authorization::grants(const std::string& right) const
{
    return std::find(m_rights.begin(), m_rights.end(), right) != m_rights.end();
}

} // namespace platform::system
