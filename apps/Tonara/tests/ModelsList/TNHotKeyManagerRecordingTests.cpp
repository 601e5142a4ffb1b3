// TNHotKeyManagerRecordingTests: hot keys found by the combination they take, the hot key in use while another
// records, and one recording at a time with what it tells VoiceOver at its end.
#include "TNHotKeyManager.h"

#include <chrono>

#include <gtest/gtest.h>

#include "HotKeyComboArchive.h"
#include "MWVoiceOver.h"
#include "QXModelObserver.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/Dispatch/testing/World.h"

namespace {

constexpr uint64_t kShift = 0x20000;
constexpr uint64_t kOption = 0x80000;
constexpr uint64_t kCommand = 0x100000;

// Each combination passed in must be one that initWithKeyCode accepts, because its result is
// dereferenced unchecked. The archive stays in a local while its bytes are copied out, so the
// iterators point into something alive.
std::vector<uint8_t> archived(uint16_t keyCode, uint64_t modifiers)
{
    auto data = archivedPlistRepresentation(*MWHotKeyCombo::initWithKeyCode(keyCode, modifiers));
    auto bytes = data.value().bytes();
    return {bytes.begin(), bytes.end()};
}

// Collects the announcement texts in the order they were posted. A notification without that key
// is skipped, so it cannot shift the comparison.
std::vector<std::string> spoken()
{
    std::vector<std::string> texts;
    for (const auto& posted : platform::appkit::AccessibilityNotifications::posted()) {
        const auto text = posted.userInfo.find(platform::appkit::kAccessibilityAnnouncementKey);
        if (text != posted.userInfo.end())
            texts.push_back(std::get<std::string>(text->second));
    }
    return texts;
}

class Recording : public ::testing::Test {
protected:
    // The manager is shared by the whole process, so hot keys and posts left by an earlier test
    // have to go before a test counts or compares them.
    Recording()
    {
        manager->reset();
        platform::appkit::AccessibilityNotifications::reset();
        MWSetVoiceOverActive(true);
    }
    ~Recording() override
    {
        // Queued work runs while the manager and VoiceOver are still as the test left them.
        // Otherwise a pending block could run into the next test.
        world.runUntilIdle();
        MWSetVoiceOverActive(false);
        manager->reset();
    }
    std::shared_ptr<TNHotkey> make(const char* uuid, TNHotkeyType type, bool active)
    {
        return manager->hotkey(TNHotkeyIdentifier::model(uuid, type), active);
    }

    // Declared before the manager, so it is built first and destroyed last.
    platform::testing::World world;
    std::shared_ptr<TNHotKeyManager> manager = TNHotKeyManager::shared();
};

class ChangeCounter : public QXModelObserver {
public:
    void modelDidChange(QXModelBase&) override { ++changes; }
    int changes = 0;
};

} // namespace

TEST_F(Recording, HotKeysAreFoundByTheirRegisteredCombinationElseTheOneTheyStore)
{
    auto registered = make("A", TNHotkeyType::volumeUp, true);
    registered->setData(archived(40, kOption | kCommand));
    auto stored = make("B", TNHotkeyType::volumeUp, false);
    stored->setData(archived(40, kOption | kCommand));
    auto unreadable = make("C", TNHotkeyType::volumeUp, true);
    // Written straight into the property instead of through setData: bytes that decode to no
    // combination, which the lookups below have to pass over.
    unreadable->data.set({1, 2, 3});
    auto suspended = make("D", TNHotkeyType::volumeUp, true);
    suspended->setData(archived(1, kShift | kCommand));
    // Suspending takes the combination away from the system hot key, so the lookup of key code 1
    // can find this one by its stored data alone.
    suspended->suspendCarbonRegistration();
    EXPECT_FALSE(registered->systemHotKey().hotKeyCombo() == std::nullopt);
    EXPECT_EQ(stored->systemHotKey().hotKeyCombo(), std::nullopt);

    EXPECT_EQ(manager->hotkeysUsing(*MWHotKeyCombo::initWithKeyCode(40, kOption | kCommand)),
        (std::vector<std::shared_ptr<TNHotkey>>{registered, stored}));
    EXPECT_EQ(manager->hotkeysUsing(*MWHotKeyCombo::initWithKeyCode(1, kShift | kCommand)),
        (std::vector<std::shared_ptr<TNHotkey>>{suspended}));
    EXPECT_TRUE(manager->hotkeysUsing(*MWHotKeyCombo::initWithKeyCode(2, kCommand)).empty());
    EXPECT_EQ(registered->type, TNHotkeyType::volumeUp);
}

TEST_F(Recording, TheHotKeyInUseIsAnnouncedWhenItChangesAndAnEmptyOwnerClearsIt)
{
    auto owner = make("A", TNHotkeyType::toggleMute, true);
    ChangeCounter counter;
    manager->addChangeObserver(counter);
    manager->setHotkeyInUse(TNHotkeyInUse{owner, "to mute Speakers"});
    // An equal value is no change, so the counter stays at 1.
    manager->setHotkeyInUse(TNHotkeyInUse{owner, "to mute Speakers"});
    EXPECT_EQ(counter.changes, 1);
    // A null owner counts as nobody using a hot key, whatever the text says. That is a change from
    // the owner above, so the count goes to 2.
    manager->setHotkeyInUse(TNHotkeyInUse{nullptr, "nobody"});
    EXPECT_FALSE(manager->hotkeyInUse());
    EXPECT_EQ(counter.changes, 2);
    manager->setHotkeyInUse(std::nullopt);
    EXPECT_EQ(counter.changes, 2);
    // The counter is a local and the manager outlives it, so it must be taken off before the test
    // returns.
    manager->removeObserver(counter);
}

TEST_F(Recording, OneHotKeyRecordsAtATimeAndItsEndTellsOnlyAChange)
{
    auto first = make("A", TNHotkeyType::volumeUp, true);
    auto second = make("B", TNHotkeyType::volumeDown, true);
    first->setIsRecording(true);
    EXPECT_EQ(manager->currentRecording(), first);
    EXPECT_EQ(first->typedString(), "Type Shortcut");
    EXPECT_EQ(first->styles(), std::vector<std::string>{"recording"});

    // Starting the second recording ends the first one without a call on it. Its shortcut did not
    // change, so that end has nothing to say.
    second->setIsRecording(true);
    EXPECT_FALSE(first->isRecording());
    EXPECT_EQ(first->typedString(), "");
    EXPECT_EQ(manager->currentRecording(), second);

    second->setData(archived(1, kShift | kCommand));
    second->setIsRecording(false);
    EXPECT_EQ(manager->currentRecording(), nullptr);
    EXPECT_EQ(second->typedString(), "");
    second->setIsRecording(true);
    second->setData({});
    second->setIsRecording(false);
    // A recording that starts and ends with no shortcut stays silent.
    first->setIsRecording(true);
    first->setIsRecording(false);
    // Spoken 0.1 s after each end.
    world.advance(std::chrono::milliseconds(200));
    // Four recordings ended and two of them changed a shortcut: one from none to ⇧ ⌘ S, one from
    // that to none. The 200 ms above cover the delay of the last end as well.
    EXPECT_EQ(spoken(), (std::vector<std::string>{"Shortcut set to ⇧ ⌘ S", "Shortcut cleared"}));
}
