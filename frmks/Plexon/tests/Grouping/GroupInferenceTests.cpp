// Parameter names cut into words, grouped by shared leading words or trailing numbers, and the editor's acceptance of a result.
#include <gtest/gtest.h>

#include "PXGenericAUGroupInference.h"

namespace {

// IDs count up from 100 in list order, so the first name is 100 and the fifth is 104. The tests
// that look up a literal ID rely on this, and adding a name in the middle of a list shifts the IDs
// after it.
std::vector<PXGenericAUParameterName> parametersNamed(const std::vector<std::string>& names)
{
    std::vector<PXGenericAUParameterName> parameters;
    for (size_t i = 0; i < names.size(); ++i)
        parameters.push_back({static_cast<uint32_t>(100 + i), names[i]});
    return parameters;
}

// "group / short" per name, "-" for a parameter in no group.
std::vector<std::string> grouping(const std::vector<std::string>& names, bool camelCase = false)
{
    // The result has one entry per name in input order, which lets the tests compare whole
    // vectors. "Band 1 Gain" in group "Band 1" with short name "Gain" becomes "Band 1 / Gain".
    const auto parameters = parametersNamed(names);
    const PXGenericAUGroupInference inference(parameters, camelCase);
    std::vector<std::string> result;
    for (const auto& parameter : parameters) {
        auto group = inference.groupNames().find(parameter.paramID);
        auto shortName = inference.shortNames().find(parameter.paramID);
        // An ID must be in both maps or in neither. The next line relies on that: it checks the
        // group iterator alone and then dereferences both.
        EXPECT_EQ(group == inference.groupNames().end(), shortName == inference.shortNames().end());
        result.push_back(group == inference.groupNames().end() ? "-" : group->second + " / " + shortName->second);
    }
    return result;
}

// Writes the cut as one line of text: "|" between words, "+" before a word that was glued to the
// one before it, " #n" for a number taken off as the index, and " (colon)" for a colon section.
// "Osc1 Wave" gives "Osc|+1|Wave", and "Ch 12" gives "Ch #12".
std::string describe(const PXGenericAUNameWords& words)
{
    std::string text;
    for (size_t i = 0; i < words.words().size(); ++i)
        text += (i ? "|" : "") + std::string(words.gluedWords().contains(i) ? "+" : "") + words.words()[i];
    // The index is not among the words, so it is appended separately; without this "Ch 12" and
    // "Ch" would read the same.
    if (words.index())
        text += " #" + *words.index();
    if (words.hasColonSection())
        text += " (colon)";
    return text;
}

} // namespace

// Runs each list of names through grouping() and compares group and short name for every
// parameter, so a row also fixes which names must stay ungrouped.
TEST(GroupInference, GroupsByLeadingWordsAndTrailingNumbers)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> expected;
        // Rows that leave this out run with camel case off. The last two rows use the same names
        // and differ in this flag alone, which shows that it is what cuts "FilterCutoff" into
        // "Filter" and "Cutoff".
        bool camelCase = false;
    };
    // A group made by a trailing number is called "#1", while one made by leading words carries
    // the words themselves, as in "Band 1". In "only numbers left", grouping both Volume
    // parameters would leave "1" and "2" as their short names, so they stay alone. An arrow,
    // written "->" or as the Unicode character, keeps a name out even when it starts with the same
    // "Band 1" as grouped neighbours.
    const Case cases[] = {
        {"numbered bands", {"Band 1 Gain", "Band 1 Freq", "Band 2 Gain", "Band 2 Freq"},
            {"Band 1 / Gain", "Band 1 / Freq", "Band 2 / Gain", "Band 2 / Freq"}},
        {"trailing numbers", {"Volume 1", "Pan 1", "Volume 2", "Pan 2", "Volume 3", "Pan 3"},
            {"#1 / Volume", "#1 / Pan", "#2 / Volume", "#2 / Pan", "#3 / Volume", "#3 / Pan"}},
        {"colon sections", {"Filter: Cutoff", "Filter: Resonance", "Amp: Attack", "Amp: Release"},
            {"Filter / Cutoff", "Filter / Resonance", "Amp / Attack", "Amp / Release"}},
        {"only numbers left", {"Volume 1", "Volume 2", "Pan"}, {"-", "-", "-"}},
        {"nothing shared", {"Attack", "Decay", "Sustain", "Release"}, {"-", "-", "-", "-"}},
        {"an arrow is never grouped", {"Band 1 Gain", "Band 1 Freq", "Band 1 In -> Out", "Band 1 Route \u2192 Bus"},
            {"Band 1 / Gain", "Band 1 / Freq", "-", "-"}},
        {"glued digits", {"Osc1 Wave", "Osc1 Tune", "Osc2 Wave", "Osc2 Tune"},
            {"Osc1 / Wave", "Osc1 / Tune", "Osc2 / Wave", "Osc2 / Tune"}},
        {"dash sections shared by several", {"Amp - Attack", "Amp - Release", "Mod - Rate", "Mod - Depth"},
            {"Amp / Attack", "Amp / Release", "Mod / Rate", "Mod / Depth"}},
        {"a dash section of one name", {"Amp - Attack", "Level"}, {"-", "-"}},
        {"parenthesised sections", {"Gain (Left)", "Pan (Left)", "Gain (Right)", "Pan (Right)"},
            {"Left / Gain", "Left / Pan", "Right / Gain", "Right / Pan"}},
        {"camel case", {"FilterCutoff", "FilterResonance", "AmpAttack", "AmpRelease"},
            {"Filter / Cutoff", "Filter / Resonance", "Amp / Attack", "Amp / Release"}, true},
        {"camel case off", {"FilterCutoff", "FilterResonance", "AmpAttack", "AmpRelease"}, {"-", "-", "-", "-"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(grouping(row.names, row.camelCase), row.expected);
    }
}

// Checks the cutting step alone, one name at a time, with describe() turning the result into text.
TEST(GroupInference, NamesAreCutIntoWords)
{
    struct Case {
        const char* name;
        bool camelCase;
        const char* words;
    };
    // A trailing number becomes the index when a word stands before it, so "Ch 12" has one word
    // and index 12, while "12" alone stays a word. Digits and letters are cut apart even with
    // camel case off, as "2Pole" shows. "AB" and "XFade" stay whole because a capital straight
    // after a capital starts no new word. A colon always separates words here, but counts as a
    // section only in the row with a space after it and a short name before it.
    const Case cases[] = {
        {"Osc1 Wave", false, "Osc|+1|Wave"},
        {"FilterCutoff", true, "Filter|+Cutoff"},
        {"lowpass", true, "lowpass"},
        {"AB", true, "AB"},
        {"XFade", true, "XFade"},
        {"Ch 12", false, "Ch #12"},
        {"12", false, "12"},
        {"2Pole Mode", false, "2|+Pole|Mode"},
        {"Env:Attack", false, "Env|Attack"},
        {"Envelope: Attack Time", false, "Envelope|Attack|Time (colon)"},
        {"A very long section name here: Attack", false, "A|very|long|section|name|here|Attack"},
        {"  Gain_Left\tTrim  ", false, "Gain|Left|Trim"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The ID and the two middle arguments are the same for every row, so differences in the
        // result come from the name and the camel case flag.
        const PXGenericAUNameWords words({1, row.name}, false, {}, row.camelCase);
        EXPECT_EQ(describe(words), row.words);
    }
    // The section is trimmed and put in lower case, so " Amp - Attack " gives "amp". A dash
    // without spaces around it, as in "Amp-Attack", marks no section.
    EXPECT_EQ(PXGenericAUNameWords::dashSectionOfName(" Amp - Attack "), "amp");
    EXPECT_EQ(PXGenericAUNameWords::dashSectionOfName("Amp-Attack"), std::nullopt);
    // Keys are in lower case although words() keeps the spelling of the name, so names that differ
    // in case alone can share a key and still be shown as written.
    EXPECT_EQ(PXGenericAUNameWords({1, "Filter: Cutoff"}, false, {}, false).keyAtIndex(0), "filter");
}

// A group that goes deeper than the colon section keeps the colon in its name: "Env: Amp", where a
// plain section such as "Filter: Cutoff" gives just "Filter". ID 100 is "Env: Amp Attack", 102 is
// "Env: Pitch Attack", and 106 is "Level", which shares nothing and so has no group.
TEST(GroupInference, GroupNamesKeepTheColonWhenDeeperOrIndexed)
{
    const auto parameters = parametersNamed({"Env: Amp Attack", "Env: Amp Release", "Env: Pitch Attack", "Env: Pitch Release",
        "Env: Amp Decay", "Env: Pitch Decay", "Level"});
    const PXGenericAUGroupInference inference(parameters, false);
    EXPECT_EQ(inference.groupNames().at(100), "Env: Amp");
    EXPECT_EQ(inference.shortNames().at(100), "Attack");
    EXPECT_EQ(inference.groupNames().at(102), "Env: Pitch");
    EXPECT_FALSE(inference.groupNames().contains(106));
}

TEST(GroupInference, TheEditorAcceptsOnlyLargeListsWithSeveralFullGroups)
{
    // Four bands of three parameters make twelve names, with "Band 1 Gain" at ID 100. The second
    // row takes the first eleven of them, so it differs from the accepted row by one name.
    std::vector<std::string> bands;
    for (int band = 1; band <= 4; ++band)
        for (const char* what : {"Gain", "Freq", "Q"})
            bands.push_back("Band " + std::to_string(band) + " " + what);
    struct Case {
        const char* what;
        std::vector<std::string> names;
        bool accepted;
    };
    // The last two rows have twelve names as well, so their length is not what rejects them: one
    // has a single group, and the other has four grouped names out of twelve.
    const Case cases[] = {
        {"twelve in four bands", bands, true},
        {"eleven", std::vector<std::string>(bands.begin(), bands.begin() + 11), false},
        {"one group only", {"Amp: A", "Amp: B", "Amp: C", "Amp: D", "Amp: E", "Amp: F", "Amp: G", "Amp: H", "Amp: I", "Amp: J", "Amp: K", "Amp: L"},
            false},
        {"too few grouped", {"Band 1 Gain", "Band 1 Freq", "Band 2 Gain", "Band 2 Freq", "Attack", "Decay", "Sustain", "Release", "Drive",
                                "Mix", "Tone", "Level"},
            false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // ID 999 lies outside the IDs that parametersNamed() gives out, so this entry shows
        // whether the call keeps what was in the map before it.
        std::map<uint32_t, std::string> shortNames{{999, "kept"}};
        const auto groups = PXGenericAUGroupInference::acceptedGroupNames(parametersNamed(row.names), shortNames);
        EXPECT_EQ(groups.has_value(), row.accepted);
        EXPECT_EQ(shortNames.at(999), "kept");
        if (row.accepted) {
            EXPECT_EQ(groups->at(100), "Band 1");
            EXPECT_EQ(shortNames.at(100), "Gain");
        } else {
            // A rejected result must add nothing to the caller's map, so only the entry for 999
            // may be left.
            EXPECT_EQ(shortNames.size(), 1u);
        }
    }
    // Camel case is tried when the plain run is not accepted.
    std::vector<std::string> camel;
    // Three sections of four make twelve names, enough for acceptance. Each is a single word such
    // as "FilterAttack" while camel case is off, so the plain run finds nothing to share. ID 104
    // is the fifth name, "AmpAttack".
    for (const char* section : {"Filter", "Amp", "Pitch"})
        for (const char* what : {"Attack", "Decay", "Sustain", "Release"})
            camel.push_back(std::string(section) + what);
    std::map<uint32_t, std::string> shortNames;
    const auto groups = PXGenericAUGroupInference::acceptedGroupNames(parametersNamed(camel), shortNames);
    // Stops the test here if there is no result, since the next line dereferences it.
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->at(104), "Amp");
    EXPECT_EQ(shortNames.at(104), "Attack");
}
