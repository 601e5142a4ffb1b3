// Graphs: the graphs clients register with the daemon, read within the graph framework's bounds and run on the audio system.
#pragma once

#include "FanOut.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class HDXDispatchQueue;
class HDXSessionRunner;
class WLGraph;
class WLHDXGraphRunner;
class WLNode;
class WLRemoteGraph;

namespace orbaudiod {

class PlayingProcessesWatch;

// A graph as a create or update request (4891, 4892) carries it: {"config":
// the remote graph's archive}, whose "graph" is the graph's description.
struct GraphRequest {
    std::string uid;
    // As sent, "class" and all; what 4894 hands back.
    platform::foundation::Dictionary archive;
    // The graph to run; nothing for a configuration of another class, which is only kept.
    std::shared_ptr<WLRemoteGraph> remote;
};

// Reads a request from any process of the user: a remote graph's archive
// must hold a description the framework's bounded reader takes, whose graph
// has the archive's uid and whose links form no loop; an archive of another
// class must read as a graph configuration's. Errors
// carry the texts clients recognise: "UID not valid" for a missing or
// oversized uid, "config not valid" for anything else.
[[nodiscard]] platform::Result<GraphRequest> readGraphRequest(const platform::foundation::Dictionary& body);

// What a graph's node reports back to the clients connected to its runner.
struct NodeState {
    std::vector<float> peakLevels;
    std::vector<float> rmsLevels;
    std::vector<float> clipLevels;
    std::optional<double> latency;
    std::optional<std::string> error;
};

// The registered graphs. The catalogue (requests, owners, the answers) is the
// serving thread's; the running graphs belong to a queue of their own, since
// starting one may reach the daemon itself (a sender's registry), which the
// serving thread must stay free to answer. A graph runs from its creation
// until its deletion, unless it is on demand: then it runs while a process
// its source nodes capture plays, or while one of its receiver nodes is sent
// to by a graph that runs here (an output graph the other graphs of an
// application feed). Graphs of one workgroup share a runner.
class Graphs {
public:
    Graphs();
    ~Graphs();

    // `owner` is the connection the request came on: its graphs go with it.
    [[nodiscard]] platform::Result<platform::foundation::Dictionary> create(
        const platform::foundation::Dictionary& body, uint64_t owner);
    [[nodiscard]] platform::Result<platform::foundation::Dictionary> update(const platform::foundation::Dictionary& body);
    [[nodiscard]] platform::Result<platform::foundation::Dictionary> remove(const platform::foundation::Dictionary& body);
    // The archive as sent, with "started" saying whether the graph runs now.
    [[nodiscard]] platform::Result<platform::foundation::Dictionary> find(const platform::foundation::Dictionary& body) const;
    platform::foundation::Dictionary uids() const;
    bool holds(const std::string& uid) const { return m_catalogue.count(uid) != 0; }

    // Every graph of a connection that closed stops and goes.
    void ownerGone(uint64_t owner);
    // Every graph stops and goes (a restart).
    void clear();
    // Waits until what was asked of the running graphs is done (tests, stop).
    void settle() const;

    // The test controls: the next create refused with `message`; a node's
    // error or latency as its state reports it (nothing clears).
    void refuseNextCreate(std::string message) { m_refusal = std::move(message); }
    [[nodiscard]] platform::Result<void> setNodeError(const std::string& graph, const std::string& node, std::optional<std::string> error);
    [[nodiscard]] platform::Result<void> pinNodeLatency(const std::string& graph, const std::string& node, std::optional<double> latency);
    // A meter's peak levels as its state reports them, in place of what it measures; none measures again.
    [[nodiscard]] platform::Result<void> pinNodeLevels(const std::string& graph, const std::string& node, std::optional<std::vector<float>> peaks);

    // The state of each node of a graph, by node uid; nothing for an unknown graph. Any thread.
    std::optional<std::map<std::string, NodeState>> state(const std::string& uid) const;
    // Whether a graph runs now. Any thread.
    bool isStarted(const std::string& uid) const;

    // The process the runner lists of the daemon's virtual devices name while
    // a running graph's player plays to them: the daemon's, which runs the IO.
    void setProcessID(int32_t pid) { m_processID = pid; }
    // A virtual device appeared: its runner list is written again, after what
    // was asked of the running graphs before.
    void devicesChanged();
    // The players of the virtual device `uid` as its configuration now lists
    // them (none once it is deleted): a graph that plays to it plays to them
    // instead (see fannedOut()), from its next cycle on when the layout stays,
    // else after a restart of the graph. Its runner list names the daemon
    // while such a graph runs, as it would were the graph playing to it.
    // From then on the device is the daemon's own: a capture of its output
    // hears what the graphs here play to it (see withDeviceFeeds()), so an
    // on-demand graph of such a capture runs while one of them plays there.
    void setDevicePlayers(const std::string& uid, std::vector<HDXPlayer> players);
    // The virtual device `uid` was deleted: graphs play to it as sent, and nothing of it is heard by its captures.
    void deviceDeleted(const std::string& uid);

    struct Live;

private:
    struct Entry {
        platform::foundation::Dictionary archive;
        uint64_t owner = 0;
        // Nothing for a configuration that is only kept.
        std::shared_ptr<Live> live;
    };
    void stop(const std::shared_ptr<Live>& live);
    // Queues a client's request for the queue; the queue's requests come through here.
    void handleRequest(std::function<void()> work);
    // The queue's: every runner's session holds its starts, or they are released.
    void holdSessionStarts();
    void releaseSessionStarts();
    // The queue's: runs the graph on its workgroup's runner.
    void startLive(Live& live);
    void playingChanged();
    // The queue's: the look at the playing processes a request calls for is made once the requests that wait
    // behind it have been handled too, once for the burst: a burst of applications that ended took a look each,
    // and the sessions' held starts ran out between them, one restart after another. (A request's feeds are
    // refreshed at once: a graph that captures a virtual device hears nothing until they are.)
    void playingChangedAfterTheBurst();
    void watchPlaying();
    void publishRunners();
    // The queue's: the captures of the virtual devices found again in every
    // graph, and each graph whose feeds no longer match them run again.
    void refreshFeeds();
    void applyDevicePlayers(const std::string& uid, std::vector<HDXPlayer> players);
    // The queue's: runs `description` as the players of the virtual devices have it.
    [[nodiscard]] platform::Result<void> run(Live& live, const platform::foundation::Value& description);

    std::map<std::string, Entry> m_catalogue;
    std::vector<std::string> m_order;
    std::optional<std::string> m_refusal;
    std::shared_ptr<HDXDispatchQueue> m_queue;
    // The queue's: the runners by workgroup ("" for graphs of none).
    std::map<std::string, std::shared_ptr<WLHDXGraphRunner>> m_runners;
    // The requests queued and not yet begun, and the queue's sessions whose starts it holds meanwhile.
    std::atomic<int> m_waitingRequests {0};
    std::vector<std::shared_ptr<HDXSessionRunner>> m_heldSessions;
    // The queue's: a look at the playing processes left for the end of the burst.
    bool m_playingToLookAt = false;
    // A look at the playing processes is queued and not yet begun.
    std::atomic<bool> m_playingLookQueued {false};
    // What any thread may read: the live graphs by uid.
    mutable std::mutex m_lock;
    std::map<std::string, std::shared_ptr<Live>> m_live;
    std::unique_ptr<PlayingProcessesWatch> m_watch;
    std::atomic<int32_t> m_processID;
    // The queue's: the devices running graphs played to when it last wrote their runner lists.
    std::set<std::string> m_playedDevices;
    // The queue's: the virtual devices' players.
    DevicePlayers m_devicePlayers;
    // The queue's: the virtual devices the daemon hosts, and where what its
    // graphs play to each is heard (see withDeviceFeeds()).
    std::set<std::string> m_hostedDevices;
    DeviceListeners m_listeners;
};

} // namespace orbaudiod
