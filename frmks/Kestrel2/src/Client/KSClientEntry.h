// KSClientEntry: one application in the daemon's client registry: identity, name, bundle path, install policy.
#pragma once

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view KSClientRegistryBundleIDKey = "bundleID";
inline constexpr std::string_view KSClientRegistryNameKey = "name";
inline constexpr std::string_view KSClientRegistryPathKey = "path";
inline constexpr std::string_view KSClientRegistryInstallPolicyKey = "policy";

inline constexpr std::string_view KSAudiodInstallPolicyNone = "none";
inline constexpr std::string_view KSAudiodInstallPolicyDevice = "device";
inline constexpr std::string_view KSAudiodInstallPolicyApplication = "application";

// A value. Identity is the description ("%@ (%@), %@, %@": name, bundle
// identifier, policy, path): equal descriptions are equal entries.
class KSClientEntry {
public:
    static bool isInstallPolicyValid(std::string_view policy);

    // The running application's entry; nothing without a bundle identifier,
    // name or path. An invalid policy becomes "device".
    static std::optional<KSClientEntry> initWithPolicy(std::string_view policy);
    // The first field that fails gives the error (HDXErrorDomain, "<field> not valid").
    [[nodiscard]] static platform::Result<KSClientEntry> initWithArchive(const platform::foundation::Value* archive);

    platform::foundation::Dictionary archive() const;
    std::string description() const;
    size_t hash() const;
    bool operator==(const KSClientEntry& other) const { return description() == other.description(); }

    const std::string& bundleID() const { return m_bundleID; }
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    const std::string& path() const { return m_path; }
    void setPath(std::string path) { m_path = std::move(path); }
    const std::string& policy() const { return m_policy; }

private:
    KSClientEntry(std::string bundleID, std::string name, std::string path, std::string policy);

    std::string m_bundleID;
    std::string m_name;
    std::string m_path;
    std::string m_policy;
};
