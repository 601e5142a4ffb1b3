// platform::system::Authorization: rights granted to this process by an administrator at a prompt, or because it runs as root.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::system {

inline constexpr const char* kAuthorizationRightAdmin = "system.privilege.admin";

using AuthorizationStatus = int32_t;
inline constexpr AuthorizationStatus kAuthorizationSuccess = 0;
inline constexpr AuthorizationStatus kAuthorizationDenied = -60005;
inline constexpr AuthorizationStatus kAuthorizationCanceled = -60006;
inline constexpr AuthorizationStatus kAuthorizationInteractionNotAllowed = -60007;

enum AuthorizationFlags : uint32_t {
    kAuthorizationFlagInteractionAllowed = 1,
    kAuthorizationFlagExtendRights = 2,
    kAuthorizationFlagPreAuthorize = 16,
};

// What a caller asks for: rights, the text the prompt shows, and flags.
struct AuthorizationRequest {
    std::vector<std::string> rights;
    std::optional<std::string> prompt;
    uint32_t flags = 0;
};

// Linux has no authorisation agent, so the administrator's answer at the
// prompt is scripted: a process whose real user is root is granted every
// right without a prompt; any other process asks the installed prompt, and
// without one (or without kAuthorizationFlagInteractionAllowed) it is refused
// with kAuthorizationInteractionNotAllowed. Any thread.
class Authorization {
public:
    using Prompt = std::function<AuthorizationStatus(const AuthorizationRequest&)>;

    // An authorisation holding the rights, or the status that refused them.
    static AuthorizationStatus create(const AuthorizationRequest& request, std::optional<Authorization>& authorization);
    // Replaces the prompt (tests, or a user interface that can show one).
    static void setPrompt(Prompt prompt);
    // The real user that counts for rights: getuid(), unless a test stands
    // for another; every privileged stand-in asks this.
    static uid_t realUser();
    static void setRealUser(std::optional<uid_t> user);

    bool grants(const std::string& right) const;
    // Forgets the rights; an authorisation freed grants nothing.
    void free() { m_rights.clear(); }

private:
    explicit Authorization(std::vector<std::string> rights) : m_rights(std::move(rights)) { }
    std::vector<std::string> m_rights;
};

} // namespace platform::system
