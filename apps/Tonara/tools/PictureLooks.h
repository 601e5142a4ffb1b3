// PictureLooks: the looks a tool that writes pictures of the application draws in (light or dark, plain or with
// increased contrast, on a 1× or a 2× screen), taken from its command line, set up before the application's start-up
// as the system would have them at launch, and read back from the pictures drawn.
#pragma once

// The palette is built once, at start-up, from the contrast the system asks
// for then, and the appearance comes from the application, so a look is the
// system's before the tool installs the application's drawing; one run
// draws in one look. Main thread.
//
//     tools::PictureLooks looks;
//     if (looks.take(argc, argv, index, error)) continue;   // --look dark, --scale 2
//     looks.applyToSystem();
//     tools::installApplicationDrawing();
//     bitmap.writePNG(folder / looks.fileName("markup-windows"));   // markup-windows-dark@2x.png

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Workspace.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/QuartzCore/Layer.h"

#include "QXView.h"

namespace tools {

struct PictureLook {
    const char* name;
    const char* appearance;
    bool increasedContrast;
};

inline constexpr PictureLook kPictureLooks[] = {
    {"light", platform::appkit::kAppearanceNameAqua, false},
    {"dark", platform::appkit::kAppearanceNameDarkAqua, false},
    {"light-contrast", platform::appkit::kAppearanceNameAccessibilityHighContrastAqua, true},
    {"dark-contrast", platform::appkit::kAppearanceNameAccessibilityHighContrastDarkAqua, true},
};

inline constexpr const char* kPictureLooksUsage
    = "--look light|dark|light-contrast|dark-contrast  the system's look at launch (light unless given)\n"
      "--scale 1|2  the screen's backing scale (1 unless given)\n";

class PictureLooks {
public:
    const PictureLook& look() const { return *m_look; }
    int scale() const { return m_scale; }

    // The look's option at argv[index]: true when it was one (index then at its value), with `error` set when the
    // value is missing or not one of the looks or scales.
    bool take(int argc, char** argv, int& index, std::string& error)
    {
        const std::string_view argument = argv[index];
        if (argument != "--look" && argument != "--scale")
            return false;
        if (index + 1 >= argc) {
            error = std::string(argument) + " needs a value";
            return true;
        }
        const std::string_view value = argv[++index];
        if (argument == "--scale") {
            if (value == "1" || value == "2")
                m_scale = value == "1" ? 1 : 2;
            else
                error = "--scale takes 1 or 2, not \"" + std::string(value) + "\"";
            return true;
        }
        for (const PictureLook& look : kPictureLooks)
            if (value == look.name) {
                m_look = &look;
                return true;
            }
        error = "--look takes light, dark, light-contrast or dark-contrast, not \"" + std::string(value) + "\"";
        return true;
    }

    // Before installApplicationDrawing(): the appearance the application takes its look from, and the contrast the
    // palette is built under.
    void applyToSystem() const
    {
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(m_look->increasedContrast, false);
        platform::appkit::Application::shared().setAppearance(platform::appkit::Appearance::named(m_look->appearance));
    }

    // The screen's backing scale as a scene file's screen gives it: `"backingScaleFactor": 2`.
    std::string sceneScale() const { return R"("backingScaleFactor": )" + std::to_string(m_scale); }

    // "stem.png" in the light look at 1×; else the look's name and the scale follow the stem: "stem-dark@2x.png".
    std::string fileName(std::string_view stem) const
    {
        std::string name(stem);
        if (std::string_view(m_look->name) != "light")
            name += std::string("-") + m_look->name;
        if (m_scale != 1)
            name += "@" + std::to_string(m_scale) + "x";
        return name + ".png";
    }

private:
    const PictureLook* m_look = &kPictureLooks[0];
    int m_scale = 1;
};

// Read back from the pixels of `area` (in pixels) of a picture: "dark" when their mean luminance is under a half.
inline const char* lightnessOf(const platform::graphics::Bitmap& picture, int x, int y, int width, int height)
{
    double sum = 0;
    int count = 0;
    for (int row = std::max(0, y); row < std::min(picture.height(), y + height); ++row)
        for (int column = std::max(0, x); column < std::min(picture.width(), x + width); ++column) {
            const platform::graphics::Pixel pixel = picture.pixel(column, row);
            sum += (0.2126 * pixel.red + 0.7152 * pixel.green + 0.0722 * pixel.blue) / 255;
            ++count;
        }
    return count > 0 && sum / count < 0.5 ? "dark" : "light";
}

// What a display cycle does before the screen is composed: layers marked for display draw afresh.
inline void displayMarkedLayers(platform::appkit::View& root)
{
    vlForViewAndSubviews(root, [](platform::appkit::View& view) {
        if (const auto& layer = view.layer())
            layer->displayIfNeeded();
    });
}

} // namespace tools
