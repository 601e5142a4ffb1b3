// KSInstallProbes: whether the driver, the plug-in and the escrow agent are present, whether the driver is loaded, and which of its processes run and for how long.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

// Any thread. Each call reads the files, the HAL or the process table afresh
// (the table from platform::system::ProcessInfo, users and logins from its
// UserDatabase and LoginRecords), so tests script them there.

// The path's status can be read.
bool isKSDriverInstalled();
bool isKSPlugInInstalled();
bool isKSEscrowAgentInstalled();
bool isKSEscrowAgentLaunchdPListInstalled();
inline bool isKSInstalled()
{
    return isKSDriverInstalled();
}

// The library runs inside the plug-in: the file of the image holding this
// code has ".com.velmora.ORB.plugin" in its path. Computed once.
bool isKSPlugInContext();

// The audio system knows the driver's plug-in ("com.velmora.ORB.driver"), or
// has restarted less than 30 seconds ago with the driver's host process up
// and has not published the plug-in yet.
bool isKSLoaded();

// A process of that short command name (cut the way the kernel cuts it) runs,
// for `effectiveUserID` or, with nothing, for any user.
std::optional<pid_t> KSProcessWithName(const std::string& name, std::optional<uid_t> effectiveUserID);
bool isKSAudiodRunning();       // "orbaudiod", any user
bool isKSCoreAudioRunning();    // "coreaudiod", any user
// "ps -u _coreaudiod -c -o command=" (the program below the system root)
// prints a line containing "ORB.driver": the audio server's driver host runs.
bool isKSCoreAudioDriverRunning();

// Seconds since the process started or the login happened (microsecond
// resolution); -1 when not found.
double KSCoreAudioRuntime();       // "coreaudiod", any user
double KSAudiodRuntime();          // "orbaudiod" of the current real user
// The current real user's login at the console.
double KSConsoleSessionRuntime();
