// QXMarkupColor: the three forms of colour info, painter re-colouring, mixed palette entries and resolution through the palette.
#include "QXMarkupColor.h"

#include <cmath>

#include "QXClasses.h"

#include "QXMarkupNode.h"

using platform::foundation::Value;

namespace {

constexpr uint32_t kMagenta = 0xFF00FF;

// The state variants a painter may carry, in the order they are re-coloured.
constexpr const char* kPainterStates[] = {"on", "off", "disabled", "muted", "hover", "focused", "selected", "pressed",
    "expanded", "editing", "keyWindow", "error", "contextMenu"};

// NaN counts as a darkening to write: it is not 0.
bool hasDarkening(double darken)
{
    return !(darken == 0);
}

// Takes its own copy, so a template's overrides passed in stay unchanged. An opacity already in
// the dictionary is replaced, not scaled.
MarkupDictionary withAlpha(MarkupDictionary dictionary, double alpha)
{
    dictionary.set(Value("qxAlpha"), markupCGFloat(alpha));
    return dictionary;
}

} // namespace

// The colour scales by default: `alpha` 60 on a palette entry of opacity 0.5 comes out at 30
// percent.
QXMarkupColor QXMarkupColor::catalog(std::string name, double alpha)
{
    QXMarkupColor color;
    color.catalogName = std::move(name);
    color.alpha = alpha;
    return color;
}

// There is no template behind a plain hex colour, so `alpha` is its opacity as it stands, whatever
// alphaScalesTemplate says.
QXMarkupColor QXMarkupColor::hex(uint32_t p3Hex, double alpha)
{
    QXMarkupColor color;
    color.p3Hex = p3Hex;
    color.alpha = alpha;
    return color;
}

const QXMarkupColor& QXMarkupColor::content()
{
    static const auto& color = *new const QXMarkupColor(catalog("content"));
    return color;
}

// Both opacities are percent, hence the division: a look at 50 with this colour at 60 gives 30, or
// 60 when the colour replaces instead of scaling.
MarkupDictionary QXMarkupColor::modeInfo(uint32_t hex, double modeAlpha, double modeDarken) const
{
    return MarkupDictionary {
        {"qxP3HexColor", markupUnsigned(hex)},
        {"qxAlpha", markupCGFloat(alphaScalesTemplate ? modeAlpha * alpha / 100 : alpha)},
        {"qxDarken", markupCGFloat(modeDarken + darken)},
    };
}

// Modes win over a catalogue name, and a name wins over the hex value. Each case returns its own
// shape of dictionary.
MarkupDictionary QXMarkupColor::info(const Palette& palette) const
{
    if (modes) {
        MarkupDictionary info {{"+", "BaseColor"}};
        // The dark look is written twice: flat, as the base values, and again under "darkMode",
        // beside the light look's own dictionary.
        const auto dark = modeInfo(modes->dark.hex, modes->dark.alpha, modes->dark.darken);
        for (const auto& entry : dark)
            info.set(entry.key, entry.value);
        info.set(Value("lightMode"), Value(modeInfo(modes->light.hex, modes->light.alpha, modes->light.darken)));
        info.set(Value("darkMode"), Value(dark));
        if (!fadesWhenDisabled)
            info.set(Value("disabled"), Value(MarkupDictionary {}));
        return info;
    }
    if (!catalogName) {
        MarkupDictionary info {{"nsClass", Value(QXClass("QXColor"))}, {"qxP3HexColor", markupUnsigned(p3Hex)},
            {"qxAlpha", markupCGFloat(alpha)}};
        if (hasDarkening(darken))
            info.set(Value("qxDarken"), markupCGFloat(darken));
        return info;
    }
    MarkupDictionary info {{"+", Value(*catalogName)}};
    if (hasDarkening(darken))
        info.set(Value("qxDarken"), markupCGFloat(darken));
    if (!fadesWhenDisabled)
        info.set(Value("disabled"), Value(MarkupDictionary {}));
    // At 100 percent the name alone already carries the palette's opacities, so no lookup is
    // needed and later variants would add nothing.
    if (alphaScalesTemplate && alpha == 100)
        return info;
    const Template& entry = templateNamed(*catalogName, palette);
    // A template's fraction times a percentage is already percent, so nothing is divided here: 0.5
    // times 60 is 30. Without scaling both looks get `alpha` itself.
    const double dark = alphaScalesTemplate ? entry.darkAlpha * alpha : alpha;
    const double light = alphaScalesTemplate ? entry.lightAlpha * alpha : alpha;
    info.set(Value("qxAlpha"), markupCGFloat(dark));
    // Only the light overrides decide: a template with a dark variant alone
    // and equal factors writes neither.
    if (!entry.lightMode && light == dark)
        return info;
    // Each look starts from the template's overrides, or from nothing, and gets its own opacity.
    // With fractions 0.8 light and 0.5 dark at 50 percent, light is written as 40 and dark as 25.
    info.set(Value("lightMode"), Value(withAlpha(entry.lightMode.value_or(MarkupDictionary {}), light)));
    info.set(Value("darkMode"), Value(withAlpha(entry.darkMode.value_or(MarkupDictionary {}), dark)));
    return info;
}

// Works on one level of the painter, then calls itself for each state variant found there, so
// variants nested in variants are reached too.
bool QXMarkupColor::applyToPainter(MarkupDictionary& painter, const MarkupValue* oldFontColor,
    const MarkupValue* oldSymbolColors, const MarkupValue* oldTintColor) const
{
    // This level's values before any change: the old values its variants are compared with.
    const std::optional<Value> fontColor = painter.find("qxFontColor") ? std::optional(*painter.find("qxFontColor")) : std::nullopt;
    const std::optional<Value> symbolColors =
        painter.find("qxSymbolColors") ? std::optional(*painter.find("qxSymbolColors")) : std::nullopt;
    const std::optional<Value> tintColor = painter.find("qxTintColor") ? std::optional(*painter.find("qxTintColor")) : std::nullopt;
    // Symbol colours are written as names, not as info, so a colour without a catalogue name
    // writes "content" there.
    const std::string name = catalogName.value_or("content");
    // A missing key does not follow, which is why no key is added. A null old value lets whatever
    // is there follow.
    auto follows = [](const std::optional<Value>& current, const MarkupValue* old) {
        return current && (!old || QXMarkupNode::infoValuesEqual(&*current, old));
    };

    bool changed = false;
    if (follows(fontColor, oldFontColor)) {
        painter.set(Value("qxFontColor"), Value(info()));
        changed = true;
    }
    if (follows(symbolColors, oldSymbolColors)) {
        painter.set(Value("qxSymbolColors"), Value(platform::foundation::Array {Value(name)}));
        changed = true;
    }
    if (follows(tintColor, oldTintColor)) {
        // The tint keeps the form it had: a string is replaced by a name, anything else by a full
        // info dictionary.
        painter.set(Value("qxTintColor"), tintColor->isString() ? Value(name) : Value(info()));
        changed = true;
    }
    for (const char* state : kPainterStates) {
        const Value* variant = painter.find(state);
        if (!variant || !variant->isDictionary())
            continue;
        // Edited as a copy and written back only when something in it changed, so untouched
        // variants stay as they were.
        MarkupDictionary nested = *variant->dictionary();
        // Passes this level's values from before the change. A "hover" font colour equal to the
        // old one around it is re-coloured along with it, while one that differed keeps its own.
        // Passing the new values would break that match.
        if (applyToPainter(nested, fontColor ? &*fontColor : nullptr, symbolColors ? &*symbolColors : nullptr,
                tintColor ? &*tintColor : nullptr)) {
            painter.set(Value(state), Value(std::move(nested)));
            changed = true;
        }
    }
    return changed;
}

QXMarkupColor::Components QXMarkupColor::resolvedComponents(bool light, const Palette& palette) const
{
    if (modes) {
        // The look's own values are combined by the same rule as in modeInfo(), so both give the
        // same numbers for one look.
        const ModeValue& mode = light ? modes->light : modes->dark;
        return {mode.hex, alphaScalesTemplate ? mode.alpha * alpha / 100 : alpha, mode.darken + darken};
    }
    if (!catalogName)
        return {p3Hex, alpha, darken};
    const Template& entry = templateNamed(*catalogName, palette);
    // The base hex is the dark look's. The light look uses it too unless its overrides name
    // another.
    const Value* hexValue = entry.info.find("qxP3HexColor");
    if (light && entry.lightMode)
        if (const Value* lightHex = entry.lightMode->find("qxP3HexColor"))
            hexValue = lightHex;
    uint32_t hex = kMagenta;
    // A missing hex, or one that is not a number, leaves magenta, so an unknown palette name shows
    // up on screen.
    if (hexValue && hexValue->number())
        hex = static_cast<uint32_t>(hexValue->number()->uint64Value());
    const double templateAlpha = light ? entry.lightAlpha : entry.darkAlpha;
    // An unknown name has template opacity 1, so at `alpha` 60 it gives magenta at 60 percent. The
    // darkening returned is this colour's own, without any the template's info may hold.
    return {hex, alphaScalesTemplate ? templateAlpha * alpha : alpha, darken};
}

MarkupDictionary QXMarkupColor::mix()
{
    return MarkupDictionary {{"qxMixToward", Value(MarkupDictionary {{"+", "windowBackground"}})},
        {"qxMixPercent", markupInteger(40)}};
}

MarkupDictionary QXMarkupColor::effectBypassedVariant()
{
    return MarkupDictionary {{"effectBypassed",
        Value(MarkupDictionary {{"qxMixToward", Value(MarkupDictionary {{"+", "windowBackground"}})},
            {"qxMixPercent", markupInteger(50)}})}};
}

// The dark value forms the base, and look variants are added only for what differs. Light 0x111111
// and dark 0xEEEEEE, both at 0.5, give the dark hex at 50 percent, with variants that hold just a
// hex.
QXMarkupColor::Template QXMarkupColor::mixedInfo(
    std::string_view name, uint32_t lightHex, uint32_t darkHex, double lightAlpha, double darkAlpha)
{
    MarkupDictionary info {{"+", "BaseColor"}, {"qxP3HexColor", markupUnsigned(darkHex)}, {"qxAlpha", markupCGFloat(100 * darkAlpha)}};
    MarkupDictionary light;
    if (lightHex != darkHex)
        light.set(Value("qxP3HexColor"), markupUnsigned(lightHex));
    if (lightAlpha != darkAlpha)
        light.set(Value("qxAlpha"), markupCGFloat(100 * lightAlpha));
    MarkupDictionary dark;
    if (!light.empty()) {
        // The dark variant repeats exactly the keys the light one overrides, so both looks set the
        // same keys.
        if (light.contains("qxP3HexColor"))
            dark.set(Value("qxP3HexColor"), markupUnsigned(darkHex));
        if (light.contains("qxAlpha"))
            dark.set(Value("qxAlpha"), markupCGFloat(100 * darkAlpha));
        info.set(Value("lightMode"), Value(light));
        info.set(Value("darkMode"), Value(dark));
    }
    if (keyWindowDimmedColourNames().contains(name)) {
        // The mix is the resting state, and "keyWindow" sets it to 0 percent. The colour is
        // therefore dimmed unless its window is key.
        for (const auto& entry : mix())
            info.set(entry.key, entry.value);
        info.set(Value("keyWindow"), Value(MarkupDictionary {{"qxMixPercent", markupInteger(0)}}));
    }
    if (effectBypassColourNames().contains(name))
        for (const auto& entry : effectBypassedVariant())
            info.set(entry.key, entry.value);
    // The template takes the dark opacity first, the reverse of this function's parameters. Both
    // are doubles, so a swap would compile unnoticed.
    Template entry {std::move(info), darkAlpha, lightAlpha, std::nullopt, std::nullopt};
    // Overrides are stored only when the looks differ, because info() reads a present `lightMode`
    // as a reason to write both variants.
    if (!light.empty()) {
        entry.lightMode = std::move(light);
        entry.darkMode = std::move(dark);
    }
    return entry;
}

const std::set<std::string, std::less<>>& QXMarkupColor::keyWindowDimmedColourNames()
{
    // Names match exactly, capitals included. The transparent comparison lets a string_view be
    // looked up without building a string.
    static const auto& names = *new const std::set<std::string, std::less<>> {"accentOrange", "accentBlue", "content",
        "label", "Mute", "sliderOnFill", "sliderKnobEnabled", "connectionYellow", "warningYellow"};
    return names;
}

const std::set<std::string, std::less<>>& QXMarkupColor::effectBypassColourNames()
{
    static const auto& names = *new const std::set<std::string, std::less<>> {"content", "label"};
    return names;
}

const QXMarkupColor::Template& QXMarkupColor::defaultTemplate()
{
    static const auto& entry = *new const Template {};
    return entry;
}

// Returns a reference into `palette`, or to the shared default when the name is absent, so a
// palette passed in must outlive its use.
const QXMarkupColor::Template& QXMarkupColor::templateNamed(std::string_view name, const Palette& palette)
{
    auto found = palette.find(name);
    return found == palette.end() ? defaultTemplate() : found->second;
}
