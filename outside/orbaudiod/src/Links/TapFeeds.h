// TapFeeds: the registered taps fed by the audio system: what their sources capture through an IO context of the
// tap's process, and what comes back played to their players.
#pragma once

#include "HDXPlayer.h"
#include "HDXSource.h"

#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Mach/MachTypes.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HDXDispatchQueue;
class HDXTapConfig;

namespace orbaudiod {

class PlayingProcessesWatch;

// A tap is fed while a process one of its sources selects plays on that
// source's device (by UID, any device for a source naming none; a source
// that leaves its named processes out selects every other process, never
// the daemon's own): the daemon asks the tap's process for an IO context of
// the tap's channels at the device's rate, 512 frames, naming those
// processes, that device and the source's muting mode, and captures the
// sources as the tap configuration has them into one buffer a cycle, which
// goes through the context and then to the tap's players. A source its tap
// mutes ("always", "capturing") is silent on its device while captured; one
// it does not ("never") is processed in place: its own sound leaves the
// device and what comes back is played there instead. A cycle the context does not answer within
// 4 ms plays silence. A changed configuration, another set of playing
// processes or a device that comes or goes stops the feed and starts it
// again as things are now; it stops when none of its processes plays, the
// tap goes or its port dies. While the audio system does not answer (its
// server killed) every feed stays as it is, and the service's restart
// looks at each again, since the next server may list what the last did.
//
// Threads: the calls from the serving thread only queue the work; the feeds,
// their exchanges with the taps' processes and the captures' set-up are on a
// queue of their own; the cycles on the captures' IO threads.
class TapFeeds {
public:
    TapFeeds();
    ~TapFeeds();
    TapFeeds(const TapFeeds&) = delete;
    TapFeeds& operator=(const TapFeeds&) = delete;

    // A tap registered or changed: a send right of the caller's to its port
    // (copied) and its configuration as sent. A configuration that does not
    // read feeds nothing.
    void tapChanged(const std::string& uid, platform::mach::PortName port, const platform::foundation::Dictionary& config);
    void tapGone(const std::string& uid);
    // Returns once the work asked for before it is done (tests).
    void settle() const;

    // The sources as a feed's capture takes them and the players it plays
    // to: the tap's own, whose routes' coefficients are gains (handed on as
    // the volume scalars the capture's mix turns into them), and for each source the tap does not mute, one on
    // the source's device taking each tap channel back to the numbered
    // device channel it came from ("left" 1, "right" 2), that source then
    // muted while captured.
    struct Capture {
        std::vector<HDXSource> sources;
        std::vector<HDXPlayer> players;
    };
    static Capture captureOf(const HDXTapConfig& config);

    // A playing process of the audio system, as the feeds select them.
    struct PlayingProcess {
        AudioObjectID object = 0;
        int64_t pid = 0;
        std::string bundleID;
        std::vector<AudioObjectID> devices;
    };
    // Every process that plays now, but the daemon's own, and none that
    // ended since the list was read; nothing at all when the list or a read
    // of a listed process is not answered (its server killed, the next one
    // not joined yet), which is not a process fewer.
    static std::optional<std::vector<PlayingProcess>> playingProcesses();

    struct Feed;

private:
    void watchTheSystem();
    // The queue's.
    void refresh();
    void refresh(Feed& feed);

    std::shared_ptr<HDXDispatchQueue> m_queue;
    // The queue's.
    std::map<std::string, std::shared_ptr<Feed>> m_feeds;
    std::unique_ptr<PlayingProcessesWatch> m_watch;
    std::shared_ptr<const void> m_devicesListener;
};

} // namespace orbaudiod
