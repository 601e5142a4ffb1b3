// TNAnnounceWhenTimerEnds: the spoken end of a timed mute.
#pragma once

// When the timer next stops, on the main queue, `text` is announced (high
// priority, after 0.1 s) if that is no earlier than 0.25 s before the end
// it had at the call: a timer cancelled earlier announces nothing. One
// announcement waits per timer; a newer call replaces it. Main thread.
//
//     controller->muteTimer()->start(60);
//     TNAnnounceWhenTimerEnds("“Music” unmuted", controller->muteTimer());

#include <memory>
#include <string>

class TNAudioFeatureTimer;

void TNAnnounceWhenTimerEnds(const std::string& text, const std::shared_ptr<TNAudioFeatureTimer>& timer);
