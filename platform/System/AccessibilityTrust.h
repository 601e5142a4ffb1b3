// platform::system::AccessibilityTrust: whether the process may watch and change other applications' input.
#pragma once

#include <cstddef>
#include <mutex>

namespace platform::system {

// Linux asks no such permission, so the decision lives here: trusted unless a
// test (or the demo) withdraws it, as the user would in the system's settings.
// A check with a prompt asks the user when the process is not trusted; the
// prompt does not change the answer by itself. Any thread.
class AccessibilityTrust {
public:
    static AccessibilityTrust& shared();

    bool isProcessTrusted() const;
    // With `prompt`, an untrusted process shows the system's prompt (counted).
    bool isProcessTrustedWithOptions(bool prompt);

    // Scripting: the user's decision.
    void setTrusted(bool trusted);
    size_t promptCount() const;
    // Checks made with the prompt option, whether or not a prompt was shown:
    // a trusted process that still asks with it shows nothing but is counted.
    size_t promptingCheckCount() const;
    void reset();

private:
    mutable std::mutex m_mutex;
    bool m_trusted = true;       // Guarded by m_mutex.
    size_t m_prompts = 0;        // Guarded by m_mutex.
    size_t m_promptingChecks = 0;   // Guarded by m_mutex.
};

} // namespace platform::system
