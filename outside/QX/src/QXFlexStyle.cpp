// QXFlexStyle: the "qxFlex" keys read with the markup's number reading.
#include "QXFlexStyle.h"

#include <cmath>

using platform::foundation::Value;

namespace {

// Turns a markup dictionary into a QXFlexStyle, key by key. Small readers answer empty, zero or a
// default for a missing key or a value of the wrong type, so a bad entry costs only itself and
// reading goes on. fromValue() ties them together and must read the flow first, since the flow
// chooses which gap key counts. Numbers pass through one reader that refuses strings and
// non-finite values, which keeps infinity free to mean open room in the layout.
std::optional<double> number(const Value* value)
{
    if (!value || !(value->isNumber() || value->isBoolean()))
        return std::nullopt;
    auto read = value->doubleValue();
    if (!read || !std::isfinite(*read))
        return std::nullopt;
    return read;
}

// Numbers count as flags too: 0 is false, anything else true. Text gives no answer, which keeps
// "not said" apart from false for the hug settings.
std::optional<bool> boolean(const Value* value)
{
    if (!value)
        return std::nullopt;
    if (value->isBoolean())
        return value->boolean();
    if (auto read = number(value))
        return *read != 0;
    return std::nullopt;
}

// Accepts null and values that are not dictionaries, so lookups can be nested, as in the gap's
// "w", without a test at each level.
const Value* entry(const Value* dictionary, const char* key)
{
    return dictionary && dictionary->isDictionary() ? dictionary->find(key) : nullptr;
}

QXEdgeInsets edges(const Value* dictionary)
{
    QXEdgeInsets read;
    read.left = number(entry(dictionary, "l")).value_or(0);
    read.top = number(entry(dictionary, "t")).value_or(0);
    read.right = number(entry(dictionary, "r")).value_or(0);
    read.bottom = number(entry(dictionary, "b")).value_or(0);
    return read;
}

// 40 is fixed and so is 0; -2 means the same as "content". Other negatives, such as -1, and any
// other text, even "40", give the default length.
QXFlexLength length(const Value* value)
{
    if (!value)
        return {};
    if (const auto* text = value->string()) {
        if (*text == "content")
            return {QXFlexLength::Kind::Content, 0};
        if (*text == "none")
            return {QXFlexLength::Kind::None, 0};
        return {};
    }
    auto points = number(value);
    if (!points)
        return {};
    if (*points >= 0)
        return {QXFlexLength::Kind::Fixed, *points};
    if (*points == -2)
        return {QXFlexLength::Kind::Content, 0};
    return {};
}

// Names must match exactly, including case: "fillx" is known, "fillX" is not and reads as unset.
QXFlexAnchor anchorNamed(const Value* value)
{
    static constexpr std::pair<const char*, QXFlexAnchor> kAnchors[] = {
        {"topLeft", QXFlexAnchor::TopLeft},
        {"top", QXFlexAnchor::Top},
        {"topRight", QXFlexAnchor::TopRight},
        {"left", QXFlexAnchor::Left},
        {"center", QXFlexAnchor::Center},
        {"right", QXFlexAnchor::Right},
        {"bottomLeft", QXFlexAnchor::BottomLeft},
        {"bottom", QXFlexAnchor::Bottom},
        {"bottomRight", QXFlexAnchor::BottomRight},
        {"fillx", QXFlexAnchor::FillX},
        {"filly", QXFlexAnchor::FillY},
        {"fill", QXFlexAnchor::Fill},
    };
    if (!value || !value->string())
        return QXFlexAnchor::Unset;
    for (const auto& [name, anchor] : kAnchors)
        if (*value->string() == name)
            return anchor;
    return QXFlexAnchor::Unset;
}

} // namespace

// Without a flow, children run downwards. As text, only "left" makes a row; as a number, anything
// below 6 does, so 5 is a row and 6 a column.
QXFlexAxis QXFlexFlowFromValue(const Value* flow)
{
    if (!flow)
        return QXFlexAxis::Vertical;
    if (const auto* text = flow->string())
        return *text == "left" ? QXFlexAxis::Horizontal : QXFlexAxis::Vertical;
    auto code = number(flow);
    return code && *code < 6 ? QXFlexAxis::Horizontal : QXFlexAxis::Vertical;
}

QXFlexStyle QXFlexStyle::fromValue(const Value* flex)
{
    QXFlexStyle style;
    if (!flex || !flex->isDictionary())
        return style;
    style.flow = QXFlexFlowFromValue(entry(flex, "flow"));
    // A row reads the gap's "w" and a column its "h"; the other key is ignored.
    style.gap
        = number(entry(entry(flex, "gap"), style.flow == QXFlexAxis::Horizontal ? "w" : "h")).value_or(0);
    style.insets = edges(entry(flex, "insets"));
    // Being present is enough: even a false value under this key makes the node custom.
    style.custom = entry(flex, "custom") != nullptr;
    style.baseline = boolean(entry(flex, "baseline")).value_or(false);

    const char* axisKeys[2] = {"x", "y"};
    style.size = {length(entry(flex, "sizex")), length(entry(flex, "sizey"))};
    style.hug = {boolean(entry(flex, "hugx")), boolean(entry(flex, "hugy"))};
    for (int axis = 0; axis < 2; ++axis) {
        style.stretch[axis] = number(entry(entry(flex, "stretch"), axisKeys[axis])).value_or(0) > 0;
        // Left empty when not given; the layout then centres the child. Stretch and offset have a
        // plain zero to fall back on.
        style.align[axis] = number(entry(entry(flex, "align"), axisKeys[axis]));
        style.offset[axis] = number(entry(entry(flex, "offset"), axisKeys[axis])).value_or(0);
    }
    // A negative factor becomes 0, so the total the layout divides by cannot be cancelled out.
    style.grow = std::max(0.0, number(entry(flex, "grow")).value_or(0));
    // Expects an array of axis names, "x" or "y"; other entries are passed over.
    if (const auto* basis = entry(flex, "_qxGrowBasis"); basis && basis->isArray())
        for (const auto& axis : *basis->array())
            if (const auto* name = axis.string())
                for (int index = 0; index < 2; ++index)
                    if (*name == axisKeys[index])
                        style.growBasis[index] = true;
    const Value* minx = entry(flex, "minx");
    // The two readings of "minx" exclude each other: the text "content" sets this flag and leaves
    // the numeric minimum empty, while a number does the opposite.
    style.minimumWidthFitsContent = minx && minx->string() && *minx->string() == "content";
    style.minimum = {number(minx), number(entry(flex, "miny"))};
    style.maximumWidth = number(entry(flex, "maxx"));
    style.anchored = boolean(entry(flex, "anchored")).value_or(false);
    // An unknown name reads as unset but still takes the child out of the flow below, even against
    // an "anchored" of false; "align" then decides its place.
    style.anchor = anchorNamed(entry(flex, "anchor"));
    // Naming a place is asking to be placed there, as the markup's own collapsing reads it.
    style.anchored = style.anchored || entry(flex, "anchor") != nullptr;
    style.margins = edges(entry(flex, "margins"));
    style.hidden = boolean(entry(flex, "hidden")).value_or(false);
    return style;
}
