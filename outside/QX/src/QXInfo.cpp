// QXInfo: the registry, inheritance, styles and the typed reads.
#include "QXInfo.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/CoreGraphics/FontWeights.h"

#include "QXBoundKey.h"

using platform::Error;
using platform::Result;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Process-wide store behind the static members of QXInfo. One mutex guards the entries, the infos
// resolved from them and the appearance styles, so a lookup sees all three in a consistent state.
struct Registry {
    std::mutex mutex;
    // Infos are kept as they were merged, with "+" still in place. Bases are looked up when an
    // info is resolved, so an info may be registered before the base it names.
    std::map<std::string, Value, std::less<>> entries;                  // Guarded by mutex.
    // Resolved infos by name, held before any style is applied. A change of appearance therefore
    // leaves the cache valid, while a merge has to empty it.
    std::map<std::string, std::shared_ptr<QXInfo>, std::less<>> cache;  // Guarded by mutex.
    QXInfo::Styles appearance;                                          // Guarded by mutex.
};

// The registry is allocated once and never destroyed, so code that runs during static destruction
// can still read it. It starts with one entry, "BaseColor", whose values leave a colour as it is:
// full alpha and no mixing, desaturating or darkening.
Registry& registry()
{
    static auto& shared = *new Registry{
        {},
        {{"BaseColor", Dictionary{{"qxAlpha", 100.0}, {"qxMixPercent", 0.0}, {"qxDesaturate", 0.0}, {"qxDarken", 0.0}}}},
        {},
        {},
    };
    return shared;
}

Error markupError(int64_t code, std::string message)
{
    return Error{QXInfoErrorDomain, code, std::move(message)};
}

// Copies `over`'s entries onto `into`, leaving out "+".
void overlay(Dictionary& into, const Value& over)
{
    // The copy is shallow: a nested dictionary in `over` replaces the one under the same key as a
    // whole. A value that is not a dictionary adds nothing.
    if (const auto* entries = over.dictionary())
        for (const auto& entry : *entries)
            if (!(entry.key.string() && *entry.key.string() == "+"))
                into.set(entry.key, entry.value);
}

// Null when a base is missing or the chain is too long. Registry lock held.
Value resolveLocked(const Registry& shared, const Value& info, int depth)
{
    if (!info.isDictionary())
        return Value();
    // Without "+" there is nothing to inherit, and the info is returned as written.
    const Value* plus = info.find("+");
    if (!plus)
        return info;
    std::vector<std::string> names;
    if (const auto* name = plus->string())
        names.push_back(*name);
    else if (const auto* list = plus->array())
        for (const auto& item : *list)
            if (const auto* name = item.string())
                names.push_back(*name);
    Dictionary resolved;
    // Bases are laid down in the order named and the info's own entries last, so later names win
    // over earlier ones and the info over all of them. With A = {x: 1, y: 1} and B = {x: 2}, the
    // info {"+": ["A", "B"], y: 5} resolves to {x: 2, y: 5}.
    for (const auto& name : names) {
        auto base = shared.entries.find(name);
        // The depth limit also ends a circle of infos that inherit from each other. Such a chain
        // resolves to null, just as a missing base does, and one failing base makes the whole info
        // null rather than half inherited.
        if (base == shared.entries.end() || depth >= QXInfo::kMaxInheritance)
            return Value();
        Value inherited = resolveLocked(shared, base->second, depth + 1);
        if (inherited.isNull())
            return Value();
        overlay(resolved, inherited);
    }
    overlay(resolved, info);
    return resolved;
}

// Takes the registry lock, which is not recursive, so it must not be called by code that already
// holds it; such code calls resolveLocked() directly.
Value resolve(const Value& info)
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    return resolveLocked(shared, info, 0);
}

// The lenient read behind the numeric getters: a boolean or a text that parses counts as a number
// too. Null, other types and values that are not finite give nothing, so callers can fall back to
// their default.
std::optional<double> numberOf(const Value* value)
{
    if (!value || !(value->isNumber() || value->isBoolean() || value->isString()))
        return std::nullopt;
    auto number = value->floatValue();
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return static_cast<double>(*number);
}

// The kinds the runtime reads its keys as.
enum class Kind { Number, String, Boolean, Dictionary, Array, Names, Colour, NumberOrName, NumberOrArray, Insets, InfoRef, Hex, Class, Radii, Bound };

// Null means the key has no fixed kind. validate() then accepts any value for it but still
// descends into that value, which is how style variants and custom keys get checked.
Kind const* kindOfKey(std::string_view key)
{
    static const auto& table = *new std::map<std::string, Kind, std::less<>>{
        {"+", Kind::Names},
        {"qxClass", Kind::String},
        {"nsClass", Kind::Class},
        {"qxViewName", Kind::String},
        {"qxValueKey", Kind::Bound},
        {"qxColorName", Kind::String},
        {"qxHexColor", Kind::Hex},
        {"qxP3HexColor", Kind::Hex},
        {"qxToolTip", Kind::String},
        {"axTitle", Kind::String},
        {"axHelp", Kind::String},
        {"qxAlpha", Kind::Number},
        {"qxMixPercent", Kind::Number},
        {"qxDesaturate", Kind::Number},
        {"qxDarken", Kind::Number},
        {"qxBlur", Kind::Number},
        {"qxOffset", Kind::Number},
        {"qxStrokeWidth", Kind::Number},
        {"qxGlideTime", Kind::Number},
        {"qxIntrinsicWidth", Kind::Number},
        {"qxIntrinsicHeight", Kind::Number},
        {"qxPressedOpacity", Kind::Number},
        {"qxKeystrokeFraction", Kind::Number},
        {"qxFontSize", Kind::Number},
        {"qxFontWeight", Kind::NumberOrName},
        {"qxMixToward", Kind::Colour},
        {"qxFillColor", Kind::Colour},
        {"qxStrokeColor", Kind::Colour},
        {"qxFrameColor", Kind::Colour},
        {"qxTintColor", Kind::Colour},
        {"qxFontColor", Kind::Colour},
        {"qxCornerRadius", Kind::NumberOrArray},
        {"qxCornerRadii", Kind::Radii},
        {"qxDash", Kind::Array},
        {"qxInsets", Kind::Insets},
        {"qxEdgeInsets", Kind::Insets},
        {"qxBackgroundInset", Kind::Insets},
        {"qxFlex", Kind::Dictionary},
        {"qxShadow", Kind::Dictionary},
        {"qxConstraints", Kind::Dictionary},
        {"qxChildren", Kind::Array},
        {"qxChildViews", Kind::Array},
        {"qxListItemView", Kind::Dictionary},
        {"qxPresentationContent", Kind::Dictionary},
        {"qxPainters", Kind::Array},
        {"qxPainter", Kind::InfoRef},
        {"qxHidden", Kind::Boolean},
        {"qxPullsDown", Kind::Boolean},
    };
    auto found = table.find(key);
    return found == table.end() ? nullptr : &found->second;
}

// The words complete the "expected ..." part of validate()'s message, so a new Kind needs a case
// here as well as in fits().
const char* describe(Kind kind)
{
    switch (kind) {
    case Kind::Number: return "a number";
    case Kind::String: return "a text";
    case Kind::Boolean: return "a boolean";
    case Kind::Dictionary: return "a dictionary";
    case Kind::Array: return "an array";
    case Kind::Names: return "a name or an array of names";
    case Kind::Colour: return "a colour text or dictionary";
    case Kind::NumberOrName: return "a number or a name";
    case Kind::NumberOrArray: return "a number or an array of numbers";
    case Kind::Insets: return "a number, an array of four numbers or a dictionary";
    case Kind::InfoRef: return "an info name or dictionary";
    case Kind::Hex: return "a hex text or a number from 0 to 0xFFFFFFFF";
    case Kind::Class: return "a class descriptor";
    case Kind::Radii: return "four numbers joined by ','";
    case Kind::Bound: return "a key path, a script function or a get/set pair of them";
    }
    return "";
}

// An empty array passes, as there is no item to fail; callers that need four numbers check the
// count themselves.
bool allNumbers(const Value& value)
{
    const auto* items = value.array();
    return items && std::all_of(items->begin(), items->end(), [](const Value& item) { return item.isNumber(); });
}

} // namespace

// Reads exactly four finite numbers, so "8, 8,0,0" gives {8, 8, 0, 0}, while "8,8", "8,,0,0" and
// "8,8,0,0," give nothing. Negative radii are accepted here and raised to 0 in painterOf().
std::optional<std::vector<double>> QXParseCornerRadii(std::string_view text)
{
    std::vector<double> radii;
    // Reading goes on to a fifth part so that a text with too many numbers fails the size check
    // below instead of passing with its first four. It stops there, however long the text is.
    while (radii.size() < 5) {
        auto comma = text.find(',');
        std::string_view part = text.substr(0, comma);
        // std::from_chars skips no leading whitespace and the end check refuses anything left
        // over, so the spaces around a part have to go first.
        while (!part.empty() && part.front() == ' ')
            part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ')
            part.remove_suffix(1);
        double radius = 0;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), radius);
        // The whole part must be consumed, which refuses "8px". The finite check is needed because
        // std::from_chars also reads "inf" and "nan".
        if (part.empty() || error != std::errc() || end != part.data() + part.size() || !std::isfinite(radius))
            return std::nullopt;
        radii.push_back(radius);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    if (radii.size() != 4)
        return std::nullopt;
    return radii;
}

namespace {

// Accepts whole numbers from 0 to 0xFFFFFFFF. The bound is what lets colorOfInfo() cast the value
// to 32 bits without losing any.
bool isHexNumber(const Value& value)
{
    const auto* number = value.number();
    if (!number || number->isFloatingPoint())
        return false;
    auto integer = value.integerValue();
    // The sign is settled before the unsigned read, because a negative number seen as unsigned
    // would not be compared by its real value.
    return (number->isUnsigned() || (integer && *integer >= 0)) && number->uint64Value() <= 0xFFFFFFFFull;
}

// Stricter than the typed reads: a "qxAlpha" written as the text "50" is refused here, although
// numberOf() would read it as 50. The key matters only for arrays, where "qxDash" must hold
// nothing but numbers.
bool fits(Kind kind, const Value& value, std::string_view key)
{
    switch (kind) {
    case Kind::Number: return value.isNumber() && std::isfinite(value.doubleValue().value_or(0));
    case Kind::String: return value.isString();
    case Kind::Boolean: return value.isBoolean() || value.isNumber();
    case Kind::Dictionary: return value.isDictionary();
    case Kind::Array:
        return value.isArray() && (key != "qxDash" || allNumbers(value));
    case Kind::Names: {
        if (value.isString())
            return true;
        const auto* items = value.array();
        return items && std::all_of(items->begin(), items->end(), [](const Value& item) { return item.isString(); });
    }
    case Kind::Colour: return value.isString() || value.isDictionary();
    case Kind::NumberOrName: return value.isNumber() || value.isString();
    case Kind::NumberOrArray: return value.isNumber() || (allNumbers(value) && value.count() == 4);
    case Kind::Insets: return value.isNumber() || value.isDictionary() || (allNumbers(value) && value.count() == 4);
    case Kind::InfoRef: return value.isString() || value.isDictionary();
    case Kind::Hex: return value.isString() || isHexNumber(value);
    case Kind::Class: return value.objectAs<platform::runtime::RuntimeClass>() != nullptr;
    case Kind::Radii: return value.isString() && QXParseCornerRadii(*value.string());
    case Kind::Bound: return QXIsBoundKeyValue(value);
    }
    return false;
}

std::string join(const std::string& path, const std::string& key)
{
    return path.empty() ? key : path + "." + key;
}

// Walks the value depth first and stops at the first failure, whose message carries the dotted
// path to it, such as "Card.qxPainters.0.qxAlpha". Codes: 1 for a value of the wrong kind, 2 for
// nesting too deep, 3 for a key that is not a text. Values that are neither dictionary nor array
// pass, since their kind was checked through the key above them.
Result<void> validate(const Value& value, const std::string& path, int depth)
{
    // Checked before descending, so the recursion stays bounded for any input.
    if (depth > QXInfo::kMaxNesting)
        return markupError(2, "markup nests deeper than " + std::to_string(QXInfo::kMaxNesting) + " at '" + path + "'");
    if (const auto* entries = value.dictionary()) {
        for (const auto& entry : *entries) {
            const auto* key = entry.key.string();
            if (!key)
                return markupError(3, "markup key that is not a text in '" + path + "'");
            std::string at = join(path, *key);
            // The kind is checked before the contents, so a wrong outer value is reported at its
            // own path rather than at something inside it.
            if (const Kind* kind = kindOfKey(*key); kind && !fits(*kind, entry.value, *key))
                return markupError(1, "bad markup at '" + at + "': expected " + describe(*kind));
            if (auto nested = validate(entry.value, at, depth + 1); !nested)
                return nested;
        }
    } else if (const auto* items = value.array()) {
        for (size_t i = 0; i < items->size(); ++i)
            if (auto nested = validate((*items)[i], join(path, std::to_string(i)), depth + 1); !nested)
                return nested;
    }
    return {};
}

// Built on first use and kept for the life of the process. The transparent comparator allows
// lookups by string view.
const std::map<std::string, double, std::less<>>& fontWeights()
{
    // The platform's weights by the names markup writes, and "ultraLight" as older markup spells it.
    static const auto& weights = *[] {
        auto* table = new std::map<std::string, double, std::less<>>;
        for (const auto& weight : platform::graphics::kNamedFontWeights)
            table->emplace(weight.name, weight.value);
        table->emplace("ultraLight", platform::graphics::kFontWeightUltraLight);
        return table;
    }();
    return weights;
}

std::optional<QXColor> colorOf(const Value& value, const QXInfo::Styles& styles, int depth);

// Finds a base colour first, then adjusts it: alpha, mix, darken, desaturate, in that order. The
// base comes from "qxColorName", then "qxP3HexColor", then "qxHexColor", and last from a nested
// "qxColor"; without any of them there is no colour, whatever adjustments are written.
std::optional<QXColor> colorOfInfo(const QXInfo& info, const QXInfo::Styles& styles, int depth)
{
    auto styled = info.infoWithStyles(styles);
    // A registered named colour wins over the hex value written beside it: the hex is the colour the name had when
    // the entry was written, and named colours are what a theme change adjusts.
    std::optional<QXColor> color;
    if (const auto* name = styled->objectForKey("qxColorName"); name && name->string())
        color = QXColor::namedColor(*name->string());
    // The loop passes over the hex keys once a colour is found, so a name that resolves to nothing
    // still falls back to the hex beside it.
    for (const char* key : {"qxP3HexColor", "qxHexColor"}) {
        const auto* hex = styled->objectForKey(key);
        if (color || !hex)
            continue;
        if (const auto* text = hex->string())
            color = QXColor::fromHex(*text);
        else if (isHexNumber(*hex))
            color = QXColor::fromRGB(static_cast<uint32_t>(hex->number()->uint64Value()));
    }
    // The nested colour may be a name, a hex text or a dictionary and brings its own adjustments;
    // those of this info then apply on top. The raised depth ends a colour that refers back to
    // itself.
    if (!color)
        if (const auto* nested = styled->objectForKey("qxColor"))
            color = colorOf(*nested, styles, depth + 1);
    if (!color)
        return std::nullopt;
    // "qxAlpha" is a percentage that scales the alpha the colour already has: a colour of alpha
    // 0.8 with "qxAlpha" 50 ends at 0.4. Values outside 0 to 100 are clamped, so the factor can't
    // raise the alpha or make it negative.
    color->alpha *= std::clamp(styled->floatForKey("qxAlpha", 100), 0.0, 100.0) / 100;
    double mix = styled->floatForKey("qxMixPercent", 0);
    if (const auto* toward = styled->objectForKey("qxMixToward"); toward && mix > 0)
        if (auto other = colorOf(*toward, styles, depth + 1))
            color = color->mixedToward(*other, mix);
    // The black mixed in carries the colour's own alpha, so the two differ in their colour
    // channels and not in opacity.
    if (double darken = styled->floatForKey("qxDarken", 0); darken > 0)
        color = color->mixedToward(QXColor{0, 0, 0, color->alpha}, darken);
    if (double desaturate = styled->floatForKey("qxDesaturate", 0); desaturate > 0)
        color = color->desaturated(desaturate);
    return color;
}

// A text starting with "#" is read as hex. Any other text is looked up in the registry first and
// passed to QXColor::namedColor() only if no info resolves under it, so a registered info hides a
// named colour of the same name. If that info holds no colour the result is empty, without a
// second try by name.
std::optional<QXColor> colorOf(const Value& value, const QXInfo::Styles& styles, int depth)
{
    // colorOfInfo() calls back with a greater depth for nested and mixed colours, and this limit
    // is where a circular reference between them ends.
    if (depth > QXInfo::kMaxInheritance)
        return std::nullopt;
    if (const auto* text = value.string()) {
        if (!text->empty() && text->front() == '#')
            return QXColor::fromHex(*text);
        if (auto named = QXInfo::infoForKey(*text))
            return colorOfInfo(*named, styles, depth);
        return QXColor::namedColor(*text);
    }
    if (value.isDictionary())
        if (auto info = QXInfo::infoWithDictionary(value))
            return colorOfInfo(*info, styles, depth);
    return std::nullopt;
}

// A text is a registry name and gives the shared cached info; anything else is treated as an
// inline dictionary and gives a new info. Null when the name is unknown, a base can't be resolved
// or the value is no dictionary.
std::shared_ptr<QXInfo> infoOf(const Value& value)
{
    if (const auto* name = value.string())
        return QXInfo::infoForKey(*name);
    return QXInfo::infoWithDictionary(value);
}

// The keys of painters, shadows and colours whose values are colours.
constexpr std::string_view kColourKeys[] = {"qxFillColor", "qxStrokeColor", "qxFrameColor", "qxBackColor", "qxFontColor",
    "qxTintColor", "qxShadowColor", "qxColor", "qxMixToward"};

bool isColourKey(const Value& key)
{
    const auto* name = key.string();
    return name && std::find(std::begin(kColourKeys), std::end(kColourKeys), *name) != std::end(kColourKeys);
}

Value styledPainterDictionary(const QXInfo& info, const QXInfo::Styles& styles, int depth);

// A colour (or a shadow, which is written as its colour) as `styles` make it: its template resolved, its variants
// applied and then left out, so that no later read without the styles can switch it back. A colour that names
// nothing in the registry stays as it is.
Value styledColour(const Value& value, const QXInfo::Styles& styles, int depth)
{
    if (depth > QXInfo::kMaxNesting)
        return value;
    std::shared_ptr<QXInfo> info;
    // Hex texts and the empty text can't name an info, so they skip the lookup and are returned
    // unchanged below.
    if (const auto* text = value.string())
        info = text->empty() || text->front() == '#' ? nullptr : QXInfo::infoForKey(*text);
    else if (value.isDictionary())
        info = QXInfo::infoWithDictionary(value);
    if (!info)
        return value;
    const auto applied = info->infoWithStyles(styles);
    Dictionary styled;
    // Colour keys are followed, so a "qxMixToward" written as a dictionary survives in resolved
    // form. Dictionaries under other keys are taken for style variants and dropped. {"qxHexColor":
    // "#000000", "dark": {"qxHexColor": "#FFFFFF"}} styled with "dark" becomes {"qxHexColor":
    // "#FFFFFF"}.
    for (const auto& entry : *applied->dictionary().dictionary()) {
        if (isColourKey(entry.key))
            styled.set(entry.key, styledColour(entry.value, styles, depth + 1));
        else if (!entry.value.isDictionary())
            styled.set(entry.key, entry.value);
    }
    return Value(std::move(styled));
}

// A painter's dictionary with `styles` applied, and applied again to its colours, shadows and the painters inside
// it: a painter is made from its info alone, which must so hold the colours of the styles it was read for.
Value styledPainterDictionary(const QXInfo& info, const QXInfo::Styles& styles, int depth)
{
    const auto applied = info.infoWithStyles(styles);
    // Past the nesting limit the styles are still applied at this level, but nothing inside is
    // styled any more.
    if (depth > QXInfo::kMaxNesting)
        return applied->dictionary();
    Dictionary styled;
    for (const auto& entry : *applied->dictionary().dictionary()) {
        const auto* name = entry.key.string();
        Value value = entry.value;
        if (isColourKey(entry.key) || (name && (*name == "qxShadow" || *name == "qxInnerShadow"))) {
            value = styledColour(entry.value, styles, depth + 1);
        } else if (name && *name == "qxIntroPainter") {
            if (auto intro = infoOf(entry.value))
                value = styledPainterDictionary(*intro, styles, depth + 1);
        } else if (name && *name == "qxPainters" && entry.value.isArray()) {
            Array children;
            for (size_t i = 0; i < entry.value.count(); ++i) {
                auto child = infoOf(*entry.value.at(i));
                // A child that doesn't resolve is kept as written, so the array keeps its length
                // and the other children their positions.
                children.append(child ? styledPainterDictionary(*child, styles, depth + 1) : *entry.value.at(i));
            }
            value = Value(std::move(children));
        }
        styled.set(entry.key, std::move(value));
    }
    return Value(std::move(styled));
}

// Reads the struct's typed fields and also builds the info that goes with them. The info's
// dictionary comes from `base`, because styledPainterDictionary() applies the styles itself, while
// the typed reads use the styled info and pass the styles on for the colours inside.
std::optional<QXPainterInfo> painterOf(const Value& value, const QXInfo::Styles& styles, int depth)
{
    if (depth > QXInfo::kMaxNesting)
        return std::nullopt;
    auto base = infoOf(value);
    if (!base)
        return std::nullopt;
    auto info = base->infoWithStyles(styles);
    QXPainterInfo painter;
    // Name, key and parent are carried over, so the rebuilt info keeps the key path of the one it
    // was made from.
    painter.info = std::make_shared<QXInfo>(
        QXInfo::PassKey(), info->name(), styledPainterDictionary(*base, styles, depth), info->key(), info->parent());
    painter.fillColor = info->colorForKey("qxFillColor", styles);
    painter.strokeColor = info->colorForKey("qxStrokeColor", styles);
    painter.strokeWidth = std::max(0.0, info->floatForKey("qxStrokeWidth", 0));
    // The markup's outline: a frame colour strokes 1 point unless a width is given.
    if (!painter.strokeColor)
        if (auto frame = info->colorForKey("qxFrameColor", styles)) {
            // The width is read again because the default differs: a frame colour alone gives a
            // width of 1, while "qxStrokeColor" alone gives 0. With "qxStrokeWidth" 3 both give 3.
            // A stroke colour that resolves wins over the frame colour.
            painter.strokeColor = frame;
            painter.strokeWidth = std::max(0.0, info->floatForKey("qxStrokeWidth", 1));
        }
    // A "qxCornerRadii" text takes precedence, and "qxCornerRadius" is then not consulted even if
    // the text doesn't parse. The single key sets all four corners from one number or takes an
    // array of exactly four. Negative radii become 0.
    if (const auto* radii = info->objectForKey("qxCornerRadii"); radii && radii->string()) {
        if (auto parsed = QXParseCornerRadii(*radii->string()))
            for (size_t i = 0; i < 4; ++i)
                painter.radii[i] = std::max(0.0, (*parsed)[i]);
    } else if (const auto* radius = info->objectForKey("qxCornerRadius")) {
        if (auto all = numberOf(radius))
            painter.radii.assign(4, std::max(0.0, *all));
        else if (radius->count() == 4 && radius->isArray())
            for (size_t i = 0; i < 4; ++i)
                painter.radii[i] = std::max(0.0, numberOf(radius->at(i)).value_or(0));
    }
    if (const auto* dash = info->objectForKey("qxDash"); dash && dash->isArray())
        for (size_t i = 0; i < dash->count(); ++i)
            if (auto length = numberOf(dash->at(i)); length && *length >= 0)
                painter.dash.push_back(*length);
    // "qxEdgeInsets" wins; "qxInsets" is its default and so counts when the first is absent or
    // unreadable.
    painter.insets = info->insetsForKey("qxEdgeInsets", info->insetsForKey("qxInsets", {}));
    painter.glideTime = std::max(0.0, info->floatForKey("qxGlideTime", 0));
    painter.shadow = info->shadowForKey("qxShadow", styles);
    // Children that don't resolve are left out, so an index into `children` need not match the
    // index in the markup.
    if (const auto* children = info->objectForKey("qxPainters"); children && children->isArray())
        for (size_t i = 0; i < children->count(); ++i)
            if (auto child = painterOf(*children->at(i), styles, depth + 1))
                painter.children.push_back(std::move(*child));
    return painter;
}

} // namespace

// Works in two passes: all entries are validated before the first is stored, so one bad entry
// leaves the registry unchanged. Bases named by "+" are not looked up here; an unknown one shows
// later, as a null info.
Result<void> QXInfo::mergeInfoDictionary(const Value& dictionary)
{
    const auto* entries = dictionary.dictionary();
    if (!entries)
        return markupError(4, "an info dictionary must be a dictionary of named infos");
    for (const auto& entry : *entries) {
        const auto* name = entry.key.string();
        if (!name || name->empty())
            return markupError(3, "an info's name must be a non-empty text");
        if (!entry.value.isDictionary())
            return markupError(4, "bad markup at '" + *name + "': expected a dictionary");
        // Starts at depth 1 because the info already sits inside the merged dictionary, and with
        // its name as the path, so messages begin with it.
        if (auto valid = validate(entry.value, *name, 1); !valid)
            return valid;
    }
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    for (const auto& entry : *entries) {
        const std::string& name = *entry.key.string();
        auto existing = shared.entries.find(name);
        if (existing == shared.entries.end()) {
            shared.entries.emplace(name, entry.value);
            continue;
        }
        // A known name is merged key by key, one level deep: {"qxAlpha": 50, "qxBlur": 2} merged
        // with {"qxAlpha": 80} gives {"qxAlpha": 80, "qxBlur": 2}, while a nested dictionary or
        // "+" is replaced whole. The dereference relies on the check above, which lets only
        // dictionaries into the registry.
        Dictionary merged = *existing->second.dictionary();
        for (const auto& key : *entry.value.dictionary())
            merged.set(key.key, key.value);
        existing->second = merged;
    }
    // An entry merged anew changes every info that inherits from it.
    shared.cache.clear();
    return {};
}

// Returns the same shared info for a name until the next merge empties the cache. A failed
// resolution is not cached, so the name starts to work once its missing base has been merged.
std::shared_ptr<QXInfo> QXInfo::infoForKey(const std::string& name)
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    if (auto cached = shared.cache.find(name); cached != shared.cache.end())
        return cached->second;
    auto entry = shared.entries.find(name);
    if (entry == shared.entries.end())
        return nullptr;
    // Calls the locked form because the mutex is already held here; resolve() would try to take it
    // a second time.
    Value resolved = resolveLocked(shared, entry->second, 0);
    if (resolved.isNull())
        return nullptr;
    auto info = std::make_shared<QXInfo>(PassKey(), name, resolved, name);
    shared.cache.emplace(name, info);
    return info;
}

Result<void> QXInfo::validateMarkup(const Value& info)
{
    return validate(info, "", 0);
}

QXInfo::Styles QXInfo::appearanceStyles()
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    return shared.appearance;
}

// Replaces the whole list. No cached info needs dropping, as infoWithStyles() reads the list
// afresh on each call; infos it returned earlier keep the look they were made with.
void QXInfo::setAppearanceStyles(Styles styles)
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.appearance = std::move(styles);
}

void QXInfo::setAppearanceMode(const std::string& mode)
{
    setAppearanceStyles(mode.empty() ? Styles{} : Styles{mode});
}

// Makes a new, unnamed info on each call and caches nothing, so object registrations and children
// are not shared between two infos made from the same dictionary.
std::shared_ptr<QXInfo> QXInfo::infoWithDictionary(const Value& dictionary)
{
    Value resolved = resolve(dictionary);
    if (resolved.isNull())
        return nullptr;
    return std::make_shared<QXInfo>(PassKey(), std::string(), resolved);
}

std::shared_ptr<QXInfo> QXInfo::infoWithKey(std::string key, const Value& plist)
{
    Value resolved = resolve(plist);
    if (resolved.isNull())
        return nullptr;
    return std::make_shared<QXInfo>(PassKey(), std::string(), resolved, std::move(key));
}

double QXInfo::floatForKey(std::string_view key, double defaultValue) const
{
    return numberOf(objectForKey(key)).value_or(defaultValue);
}

int64_t QXInfo::integerForKey(std::string_view key, int64_t defaultValue) const
{
    const Value* value = objectForKey(key);
    if (!value || !(value->isNumber() || value->isBoolean() || value->isString()))
        return defaultValue;
    return value->integerValue().value_or(defaultValue);
}

bool QXInfo::boolForKey(std::string_view key, bool defaultValue) const
{
    const Value* value = objectForKey(key);
    if (!value || !(value->isNumber() || value->isBoolean() || value->isString()))
        return defaultValue;
    return value->boolValue().value_or(defaultValue);
}

std::string QXInfo::stringForKey(std::string_view key, std::string defaultValue) const
{
    const Value* value = objectForKey(key);
    return value && value->string() ? *value->string() : std::move(defaultValue);
}

// A single number sets all four sides. An array needs exactly four items, in the order top, left,
// bottom, right. A dictionary may use short or long names, the short one winning, and a missing
// side is 0: {"t": 4, "left": 2} gives 4, 2, 0, 0. Anything else gives the default.
QXEdgeInsets QXInfo::insetsForKey(std::string_view key, QXEdgeInsets defaultValue) const
{
    const Value* value = objectForKey(key);
    if (!value)
        return defaultValue;
    // numberOf() would read the text "8" as 8, but texts are refused for insets and end at the
    // default.
    if (auto all = numberOf(value); all && !value->isString())
        return QXEdgeInsets{*all, *all, *all, *all};
    if (value->isArray() && value->count() == 4) {
        auto side = [&](size_t i) { return numberOf(value->at(i)).value_or(0); };
        return QXEdgeInsets{side(0), side(1), side(2), side(3)};
    }
    if (value->isDictionary()) {
        auto side = [&](const char* shortName, const char* longName) {
            if (auto number = numberOf(value->find(shortName)))
                return *number;
            return numberOf(value->find(longName)).value_or(0);
        };
        return QXEdgeInsets{side("t", "top"), side("l", "left"), side("b", "bottom"), side("r", "right")};
    }
    return defaultValue;
}

// Children are remembered weakly while each child holds its parent strongly; strong references
// both ways would keep the two alive for good. As long as someone holds the child, the same key
// returns the same object. shared_from_this() requires this info to be owned by a shared pointer.
std::shared_ptr<QXInfo> QXInfo::childOf(const std::string& key, const Value& value) const
{
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_children.find(key); found != m_children.end())
            if (auto living = found->second.lock())
                return living;
    }
    // Resolved with m_mutex released, because the lookup takes the registry's mutex and the two
    // should not be nested. The price is the second check below.
    auto resolved = infoOf(value);
    if (!resolved)
        return nullptr;
    auto child = std::make_shared<QXInfo>(PassKey(), resolved->name(), resolved->dictionary(), key, shared_from_this());
    std::lock_guard lock(m_mutex);
    auto& slot = m_children[key];
    // Another thread may have made it meanwhile: one child per key.
    if (auto living = slot.lock())
        return living;
    slot = child;
    return child;
}

std::shared_ptr<QXInfo> QXInfo::childInfoForKey(std::string_view key) const
{
    const Value* value = objectForKey(key);
    return value ? childOf(std::string(key), *value) : nullptr;
}

// An empty optional means the key is absent or no array, an empty vector that no item resolved.
// Items are keyed by their place in the markup, such as "qxPainters.2", so skipping one doesn't
// rename those after it.
std::optional<std::vector<std::shared_ptr<QXInfo>>> QXInfo::childInfoArrayForKey(std::string_view key) const
{
    const Value* value = objectForKey(key);
    if (!value || !value->isArray())
        return std::nullopt;
    std::vector<std::shared_ptr<QXInfo>> children;
    for (size_t i = 0; i < value->count(); ++i)
        if (auto child = childOf(std::string(key) + "." + std::to_string(i), *value->at(i)))
            children.push_back(std::move(child));
    return children;
}

// An info without a parent has an empty path, even if it has a key of its own, so paths are
// relative to the topmost info: a child "qxPainters.0" and its child "qxShadow" give
// "qxPainters.0.qxShadow".
std::string QXInfo::keyPath() const
{
    if (!m_parent)
        return {};
    return m_parent->keyPathFor(m_key);
}

std::string QXInfo::keyPathFor(std::string_view key) const
{
    std::string above = keyPath();
    return above.empty() ? std::string(key) : above + "." + std::string(key);
}

std::shared_ptr<QXInfo::Instance> QXInfo::objectForChildKey(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_objects.find(key);
    return found == m_objects.end() ? nullptr : found->second.lock();
}

// The object is held weakly, so registering doesn't keep it alive, and a later call with the same
// key replaces it.
void QXInfo::setObjectForChildKey(const std::string& key, const std::shared_ptr<Instance>& object) const
{
    std::lock_guard lock(m_mutex);
    m_objects[key] = object;
}

std::map<std::string, std::shared_ptr<QXInfo>> QXInfo::childInfos() const
{
    std::lock_guard lock(m_mutex);
    std::map<std::string, std::shared_ptr<QXInfo>> living;
    for (const auto& [key, child] : m_children)
        if (auto held = child.lock())
            living.emplace(key, std::move(held));
    return living;
}

namespace {

// Process-wide switches that make fieldNamed() report a field as absent for all infos. They are
// atomic because they are read and set without a lock.
struct FieldSwitches {
    std::atomic<bool> markupMissing{false};
    std::atomic<bool> parentMissing{false};
    std::atomic<bool> objectsMissing{false};

    std::atomic<bool>* named(std::string_view name)
    {
        if (name == "_markup")
            return &markupMissing;
        if (name == "_parent")
            return &parentMissing;
        if (name == "_objects")
            return &objectsMissing;
        return nullptr;
    }
};

FieldSwitches& fieldSwitches()
{
    static auto& switches = *new FieldSwitches;
    return switches;
}

} // namespace

// An unknown name and a field switched off both give an empty optional. A "_parent" without a
// parent gives a field holding a null pointer instead, so callers must tell the two apart.
std::optional<QXInfo::Field> QXInfo::fieldNamed(std::string_view name) const
{
    auto* missing = fieldSwitches().named(name);
    if (!missing || missing->load())
        return std::nullopt;
    if (name == "_markup")
        return Field(m_dictionary);
    if (name == "_parent")
        return Field(m_parent);
    Objects objects;
    std::lock_guard lock(m_mutex);
    for (const auto& [key, object] : m_objects)
        if (auto held = object.lock())
            objects.emplace(key, std::move(held));
    return Field(std::move(objects));
}

// Empties this info's objects and children and hands the living objects to the caller. Those
// strong references keep an object from being destroyed here, under the lock; it can go when the
// caller lets go of them. Child infos keep their own objects.
QXInfo::Objects QXInfo::clearObjects() const
{
    Objects living;
    std::map<std::string, std::weak_ptr<QXInfo>, std::less<>> children;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [key, object] : m_objects)
            if (auto held = object.lock())
                living.emplace(key, std::move(held));
        m_objects.clear();
        // Swapped into a local declared outside the locked block, so the old map is torn down
        // after the mutex is released. A child asked for later is made anew even if the old one is
        // still held.
        children.swap(m_children);
    }
    return living;
}

void QXInfo::setFieldMissing(std::string_view name, bool missing)
{
    if (auto* field = fieldSwitches().named(name))
        field->store(missing);
}

// Lays the variants named by the styles over the info's entries, the appearance styles first and
// the caller's after them, so the caller's win. The variants stay in the merged dictionary, so a
// later read without the same styles can apply the appearance again over them; callers therefore
// pass the styles on to nested reads.
std::shared_ptr<QXInfo> QXInfo::infoWithStyles(const Styles& styles) const
{
    Styles all = appearanceStyles();
    all.insert(all.end(), styles.begin(), styles.end());
    bool styled = std::any_of(all.begin(), all.end(), [&](const std::string& style) {
        const Value* variant = objectForKey(style);
        return variant && variant->isDictionary();
    });
    // With no matching variant the info itself is returned, which keeps its children and
    // registered objects. Otherwise each call makes a new info.
    if (!styled)
        return std::const_pointer_cast<QXInfo>(shared_from_this());
    Dictionary merged = *m_dictionary.dictionary();
    // Variants are read from this info and not from `merged`, so a variant written inside another
    // variant is not applied in the same call.
    for (const auto& style : all)
        if (const Value* variant = objectForKey(style); variant && variant->isDictionary()) {
            // A variant may inherit through "+" as well, and its bases then also override the
            // plain entries. If it can't be resolved, its own entries are used without them.
            Value resolvedVariant = resolve(*variant);
            overlay(merged, resolvedVariant.isNull() ? *variant : resolvedVariant);
        }
    return std::make_shared<QXInfo>(PassKey(), m_name, merged, m_key, m_parent);
}

// `styled` has to stay in scope while the value is read, since the value lives in its dictionary.
std::optional<QXColor> QXInfo::colorForKey(std::string_view key, const Styles& styles) const
{
    auto styled = infoWithStyles(styles);
    const Value* value = styled->objectForKey(key);
    return value ? colorOf(*value, styles, 0) : std::nullopt;
}

// Reads two spellings, the longer one winning because it is read second with the first result as
// its default: {"qxBlur": 4, "qxShadowBlur": 6} gives a blur of 6. "qxOffset" moves the shadow
// vertically only. Clamping the last blur read also covers a negative "qxBlur".
std::optional<QXShadow> QXInfo::shadowForKey(std::string_view key, const Styles& styles) const
{
    // The styled info may be a temporary, but the child holds it as its parent and so keeps it
    // alive.
    auto child = infoWithStyles(styles)->childInfoForKey(key);
    if (!child)
        return std::nullopt;
    auto info = child->infoWithStyles(styles);
    QXShadow shadow;
    // The markup writes a shadow as its colour's info with "qxBlur" and "qxOffset".
    if (auto color = colorOfInfo(*info, styles, 0))
        shadow.color = *color;
    shadow.blurRadius = info->floatForKey("qxBlur", shadow.blurRadius);
    shadow.offsetY = info->floatForKey("qxOffset", shadow.offsetY);
    if (auto color = info->colorForKey("qxShadowColor", styles))
        shadow.color = *color;
    shadow.offsetX = info->floatForKey("qxShadowOffsetX", shadow.offsetX);
    shadow.offsetY = info->floatForKey("qxShadowOffsetY", shadow.offsetY);
    shadow.blurRadius = std::max(0.0, info->floatForKey("qxShadowBlur", shadow.blurRadius));
    return shadow;
}

double QXInfo::fontWeightForKey(std::string_view key, double defaultValue) const
{
    const Value* value = objectForKey(key);
    if (!value)
        return defaultValue;
    if (const auto* name = value->string()) {
        auto found = fontWeights().find(*name);
        return found == fontWeights().end() ? defaultValue : found->second;
    }
    return std::clamp(numberOf(value).value_or(defaultValue), -1.0, 1.0);
}

std::optional<QXPainterInfo> QXInfo::painterForKey(std::string_view key, const Styles& styles) const
{
    // Held: the styled info may be a new one, and the value lives in it.
    auto styled = infoWithStyles(styles);
    const Value* value = styled->objectForKey(key);
    return value ? painterOf(*value, styles, 0) : std::nullopt;
}
