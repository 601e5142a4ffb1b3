// KSInstallerError: the installer's errors: domain, code, the texts shown to the user, and whether they are shown as written.
#pragma once

#include "platform/Foundation/ErrorValue.h"

#include <cstdint>
#include <optional>
#include <string>

inline constexpr const char* KSErrorDomain = "KSErrorDomain";
inline constexpr const char* KSOSStatusErrorDomain = "NSOSStatusErrorDomain";
inline constexpr int64_t KSErrorCancelled = -60006;

enum : int64_t {
    KSErrorFailed = -1,
    KSErrorSystemNotSupported = 1,
    KSErrorBlocked = 2,
    KSErrorWarning = 3,
};

// User-info keys. The install tool has always marked its errors with the
// other spelling, so both are read; only KSDisplayErrorAsIsKey is written.
inline constexpr const char* KSDisplayErrorAsIsKey = "KSErrorDisplayAsIs";
inline constexpr const char* KSDisplayErrorAsIsToolKey = "KSDisplayErrorAsIs";
inline constexpr const char* KSBlockerDescriptionKey = "KSBlockerDescription";
inline constexpr const char* KSLocalizedRecoverySuggestionKey = "NSLocalizedRecoverySuggestion";

struct KSInstallerError {
    std::string domain = KSErrorDomain;
    int64_t code = KSErrorFailed;
    std::string description;
    std::optional<std::string> recoverySuggestion;
    bool displayAsIs = false;
    std::optional<std::string> blockerDescription;

    // KSErrorDomain -1 with a text shown as written.
    static KSInstallerError failed(std::string description);
    // Applications that use the driver stop the action (KSErrorDomain 2): shown
    // as written, `blocker` naming them.
    static KSInstallerError blocked(std::string description, std::string suggestion, std::string blocker);
    // The user or a hook cancelled (NSOSStatusErrorDomain -60006).
    static KSInstallerError cancelled();
    bool isCancellation() const { return domain == KSOSStatusErrorDomain && code == KSErrorCancelled; }

    platform::foundation::ErrorValue errorValue() const;
    static KSInstallerError fromErrorValue(const platform::foundation::ErrorValue& error);

    bool operator==(const KSInstallerError&) const = default;
};
