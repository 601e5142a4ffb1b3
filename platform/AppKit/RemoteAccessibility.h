// platform::appkit::RemoteAccessibility: accessibility elements that cross processes as tokens, and the remote
// elements a token stands for.
#pragma once

// A token is a fixed record: magic, the pid of the process that holds the
// element, the element's 64-bit id in that process's table, and that
// process's session nonce (random, made once per process). A process hands
// out tokens for its own elements, which its table holds weakly. A token
// resolves to a remote element only when its pid was registered as a peer
// of this process (the process whose connection it came over), and to one
// of our own elements only when its nonce is ours and the element still
// lives: a forged pid, a stale id or a wrong nonce gives nothing.
// Main thread.

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace platform::appkit {

class View;

struct RemoteAccessibilityToken {
    static constexpr uint32_t kMagic = 0x41585452; // "RTXA"
    static constexpr size_t kSize = 24;

    int32_t pid = 0;
    uint64_t elementId = 0;
    uint64_t nonce = 0;

    foundation::Data encode() const;
    // Nothing unless the bytes are exactly one token with its magic.
    static std::optional<RemoteAccessibilityToken> decode(const foundation::Data& bytes);
    bool operator==(const RemoteAccessibilityToken&) const = default;
};

// What a view says of itself to assistive technologies, here or in a process
// that reaches it by its token. A view that is not one reads as a plain group
// without a value that takes no press.
class AccessibleElement {
public:
    virtual ~AccessibleElement() = default;
    virtual std::string accessibilityRole() const = 0;
    virtual std::optional<foundation::Value> accessibilityValue() const { return std::nullopt; }
    // Whether the element took the press.
    virtual bool accessibilityPerformPress() { return false; }
};

// An element of another process, known by its token.
struct RemoteAccessibilityElement {
    RemoteAccessibilityToken token;
    std::optional<pid_t> presenterProcessIdentifier;
};

class RemoteAccessibility {
public:
    // Whether the platform's remote element class is offered; on unless switched off.
    static bool available();
    static void setAvailable(bool available);

    // This process serves its elements to others.
    static void setRemoteUIApp(bool remoteUIApp);
    static bool isRemoteUIApp();
    static void registerRemoteUIProcessIdentifier(pid_t pid);

    // The token of one of our views, registered weakly.
    static foundation::Data tokenForLocalElement(const std::shared_ptr<View>& element);
    // One of our own views, while it lives and the token is ours.
    static std::shared_ptr<View> localElementForToken(const foundation::Data& token);
    // An element of a registered peer process.
    static std::optional<RemoteAccessibilityElement> remoteElementForToken(const foundation::Data& token);
    static uint64_t sessionNonce();
};

} // namespace platform::appkit
