// MenuIcon+Styles: the raw texts, titles and preview images of the menu-bar icon's styles.
#include "MenuIcon+Styles.h"

#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "TNImageHelpers.h"
#include "platform/AppKit/NamedImages.h"

using platform::appkit::SymbolImage;

std::optional<MenuIcon> menuIconFromRawValue(std::string_view raw)
{
    // Matches against the text each style would be stored as, so reading and writing share one
    // spelling; "Device" equals none of the three and falls through to none.
    for (MenuIcon style : kAllMenuIcons) {
        if (menuIconRawValue(style) == raw)
            return style;
    }
    return std::nullopt;
}

std::string menuIconRawValue(MenuIcon style)
{
    // The stored form is the preferences' own, so the two never drift apart.
    const platform::foundation::Value stored = StoredPreferenceForm<MenuIcon>::write(style);
    // A stored form that is not a string falls back to the text of the icon style.
    return stored.string() ? *stored.string() : "icon";
}

std::string menuIconTitle(MenuIcon style)
{
    switch (style) {
    case MenuIcon::icon:
        return "Speaker (Tonara)";
    case MenuIcon::speaker:
        return "Speaker (System)";
    case MenuIcon::device:
        return "Match Output Device";
    }
    // Reached only by a value outside the three enumerators, which gets the icon style's title.
    return "Speaker (Tonara)";
}

std::shared_ptr<const SymbolImage> menuIconImage(MenuIcon style)
{
    switch (style) {
    case MenuIcon::icon: {
        std::optional<platform::graphics::Image> image = platform::appkit::NamedImages::imageNamed("menubar-icon");
        if (!image)
            return nullptr;
        return SymbolImage::plain(cachedTemplateImage(*image));
    }
    case MenuIcon::speaker:
        return SymbolImage::systemSymbol("speaker.wave.3.fill");
    case MenuIcon::device: {
        // The output is looked up at each call, so a preview already handed out does not follow a
        // later change of device.
        const std::shared_ptr<HDXDevice> output = currentSystemOutput(*HDXDeviceManager::sharedDeviceManager());
        if (!output)
            return nullptr;
        std::optional<platform::graphics::Image> icon = templateIcon(*output, CGSizeMake(18, 18));
        // A device without a template icon gives no preview, rather than a speaker in its place.
        return icon ? SymbolImage::plain(*icon) : nullptr;
    }
    }
    return nullptr;
}
