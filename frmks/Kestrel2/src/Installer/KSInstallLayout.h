// KSInstallLayout: where the driver, the plug-in, their daemon and tools, the escrow agent and the marker files live.
#pragma once

#include <string>

// Every path is absolute and lies below the system root
// (platform::system::SystemRoot), so a scratch tree can stand for "/".
// Each call returns a fresh string. Any thread.
std::string KSDriverBundlePath();                 // /Library/Audio/Plug-Ins/HAL/ORB.driver
std::string KSDriverAudiodBundlePath();           // driver + Contents/Resources/Open Relay Bus (ORB).app
std::string KSDriverAudiodExecutablePath();       // that application + Contents/MacOS/orbaudiod
std::string KSDriverToolExecutablePath();         // driver + Contents/Resources/orbconfig
std::string KSPlugInBundlePath();                 // /Library/Preferences/Audio/.com.velmora.ORB.plugin
std::string KSPlugInAudiodBundlePath();
std::string KSPlugInAudiodExecutablePath();
std::string KSPlugInToolExecutablePath();
std::string KSPlugInLibraryPath();                // plug-in + Contents/MacOS/ORB
std::string KSEscrowAgentExecutablePath();        // KSEscrowAgentLayoutPath below the root
inline constexpr const char* KSEscrowAgentLayoutPath = "/Library/Preferences/Audio/.com.velmora.orbescrowagent";
std::string KSEscrowAgentLaunchdPListPath();      // the agent's path + ".plist"
// The root-owned copy of the install tool that the agent's job runs.
std::string KSEscrowAgentToolPath();              // /Library/Preferences/Audio/.com.velmora.orbescrowtool

// Marker files the installer's state queries look for.
std::string KSBrokenMarkerPath();                 // /Library/Preferences/Audio/.com.velmora.ORB.broken
std::string KSSystemVersionIgnoredMarkerPath();   // /Library/Preferences/Audio/.com.velmora.osversion-ignored
// The property list that names the running system's version.
std::string KSSystemVersionPListPath();           // /System/Library/CoreServices/SystemVersion.plist
// The launch agent of one of the driver's agents ("orbaudiod").
std::string KSLaunchAgentPListPath(const std::string& name);   // /Library/LaunchAgents/com.velmora.<name>.plist
// A program the probes run, such as "/bin/ps".
std::string KSSystemProgramPath(const std::string& absolute);
