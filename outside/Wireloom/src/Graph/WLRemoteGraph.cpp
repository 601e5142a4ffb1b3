#include "WLRemoteGraph.h"

#include "HDXDispatchNotifier.h"
#include "HDXDispatchQueue.h"
#include "HDXDispatchReceiver.h"
#include "HDXError.h"
#include "HDXSignatureCoder.h"
#include "KSAudiodClient.h"
#include "platform/Mach/Mach.h"

#include <mutex>

using platform::foundation::Dictionary;
using platform::foundation::Value;
namespace mach = platform::mach;

namespace {
constexpr const char* kGraphKey = "graph";
constexpr const char* kHasNewStateKey = "hasNewState";
constexpr const char* kIsConnectedKey = "isConnected";
}

// Stores a flag and tells the graph's observers when it changed, from
// whichever thread changes it; after the graph's end it only stores.
struct WLRemoteGraph::Announcer {
    // Recursive: an observer may clear the flag it was told of.
    std::recursive_mutex lock;
    WLRemoteGraph* owner = nullptr;  // Guarded by lock.

    void set(std::atomic<bool>& flag, bool value, const char* key)
    {
        std::lock_guard hold(lock);
        if (flag.load() == value)
            return;
        if (!owner) {
            flag.store(value);
            return;
        }
        owner->willChangeValueForKey(key);
        flag.store(value);
        owner->didChangeValueForKey(key);
    }
    void detach()
    {
        std::lock_guard hold(lock);
        owner = nullptr;
    }
};

WLRemoteGraph::WLRemoteGraph() : m_announcer(std::make_shared<Announcer>())
{
    m_announcer->owner = this;
    registerKey(kHasNewStateKey, [this] { return platform::observation::AnyValue(hasNewState()); }, nullptr, false);
    registerKey(kIsConnectedKey, [this] { return platform::observation::AnyValue(isConnected()); }, nullptr, false);
}

void WLRemoteGraph::clearNewState()
{
    m_announcer->set(m_newState, false, kHasNewStateKey);
}

const HDXGraphConfig::Class& WLRemoteGraph::remoteClass()
{
    static const auto& made = *new Class{"WLRemoteGraph", &HDXGraphConfig::configClass(), [] { return std::make_shared<WLRemoteGraph>(); }};
    return made;
}

void WLRemoteGraph::registerClass()
{
    HDXGraphConfig::registerClass(remoteClass());
}

std::shared_ptr<WLRemoteGraph> WLRemoteGraph::initWithGraph(std::shared_ptr<WLGraph> graph)
{
    if (!graph || graph->uid().empty() || graph->uid().size() > WLGraphConfig::kMaxUIDLength)
        return nullptr;
    auto remote = std::make_shared<WLRemoteGraph>();
    const Value archive(Dictionary{{"managed", true}, {"name", graph->uid()}, {"started", false}, {"uid", graph->uid()}});
    if (!remote->HDXGraphConfig::initWithArchive(&archive))
        return nullptr;
    remote->m_graph = std::move(graph);
    return remote;
}

WLRemoteGraph::~WLRemoteGraph()
{
    m_announcer->detach();
    disconnect();
    // A queue's thread holds its queue until the queue is cancelled: without this, every graph that was ever linked
    // to the daemon left its notifier's thread behind for the process's life.
    if (m_queue)
        m_queue->cancel();
}

platform::Result<void> WLRemoteGraph::initWithArchive(const Value* archive)
{
    if (auto base = HDXGraphConfig::initWithArchive(archive); !base)
        return base;
    const Value* description = archive->find(kGraphKey);
    if (description == nullptr)
        return hdx_errorWithString("graph not valid");
    auto graph = WLGraph::createFromConfig(*description);
    if (!graph)
        return hdx_errorWithString("graph not valid");
    m_graph = *graph;
    return {};
}

Dictionary WLRemoteGraph::archive() const
{
    Dictionary archive = HDXGraphConfig::archive();
    archive.set("class", remoteClass().name);
    if (m_graph)
        archive.set(kGraphKey, m_graph->config());
    return archive;
}

void WLRemoteGraph::encodeSignature(HDXSignatureCoder& coder) const
{
    HDXGraphConfig::encodeSignature(coder);
    if (m_graph)
        coder.encodeDictionary(m_graph->config());
}

platform::Result<void> WLRemoteGraph::connect()
{
    if (isConnected())
        return {};
    // What a link the daemon dropped left behind goes first.
    disconnect();
    if (!uid())
        return hdx_errorWithString("UID not valid");
    auto client = m_client ? m_client : KSAudiodClient::sharedClient();
    mach::PortName port = mach::MACH_PORT_NULL;
    if (mach::allocate(mach::Right::Receive, &port) != mach::KERN_SUCCESS)
        return hdx_errorWithString("notifier not valid");
    // State notices that wait collapse into one: each says only "there is new state".
    (void)mach::setQueueLimit(port, 1);
    auto notifier = HDXDispatchReceiver::init(port, HDXDispatchReceiver::kOwnsReceiveRight);
    notifier->setMessageHandler([flag = m_newStateFlag, announcer = m_announcer](const std::shared_ptr<HDXDispatchReceiver>&,
                                    const mach::MessageHeader*) { announcer->set(*flag, true, kHasNewStateKey); });
    const std::string graphUID = *uid();
    auto runner = client->connectGraphRunner(&graphUID, port);
    if (!runner) {
        notifier->cancel();
        return runner.error();
    }
    if (!m_queue)
        m_queue = HDXDispatchQueue::initWithName(std::string("WLRemoteGraph.notifier"));
    m_notifier = std::move(notifier);
    m_notifier->setDispatchQueue(m_queue);
    m_runnerPort = *runner;
    m_client = client;
    m_announcer->set(m_connected, true, kIsConnectedKey);
    // A runner the daemon drops (it restarted or ended) ends the link.
    m_runnerWatch = HDXDispatchNotifier::init(m_runnerPort, mach::MACH_NOTIFY_DEAD_NAME);
    m_runnerWatch->setNotificationHandler([connected = m_connectedFlag, announcer = m_announcer](const std::shared_ptr<HDXDispatchNotifier>&) {
        announcer->set(*connected, false, kIsConnectedKey);
    });
    m_runnerWatch->setDispatchQueue(m_queue);
    if (m_graph) {
        // The daemon's copy is the one that runs from now on.
        m_graph->setHeldByDaemon(true);
        m_graph->setStateSource([client, runnerPort = m_runnerPort, connected = m_connectedFlag, flag = m_newStateFlag,
                                    announcer = m_announcer]() -> platform::Result<Dictionary> {
            if (!connected->load())
                return hdx_errorWithString("graph not connected");
            // Cleared first: a notice that comes while the state is read stands for what is newer.
            announcer->set(*flag, false, kHasNewStateKey);
            return client->graphRunnerState(runnerPort);
        });
    }
    return {};
}

platform::Result<void> WLRemoteGraph::updateState()
{
    if (!m_graph)
        return hdx_errorWithString("graph not valid");
    if (!isConnected())
        return hdx_errorWithString("graph not connected");
    return m_graph->updateState();
}

void WLRemoteGraph::disconnect()
{
    const bool wasConnected = m_connected.load();
    m_announcer->set(m_connected, false, kIsConnectedKey);
    if (m_runnerWatch) {
        m_runnerWatch->cancel();
        m_runnerWatch.reset();
    }
    if (m_graph) {
        m_graph->setStateSource(nullptr);
        m_graph->setHeldByDaemon(false);
    }
    if (!wasConnected && !mach::isValidName(m_runnerPort))
        return;
    if (m_notifier) {
        m_notifier->cancel();
        m_notifier.reset();
    }
    if (mach::isValidName(m_runnerPort))
        (void)mach::deallocate(m_runnerPort);
    m_runnerPort = mach::MACH_PORT_NULL;
}
