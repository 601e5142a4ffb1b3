// Capture identity and precedence: which of the sources that draw on one captured stream gets it.
#pragma once

// Several sources can stand for the same captured audio: every application
// heard through the conferencing service, an application listed twice.
// Sources with equal capture identities share a capture; the one with the
// lowest precedence (ties by uid, without regard to case) gets it. A remote
// screen session outranks every other user of a shared capture only while a
// conferencing session without microphone input runs and no call is going
// on; during a call the call applications outrank ordinary ones.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "HDXProcessReference.h"

class TNModelSource;

inline constexpr const char* kTNConferencingBundleID = "com.apple.avconferenced";

// A source's capture identity: a text, or the list of its application's
// process references, compared element by element.
struct TNCaptureUID {
    std::variant<std::string, std::vector<HDXProcessReference>> value;
    bool operator==(const TNCaptureUID&) const = default;
};

template<>
struct std::hash<TNCaptureUID> {
    size_t operator()(const TNCaptureUID& uid) const noexcept
    {
        if (const auto* text = std::get_if<std::string>(&uid.value))
            return std::hash<std::string>()(*text);
        size_t hash = 0x51ed27;
        for (const HDXProcessReference& reference : std::get<std::vector<HDXProcessReference>>(uid.value))
            hash ^= reference.hash() + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
        return hash;
    }
};

// A device source: its uid. An application source: the conferencing
// service's identifier when it is heard through it, else its bundle
// identifier, else its application's path, else its process references.
// Any thread.
TNCaptureUID captureUID(const TNModelSource& source);
// 0 for an application in `remoteSessions`, 1 for a call application, 2 otherwise. Any thread.
int capturePrecedenceWithRemoteSessions(const TNModelSource& source, const std::set<std::string>& remoteSessions);

// What the remote-session computation asks of the system.
struct TNRemoteSessionProcess {
    std::string bundleID;
    bool isActive = false;
    bool isAvconferenced = false;
    std::optional<uint32_t> runningInput;  // none when the process does not say
};
struct TNRemoteSessionSystem {
    std::function<bool(const std::string& bundleID)> isRunning;
    std::function<std::vector<TNRemoteSessionProcess>(const std::string& bundleID)> processes;
    // The running applications and the process manager of the system.
    static TNRemoteSessionSystem current();
};

// The remote-session applications that count as active now; a change from
// the last answer is written to the debug log. Graph control's update queue.
std::set<std::string> currentRemoteSessions(const TNRemoteSessionSystem& system = TNRemoteSessionSystem::current());
