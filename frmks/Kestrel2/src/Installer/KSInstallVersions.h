// KSInstallVersions: the version texts of the driver, the plug-in, the install tool and the escrow agent, the system version, and which component counts as installed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What a bundle's Contents/Info.plist says about its version.
struct KSBundleVersionInfo {
    std::optional<std::string> version;        // CFBundleVersion
    std::optional<std::string> buildVersion;   // KSBuildVersion
    bool buildExempt = false;                  // KSBuildExempt
};

// Nothing for a bundle without a readable information list that is a
// dictionary. Any thread; every call reads the file afresh.
KSBundleVersionInfo KSReadBundleVersionInfo(const std::string& bundlePath);

std::optional<std::string> KSDriverVersionString();
std::optional<std::string> KSPlugInVersionString();
std::optional<std::string> KSDriverBuildVersionString();
std::optional<std::string> KSPlugInBuildVersionString();

// The plug-in's when the plug-in is viable, else the driver's.
std::optional<std::string> KSInstalledVersionString();
std::optional<std::string> KSInstalledBuildVersionString();

// The install tool this process would run: the tool among the running
// application's resources when the executable sits in a bundle's
// Contents/MacOS, else the running executable itself.
std::string KSInstallerToolPath();
// Replaces the tool whose versions count as the installer's (a test's own
// tool); nothing returns to the rule above.
void KSSetInstallerToolPath(std::optional<std::string> path);
// The version and build version embedded in that tool.
std::optional<std::string> KSInstallerVersionString();
std::optional<std::string> KSInstallerBuildVersionString();
// The version embedded in the escrow agent's file.
std::optional<std::string> KSEscrowAgentVersionString();

// major.minor.patch packed into bits 16-23, 8-15 and 0-7, each cut to 8 bits.
uint32_t KSPackedVersion(std::string_view version);
// The running system's version, packed: the ProductVersion of
// SystemVersion.plist below the system root; where the root has no such file,
// the version the platform layer reports; 0 when the file cannot be read.
// Read once per system root.
uint32_t KSSystemVersion();

// The plug-in has a version and is not build-exempt, the driver has a version
// at least 12.0.0d8, and the plug-in's is newer than the driver's (or equal
// when the driver is build-exempt).
bool isKSPlugInViable();
