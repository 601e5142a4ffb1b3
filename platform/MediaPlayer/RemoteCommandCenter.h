// platform::mediaplayer::RemoteCommandCenter: the media commands a process takes from the system, recorded.
#pragma once

// The system sends play, pause and the like from keys and controls to the
// process that shows what is playing; a process turns each command on or off.
// Here each command only records whether it is enabled. Any thread.
//
//     RemoteCommandCenter::shared().command(RemoteCommand::Pause).setEnabled(false);

#include <array>
#include <atomic>
#include <cstddef>

namespace platform::mediaplayer {

enum class RemoteCommand : size_t { Play, Pause, TogglePlayPause, NextTrack, PreviousTrack, ChangePlaybackPosition, Count };

class RemoteCommandCenter {
public:
    class Command {
    public:
        // On by default, as the system's commands are.
        bool isEnabled() const { return m_enabled.load(); }
        void setEnabled(bool enabled) { m_enabled.store(enabled); }

    private:
        std::atomic<bool> m_enabled{true};
    };

    static RemoteCommandCenter& shared();

    Command& command(RemoteCommand which) { return m_commands[static_cast<size_t>(which)]; }
    // Every command on again (for tests).
    void reset();

private:
    std::array<Command, static_cast<size_t>(RemoteCommand::Count)> m_commands;
};

} // namespace platform::mediaplayer
