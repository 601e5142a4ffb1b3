// KSInstallToolDisk: what the install tool changes on disk: the driver and plug-in bundles, the escrow agent, the legacy driver, the audio system's reset.
#pragma once

#include <optional>
#include <string>

// Each runs as root in tool mode; nothing on success, else the description
// that completes the action ("ORB could not be installed, <description>").

// Extracts the payload sections of `executablePath` (the running tool),
// makes them root's, copies the tool to the escrow agent and runs the
// configuration tool with "install".
std::optional<std::string> KSInstallToolInstall(const std::string& executablePath);
// Runs the configuration tool with "remove" and removes the agent, its job
// file and both bundles. A removal that fails fails the uninstall, so a
// driver left half on disk is never reported as gone.
std::optional<std::string> KSInstallToolUninstall();
// Only on systems that carried the previous generation's driver.
void KSInstallToolRemoveLegacyDriver();
// Removes the transient device entries of the audio system's settings file;
// the file is replaced whole or left as it was.
void KSInstallToolCleanDeviceSettings();
// Pauses, cleans the transient device settings and restarts the audio server.
void KSInstallToolResetAudioSystem();
