// PWScriptedPlayer: the now-playing player behind every PWHelper of the process, as a test scripts it.
#pragma once

// Tests set what is playing, post the adapter's events (each reaches every
// registered handler on the posting thread, before post returns) and read
// the commands sent. Any thread.
//
//     PWScriptedPlayer::setNowPlayingInfo(info);
//     PWScriptedPlayer::post(info);            // {"payload": info} to each handler
//     EXPECT_EQ(PWScriptedPlayer::sentCommands(), std::vector<int>{kPWCommandPause});

#include "platform/Foundation/Dictionary.h"

#include <optional>
#include <vector>

class PWScriptedPlayer {
public:
    static void setNowPlayingInfo(std::optional<platform::foundation::Dictionary> info);
    // An event with `payload` under "payload".
    static void post(const platform::foundation::Dictionary& payload);
    // An event as it is, for events without a usable payload.
    static void postEvent(const platform::foundation::Dictionary& event);
    static std::vector<int> sentCommands();
    // Nothing playing and no commands; handlers stay registered.
    static void reset();
};
