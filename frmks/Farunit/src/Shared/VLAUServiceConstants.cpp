// VLAUServiceConstants: the architecture names and their parsers.
#include "VLAUServiceConstants.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

std::string lowercased(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

} // namespace

VLAUHostArchitecture VLAUHostArchitectureSupportedOnCurrentArchitecture(bool supported)
{
    return supported ? VLAUHostArchitecture::currentProcess : VLAUHostArchitecture::x86_64;
}

VLAUHostArchitecture VLAUHostArchitectureFromEnvironmentValue(std::optional<std::string_view> value,
    VLAUHostArchitecture fallback)
{
    if (!value)
        return fallback;
    const std::string lower = lowercased(*value);
    if (lower == VLAUServiceConstants::archX86_64)
        return VLAUHostArchitecture::x86_64;
    if (lower == VLAUServiceConstants::archARM)
        return VLAUHostArchitecture::currentProcess;
    return fallback;
}

std::optional<VLAUHostArchitecture> VLAUHostArchitectureFromLabelComponent(std::string_view component)
{
    if (component == VLAUServiceConstants::archARM)
        return VLAUHostArchitecture::currentProcess;
    if (component == VLAUServiceConstants::archX86_64)
        return VLAUHostArchitecture::x86_64;
    return std::nullopt;
}

std::string_view VLAUHostArchitectureLabelComponent(VLAUHostArchitecture architecture)
{
#if defined(__aarch64__)
    if (architecture == VLAUHostArchitecture::currentProcess)
        return VLAUServiceConstants::archARM;
#else
    (void)architecture;
#endif
    return VLAUServiceConstants::archX86_64;
}

std::string_view VLAUHostArchitectureEnvironmentValue(VLAUHostArchitecture architecture)
{
    return VLAUHostArchitectureLabelComponent(architecture);
}

std::string_view VLAUHostArchitectureCacheComponent(VLAUHostArchitecture architecture)
{
    return architecture == VLAUHostArchitecture::currentProcess ? "current-process" : "x86_64";
}
