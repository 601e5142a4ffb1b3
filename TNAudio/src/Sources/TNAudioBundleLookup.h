// TNAudioBundleLookup: the bundle around an executable, its identifier and display name, for processes the workspace lists without one.
#pragma once

// Reads bundles' information dictionaries from disk on every call (callers
// cache what they need). Stateless; any thread.

#include <optional>
#include <string>
#include <sys/types.h>

#include "platform/Foundation/Dictionary.h"

struct TNAudioBundleTriple {
    std::optional<std::string> bundleID;
    std::optional<std::string> bundlePath;
    bool bundlePathFromExecutable = false;
    bool operator==(const TNAudioBundleTriple&) const = default;
};

struct TNAudioBundleInfo {
    std::optional<std::string> bundleID;
    std::optional<std::string> bundlePath;
    std::optional<std::string> displayName;
    bool operator==(const TNAudioBundleInfo&) const = default;
};

class TNAudioBundleLookup {
public:
    // A non-empty identifier as given; else the non-application bundle whose
    // Contents/MacOS holds the executable.
    static TNAudioBundleTriple bundleInfo(const std::optional<std::string>& bundleID, const std::optional<std::string>& bundlePath,
        const std::optional<std::string>& executablePath);
    // The path and identifier of the XPC service, plug-in or other non-application bundle around the executable.
    struct Bundle {
        std::string path;
        std::string bundleID;
    };
    static std::optional<Bundle> bundleOfExecutable(const std::string& executablePath);
    // For a process no snapshot describes: `path`, else the kernel's path of the pid.
    static TNAudioBundleInfo bundleInfo(pid_t pid, const std::optional<std::string>& path);
    // "CFBundleDisplayName" unless blank, else "CFBundleName" as it is.
    static std::optional<std::string> bundleDisplayName(const std::string& bundlePath);
    // In a Contents/MacOS folder, or directly in a folder with the extension "app".
    static bool isBundledExecutable(const std::string& executablePath);

    // The bundle's Contents/Info.plist, else its top-level Info.plist.
    static std::optional<platform::foundation::Dictionary> infoDictionary(const std::string& bundlePath);

    TNAudioBundleLookup() = delete;
};

// The text without white space, line ends and control characters at both ends.
std::string trimmedOfWhitespaceAndControls(const std::string& text);
