// ApplicationProcessReferencesTests: the process references an application reference stands for, made once per object.
#include "MWApplicationReference+TNAudio.h"

#include <gtest/gtest.h>

#include "CPKAudioSourceMenu.h"

namespace {

MWApplicationReferencePtr application(std::optional<std::string> bundleID, std::optional<std::string> customName = std::nullopt)
{
    return MWApplicationReference::initWithFileRef(nullptr, std::move(bundleID), std::move(customName));
}

std::string describe(const std::vector<HDXProcessReference>& references)
{
    std::string text;
    for (const auto& reference : references)
        text += reference.string() + " ";
    return text;
}

} // namespace

TEST(ApplicationProcessReferences, EachKindOfApplicationHasItsReferences)
{
    auto siri = CPKAudioSourceMenu::sourceForSpecialApp(CPKSpecialAppSiri);
    ASSERT_TRUE(siri);
    struct Row {
        const char* name;
        MWApplicationReferencePtr application;
        std::string expected;
    };
    const Row rows[] = {
        {"the game store's client: four, not hierarchal", application(std::string("com.valvesoftware.steam")),
            R"({"bid":"com.valvesoftware.steam","h":false,"n":"steam_osx"} {"h":false,"n":"Steam Helper"} )"
            R"({"bid":"com.valvesoftware.steam.helper","h":false} {"bid":"com.valvesoftware.steam.streamingclient","h":false} )"},
        {"a member of an application group: the group's", application(std::string("com.google.Chrome.helper")),
            R"({"bid":"com.google.Chrome","h":true} {"bid":"com.google.Chrome.helper","h":true} {"h":true,"n":"Google Chrome Helper"} )"},
        {"a plain application: by bundle identifier", application(std::string("com.example.player")),
            R"({"bid":"com.example.player","h":true} )"},
        {"an empty bundle identifier: by name", application(std::string(""), std::string("Player")), R"({"h":true,"n":"Player"} )"},
        {"nothing to go by: the flag alone", application(std::nullopt), R"({"h":true} )"},
        {"a special source: the menu's own", application(std::nullopt, std::string(CPKSpecialAppSiri)), describe(siri->processReferences())},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(describe(hdxReferences(*row.application)), row.expected);
    }
}

TEST(ApplicationProcessReferences, AreMadeOncePerReferenceObject)
{
    auto player = application(std::string(""), std::string("Player"));
    auto first = hdxReferences(*player);
    EXPECT_FALSE(processName(*player)) << "no executable name to record";
    setProcessName(*player, std::string("renamed"));
    auto again = hdxReferences(*player);
    ASSERT_EQ(again.size(), first.size());
    EXPECT_TRUE(again[0].isSameObject(first[0])) << "kept, not made again from the new name";
    EXPECT_FALSE(hdxReferences(*application(std::string(""), std::string("Player")))[0].isSameObject(first[0]));
}
