// HDXKnownProcesses: background and system processes that are never audio sources, and the built-in audio policies.
#pragma once

#include "platform/Foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The exclusion lists as shipped. The query sets are built from what these
// hold at the first query of each kind, and never change afterwards.
extern std::vector<std::string> HDXProcessBundleIDExclusions;   // Compared whole.
extern std::vector<std::string> HDXProcessNameExclusions;       // Compared on their first 15 characters.

// Keys of a policy dictionary.
inline constexpr std::string_view HDXProcessPolicyAutostartKey = "autostart";
inline constexpr std::string_view HDXProcessPolicyIgnoreKey = "ignore";

// Class operations the process manager and the process object answer with.
// Tables are built once under a once-only guard; any thread.
class HDXKnownProcesses {
public:
    static bool isProcessExcludedWithBundleID(const std::string* bundleID);
    // A name of 16 characters or more is cut to its first 15 before the lookup.
    static bool isProcessExcludedWithName(const std::string* name);
    // The bundle identifier first, then the name; either may be none.
    static bool isProcessExcluded(const std::string* bundleID, const std::string* name);

    // The policy records, in order: each {"bundleID" or "name": text, "policy": {"autostart", "ignore"}}.
    static const platform::foundation::Value& _audioPolicyDB();
    // The policy of the bundle identifier's record, else of the name's; nothing when neither has one.
    static std::optional<platform::foundation::Dictionary> audioPolicyForBundleID(const std::string* bundleID, const std::string* name);
};
