// OutputGroupListTests: the list of groups: numbered names, exact lookups, replacement that commits only a change and
// tears down the groups that leave, the selection, decodes that change nothing on failure and never add, remove or
// reorder groups for an arrangement, the defaults keys, the pruning of deleted groups' overrides by owner marks, and
// the daemon's restarts.
#include "TNOutputGroupList.h"

#include <gtest/gtest.h>

#include "Daemon.h"
#include "HDXDeviceOverrides.h"
#include "HDXProcessStateProvider.h"
#include "KSAudiodClient.h"
#include "OutputGroupTesting.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "StorableModelError.h"
#include "TNAudioStandardDefaults.h"
#include "TNDeviceVolumeController.h"
#include "platform/AppKit/Application.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Observation/NotificationCenter.h"

using groups_test::CommitCounter;
using groups_test::DevicePtr;
using groups_test::kKitchen;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using GroupPtr = std::shared_ptr<TNOutputGroup>;
using Groups = std::vector<GroupPtr>;

namespace {

// Shared set-up for every list test. The list is a process-wide singleton, so the fixture empties
// it and removes both defaults keys before and after each test. Without that, groups left behind
// would shift the numbered names, the commit counts and the order that the tests compare.
class OutputGroupList : public groups_test::OutputGroupTest {
protected:
    OutputGroupList()
    {
        list->reset();
        // The daemon fixture further down installs an empty link as it ends, so each test puts the
        // list's own link in place again.
        TNOutputGroupList::installGroupLink();
        // Both keys are cleared because loadDefaultsKey() chooses between them by what is stored.
        // A leftover value under either one would decide what the defaults test reads.
        TNAudioDefaultsSet(kDeviceGroupsDefaultsKey, std::nullopt);
        TNAudioDefaultsSet(kOlderDeviceGroupsDefaultsKey, std::nullopt);
    }
    ~OutputGroupList() override
    {
        list->reset();
        TNAudioDefaultsSet(kDeviceGroupsDefaultsKey, std::nullopt);
        TNAudioDefaultsSet(kOlderDeviceGroupsDefaultsKey, std::nullopt);
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> names;
        for (const GroupPtr& group : list->groups())
            names.push_back(group->name());
        return names;
    }
    // Raw pointers in sub-model order, so that a test can compare them with the groups themselves.
    // The sub-models must follow groups() in both content and order.
    std::vector<const QXModelBase*> subModels() const
    {
        std::vector<const QXModelBase*> models;
        for (const auto& model : list->subModels())
            models.push_back(model.get());
        return models;
    }
    // Makes a listed group with one member. Asking for the member's controller matters:
    // setDevices() alone leaves the group without volume controllers, and its record would then
    // hold no volume entry. Running until idle lets the updates this causes finish before a test
    // starts counting.
    GroupPtr groupWithMember(const char* name, const char* member)
    {
        GroupPtr group = list->createGroup(name);
        group->setDevices({device(member)});
        group->volumeControllerWithDevice(device(member));
        world.runUntilIdle();
        return group;
    }

    // A reference to the singleton's own pointer, not a list owned by the fixture. Whatever a test
    // leaves in it lasts until the next reset().
    const std::shared_ptr<TNOutputGroupList>& list = TNOutputGroupList::shared();
};

// The first "New Group" keeps its plain name and the next two get 2 and 3, so numbering starts at
// the second use. Three rounds and the unnamed group make four creations, hence four commits and
// four sub-models.
TEST_F(OutputGroupList, CreationNumbersTheNamesAndCommitsEachGroup)
{
    // The counter lives on the stack while the list outlives the test, so it has to be removed as
    // an observer before the test returns.
    CommitCounter counter;
    list->addCommitObserver(counter);
    for (int round = 0; round < 3; ++round)
        list->createGroup("New Group");
    const GroupPtr unnamed = list->createGroup("");
    EXPECT_EQ(names(), (std::vector<std::string>{"New Group", "New Group 2", "New Group 3", "Output Group"}))
        << "an empty name reaches the group, which gives it its default";
    EXPECT_EQ(counter.commits, 4);
    EXPECT_EQ(unnamed->device()->deviceIconName(), TNOutputGroup::kDefaultIcon);
    EXPECT_EQ(subModels().size(), 4u);
    list->removeObserver(counter);
}

TEST_F(OutputGroupList, LookupsAreExact)
{
    const GroupPtr first = list->createGroup("New Group");
    // Created with the same name, this one becomes "New Group 2", which the lookups by name depend
    // on.
    const GroupPtr second = list->createGroup("New Group");
    EXPECT_EQ(list->groupNamed("New Group 2"), second);
    EXPECT_EQ(list->groupNamed("new group 2"), nullptr) << "letter case counts";
    EXPECT_EQ(list->groupNamed("New Group 4"), nullptr);
    EXPECT_EQ(list->groupWithUUID(first->uuid()), first);
    EXPECT_EQ(list->groupWithUUID("TNOutputGroup::none"), nullptr);
    EXPECT_EQ(list->groupWithDevice(second->device()), second);
    EXPECT_TRUE(list->containsGroup(*first));
    // settledGroup() makes a group outside the list, so containment goes by what the list holds
    // and not by being a group.
    EXPECT_FALSE(list->containsGroup(*settledGroup()));
}

// Each group gets a member so that a teardown can be seen: a group that was torn down has no
// devices, while one that stayed still has its one.
TEST_F(OutputGroupList, ReplacementCommitsOnlyAChangeAndTearsDownTheGroupsThatLeave)
{
    const GroupPtr a = groupWithMember("A", "Speakers");
    const GroupPtr b = groupWithMember("B", "Desk");
    const GroupPtr c = groupWithMember("C", kKitchen);
    CommitCounter counter;
    list->addCommitObserver(counter);

    // The second a is dropped, leaving a, b, c, which equals the current list, so even with the
    // commit flag set nothing is committed.
    list->setGroups({a, b, c, a}, true);
    EXPECT_EQ(counter.commits, 0) << "the same groups in the same order, a repeat dropped";

    // Order is part of the list's state. The same three groups in another order are a change and
    // bring the count from 0 to 1.
    list->setGroups({c, a, b}, true);
    EXPECT_EQ(names(), (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_EQ(subModels(), (std::vector<const QXModelBase*>{c.get(), a.get(), b.get()}));
    EXPECT_EQ(counter.commits, 1);
    for (const GroupPtr& group : {a, b, c})
        EXPECT_EQ(group->devices().size(), 1u) << "a reorder tears nothing down";

    // b leaves here. The flag holds back the commit alone; the sub-models, b's link to its parent
    // and its teardown still follow at once.
    list->setGroups({c, a}, false);
    EXPECT_EQ(counter.commits, 1) << "asked not to commit";
    EXPECT_EQ(subModels(), (std::vector<const QXModelBase*>{c.get(), a.get()}));
    EXPECT_EQ(b->superModel(), nullptr);
    EXPECT_TRUE(b->devices().empty()) << "the group that left was torn down";
    EXPECT_EQ(a->devices().size(), 1u);
    list->removeObserver(counter);
    // Lets work queued by the teardown finish before the fixture resets the list.
    world.runUntilIdle();
}

TEST_F(OutputGroupList, RemovingTheSelectedGroupSelectsNone)
{
    const GroupPtr a = list->createGroup("A");
    const GroupPtr b = list->createGroup("B");
    // With nothing selected the list answers with the shared none() group and not with a null
    // pointer, so callers compare against none().
    EXPECT_EQ(list->selectedGroup(), TNOutputGroup::none());
    list->setSelectedGroup(b);
    EXPECT_EQ(list->selectedGroup(), b);
    EXPECT_TRUE(b->selected());
    EXPECT_FALSE(a->selected());

    list->setGroups({b, a});
    EXPECT_EQ(list->selectedGroup(), b) << "a reorder keeps the selection";
    // Leaving a alone drops the selected b. The selection falls back to none() and does not move
    // on to the remaining group.
    list->setGroups({a});
    EXPECT_EQ(list->selectedGroup(), TNOutputGroup::none());
    // The selection object keeps UIDs of its own, so it must be emptied as well, or it would still
    // name a group that is gone.
    EXPECT_TRUE(list->selection()->selectedUIDs().empty());

    // Selecting none() is the explicit way to clear. A real group is selected first so that the
    // call has something to undo.
    list->setSelectedGroup(a);
    list->setSelectedGroup(TNOutputGroup::none());
    EXPECT_EQ(list->selectedGroup(), TNOutputGroup::none());
    world.runUntilIdle();
}

TEST_F(OutputGroupList, TheRecordRoundTripsInListOrder)
{
    const GroupPtr a = groupWithMember("A", "Speakers");
    const GroupPtr b = groupWithMember("B", kKitchen);
    // A controller starts at 1.0, as the arrangement test below shows, so 0.5 can only come back
    // through the record.
    b->volumeControllerWithDevice(device(kKitchen))->setVolume(0.5);
    Dictionary record;
    list->encode(record, {StorageContext::store()});
    ASSERT_EQ(record.find("groups")->array()->size(), 2u);

    // The list forgets its groups, but a and b still hold the old objects, which keeps b's UUID at
    // hand for the comparison after decoding.
    list->reset();
    ASSERT_TRUE(list->decode(record, {LoadContext::newProfile()}));
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(list->groups()[1]->uuid(), b->uuid());
    EXPECT_DOUBLE_EQ(list->groups()[1]->volumeControllerWithDevice(device(kKitchen))->volume(), 0.5);
    EXPECT_EQ(subModels().size(), 2u);
    world.runUntilIdle();
}

// An arrangement's record has no names or members, only type, UUID, version and volumes. The list
// therefore uses each record to find a group it already has, and ignores a record whose group is
// gone.
TEST_F(OutputGroupList, AnArrangementChangesTheVolumesOfTheGroupsThereAreAndNoGroup)
{
    const GroupPtr a = groupWithMember("A", "Speakers");
    const GroupPtr b = groupWithMember("B", kKitchen);
    Dictionary captured;
    // Captured while both volumes are still 1.0. Index 0 is A and index 1 is B.
    list->encode(captured, {StorageContext::quickConfig(nullptr)});
    // The arrangement's records, and one of a group that is gone, in another order.
    const GroupPtr gone = groupWithMember("Gone", "Desk");
    // Encoded while the list is A, B, Gone, so Gone's record is at index 2. The setGroups() call
    // that follows then removes that group.
    Dictionary goneRecord;
    list->encode(goneRecord, {StorageContext::quickConfig(nullptr)});
    list->setGroups({a, b});
    // The order is Gone, B, A. Matching by position would give A the record of Gone and B its own
    // by chance, and would leave a third record to add. Matching by UUID gives A and B their own
    // and leaves Gone unused.
    Array records{goneRecord.find("groups")->array()->elements()[2], captured.find("groups")->array()->elements()[1],
        captured.find("groups")->array()->elements()[0]};
    // Moved away from the captured 1.0 so that the decode has a visible effect. The new name is
    // the opposite case: the record holds none, so it has to survive.
    b->volumeControllerWithDevice(device(kKitchen))->setVolume(0.25);
    b->setName("Renamed");
    world.runUntilIdle();

    ASSERT_TRUE(list->decode(Dictionary{{"groups", Value(records)}}, {LoadContext::quickConfig()}));
    // Compares pointers, so replacing a group by an equal copy would fail here as well as a
    // reorder would.
    EXPECT_EQ(list->groups(), (Groups{a, b}));
    EXPECT_EQ(subModels(), (std::vector<const QXModelBase*>{a.get(), b.get()}));
    EXPECT_DOUBLE_EQ(b->volumeControllerWithDevice(device(kKitchen))->volume(), 1.0) << "the volume it stored";
    EXPECT_EQ(b->name(), "Renamed");
    world.runUntilIdle();
}

// Decoding a list is all or nothing. The good first record comes before the bad one, so the list
// must check every record before it applies any; otherwise A would already be called "Changed"
// when the second fails.
TEST_F(OutputGroupList, AFailingRecordLeavesTheListAndItsGroupsAsTheyWere)
{
    const GroupPtr a = groupWithMember("A", "Speakers");
    const GroupPtr b = groupWithMember("B", kKitchen);
    Dictionary record;
    list->encode(record, {StorageContext::undo()});
    Array records = *record.find("groups")->array();
    Dictionary first = *records[0].dictionary();
    first.set("name", Value("Changed"));
    // Containers are edited as copies and put back level by level: the entry into the volumes, the
    // volumes into the record, the record into the array.
    records.replace(0, Value(first));
    Dictionary second = *records[1].dictionary();
    Array volumes = *second.find("volumes")->array();
    Dictionary entry = *volumes[0].dictionary();
    // The fault sits deep inside the second record: the group's own header is valid, but one
    // volume entry names a class that cannot be made.
    entry.set("type", Value("TNNoSuchController"));
    volumes.replace(0, Value(entry));
    second.set("volumes", Value(volumes));
    records.replace(1, Value(second));
    // A third record with the first one's UUID, so a group is also named twice in the refused
    // input.
    records.append(Value(first));

    // Each context has to refuse the same records, whether it would restore groups, change volumes
    // alone or load at start-up. The list is unchanged after each round, so the next round starts
    // from the same state.
    for (const LoadContext& context : {LoadContext::undoRedo(), LoadContext::quickConfig(), LoadContext::load()}) {
        platform::Result<void> decoded = list->decode(Dictionary{{"groups", Value(records)}}, {context});
        ASSERT_FALSE(decoded);
        EXPECT_TRUE(isStorableModelError(decoded.error(), StorableModelError::invalidType));
        EXPECT_EQ(a->name(), "A") << "the first record was not applied";
        EXPECT_EQ(list->groups(), (Groups{a, b}));
    }
    world.runUntilIdle();
}

TEST_F(OutputGroupList, TheOlderDefaultsKeyIsReadAndTheNewOneWritten)
{
    const GroupPtr a = groupWithMember("Den", "Speakers");
    Dictionary record;
    list->encode(record, {StorageContext::store()});
    list->reset();
    // Only the older key holds a record now, so loadDefaultsKey() falls back to it.
    TNAudioDefaultsSet(kOlderDeviceGroupsDefaultsKey, Value(record));
    EXPECT_EQ(TNOutputGroupList::loadDefaultsKey(), "deviceGroups");

    ASSERT_TRUE(list->loadFromDefaults());
    EXPECT_EQ(names(), std::vector<std::string>{"Den"});
    EXPECT_EQ(list->groups()[0]->uuid(), a->uuid());
    // Saving writes under the new key, and from then on that key is the one read.
    list->saveToDefaults();
    EXPECT_EQ(TNOutputGroupList::loadDefaultsKey(), "deviceGroups.v1");
    const std::optional<Value> written = TNAudioStandardDefaults()->objectForKey(kDeviceGroupsDefaultsKey);
    ASSERT_TRUE(written && written->dictionary());
    EXPECT_EQ(written->dictionary()->find("groups")->array()->size(), 1u);

    // Anything but a dictionary reads as no groups.
    TNAudioDefaultsSet(kDeviceGroupsDefaultsKey, Value("junk"));
    // The load counts as a success and replaces the list, so Den from the earlier load is gone.
    ASSERT_TRUE(list->loadFromDefaults());
    EXPECT_TRUE(list->groups().empty());
    world.runUntilIdle();
}

// An override goes only if four things hold: its UID is a group's, no listed group has that UID,
// it has at least one owner mark, and every mark is this application's. Each kept row breaks one
// of them.
TEST_F(OutputGroupList, PruningRemovesOnlyDeletedGroupsOverridesThisApplicationAloneWrote)
{
    const std::string us = "com.velmora.Tonara";
    // Sets the identifier that owner marks are compared with. It is process-wide, so the test
    // takes it back at the end.
    HDXDeviceOverrides::setMainBundleIdentifier(us);
    const GroupPtr kept = list->createGroup("Kept");
    const std::shared_ptr<platform::defaults::UserDefaults> suite = platform::defaults::UserDefaults::suite(std::string(HDXDeviceOverridesSuiteName));
    // Builds the key under which the suite stores a device's overrides. For "Speakers" it is
    // {"uid":"Speakers","i":false}.
    const auto reference = [](const std::string& uid) { return R"({"uid":")" + uid + R"(","i":false})"; };
    struct Row {
        const char* name;
        std::string uid;
        Dictionary entry;
        bool removed;
    };
    // In the first row both marks are ours, so it is removed. The second differs only in its mute
    // mark, and that one foreign mark keeps the whole entry, our volume mark included.
    const Row rows[] = {
        {"ours alone", "TNOutputGroup::A", Dictionary{{"volume", Value(0.5)}, {"volume[owner]", Value(us)}, {"mute[owner]", Value(us)}}, true},
        {"another's too", "TNOutputGroup::B", Dictionary{{"volume[owner]", Value(us)}, {"mute[owner]", Value("com.other.App")}}, false},
        {"no owner mark", "TNOutputGroup::C", Dictionary{{"volume", Value(0.5)}}, false},
        {"an existing group's", kept->uuid(), Dictionary{{"volume[owner]", Value(us)}}, false},
        {"not a group's", "Speakers", Dictionary{{"volume[owner]", Value(us)}}, false},
    };
    for (const Row& row : rows)
        ASSERT_TRUE(suite->setObject(reference(row.uid), Value(row.entry)));

    list->pruneStaleDeviceOverrides();
    // Read once after the pruning, so every row is judged against the same stored state.
    const std::set<std::string> stored = HDXDeviceOverrides::storedDeviceUIDs();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(stored.count(row.uid) == 0, row.removed);
    }
    // The kept rows would otherwise stay in the suite for later tests. The result is ignored
    // because the pruned row is already gone.
    for (const Row& row : rows)
        (void)suite->removeObject(reference(row.uid));
    HDXDeviceOverrides::setMainBundleIdentifier(std::nullopt);
    world.runUntilIdle();
}

// Adds a daemon running inside the test process, with a process ID the test chooses. Its
// constructor runs after the base one, so the list is already empty and linked when the daemon
// starts.
class OutputGroupListDaemon : public OutputGroupList {
protected:
    OutputGroupListDaemon()
    {
        platform::appkit::Application::shared().setTerminateHook([] { });
        HDXProcessStateProvider::setDaemonProcess(false);
        start(700);
    }
    // The order matters: the list is emptied and unlinked while the daemon still runs, pending
    // work is drained, and only then does the daemon stop. The second drain handles what the
    // disconnect sets off.
    ~OutputGroupListDaemon() override
    {
        list->reset();
        TNOutputGroupListLink::install({});
        world.runUntilIdle();
        // Null if the start failed or if a test stopped the daemon and did not start another.
        if (daemon)
            daemon->stop();
        world.runUntilIdle();
        platform::appkit::Application::shared().setTerminateHook({});
    }
    // Returns only when the shared client is connected, so that a test can rely on the connection.
    // A failed start is recorded as a test failure and leaves daemon null.
    void start(int32_t processID)
    {
        auto started = orbaudiod::Daemon::start({.processID = processID});
        if (!started) {
            ADD_FAILURE() << started.error().message;
            return;
        }
        daemon = std::move(started).value();
        world.runUntil([] { return KSAudiodClient::sharedClient()->isConnected(); });
    }
    // Needs a running daemon, since the pointer is used unchecked. It waits for the client to see
    // the loss, not just for the daemon to end.
    void stop()
    {
        daemon->stop();
        daemon.reset();
        world.runUntil([] { return !KSAudiodClient::sharedClient()->isConnected(); });
    }
    // Posts the client's status notification by hand, with no change of connection, and lets its
    // observers finish.
    void notice()
    {
        platform::observation::NotificationCenter::defaultCenter().post(std::string(KSAudiodStatusDidChangeNotification));
        world.runUntilIdle();
    }

    std::unique_ptr<orbaudiod::Daemon> daemon;
};

// The list compares the daemon's process ID with the one it recorded. The same ID means asking
// again, no connection means doing nothing, and a new ID means rebuilding each group's device.
TEST_F(OutputGroupListDaemon, ADaemonOfAnotherProcessRebuildsEveryGroupAndTheFirstNoticeAfterAReconnectCounts)
{
    Dictionary record;
    const GroupPtr a = groupWithMember("A", "Speakers");
    const GroupPtr b = groupWithMember("B", "Desk");
    list->encode(record, {StorageContext::store()});
    TNAudioDefaultsSet(kDeviceGroupsDefaultsKey, Value(record));
    // The record has the UUIDs of a and b, and the later checks count on the load keeping those
    // very objects in the list.
    ASSERT_TRUE(list->loadFromDefaults());
    EXPECT_EQ(list->audiodProcessID(), 700) << "recorded at the load";

    // A held update task cannot finish, so a further request joins it. The generation then moves
    // only if the task is replaced by a new one.
    const auto hold = [&] {
        for (const GroupPtr& group : {a, b})
            TNOutputGroupTesting::holdUpdateTask(*group);
    };
    // Two counters tell the cases apart: requests grow whenever a group is asked to update, while
    // the generation grows only with a new task.
    const auto generations = [&] { return std::vector<uint64_t>{a->updateRequestGeneration(), b->updateRequestGeneration()}; };
    const auto requests = [&] { return std::vector<uint64_t>{a->updateRequests(), b->updateRequests()}; };

    // The same daemon: every group asked again, its running task kept.
    hold();
    std::vector<uint64_t> before = generations();
    std::vector<uint64_t> asked = requests();
    notice();
    EXPECT_EQ(generations(), before);
    EXPECT_GT(a->updateRequests(), asked[0]);
    EXPECT_GT(b->updateRequests(), asked[1]);

    // Gone: a notice changes nothing.
    stop();
    // Held again because tasks may have ended while the daemon was stopping, and the counts are
    // taken only after that.
    hold();
    before = generations();
    asked = requests();
    notice();
    EXPECT_EQ(requests(), asked);
    // The old ID is kept while there is no daemon. That is what lets the next connection be
    // recognised as another process.
    EXPECT_EQ(list->audiodProcessID(), 700);

    // Back as another process: the first notice, the client's own, rebuilds every group's device with a new task.
    hold();
    // Taken before the start, because connecting already sends the notice. Nothing is posted by
    // hand here.
    before = generations();
    start(701);
    world.runUntilIdle();
    EXPECT_EQ(list->audiodProcessID(), 701);
    EXPECT_GT(a->updateRequestGeneration(), before[0]);
    EXPECT_GT(b->updateRequestGeneration(), before[1]);
    // The rebuilds end on the clock: removing a device the gone daemon left pauses between passes in a task no
    // cancellation reaches, and one still asleep at the test's end would never be resumed nor freed.
    EXPECT_TRUE(world.advanceUntil([&] { return !a->hasUpdateRequest() && !b->hasUpdateRequest(); }, std::chrono::seconds(30)));
}

} // namespace
