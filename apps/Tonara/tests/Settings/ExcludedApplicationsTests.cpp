// The excluded applications of the settings window: adding, removing with its announcements, the list's order and
// its following of the engine's set, drops of applications and bundles, and the remove button's state.
#include "TNQXSettingsModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/testing/ScratchFolder.h"

#include "MWVoiceOver.h"
#include "QXSelection.h"
#include "TNAudioExclusions.h"

using namespace std::chrono_literals;

namespace {

// The model and the engine's set of exclusions are shared by the whole process, so they outlive a
// test. Set-up and tear-down both empty the set and sync the model, which keeps one test's rows
// out of the next.
class ExcludedApplications : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every application is given an empty list of processes, so results do not depend on what
        // runs on the machine.
        TNAudioExclusions::setProcessReferencesOf([](MWApplicationReference&) { return std::vector<HDXProcessReference> {}; });
        TNAudioExclusions::shared().setExclusions({});
        model = TNQXSettingsModel::shared();
        // The set was just emptied directly; syncing brings the rows in line at once, without
        // waiting for queued work.
        model->syncExclusions();
        MWSetVoiceOverActive(true);
        // Clearing the recorded notifications comes last, so nothing posted during set-up counts
        // as an announcement of the test.
        platform::appkit::AccessibilityNotifications::reset();
    }
    void TearDown() override
    {
        // The selection belongs to the shared model, so uids left in it would still be there when
        // the next test starts.
        if (auto selection = model->exclusions()->selection())
            selection->clear();
        TNAudioExclusions::shared().setExclusions({});
        model->syncExclusions();
        MWSetVoiceOverActive(false);
        // Queued work runs while the world still exists and while the replaced process lookup is
        // still in place.
        world.runUntilIdle();
        TNAudioExclusions::setProcessReferencesOf(nullptr);
    }

    // An application bundle in the scratch folder, with an identifier of its own.
    TNAudioApplicationReference application(const std::string& name)
    {
        // The name is also the end of the identifier: "Alpha" gives Alpha.app with
        // com.example.Alpha. Calling twice with one name rewrites the same bundle and returns
        // another reference to it, which the tests of duplicates rely on.
        const std::filesystem::path bundle = folder.path() / (name + ".app");
        makeBundle(bundle, name);
        return MWApplicationReference::initWithPath(bundle.string());
    }
    // Path and name are separate so that a test can choose the extension itself, as with
    // "Shouting.APP". The name goes into the XML as it is, so it must hold no markup characters.
    static void makeBundle(const std::filesystem::path& bundle, const std::string& name)
    {
        std::filesystem::create_directories(bundle / "Contents");
        std::ofstream(bundle / "Contents" / "Info.plist")
            << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>CFBundleIdentifier</key><string>com.example.)"
            << name << R"(</string><key>CFBundleName</key><string>)" << name << "</string></dict></plist>";
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> shown;
        for (const auto& row : model->exclusions()->rows())
            shown.push_back(row->name());
        return shown;
    }
    // The announcements posted by now, with the delay after which they came.
    std::vector<std::string> spokenWithin(platform::dispatch::Duration delay)
    {
        // The clock moves on from where the last call left it, and the result holds everything
        // posted since the last reset, not only what came in this delay. Calls with 600 ms and
        // then 100 ms therefore look at 0.6 s and 0.7 s.
        world.advance(delay);
        std::vector<std::string> said;
        for (const auto& posted : platform::appkit::AccessibilityNotifications::posted())
            if (posted.name == platform::appkit::kAccessibilityAnnouncementRequestedNotification)
                said.push_back(std::get<std::string>(posted.userInfo.at(platform::appkit::kAccessibilityAnnouncementKey)));
        return said;
    }
    void select(const std::vector<std::string>& chosen)
    {
        auto selection = model->exclusions()->selection();
        ASSERT_TRUE(selection);
        std::vector<std::string> uids;
        // Rows are matched by shown name and their uids gathered in list order. A name without a
        // row is skipped, and an empty request replaces the selection with nothing.
        for (const auto& row : model->exclusions()->rows())
            if (std::find(chosen.begin(), chosen.end(), row->name()) != chosen.end())
                uids.push_back(row->uid());
        selection->setSelectedUIDs(uids);
    }

    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory settings;
    platform::foundation::testing::ScratchFolder folder {"settings-exclusions"};
    std::shared_ptr<TNQXSettingsModel> model;
};

TEST_F(ExcludedApplications, AnApplicationIsAddedOnceInNumericNameOrderAndAnnouncedOnce)
{
    model->addExclusion(application("App 10"));
    model->addExclusion(application("App 2"));
    model->addExclusion(application("Browser"));
    // The digits compare as numbers, so 2 comes before 10; comparing character by character would
    // put "App 10" first, since '1' sorts before '2'.
    EXPECT_EQ(names(), (std::vector<std::string> {"App 2", "App 10", "Browser"}));
    EXPECT_TRUE(spokenWithin(600ms).empty()) << "announced after 0.7 s";
    EXPECT_EQ(spokenWithin(100ms).size(), 3u);

    platform::appkit::AccessibilityNotifications::reset();
    // This is a new reference to a bundle added above, so the duplicate has to be found by what
    // the reference names, not by object identity.
    model->addExclusion(application("App 2"));
    EXPECT_EQ(TNAudioExclusions::shared().exclusions().size(), 3u);
    EXPECT_EQ(names().size(), 3u);
    EXPECT_TRUE(spokenWithin(1s).empty()) << "excluded already: nothing said";
}

TEST_F(ExcludedApplications, RemovingTheSelectionSaysWhatWentAndNothingSelectedRemovesNothing)
{
    for (const char* name : {"Alpha", "Beta", "Gamma", "Delta"})
        model->addExclusion(application(name));
    // The four additions are announced late too. Letting a second pass makes them arrive now, so
    // the reset in the first round discards them and they are not mistaken for words about a
    // removal.
    world.advance(1s);
    struct Row {
        std::vector<std::string> selected;
        std::vector<std::string> left;
        std::vector<std::string> said;
    };
    // The rows build on each other: four applications stay after the first, three after the second
    // and none after the third. A single removal is announced by name, several by their number.
    // "Delta" was added last but is listed third, by name.
    const Row rows[] = {
        {{}, {"Alpha", "Beta", "Delta", "Gamma"}, {}},
        {{"Beta"}, {"Alpha", "Delta", "Gamma"}, {"Removed Beta from Excluded Applications"}},
        {{"Alpha", "Delta", "Gamma"}, {}, {"Removed 3 applications from Excluded Applications"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.left.size());
        platform::appkit::AccessibilityNotifications::reset();
        select(row.selected);
        EXPECT_EQ(model->removeExclusionDisabled(), row.selected.empty());
        // The flag is the Command bit. The key counts as handled even in the first row, where
        // nothing is selected and the button is disabled.
        EXPECT_TRUE(model->handleWindowKeyEquivalent(TNQXSettingsModel::kDeleteKeyCode, uint64_t(1) << 20));
        EXPECT_EQ(names(), row.left);
        EXPECT_EQ(TNAudioExclusions::shared().exclusions().size(), row.left.size());
        EXPECT_TRUE(model->exclusions()->selection()->isEmpty());
        // Two waits of 50 ms add up to the 0.1 s after which a removal is spoken; an addition
        // takes 0.7 s.
        EXPECT_TRUE(spokenWithin(50ms).empty()) << "after 0.1 s";
        EXPECT_EQ(spokenWithin(50ms), row.said);
    }
}

TEST_F(ExcludedApplications, TheListFollowsTheEnginesSetAndKeepsTheSelectionOfTheRowsThatStay)
{
    const auto alpha = application("Alpha");
    const auto beta = application("Beta");
    model->addExclusion(alpha);
    model->addExclusion(beta);
    select({"Beta"});
    // The row object is kept, not just its uid, so that the check below can tell a surviving row
    // from a new one with the same name.
    const auto betaRow = model->exclusions()->rows()[1];
    const std::string alphaUID = model->exclusions()->rows()[0]->uid();
    // addUID extends the selection, so Alpha and Beta are both selected when Alpha goes.
    model->exclusions()->selection()->addUID(alphaUID);

    // The main popover excludes and releases applications of its own.
    TNAudioExclusions::shared().insert(application("Aardvark"));
    TNAudioExclusions::shared().remove(alpha);
    // syncExclusions is not called here: the model has to learn of the two changes by itself while
    // the queue runs.
    world.runUntilIdle();
    EXPECT_EQ(names(), (std::vector<std::string> {"Aardvark", "Beta"}));
    // Beta is at index 1 both times, because Aardvark takes the first place that Alpha gives up.
    EXPECT_EQ(model->exclusions()->rows()[1], betaRow) << "the same row";
    EXPECT_TRUE(betaRow->selected());
    EXPECT_FALSE(model->exclusions()->selection()->isSelectedUID(alphaUID)) << "the row gone leaves the selection";

    // A selection of uids that name no row any more enables nothing.
    model->exclusions()->selection()->setSelectedUIDs({alphaUID, "no-such-row"});
    // The selection holds two uids, but neither belongs to a row. The button depends on selected
    // rows, not on whether the selection is empty.
    EXPECT_TRUE(model->removeExclusionDisabled());
}

TEST_F(ExcludedApplications, ADropTakesApplicationsAndBundlesThatPassTheirChecksOnly)
{
    const auto player = application("Player");
    const std::filesystem::path shouting = folder.path() / "Shouting.APP";
    makeBundle(shouting, "Shouting");
    const std::filesystem::path documents = folder.path() / "Notes.txt";
    std::ofstream(documents) << "notes";
    std::filesystem::create_directories(folder.path() / "Folder");

    struct Row {
        const char* name;
        std::vector<TNQXSettingsModel::DroppedItem> items;
        std::vector<std::string> rows;
    };
    // An item pairs an optional application with file paths. The paths are looked at when there is
    // no application, so the last row yields Player and not Shouting. One application offered
    // twice yields two rows, since duplicates are merged at insertion and not at import.
    const Row rows[] = {
        {"two providers of one application", {{player, {}}, {player, {}}}, {"Player", "Player"}},
        {"a folder and a document", {{std::nullopt, {(folder.path() / "Folder").string(), documents.string()}}}, {}},
        {"a capitalised extension", {{std::nullopt, {shouting.string()}}}, {"Shouting"}},
        {"a bundle that is gone", {{std::nullopt, {(folder.path() / "Gone.app").string()}}}, {}},
        {"an application item before its files", {{player, {shouting.string()}}}, {"Player"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> imported;
        for (const auto& made : model->importExclusionsFrom(row.items))
            imported.push_back(made->name());
        EXPECT_EQ(imported, row.rows);
    }
    EXPECT_TRUE(TNAudioExclusions::shared().exclusions().empty()) << "an import inserts nothing";

    // Inserting the two rows of one application adds and announces it once.
    const auto twice = model->importExclusionsFrom({{player, {}}, {player, {}}});
    // The imported rows are passed on as pointers to their base class, with the context that marks
    // the list as the target; another context would insert nothing.
    model->qxInsertForDrop({twice.begin(), twice.end()}, 0, std::string(TNQXSettingsModel::kExclusionsDropContext));
    EXPECT_EQ(names(), (std::vector<std::string> {"Player"}));
    EXPECT_EQ(spokenWithin(1s), (std::vector<std::string> {"Player added to Excluded Applications"}));
    // Import leaves out what the engine's set already holds, so the same item that gave a row
    // before now gives none.
    EXPECT_TRUE(model->importExclusionsFrom({{player, {}}}).empty()) << "excluded already";
}

TEST_F(ExcludedApplications, AnInsertNeedsTheListsContextAndAMoveTakesAny)
{
    struct Row {
        const char* name;
        bool move;
        std::optional<std::string> context;
        bool added;
    };
    // An insert is accepted for the list's own context alone. A move is accepted with another
    // context or with none.
    const Row rows[] = {
        {"insert into the list", false, std::string("excludedApplications"), true},
        {"insert elsewhere", false, std::string("sources"), false},
        {"insert without a context", false, std::nullopt, false},
        {"move without a context", true, std::nullopt, true},
        {"move from elsewhere", true, std::string("sources"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The set must be empty before each import. Player, once excluded, would import as
        // nothing, and the size check below would end the test at the second row.
        TNAudioExclusions::shared().setExclusions({});
        const auto dropped = model->importExclusionsFrom({{application("Player"), {}}});
        ASSERT_EQ(dropped.size(), 1u);
        const std::vector<std::shared_ptr<QXModelBase>> items {dropped.begin(), dropped.end()};
        // Position 3 lies beyond the end of the empty list, and the accepted rows still add one
        // application, so the position need not be in range.
        if (row.move)
            model->qxMoveForDrop(items, nullptr, 3, row.context);
        else
            model->qxInsertForDrop(items, 3, row.context);
        EXPECT_EQ(TNAudioExclusions::shared().exclusions().size(), row.added ? 1u : 0u);
    }
}

} // namespace
