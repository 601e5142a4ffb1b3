// PXNodeUI and PXDescriptorLoader: loading the descriptor infos once per process into the info registry.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "MarkupReader.h"
#include "platform/Foundation/Value.h"

// The descriptor infos, read from the script files of one folder of the
// framework's resources: registry names to infos, "PXVLDescriptors" with
// its allow and deny lists among them.
class PXDescriptorLoader {
public:
    using Value = platform::foundation::Value;
    using Replacement = std::function<Value(const PXDescriptorLoader& loader)>;

    // Reads the folder `markupDirectory` of the resources; its absence is a read error.
    PXDescriptorLoader(std::filesystem::path resourceURL, std::string markupDirectory);
    // Reads the whole resource folder.
    explicit PXDescriptorLoader(std::filesystem::path resourceURL);

    const MarkupReader& reader() const { return m_reader; }

    // The scripts read and run afresh; damaged resources stop the process
    // after the resource alert.
    Value originalLoadJavaScriptInfo() const;
    // The replacement's answer when one is installed, else the original's.
    Value loadJavaScriptInfo() const;

    // The host's edit of the lists, installed before the first load; it
    // calls originalLoadJavaScriptInfo() and returns the edited dictionary.
    static void setLoadJavaScriptInfoReplacement(Replacement replacement);

private:
    MarkupReader m_reader;
};

class PXNodeUI {
public:
    // Once per process, from any thread: the "descriptors" markup of the
    // framework's resources (or the host's edit of it) merged into the registry.
    static void _loadDescriptors();
    // The framework's resource folder.
    static std::filesystem::path frameworkResourceURL();
};

namespace plexon_testing {
// Another resource folder for the framework (nothing: its own again).
void setFrameworkResourceURL(std::optional<std::filesystem::path> url);
} // namespace plexon_testing
