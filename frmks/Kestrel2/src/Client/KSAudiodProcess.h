// KSAudiodProcess: what the daemon client needs to know about its own process.
#pragma once

#include <optional>
#include <string>

// The main bundle as the daemon client sees it: the identifier sent when
// connecting, and the name and path that make the process's registry entry.
// FIXME: the stand-in platform has no bundles yet, so the process states its
// bundle here; the application sets it at launch.
struct KSAudiodBundle {
    std::optional<std::string> identifier;
    std::optional<std::string> name; // "CFBundleName"
    std::optional<std::string> path;
};
KSAudiodBundle KSAudiodMainBundle();
void KSAudiodSetMainBundle(KSAudiodBundle bundle);

// The main bundle's identifier, sent to the daemon when connecting; nullopt
// when the process has none (the daemon then gets an empty identifier).
std::optional<std::string> KSAudiodMainBundleIdentifier();
void KSAudiodSetMainBundleIdentifier(std::optional<std::string> identifier);

// True in the daemon's own process (where the platform would define the class
// "KSAudiodApplication"): such a process never connects to itself, and its
// process source stays local. Kept by HDXProcessStateProvider, which the
// process model reads below this library.
bool KSAudiodIsDaemonProcess();
void KSAudiodSetIsDaemonProcess(bool isDaemon);
