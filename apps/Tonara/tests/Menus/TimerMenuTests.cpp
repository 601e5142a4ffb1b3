// TimerMenuTests: the timed-mute menu on the virtual clock: its three rows start the countdown with their durations;
// the start is spoken after 0.7 s, the end when the countdown runs out (not when it ends more than 0.25 s early); a
// cancel speaks nothing; a second choice leaves one end; another verb is spoken as it is and arms no end.
#include "TimerMenu.h"

#include <gtest/gtest.h>

#include "HotkeyRecorderTesting.h"
#include "MWVoiceOver.h"
#include "MenuItemActionHandler.h"
#include "MenuTestWorld.h"
#include "NSBackingMenu.h"
#include "TNAudioFeatureTimer.h"
#include "TNMenu.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/Dispatch/Seconds.h"

using recorder_testing::announcements;
using Said = std::vector<std::pair<std::string, int64_t>>;

namespace {

// Whether VoiceOver is active and which announcements were made is state outside the fixture, so
// it is set on the way in and put back on the way out.
class TimedMute : public ::testing::Test {
protected:
    TimedMute()
    {
        platform::appkit::AccessibilityNotifications::reset();
        MWSetVoiceOverActive(true);
    }
    // The order matters: the countdown is cancelled first, then the work still queued on the clock
    // runs out, and only then is the record of announcements cleared. Cleared earlier, it could
    // pick up a late announcement and hand it to the next test.
    ~TimedMute() override
    {
        timer->cancel();
        menus.world.runUntilIdle();
        MWSetVoiceOverActive(false);
        platform::appkit::AccessibilityNotifications::reset();
    }

    // The menu built, and the row titled `title` chosen through its action.
    void choose(const std::string& title, const std::string& verb = "Mute")
    {
        // Each call builds a new menu over the same timer, so a second choice in one test meets
        // the countdown that the first one started.
        auto menu = TNMenu::makeBackingMenu("Timed", [this, verb] { return TimerMenu(verb, timer).view(); });
        rebuild(*menu);
        auto item = menu->itemWithTitle(title);
        ASSERT_TRUE(item) << title;
        ASSERT_TRUE(MenuItemActionHandler::shared()->performActionFor(*item, false));
        menus.world.advance(std::chrono::milliseconds(1));
    }
    void advance(double seconds) { menus.world.advance(platform::dispatch::durationFromSeconds(seconds)); }

    // Declared before the timer, so the world is there when the timer is created and is destroyed
    // after it.
    MenuTestWorld menus;
    std::shared_ptr<TNAudioFeatureTimer> timer = TNAudioFeatureTimer::create();
};

} // namespace

TEST_F(TimedMute, TheRowsStartTheirDurations)
{
    auto menu = TNMenu::makeBackingMenu("Timed", [this] { return TimerMenu("Mute", timer).view(); });
    rebuild(*menu);
    std::vector<std::string> titles;
    for (const auto& item : menu->items())
        titles.push_back(item->title());
    EXPECT_EQ(titles, (std::vector<std::string> {"Mute for 30 Seconds", "Mute for 1 Minute", "Mute for 2 Minutes"}));
    const std::pair<const char*, double> cases[] = {{"Mute for 30 Seconds", 30}, {"Mute for 1 Minute", 60}, {"Mute for 2 Minutes", 120}};
    for (auto [title, seconds] : cases) {
        SCOPED_TRACE(title);
        // From the second pass on, the row is chosen while the previous countdown still runs, so
        // this also shows that a choice replaces the remaining time: 30, then 60, then 120.
        choose(title);
        EXPECT_TRUE(timer->active.get());
        // `choose` has already moved the clock by 1 ms, so about 29.999 s remain of 30; the
        // tolerance covers that.
        EXPECT_NEAR(timer->remainingTime(), seconds, 0.01);
    }
}

TEST_F(TimedMute, TheStartIsSpokenAfterItsDelayAndTheEndWhenItRunsOut)
{
    choose("Mute for 1 Minute");
    // The steps stand on both sides of the 0.7 s delay: about 0.6 s is too early, and 0.8 s is
    // past it.
    advance(0.6);
    EXPECT_EQ(announcements(), Said {});
    advance(0.2);
    EXPECT_EQ(announcements(), (Said {{"Muted for 1 Minute", 90}}));
    // This brings the clock to about 59.3 s, still short of the minute; the next second takes it
    // to 60.3 s and past the end.
    advance(58.5);
    EXPECT_EQ(announcements().size(), 1u);
    advance(1.0);
    EXPECT_FALSE(timer->active.get());
    EXPECT_EQ(announcements(), (Said {{"Muted for 1 Minute", 90}, {"Unmuted, timed mute ended", 90}}));
    EXPECT_FALSE(TimerMenu::isEndArmed(*timer));
}

TEST_F(TimedMute, ACancelSpeaksNothing)
{
    choose("Mute for 2 Minutes");
    advance(10);
    timer->cancel();
    // Long enough to pass the 120 s at which the cancelled countdown would have run out.
    advance(200);
    EXPECT_EQ(announcements(), (Said {{"Muted for 2 Minutes", 90}}));
    EXPECT_FALSE(TimerMenu::isEndArmed(*timer));
}

TEST_F(TimedMute, ASecondChoiceLeavesOneEnd)
{
    choose("Mute for 30 Seconds");
    advance(10);
    choose("Mute for 2 Minutes");
    // About 129 s after the first choice and 119 s after the second: well past the first end at 30
    // s, one second before the second. The 1.5 s that follow cross that one.
    advance(119);
    EXPECT_EQ(announcements(), (Said {{"Muted for 30 Seconds", 90}, {"Muted for 2 Minutes", 90}})) << "no end at 30 s";
    advance(1.5);
    EXPECT_EQ(announcements(), (Said {{"Muted for 30 Seconds", 90}, {"Muted for 2 Minutes", 90}, {"Unmuted, timed mute ended", 90}}));
}

TEST_F(TimedMute, AnEndALittleEarlyStillCountsAndOneTooEarlyDoesNot)
{
    const std::pair<double, bool> cases[] = {{0.2, true}, {0.3, false}};
    for (auto [early, spoken] : cases) {
        SCOPED_TRACE(early);
        // The second case expects no announcements, so the one spoken in the first has to be
        // cleared.
        platform::appkit::AccessibilityNotifications::reset();
        timer->start(30);
        // The end is armed directly and not through a row, so no start announcement gets into the
        // list.
        TimerMenu::announceEnd(TimerMenu::kTimedMuteEnded, timer);
        advance(30 - early);
        // Cancelling stands for an end that comes early. At 29.8 s, 0.2 s remain, within the 0.25
        // s allowed, and the end is spoken; at 29.7 s, 0.3 s remain and it is not.
        timer->cancel();
        advance(1);
        EXPECT_EQ(announcements(), spoken ? (Said {{"Unmuted, timed mute ended", 90}}) : Said {});
    }
}

TEST_F(TimedMute, AnotherVerbIsSpokenAsItIsAndArmsNoEnd)
{
    choose("Boost for 1 Minute", "Boost");
    EXPECT_FALSE(TimerMenu::isEndArmed(*timer));
    // Past both the 0.7 s delay and the full minute, so an end would have been heard by now. The
    // start keeps the row's own wording, where "Mute" turns into "Muted".
    advance(61);
    EXPECT_EQ(announcements(), (Said {{"Boost for 1 Minute", 90}}));
}
