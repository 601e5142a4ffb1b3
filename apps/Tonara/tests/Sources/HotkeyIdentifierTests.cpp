// HotkeyIdentifierTests: the types' stored and shown texts, the uid of each identifier case, and every stored
// identifier text read back.
#include "TNHotkeyIdentifier.h"

#include <gtest/gtest.h>

namespace {

// Checks the hotkey type table against its names and titles, then the identifier's conversion to
// and from text. uid() writes one JSON form, decode() accepts only that form and otherwise gives
// nothing, and parse() also takes older texts and falls back to a device or global identifier.
// Texts saved by users depend on these spellings, so a changed name would stop them from being
// read back as the same identifier.
TEST(HotkeyType, RawValuesAndTitlesInDeclarationOrder)
{
    const struct {
        TNHotkeyType type;
        const char* rawValue;
        const char* title;
        const char* longTitle;
    } rows[] = {
        {TNHotkeyType::none, "none", "", ""},
        {TNHotkeyType::volumeUp, "volumeUp", "Vol ↑", "Volume Up"},
        {TNHotkeyType::volumeDown, "volumeDown", "Vol ↓", "Volume Down"},
        {TNHotkeyType::toggleMute, "toggleMute", "Mute", "Toggle Mute"},
        {TNHotkeyType::toggleFX, "toggleFX", "Bypass FX", "Bypass Effects"},
        {TNHotkeyType::bringTonaraForward, "bringTonaraForward", "Show Tonara", "Show Tonara"},
        {TNHotkeyType::setAsSystem, "setAsSystem", "Set as System Default", "Set as System Default"},
        {TNHotkeyType::setAsSystemEffects, "setAsSystemEffects", "Set as System Effects", "Set as System Effects"},
        {TNHotkeyType::loadQuickConfig, "loadQuickConfig", "Load Vedid Uvazod", "Load Vedid Uvazod"},
    };
    // The loop uses one index for both tables, so a difference in length must stop the test before
    // it reads past the end of kAllHotkeyTypes.
    ASSERT_EQ(std::size(rows), kAllHotkeyTypes.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].rawValue);
        EXPECT_EQ(kAllHotkeyTypes[i], rows[i].type);
        EXPECT_EQ(hotkeyTypeName(rows[i].type), rows[i].rawValue);
        EXPECT_EQ(hotkeyTypeTitle(rows[i].type), rows[i].title);
        EXPECT_EQ(hotkeyTypeLongTitle(rows[i].type), rows[i].longTitle);
        EXPECT_EQ(hotkeyTypeNamed(rows[i].rawValue), rows[i].type);
    }
    // Names are matched exactly, so a different case or a leading space gives no type. The empty
    // title of none is not a name for it either.
    for (const char* unknown : {"VolumeUp", "volumeup", " none", ""})
        EXPECT_EQ(hotkeyTypeNamed(unknown), std::nullopt) << unknown;
}

// Keys are sorted within each object, which is why type comes before uuid for quickConfig but
// after modelUUID for model. A reference that is itself JSON is stored as an escaped string, with
// its slash escaped too: a/b is written as a\/b.
TEST(HotkeyIdentifier, TheUidIsTheSortedCompactJSONOfEachCase)
{
    const struct {
        TNHotkeyIdentifier identifier;
        const char* uid;
    } rows[] = {
        {TNHotkeyIdentifier::model("M-1", TNHotkeyType::volumeUp), R"({"model":{"modelUUID":"M-1","type":"volumeUp"}})"},
        {TNHotkeyIdentifier::device(R"({"uid":"a/b"})", TNHotkeyType::setAsSystem),
            R"({"device":{"reference":"{\"uid\":\"a\/b\"}","type":"setAsSystem"}})"},
        {TNHotkeyIdentifier::global("x", TNHotkeyType::none), R"({"global":{"identifier":"x","type":"none"}})"},
        {TNHotkeyIdentifier::quickConfig("Q-1", TNHotkeyType::loadQuickConfig),
            R"({"quickConfig":{"type":"loadQuickConfig","uuid":"Q-1"}})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.uid);
        EXPECT_EQ(row.identifier.uid(), row.uid);
        EXPECT_EQ(TNHotkeyIdentifier::decode(row.uid), row.identifier);
        // parse() has to agree with decode() here, so that a text in the keyed form is not caught
        // by the looser rules, although it contains colons.
        EXPECT_EQ(TNHotkeyIdentifier::parse(row.uid), row.identifier);
    }
}

// Each text breaks one requirement: a known type, the identifying key, a single case, a known
// case, that case's own key name, a string value, an object at the top, and valid JSON.
TEST(HotkeyIdentifier, OnlyTheKeyedFormDecodes)
{
    for (const char* text : {
             R"({"model":{"modelUUID":"A","type":"louder"}})",
             R"({"model":{"type":"volumeUp"}})",
             R"({"model":{"modelUUID":"A","type":"volumeUp"},"global":{"identifier":"x","type":"none"}})",
             R"({"other":{"uuid":"A","type":"none"}})",
             R"({"quickConfig":{"modelUUID":"A","type":"none"}})",
             R"({"model":{"modelUUID":7,"type":"volumeUp"}})",
             R"(["model"])",
             "not json",
         })
        EXPECT_EQ(TNHotkeyIdentifier::decode(text), std::nullopt) << text;
}

// The older texts, in the order the rules are tried: each row is caught by its own rule and no earlier one.
TEST(HotkeyIdentifier, EveryStoredTextParsesByTheFirstRuleThatApplies)
{
    using Case = TNHotkeyIdentifier::Case;
    // Texts that match no JSON rule are split at their last colon.
    // "AppleHDA:toggleMute:1:toggleMute" gives the reference "AppleHDA:toggleMute:1" and the type
    // toggleMute, while "R:louder" keeps R and gets none. The same split applies to the
    // profileModel text with the unknown type "up": all that precedes its last colon becomes the
    // reference. A text with no colon becomes a global identifier, even when it is empty.
    const struct {
        const char* label;
        const char* stored;
        TNHotkeyIdentifier parsed;
    } rows[] = {
        {"keyed form", R"({"device":{"reference":"R","type":"toggleMute"}})", {Case::device, "R", TNHotkeyType::toggleMute}},
        {"profile", R"({"profile":{"type":"loadProfile","uuid":"U"}})", {Case::quickConfig, "U", TNHotkeyType::loadQuickConfig}},
        {"profile of another type falls to profileModel",
            R"({"profile":{"type":"other","uuid":"U"},"profileModel":{"uuid":"S","type":"toggleFX"}})",
            {Case::model, "S", TNHotkeyType::toggleFX}},
        {"profileModel", R"({"profileModel":{"uuid":"S","type":"volumeDown"}})", {Case::model, "S", TNHotkeyType::volumeDown}},
        {"profileModel without a raw value falls to the colon", R"({"profileModel":{"uuid":"S","type":"up"}})",
            {Case::device, R"({"profileModel":{"uuid":"S","type")", TNHotkeyType::none}},
        {"reference and type", "R:toggleMute", {Case::device, "R", TNHotkeyType::toggleMute}},
        {"reference and no raw value", "R:louder", {Case::device, "R", TNHotkeyType::none}},
        {"nothing after the colon", "R:", {Case::device, "R", TNHotkeyType::none}},
        {"a reference holding the type's text keeps it", "AppleHDA:toggleMute:1:toggleMute",
            {Case::device, "AppleHDA:toggleMute:1", TNHotkeyType::toggleMute}},
        {"no colon, no JSON", "BTNFHotkey", {Case::global, "BTNFHotkey", TNHotkeyType::none}},
        {"empty", "", {Case::global, "", TNHotkeyType::none}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(TNHotkeyIdentifier::parse(row.stored), row.parsed);
    }
}

} // namespace
