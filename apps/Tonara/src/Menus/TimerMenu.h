// TimerMenu: three items that run an action for 30 seconds, 1 minute or 2 minutes on a countdown, spoken to
// VoiceOver users when it starts and, for a timed mute, when it runs out.
#pragma once

// The countdown belongs to the caller, which does what the action means
// while it runs. Choosing an item starts it (over) and, 0.7 s later, speaks
// "Muted for 1 Minute" (or the verb itself and the duration for another
// verb). A timed mute also arms its end: when the countdown ends no more than
// 0.25 s before it was due, "Unmuted, timed mute ended" is spoken 0.1 s
// later; cancelled earlier, nothing is. Each countdown has at most one end
// armed, the newest. Main thread.
//
//     TimerMenu mute("Mute", source->muteTimer());
//     AnyMenuView items = mute.view();          // "Mute for 30 Seconds", "Mute for 1 Minute", "Mute for 2 Minutes"

#include <memory>
#include <string>

#include "MenuView.h"

class TNAudioFeatureTimer;

class TimerMenu : public MenuComponent<TimerMenu> {
public:
    static constexpr const char* kTimedMuteEnded = "Unmuted, timed mute ended";
    static constexpr double kConfirmationDelay = 0.7;
    static constexpr double kEndAnnouncementDelay = 0.1;
    // How much earlier than due an end still counts as running out.
    static constexpr double kEndTolerance = 0.25;

    TimerMenu(std::string action, std::shared_ptr<TNAudioFeatureTimer> timer)
        : m_action(std::move(action))
        , m_timer(std::move(timer))
    {
    }

    AnyMenuView body() const override;

    // What choosing a row does: the countdown started, the start spoken, a timed mute's end armed.
    void choose(const std::string& spokenDuration, double seconds) const;
    // Speaks `message` when the countdown, just started, runs out; a newer
    // arming of the same countdown replaces this one.
    static void announceEnd(const std::string& message, const std::shared_ptr<TNAudioFeatureTimer>& timer);
    // Whether an end is armed for the countdown.
    static bool isEndArmed(const TNAudioFeatureTimer& timer);

private:
    std::string m_action;
    std::shared_ptr<TNAudioFeatureTimer> m_timer;
};

// Names AppKit posts without public constants, made once each.
const std::string& windowWillOrderOffScreenNotification();
const std::string& windowDidOrderOnScreenAndFinishAnimatingNotification();
