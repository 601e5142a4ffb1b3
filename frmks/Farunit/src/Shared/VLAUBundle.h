// VLAUBundle: a bundle folder as the client sees it: its Info.plist values, private frameworks and executable.
#pragma once

// A bundle is a folder with Contents/Info.plist (or an Info.plist of its
// own); its executable is Contents/MacOS/<CFBundleExecutable>. Info.plist is
// read once, at most 1 MiB of it. Linux processes have no bundle of their
// own: the main bundle is the one the application names, else the folder
// around this executable's Contents/MacOS, else none. Any thread.

#include "platform/Foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class VLAUBundle {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Nothing when no folder is at `path`.
    static std::shared_ptr<VLAUBundle> bundleWithPath(const std::string& path);
    static std::shared_ptr<VLAUBundle> mainBundle();
    static void setMainBundlePath(std::optional<std::string> path);
    VLAUBundle(PassKey, std::string path, platform::foundation::Value info);

    // As given, and with symbolic links resolved (as given when that fails).
    const std::string& path() const { return m_path; }
    std::string resolvedPath() const;
    std::optional<std::string> bundleIdentifier() const;
    // A text of Info.plist; nothing when missing or of another kind.
    std::optional<std::string> infoText(std::string_view key) const;
    // Contents/Frameworks when that folder exists.
    std::optional<std::string> privateFrameworksPath() const;
    // Nothing without "CFBundleExecutable".
    std::optional<std::string> executablePath() const;

private:
    const std::string m_path;
    const platform::foundation::Value m_info;
};

// Symbolic links resolved; the path as given when it cannot be resolved.
std::string VLAUResolvedPath(const std::string& path);
// Something, of any kind, is at the path.
bool VLAUFileExists(const std::string& path);
