// PWHelper: the outside now-playing adapter: what the system reports as playing, its change events, and commands to the player.
#pragma once

// The adapter reports the system's now-playing item as a dictionary under the
// kPW keys below and sends an event (a dictionary whose "payload" entry holds
// the keys that changed) to each registered handler when it changes. Linux
// has no such service: the item, the events and the commands sent are those
// of the scripted player in PWScriptedPlayer.h. Handlers run on the thread
// that posts the event, never under a lock of the adapter's. Any thread.
//
//     PWHelper helper;
//     helper.registerForNowPlayingNotifications([](const Dictionary& event) { ... }, {});
//     auto info = helper.nowPlayingInfo();
//     helper.sendCommand(kPWCommandPause, {});

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Geometry.h"

#include <functional>
#include <memory>
#include <optional>

// The keys of the now-playing dictionary. Playing is 1 or 0 (or true and
// false), times are seconds, the artwork is the image file's bytes.
inline constexpr const char* kPWPlaying = "PWPlaying";
inline constexpr const char* kPWAlbum = "PWAlbum";
inline constexpr const char* kPWArtist = "PWArtist";
inline constexpr const char* kPWDuration = "PWDuration";
inline constexpr const char* kPWTitle = "PWTitle";
inline constexpr const char* kPWElapsedTime = "PWElapsedTime";
inline constexpr const char* kPWPlaybackRate = "PWPlaybackRate";
inline constexpr const char* kPWUniqueIdentifier = "PWUniqueIdentifier";
inline constexpr const char* kPWArtworkData = "artworkData";
// The entry of an event that holds the changed keys.
inline constexpr const char* kPWPayload = "payload";

inline constexpr int kPWCommandPlay = 0;
inline constexpr int kPWCommandPause = 1;

// An image as the adapter hands it out: the file's bytes, not decoded, and the size it is to be shown at.
struct PWImage {
    platform::foundation::Data data;
    CGSize size;
};

class PWHelper {
public:
    using Handler = std::function<void(const platform::foundation::Dictionary& event)>;

    PWHelper();
    // Unregisters its handlers; one running on another thread finishes.
    ~PWHelper();
    PWHelper(const PWHelper&) = delete;
    PWHelper& operator=(const PWHelper&) = delete;

    // `options` is for the player's filters; none are simulated.
    void registerForNowPlayingNotifications(Handler handler, const platform::foundation::Dictionary& options);
    // None when nothing is reported as playing.
    std::optional<platform::foundation::Dictionary> nowPlayingInfo() const;
    // Asks the now-playing player to carry out `command` (kPWCommandPause, …).
    void sendCommand(int command, const platform::foundation::Dictionary& options);

    // The helper's handlers, as the player reaches them.
    struct Registration;

private:
    std::shared_ptr<Registration> m_registration;
};

// The artwork of a now-playing dictionary: its non-empty "artworkData" bytes; none otherwise.
std::optional<PWImage> PWImageFrom(const platform::foundation::Dictionary& info);
