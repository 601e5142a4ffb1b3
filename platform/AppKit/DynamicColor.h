// platform::appkit::DynamicColor: a colour with a value for each look (light, dark and their high-contrast forms), read as the drawing appearance asks.
#pragma once

// A value, any thread. Catalogue and system colours are dynamic: which of
// their four values a reader gets depends on the appearance it draws in,
// the calling thread's current drawing appearance unless one is named.
// Vibrant looks read as their plain light or dark form.
//
//     auto label = *ColorCatalog::colorNamed("label");
//     Appearance::named(kAppearanceNameDarkAqua)->performAsCurrentDrawingAppearance([&] { dark = label.resolved(); });

#include "platform/AppKit/Appearance.h"
#include "platform/CoreGraphics/Color.h"

namespace platform::appkit {

class DynamicColor {
public:
    struct Looks {
        graphics::Color aqua;
        graphics::Color darkAqua;
        graphics::Color highContrastAqua;
        graphics::Color highContrastDarkAqua;
        friend bool operator==(const Looks&, const Looks&) = default;
    };

    // The same colour in every look.
    DynamicColor(graphics::Color color) : m_looks {color, color, color, color} { }
    explicit DynamicColor(Looks looks) : m_looks(looks) { }

    const Looks& looks() const { return m_looks; }
    graphics::Color resolvedFor(const Appearance& appearance) const;
    // Under the calling thread's current drawing appearance.
    graphics::Color resolved() const;
    // Every look at `alpha`, its components kept.
    DynamicColor colorWithAlphaComponent(double alpha) const;

    friend bool operator==(const DynamicColor&, const DynamicColor&) = default;

private:
    Looks m_looks;
};

} // namespace platform::appkit
