// KSAudiodProcess: what the daemon connection needs to know about its own process.
#pragma once

#include <optional>
#include <string>

// The main bundle's identifier, sent to the daemon when connecting; nullopt
// when the process has none (the daemon then gets an empty identifier).
// FIXME: the stand-in platform has no bundles yet, so the process states its
// identifier here; the application sets it at launch.
std::optional<std::string> KSAudiodMainBundleIdentifier();
void KSAudiodSetMainBundleIdentifier(std::optional<std::string> identifier);

// True in the daemon's own process (where the platform would define the class
// "KSAudiodApplication"): such a process never connects to itself.
bool KSAudiodIsDaemonProcess();
void KSAudiodSetIsDaemonProcess(bool isDaemon);
