// TNHotKeyManagerTests: one hot key per identifier, the registration rule, presses through the registrar and what
// a firing does before and during a recording, the announcements, lookups by text, and removal and retirement.
#include "TNHotKeyManager.h"

#include <chrono>

#include <gtest/gtest.h>

#include "HotKeyComboArchive.h"
#include "MWVoiceOver.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"

using namespace std::chrono_literals;

namespace {

constexpr uint64_t kShift = 0x20000;
constexpr uint64_t kCommand = 0x100000;

// Dereferences without a check, so it is meant for key codes and modifiers that make a valid
// combination.
MWHotKeyCombo comboOf(uint16_t keyCode, uint64_t modifiers)
{
    return *MWHotKeyCombo::initWithKeyCode(keyCode, modifiers);
}

std::vector<uint8_t> archived(uint16_t keyCode, uint64_t modifiers)
{
    const platform::foundation::Data data = archivedPlistRepresentation(comboOf(keyCode, modifiers)).value();
    return {data.bytes().begin(), data.bytes().end()};
}

// Member-wise equality lets whole lists be compared, so a wrong text, priority, order or count
// fails the same check.
struct Announcement {
    std::string text;
    int64_t priority;
    bool operator==(const Announcement&) const = default;
};

// A post counts only when it carries both a text and a priority. One lacking either would be
// missing from the list and fail the comparison there.
std::vector<Announcement> announced()
{
    std::vector<Announcement> found;
    for (const auto& posted : platform::appkit::AccessibilityNotifications::posted()) {
        const auto text = posted.userInfo.find(platform::appkit::kAccessibilityAnnouncementKey);
        const auto priority = posted.userInfo.find(platform::appkit::kAccessibilityPriorityKey);
        if (text != posted.userInfo.end() && priority != posted.userInfo.end())
            found.push_back({std::get<std::string>(text->second), std::get<int64_t>(priority->second)});
    }
    return found;
}

class HotKeyManager : public ::testing::Test {
protected:
    HotKeyManager()
    {
        manager->reset();
        platform::appkit::AccessibilityNotifications::reset();
        MWSetVoiceOverActive(true);
        // Cleared after the manager's reset, so that combinations released by the reset do not
        // show up among the events a test compares.
        registrar->clearEvents();
    }
    ~HotKeyManager() override
    {
        // Presses and announcements still queued run before the manager is emptied, so none of
        // them reaches the next test.
        world.runUntilIdle();
        MWSetVoiceOverActive(false);
        manager->reset();
    }
    // An identifier that already exists returns the existing hot key, and then the active argument
    // has no effect.
    std::shared_ptr<TNHotkey> make(const char* target, TNHotkeyType type, bool active)
    {
        return manager->hotkey(TNHotkeyIdentifier::model(target, type), active);
    }
    // What a firing does, in order, as the hot key's notice and action report it.
    std::vector<std::string> firingsOf(const std::shared_ptr<TNHotkey>& hotkey, const std::function<void()>& press)
    {
        std::vector<std::string> steps;
        hotkey->action = [&] { steps.push_back("action"); };
        // Registered for this one hot key as the sender, so a notice from another one adds no
        // step.
        auto token = platform::observation::NotificationCenter::defaultCenter().addObserver(kTNHotkeyFiredNotification,
            hotkey.get(), nullptr, [&](const platform::observation::Notification&) { steps.push_back("notice"); });
        press();
        // A press just queues the firing. The queue has to run before the observer is removed, or
        // the steps would be missing.
        world.runUntilIdle();
        platform::observation::NotificationCenter::defaultCenter().removeObserver(token);
        return steps;
    }

    platform::testing::World world;
    std::shared_ptr<TNHotKeyManager> manager = TNHotKeyManager::shared();
    MWRecordingHotKeyRegistrar* registrar = MWCurrentRecordingHotKeyRegistrar();
};

} // namespace

TEST_F(HotKeyManager, OneHotKeyPerIdentifierAndASecondAskChangesNothing)
{
    ASSERT_NE(registrar, nullptr);
    auto first = make("A", TNHotkeyType::volumeUp, false);
    // Asks with active set to true, yet the hot key made first stays inactive: the argument counts
    // at creation alone.
    auto again = make("A", TNHotkeyType::volumeUp, true);
    EXPECT_EQ(first, again);
    EXPECT_FALSE(again->active);
    // The type is part of the identifier, so the same target with another type is a different hot
    // key.
    EXPECT_NE(make("A", TNHotkeyType::volumeDown, false), first);
    EXPECT_EQ(first->superModel(), manager) << "a source's hot key is a sub-model of the manager";
    auto vedid = manager->hotkey(TNHotkeyIdentifier::quickConfig("Q", TNHotkeyType::loadQuickConfig), false);
    EXPECT_EQ(vedid->superModel(), nullptr) << "a Vedid Uvazod's belongs to its Vedid Uvazod";
}

// Registration needs three things at once: active, data, and a suspend count of zero. In the table
// just the first row has all three.
TEST_F(HotKeyManager, TheSystemHotKeyTakesTheCombinationOnlyWhenActiveWithDataAndNotSuspended)
{
    const MWHotKeyCombo combo = comboOf(1, kShift | kCommand);
    const struct {
        bool active;
        bool withData;
        int suspensions;
        bool registered;
    } rows[] = {
        {true, true, 0, true},
        {false, true, 0, false},
        {true, false, 0, false},
        {true, true, 1, false},
        {true, true, 2, false},
        {false, false, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "active " << row.active << ", data " << row.withData << ", suspended " << row.suspensions);
        auto hotkey = make("RULE", TNHotkeyType::toggleMute, row.active);
        // Suspended before the data is set, so the rows with suspensions never hold the
        // combination, not even briefly.
        for (int i = 0; i < row.suspensions; ++i)
            hotkey->suspendCarbonRegistration();
        hotkey->setData(row.withData ? archived(1, kShift | kCommand) : std::vector<uint8_t>{});
        // Without registration the system hot key holds no combination, which compares unequal to
        // the one expected.
        EXPECT_EQ(hotkey->systemHotKey().hotKeyCombo() == combo, row.registered);
        EXPECT_EQ(MWHotKeyRegistrar::holder(combo) != nullptr, row.registered);
        // isRegistered() does not look at suspensions. For active, with data and suspended once it
        // is true, although the check above finds no holder for the combination.
        EXPECT_EQ(hotkey->isRegistered(), row.active && row.withData);
        // Drops "RULE" before the next row. Otherwise make() would return the old hot key with its
        // old active flag and suspensions.
        manager->reset();
    }
}

TEST_F(HotKeyManager, SuspensionsNestAndAResumeAtZeroChangesNothing)
{
    auto hotkey = make("A", TNHotkeyType::volumeUp, true);
    hotkey->setData(archived(1, kCommand));
    // Nothing is suspended yet. The count must stay at 0, since a count of -1 would let the next
    // suspend bring it to 0 and leave the hot key registered.
    hotkey->resumeCarbonRegistration();
    EXPECT_EQ(hotkey->carbonSuspendCount(), 0);
    hotkey->suspendCarbonRegistration();
    hotkey->suspendCarbonRegistration();
    hotkey->resumeCarbonRegistration();
    EXPECT_EQ(hotkey->systemHotKey().hotKeyCombo(), std::nullopt) << "one suspension is still open";
    hotkey->resumeCarbonRegistration();
    EXPECT_EQ(hotkey->systemHotKey().hotKeyCombo(), comboOf(1, kCommand));
    // The flag is true for taking and false for releasing. Setting the data takes it, the first
    // suspend (0 to 1) releases it, and the last resume (1 to 0) takes it again. The steps between
    // 1 and 2 add no event.
    const std::vector<MWRecordingHotKeyRegistrar::Event> expected{
        {true, comboOf(1, kCommand)}, {false, comboOf(1, kCommand)}, {true, comboOf(1, kCommand)}};
    EXPECT_EQ(registrar->events(), expected) << "released once, taken again once";

    auto inactive = make("B", TNHotkeyType::volumeUp, false);
    // Data set on an inactive hot key is kept without registering, so setActive(true) needs no
    // second setData.
    inactive->setData(archived(2, kCommand));
    EXPECT_EQ(inactive->systemHotKey().hotKeyCombo(), std::nullopt);
    inactive->setActive(true);
    EXPECT_EQ(inactive->systemHotKey().hotKeyCombo(), comboOf(2, kCommand)) << "registered once its owner activates it";
}

TEST_F(HotKeyManager, APressPostsTheNoticeBeforeTheActionOnALaterMainQueueTurn)
{
    auto hotkey = make("A", TNHotkeyType::toggleMute, true);
    hotkey->setData(archived(1, kCommand));
    // Read before the press, so the date can be checked twice: unchanged inside the press, later
    // once the queue has run.
    const auto before = hotkey->lastFireDate;
    bool pressed = false;
    EXPECT_EQ(firingsOf(hotkey, [&] {
        // press() tells whether something holds the combination, not whether the action ran. The
        // action comes later.
        pressed = registrar->press(comboOf(1, kCommand));
        EXPECT_EQ(hotkey->lastFireDate, before) << "not in the press itself";
    }), (std::vector<std::string>{"notice", "action"}));
    EXPECT_TRUE(pressed);
    EXPECT_GT(hotkey->lastFireDate, before);
    EXPECT_FALSE(registrar->press(comboOf(2, kCommand))) << "nothing holds it";

    // Released between the press and its turn: nothing fires.
    EXPECT_TRUE(firingsOf(hotkey, [&] {
        // The press is accepted because the combination is still held at that moment. The queued
        // turn then finds the hot key inactive and sends neither notice nor action.
        registrar->press(comboOf(1, kCommand));
        hotkey->setActive(false);
    }).empty());
}

TEST_F(HotKeyManager, APressWhileAnotherRecordsReportsItselfInUseAndOwnPressEndsTheRecordingSilently)
{
    auto recorded = make("A", TNHotkeyType::volumeUp, true);
    recorded->setData(archived(1, kCommand));
    auto other = make("B", TNHotkeyType::toggleMute, true);
    other->setData(archived(2, kCommand));
    // This text is what the manager reports as the use when the hot key is pressed during
    // another's recording.
    other->registrationPreventionReason = "to mute Speakers";

    recorded->setIsRecording(true);
    // The notice still goes out during a recording, but the action is held back, so pressing a
    // taken shortcut does not mute anything while the user is choosing one.
    EXPECT_EQ(firingsOf(other, [&] { registrar->press(comboOf(2, kCommand)); }), std::vector<std::string>{"notice"});
    ASSERT_TRUE(manager->hotkeyInUse());
    EXPECT_EQ(*manager->hotkeyInUse(), (TNHotkeyInUse{other, "to mute Speakers"}));

    // Pressing the combination the recorded hot key already has ends its recording, and no action
    // follows. It also clears the use reported by the press before.
    EXPECT_EQ(firingsOf(recorded, [&] { registrar->press(comboOf(1, kCommand)); }), std::vector<std::string>{"notice"});
    EXPECT_FALSE(recorded->isRecording());
    EXPECT_EQ(manager->currentRecording(), nullptr);
    EXPECT_FALSE(manager->hotkeyInUse());
    // Waits past the 0.1 s delay, so an announcement on its way would have arrived.
    world.advance(200ms);
    EXPECT_TRUE(announced().empty()) << "the shortcut did not change";

    // With the recording over, the same press runs the action again.
    EXPECT_EQ(firingsOf(other, [&] { registrar->press(comboOf(2, kCommand)); }), (std::vector<std::string>{"notice", "action"}));
}

TEST_F(HotKeyManager, TheEndOfARecordingIsAnnouncedWithHighPriorityAfterATenthOfASecond)
{
    auto hotkey = make("A", TNHotkeyType::volumeUp, true);
    // Recording can be started from the manager or from the hot key. Both ways must leave the two
    // agreeing, so this test uses one for the first half and the other for the second.
    manager->setCurrentRecording(hotkey);
    EXPECT_TRUE(hotkey->isRecording());
    hotkey->setData(archived(1, kShift | kCommand));
    manager->setCurrentRecording(nullptr);
    EXPECT_FALSE(hotkey->isRecording());
    // Runs what is due now without moving time forward, so the delayed announcement stays pending.
    world.runUntilIdle();
    EXPECT_TRUE(announced().empty()) << "not before 0.1 s";
    // Exactly the delay: the announcement is due at 0.1 s, not after it.
    world.advance(100ms);
    EXPECT_EQ(announced(), (std::vector<Announcement>{{"Shortcut set to ⇧ ⌘ S", platform::appkit::kAccessibilityPriorityHigh}}));

    // Empties the list, so the second comparison sees just the announcement of the second
    // recording.
    platform::appkit::AccessibilityNotifications::reset();
    hotkey->setIsRecording(true);
    hotkey->clear();
    hotkey->setIsRecording(false);
    world.advance(100ms);
    EXPECT_EQ(announced(), (std::vector<Announcement>{{"Shortcut cleared", platform::appkit::kAccessibilityPriorityHigh}}));
}

TEST_F(HotKeyManager, KeyEquivalentsMatchIgnoringCaseAndSpaces)
{
    auto save = make("A", TNHotkeyType::volumeUp, true);
    save->setData(archived(1, kCommand));  // "⌘ S"
    auto shifted = make("B", TNHotkeyType::volumeUp, true);
    shifted->setData(archived(1, kShift | kCommand));
    // Has no shortcut, so its key equivalent is empty. The two blank rows would find it if an
    // empty text counted as a match.
    make("C", TNHotkeyType::volumeUp, true);
    const struct {
        const char* text;
        std::vector<std::shared_ptr<TNHotkey>> found;
    } rows[] = {
        {"⌘ S", {save}},
        {"⌘s", {save}},
        {" ⌘  S ", {save}},
        {"⇧⌘S", {shifted}},
        {"   ", {}},
        {"", {}},
        {"⌘ D", {}},
    };
    // Spaces and case are ignored but the rest must match in full: "⌘ S" does not find "⇧ ⌘ S",
    // although the longer text contains it.
    for (const auto& row : rows)
        EXPECT_EQ(manager->hotkeys(row.text), row.found) << "'" << row.text << "'";
}

TEST_F(HotKeyManager, RemovingAVedidUvazodsHotKeysLeavesEveryOther)
{
    auto first = manager->hotkey(TNHotkeyIdentifier::quickConfig("Q1", TNHotkeyType::loadQuickConfig), true);
    first->setData(archived(1, kCommand));
    auto second = manager->hotkey(TNHotkeyIdentifier::quickConfig("Q2", TNHotkeyType::loadQuickConfig), true);
    // The same text "Q1" as a model's and a device's target. Removal has to go by the kind of
    // identifier and not by the target alone.
    auto source = make("Q1", TNHotkeyType::volumeUp, true);
    auto device = manager->hotkey(TNHotkeyIdentifier::device("Q1", TNHotkeyType::toggleMute), true);

    manager->removeHotkeysForQuickConfig("Q1");
    // The test still holds the pointer, so it can see that the hot key was not just dropped from
    // the map but also emptied, made inactive and retired.
    EXPECT_EQ(manager->existingHotkey(first->identifier), nullptr);
    EXPECT_TRUE(first->data.get().empty());
    EXPECT_FALSE(first->active);
    EXPECT_EQ(first->systemHotKey().hotKeyCombo(), std::nullopt);
    EXPECT_TRUE(first->isRetired());
    for (const auto& kept : {second, source, device})
        EXPECT_EQ(manager->existingHotkey(kept->identifier), kept) << kept->uid();
}

TEST_F(HotKeyManager, ARetiredHotKeyLeavesItsParentAndEndsItsRecording)
{
    auto hotkey = make("A", TNHotkeyType::volumeUp, true);
    hotkey->setData(archived(1, kCommand));
    // Retired in the middle of its recording, so the manager must let go of it as the current
    // recording too.
    hotkey->setIsRecording(true);
    hotkey->deregister();
    EXPECT_EQ(manager->existingHotkey(hotkey->identifier), nullptr);
    EXPECT_EQ(hotkey->superModel(), nullptr);
    EXPECT_FALSE(hotkey->isRecording());
    EXPECT_EQ(manager->currentRecording(), nullptr);
    EXPECT_EQ(hotkey->keyEquivalent(), "");
    // The retired hot key is still held here, so a new one cannot reuse its address and the
    // comparison is meaningful.
    EXPECT_NE(make("A", TNHotkeyType::volumeUp, false), hotkey) << "asking again makes a new one";
}

TEST(HotKeyManagerDeathTest, ARetiredHotKeysActionStopsTheProcess)
{
    // The threadsafe style starts the test program anew for the child instead of continuing from a
    // bare fork, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child process, so the retired hot key never enters this process's
    // manager. The text must appear in what the child writes to its error stream.
    EXPECT_DEATH(
        {
            auto hotkey = TNHotKeyManager::shared()->hotkey(TNHotkeyIdentifier::model("GONE", TNHotkeyType::toggleMute), true);
            hotkey->deregister();
            hotkey->action();
        },
        "a retired hot key fired");
}
