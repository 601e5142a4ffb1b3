// WLRemoteGraph: a graph as the audio daemon keeps and runs it, and this process's link to the daemon's copy.
#pragma once

#include <atomic>
#include <memory>

#include "HDXGraphConfig.h"
#include "WLGraph.h"
#include "platform/Foundation/Result.h"
#include "platform/Observation/Observable.h"

class HDXDispatchNotifier;
class HDXDispatchQueue;
class HDXDispatchReceiver;
class KSAudiodClient;

// The archive is the base's (uid, name, managed, started, workgroup …) with
// "class" and "graph", the graph's description; a description read back is
// bounded as every description from outside is. connect() asks the daemon
// for the runner of the graph it holds under the uid (from then on the graph
// runs in the daemon only: see WLGraph::setHeldByDaemon) and listens for the
// daemon's state notices, which set hasNewState() (any thread) until the
// owner reads the state: updateState(), or the graph's own updateState() and
// updateStateForNodes(), which fetch it through the runner while connected.
// The link ends with disconnect() or when the daemon drops the runner (a
// restart, the daemon's end): isConnected() turns false by itself then.
// Both "hasNewState" and "isConnected" are key-value observable; their
// changes are announced on the thread that makes them, the notifier's queue
// included, so an owner can sleep until there is state to read.
class WLRemoteGraph : public HDXGraphConfig, public platform::observation::Observable {
public:
    static const Class& remoteClass();
    // Makes the class known to archives read in this process; once is enough, more do no harm.
    static void registerClass();

    // Nothing for a graph without uid.
    static std::shared_ptr<WLRemoteGraph> initWithGraph(std::shared_ptr<WLGraph> graph);
    WLRemoteGraph();
    ~WLRemoteGraph() override;

    const Class& instanceClass() const override { return remoteClass(); }
    [[nodiscard]] platform::Result<void> initWithArchive(const platform::foundation::Value* archive) override;
    platform::foundation::Dictionary archive() const override;
    void encodeSignature(HDXSignatureCoder& coder) const override;

    const std::shared_ptr<WLGraph>& graph() const { return m_graph; }

    // The daemon client; the process's own unless set.
    void setClient(std::shared_ptr<KSAudiodClient> client) { m_client = std::move(client); }
    [[nodiscard]] platform::Result<void> connect();
    void disconnect();
    bool isConnected() const { return m_connected.load(); }
    // The graph's nodes take the daemon's state of them (levels, errors, latencies).
    [[nodiscard]] platform::Result<void> updateState();
    bool hasNewState() const { return m_newState.load(); }
    // The owner has read the state.
    void clearNewState();

    struct Announcer;

private:
    std::shared_ptr<WLGraph> m_graph;
    std::shared_ptr<KSAudiodClient> m_client;
    std::shared_ptr<HDXDispatchQueue> m_queue;
    std::shared_ptr<HDXDispatchReceiver> m_notifier;
    std::shared_ptr<HDXDispatchNotifier> m_runnerWatch;
    uint32_t m_runnerPort = 0;
    // Shared with the runner's dead-name handler.
    std::shared_ptr<std::atomic<bool>> m_connectedFlag = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool>& m_connected = *m_connectedFlag;
    // Shared with the notifier's handler, which may outlive a disconnect by one message.
    std::shared_ptr<std::atomic<bool>> m_newStateFlag = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool>& m_newState = *m_newStateFlag;
    // Shared with the handlers above, which announce through it while this object lives.
    std::shared_ptr<Announcer> m_announcer;
};
