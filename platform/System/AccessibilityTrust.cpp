// platform::system::AccessibilityTrust: the process's decision and the prompts shown.
#include "platform/System/AccessibilityTrust.h"

namespace platform::system {

AccessibilityTrust& AccessibilityTrust::shared()
{
    // Not destroyed, so it can still be used while other statics are torn down at exit.
    static AccessibilityTrust* trust = new AccessibilityTrust();
    return *trust;
}

bool AccessibilityTrust::isProcessTrusted() const
{
    std::lock_guard lock(m_mutex);
    return m_trusted;
}

// Returns the current decision; prompting does not change it. With prompt set, an untrusted
// process raises both counters, a trusted one only m_promptingChecks.
bool AccessibilityTrust::isProcessTrustedWithOptions(bool prompt)
{
    std::lock_guard lock(m_mutex);
    if (prompt)
        ++m_promptingChecks;
    if (!m_trusted && prompt)
        ++m_prompts;
    return m_trusted;
}

void AccessibilityTrust::setTrusted(bool trusted)
{
    std::lock_guard lock(m_mutex);
    m_trusted = trusted;
}

size_t AccessibilityTrust::promptCount() const
{
    std::lock_guard lock(m_mutex);
    return m_prompts;
}

size_t AccessibilityTrust::promptingCheckCount() const
{
    std::lock_guard lock(m_mutex);
    return m_promptingChecks;
}

// Goes back to trusted, so a test of the untrusted case has to call setTrusted(false) after this.
void AccessibilityTrust::reset()
{
    std::lock_guard lock(m_mutex);
    m_trusted = true;
    m_prompts = 0;
    m_promptingChecks = 0;
}

} // namespace platform::system
