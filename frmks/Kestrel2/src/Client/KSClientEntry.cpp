// KSClientEntry: the running application's entry, and the archive in both directions.
#include "KSClientEntry.h"

#include "KSAudiodProcess.h"

#include "HDXError.h"
#include "NSObject+HDX.h"

#include "platform/Foundation/Format.h"

#include <functional>

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// A non-empty string under `key`, or nothing.
const std::string* requiredText(const Dictionary& archive, std::string_view key)
{
    const Value* value = archive.find(key);
    if (!hdx_isKindOfString(value) || value->string()->empty())
        return nullptr;
    return value->string();
}

} // namespace

KSClientEntry::KSClientEntry(std::string bundleID, std::string name, std::string path, std::string policy)
    : m_bundleID(std::move(bundleID))
    , m_name(std::move(name))
    , m_path(std::move(path))
    , m_policy(std::move(policy))
{
}

bool KSClientEntry::isInstallPolicyValid(std::string_view policy)
{
    return policy == KSAudiodInstallPolicyNone || policy == KSAudiodInstallPolicyDevice
        || policy == KSAudiodInstallPolicyApplication;
}

std::optional<KSClientEntry> KSClientEntry::initWithPolicy(std::string_view policy)
{
    KSAudiodBundle bundle = KSAudiodMainBundle();
    if (!bundle.identifier || bundle.identifier->empty() || !bundle.name || !bundle.path)
        return std::nullopt;
    std::string_view chosen = isInstallPolicyValid(policy) ? policy : KSAudiodInstallPolicyDevice;
    return KSClientEntry(*bundle.identifier, *bundle.name, *bundle.path, std::string(chosen));
}

platform::Result<KSClientEntry> KSClientEntry::initWithArchive(const Value* archive)
{
    if (!hdx_isKindOfDictionary(archive))
        return hdx_errorWithString("archive not valid");
    const Dictionary& entries = *archive->dictionary();
    const std::string* bundleID = requiredText(entries, KSClientRegistryBundleIDKey);
    if (!bundleID)
        return hdx_errorWithString("bundle ID not valid");
    const std::string* name = requiredText(entries, KSClientRegistryNameKey);
    if (!name)
        return hdx_errorWithString("name not valid");
    const std::string* path = requiredText(entries, KSClientRegistryPathKey);
    if (!path)
        return hdx_errorWithString("path not valid");
    std::string policy(KSAudiodInstallPolicyDevice);
    if (const Value* value = entries.find(KSClientRegistryInstallPolicyKey)) {
        if (!hdx_isKindOfString(value) || !isInstallPolicyValid(*value->string()))
            return hdx_errorWithString("policy not valid");
        policy = *value->string();
    }
    return KSClientEntry(*bundleID, *name, *path, std::move(policy));
}

Dictionary KSClientEntry::archive() const
{
    Dictionary archive;
    archive.set(Value(KSClientRegistryBundleIDKey), Value(m_bundleID));
    archive.set(Value(KSClientRegistryNameKey), Value(m_name));
    archive.set(Value(KSClientRegistryPathKey), Value(m_path));
    archive.set(Value(KSClientRegistryInstallPolicyKey), Value(m_policy));
    return archive;
}

std::string KSClientEntry::description() const
{
    return platform::foundation::format("%@ (%@), %@, %@", m_name, m_bundleID, m_policy, m_path);
}

size_t KSClientEntry::hash() const
{
    return std::hash<std::string>()(description());
}
