/*
 * Loads the editors' markup with the theme hue worked in, and sets up the shared UI object and its
 * presets folder. The hue is written as a script line in front of the markup text, the result is
 * evaluated to a dictionary, and that is merged into the info registry. The first
 * PXNodeUI::shared() sees to it that this has run with the accent colour's hue; setThemeHue() runs
 * it again with another.
 */
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "MarkupParser.h"
#include "PXNodeDescriptor.h"
#include "PXNodeUI.h"
#include "QXAssets.h"
#include "QXColor.h"
#include "QXInfo.h"
#include "platform/AppKit/Application.h"

namespace {

// The hue (0 … 1) of a colour.
float hueOf(const QXColor& color)
{
    const double high = std::max({color.red, color.green, color.blue});
    const double low = std::min({color.red, color.green, color.blue});
    const double range = high - low;
    // Grey has no hue, and the range is a divisor below.
    if (range <= 0)
        return 0;
    double hue = 0;
    // fmod keeps the sign, so reds leaning to blue come out negative: (1, 0, 0.5) gives -0.5, then
    // -0.083 after the division, and the last line turns it into 0.917.
    if (high == color.red)
        hue = std::fmod((color.green - color.blue) / range, 6.0);
    else if (high == color.green)
        hue = (color.blue - color.red) / range + 2;
    else
        hue = (color.red - color.green) / range + 4;
    hue /= 6;
    return static_cast<float>(hue < 0 ? hue + 1 : hue);
}

// The user's application data folder: $XDG_DATA_HOME, else ~/.local/share.
std::optional<std::filesystem::path> applicationSupportURL()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return std::filesystem::path(data);
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return std::filesystem::path(home) / ".local" / "share";
    return std::nullopt;
}

void mergeUIMarkup(float degrees)
{
    PXUILoader loader(PXNodeUI::frameworkResourceURL());
    loader.setThemeHue(degrees);
    // Our own markup: a dictionary that does not merge leaves the registry as it was.
    (void)QXInfo::mergeInfoDictionary(loader.loadJavaScriptInfo());
    (void)QXAssets::loadAssetsFromBundle(PXNodeUI::frameworkResourceURL().string());
}

} // namespace

float plexon_testing::systemAccentHue()
{
    auto accent = QXColor::namedColor("accent");
    return accent ? hueOf(*accent) : 0;
}

PXUILoader::PXUILoader(std::filesystem::path resourceURL) : m_reader{std::move(resourceURL), std::vector<std::string>{"markup", "Markup"}} { }

std::string PXUILoader::themeHueLine() const
{
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, m_themeHue);
    std::string hue = error == std::errc() ? std::string(text, end) : std::string("0");
    // A whole number gets a decimal part: 210 becomes "210.0". The letters searched for leave
    // exponents, "inf" and "nan" as they are.
    if (hue.find_first_of(".eEn") == std::string::npos)
        hue += ".0";
    return "var themeHue = " + hue + "\n";
}

PXUILoader::Value PXUILoader::loadJavaScriptInfo() const
{
    auto text = m_reader.read();
    if (!text)
        MarkupParser::fatalResourceError();
    return MarkupParser::evaluate(themeHueLine() + *text);
}

PXNodeUI& PXNodeUI::shared()
{
    _loadDescriptors();
    return _loadUI();
}

void PXNodeUI::_loadEditorsMarkup()
{
    static bool loaded = false;
    if (loaded)
        return;
    // Set before the merge, so a call made during it returns at once.
    loaded = true;
    mergeUIMarkup(plexon_testing::systemAccentHue() * 360);
}

PXNodeUI& PXNodeUI::_loadUI()
{
    static PXNodeUI* shared = nullptr;
    if (shared)
        return *shared;
    _loadEditorsMarkup();
    shared = new PXNodeUI;
    shared->setSavedPresetsURL(std::nullopt);
    return *shared;
}

void PXNodeUI::setThemeHue(float hue)
{
    // Takes a fraction of the colour circle, while the loader takes degrees: 0.5 becomes 180.
    m_themeHue = hue;
    mergeUIMarkup(hue * 360);
}

std::optional<std::filesystem::path> PXNodeUI::savedPresetsURL() const
{
    return PXVLNodeDescriptor::savedPresetsURL();
}

void PXNodeUI::setSavedPresetsURL(std::optional<std::filesystem::path> url)
{
    if (url) {
        PXVLNodeDescriptor::setSavedPresetsURL(std::move(url));
        return;
    }
    // No URL means the default: a "Presets" folder under the application's name in the user's data
    // folder. Without an absolute data or home path the earlier setting stays.
    auto support = applicationSupportURL();
    if (!support)
        return;
    auto& application = platform::appkit::Application::shared();
    const std::string name = application.localizedName().value_or(platform::appkit::Application::processName());
    PXVLNodeDescriptor::setSavedPresetsURL(*support / name / "Presets");
}
