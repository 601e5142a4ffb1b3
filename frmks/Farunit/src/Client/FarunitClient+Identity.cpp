// FarunitClient+Identity: keys, labels and configurations of host services, and the launch context they carry.
#include "FarunitClient.h"

#include "VLAUDaemonDetection.h"
#include "VLAUDebugLogger.h"
#include "VLAUDescriptor.h"

#include "platform/Foundation/Format.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using platform::foundation::Value;

namespace {

constexpr const char* kShared = "__shared__";
constexpr const char* kVendorPrefix = "__vendor__";
constexpr const char* kVendorUnknown = "__vendor_unknown__";
constexpr const char* kArchitecture = "__architecture__";
// Seconds from 1970 to 1 January 2001, the reference date of file times here.
constexpr int64_t kReferenceDateOffset = 978307200;

bool isLabelScalar(UChar32 c)
{
    if (c == '.' || c == '-')
        return true;
    const int32_t mask = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
    return (U_GET_GC_MASK(c) & mask) != 0;
}

// Whole seconds since the reference date, toward zero; earlier dates wrap.
uint64_t referenceSeconds(const statx_timestamp& time)
{
    const int64_t seconds = time.tv_sec - kReferenceDateOffset;
    // A negative time with a fraction is truncated toward zero, as a double would be.
    const int64_t truncated = (seconds < 0 && time.tv_nsec > 0) ? seconds + 1 : seconds;
    return uint64_t(truncated);
}

} // namespace

std::vector<std::string> FarunitClient::splitLabel(std::string_view label)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t colon = label.find(':', start);
        parts.emplace_back(label.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos)
            return parts;
        start = colon + 1;
    }
}

std::string FarunitClient::hostGroupIdentifier(const std::optional<std::string>& uid,
    const std::optional<std::string>& vendor, VLAUHostGroupingMode mode)
{
    switch (mode) {
    case VLAUHostGroupingModeUID:
        return uid && !uid->empty() ? *uid : kShared;
    case VLAUHostGroupingModeVendor: {
        const std::string trimmed = vendor ? VLAUTrimmed(*vendor) : std::string();
        return trimmed.empty() ? std::string(kVendorUnknown) : kVendorPrefix + trimmed;
    }
    case VLAUHostGroupingModeArchitecture:
        return kArchitecture;
    default:
        return kShared;
    }
}

std::string FarunitClient::hostGroupIdentifier(const std::shared_ptr<VLAUDescriptor>& descriptor, VLAUHostGroupingMode mode)
{
    std::optional<std::string> uid;
    std::optional<std::string> vendor;
    if (descriptor && VLAUIsDaemonProcessOrHostingAvailable()) {
        if (mode == VLAUHostGroupingModeUID)
            uid = descriptor->uid();
        else if (mode == VLAUHostGroupingModeVendor)
            vendor = descriptor->vendor();
    }
    return hostGroupIdentifier(uid, vendor, mode);
}

std::optional<std::string> FarunitClient::descriptorHint(std::string_view groupIdentifier, VLAUHostGroupingMode mode)
{
    if (mode == VLAUHostGroupingModeArchitecture)
        return std::nullopt;
    if (mode == VLAUHostGroupingModeVendor) {
        if (groupIdentifier == kVendorUnknown)
            return std::nullopt;
        if (groupIdentifier.starts_with(kVendorPrefix))
            return std::string(groupIdentifier.substr(std::string_view(kVendorPrefix).size()));
        return std::string(groupIdentifier);
    }
    if (groupIdentifier == kShared)
        return std::nullopt;
    return std::string(groupIdentifier);
}

std::string FarunitClient::groupingModeLabelComponent(VLAUHostGroupingMode mode)
{
    switch (mode) {
    case VLAUHostGroupingModeUID:
        return "uid";
    case VLAUHostGroupingModeVendor:
        return "vendor";
    case VLAUHostGroupingModeArchitecture:
        return "architecture";
    default:
        return "unknown";
    }
}

std::optional<VLAUHostGroupingMode> FarunitClient::groupingModeFromLabelComponent(std::string_view component)
{
    if (component == "uid")
        return VLAUHostGroupingModeUID;
    if (component == "vendor")
        return VLAUHostGroupingModeVendor;
    if (component == "architecture")
        return VLAUHostGroupingModeArchitecture;
    return std::nullopt;
}

std::string FarunitClient::sanitizedLabelComponent(std::string_view text)
{
    std::string out;
    int32_t at = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = int32_t(text.size());
    while (at < length) {
        const int32_t start = at;
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c >= 0 && isLabelScalar(c))
            out.append(text.substr(size_t(start), size_t(at - start)));
        else
            out.push_back('-');
    }
    return out;
}

std::string FarunitClient::fnv1a64Hex(std::string_view text)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    char printed[17];
    std::snprintf(printed, sizeof printed, "%016" PRIx64, hash);
    return printed;
}

std::string FarunitClient::fileSignature(const std::string& path)
{
    struct statx attributes {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_SIZE | STATX_BTIME | STATX_MTIME, &attributes) != 0)
        return "00000000-00000000-00000000-00000000";
    const uint64_t size = (attributes.stx_mask & STATX_SIZE) ? attributes.stx_size : 0;
    const uint64_t created = (attributes.stx_mask & STATX_BTIME) ? referenceSeconds(attributes.stx_btime) : 0;
    const uint64_t modified = (attributes.stx_mask & STATX_MTIME) ? referenceSeconds(attributes.stx_mtime) : 0;
    char printed[80];
    std::snprintf(printed, sizeof printed, "%08" PRIX64 "-%08" PRIX64 "-%08" PRIX64 "-%08" PRIX64, uint64_t(size >> 32),
        uint64_t(size & 0xFFFFFFFFu), created, modified);
    return printed;
}

std::string FarunitClient::hostAppName(const VLAUBundle& bundle)
{
    for (const char* key : {"CFBundleDisplayName", "CFBundleName", "CFBundleExecutable"})
        if (auto text = bundle.infoText(key))
            return VLAUTrimmed(*text);
    if (auto identifier = bundle.bundleIdentifier())
        return VLAUTrimmed(*identifier);
    std::string name = bundle.path();
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    name = name.substr(name.find_last_of('/') + 1);
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    return VLAUTrimmed(name);
}

bool FarunitClient::environmentSwitchIsOn(const char* name)
{
    const char* value = std::getenv(name);
    if (!value)
        return false;
    std::string lower(value);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower == "1" || lower == "true" || lower == "yes";
}

bool FarunitClient::waitForDebuggerAttachRequested()
{
    return environmentSwitchIsOn("VL_WAIT_FOR_DEBUGGER_ATTACH");
}

bool FarunitClient::isHostServiceLabel(std::string_view label)
{
    const std::string marker = ":" + std::string(VLAUServiceConstants::hostServiceLabelComponent) + ":";
    return label.find(marker) != std::string_view::npos;
}

std::optional<FarunitClient::HostServiceKey> FarunitClient::hostServiceKeyFromLabel(std::string_view label)
{
    const std::vector<std::string> parts = splitLabel(label);
    if (parts.size() != 5 && parts.size() != 6)
        return std::nullopt;
    if (parts[1] != VLAUServiceConstants::hostServiceLabelComponent)
        return std::nullopt;
    auto architecture = VLAUHostArchitectureFromLabelComponent(parts[2]);
    auto mode = groupingModeFromLabelComponent(parts[3]);
    if (!architecture || !mode)
        return std::nullopt;
    return HostServiceKey {parts[4], *mode, *architecture};
}

std::optional<std::string> FarunitClient::clientPathHashFromLabel(std::string_view label)
{
    const std::vector<std::string> parts = splitLabel(label);
    if (parts.size() != 6 || parts[1] != VLAUServiceConstants::hostServiceLabelComponent)
        return std::nullopt;
    return parts[5];
}

std::string FarunitClient::clientPathHash() const
{
    return fnv1a64Hex(m_bundle ? m_bundle->resolvedPath() : std::string());
}

FarunitClient::HostServiceKey FarunitClient::hostServiceKey(VLAUHostArchitecture architecture,
    const std::shared_ptr<VLAUDescriptor>& descriptor, VLAUHostGroupingMode groupingMode, bool useClientGroupingMode) const
{
    const VLAUHostGroupingMode mode = useClientGroupingMode ? hostGroupingMode() : groupingMode;
    return HostServiceKey {hostGroupIdentifier(descriptor, mode), mode, architecture};
}

VLAUHostLaunchContext FarunitClient::launchContext(const HostServiceKey& key) const
{
    std::optional<std::string> appName;
    if (m_bundle)
        appName = hostAppName(*m_bundle);
    return VLAUHostLaunchContext::make(m_bundle ? m_bundle->path() : std::string(), appName, key.groupingMode,
        descriptorHint(key.groupIdentifier, key.groupingMode), true, VLAUDebugLogger::sharedLogger()->samplerEnabled(),
        waitForDebuggerAttachRequested());
}

std::optional<KSAudiodServiceConfig> FarunitClient::hostServiceConfig(const HostServiceKey& key)
{
    {
        std::lock_guard lock(m_lock);
        if (auto cached = m_cachedSeviceConfig.find(key); cached != m_cachedSeviceConfig.end())
            return cached->second;
    }
    if (!m_bundle)
        return std::nullopt;
    auto launcher = hostLauncherExecutableURL(*m_bundle, key.hostArchitecture);
    if (!launcher)
        return std::nullopt;
    auto identifier = m_bundle->bundleIdentifier();
    if (!identifier)
        return std::nullopt;
    const std::string label = *identifier + ":" + std::string(VLAUServiceConstants::hostServiceLabelComponent) + ":"
        + std::string(VLAUHostArchitectureLabelComponent(key.hostArchitecture)) + ":"
        + sanitizedLabelComponent(groupingModeLabelComponent(key.groupingMode)) + ":"
        + sanitizedLabelComponent(key.groupIdentifier) + ":" + clientPathHash();
    KSAudiodServiceConfig config;
    config.setLabel(label);
    config.setProgram(*launcher);
    config.setProgramArguments(launchContext(key).programArguments());
    config.setRunAtLoad(false);
    config.setKeepAlive(false);
    config.setEnvironmentVariables(std::map<std::string, std::string> {
        {std::string(VLAUServiceConstants::envSignatureUUID), fileSignature(*launcher)},
        {std::string(VLAUServiceConstants::envHostArch), std::string(VLAUHostArchitectureEnvironmentValue(key.hostArchitecture))},
    });
    std::lock_guard lock(m_lock);
    m_cachedSeviceConfig.insert_or_assign(key, config);
    return config;
}

std::optional<std::string> FarunitClient::serviceLabelForDescriptor(const std::shared_ptr<VLAUDescriptor>& descriptor)
{
    const VLAUHostArchitecture architecture = descriptor
        ? VLAUHostArchitectureSupportedOnCurrentArchitecture(descriptor->isSupportedOnCurrentArchitecture())
        : VLAUHostArchitecture::currentProcess;
    auto config = hostServiceConfig(hostServiceKey(architecture, descriptor, VLAUHostGroupingModeUID, true));
    if (!config)
        return std::nullopt;
    return config->label();
}

std::optional<std::string> FarunitClient::serviceLabelForArchivedLabel(const std::optional<std::string>& label)
{
    if (!label)
        return std::nullopt;
    if (VLAUIsAudioDaemonProcess())
        return label;
    auto key = hostServiceKeyFromLabel(*label);
    if (!key)
        return label;
    auto config = hostServiceConfig(*key);
    if (!config)
        return label;
    return config->label();
}

void FarunitClient::applyLaunchContext(const platform::xpc::Connection::Proxy& proxy, const HostServiceKey& key)
{
    auto config = hostServiceConfig(key);
    if (!config)
        return;
    auto context = VLAUHostLaunchContext::fromArguments(config->programArguments());
    if (!context)
        return;
    auto encoded = context->encodedValue();
    if (!encoded)
        return;
    proxy.call("applyLaunchContextWithEncodedLaunchContext:", {Value(*encoded)});
}
