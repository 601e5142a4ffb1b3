// QXMarkupColor: the colour value of the markup, the colour info it compiles to, and the palette templates it is read against.
#pragma once

// Builders never hand colour objects to the runtime: a colour becomes a
// small info dictionary (info()) that the runtime resolves when it draws,
// against its named colours, the light or dark look and the view's state.
// Units: hex values are 0xRRGGBB in Display P3; `alpha` and every "qxAlpha"
// written are percent (100 opaque); the two opacities of a Template are
// fractions (1 opaque).
//
// The palette (named()) holds one Template per named colour: the info the
// runtime is given under that name, and the opacities and light-look
// overrides from which concrete values are computed here. It is built once,
// on first use, from whatever looks and contrast setting hold then.
//
// A value; any thread. The palette, the default template and the name sets
// are built once, safely under concurrent first use, and never change.
//
//     auto info = QXMarkupColor::catalog("label", 60).info();   // {"+": "label", "qxAlpha": 60.0, ...}
//     auto [hex, alpha, darken] = QXMarkupColor::catalog("content").resolvedComponents(true);

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "MarkupInfoValues.h"

struct QXMarkupColor {
    // One look's own value, for a colour that has one per look.
    struct ModeValue {
        uint32_t hex = 0;
        double alpha = 100;   // Percent.
        double darken = 0;
        bool operator==(const ModeValue&) const = default;
    };
    struct Modes {
        ModeValue light;
        ModeValue dark;
        bool operator==(const Modes&) const = default;
    };
    // One palette entry. The dark look is the base: `info` carries its
    // values, `lightMode` what differs in the light look.
    struct Template {
        MarkupDictionary info;
        double darkAlpha = 1;    // Fraction.
        double lightAlpha = 1;   // Fraction.
        std::optional<MarkupDictionary> lightMode;
        std::optional<MarkupDictionary> darkMode;
        bool operator==(const Template&) const = default;
    };
    using Palette = std::map<std::string, Template, std::less<>>;
    // A concrete value of one look: hex, opacity in percent, darkening.
    struct Components {
        uint32_t hex = 0;
        double alpha = 100;
        double darken = 0;
        bool operator==(const Components&) const = default;
    };

    // Ignored when `modes` is present.
    std::optional<std::string> catalogName;
    // Used when there is neither a catalogue name nor modes.
    uint32_t p3Hex = 0;
    double alpha = 100;
    // Added to the darkening of the look.
    double darken = 0;
    // Scale the palette's (or the look's) opacity by `alpha` instead of replacing it.
    bool alphaScalesTemplate = true;
    // False: the info carries an empty "disabled" variant, so the colour keeps its look while disabled.
    bool fadesWhenDisabled = true;
    std::optional<Modes> modes;

    bool operator==(const QXMarkupColor&) const = default;

    // The palette colour `name` at `alpha` percent of its own opacity.
    static QXMarkupColor catalog(std::string name, double alpha = 100);
    static QXMarkupColor hex(uint32_t p3Hex, double alpha = 100);
    // What text and symbols draw in when nobody says: the palette's "content", as it is.
    static const QXMarkupColor& content();

    // The colour info: "+" a palette name (or "BaseColor" under modes), or a
    // hex colour of class QXColor; opacity, darkening and the look and state
    // variants as the colour needs them. A new dictionary each call.
    MarkupDictionary info() const { return info(named()); }
    // The same against `palette` in place of the process's.
    MarkupDictionary info(const Palette& palette) const;
    // Re-colours `painter` where it already uses a colour key ("qxFontColor",
    // "qxSymbolColors", "qxTintColor"), and its state variants where their own
    // colour equals the one around them; no key is ever added. The old values
    // are what the caller last wrote (none: take whatever is there). True when
    // anything changed.
    bool applyToPainter(MarkupDictionary& painter, const MarkupValue* oldFontColor, const MarkupValue* oldSymbolColors,
        const MarkupValue* oldTintColor) const;
    // One look's variant dictionary: its hex, its opacity scaled by this
    // colour's (or this colour's alone when it does not scale templates), and
    // both darkenings added. Always the three keys.
    MarkupDictionary modeInfo(uint32_t hex, double modeAlpha, double modeDarken) const;
    // The concrete value in the light or the dark look, through the palette;
    // magenta (0xFF00FF) for a palette name without a usable hex.
    Components resolvedComponents(bool light) const { return resolvedComponents(light, named()); }
    Components resolvedComponents(bool light, const Palette& palette) const;

    // A mix 40 % toward the window background.
    static MarkupDictionary mix();
    // While effects are bypassed, a mix 50 % toward the window background.
    static MarkupDictionary effectBypassedVariant();
    // The palette entry `name` of a light and a dark value (opacities as
    // fractions), with the key-window dimming and the bypass variant where
    // the name calls for them.
    static Template mixedInfo(std::string_view name, uint32_t lightHex, uint32_t darkHex, double lightAlpha, double darkAlpha);
    // Colours mixed toward the window background while their window is not key.
    static const std::set<std::string, std::less<>>& keyWindowDimmedColourNames();
    // Colours that fade while effects are bypassed.
    static const std::set<std::string, std::less<>>& effectBypassColourNames();

    // The palette: built on first use (QXMarkupPalette.cpp), then constant.
    static const Palette& named();
    // The template of a name the palette lacks: empty info, opacities 1, no modes.
    static const Template& defaultTemplate();
    // The entry of `name` in `palette`, else the default template.
    static const Template& templateNamed(std::string_view name, const Palette& palette);
};
