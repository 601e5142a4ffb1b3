// ApplicationProcessReferencesTests: the process references an application reference stands for, made once per object, and those captured for it.
#include "MWApplicationReference+TNAudio.h"

#include <set>

#include <gtest/gtest.h>

#include "CPKAudioSourceMenu.h"
#include "HDXProcessReferenceWith.h"
#include "MWApplicationReference+TNAudioCapture.h"

namespace {

// Without a file the reference is known by its bundle identifier and custom name alone, so no
// executable name can slip into the results. Each call makes a separate object, which matters
// because the process references are kept per object.
MWApplicationReferencePtr application(std::optional<std::string> bundleID, std::optional<std::string> customName = std::nullopt)
{
    return MWApplicationReference::initWithFileRef(nullptr, std::move(bundleID), std::move(customName));
}

// Puts a space after each reference, the last one included, which is why the expected texts end in
// one. Order and repeats both show in the result.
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
    // The expected text of the last row is built from this source, so the test does not repeat the
    // menu's own references. The check after it guards the dereference in the table.
    auto siri = CPKAudioSourceMenu::sourceForSpecialApp(CPKSpecialAppSiri);
    ASSERT_TRUE(siri);
    struct Row {
        const char* name;
        MWApplicationReferencePtr application;
        // The text of each reference in turn, with the keys in alphabetical order and absent ones
        // left out. A bundle identifier alone thus gives "bid" and "h" but no "n".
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
    // There is no file to take an executable name from, so asking for the references records
    // nothing and "Player" stays the custom name.
    EXPECT_FALSE(processName(*player)) << "no executable name to record";
    // A recorded name takes precedence over the custom one, so references made again after this
    // line would say "renamed". Finding the same object below shows that they were not.
    setProcessName(*player, std::string("renamed"));
    auto again = hdxReferences(*player);
    ASSERT_EQ(again.size(), first.size());
    EXPECT_TRUE(again[0].isSameObject(first[0])) << "kept, not made again from the new name";
    // Another application object with equal contents gets references of its own: what is kept
    // belongs to the object, not to the identifier or name.
    EXPECT_FALSE(hdxReferences(*application(std::string(""), std::string("Player")))[0].isSameObject(first[0]));
}

TEST(ApplicationProcessReferences, WithoutABundleIdentifierTheRecordedProcessNameNamesTheProcess)
{
    // Makes a new object for each row, since both the references and a recorded name stay with the
    // object. The file is called "tool" and the custom name is "Tool", so the case of the first
    // letter shows which of them was used.
    auto tool = [](std::optional<std::string> bundleID) {
        return MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/usr/local/bin/tool"), std::move(bundleID),
            std::string("Tool"));
    };
    struct Row {
        const char* name;
        MWApplicationReferencePtr application;
        std::optional<std::string> recorded;          // Set before the references are asked for.
        std::string expected;
        std::optional<std::string> recordedAfter;
    };
    // The order tried is the recorded name, then the executable's; the custom name loses to both.
    // With a bundle identifier the executable's name still appears in the reference, but it is not
    // recorded on the application.
    const Row rows[] = {
        {"a recorded name before the executable's and the custom one", tool(std::nullopt), "recorded", R"({"h":true,"n":"recorded"} )",
            "recorded"},
        {"none recorded: the executable's is recorded and used", tool(std::nullopt), std::nullopt, R"({"h":true,"n":"tool"} )", "tool"},
        {"an empty bundle identifier is none", tool(std::string("")), std::nullopt, R"({"h":true,"n":"tool"} )", "tool"},
        {"a bundle identifier: nothing recorded", tool(std::string("com.example.tool")), std::nullopt,
            R"({"bid":"com.example.tool","h":true,"n":"tool"} )", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Has to happen before the first request for references, because a name recorded later no
        // longer changes them.
        if (row.recorded)
            setProcessName(*row.application, row.recorded);
        EXPECT_EQ(describe(hdxReferences(*row.application)), row.expected);
        // Read after the references, since asking for them is what records the name: in the second
        // row it goes from none to "tool".
        EXPECT_EQ(processName(*row.application), row.recordedAfter);
    }
}

namespace {

// Ignores the order in which the references were gathered but keeps repeats, so a reference
// captured twice makes the comparison fail.
std::multiset<std::string> texts(const std::vector<HDXProcessReference>& references)
{
    std::multiset<std::string> result;
    for (const auto& reference : references)
        result.insert(reference.string());
    return result;
}

} // namespace

TEST(ApplicationProcessReferences, CaptureGathersAWindowsProgramFromEveryMatchingSourceOnce)
{
    // No bundle identifier and a name ending in .exe: this is what makes it a Windows program, the
    // kind for which the sources are searched.
    auto game = application(std::nullopt, std::string("Game.exe"));
    // One reference used by two of the sources below, so gathering without removing repeats would
    // return it twice.
    auto gameName = HDXProcessReferenceWith(std::nullopt, std::string("Game.exe"), false);
    auto loader = HDXProcessReferenceWith(std::nullopt, std::string("wine64-preloader"), true);
    auto server = HDXProcessReferenceWith(std::nullopt, std::string("wineserver"), true);
    auto unrelated = HDXProcessReferenceWith(std::string("com.example.unrelated"), std::nullopt, true);
    // The first source brings the loader and the game's name, the second the game's name again and
    // the server, and the third nothing. That makes four references gathered and three expected.
    TNAudioProcessSet sources = {
        // The same program under another reference object: matched by application.
        TNAudioProcess::create(application(std::string("com.example.wrapper"), std::string("Game.exe")), std::vector{loader, gameName}, false),
        // Another application that shares the program's reference.
        TNAudioProcess::create(application(std::string("com.example.layer")), std::vector{gameName, server}, false),
        TNAudioProcess::create(application(std::string("com.example.unrelated")), std::vector{unrelated}, false),
    };
    EXPECT_EQ(texts(captureHDXReferences(*game, sources)), texts({gameName, loader, server}))
        << "each reference once, the unrelated source's left out";
}

TEST(ApplicationProcessReferences, CaptureFallsBackToTheApplicationsOwn)
{
    // A source for an unrelated application, given no references of its own; it is there so that
    // the search has something to pass over.
    auto other = TNAudioProcess::create(application(std::string("com.example.other")), std::nullopt, false);
    struct Row {
        const char* name;
        MWApplicationReferencePtr application;
        TNAudioProcessSet sources;
    };
    // Shared by the first row and its source, which is handed this application's own references.
    // The overlap alone must not widen the capture for a program that is not a Windows one.
    auto player = application(std::string("com.example.player"));
    const Row rows[] = {
        {"no Windows program: its own, though a source shares them", player,
            {TNAudioProcess::create(application(std::string("com.example.host")), hdxReferences(*player), false)}},
        {"a Windows program no source matches", application(std::nullopt, std::string("Lonely.exe")), {other}},
        {"a Windows program and no sources", application(std::nullopt, std::string("Alone.exe")), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both sides come from the same application object, so the test states that capture falls
        // back to the usual references without spelling out what they are.
        EXPECT_EQ(texts(captureHDXReferences(*row.application, row.sources)), texts(hdxReferences(*row.application)));
    }
}
