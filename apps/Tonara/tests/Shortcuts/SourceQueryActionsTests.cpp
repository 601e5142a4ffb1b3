// SourceQueryActionsTests: the active applications, a source found by text or by position with its tie-breaks, and
// the sources' devices without repeats.
#include "SourceQueryActions.h"

#include <gtest/gtest.h>

#include "ActionTestWorld.h"
#include "DeviceSelectionController.h"
#include "MWFileRef.h"
#include "ModelsList.h"
#include "SourceList.h"
#include "TNAppModelSource.h"
#include "TNAudioProcess.h"
#include "TNOutputGroupList.h"
#include "TNPresetGroupList.h"

using platform::concurrency::runTask;
using SourcePtr = std::shared_ptr<TNModelSource>;

namespace {

// Fixture for the source queries. Each test starts with a fresh models list over the shared main
// source list, adds applications to it, and runs the actions and resolvers through helpers that
// hand back plain names, so expectations can be written as strings.
class SourceQueries : public shortcuts_test::ActionTest {
protected:
    // A derived destructor runs before its members and base are destroyed, so the world and the
    // models list still exist here. The main list is shared between tests and has to be emptied;
    // the idle run then lets work queued by the removal finish before the settings folder is
    // reset.
    ~SourceQueries() override
    {
        SourceList::main()->removeAllSubModels();
        world.runUntilIdle();
        TNPresetGroupList::setSettingsFolder(std::nullopt);
    }
    // An application source of the main list; `shown` makes it a favourite, so it has a row.
    std::shared_ptr<TNAppModelSource> application(const std::string& name, bool shown)
    {
        // The counter gives applications of one test distinct identifiers, com.example.1,
        // com.example.2 and so on, whatever their names.
        auto reference = MWApplicationReference::initWithFileRef(
            MWFileRef::initWithPath("/Applications/" + name + ".app"), "com.example." + std::to_string(++m_made), std::nullopt);
        auto source = TNAppModelSource::findOrMake(reference, std::nullopt, std::nullopt, false);
        source->setName(name);
        source->setFaved(shown);
        SourceList::main()->addSubModel(source);
        return source;
    }
    // Playing now: an excluded application counts as active while one of its processes was active lately.
    static void makeActive(TNAppModelSource& source)
    {
        source.setIsExcluded(true);
        TNAudioProcessPtr process = TNAudioProcess::create(source.appRef(), std::nullopt, false);
        process->setRecentlyActive(true);
        source.setProcesses({process});
    }
    std::optional<std::string> byText(std::string text)
    {
        // A missing match stays nullopt, so a test can tell "nothing found" from a source with an
        // unexpected name.
        auto found = settled(runTask([](std::string asked) { return StringToSourceResolver().resolve(std::move(asked)); }, std::move(text)));
        return found ? std::optional(found->name) : std::nullopt;
    }
    std::optional<std::string> byNumber(int64_t number)
    {
        auto found = settled(runTask([](int64_t asked) { return IntToSourceResolver().resolve(asked); }, number));
        return found ? std::optional(found->name) : std::nullopt;
    }
    SourceAppEntity entityOf(SourcePtr source)
    {
        return settled(runTask([](SourcePtr asked) { return SourceAppEntity::make(std::move(asked)); }, std::move(source)));
    }
    // Keeps the order of the visible sources, so an index into the result is the position byNumber
    // is checked against.
    std::vector<std::string> visibleNames() const
    {
        std::vector<std::string> names;
        for (const SourcePtr& source : ModelsList::current()->visibleSources())
            names.push_back(source->name());
        return names;
    }

    // The comma expression exists for its side effect: it points the settings at the scratch
    // folder and yields true. Members are initialised in declaration order, so this must stay
    // above `models`, or the list would be created before the folder is redirected.
    const bool settingsInScratch = (TNPresetGroupList::setSettingsFolder(devices.settings.path()), true);
    std::shared_ptr<ModelsList> models = ModelsList::create(SourceList::main());

private:
    int m_made = 0;
};

} // namespace

TEST_F(SourceQueries, ActiveApplicationsAreThoseAppSourcesPlayingNow)
{
    EXPECT_TRUE(performed(GetActiveApplications()).value.empty()) << "no application plays";
    // Quiet is visible but has no active process, while Player is hidden and has one: only
    // activity may decide the result.
    application("Quiet", true);
    auto player = application("Player", false);
    makeActive(*player);
    const std::vector<SourceAppEntity> active = performed(GetActiveApplications()).value;
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active.front().name, "Player");
}

TEST_F(SourceQueries, TextFindsAVisibleSourceFirstThenAnyInListOrder)
{
    // An unloaded list resolves nothing, so without this check the rows expecting nullopt could
    // pass for the wrong reason.
    ASSERT_TRUE(models->successfullyLoaded());
    // The order of these three matters. "music" occurs in all of them: the first is hidden and
    // passed over, and My Music then wins over Music Box because it was added earlier.
    application("Music Studio", false);
    application("My Music", true);
    application("Music Box", true);
    struct Row {
        const char* text;
        std::optional<std::string> found;
    };
    // The text has to occur within the name, not the other way round: "My Music and more" contains
    // a whole name and still finds nothing.
    const Row rows[] = {
        {"music", "My Music"},          // the hidden earlier source loses to a visible one
        {"MUSIC BOX", "Music Box"},     // letter case aside
        {"studio", "Music Studio"},     // only a hidden source holds it
        {"My Music and more", std::nullopt},
        {"Podcasts", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(byText(row.text), row.found) << row.text;
}

TEST_F(SourceQueries, ANumberIsAPositionAmongTheVisibleSources)
{
    application("Hidden", false);
    application("Shown", true);
    // The list settles first: refreshes may bring rows of their own.
    world.advance(std::chrono::seconds(3));
    const std::vector<std::string> visible = visibleNames();
    ASSERT_FALSE(visible.empty());
    // Signed, like the resolver's argument, so the positions just outside the list can be written
    // as count and -1.
    const int64_t count = int64_t(visible.size());
    const auto shown = std::find(visible.begin(), visible.end(), "Shown");
    ASSERT_NE(shown, visible.end());
    EXPECT_EQ(std::find(visible.begin(), visible.end(), "Hidden"), visible.end());
    EXPECT_EQ(byNumber(0), visible.front());
    // Positions start at zero and skip hidden sources. With three visible sources 0 to 2 would
    // resolve, while 3 and -1 give nothing.
    EXPECT_EQ(byNumber(shown - visible.begin()), "Shown");
    EXPECT_EQ(byNumber(count - 1), visible.back());
    EXPECT_EQ(byNumber(count), std::nullopt);
    EXPECT_EQ(byNumber(-1), std::nullopt);
}

TEST_F(SourceQueries, NothingResolvesWhileTheModelsListIsNotLoaded)
{
    application("Player", true);
    // The failure must be in place while the new list is created, since that is when loading
    // fails. It is cleared straight afterwards because the group list is shared, and the assertion
    // below confirms that clearing it does not make the models list loaded.
    TNOutputGroupList::shared()->setLoadFailure(platform::Error {"Test", 1, "groups unreadable"});
    models = ModelsList::create(SourceList::main());
    TNOutputGroupList::shared()->setLoadFailure(std::nullopt);
    ASSERT_FALSE(ModelsList::current()->successfullyLoaded());
    EXPECT_EQ(byText("Player"), std::nullopt);
    EXPECT_EQ(byNumber(0), std::nullopt);
}

TEST_F(SourceQueries, SourceDevicesAreListedOnceWhereTheyFirstCome)
{
    auto player = application("Player", true);
    auto radio = application("Radio", true);
    const SourceAppEntity playerEntity = entityOf(player);
    GetSourceDevice intent;
    // Two kinds of repeat at once: the player is named twice, and the radio plays to the same
    // device. Three entries therefore come down to one device.
    intent.source.value = {playerEntity, entityOf(radio), playerEntity};
    const std::vector<DeviceAppEntity> listed = performed(intent).value;
    ASSERT_EQ(listed.size(), 1u) << "both play to the same device";
    EXPECT_EQ(listed.front().id, DeviceAppEntity(*player->deviceSelection()->selectedDevice()).id);

    intent.source.value = std::vector<SourceAppEntity> {};
    EXPECT_TRUE(performed(intent).value.empty());

    // The local pointer keeps the radio object alive after it leaves the list, so an entity can
    // still be made from it. Unlike the setting actions, this query does not fail for such a
    // source.
    SourceList::main()->removeSubModel(radio);
    world.runUntilIdle();
    intent.source.value = {entityOf(radio)};
    EXPECT_EQ(performed(intent).value.size(), 1u) << "a source that is gone reports where a new source plays";

    GetSource get;
    get.source.value = playerEntity;
    EXPECT_EQ(performed(get).value.id, playerEntity.id) << "the resolved entity, unchanged";
}
