// Privacy: the privacy database's access checks and the capture-device authorisation, decided per user and scripted by tests.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace platform::system {

// Linux has no privacy database, so the decisions live here, one table per
// user (the process's real user unless a test chooses another). A request on
// an undecided service prompts the user: the prompt's answer is what a test
// scripted (granted unless told otherwise) and is stored for that user, so a
// later preflight reads it. Prompts may be held back, so that a test can let
// the answer arrive late. Completions run on the thread that answers: the
// requester's for a decided service or an immediate prompt, the one calling
// answerPendingPrompts() otherwise. Any thread; no lock is held while a
// completion runs.
class Privacy {
public:
    using Completion = std::function<void(bool granted)>;

    // What the privacy database's preflight answers.
    static constexpr int kPreflightGranted = 0;
    static constexpr int kPreflightDenied = 1;
    static constexpr int kPreflightUndecided = 2;

    enum class Decision { Undecided, Granted, Denied, Restricted };

    static Privacy& shared();

    // Whether a privacy function of that name ("TCCAccessPreflight",
    // "TCCAccessRequest") is among the loaded images.
    bool hasFunction(const std::string& name) const;
    // 0, 1 or 2 for the current user's decision on `service`.
    int accessPreflight(const std::string& service) const;
    void accessRequest(const std::string& service, Completion completion);

    // The capture-device side, by media type ("soun").
    Decision captureDeviceAuthorization(const std::string& mediaType) const;
    void requestCaptureDeviceAccess(const std::string& mediaType, Completion completion);

    // Scripting.
    void setCurrentUser(uid_t user);
    void setDecision(const std::string& key, Decision decision);
    void setPromptAnswer(const std::string& key, bool granted);
    void setFunctionsPresent(bool present);
    // While held, prompts wait for answerPendingPrompts().
    void setPromptsHeld(bool held);
    // Answers every waiting prompt; returns how many there were.
    size_t answerPendingPrompts();
    size_t promptCount() const;
    // Forgets every user's decisions and the scripting.
    void reset();

private:
    struct Prompt {
        uid_t user;
        std::string key;
        Completion completion;
    };

    Decision decisionLocked(const std::string& key) const;
    void request(const std::string& key, Completion completion);
    bool answerLocked(const Prompt& prompt);

    mutable std::mutex m_mutex;
    uid_t m_user = getuid();
    std::map<uid_t, std::map<std::string, Decision>> m_decisions;
    std::map<std::string, bool> m_promptAnswers;
    std::vector<Prompt> m_pending;
    size_t m_promptCount = 0;
    bool m_functionsPresent = true;
    bool m_promptsHeld = false;
};

} // namespace platform::system
