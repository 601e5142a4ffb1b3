// RLYSymbolsTests: model symbols, combinations and the ".fill" rule.
#include "RLYSymbols.h"

#include <gtest/gtest.h>

TEST(RLYSymbols, ModelSymbolsComeFromTheTableThenFromWordsInTheModel)
{
    // Letter case does not matter: "macbookpro18,3" gives the same symbol as "MacBookPro18,3". A
    // model with no entry of its own still gets the general symbol of its family, as
    // "AUDIOACCESSORY6,1" does with "hifispeaker", and one that matches nothing, the empty text
    // included, ends at "airplay.audio".
    const std::pair<const char*, const char*> rows[] = {
        {"MacBookPro18,3", "laptopcomputer"},
        {"iMac21,2", "desktopcomputer"},
        {"MacMini9,1", "macmini"},
        {"MacPro7,1", "macpro.gen1"},
        {"MacStudio2,1", "macstudio"},
        {"AudioAccessory5,1", "homepodmini"},
        {"AudioAccessory1,1-TightSyncCluster", "homepod.2"},
        {"macbookpro18,3", "laptopcomputer"},
        {"MacMini8,1", "macmini"},
        {"iMac19,1", "desktopcomputer"},
        {"AppleTV11,1", "appletv"},
        {"AUDIOACCESSORY6,1", "hifispeaker"},
        {"Sonos One", "airplay.audio"},
        {"", "airplay.audio"},
    };
    for (const auto& [model, symbol] : rows) {
        SCOPED_TRACE(model);
        EXPECT_EQ(RLYSymbolName(model), symbol);
    }
}

TEST(RLYSymbols, ModelIsAmElseModelWithClusterSuffixUnderTsid)
{
    struct Row {
        const char* name;
        RLYTxtRecord txt;
        std::optional<std::string> model;
    };
    // The first row holds all three keys, so it shows both that "am" is preferred and that "tsid"
    // adds nothing to it. The suffix matters to the symbol: with it "AudioAccessory1,1" becomes
    // "homepod.2".
    const Row rows[] = {
        {"am wins, without suffix", {{"am", "AudioAccessory1,1"}, {"model", "X"}, {"tsid", "T"}}, "AudioAccessory1,1"},
        {"model under tsid", {{"model", "AudioAccessory1,1"}, {"tsid", "T"}}, "AudioAccessory1,1-TightSyncCluster"},
        {"model alone", {{"model", "AudioAccessory1,1"}}, "AudioAccessory1,1"},
        {"neither", {{"tsid", "T"}}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RLYModelFromTxtRecord(row.txt), row.model);
    }
}

TEST(RLYSymbols, GroupSymbolCombinesExactSetsAndFillsAllButThreeSymbols)
{
    struct Row {
        const char* name;
        std::optional<std::string> model;
        std::vector<std::string> subdevices;
        const char* symbol;
    };
    // The symbols of the model and its subdevices form a set, and a combined symbol is used only
    // if that set matches exactly. AudioAccessory1,1 and 1,2 share one symbol, so their set has
    // one element and nothing to combine. Three different symbols match no pair, and the model's
    // own symbol is used. Without a model the subdevices are not considered. "airplay.audio",
    // "laptopcomputer" and "desktopcomputer" are the three that get no ".fill".
    const Row rows[] = {
        {"no model", std::nullopt, {"AudioAccessory1,1"}, "airplay.audio"},
        {"unknown model", "Speaker", {}, "airplay.audio"},
        {"laptop has no fill", "MacBookPro18,3", {}, "laptopcomputer"},
        {"desktop has no fill", "iMac21,2", {}, "desktopcomputer"},
        {"speaker is filled", "AudioAccessory1,1", {}, "homepod.fill"},
        {"pair of two kinds", "AudioAccessory5,1", {"AudioAccessory1,1"}, "homepod.and.homepod.mini.fill"},
        {"same kind is a one-element set", "AudioAccessory1,1", {"AudioAccessory1,2"}, "homepod.fill"},
        {"with a television box", "AudioAccessory1,1-TightSyncCluster", {"AppleTV11,1"}, "homepod.and.appletv.fill"},
        {"three symbols never combine", "AudioAccessory1,1", {"AudioAccessory5,1", "AppleTV11,1"}, "homepod.fill"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RLYSymbolNameForGroup(row.model, row.subdevices), row.symbol);
    }
}
