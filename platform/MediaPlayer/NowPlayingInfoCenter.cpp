// platform::mediaplayer::NowPlayingInfoCenter: the recorded now-playing information and playback state.
#include "platform/MediaPlayer/NowPlayingInfoCenter.h"

#include <cmath>

namespace platform::mediaplayer {

// Keeps the latest now-playing information and playback state together with a history of every
// set, all behind one mutex. A setter adds to the history and replaces the current value under one
// lock, so the two agree; readers get copies. The history grows until reset is called.
MediaItemArtwork::MediaItemArtwork(CGSize bounds, std::function<ArtworkImage(CGSize)> requestHandler)
    : m_bounds(bounds)
    , m_requestHandler(std::move(requestHandler))
{
}

// Sizes are rounded to whole numbers, halves away from zero: a width of 99.5 reads as 100.
std::string MediaItemArtwork::description() const
{
    return "<MPMediaItemArtwork bounds={" + std::to_string(std::lround(m_bounds.width)) + ", "
        + std::to_string(std::lround(m_bounds.height)) + "}>";
}

std::string describe(const NowPlayingValue& value)
{
    if (const auto* artwork = std::get_if<MediaItemArtwork>(&value))
        return artwork->description();
    // The variant has two alternatives, so what is not artwork is a property-list value.
    return std::get<foundation::Value>(value).description();
}

NowPlayingInfoCenter& NowPlayingInfoCenter::defaultCenter()
{
    // Kept for the process: queue threads may still publish at exit.
    static auto* center = new NowPlayingInfoCenter();
    return *center;
}

NowPlayingInfo NowPlayingInfoCenter::nowPlayingInfo() const
{
    std::lock_guard lock(m_mutex);
    return m_info;
}

void NowPlayingInfoCenter::setNowPlayingInfo(NowPlayingInfo info)
{
    std::lock_guard lock(m_mutex);
    // The copy must come before the move below, or the history would record a moved-from map.
    // Setting the same information twice records it twice.
    m_infoChanges.push_back(info);
    m_info = std::move(info);
}

PlaybackState NowPlayingInfoCenter::playbackState() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void NowPlayingInfoCenter::setPlaybackState(PlaybackState state)
{
    std::lock_guard lock(m_mutex);
    m_stateChanges.push_back(state);
    m_state = state;
}

std::vector<NowPlayingInfo> NowPlayingInfoCenter::infoChanges() const
{
    std::lock_guard lock(m_mutex);
    return m_infoChanges;
}

std::vector<PlaybackState> NowPlayingInfoCenter::stateChanges() const
{
    std::lock_guard lock(m_mutex);
    return m_stateChanges;
}

void NowPlayingInfoCenter::reset()
{
    // One lock for all four, so no reader finds an empty history beside old information.
    std::lock_guard lock(m_mutex);
    m_info.clear();
    m_state = PlaybackState::Unknown;
    m_infoChanges.clear();
    m_stateChanges.clear();
}

} // namespace platform::mediaplayer
