// QXMarkupPainter: a painter's attributes, the builders that vary them by state, and the contrast looks derived on compiling.
#include "QXMarkupPainter.h"

#include <array>
#include <charconv>
#include <mutex>

#include "QXClasses.h"

#include "QXMarkupNode.h"

using platform::foundation::Array;
using platform::foundation::Value;
using platform::runtime::RuntimeClass;

namespace {

// The marker is what tells a derived contrast look from a hand-written one; derivedContrast()
// removes only dictionaries that contain it.
constexpr std::string_view kIncreasedContrast = "increasedContrast";
constexpr std::string_view kGeneratedMarker = "qxDSLGeneratedContrast";
constexpr std::string_view kAddStyles = "qxDSLAddStyles";

// Only the plain shapes get derived outlines; their subclasses draw in ways
// an outline laid over could spoil, so membership is by identity.
const std::array<std::shared_ptr<RuntimeClass>, 3>& contrastClasses()
{
    // Looked up on the first call and shared by later ones.
    static const std::array<std::shared_ptr<RuntimeClass>, 3> classes {
        QXClass("QXPainter"), QXClass("QXCirclePainter"), QXClass("QXValuePositionPainter")};
    return classes;
}

// A painter without a class takes no part. The null test comes first, so a class missing from the
// list above cannot match a painter that has none.
bool takesPartInContrast(const MarkupDictionary& attributes)
{
    const Value* value = attributes.find("nsClass");
    auto painterClass = value ? value->objectAs<RuntimeClass>() : nullptr;
    if (!painterClass)
        return false;
    for (const auto& member : contrastClasses()) {
        if (member == painterClass)
            return true;
    }
    return false;
}

// A value that is not a number reads as missing, so the caller's default applies.
std::optional<double> numberAt(const MarkupDictionary& dictionary, std::string_view key)
{
    const Value* value = dictionary.find(key);
    if (!value || !value->isNumber())
        return std::nullopt;
    return value->doubleValue();
}

// The pointer leads into `dictionary`: copy what it points at before setting or removing that key.
const MarkupDictionary* dictionaryAt(const MarkupDictionary& dictionary, std::string_view key)
{
    const Value* value = dictionary.find(key);
    return value ? value->dictionary() : nullptr;
}

// Opacity runs to 100, not to 1, and a colour without "qxAlpha" is opaque.
double colorOpacity(const MarkupDictionary& color)
{
    return numberAt(color, "qxAlpha").value_or(100);
}

// A colour that is not a dictionary counts as visible, since its opacity cannot be read. Callers
// must test for null themselves.
bool colorVisible(const Value& color)
{
    const MarkupDictionary* info = color.dictionary();
    if (!info)
        return true;
    if (colorOpacity(*info) <= 0)
        return false;
    const Value* name = info->find("+");
    return !(name && name->isString() && *name->string() == "clearSymbol");
}

MarkupDictionary contrastStroke()
{
    return QXMarkupColor::catalog("contrastStroke", 100).info();
}

// `over` laid on a copy of `under`, key by key at the top level.
MarkupDictionary laidOver(MarkupDictionary under, const MarkupDictionary& over)
{
    for (const auto& [key, value] : over)
        under.set(key, value);
    return under;
}

// Two missing outlines are equal; one missing and one present are not.
bool strokesEqual(const std::optional<QXMarkupPainter::Stroke>& a, const std::optional<QXMarkupPainter::Stroke>& b)
{
    if (!a || !b)
        return !a && !b;
    if (a->width != b->width)
        return false;
    return MarkupDictionary {{"c", a->color}} == MarkupDictionary {{"c", b->color}};
}

// Keeps a decimal point in whole numbers: 5 gives "5.0" and 0.5 stays "0.5". Text with an
// exponent, and "inf" or "nan", which the "n" catches, gets no suffix.
std::string decimalText(double value)
{
    std::array<char, 64> buffer {};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text = error == std::errc() ? std::string(buffer.data(), end) : std::string("0");
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

// Works on its own copy and calls itself for each state variant, so a state nested in another
// state is marked too.
MarkupDictionary markedFocusRingIgnored(MarkupDictionary attributes)
{
    attributes.set("qxFocusRingIgnored", Value(true));
    for (std::string_view state : QXMarkupPainter::stateNames()) {
        if (const MarkupDictionary* variant = dictionaryAt(attributes, state))
            attributes.set(Value(state), Value(markedFocusRingIgnored(*variant)));
    }
    return attributes;
}

// First removes what an earlier run derived, then derives the look of the painter itself, then
// adds a look to each state whose outline would otherwise come out wrong.
MarkupDictionary derivedContrast(MarkupDictionary painter)
{
    if (!takesPartInContrast(painter))
        return painter;
    // A hand-written look for the painter ends the whole derivation: its states are left as they
    // are too.
    if (const MarkupDictionary* written = dictionaryAt(painter, kIncreasedContrast)) {
        if (!written->contains(kGeneratedMarker))
            return painter;
        painter.remove(Value(kIncreasedContrast));
    }
    for (std::string_view state : QXMarkupPainter::stateNames()) {
        const MarkupDictionary* variant = dictionaryAt(painter, state);
        if (!variant)
            continue;
        // Only marked looks are cleared; a hand-written one stays, and the loop further down skips
        // its state.
        const MarkupDictionary* inner = dictionaryAt(*variant, kIncreasedContrast);
        if (inner && inner->contains(kGeneratedMarker)) {
            MarkupDictionary cleared = *variant;
            cleared.remove(Value(kIncreasedContrast));
            painter.set(Value(state), Value(std::move(cleared)));
        }
    }
    // From here on `painter` does not change and new values go to `result`, so the variant
    // pointers taken from `base` stay valid.
    const MarkupDictionary& base = painter;
    auto contrast = QXMarkupPainter::generatedContrast(base);
    MarkupDictionary result = base;
    if (contrast)
        result.set(Value(kIncreasedContrast), Value(*contrast));
    // What the runtime would start from under increased contrast, before a state is laid over it.
    const MarkupDictionary baseUnderContrast = contrast ? laidOver(base, *contrast) : base;
    for (std::string_view state : QXMarkupPainter::stateNames()) {
        const MarkupDictionary* variant = dictionaryAt(base, state);
        if (!variant || variant->contains(kIncreasedContrast))
            continue;
        // A state that touches neither fill nor outline can use the painter's own contrast look.
        if (!variant->contains("qxFillColor") && !variant->contains("qxFrameColor") && !variant->contains("qxStrokeWidth"))
            continue;
        // `wanted` is the look the state would get as a painter of its own, `shown` the one it
        // gets without an entry. Take a filled painter without an outline and a state whose fill
        // has "qxAlpha" 0: `wanted` has no outline, but `shown` inherits the derived one of width
        // 1, so the state needs an entry.
        const MarkupDictionary own = laidOver(base, *variant);
        auto ownContrast = QXMarkupPainter::generatedContrast(own);
        const MarkupDictionary wanted = ownContrast ? laidOver(own, *ownContrast) : own;
        const MarkupDictionary shown = laidOver(baseUnderContrast, *variant);
        auto wantedStroke = QXMarkupPainter::stroke(wanted);
        if (strokesEqual(wantedStroke, QXMarkupPainter::stroke(shown)))
            continue;
        MarkupDictionary stateContrast;
        if (wantedStroke) {
            stateContrast.set("qxFrameColor", wantedStroke->color);
            stateContrast.set("qxStrokeWidth", markupCGFloat(wantedStroke->width));
        } else {
            // The outline has to be erased explicitly, because leaving the keys out would let the
            // painter's contrast outline show through.
            stateContrast.set("qxFrameColor", Value(QXMarkupPainter::clearColor().info()));
            stateContrast.set("qxStrokeWidth", markupInteger(0));
        }
        // Without the marker the next run would take this look for a hand-written one and keep it
        // when the colours change.
        stateContrast.set(Value(kGeneratedMarker), Value(true));
        MarkupDictionary marked = *variant;
        marked.set(Value(kIncreasedContrast), Value(std::move(stateContrast)));
        result.set(Value(state), Value(std::move(marked)));
    }
    return result;
}

} // namespace

MarkupValue QXMarkupPainter::make(MarkupDictionary painterAttributes)
{
    return Value(std::make_shared<QXMarkupPainter>(std::move(painterAttributes)));
}

QXMarkupColor QXMarkupPainter::clearColor()
{
    QXMarkupColor clear = QXMarkupColor::hex(0, 0);
    clear.alphaScalesTemplate = false;
    return clear;
}

QXMarkupPainter QXMarkupPainter::plain()
{
    return QXMarkupPainter().custom(QXClass("QXPainter"));
}

// A variant under a name not listed here, such as "effectCard", is passed over by both walks.
const std::vector<std::string_view>& QXMarkupPainter::stateNames()
{
    static const std::vector<std::string_view> names {"on", "off", "disabled", "muted", "hover", "focused", "selected",
        "pressed", "expanded", "editing", "keyWindow", "error", "contextMenu"};
    return names;
}

// The derived looks go into the returned copy; `attributes` stays as written.
MarkupDictionary QXMarkupPainter::info() const
{
    return derivedContrast(attributes);
}

MarkupValue QXMarkupPainter::infoValue(const MarkupValue& value)
{
    if (auto painter = value.objectAs<QXMarkupPainter>())
        return Value(painter->info());
    return value;
}

// The value is converted before it is stored, so a painter given here is kept as its dictionary,
// with its contrast looks already derived.
QXMarkupPainter QXMarkupPainter::setting(const MarkupValue& value, std::string_view key) const
{
    QXMarkupPainter painter = *this;
    MarkupValue stored = infoValue(value);
    if (stored.isNull())
        painter.attributes.remove(Value(key));
    else
        painter.attributes.set(Value(key), std::move(stored));
    return painter;
}

QXMarkupPainter QXMarkupPainter::settingColor(const QXMarkupColor& color, std::string_view key) const
{
    return setting(Value(color.info()), key);
}

QXMarkupPainter QXMarkupPainter::settingString(std::string text, std::string_view key) const
{
    return setting(Value(std::move(text)), key);
}

// A null class removes "nsClass", which also takes the painter out of the contrast derivation.
QXMarkupPainter QXMarkupPainter::custom(std::shared_ptr<RuntimeClass> painterClass) const
{
    return setting(painterClass ? Value(std::move(painterClass)) : Value(), "nsClass");
}

QXMarkupPainter QXMarkupPainter::alignment(double horizontal, double vertical) const
{
    return setting(markupCGFloat(horizontal), "qxHAlign").setting(markupCGFloat(vertical), "qxVAlign");
}

QXMarkupPainter QXMarkupPainter::defaultSize(double width, double height) const
{
    return setting(Value(MarkupDictionary {{"w", markupCGFloat(width)}, {"h", markupCGFloat(height)}}), "qxDefaultSize");
}

// decimalText() never returns empty text, so testing `text` is enough to place the commas.
QXMarkupPainter QXMarkupPainter::cornerRadii(const std::vector<double>& radii) const
{
    std::string text;
    for (double radius : radii) {
        if (!text.empty())
            text += ",";
        text += decimalText(radius);
    }
    return settingString(std::move(text), "qxCornerRadii");
}

// The stored offset has the opposite sign: 3 is written as -3.
QXMarkupPainter QXMarkupPainter::shadow(const QXMarkupColor& color, double blur, double offset) const
{
    return setting(Value(QXMarkupNode::blur(color, blur, offset)), "qxShadow");
}

// Merges instead of replacing: a fill and then a stroke width given under "on" leave both there,
// and a repeated key takes the newer value. The variant's raw attributes are used, so contrast is
// derived later, from the whole painter.
QXMarkupPainter QXMarkupPainter::style(std::string_view name, const QXMarkupPainter& variant) const
{
    MarkupDictionary own = variant.attributes;
    std::vector<std::string> names {std::string(name)};
    if (const Value* extra = own.find(kAddStyles); extra && extra->array()) {
        bool allStrings = true;
        for (const Value& entry : *extra->array())
            allStrings = allStrings && entry.isString();
        // One entry that is not text makes the whole list ignored, leaving just `name`.
        if (allStrings) {
            for (const Value& entry : *extra->array())
                names.push_back(*entry.string());
        }
    }
    own.remove(Value(kAddStyles));
    // A variant holds only differences in look, so its class is dropped and the painter keeps its
    // own.
    own.remove(Value("nsClass"));
    QXMarkupPainter painter = *this;
    for (const std::string& styleName : names) {
        MarkupDictionary merged = markupDictionary(painter.attributes, styleName);
        for (const auto& [key, value] : own)
            merged.set(key, value);
        painter.attributes.set(Value(styleName), Value(std::move(merged)));
    }
    return painter;
}

// Adding a name twice leaves it once. A stored list with an entry that is not text is discarded,
// and the new list starts with `name`.
QXMarkupPainter QXMarkupPainter::alsoStyle(std::string_view name) const
{
    Array names;
    if (const Value* extra = attributes.find(kAddStyles); extra && extra->array()) {
        bool allStrings = true;
        for (const Value& entry : *extra->array())
            allStrings = allStrings && entry.isString();
        if (allStrings)
            names = *extra->array();
    }
    for (const Value& entry : names) {
        if (*entry.string() == name)
            return setting(Value(names), kAddStyles);
    }
    names.append(Value(name));
    return setting(Value(std::move(names)), kAddStyles);
}

QXMarkupPainter QXMarkupPainter::selectedFill(const QXMarkupPainter& variant) const
{
    QXMarkupPainter selected = variant;
    // The fill is put back only when both painters have one. If the variant has none, this
    // painter's fill is not replaced and needs no restoring.
    const Value* ownFill = attributes.find("qxFillColor");
    if (ownFill && selected.attributes.contains("qxFillColor"))
        selected = selected.style("effectCard", QXMarkupPainter(MarkupDictionary {{"qxFillColor", *ownFill}}));
    return style("selected", selected.alsoStyle("parentSelected"));
}

QXMarkupPainter QXMarkupPainter::focusRingIgnored() const
{
    return QXMarkupPainter(markedFocusRingIgnored(attributes));
}

// Either the key is already there, whatever its value, or the class descends from the symbol
// painter. A painter with neither gives false.
bool QXMarkupPainter::wantsBackgroundInset() const
{
    if (attributes.contains("qxBackgroundInset"))
        return true;
    const Value* value = attributes.find("nsClass");
    auto painterClass = value ? value->objectAs<RuntimeClass>() : nullptr;
    return painterClass && painterClass->isSubclassOfClassNamed("QXSystemSymbolPainter");
}

// An opaque outline needs no help. A translucent one, say "qxAlpha" 40 at width 2, gets the
// contrast colour and keeps its width, which is therefore not written. Without an outline, a
// visible fill gets one of width 1; with neither, there is no variant.
std::optional<MarkupDictionary> QXMarkupPainter::generatedContrast(const MarkupDictionary& attributes)
{
    if (auto outline = stroke(attributes)) {
        const MarkupDictionary* color = outline->color.dictionary();
        if (!color || colorOpacity(*color) >= 100)
            return std::nullopt;
        return MarkupDictionary {{"qxFrameColor", Value(contrastStroke())}, {Value(kGeneratedMarker), Value(true)}};
    }
    const Value* fill = attributes.find("qxFillColor");
    if (!fill || !colorVisible(*fill))
        return std::nullopt;
    // The width is written here because the outline may be missing on account of a stored width of
    // 0, which would hide the new colour as well.
    return MarkupDictionary {{"qxFrameColor", Value(contrastStroke())}, {"qxStrokeWidth", markupInteger(1)},
        {Value(kGeneratedMarker), Value(true)}};
}

// A frame colour without a width draws at 1. Null is tested separately because colorVisible()
// would let it through.
std::optional<QXMarkupPainter::Stroke> QXMarkupPainter::stroke(const MarkupDictionary& attributes)
{
    const Value* frame = attributes.find("qxFrameColor");
    if (!frame || frame->isNull() || !colorVisible(*frame))
        return std::nullopt;
    double width = numberAt(attributes, "qxStrokeWidth").value_or(1);
    // Written this way round so that a NaN width is rejected too.
    if (!(width > 0))
        return std::nullopt;
    return Stroke {*frame, width};
}

// The result is the colour's own dictionary with the blur and the offset added beside its keys.
MarkupDictionary QXMarkupNode::blur(const QXMarkupColor& color, double blurRadius, double offset)
{
    MarkupDictionary shadow = color.info();
    shadow.set("qxBlur", markupCGFloat(blurRadius));
    // Subtracted, not negated: an offset of 0 stays 0 rather than becoming -0.
    shadow.set("qxOffset", markupCGFloat(0.0 - offset));
    return shadow;
}

// Compares the attributes as written, without deriving contrast looks.
bool QXMarkupPainter::isEqualToObject(const platform::foundation::ObjectValue& other) const
{
    const auto* painter = dynamic_cast<const QXMarkupPainter*>(&other);
    return painter && painter->attributes == attributes;
}

// Hashes the same attributes that equality compares, so equal painters hash alike. They are
// public: a painter used as a key must not be changed.
size_t QXMarkupPainter::objectHash() const
{
    return Value(attributes).hash();
}
