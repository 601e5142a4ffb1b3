/*
 * Turns the markup of a node's settings view into the list of parameters the node offers, each
 * with its present value read from the node. A depth-first walk through the nested views fills one
 * list and shares one set of identifiers, so the first control with a given identifier wins.
 * Values and ranges are multiplied by a display scale, which is stored in the parameter together
 * with the key path so that a later write can be divided back.
 */
#include "PXNodeParameter.h"

#include <algorithm>
#include <set>

#include "PXNode.h"
#include "QXInfo.h"

using platform::foundation::Value;

namespace {

bool startsWith(const std::string& text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::string_view(text).substr(0, prefix.size()) == prefix;
}

std::string withoutPrefix(const std::string& text, std::string_view prefix)
{
    return startsWith(text, prefix) ? text.substr(prefix.size()) : text;
}

// A missing key and a value that is not a string both give an empty string, so callers need only
// one test.
std::string nonEmptyString(const QXInfo& info, std::string_view key)
{
    const Value* value = info.objectForKey(key);
    return value && value->string() ? *value->string() : std::string();
}

// Gives -1, 0 or 1. The casts matter because std::tolower is undefined for negative char values.
// When one text begins the other, the shorter comes first: "Gain" before "gain 2".
int compareCaseInsensitive(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Markup nests views in views; deeper than this is no settings view of ours.
constexpr int kMaxMarkupDepth = 32;

// Adds a view's own parameter before those of its children. The root is depth 0, and the limit
// ends the recursion on markup nested too deeply.
void collect(const std::shared_ptr<QXInfo>& info, const PXNode& node, std::vector<PXNodeParameter>& out, std::set<std::string>& seen,
    int depth)
{
    if (!info || depth > kMaxMarkupDepth)
        return;
    const std::string name = nonEmptyString(*info, "pxParameterName");
    const std::string valueKey = nonEmptyString(*info, "qxValueKey");
    // A view lacking either key is only a container here; its children are still visited below.
    if (!name.empty() && !valueKey.empty()) {
        std::string identifier = nonEmptyString(*info, "pxParameterIdentifier");
        // For "node.graphNode.band0Gain" the key path is "graphNode.band0Gain" and the identifier
        // becomes "band0Gain".
        if (identifier.empty())
            identifier = withoutPrefix(withoutPrefix(withoutPrefix(PXNodeParameterKeyPathForValueKey(valueKey), "self."), "node."), "graphNode.");
        if (!identifier.empty() && !seen.contains(identifier)) {
            // Unlike the identifier, the key path keeps "graphNode.", which tells the node to look
            // in its graph node.
            const std::string keyPath = PXNodeParameterKeyPathForValueKey(valueKey);
            const std::optional<Value> stored = node.valueAtKeyPath(keyPath);
            const Value* unitValue = info->objectForKey("pxUnit");
            const std::string unit = unitValue && unitValue->string() ? *unitValue->string() : std::string();
            // Zero stands for no scale given. A positive scale in the markup wins, then 100 for
            // "%", then 1. A stored 0.25 with unit "%" and the default range shows as 25 between 0
            // and 100.
            double scale = info->floatForKey("pxParameterScale", 0);
            if (!(scale > 0) && unit == "%")
                scale = 100;
            if (!(scale > 0))
                scale = 1;
            // A value that is missing or not a number counts as 0, and nothing is clamped to the
            // range.
            const double value = (stored ? stored->doubleValue().value_or(0) : 0) * scale;
            out.emplace_back(identifier, name, value, info->floatForKey("qxRangeMin", 0) * scale, info->floatForKey("qxRangeMax", 1) * scale,
                unit, keyPath, scale);
            seen.insert(identifier);
        }
    }
    const Value* children = info->objectForKey("qxChildViews");
    if (children == nullptr)
        return;
    std::vector<std::shared_ptr<QXInfo>> infos;
    if (children->isArray()) {
        if (auto array = info->childInfoArrayForKey("qxChildViews"))
            infos = *array;
    } else if (const auto* dictionary = children->dictionary()) {
        for (const auto& entry : *dictionary)
            if (auto child = QXInfo::infoWithDictionary(entry.value))
                infos.push_back(child);
        // An array keeps its written order, but dictionary entries are sorted by name, then by the
        // identifier written in the markup. Unnamed containers come first, and ties keep the
        // dictionary's order.
        std::stable_sort(infos.begin(), infos.end(), [](const auto& a, const auto& b) {
            const int byName = compareCaseInsensitive(nonEmptyString(*a, "pxParameterName"), nonEmptyString(*b, "pxParameterName"));
            if (byName != 0)
                return byName < 0;
            return nonEmptyString(*a, "pxParameterIdentifier") < nonEmptyString(*b, "pxParameterIdentifier");
        });
    }
    for (const auto& child : infos)
        collect(child, node, out, seen, depth + 1);
}

} // namespace

// An empty key path falls back to the identifier, read from the member because the argument has
// already been moved from. The scale ends up above zero, so dividing by it is possible.
PXNodeParameter::PXNodeParameter(std::string identifier, std::string name, double value, double minValue, double maxValue, std::string unit,
    std::string keyPath, double scale)
    : m_identifier(std::move(identifier))
    , m_name(std::move(name))
    , m_value(value)
    , m_minValue(minValue)
    , m_maxValue(maxValue)
    , m_unit(std::move(unit))
    , m_keyPath(keyPath.empty() ? m_identifier : std::move(keyPath))
    , m_scale(scale > 0 ? scale : 1)
{
}

std::vector<PXNodeParameter> PXNodeParameter::defaultParameters(const PXNode& node)
{
    return {PXNodeParameter("modelEnabled", "Enabled", node.isEnabled() ? 1 : 0, 0, 1, "", "isEnabled", 1)};
}

std::vector<PXNodeParameter> PXNodeParameter::parametersForNode(const PXNode& node)
{
    // Without view markup the list is empty, leaving out even the "Enabled" parameter.
    auto markup = node.descriptor()->info()->childInfoForKey("pxNodeView");
    if (!markup)
        return {};
    auto parameters = defaultParameters(node);
    auto collected = parametersForNode(node, markup);
    parameters.insert(parameters.end(), collected.begin(), collected.end());
    return parameters;
}

std::vector<PXNodeParameter> PXNodeParameter::parametersForNode(const PXNode& node, const std::shared_ptr<QXInfo>& markup)
{
    std::vector<PXNodeParameter> parameters;
    std::set<std::string> seen;
    collect(markup, node, parameters, seen, 0);
    return parameters;
}

// Strips one leading "node." or "self.", not both: "self.isEnabled" becomes "isEnabled", and a key
// with neither comes back unchanged.
std::string PXNodeParameterKeyPathForValueKey(const std::string& valueKey)
{
    if (startsWith(valueKey, "node."))
        return valueKey.substr(5);
    return withoutPrefix(valueKey, "self.");
}
