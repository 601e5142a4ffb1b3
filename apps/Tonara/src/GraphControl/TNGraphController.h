// TNGraphController: the keeper of one processing graph of a source, for one device or shared by several.
#pragma once

// A per-device controller carries what the source plays on its device; a
// shared controller processes the source once for several devices, its
// device being the host the source named when it was made. All graph work
// runs on one serial queue, updateQueue(): the graph, its link to the daemon,
// the fingerprint, the workgroup fields and the controllers() table are
// touched there only. The node tables and state keys are replaced together
// under their own lock, because the state passes read them. A source's
// changes reach the controller on the main thread and queue at most one
// update at a time.
//
// A controller is released when the table lets it go and nobody else holds
// it; it then deletes its graph in the daemon, inline when that happens on
// the update queue, and lets the meters it fed fade.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ControllerKey.h"
#include "TNGraphStateKeys.h"
#include "TNMeterTargets.h"
#include "TNProxyPlayers.h"
#include "TNRunEnvironment.h"
#include "TNAudioProcess.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/UUID.h"

class HDXDevice;
class KSAudiodClient;
class TNEffectModel;
class TNModelSource;
struct TNGraphStatePostprocessSnapshot;
class WLAudioUnitNode;
class WLGraph;
class WLLevelMeterNode;
class WLNode;
class WLRemoteGraph;
class WLSourceNode;

class TNGraphController : public std::enable_shared_from_this<TNGraphController> {
    struct PassKey {
        explicit PassKey() = default;
    };
    class ChangeRelay;

public:
    using SourceNodes = std::unordered_map<std::shared_ptr<TNModelSource>, std::unordered_set<std::shared_ptr<WLSourceNode>>>;
    using MeterNodes = std::unordered_map<TNMeterAddress, std::shared_ptr<WLLevelMeterNode>>;
    using EffectNodes = std::unordered_map<std::shared_ptr<TNEffectModel>, std::unordered_set<std::shared_ptr<WLNode>>>;
    struct NodeTables {
        SourceNodes sourceNodes;  // per-device controllers only
        MeterNodes meterNodes;
        EffectNodes effectNodes;
        std::optional<StateKeys> stateKeys;
    };
    using ControllerTable = std::unordered_map<ControllerKey, std::shared_ptr<TNGraphController>>;

    // Class-level state. The generations are guarded by updateLock(); the rest is atomic.
    struct ClassState {
        std::atomic<bool> asleep{false};
        std::atomic<double> smoothing{0.1};                    // seconds
        std::atomic<double> systemOutputSwitchHoldUntil{0.0};  // host seconds
        int64_t smoothingGeneration = 0;
        int64_t deferredUpdateGeneration = 0;
        int64_t immediateUpdateGeneration = 0;
        int64_t effectHostRefreshGeneration = 0;
        // A design-time preview or playground asks for no pass.
        std::atomic<bool> runningForPreviews{isRunningForPreviews()};
    };

    // Makes no graph: the first update does. Registers with the source's
    // change observers at once on the main thread, else from the main queue.
    static std::shared_ptr<TNGraphController> make(
        std::shared_ptr<TNModelSource> model, std::shared_ptr<HDXDevice> device, bool isSharedGraph);
    TNGraphController(PassKey, std::shared_ptr<TNModelSource> model, std::shared_ptr<HDXDevice> device, bool isSharedGraph);
    ~TNGraphController();
    TNGraphController(const TNGraphController&) = delete;
    TNGraphController& operator=(const TNGraphController&) = delete;

    // Fixed at creation. Any thread.
    const platform::foundation::UUID& uuid() const { return m_uuid; }
    const std::shared_ptr<TNModelSource>& model() const { return m_model; }
    const std::shared_ptr<HDXDevice>& device() const { return m_device; }
    bool isSharedGraph() const { return m_isSharedGraph; }
    // "TNGraphController<" (or "TNGraphController<shared-"), the uuid, "-", the source's name, "-", the device's reference, ">".
    std::string description() const;
    // The shared graph's uid for a shared controller, else the source's on the device; computed on every call.
    std::string graphUID() const;

    // Update queue only.
    const std::shared_ptr<HDXDevice>& workgroupDevice() const { return m_workgroupDevice; }
    void setWorkgroupDevice(std::shared_ptr<HDXDevice> device) { m_workgroupDevice = std::move(device); }
    const std::shared_ptr<WLGraph>& graph() const { return m_graph; }
    void setGraph(std::shared_ptr<WLGraph> graph) { m_graph = std::move(graph); }
    const std::shared_ptr<WLRemoteGraph>& remoteGraph() const { return m_remoteGraph; }
    void setRemoteGraph(std::shared_ptr<WLRemoteGraph> remoteGraph) { m_remoteGraph = std::move(remoteGraph); }
    const std::optional<std::string>& lastAppliedGraphFingerprint() const { return m_lastAppliedGraphFingerprint; }
    void setLastAppliedGraphFingerprint(std::optional<std::string> fingerprint) { m_lastAppliedGraphFingerprint = std::move(fingerprint); }
    const std::optional<std::string>& workgroupUID() const { return m_workgroupUID; }
    void setWorkgroupUID(std::optional<std::string> uid) { m_workgroupUID = std::move(uid); }
    bool needsFullStatePass() const { return m_needsFullStatePass; }
    void setNeedsFullStatePass(bool value) { m_needsFullStatePass = value; }
    double lastFullStatePass() const { return m_lastFullStatePass; }
    void setLastFullStatePass(double uptime) { m_lastFullStatePass = uptime; }
    double lastMeterStatePass() const { return m_lastMeterStatePass; }
    void setLastMeterStatePass(double uptime) { m_lastMeterStatePass = uptime; }

    // The node tables and state keys, replaced as one and read as one. Any thread.
    void replaceNodeTables(NodeTables tables);
    NodeTables nodeTables() const;
    SourceNodes sourceNodes() const;
    EffectNodes effectNodes() const;
    MeterNodes meterNodes() const;
    std::optional<StateKeys> stateKeys() const;

    // Whether a change update is queued and has not started. Any thread.
    bool updatePending() const;

    // The source's change: queues one update unless one is queued already. Any thread.
    void modelDidChange();
    // Runs the update now with the current smoothing; a failure is logged. Update queue.
    void update();
    // Describes `source` (the controller's own, within the system) on the
    // controller's device and keeps, updates in place, or deletes and creates
    // the daemon's graph; the node tables and state keys follow a success. Update queue.
    [[nodiscard]] platform::Result<void> updateWithModel(TNModelSource& source, double smoothing);
    // Applies a ready description with its fingerprint text. Update queue.
    [[nodiscard]] platform::Result<void> updateGraphWithConfig(
        const platform::foundation::Dictionary& description, const std::string& fingerprint);
    // True unless the source keeps Audio Units alive in this graph.
    bool desiredGraphOnDemand() const;
    // The daemon's answer to a create under a uid it holds already.
    static bool isDuplicateGraphUIDError(const platform::Error& error);
    // The keys the state passes read this controller's graph by, on the graph device.
    StateKeys makeStateKeys(const std::shared_ptr<HDXDevice>& graphDevice) const;

    // The proxy player this controller's source plays its device through, if any.
    std::optional<TNProxyPlayerRequest> proxyPlayerRequest() const;
    // One request per player device over every controller and every source that needs proxy playback. Update queue.
    static std::vector<TNProxyPlayerRequest> proxyPlayerRequests();
    // Every source of the models list once it loaded; none before. Update queue or main thread.
    static std::vector<std::shared_ptr<TNModelSource>> modelSources();
    // Tests answer for the models list (an empty answer is a list that did
    // not load); none reads the list again. Any thread.
    static void setModelSourcesProvider(std::function<std::vector<std::shared_ptr<TNModelSource>>()> provider);

    // Whether the application may capture at all: taps on, this login at the
    // console, and no screen capture running unless double capture is allowed. Any thread.
    static bool captureAllowed();
    // Asks each source (on the main queue) to make its taps follow the system
    // output's rate where it captures on a device that could not follow it. Update queue.
    static void updateSampleRateMatchingFlags(
        const std::set<std::shared_ptr<HDXDevice>>& unmatchedDevices, const std::vector<std::shared_ptr<TNModelSource>>& sources);
    // The pass's orders; each is stable, keeping its input order among equals.
    // System devices first.
    static std::vector<std::shared_ptr<HDXDevice>> inDeviceOrder(std::vector<std::shared_ptr<HDXDevice>> devices);
    // By capture precedence, lowest first, then by uid without regard to case.
    static std::vector<std::shared_ptr<TNModelSource>> inCaptureOrder(
        std::vector<std::shared_ptr<TNModelSource>> sources, const std::set<std::string>& remoteSessions);
    // The system output source, then the active sources, then the rest.
    static std::vector<std::shared_ptr<TNModelSource>> inPassOrder(std::vector<std::shared_ptr<TNModelSource>> sources);

    enum class StateUpdateRequest { all = 0, meters = 1 };
    // Runs the state passes inline when already on the update queue, else queues them there. Any thread.
    static void requestStateUpdate(StateUpdateRequest request);
    // The state of every controller's graph (for meters, only the graphs
    // whose meters show), the levels of all in one flush. Update queue.
    static void runStatePasses(StateUpdateRequest request);
    // Reads the graph's state back: at most every 10 s in full and every
    // second for meters while the graph has nothing new, always while its
    // link is down or after an update. Update queue.
    void runStatePass(StateUpdateRequest request);
    // Whether this graph's Audio Unit nodes report the source's effect latencies.
    bool reportsEffectLatencies() const;
    // Tells the effects their errors (once per code) and latencies, and asks
    // for an offset correction when the pass-through player's no longer fits. Main thread.
    void applyStateSnapshot(const TNGraphStatePostprocessSnapshot& snapshot);
    // Gives the pass-through player `uid` the offset `to` unless it moved off `from` meanwhile. Update queue.
    void applyPassthroughSyncOffset(const std::string& uid, double from, double to);
    // The deferred refresh of the sources' effect host devices, run when no
    // later request superseded `generation` and the computer is awake. Update queue.
    static void refreshSharedEffectHosts(int64_t generation);
    // The Audio Unit nodes among `nodes`, in their order.
    static std::vector<std::shared_ptr<WLAudioUnitNode>> audioUnitNodes(const std::vector<std::shared_ptr<WLNode>>& nodes);
    // Stops and deletes the graph in the daemon, inline on the update queue,
    // else synchronously there; a refused delete clears the fields all the same.
    void stopAndDeleteGraph();
    // Stops a graph, ends its link and deletes it in the daemon, then clears
    // the three; a refused delete is ignored. Update queue.
    static void stopAndDeleteInDaemon(
        std::shared_ptr<WLGraph>& graph, std::shared_ptr<WLRemoteGraph>& remoteGraph, std::optional<std::string>& fingerprint);

    // Every graph description runs at 44.1 to 192 kHz (44.1 for no number)
    // and on an even number of channels, at least two.
    static double clampedGraphSampleRate(double rate);
    static uint32_t normalizedGraphChannelCount(int64_t count);

    // Class level.
    static const std::shared_ptr<platform::dispatch::Queue>& updateQueue();  // "TNGraphController.update"
    static std::shared_ptr<std::mutex> updateLock();
    static void setUpdateLock(std::shared_ptr<std::mutex> lock);
    static ClassState& classState();
    // Update queue only.
    static ControllerTable& controllers();

    // Installs what graph control follows (model commits, processes,
    // devices, the system output, running applications, the daemon, engine
    // settings, sleep and wake) and the one-second state timer; once per
    // process, later calls do nothing. Main thread.
    static void start();
    // The system output switched: idle applications are held for 1 s, a pass
    // follows 1.05 s later unless asleep, and an immediate update now. Any thread.
    static void systemOutputDidSwitch();
    // Asks for a pass over all controllers. Any thread.
    // An immediate request adds a pass as soon as the queue is free; every
    // request starts the proxy players that are wanted, schedules the
    // effect-host refresh 0.05 s later and a pass 0.2 s later, each run only
    // when no later request came meanwhile and the computer is awake.
    static void updateWithImmediately(bool immediately);
    // Tests of a controller alone take the requests themselves; none puts the scheduling back.
    static void setUpdateRequestHandler(std::function<void(bool immediately)> handler);
    // The graph descriptions use `seconds` of volume smoothing for that long, then 0.1 s again; a later call supersedes. Any thread.
    static void updateWithVolumeSmoothingWithDuration(double seconds);
    // The pass over every controller: which controllers the sources and
    // target devices want, each made or updated, the rest retired; then the
    // holder graphs, the shared graphs, the proxy players, the workgroups and
    // a full state pass. Update queue.
    static void updateControllers();
    // Runs a pass at once when one of the processes plays on a target device
    // where its application has no controller yet. Any thread.
    static void updateForNewlyActive(const TNAudioProcessSet& processes);
    // The clock of the hold after a system output switch, in seconds.
    static double mediaTime();

    // The devices graphs are built for, and those of them that could not
    // take the system output's sample rate. Update queue.
    struct TargetDevices {
        HDXDeviceSet devices;
        HDXDeviceSet unmatched;
    };
    static TargetDevices graphTargetDevices();
    // An output that plays now, or stopped less than 3 s ago, or stopped
    // after the last system output switch. Update queue.
    static bool isRecentlyActiveOutput(const std::shared_ptr<HDXDevice>& device);
    // The devices an aggregate or stacked system output plays through; none for another one.
    static HDXDeviceSet systemOutputParts(const std::shared_ptr<HDXDevice>& systemOutput);

    // Keeps the applications that play on an output where they have no
    // controller captured (and muted) there, one holder graph per device;
    // none while capture is not allowed. Update queue.
    static void runHolderGraphPass(const std::vector<std::shared_ptr<TNModelSource>>& sources, bool captureAllowed);
    // Starts the proxy players the requests ask for, unless asleep; inline on the update queue, else queued there.
    static void startProxyPlayersIfNeeded();
    // Brings the proxy players in line with the requests on the caller's thread.
    [[nodiscard]] static platform::Result<void> syncProxyPlayerProcesses();

    // The daemon client graphs are registered with: the process's own unless
    // set (tests set theirs; none puts the process's back). Any thread.
    static std::shared_ptr<KSAudiodClient> daemonClient();
    static void setDaemonClient(std::shared_ptr<KSAudiodClient> client);

    // Removes every controller but `excluding` whose graph has, or would
    // have, `graphUID`, deleting its graph first; then asks for one pass.
    // Update queue.
    static void retireControllersMatchingGraphUID(const std::string& graphUID, const TNGraphController* excluding);
    // Whether the controller's graph has, or would register, `graphUID`.
    bool matchesGraphUID(const std::string& graphUID) const;
    static bool isGraphAllowedForTesting(const TNModelSource&, const HDXDevice&) { return true; }
    // The table by source in the debug log: "active controllers:" and a line
    // per source with its device names and "shared", sorted. Update queue.
    static void logActiveControllers();

private:
    void stopAndDeleteStep();
    platform::Result<void> applyGraph(const std::function<platform::foundation::Dictionary()>& description, const std::string& fingerprint);
    platform::Result<void> createGraph(const platform::foundation::Dictionary& description, const std::string& uid, const std::string& fingerprint);
    platform::Result<void> registerGraph(KSAudiodClient& client, const WLRemoteGraph& remote, const std::string& uid);
    void makeGraphRun();
    void refreshNodeTables(TNModelSource& source, const std::shared_ptr<HDXDevice>& resolvedDevice);

    const platform::foundation::UUID m_uuid;
    const std::shared_ptr<TNModelSource> m_model;
    const std::shared_ptr<HDXDevice> m_device;
    const bool m_isSharedGraph;
    std::shared_ptr<HDXDevice> m_workgroupDevice;
    std::shared_ptr<WLGraph> m_graph;
    std::shared_ptr<WLRemoteGraph> m_remoteGraph;
    std::optional<std::string> m_lastAppliedGraphFingerprint;
    mutable std::mutex m_pendingUpdateLock;
    bool m_updatePending = false;  // Guarded by m_pendingUpdateLock.
    mutable std::mutex m_nodeLock;
    NodeTables m_nodeTables;  // Guarded by m_nodeLock.
    bool m_needsFullStatePass = true;
    double m_lastFullStatePass = 0;
    double m_lastMeterStatePass = 0;
    std::optional<std::string> m_workgroupUID;
    const std::shared_ptr<ChangeRelay> m_changeRelay;
};
