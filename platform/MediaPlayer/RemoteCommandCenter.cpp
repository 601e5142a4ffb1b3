// platform::mediaplayer::RemoteCommandCenter: the process's one centre.
#include "platform/MediaPlayer/RemoteCommandCenter.h"

namespace platform::mediaplayer {

RemoteCommandCenter& RemoteCommandCenter::shared()
{
    // Kept for the process: handlers on queue threads may still reach it at exit.
    static auto* center = new RemoteCommandCenter();
    return *center;
}

void RemoteCommandCenter::reset()
{
    for (auto& command : m_commands)
        command.setEnabled(true);
}

} // namespace platform::mediaplayer
