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

// The editors' markup, read from the first of the resource folders
// "markup" and "Markup", after a first line that gives the scripts the hue
// of the accent colour in degrees.
class PXUILoader {
public:
    using Value = platform::foundation::Value;

    explicit PXUILoader(std::filesystem::path resourceURL);

    float themeHue() const { return m_themeHue; }
    void setThemeHue(float degrees) { m_themeHue = degrees; }
    // "var themeHue = 211.32\n": the shortest text that reads back as the
    // same float, with ".0" after a whole number.
    std::string themeHueLine() const;
    // Damaged resources stop the process after the resource alert.
    Value loadJavaScriptInfo() const;

private:
    MarkupReader m_reader;
    float m_themeHue = 211.32f;
};

// Main thread, except _loadDescriptors.
class PXNodeUI {
public:
    // Both markups loaded; the one shared object.
    static PXNodeUI& shared();
    // Once per process, from any thread: the "descriptors" markup of the
    // framework's resources (or the host's edit of it) merged into the registry.
    static void _loadDescriptors();
    // Once per process: the editors' markup for the accent colour's hue, and
    // the default folder of the built-in kinds' user presets.
    static PXNodeUI& _loadUI();
    // Once per process, main thread: the editors' markup for the accent colour's hue, without the shared object,
    // for what needs the markup before anyone asks for the shared object (a popover made from it).
    static void _loadEditorsMarkup();
    // The framework's resource folder.
    static std::filesystem::path frameworkResourceURL();

    // 0 until set; 0 … 1. Setting it loads the editors' markup again for the hue.
    float themeHue() const { return m_themeHue; }
    void setThemeHue(float hue);
    std::optional<std::filesystem::path> savedPresetsURL() const;
    // None: the user's application data folder / the application's name / "Presets".
    void setSavedPresetsURL(std::optional<std::filesystem::path> url);

private:
    PXNodeUI() = default;
    float m_themeHue = 0;
};

namespace plexon_testing {
// Another resource folder for the framework (nothing: its own again).
void setFrameworkResourceURL(std::optional<std::filesystem::path> url);
// The accent colour's hue (0 … 1) of the system, as the first UI load reads it.
float systemAccentHue();
} // namespace plexon_testing
