// PreferredDeviceOrderTests: which devices are candidates of each role, in what order, and the keys of the order's tables.
#include "PriorityDeviceOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDeviceNames.h"
#include "PriorityTestWorld.h"

using namespace priority_test;
using platform::foundation::Value;

namespace {

// The fixture adds two readings of a ranked list to the world it inherits: whether one device is
// in it, and the whole list as text that a failed comparison can print.
class PreferredDeviceOrder : public PriorityTest {
protected:
    // Runs the full ranking for the role and looks the handle up in the result. Only presence
    // counts here; position is the subject of GreatestRankFirst.
    bool isCandidate(const DevicePtr& device, Role role, const PriorityDeviceSet& pool)
    {
        const std::vector<DevicePtr> ranked = rankedDevices(pool, role);
        return std::find(ranked.begin(), ranked.end(), device) != ranked.end();
    }
    // Turns each device into its UID plus a direction mark, "<" for input and ">" for output,
    // because one UID can exist in both directions: the input side of Duo reads "Duo<". A device
    // without a UID shows as "?".
    std::vector<std::string> uids(const std::vector<DevicePtr>& ranked)
    {
        std::vector<std::string> made;
        for (const DevicePtr& each : ranked)
            made.push_back(each->deviceUID().value_or("?") + (each->isInput() ? "<" : ">"));
        return made;
    }
};

TEST_F(PreferredDeviceOrder, CandidatesPerRole)
{
    // The rank is written under `stored` and the list is asked for under `asked`, so a row can
    // show that a rank of one role doesn't count for another. `also` runs after the rank is set
    // and takes away one further condition, such as being visible or having a reachable member.
    struct Row {
        const char* what;
        const char* uid;
        bool input;
        Role stored;
        std::optional<Value> value;
        Role asked;
        bool candidate;
        std::function<void(PreferredDeviceOrder&)> also = nullptr;
    };
    // The accepted ranks start at 0: 0 and 4 make a candidate, while -1, a missing value and the
    // text "3" don't. The rows with an `also` carry a valid rank, so only the flag or the missing
    // member can be what excludes the device.
    const Row rows[] = {
        {"an output of rank 0 counts", "Headphones", false, Role::output, Value(0.0), Role::output, true},
        {"an output of rank 4 counts", "Headphones", false, Role::output, Value(4.0), Role::output, true},
        {"an output without a rank", "Headphones", false, Role::output, std::nullopt, Role::output, false},
        {"a rank stored as text", "Headphones", false, Role::output, Value("3"), Role::output, false},
        {"a negative rank", "Headphones", false, Role::output, Value(-1.0), Role::output, false},
        {"a sound-effects rank is no output rank", "Interface", false, Role::soundEffects, Value(2.0), Role::output, false},
        {"a sound-effects rank for sound effects", "Interface", false, Role::soundEffects, Value(2.0), Role::soundEffects, true},
        {"an output rank is no sound-effects rank", "Interface", false, Role::output, Value(2.0), Role::soundEffects, false},
        {"an input of rank 1", "Mic", true, Role::input, Value(1.0), Role::input, true},
        {"an input is no output", "Mic", true, Role::input, Value(1.0), Role::output, false},
        {"an output is no input", "Duo", false, Role::output, Value(1.0), Role::input, false},
        {"an input flagged output-only", "Duo", true, Role::input, Value(5.0), Role::input, false,
            [](PreferredDeviceOrder& test) { setOutputOnly(*test.input("Duo"), true); }},
        {"a hidden output", "Headphones", false, Role::output, Value(5.0), Role::output, false,
            [](PreferredDeviceOrder& test) { setHiddenFromUI(*test.device("Headphones"), true); }},
        {"a hidden input", "Mic", true, Role::input, Value(5.0), Role::input, false,
            [](PreferredDeviceOrder& test) { setHiddenFromUI(*test.input("Mic"), true); }},
        {"a group with a reachable member", "TNOutputGroup::Desk", false, Role::output, Value(3.0), Role::output, true},
        {"the same for sound effects", "TNOutputGroup::Desk", false, Role::soundEffects, Value(3.0), Role::soundEffects, true},
        {"a group whose members are all gone", "TNOutputGroup::Desk", false, Role::output, Value(3.0), Role::output, false,
            [](PreferredDeviceOrder& test) { test.unplug("Headphones"); }},
        {"a group device without its group", "TNOutputGroup::Lost", false, Role::output, Value(3.0), Role::output, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const DevicePtr subject = device(row.uid, row.input);
        ASSERT_TRUE(subject);
        rank(subject, row.stored, row.value);
        if (row.also)
            row.also(*this);
        // Both pools have to give the same answer, the manager's connected devices as well as the
        // reachable pool built from it.
        EXPECT_EQ(isCandidate(subject, row.asked, devices.manager->connectedDevices()), row.candidate);
        EXPECT_EQ(isCandidate(subject, row.asked, reachablePriorityPool(*devices.manager)), row.candidate) << "the shared pool";
        // Each row starts from a world without ranks, flags or missing members.
        rank(subject, row.stored, std::nullopt);
        setOutputOnly(*subject, false);
        setHiddenFromUI(*subject, false);
        // Only the row about the vanished group members unplugs Headphones, and there the subject
        // is the group, so the resets on `subject` above don't bring them back.
        if (!device("Headphones")->isConnected())
            plugIn("Headphones");
        // The lookup is repeated after the plug-in so that the group holds the handle the world
        // gives now, not one taken before the device went away.
        deskMembers = {device("Headphones")};
    }
}

TEST_F(PreferredDeviceOrder, StoredRanks)
{
    const DevicePtr headphones = device("Headphones");
    // -1 is the answer for "no usable rank", which keeps it apart from 0, a real rank. Text isn't
    // converted: a stored "7" also gives -1.
    EXPECT_EQ(sortPriority(*headphones, Role::output), -1) << "none stored";
    rank(headphones, Role::output, Value("7"));
    EXPECT_EQ(sortPriority(*headphones, Role::output), -1) << "text";
    rank(headphones, Role::output, 0);
    // Sound effects have a key of their own, so writing 4 here leaves the output rank at 0.
    rank(headphones, Role::soundEffects, 4);
    EXPECT_EQ(sortPriority(*headphones, Role::output), 0);
    EXPECT_EQ(sortPriority(*headphones, Role::input), 0) << "output and input share the key; the direction tells them apart";
    EXPECT_EQ(sortPriority(*headphones, Role::soundEffects), 4);
    // Reads the raw override, which ties down the key's name and the stored number as well as what
    // sortPriority makes of them.
    EXPECT_EQ(headphones->overrideForKey("TNDeviceSFXSortPriority"), Value(4.0));
}

TEST_F(PreferredDeviceOrder, GreatestRankFirst)
{
    EXPECT_TRUE(rankedOutputDevices(*devices.manager).empty()) << "nothing ranked, nothing to prefer";
    rank(device("Speakers"), Role::output, 3);
    rank(device("Headphones"), Role::output, 7);
    rank(device("Interface"), Role::output, 5);
    rank(input("Mic"), Role::input, 1);
    rank(input("Duo"), Role::input, 2);
    rank(device("Speakers"), Role::soundEffects, 1);
    rank(device("Interface"), Role::soundEffects, 9);
    // Output ranks 7, 5 and 3 give Headphones, Interface, Speakers. The effects list below follows
    // its own ranks, 9 and 1, and lacks Headphones, which have no rank for that role.
    EXPECT_EQ(uids(rankedOutputDevices(*devices.manager)), (std::vector<std::string> {"Headphones>", "Interface>", "Speakers>"}));
    EXPECT_EQ(uids(rankedInputDevices(*devices.manager)), (std::vector<std::string> {"Duo<", "Mic<"}));
    EXPECT_EQ(uids(rankedSoundEffectsDevices(*devices.manager)), (std::vector<std::string> {"Interface>", "Speakers>"}));
}

TEST_F(PreferredDeviceOrder, EqualRanksBothListed)
{
    rank(device("Speakers"), Role::output, 2);
    rank(device("Headphones"), Role::output, 2);
    std::vector<std::string> listed = uids(rankedOutputDevices(*devices.manager));
    // Sorted by text before comparing: the test requires both devices to be listed but leaves
    // their order among equals open.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string> {"Headphones>", "Speakers>"}));
}

TEST_F(PreferredDeviceOrder, UnreachableReceiverLeftOutUntilReachable)
{
    const DevicePtr kitchen = device(kKitchen);
    rank(kitchen, Role::output, 8);
    unplug(kKitchen);
    // Listed by the network receivers, yet not reachable.
    PriorityDeviceSet pool = devices.manager->connectedDevices();
    // Unplugging took the receiver out of the connected devices, so it is put back by hand. The
    // ranking itself then has to drop it, rather than the pool merely lacking it.
    pool.insert(kitchen);
    EXPECT_FALSE(isCandidate(kitchen, Role::output, pool));
    plugIn(kKitchen);
    // Looked up again after the reconnection, and the rank of 8 is then read through this handle
    // although it was stored through the earlier one.
    const DevicePtr back = device(kKitchen);
    pool.insert(back);
    EXPECT_TRUE(isCandidate(back, Role::output, pool)) << "the next call sees it reachable";
    EXPECT_EQ(sortPriority(*back, Role::output), 8) << "the rank is the device's, kept over the reconnection";
}

TEST_F(PreferredDeviceOrder, GroupMembersReadFromTheGroups)
{
    // A device that is no group answers true, so this condition excludes groups only.
    EXPECT_TRUE(deviceGroupHasReachableMember(device("Speakers"))) << "no group";
    EXPECT_TRUE(deviceGroupHasReachableMember(device("TNOutputGroup::Desk")));
    EXPECT_FALSE(deviceGroupHasReachableMember(device("TNOutputGroup::Lost"))) << "no record";
    // Changing the member list takes effect on the next call, without installing the groups again.
    deskMembers = {};
    EXPECT_FALSE(deviceGroupHasReachableMember(device("TNOutputGroup::Desk"))) << "no members";
    deskMembers = {device(kKitchen), device("Speakers")};
    unplug(kKitchen);
    EXPECT_TRUE(deviceGroupHasReachableMember(device("TNOutputGroup::Desk"))) << "one reachable member is enough";
    setPriorityOutputGroups({});
    EXPECT_FALSE(deviceGroupHasReachableMember(device("TNOutputGroup::Desk"))) << "no groups installed";
}

TEST_F(PreferredDeviceOrder, KeysEqualAndHashAlike)
{
    const DevicePtr speakers = device("Speakers");
    const DevicePtr headphones = device("Headphones");
    std::hash<PriorityDeviceKey> hash;
    struct Row {
        const char* what;
        PriorityDeviceKey a;
        PriorityDeviceKey b;
        bool equal;
    };
    const Row rows[] = {
        {"the same role without devices", PriorityDeviceKey::output(), PriorityDeviceKey::output(), true},
        {"a role with and without a device", PriorityDeviceKey::output(), {Role::output, speakers}, false},
        {"one device in two roles", {Role::input, speakers}, {Role::output, speakers}, false},
        {"one device, one role", {Role::soundEffects, speakers}, {Role::soundEffects, speakers}, true},
        {"two devices, one role", {Role::output, speakers}, {Role::output, headphones}, false},
        {"two roles without devices", PriorityDeviceKey::output(), PriorityDeviceKey::soundEffects(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.a == row.b, row.equal);
        if (row.equal) {
            // Hashes are compared for equal keys only; unequal keys are allowed to collide.
            EXPECT_EQ(hash(row.a), hash(row.b));
        }
    }
    std::unordered_set<PriorityDeviceKey> keys;
    for (const Row& row : rows) {
        keys.insert(row.a);
        keys.insert(row.b);
    }
    // The six rows insert twelve keys. Distinct are output, input and sound effects with Speakers,
    // output with Headphones, and output and sound effects without a device.
    EXPECT_EQ(keys.size(), 6u) << "the distinct keys of the table";
}

} // namespace
