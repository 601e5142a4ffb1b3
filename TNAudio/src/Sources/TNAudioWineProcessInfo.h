// TNAudioWineProcessInfo: which Windows program a compatibility-layer process runs, and where that program lies on this machine.
#pragma once

// The program shows only in the process's arguments and environment. Both
// belong to another process, so nothing here logs them, and of the
// environment only the Wine prefix and bottle variables are ever looked at.
// Stateless; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

struct WineProcessInfo {
    // The first argument that looks like a Windows program's path, as written there.
    std::optional<std::string> windowsExecutable;
    // The folder of the Wine prefix or the bottle the process runs in.
    std::optional<std::string> prefix;
    bool operator==(const WineProcessInfo&) const = default;
};

// Ends in ".exe" (any case) once white space and quotes are trimmed, and is
// an absolute path or a drive path ("C:\..." or "C:/...").
bool looksLikeWindowsExecutablePath(std::string_view text);

// Nothing when the process's argument area cannot be read (it has ended, or
// belongs to another user).
std::optional<WineProcessInfo> readWineProcessInfo(pid_t pid);
// The same from an argument area as platform::system::ProcessInfo hands it out.
std::optional<WineProcessInfo> parseWineArgumentArea(std::string_view area);

// A drive path through the prefix's dosdevices links, then those of ~/.wine;
// drive Z without a link is the root of this file system. Absolute paths
// come back as given; anything else, or a drive no candidate has, gives nothing.
std::optional<std::string> resolveWindowsPath(std::string_view windowsPath, const std::optional<std::string>& prefix);
