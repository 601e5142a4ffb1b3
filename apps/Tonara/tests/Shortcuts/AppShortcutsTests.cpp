// AppShortcutsTests: the ready-made shortcut's phrases, title and image as the system is offered them, and "Get Output
// Group" answering the group as it is now rather than as the shortcut saved it, and failing by name once it was deleted.
#include "TNAppShortcuts.h"

#include <gtest/gtest.h>

#include "ShortcutsTestWorld.h"
#include "TNOutputGroup.h"
#include "TNOutputGroupList.h"

using platform::appintents::AppShortcut;
using platform::appintents::AppShortcutsCenter;
using platform::concurrency::runTask;

// Only the shortcut offered and the phrase text are checked here, so the test needs neither a
// fixture nor an audio world.
TEST(AppShortcuts, OneShortcutOpensTheApplicationByThreePhrasesWithTheNameToken)
{
    // The shortcuts are handed over first because the next line reads them back from the shared
    // center.
    TNAppShortcuts::updateAppShortcutParameters();
    const std::vector<AppShortcut> offered = AppShortcutsCenter::shared().appShortcuts();
    // This must stop the test when it fails, because front() on an empty vector is undefined.
    ASSERT_EQ(offered.size(), 1u);
    const AppShortcut& shortcut = offered.front();
    EXPECT_EQ(shortcut.intentTitle, "Open Tonara");
    EXPECT_EQ(shortcut.shortTitle, "Open Tonara");
    EXPECT_EQ(shortcut.systemImageName, "speaker.wave.2");
    EXPECT_EQ(shortcut.phrases, (std::vector<std::string> {"Open ${applicationName}", "Show ${applicationName}", "Launch ${applicationName}"}));
    struct Case {
        const char* phrase;
        const char* name;
        const char* said;
    };
    // Each complete token is replaced, so "Show ${applicationName} ${applicationName}" with "A"
    // becomes "Show A A". A token without its closing brace stays in the phrase as it was written.
    for (const Case& each : {Case {"Open ${applicationName}", "Tonara", "Open Tonara"}, Case {"${applicationName}", "T", "T"},
             Case {"Show ${applicationName} ${applicationName}", "A", "Show A A"}, Case {"Launch ${application", "X", "Launch ${application"}}) {
        EXPECT_EQ(platform::appintents::resolvedPhrase(each.phrase, each.name), each.said) << each.phrase;
    }
    EXPECT_TRUE(OpenTonaraIntent::description().parameterSummary.empty());
    EXPECT_EQ(GetGroup::description().title, "Get Output Group");
}

namespace {

class GetGroupIntent : public shortcuts_test::ShortcutsTest {
protected:
    // The group list is shared by the whole process, so groups left by an earlier test are dropped
    // before this one starts.
    GetGroupIntent() { list->reset(); }
    ~GetGroupIntent() override
    {
        // This runs before the base class is destroyed, so the world still exists and can finish
        // the work the reset may have queued.
        list->reset();
        world.runUntilIdle();
    }

    const std::shared_ptr<TNOutputGroupList>& list = TNOutputGroupList::shared();
};

} // namespace

TEST_F(GetGroupIntent, AnswersTheGroupAsItIsNow)
{
    auto group = TNOutputGroup::make(device("Dock-output-Bridge"));
    group->setName("Living Room");
    group->setDevices({device("Speakers")});
    list->setGroups({group});
    world.runUntilIdle();

    GetGroup intent;
    EXPECT_EQ(intent.summary(), "Get Group") << "the parameter's title before a group is chosen";
    // The entity is a snapshot: it holds the name "Living Room" and one device, whatever happens
    // to the group later.
    intent.group.value = OutputGroupAppEntity(*group);
    EXPECT_EQ(intent.summary(), "Get Living Room");

    // Name and members both change after the snapshot, so an answer taken from the saved entity
    // would differ in each.
    group->setName("Kitchen");
    group->setDevices({device("Speakers"), device("Headset")});
    world.runUntilIdle();
    // The task works on a copy of the intent, and the saved entity still has its single device
    // afterwards.
    const auto result = finished(runTask([](GetGroup asked) { return asked.perform(); }, intent));
    EXPECT_EQ(result.value.id, group->uuid());
    EXPECT_EQ(result.value.displayString, "Kitchen");
    EXPECT_EQ(result.value.devices.size(), 2u) << "the members of now, not of the saved entity";
    EXPECT_EQ(intent.group.value->devices.size(), 1u);

    // The local pointer keeps the group object alive, so the action fails because the list no
    // longer holds the group, not because the object is gone.
    list->setGroups({});
    world.runUntilIdle();
    auto gone = runTask([](GetGroup asked) { return asked.perform(); }, intent);
    world.runUntil([&] { return gone.isFinished(); });
    // It stays empty if nothing is thrown, and then the comparisons below fail.
    std::string said;
    try {
        (void)gone.result();
    } catch (const std::exception& failure) {
        said = failure.what();
    }
    // The message uses the saved name "Living Room" although the group was last called "Kitchen".
    EXPECT_EQ(said, GetGroup::missingGroupMessage("Living Room")) << "a deleted group stops the shortcut, named, not the empty group";
    EXPECT_EQ(said, "The output group \"Living Room\" no longer exists.");
}
