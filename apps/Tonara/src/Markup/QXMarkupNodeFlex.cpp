// QXMarkupNode: the sizing modifiers and the edits of the layout dictionary behind them.
#include "QXMarkupNode.h"

using platform::foundation::Array;
using platform::foundation::Value;

namespace {

// The dictionary keys of one axis. `size` and `hug` are keys of the layout dictionary itself,
// while `name` is the key inside its nested "stretch" dictionary and also the entry written to the
// grow basis.
struct AxisKeys {
    QXMarkupAxis axis;
    const char* name;
    const char* size;
    const char* hug;
};
constexpr AxisKeys kAxes[] = {{QXMarkupAxis::x, "x", "sizex", "hugx"}, {QXMarkupAxis::y, "y", "sizey", "hugy"}};

// The node with one edit applied to its layout, written back even when the edit changed nothing.
template<class Edit>
QXMarkupNode edited(const QXMarkupNode& node, Edit edit)
{
    // The edit works on a local dictionary and the node is const, so modifiers built on this leave
    // the receiver as it was. The caller has to use the returned node.
    MarkupDictionary flex = node.flex();
    edit(flex);
    return node.withFlex(std::move(flex));
}

} // namespace

const std::set<std::string, std::less<>>& QXMarkupNode::ownLayoutKeys()
{
    // Allocated once and never deleted, so references handed out stay valid even while static
    // objects are destroyed at exit.
    static const auto& keys = *new const std::set<std::string, std::less<>>{"flow", "gap", "insets", "custom", "baseline"};
    return keys;
}

// Fixes the given sides. A fixed side neither stretches nor hugs, so both are switched off for
// that axis, and an absent side keeps its keys. With no width and a height of 32, sizey becomes
// 32, the y stretch 0 and hugy false, while x is untouched.
void QXMarkupNode::flexSetSize(MarkupDictionary& flex, std::optional<double> width, std::optional<double> height)
{
    if (!width && !height)
        return;
    // The nested dictionary is edited as a local value and must be set back at the end, or the
    // stretch changes would be lost. The other edits below follow the same pattern.
    MarkupDictionary stretch = markupDictionary(flex, "stretch");
    for (const AxisKeys& keys : kAxes) {
        std::optional<double> length = keys.axis == QXMarkupAxis::x ? width : height;
        if (!length)
            continue;
        flex.set(Value(keys.size), markupCGFloat(*length));
        stretch.set(Value(keys.name), markupInteger(0));
        flex.set(Value(keys.hug), false);
    }
    flex.set(Value("stretch"), Value(std::move(stretch)));
}

// Writes hug and stretch as a pair for the chosen axes: stretch() passes false and 1, hug() passes
// true and 0. Size keys are not touched, so a length fixed earlier stays beside the new values.
void QXMarkupNode::flexSetHugStretch(MarkupDictionary& flex, QXMarkupAxis axes, bool hug, int64_t stretchValue)
{
    MarkupDictionary stretch = markupDictionary(flex, "stretch");
    for (const AxisKeys& keys : kAxes) {
        if (!axes.contains(keys.axis))
            continue;
        flex.set(Value(keys.hug), hug);
        stretch.set(Value(keys.name), markupInteger(stretchValue));
    }
    flex.set(Value("stretch"), Value(std::move(stretch)));
}

void QXMarkupNode::flexGrow(MarkupDictionary& flex, double factor)
{
    flex.set(Value("grow"), markupCGFloat(factor));
    // A basis that is not a list of axis names is not ours to extend.
    Array basis;
    if (const Value* existing = flex.find("_qxGrowBasis"); existing && existing->isArray()) {
        bool allStrings = true;
        for (const Value& element : *existing->array())
            allStrings = allStrings && element.isString();
        if (allStrings)
            basis = *existing->array();
    }
    // An axis without a size starts from length 0 and is recorded in the basis. A layout with only
    // sizey set gets sizex 0 and the basis entry x; one with neither gets both. On a second grow
    // both sizes exist, so the recorded basis carries over and only the factor changes.
    for (const AxisKeys& keys : kAxes) {
        if (flex.contains(keys.size))
            continue;
        flex.set(Value(keys.size), markupInteger(0));
        basis.append(Value(keys.name));
    }
    flex.set(Value("_qxGrowBasis"), Value(std::move(basis)));
    // Only the horizontal stretch is cleared: the vertical one is the caller's to keep.
    MarkupDictionary stretch = markupDictionary(flex, "stretch");
    stretch.set(Value("x"), markupInteger(0));
    flex.set(Value("stretch"), Value(std::move(stretch)));
}

// An existing size wins: a side already fixed at 32 keeps 32, and only a side with no size key
// becomes "content". Hug and stretch are switched off on the chosen axes in either case.
void QXMarkupNode::flexFitContent(MarkupDictionary& flex, bool x, bool y)
{
    MarkupDictionary stretch = markupDictionary(flex, "stretch");
    for (const AxisKeys& keys : kAxes) {
        if (!(keys.axis == QXMarkupAxis::x ? x : y))
            continue;
        if (!flex.contains(keys.size))
            flex.set(Value(keys.size), "content");
        flex.set(Value(keys.hug), false);
        stretch.set(Value(keys.name), markupInteger(0));
    }
    flex.set(Value("stretch"), Value(std::move(stretch)));
}

// Zeroes the stretch alone. Unlike flexSetHugStretch with a stretch of 0, it leaves the hug keys
// as they are.
void QXMarkupNode::flexClearStretch(MarkupDictionary& flex, QXMarkupAxis axes)
{
    MarkupDictionary stretch = markupDictionary(flex, "stretch");
    for (const AxisKeys& keys : kAxes) {
        if (axes.contains(keys.axis))
            stretch.set(Value(keys.name), markupInteger(0));
    }
    flex.set(Value("stretch"), Value(std::move(stretch)));
}

void QXMarkupNode::flexNoHeight(MarkupDictionary& flex)
{
    // "none" is a present key, not a missing one. flexGrow and flexFitContent test only whether a
    // size key exists, so neither gives this axis a length afterwards.
    flex.set(Value("sizey"), "none");
    flex.set(Value("hugy"), false);
    MarkupDictionary stretch = markupDictionary(flex, "stretch");
    stretch.set(Value("y"), markupInteger(0));
    flex.set(Value("stretch"), Value(std::move(stretch)));
}

// Growth counts only along the flow axis, stretch along whichever axis is asked about. With grow 1
// and no positive stretch, asking for x in an x flow gives true, while asking for y in that flow,
// or passing no flow axis, gives false.
bool QXMarkupNode::stretchesAlong(
    const MarkupDictionary& attributes, std::string_view axis, std::optional<std::string_view> flowAxis)
{
    MarkupDictionary flex = markupDictionary(attributes, "qxFlex");
    // A missing value, a value that is not a number and a zero or negative number all count as not
    // stretching.
    auto positive = [](const Value* value) {
        return value && value->isNumber() && value->number()->doubleValue() > 0;
    };
    if (flowAxis && *flowAxis == axis && positive(flex.find("grow")))
        return true;
    return positive(markupDictionary(flex, "stretch").find(axis));
}

QXMarkupNode QXMarkupNode::grow(double factor) const
{
    return edited(*this, [&](MarkupDictionary& flex) { flexGrow(flex, factor); });
}

QXMarkupNode QXMarkupNode::size(
    std::optional<double> width, std::optional<double> height, std::optional<QXMarkupAlignment> alignment) const
{
    QXMarkupNode sized = edited(*this, [&](MarkupDictionary& flex) { flexSetSize(flex, width, height); });
    // The frame is applied to the node that already carries its size, so the size edit has to come
    // first.
    return alignment ? sized.frame(*alignment) : sized;
}

QXMarkupNode QXMarkupNode::stretch(QXMarkupAxis axes) const
{
    return edited(*this, [&](MarkupDictionary& flex) { flexSetHugStretch(flex, axes, false, 1); });
}

QXMarkupNode QXMarkupNode::hug(QXMarkupAxis axes) const
{
    return edited(*this, [&](MarkupDictionary& flex) { flexSetHugStretch(flex, axes, true, 0); });
}

QXMarkupNode QXMarkupNode::fitContent(bool horizontal, bool vertical) const
{
    return edited(*this, [&](MarkupDictionary& flex) {
        flexFitContent(flex, horizontal, vertical);
        // The axis mask uses bit 1 for horizontal and bit 2 for vertical: both flags give 3,
        // vertical alone gives 2.
        flexClearStretch(flex, QXMarkupAxis((horizontal ? 1 : 0) | (vertical ? 2 : 0)));
    });
}

QXMarkupNode QXMarkupNode::customLayout(bool custom) const
{
    return edited(*this, [&](MarkupDictionary& flex) { flex.set(Value("custom"), custom); });
}

QXMarkupNode QXMarkupNode::minWidthFitsContent() const
{
    // This shares the "minx" key with minWidth, so whichever of the two is called last decides.
    return edited(*this, [](MarkupDictionary& flex) { flex.set(Value("minx"), "content"); });
}

QXMarkupNode QXMarkupNode::minWidth(double width) const
{
    return edited(*this, [&](MarkupDictionary& flex) { flex.set(Value("minx"), markupCGFloat(width)); });
}

QXMarkupNode QXMarkupNode::minHeight(double height) const
{
    return edited(*this, [&](MarkupDictionary& flex) { flex.set(Value("miny"), markupCGFloat(height)); });
}

QXMarkupNode QXMarkupNode::flexFlow(std::string_view flow) const
{
    return edited(*this, [&](MarkupDictionary& flex) { flex.set(Value("flow"), Value(flow)); });
}

QXMarkupNode QXMarkupNode::flexOffset(double x, double y) const
{
    return edited(*this, [&](MarkupDictionary& flex) {
        // The whole offset is replaced, so repeated calls do not add up.
        flex.set(Value("offset"), Value(MarkupDictionary{{"x", markupCGFloat(x)}, {"y", markupCGFloat(y)}}));
    });
}

QXMarkupNode QXMarkupNode::flexAnchor(QXMarkupAnchor anchor) const
{
    return edited(*this, [&](MarkupDictionary& flex) { flex.set(Value("anchor"), Value(anchorName(anchor))); });
}

// Starts from an empty layout and copies over only the keys named in `keep`; other keys, and keys
// that are not strings, are dropped.
QXMarkupNode QXMarkupNode::backgroundLayer(const std::set<std::string, std::less<>>& keep) const
{
    MarkupDictionary layer;
    for (const auto& entry : flex()) {
        if (entry.key.isString() && keep.contains(*entry.key.string()))
            layer.set(entry.key, entry.value);
    }
    // These writes follow the copy so that they win even when `keep` names one of the same keys,
    // such as a fixed sizex.
    layer.set(Value("anchored"), true);
    layer.set(Value("stretch"), Value(MarkupDictionary{{"x", markupInteger(1)}, {"y", markupInteger(1)}}));
    layer.set(Value("sizex"), "none");
    layer.set(Value("sizey"), "none");
    return withFlex(std::move(layer));
}
