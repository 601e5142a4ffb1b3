// platform::mediaplayer::NowPlayingInfoCenter: what a process shows the system as now playing, recorded.
#pragma once

// The system shows one process's now-playing information (title, times,
// artwork, …) and its playback state. Linux has no such centre: this one
// keeps what it was told and every change in order, for tests and tools to
// read. Values are property-list values, except the artwork, which is a
// MediaItemArtwork. Any thread.
//
//     auto& center = NowPlayingInfoCenter::defaultCenter();
//     center.setNowPlayingInfo({{kMediaItemPropertyTitle, Value("Song")}});
//     center.setPlaybackState(PlaybackState::Playing);

#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Value.h"
#include "platform/Observation/AnyValue.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace platform::mediaplayer {

inline constexpr const char* kMediaItemPropertyAlbumTitle = "MPMediaItemPropertyAlbumTitle";
inline constexpr const char* kMediaItemPropertyAlbumArtist = "MPMediaItemPropertyAlbumArtist";
inline constexpr const char* kMediaItemPropertyPlaybackDuration = "MPMediaItemPropertyPlaybackDuration";
inline constexpr const char* kMediaItemPropertyTitle = "MPMediaItemPropertyTitle";
inline constexpr const char* kMediaItemPropertyPersistentID = "MPMediaItemPropertyPersistentID";
inline constexpr const char* kMediaItemPropertyMediaType = "MPMediaItemPropertyMediaType";
inline constexpr const char* kMediaItemPropertyArtwork = "MPMediaItemPropertyArtwork";
inline constexpr const char* kNowPlayingInfoPropertyElapsedPlaybackTime = "MPNowPlayingInfoPropertyElapsedPlaybackTime";
inline constexpr const char* kNowPlayingInfoPropertyPlaybackRate = "MPNowPlayingInfoPropertyPlaybackRate";
inline constexpr const char* kNowPlayingInfoPropertyDefaultPlaybackRate = "MPNowPlayingInfoPropertyDefaultPlaybackRate";
inline constexpr const char* kNowPlayingInfoPropertyPlaybackProgress = "MPNowPlayingInfoPropertyPlaybackProgress";
// Any kind of media.
inline constexpr uint64_t kMediaTypeAnyAudio = 255;

enum class PlaybackState : int { Unknown = 0, Playing = 1, Paused = 2, Stopped = 3, Interrupted = 4 };

// An image handed to the system: its bytes as they came (never decoded here) and the size it is shown at.
struct ArtworkImage {
    foundation::Value data;
    CGSize size;
    friend bool operator==(const ArtworkImage&, const ArtworkImage&) = default;
};

// Artwork of a now-playing item: its bounds, and the image the system asks for at a size.
class MediaItemArtwork {
public:
    MediaItemArtwork(CGSize bounds, std::function<ArtworkImage(CGSize)> requestHandler);

    CGSize bounds() const { return m_bounds; }
    ArtworkImage imageWithSize(CGSize size) const { return m_requestHandler(size); }
    std::string description() const;

    // Artwork objects are equal only to themselves (copies share the handler).
    friend bool operator==(const MediaItemArtwork& a, const MediaItemArtwork& b) { return a.m_identity == b.m_identity; }

private:
    CGSize m_bounds;
    std::function<ArtworkImage(CGSize)> m_requestHandler;
    std::shared_ptr<const int> m_identity = std::make_shared<const int>(0);
};

// A value of the information: a property-list value or the artwork.
using NowPlayingValue = std::variant<foundation::Value, MediaItemArtwork>;
using NowPlayingInfo = std::map<std::string, NowPlayingValue>;

// The text of a value in log lines: the property-list value's description, or the artwork's.
std::string describe(const NowPlayingValue& value);

class NowPlayingInfoCenter {
public:
    static NowPlayingInfoCenter& defaultCenter();

    NowPlayingInfo nowPlayingInfo() const;
    void setNowPlayingInfo(NowPlayingInfo info);
    PlaybackState playbackState() const;
    void setPlaybackState(PlaybackState state);

    // Every set of each, in order (for tests and tools).
    std::vector<NowPlayingInfo> infoChanges() const;
    std::vector<PlaybackState> stateChanges() const;
    // Empty information, state Unknown, no changes.
    void reset();

private:
    mutable std::mutex m_mutex;
    NowPlayingInfo m_info;                              // Guarded by m_mutex.
    PlaybackState m_state = PlaybackState::Unknown;     // Guarded by m_mutex.
    std::vector<NowPlayingInfo> m_infoChanges;          // Guarded by m_mutex.
    std::vector<PlaybackState> m_stateChanges;          // Guarded by m_mutex.
};

} // namespace platform::mediaplayer
