// VLAUServiceConstants: the names the client and the host launcher agree on, host architectures and grouping modes.
#pragma once

// The launcher includes this header too, so both sides share one set of
// values. Any thread.

#include <cstdint>
#include <optional>
#include <string_view>

namespace VLAUServiceConstants {
inline constexpr std::string_view hostServiceLabelComponent = "FarunitHostLauncher";
inline constexpr std::string_view hostXPCServiceDirectoryName = "FarunitHost.xpc";
inline constexpr std::string_view hostLauncherNativeXPCServiceDirectoryName = "FarunitHostLauncher.xpc";
inline constexpr std::string_view hostLauncherCompatXPCServiceDirectoryName = "FarunitHostLauncher.x86.xpc";
inline constexpr std::string_view hostExecutableName = "FarunitHost";
inline constexpr std::string_view hostLauncherExecutableName = "FarunitHostLauncher";
inline constexpr std::string_view envSignatureUUID = "VL-UUID";
inline constexpr std::string_view envHostArch = "VLAU_HOST_ARCH";
inline constexpr std::string_view envHostTargetExecutable = "VLAU_HOST_TARGET_EXECUTABLE";
inline constexpr std::string_view envLauncherServiceName = "VLAU_LAUNCHER_SERVICE_NAME";
inline constexpr std::string_view argHostLaunchContext = "--vlau-host-launch-context";
inline constexpr std::string_view archX86_64 = "x86_64";
inline constexpr std::string_view archARM = "arm64";
} // namespace VLAUServiceConstants

// The XPC service of the launcher inside the application's bundle, used when daemon services are not.
inline constexpr std::string_view FarunitHostLauncherCompatBundleID = "com.velmora.FarunitHostLauncher.x86";

// One host service per unit, per vendor or per architecture. Any other value
// is carried unchanged and groups like the shared case of one per unit.
using VLAUHostGroupingMode = int64_t;
inline constexpr VLAUHostGroupingMode VLAUHostGroupingModeUID = 0;
inline constexpr VLAUHostGroupingMode VLAUHostGroupingModeVendor = 1;
inline constexpr VLAUHostGroupingMode VLAUHostGroupingModeArchitecture = 2;

enum class VLAUHostArchitecture : int {
    currentProcess = 0, // what the calling process runs as
    x86_64 = 1,         // x86_64, also from a process of another architecture
};

// A unit that cannot load in this process's architecture is hosted as x86_64.
VLAUHostArchitecture VLAUHostArchitectureSupportedOnCurrentArchitecture(bool supported);
// "x86_64" or "arm64" in any letter case; anything else (or nothing) gives the fallback.
VLAUHostArchitecture VLAUHostArchitectureFromEnvironmentValue(std::optional<std::string_view> value,
    VLAUHostArchitecture fallback);
// Exactly "arm64" or "x86_64"; nothing for any other text.
std::optional<VLAUHostArchitecture> VLAUHostArchitectureFromLabelComponent(std::string_view component);
// The name in labels and in the environment: "x86_64" for both cases in an
// x86_64 build; a build for arm64 processes names its own case "arm64", so a
// label's architecture parses back to the same case.
std::string_view VLAUHostArchitectureLabelComponent(VLAUHostArchitecture architecture);
std::string_view VLAUHostArchitectureEnvironmentValue(VLAUHostArchitecture architecture);
// "current-process" or "x86_64": the two cases keep separate cache entries.
std::string_view VLAUHostArchitectureCacheComponent(VLAUHostArchitecture architecture);
