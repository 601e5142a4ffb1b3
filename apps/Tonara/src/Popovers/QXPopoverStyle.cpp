// QXPopoverStyle: the presets, the writer and the reader's rules field by field.
#include "QXPopoverStyle.h"

using platform::foundation::Value;

namespace {

// The presets' fill: scales the palette's opacity, fades when disabled.
QXMarkupColor presetBackground(const char* name)
{
    return QXMarkupColor::catalog(name, 100);
}

// The presets' stroke: fades when disabled, its opacity its own.
QXMarkupColor presetStroke()
{
    QXMarkupColor stroke = QXMarkupColor::catalog("content", 14);
    stroke.alphaScalesTemplate = false;
    return stroke;
}

QXPopoverStyle preset(const char* background, std::optional<std::string> material, double pointerLength,
    double pointerTipRadius, QXEdgeInsets margins)
{
    return QXPopoverStyle {presetBackground(background), std::move(material), presetStroke(), 0.5, 20, pointerLength,
        pointerTipRadius, true, margins};
}

std::optional<double> numberIn(const MarkupDictionary& info, const char* key)
{
    const Value* value = info.find(key);
    if (!value || !value->isNumber())
        return std::nullopt;
    return value->doubleValue();
}

// A colour in either form the writer uses; `scalesTemplate` is how the
// field's own colours treat a palette's opacity. None for anything else.
std::optional<QXMarkupColor> colourIn(const MarkupDictionary& info, const char* key, bool scalesTemplate)
{
    const Value* value = info.find(key);
    const MarkupDictionary* colour = value ? value->dictionary() : nullptr;
    if (!colour)
        return std::nullopt;
    const Value* alphaValue = colour->find("qxAlpha");
    const bool hasAlpha = alphaValue && alphaValue->isNumber();
    const double alpha = hasAlpha ? alphaValue->doubleValue().value_or(100) : 100;
    if (const Value* hex = colour->find("qxP3HexColor"); hex && hex->isNumber()) {
        const auto bits = hex->integerValue();
        if (!bits || *bits < 0 || *bits > 0xFFFFFFFF)
            return std::nullopt;
        QXMarkupColor read = QXMarkupColor::hex(uint32_t(*bits), alpha);
        read.alphaScalesTemplate = false;
        return read;
    }
    // A palette colour; a look-dependent one ("BaseColor" with its modes) is not one the writer makes here.
    const Value* name = colour->find("+");
    if (!name || !name->string() || name->string()->empty() || *name->string() == "BaseColor")
        return std::nullopt;
    QXMarkupColor read = QXMarkupColor::catalog(*name->string(), alpha);
    // A written opacity is the final one: scaling it again would fade the colour twice.
    read.alphaScalesTemplate = scalesTemplate && !hasAlpha;
    if (const Value* darken = colour->find("qxDarken"); darken && darken->isNumber())
        read.darken = darken->doubleValue().value_or(0);
    read.fadesWhenDisabled = !colour->contains("disabled");
    return read;
}

} // namespace

const QXPopoverStyle& QXPopoverStyle::standard()
{
    static const auto& style = *new const QXPopoverStyle(preset("controlBackOpaque", "thick", 5.5, 4, {6, 0, 4, 0}));
    return style;
}

const QXPopoverStyle& QXPopoverStyle::solidWindow()
{
    static const auto& style = *new const QXPopoverStyle(preset("windowBackground", std::nullopt, 5.5, 4, {6, 0, 4, 0}));
    return style;
}

const QXPopoverStyle& QXPopoverStyle::pointerless()
{
    static const auto& style = *new const QXPopoverStyle(preset("controlBackOpaque", "thick", 0, 0, {1, 0, 1, 0}));
    return style;
}

MarkupDictionary QXPopoverStyle::info() const
{
    MarkupDictionary info;
    info.set(Value("background"), Value(background.info()));
    info.set(Value("strokeWidth"), markupCGFloat(strokeWidth));
    info.set(Value("cornerRadius"), markupCGFloat(cornerRadius));
    info.set(Value("pointerLength"), markupCGFloat(pointerLength));
    info.set(Value("pointerTipRadius"), markupCGFloat(pointerTipRadius));
    info.set(Value("hasShadow"), Value(hasShadow));
    if (material)
        info.set(Value("material"), Value(*material));
    if (margins)
        info.set(Value("margins"), Value(MarkupDictionary {{"top", markupCGFloat(margins->top)},
                                        {"left", markupCGFloat(margins->left)}, {"bottom", markupCGFloat(margins->bottom)},
                                        {"right", markupCGFloat(margins->right)}}));
    if (stroke)
        info.set(Value("stroke"), Value(stroke->info()));
    return info;
}

QXPopoverStyle QXPopoverStyle::fromInfo(const MarkupDictionary& info)
{
    QXPopoverStyle style = standard();
    if (auto background = colourIn(info, "background", true))
        style.background = *background;
    if (const Value* material = info.find("material"); material && material->string() && !material->string()->empty())
        style.material = *material->string();
    style.stroke = colourIn(info, "stroke", false);
    for (auto [key, field] : {std::pair {"strokeWidth", &QXPopoverStyle::strokeWidth}, std::pair {"cornerRadius", &QXPopoverStyle::cornerRadius},
             std::pair {"pointerLength", &QXPopoverStyle::pointerLength}, std::pair {"pointerTipRadius", &QXPopoverStyle::pointerTipRadius}}) {
        if (auto number = numberIn(info, key))
            style.*field = *number;
    }
    // A flag in either of its forms: a Boolean, or a number read for its truth.
    if (const Value* shadow = info.find("hasShadow"); shadow && (shadow->isBoolean() || shadow->isNumber()))
        style.hasShadow = shadow->boolValue().value_or(style.hasShadow);
    if (const Value* margins = info.find("margins"); margins && margins->dictionary()) {
        const MarkupDictionary& entries = *margins->dictionary();
        auto entry = [&](const char* key) { return numberIn(entries, key).value_or(12); };
        style.margins = QXEdgeInsets {entry("top"), entry("left"), entry("bottom"), entry("right")};
    }
    return style;
}
