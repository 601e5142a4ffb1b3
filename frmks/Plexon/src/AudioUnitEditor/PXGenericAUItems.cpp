/*
 * Turns the writable parameters of an Audio Unit into the row models of the generic list, with
 * names, groups, column widths, fold state and a text filter. Each parameter model reads and
 * writes its value through a weak reference to the node, so it holds no copy of the value and has
 * none once the node is gone. build() depends on its order: all names are collected before groups
 * are inferred, names are final before widths are measured, and the tree stands before indents,
 * scope and filter are set. The filter text is matched word by word against the group's and the
 * parameter's name together.
 */
#include "PXGenericAUItems.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "PXAudioUnitNode.h"
#include "PXGenericAUGroupInference.h"
#include "PXTypedEntryFace.h"
#include "QXKeyValue.h"
#include "QXModelFilter.h"
#include "QXScope.h"
#include "VLAUInstance.h"
#include "platform/Foundation/Strings.h"

using platform::observation::AnyValue;
using Value = platform::foundation::Value;

namespace {

// build() skips a parameter without this flag, so a read-only one gets no row.
constexpr AudioUnitParameterOptions kWritableFlag = 1u << 31;
constexpr AudioUnitParameterOptions kNameStringFlag = 1u << 27;

std::string printf1(const char* format, int value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The word ends up inside a printf format, where a lone percent sign would start a conversion; "%"
// becomes "%%" and prints as one sign.
std::string doubledPercent(const std::string& word)
{
    std::string out;
    for (char c : word) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

// Case, diacritics and width folded away, so "é", "E" and a full-width "Ｅ" meet.
icu::UnicodeString folded(const icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    // Compatibility decomposition splits "é" into "e" and a combining accent and turns a
    // full-width letter into the plain one. The loop below then drops the accents. If the
    // normalizer cannot be had, only case is folded.
    const icu::Normalizer2* decompose = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status))
        return icu::UnicodeString(text).foldCase();
    icu::UnicodeString decomposed = decompose->normalize(text, status);
    if (U_FAILURE(status))
        decomposed = text;
    icu::UnicodeString out;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK)
            out.append(c);
        i += U16_LENGTH(c);
    }
    return out.foldCase();
}

// Splits by the locale's word rules and folds each word. When no break iterator can be made the
// result is empty, and a filter with text in it then matches nothing.
std::vector<icu::UnicodeString> wordsOf(const icu::UnicodeString& text)
{
    std::vector<icu::UnicodeString> words;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createWordInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !breaks)
        return words;
    breaks->setText(text);
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
        // Spaces and punctuation have the status "none" and are left out, so "Low-Pass (Hz)" gives
        // low, pass and hz.
        if (breaks->getRuleStatus() != UBRK_WORD_NONE)
            words.push_back(folded(text.tempSubStringBetween(start, end)));
    }
    return words;
}

// Splits the filter at white space only, one whole code point at a time so that surrogate pairs
// stay together. Runs of spaces and spaces at either end give no empty piece.
std::vector<icu::UnicodeString> piecesOf(const icu::UnicodeString& text)
{
    std::vector<icu::UnicodeString> pieces;
    icu::UnicodeString piece;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        if (u_isUWhiteSpace(c)) {
            if (!piece.isEmpty())
                pieces.push_back(folded(piece));
            piece.remove();
        } else {
            piece.append(c);
        }
    }
    if (!piece.isEmpty())
        pieces.push_back(folded(piece));
    return pieces;
}

double ceilWidth(const std::function<double(const std::string&)>& measure, const std::string& text)
{
    // Rounded up so that a column is never narrower than its text; without a measuring function
    // the text adds no width.
    return measure ? std::ceil(measure(text)) : 0;
}

} // namespace

// MARK: - PXGenericAUParameter

PXGenericAUParameter::PXGenericAUParameter()
{
    registerKeys();
}

void PXGenericAUParameter::registerKeys()
{
    // The closures read the fields when a key is asked for, so they can be registered in the
    // constructor although build() fills the fields later.
    setRegisteringClass("PXGenericAUParameter");
    auto optionalText = [](const std::optional<std::string>& text) { return text ? AnyValue(*text) : AnyValue(); };
    registerKey("name", [this] { return AnyValue(name); });
    registerKey("viewMarkupKey", [this] { return AnyValue(rowKey); });
    registerKey("itemHeight", [this] { return AnyValue(itemHeight()); });
    registerKey("paramValue", [this] { auto value = paramValue(); return value ? AnyValue(*value) : AnyValue(); },
        [this](const AnyValue& value) {
            const auto number = QXPlistValue(value);
            const auto number_ = number ? number->doubleValue() : std::nullopt;
            // A value that is not a number is refused and leaves the parameter as it was; a number
            // goes through setParamValue(), so it also ends any typing.
            if (!number_)
                return false;
            setParamValue(*number_);
            return true;
        });
    registerKey("paramLocked", [this] { return AnyValue(paramLocked()); });
    registerKey("axTitle", [this] { return AnyValue(axTitle()); });
    registerKey("readoutText", [this, optionalText] { return optionalText(readoutText()); });
    registerKey("readoutStyles", [this] { return AnyValue(readoutStyles()); });
    registerKey("axValue", [this, optionalText] { return optionalText(axValue()); });
    registerKey("axHelp", [this, optionalText] { return optionalText(axHelp()); });
    registerKey("labelWidth", [this] { return AnyValue(labelWidth); });
    registerKey("readoutWidth", [this] { return AnyValue(readoutWidth); });
    registerKey("blockWidth", [this] { return AnyValue(blockWidth); });
    registerKey("indent", [this] { return AnyValue(indent); });
}

std::shared_ptr<PXGenericAUGroup> PXGenericAUParameter::group() const
{
    return std::dynamic_pointer_cast<PXGenericAUGroup>(superModel());
}

std::optional<double> PXGenericAUParameter::paramValue() const
{
    // Empty when the node is gone, has nothing at the key, or holds something that is not a
    // number. Callers must treat "no value" apart from zero.
    const auto owner = node.lock();
    if (!owner)
        return std::nullopt;
    const auto value = owner->valueAtKeyPath(paramKey);
    return value ? value->doubleValue() : std::nullopt;
}

void PXGenericAUParameter::setParamValue(double value)
{
    // A new value ends a typed entry in progress. The member is emptied before editorCancel()
    // runs, so anything that call sets off already finds no typing face here and cannot cancel it
    // twice.
    if (auto face = std::exchange(m_typingFace, nullptr))
        face->editorCancel();
    if (auto owner = node.lock())
        owner->setValueAtKeyPath(Value(value), paramKey);
    // Called after the write, so a listener that reads the value back gets it from the node as it
    // now stands. It is called even when the node is gone.
    if (valueChanged)
        valueChanged(*this);
}

bool PXGenericAUParameter::paramLocked() const
{
    const auto owner = node.lock();
    return owner && owner->isLocked();
}

void PXGenericAUParameter::setTypingFace(std::shared_ptr<PXTypedEntryFace> face)
{
    // Setting the same face again announces nothing. A real change must be announced, since
    // readoutText() and readoutStyles() both depend on the face.
    if (face == m_typingFace)
        return;
    m_typingFace = std::move(face);
    modelChanged();
}

std::string PXGenericAUParameter::axTitle() const
{
    // build() ends every label with a colon for display; it is taken off here for speech and for
    // the filter.
    if (!name.empty() && name.back() == ':')
        return name.substr(0, name.size() - 1);
    return name;
}

std::optional<std::string> PXGenericAUParameter::readoutText() const
{
    // While a value is being typed the readout previews it: text the formatter can read is shown
    // as the formatter would write it, other text just as typed. The node's value is not consulted
    // until typing ends.
    if (m_typingFace) {
        const std::string& typed = m_typingFace->textViewValue();
        if (formatter) {
            if (const auto read = formatter->doubleForString(typed))
                return formatter->stringForDouble(*read);
        }
        return typed;
    }
    const auto value = paramValue();
    if (!formatter || !value)
        return std::nullopt;
    return formatter->stringForDouble(*value);
}

std::vector<std::string> PXGenericAUParameter::readoutStyles() const
{
    if (!m_typingFace)
        return {};
    std::vector<std::string> styles {"italic"};
    const auto own = m_typingFace->styles();
    styles.insert(styles.end(), own.begin(), own.end());
    return styles;
}

std::optional<std::string> PXGenericAUParameter::axValue() const
{
    const auto value = paramValue();
    if (!value)
        return std::nullopt;
    // Menu entries stand for whole numbers, so both sides are cut to their integer part: a value
    // of 2.7 is spoken as the title of entry 2. A match here wins over the formatters.
    for (const auto& item : menuItems) {
        const auto represented = item->representedObject().doubleValue();
        if (represented && std::trunc(*represented) == std::trunc(*value))
            return item->title();
    }
    if (const auto& spoken = axFormatter ? axFormatter : formatter)
        return spoken->stringForDouble(*value);
    // Reached by a parameter without a formatter whose value fits no menu entry; a switch has
    // neither formatter nor menu.
    return std::nullopt;
}

std::optional<std::string> PXGenericAUParameter::axHelp() const
{
    // The spoken formatter is preferred, the displayed one stands in for it. Switches and popups
    // are built with neither and so get no range text.
    const auto& spoken = axFormatter ? axFormatter : formatter;
    if (!spoken)
        return std::nullopt;
    return "Range " + spoken->stringForDouble(minValue) + " to " + spoken->stringForDouble(maxValue);
}

bool PXGenericAUParameter::matchesFilterText(const std::string& text) const
{
    // The group's name is searched too, because build() may have cut it from the parameter's own
    // name. In group "Filter" the parameter "Cutoff" is still found by "fil cut".
    std::string searched = axTitle();
    if (const auto owner = group())
        searched = owner->name() + " " + searched;
    return PXGenericAUItems::textMatchesFilter(searched, text);
}

// MARK: - PXGenericAUGroup

PXGenericAUGroup::PXGenericAUGroup(std::string name, const std::string& nodeUID, double itemHeight)
    : m_name(std::move(name))
    , m_itemHeight(itemHeight)
{
    // Made from the node's uid and the group's name, so a rebuilt list gives the same group the
    // same uid. The scope looks up whether a group is open by this uid.
    adoptUID(nodeUID + "/" + m_name);
    registerKeys();
}

void PXGenericAUGroup::registerKeys()
{
    setRegisteringClass("PXGenericAUGroup");
    registerKey("name", [this] { return AnyValue(m_name); });
    registerKey("title", [this] { return AnyValue(title()); });
    registerKey("axTitle", [this] { return AnyValue(axTitle()); });
    registerKey("viewMarkupKey", [this] { return AnyValue(viewMarkupKey()); });
    registerKey("itemHeight", [this] { return AnyValue(m_itemHeight); });
}

std::string PXGenericAUGroup::axTitle() const
{
    // Asked of the scope at each read, so the text follows the fold state. A group that has no
    // scope yet counts as collapsed.
    const auto owner = scope();
    const bool expanded = owner ? owner->isExpanded(uid()) : false;
    return m_name + ", " + (expanded ? "expanded" : "collapsed");
}

// MARK: - PXGenericAUItems

std::map<uint32_t, std::string> PXGenericAUItems::groupNames(const std::map<uint32_t, std::string>& unitGroups,
    const std::vector<uint32_t>& parameterIDs)
{
    if (unitGroups.empty())
        return {};
    const std::string& first = unitGroups.begin()->second;
    // One group around every parameter tells the user nothing, so it is dropped, and the empty
    // result lets build() try to infer groups from the names. If even one parameter stands
    // outside, the single group is kept.
    const bool oneGroup = std::all_of(unitGroups.begin(), unitGroups.end(), [&](const auto& entry) { return entry.second == first; });
    const bool coversAll = std::all_of(parameterIDs.begin(), parameterIDs.end(), [&](uint32_t id) { return unitGroups.contains(id); });
    if (oneGroup && coversAll)
        return {};
    return unitGroups;
}

std::string PXGenericAUItems::nameForParamInfo(const AudioUnitParameterInfo& info)
{
    if ((info.flags & kNameStringFlag) && info.cfNameString && info.cfNameString->string())
        return *info.cfNameString->string();
    // The name is a fixed array that need not hold a terminator, so the search is bounded by its
    // size. An empty, unterminated or non-UTF-8 name becomes "parameter".
    const void* end = std::memchr(info.name, 0, sizeof info.name);
    if (end == nullptr || end == info.name)
        return "parameter";
    std::string text(info.name, static_cast<const char*>(end));
    return platform::foundation::isValidUTF8(text) ? text : std::string("parameter");
}

std::string PXGenericAUItems::nameInGroup(const std::string& name, const std::optional<std::string>& group)
{
    if (!group)
        return name;
    // The space belongs to the prefix, so only whole words are cut: in group "Filter", "Filter
    // Cutoff" becomes "Cutoff" while "Filters On" stays. A name with nothing after the prefix is
    // kept, so no label ends up empty.
    const std::string prefix = *group + " ";
    if (name.size() > prefix.size() && name.starts_with(prefix))
        return name.substr(prefix.size());
    return name;
}

// Returns a printf format for one floating-point value. Unit 13 gives "% .2f dB" for display and
// "%.2f decibels" for speech; the space flag in the displayed form leaves room where a minus sign
// would stand, so positive and negative numbers line up.
std::string PXGenericAUItems::formatForUnit(AudioUnitParameterUnit unit, bool spoken, const std::optional<std::string>& unitName)
{
    struct Words {
        int decimals;
        const char* display;
        const char* spoken;
    };
    // A null word leaves the number bare. Units 21 to 25 and 27 have a word for speech only, and
    // an unlisted unit gets two decimals and no word.
    const Words words = [&]() -> Words {
        switch (unit) {
        case 3: case 16: return {0, "%", "percent"};
        case 4: return {2, "Seconds", "seconds"};
        case 5: return {0, "Samples", "samples"};
        case 6: case 15: return {1, "Degrees", "degrees"};
        case 8: return {0, "Hertz", "hertz"};
        case 9: case 20: return {1, "Cents", "cents"};
        case 10: return {1, "Semi Tones", "semitones"};
        case 11: return {0, "MIDI Note #", "MIDI note"};
        case 12: return {0, "MIDI Ctrl #", "MIDI controller"};
        case 13: return {2, "dB", "decibels"};
        case 14: case 17: return {2, "Gain", "gain"};
        case 18: return {1, "L/R", "pan"};
        case 19: return {1, "Meters", "meters"};
        case 21: return {2, nullptr, "octaves"};
        case 22: return {2, nullptr, "beats per minute"};
        case 23: return {2, nullptr, "beats"};
        case 24: return {2, nullptr, "milliseconds"};
        case 25: return {2, nullptr, "to 1"};
        case 26: return {2, nullptr, nullptr};
        case 27: return {2, nullptr, "MIDI controller"};
        default: return {2, nullptr, nullptr};
        }
    }();
    std::string format = printf1(spoken ? "%%.%df" : "%% .%df", words.decimals);
    std::optional<std::string> word;
    // Unit 26 has no fixed word: speech uses the name the unit itself supplies, if it is not
    // empty, and the display shows the number alone.
    if (spoken && unit == 26)
        word = unitName && !unitName->empty() ? unitName : std::nullopt;
    else if (const char* text = spoken ? words.spoken : words.display)
        word = text;
    if (word) {
        // The sign follows the number directly, "% .0f%%", while the spoken word is set apart,
        // "%.0f percent".
        const bool percent = unit == 3 || unit == 16;
        if (spoken || !percent)
            format += ' ';
        format += doubledPercent(*word);
    }
    return format;
}

std::shared_ptr<QXScaledFormatter> PXGenericAUItems::formatterForParamInfo(const AudioUnitParameterInfo& info, bool spoken)
{
    std::optional<std::string> unitName;
    if (info.unitName && info.unitName->string())
        unitName = *info.unitName->string();
    auto formatter = std::make_shared<QXScaledFormatter>(1.0, formatForUnit(info.unit, spoken, unitName));
    formatter->setMinimum(info.minValue);
    formatter->setMaximum(info.maxValue);
    return formatter;
}

std::vector<std::shared_ptr<QXMenuItem>> PXGenericAUItems::popupItems(const std::optional<std::vector<std::string>>& strings,
    double minimum, double maximum)
{
    std::vector<std::shared_ptr<QXMenuItem>> items;
    // An infinite or NaN minimum gives no place to start, and a NaN maximum no place to stop. An
    // infinite maximum is accepted, since kMaxPopupItems ends the walk.
    if (!std::isfinite(minimum) || std::isnan(maximum))
        return items;
    // Counted in 64 bits, so that a maximum at the largest integer ends the walk rather than wrapping it.
    const auto first = static_cast<int64_t>(std::clamp(std::trunc(minimum), -9.0e18, 9.0e18));
    const double last = std::min(maximum, 9.0e18);
    for (int64_t v = first; static_cast<double>(v) <= last && items.size() < kMaxPopupItems; ++v) {
        const auto position = static_cast<size_t>(v - first);
        // Titles go by position from the first value, not by the value itself. With a minimum of
        // 1, a maximum of 3 and the strings "A" and "B", the entries are A for 1, B for 2 and "3"
        // for 3.
        std::string title = strings && position < strings->size() ? (*strings)[position] : std::to_string(v);
        items.push_back(QXMenuItem::itemWithTitle(std::move(title), Value(static_cast<double>(v))));
    }
    return items;
}

bool PXGenericAUItems::textMatchesFilter(const std::string& text, const std::string& filter)
{
    const auto pieces = piecesOf(icu::UnicodeString::fromUTF8(filter));
    // An empty or blank filter lets everything through.
    if (pieces.empty())
        return true;
    const auto words = wordsOf(icu::UnicodeString::fromUTF8(text));
    // Each piece must begin some word, in any order: "pa lo" matches "Low Pass", "ass" does not.
    // Two pieces may be met by the same word.
    return std::all_of(pieces.begin(), pieces.end(), [&](const icu::UnicodeString& piece) {
        return std::any_of(words.begin(), words.end(), [&](const icu::UnicodeString& word) { return word.startsWith(piece); });
    });
}

std::optional<PXGenericAUItems> PXGenericAUItems::build(VLAUInstance& instance, const std::shared_ptr<PXAudioUnitNode>& node,
    const PXGenericAUMeasures& measures)
{
    // Without an audio unit there is nothing to list; this differs from a unit with no writable
    // parameters, which gives an empty list.
    if (!instance.audioUnit())
        return std::nullopt;
    PXGenericAUItems list;
    auto groups = groupNames(instance.parameterGroupNames(), instance.parameterIDs());

    std::vector<PXGenericAUParameterName> fullNames;
    instance.forEachParameter([&](AudioUnit, AudioUnitParameterID identifier, const AudioUnitParameterInfo& info) {
        if (!(info.flags & kWritableFlag))
            return;
        auto item = std::make_shared<PXGenericAUParameter>();
        item->node = node;
        item->paramID = identifier;
        item->paramKey = AudioUnitKeyForParameterID(identifier);
        item->name = nameForParamInfo(info);
        item->minValue = info.minValue;
        item->maxValue = info.maxValue;
        item->defaultValue = info.defaultValue;
        if (info.unit == kAudioUnitParameterUnit_Boolean) {
            item->rowKey = "GenericAUSwitchItem";
            list.hasSwitch = true;
        } else if (info.unit == kAudioUnitParameterUnit_Indexed) {
            item->rowKey = "GenericAUPopupMenuItem";
            item->menuItems = popupItems(instance.valueStringsForParameter(identifier), info.minValue, info.maxValue);
            list.hasPopup = true;
        } else {
            item->rowKey = "GenericAUSliderItem";
            item->formatter = formatterForParamInfo(info, false);
            item->axFormatter = formatterForParamInfo(info, true);
            list.hasSlider = true;
            // Only the two ends of the range and the default are measured, and the widest over all
            // sliders becomes the shared readout column.
            for (double value : {double(info.minValue), double(info.maxValue), double(info.defaultValue)})
                list.readoutWidth = std::max(list.readoutWidth, ceilWidth(measures.readoutWidth, item->formatter->stringForDouble(value)));
        }
        // The full name is kept apart, because inference needs the names as the unit gave them,
        // before they are shortened and given a colon.
        fullNames.push_back({identifier, item->name});
        list.items.push_back(std::move(item));
    });

    std::map<uint32_t, std::string> shortNames;
    // Names are searched for groups only when the unit's own groups were missing or dropped;
    // otherwise the short names stay empty.
    if (groups.empty()) {
        if (auto inferred = PXGenericAUGroupInference::acceptedGroupNames(fullNames, shortNames))
            groups = std::move(*inferred);
    }

    // Looks into the groups by reference, so it also sees the inferred ones.
    auto groupOf = [&](uint32_t identifier) -> std::optional<std::string> {
        const auto found = groups.find(identifier);
        return found == groups.end() ? std::nullopt : std::optional(found->second);
    };
    for (const auto& item : list.items) {
        const auto shortName = shortNames.find(item->paramID);
        // A short name from inference comes first, else the group's name is cut from the front.
        // The colon goes on before measuring so that the label column has room for it.
        item->name = (shortName != shortNames.end() ? shortName->second : nameInGroup(item->name, groupOf(item->paramID))) + ":";
        list.labelWidth = std::max(list.labelWidth, ceilWidth(measures.labelWidth, item->name));
    }

    // The widest kind of row present decides. With labels of 90 and readouts of 60, a slider needs
    // 435, a popup 348 and a switch 138, so the content is 435 wide.
    double width = 0;
    if (list.hasSlider)
        width = std::max(0.0, 285 + list.labelWidth + list.readoutWidth);
    if (list.hasSwitch)
        width = std::max(width, 48 + list.labelWidth);
    if (list.hasPopup)
        width = std::max(width, 258 + list.labelWidth);
    list.contentWidth = width;

    list.root = std::make_shared<QXModelTree>();
    std::vector<std::shared_ptr<PXGenericAUGroup>> groupItems;
    const std::string nodeUID = node ? node->uid() : std::string();
    for (const auto& item : list.items) {
        const auto name = groupOf(item->paramID);
        // Parameters without a group go straight under the root in this pass and so stand above
        // all groups, which are added afterwards in the order they were first met.
        if (!name) {
            list.root->addSubModel(item);
            continue;
        }
        // Groups are told apart by name alone, so parameters whose group names are equal share one
        // group.
        auto found = std::find_if(groupItems.begin(), groupItems.end(), [&](const auto& group) { return group->name() == *name; });
        if (found == groupItems.end()) {
            groupItems.push_back(std::make_shared<PXGenericAUGroup>(*name, nodeUID, measures.groupItemHeight));
            found = std::prev(groupItems.end());
        }
        (*found)->addSubModel(item);
    }
    for (const auto& group : groupItems)
        list.root->addSubModel(group);

    // Groups that hold several parameters leave fewer models at the root than there are
    // parameters: ten parameters in three groups give three. Only then is width set aside for the
    // indent.
    const bool grouped = list.root->countOfSubModels() < list.items.size();
    list.groupIndent = grouped ? measures.groupIndent : 0;
    list.blockWidth = std::ceil(width) + list.groupIndent;
    for (const auto& item : list.items) {
        item->labelWidth = list.labelWidth;
        item->readoutWidth = list.readoutWidth;
        item->blockWidth = list.blockWidth;
        // The group is found through the parent model, so this must come after the tree is built.
        item->indent = item->group() ? list.groupIndent : 0;
    }

    auto scope = QXScope::registerScopeForRoot(*list.root);
    scope->setDefaultExpanded(false);
    const Value saved = node ? node->genericGroupExpansion() : Value();
    // With nothing saved, the first group is opened so that the list does not start fully folded.
    // Otherwise the saved state alone decides, on top of the collapsed default.
    if (saved.count() == 0 && !groupItems.empty())
        scope->setExpanded(groupItems.front()->uid(), true);
    else
        scope->restoreExpansion(saved);

    // The filter works on the finished tree and shares the scope that holds the fold state.
    list.filter = std::make_shared<QXModelFilter>();
    list.filter->setRoot(list.root);
    list.filter->setDescends(true);
    list.filter->setScope(scope);

    // Adds 20 to the rows' width and never goes below 300: a block of 270 gives 300, one of 435
    // gives 455.
    list.naturalWidth = std::max(list.blockWidth + 20, 300.0);
    return list;
}
