// QXMarkupFont: nearest weights, presets, the font as an info value, and painters re-sized.
#include "QXMarkupFont.h"

#include <cmath>
#include <memory>
#include <sstream>

#include "platform/Foundation/ObjectValue.h"

#include "QXMarkupNode.h"

using platform::foundation::Value;
using platform::graphics::kFontWeightBold;
using platform::graphics::kFontWeightRegular;
using platform::graphics::kNamedFontWeights;

namespace {

// Where nearestWeight() starts its search, and so its answer when nothing in the table is strictly
// nearer. The assertion below stops the build if the order of the table moves regular to another
// index.
constexpr int kRegularIndex = 3;
static_assert(kNamedFontWeights[kRegularIndex].value == kFontWeightRegular);

// The keys under which applyToPainter() looks for nested painters. A dictionary under another key
// keeps its font when the painter's changes.
constexpr const char* kPainterStates[] = {"on", "off", "disabled", "muted", "hover", "focused", "selected", "pressed",
    "expanded", "editing", "keyWindow", "error", "contextMenu"};

// A font inside an attribute: compared by value, so equal fonts make equal nodes.
class FontObject final : public platform::foundation::ObjectValue {
public:
    explicit FontObject(QXMarkupFont font) : m_font(font) { }
    const QXMarkupFont& font() const { return m_font; }

    std::string objectTypeName() const override { return "font"; }
    bool isEqualToObject(const ObjectValue& other) const override
    {
        // An object of another class gives null here and compares unequal.
        const auto* font = dynamic_cast<const FontObject*>(&other);
        return font && font->m_font == m_font;
    }
    // The shift binds tighter than the exclusive or, so only the weight's hash is shifted. Without
    // it a font whose size and weight are the same number would hash to 0.
    size_t objectHash() const override { return std::hash<double>()(m_font.size) ^ std::hash<double>()(m_font.weight) << 1; }
    std::string objectDescription() const override
    {
        std::ostringstream text;
        text << m_font.size << " pt, weight " << m_font.weight;
        return text.str();
    }

private:
    QXMarkupFont m_font;
};

// Each call allocates a font that is never freed, so the reference stays valid until the process
// ends. Callers keep it in a function static to allocate only once.
const QXMarkupFont& preset(double size, double weight)
{
    return *new const QXMarkupFont {size, weight};
}

} // namespace

// Only a strictly smaller distance replaces the best so far, which is why regular, the starting
// point, wins its ties and the earlier entry wins the others. With a NaN or an infinite weight no
// comparison is true, and the index stays 3.
int QXMarkupFont::nearestWeight(double weight)
{
    int best = kRegularIndex;
    for (int i = 0; i < int(kNamedFontWeights.size()); ++i)
        if (std::abs(kNamedFontWeights[i].value - weight) < std::abs(kNamedFontWeights[best].value - weight))
            best = i;
    return best;
}

// Filled in the order of kNamedFontWeights, so an index from nearestWeight() fits this list
// directly.
const std::vector<std::string>& QXMarkupFont::weightNames()
{
    static const auto& names = *[] {
        auto* list = new std::vector<std::string>;
        for (const auto& weight : kNamedFontWeights)
            list->emplace_back(weight.name);
        return list;
    }();
    return names;
}

const QXMarkupFont& QXMarkupFont::standard()
{
    static const auto& font = preset(13, kFontWeightRegular);
    return font;
}

const QXMarkupFont& QXMarkupFont::regular17()
{
    static const auto& font = preset(17, kFontWeightRegular);
    return font;
}

const QXMarkupFont& QXMarkupFont::regular15()
{
    static const auto& font = preset(15, kFontWeightRegular);
    return font;
}

const QXMarkupFont& QXMarkupFont::bold13()
{
    static const auto& font = preset(13, kFontWeightBold);
    return font;
}

const QXMarkupFont& QXMarkupFont::regular13()
{
    static const auto& font = preset(13, kFontWeightRegular);
    return font;
}

const QXMarkupFont& QXMarkupFont::regular12()
{
    static const auto& font = preset(12, kFontWeightRegular);
    return font;
}

const QXMarkupFont& QXMarkupFont::regular11()
{
    static const auto& font = preset(11, kFontWeightRegular);
    return font;
}

const QXMarkupFont& QXMarkupFont::regular10()
{
    static const auto& font = preset(10, kFontWeightRegular);
    return font;
}

MarkupValue QXMarkupFont::infoValue() const
{
    return Value(std::make_shared<FontObject>(*this));
}

// Only a value made by infoValue() can hold a FontObject, since the class is local to this file.
std::optional<QXMarkupFont> QXMarkupFont::fromInfoValue(const MarkupValue& value)
{
    if (auto object = value.objectAs<FontObject>())
        return object->font();
    return std::nullopt;
}

// Works down level by level: each level's values before the change become the old values for its
// variants. With size 13 and weight "regular", a "selected" variant of 13 and a "disabled" one of
// 11, a call with no old values and size 15 gives 15, 15 and 11.
bool QXMarkupFont::applyToPainter(MarkupDictionary& painter, std::optional<double> oldSize,
    const std::optional<std::string>& oldWeight, double size, double weight)
{
    // This level's values before any change: the old values its variants are compared with.
    const std::optional<double> currentSize = QXMarkupNode::infoNumber(painter.find("qxFontSize"));
    std::optional<std::string> currentWeight;
    if (const Value* name = painter.find("qxFontWeight"); name && name->string())
        currentWeight = *name->string();

    bool changed = false;
    // The comparison is exact, so a size that differs at all from the old one counts as chosen on
    // purpose and stays.
    if (currentSize && (!oldSize || *currentSize == *oldSize)) {
        painter.set(Value("qxFontSize"), markupCGFloat(size));
        changed = true;
    }
    // A weight that is there must match the old one. A missing weight is added only beside a size
    // and only when no old weight was given, so a variant without a weight goes on without one if
    // the level above names its own.
    const bool writeWeight = currentWeight ? (!oldWeight || *currentWeight == *oldWeight) : (currentSize && !oldWeight);
    if (writeWeight) {
        painter.set(Value("qxFontWeight"), Value(weightNames()[nearestWeight(weight)]));
        changed = true;
    }
    for (const char* state : kPainterStates) {
        const Value* variant = painter.find(state);
        if (!variant || !variant->isDictionary())
            continue;
        // The variant is read through a const pointer, so a copy is edited and stored back only
        // when something in it was written. Variants inside variants are reached by the same
        // recursion.
        MarkupDictionary nested = *variant->dictionary();
        if (applyToPainter(nested, currentSize, currentWeight, size, weight)) {
            painter.set(Value(state), Value(std::move(nested)));
            changed = true;
        }
    }
    return changed;
}
