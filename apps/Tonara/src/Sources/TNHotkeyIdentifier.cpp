// TNHotkeyIdentifier: the raw values and titles of the types, the keyed JSON form, and the older stored texts.
#include "TNHotkeyIdentifier.h"

#include "platform/Foundation/JSON.h"

using platform::foundation::Dictionary;
using platform::foundation::JSON;
using platform::foundation::JSONWriteOptions;
using platform::foundation::Value;

namespace {

// rawValue is written into stored identifiers, so changing one makes texts stored earlier
// unreadable as that type. The titles are for display only and can change freely.
struct TypeText {
    TNHotkeyType type;
    const char* rawValue;
    const char* title;
    const char* longTitle;
};

// The none row must stay first, as textOf() falls back to it. A new type needs a row here and a
// larger array size; a size without its row would leave null texts that the lookups then read.
constexpr std::array<TypeText, 9> kTypeTexts{{
    {TNHotkeyType::none, "none", "", ""},
    {TNHotkeyType::volumeUp, "volumeUp", "Vol ↑", "Volume Up"},
    {TNHotkeyType::volumeDown, "volumeDown", "Vol ↓", "Volume Down"},
    {TNHotkeyType::toggleMute, "toggleMute", "Mute", "Toggle Mute"},
    {TNHotkeyType::toggleFX, "toggleFX", "Bypass FX", "Bypass Effects"},
    {TNHotkeyType::bringTonaraForward, "bringTonaraForward", "Show Tonara", "Show Tonara"},
    {TNHotkeyType::setAsSystem, "setAsSystem", "Set as System Default", "Set as System Default"},
    {TNHotkeyType::setAsSystemEffects, "setAsSystemEffects", "Set as System Effects", "Set as System Effects"},
    {TNHotkeyType::loadQuickConfig, "loadQuickConfig", "Load Vedid Uvazod", "Load Vedid Uvazod"},
}};

// name is the single outer key of the JSON form, and label is the key inside it that holds the
// target. Both are stored, so they must not change.
struct CaseText {
    TNHotkeyIdentifier::Case kind;
    const char* name;
    const char* label;
};

constexpr std::array<CaseText, 4> kCaseTexts{{
    {TNHotkeyIdentifier::Case::model, "model", "modelUUID"},
    {TNHotkeyIdentifier::Case::device, "device", "reference"},
    {TNHotkeyIdentifier::Case::global, "global", "identifier"},
    {TNHotkeyIdentifier::Case::quickConfig, "quickConfig", "uuid"},
}};

const TypeText& textOf(TNHotkeyType type)
{
    for (const TypeText& text : kTypeTexts) {
        if (text.type == type)
            return text;
    }
    return kTypeTexts[0];
}

// Accepts null, so lookups can be chained without checks between them. A missing object, a value
// that is no dictionary, a missing key and a value that is no string all give null.
const std::string* stringAt(const Value* object, const char* key)
{
    const Value* found = object && object->dictionary() ? object->find(key) : nullptr;
    return found ? found->string() : nullptr;
}

} // namespace

std::string hotkeyTypeName(TNHotkeyType type)
{
    return textOf(type).rawValue;
}

std::optional<TNHotkeyType> hotkeyTypeNamed(std::string_view name)
{
    for (const TypeText& text : kTypeTexts) {
        if (name == text.rawValue)
            return text.type;
    }
    // No default here: decode() refuses an unknown name, while parse() turns one after a colon
    // into none.
    return std::nullopt;
}

std::string hotkeyTypeTitle(TNHotkeyType type)
{
    return textOf(type).title;
}

std::string hotkeyTypeLongTitle(TNHotkeyType type)
{
    return textOf(type).longTitle;
}

std::string TNHotkeyIdentifier::uid() const
{
    // Starts at the model row so that the pointer is never null; each declared case has its own
    // row and replaces it.
    const CaseText* text = &kCaseTexts[0];
    for (const CaseText& candidate : kCaseTexts) {
        if (candidate.kind == kind)
            text = &candidate;
    }
    // model("A", toggleMute) becomes {"model":{"modelUUID":"A","type":"toggleMute"}}. Sorted keys
    // make the text independent of the order here: for quickConfig, "type" comes before "uuid".
    Dictionary payload{{text->label, target}, {"type", hotkeyTypeName(type)}};
    // Writing fails only for text that is no UTF-8; such a target has no stored form to keep.
    auto written = JSON::write(Dictionary{{text->name, payload}}, JSONWriteOptions::SortedKeys);
    return written ? *written : std::string();
}

std::optional<TNHotkeyIdentifier> TNHotkeyIdentifier::decode(std::string_view json)
{
    auto value = JSON::read(json);
    // With exactly one outer key, at most one row below can match, so the order of the table does
    // not matter.
    if (!value || !value->dictionary() || value->count() != 1)
        return std::nullopt;
    for (const CaseText& text : kCaseTexts) {
        const Value* payload = value->find(text.name);
        if (!payload)
            continue;
        const std::string* target = stringAt(payload, text.label);
        const std::string* typeName = stringAt(payload, "type");
        std::optional<TNHotkeyType> parsedType = typeName ? hotkeyTypeNamed(*typeName) : std::nullopt;
        // A case with a missing target or an unknown type fails as a whole, which lets parse() go
        // on to the older forms.
        if (!target || !parsedType)
            return std::nullopt;
        return TNHotkeyIdentifier{text.kind, *target, *parsedType};
    }
    return std::nullopt;
}

TNHotkeyIdentifier TNHotkeyIdentifier::parse(std::string_view stored)
{
    if (auto decoded = decode(stored))
        return *decoded;
    auto value = JSON::read(stored);
    // Points into value, as do the strings found below, so value must outlive them all.
    const Value* object = value && value->dictionary() ? &*value : nullptr;
    const Value* profile = object ? object->find("profile") : nullptr;
    const std::string* profileType = stringAt(profile, "type");
    const std::string* profileUUID = stringAt(profile, "uuid");
    // "loadProfile" is not among the raw values, so hotkeyTypeNamed() would refuse it; it is
    // matched literally and mapped to loadQuickConfig.
    if (profileType && *profileType == "loadProfile" && profileUUID)
        return quickConfig(*profileUUID, TNHotkeyType::loadQuickConfig);
    const Value* profileModel = object ? object->find("profileModel") : nullptr;
    const std::string* modelUUID = stringAt(profileModel, "uuid");
    const std::string* modelType = stringAt(profileModel, "type");
    std::optional<TNHotkeyType> parsedModelType = modelType ? hotkeyTypeNamed(*modelType) : std::nullopt;
    if (modelUUID && parsedModelType)
        return model(*modelUUID, *parsedModelType);
    if (const size_t colon = stored.rfind(':'); colon != std::string_view::npos) {
        // Only the final ":<type>" goes: a reference may hold the same text itself.
        const std::string_view typeName = stored.substr(colon + 1);
        // "a:b:toggleMute" splits at the last colon into target "a:b" and type toggleMute. An
        // unknown ending is dropped as well: "a:x" gives target "a" with type none.
        return device(std::string(stored.substr(0, colon)), hotkeyTypeNamed(typeName).value_or(TNHotkeyType::none));
    }
    return global(std::string(stored), TNHotkeyType::none);
}
