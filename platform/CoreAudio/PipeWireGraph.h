// PipeWireGraph: the state of PipeWireSystem's client on the graph, shared by the files that keep it (private to the backend).
//
// PipeWireSystem.cpp keeps the registry, the listeners and the world's
// devices, defaults and processes; PipeWireTaps.cpp keeps the process taps on
// the client streams and the guard of the links they take. Both run on the
// client's thread loop (or hold its lock), as everything here does.
#pragma once

#include "platform/CoreAudio/AudioWorldDescription.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALPlayback.h"
#include "platform/CoreAudio/PipeWireSystem.h"
#include "platform/CoreAudio/PipeWireTapNode.h"

#include "platform/CoreAudio/PipeWireHeaders.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::coreaudio {

class PipeWireIO;

namespace pipewire {

using Properties = std::map<std::string, std::string, std::less<>>;

inline std::string valueOf(const Properties& properties, std::string_view key)
{
    auto found = properties.find(key);
    return found == properties.end() ? std::string() : found->second;
}

inline uint32_t numberOf(const Properties& properties, std::string_view key, uint32_t otherwise)
{
    const std::string text = valueOf(properties, key);
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    return text.empty() || *end != 0 || value > UINT32_MAX ? otherwise : uint32_t(value);
}

inline bool isDeviceClass(std::string_view mediaClass)
{
    return mediaClass == "Audio/Sink" || mediaClass == "Audio/Source" || mediaClass == "Audio/Duplex" || mediaClass == "Audio/Source/Virtual"
        || mediaClass == "Audio/Sink/Virtual";
}

inline AudioObjectPropertyAddress address(const char (&selector)[5], AudioObjectPropertyScope scope, AudioObjectPropertyElement element = 0)
{
    return {kFourCC(selector), scope, element};
}

} // namespace pipewire

struct PipeWireSystem::Graph {
    using Properties = pipewire::Properties;

    struct Bound {
        Graph* graph = nullptr;
        uint32_t id = 0;
        pw_proxy* proxy = nullptr;
        spa_hook listener {};
        Properties properties;
        bool haveInfo = false;
    };
    struct Node : Bound {
        pw_node_state state = PW_NODE_STATE_SUSPENDED;
        bool hasProps = false;   // The node offers a Props parameter.
        bool haveProps = false;  // ... and it has arrived.
        bool hasLatency = false; // The node offers a ProcessLatency parameter.
        std::optional<spa_process_latency_info> latency; // ... and what it says.
        std::vector<float> volumes;
        bool mute = false;
        std::string mediaClass() const { return pipewire::valueOf(properties, PW_KEY_MEDIA_CLASS); }
    };
    struct Device : Bound { };
    struct Client : Bound { };
    struct Metadata : Bound {
        std::string name;
    };
    struct Link {
        uint32_t outputNode = 0;
        uint32_t inputNode = 0;
        uint32_t outputPort = 0;
        uint32_t inputPort = 0;
    };
    struct Port {
        uint32_t node = 0;
        bool output = false;
        bool monitor = false;
        std::string channel;
    };
    // A link a muting tap took from a stream, to be made again when the tap lets the stream go.
    struct Taken {
        uint32_t outputPort = 0;
        uint32_t inputNode = 0;
        uint32_t inputPort = 0;
    };
    struct Tap {
        HALPlayback::TapSelection selection;
        std::unique_ptr<PipeWireTapNode> node;
        std::string nodeName;
        std::map<uint32_t, std::vector<pw_proxy*>> links;  // stream node -> our links from it to the tap
        std::map<uint32_t, std::vector<Taken>> taken;      // stream node -> its links to devices, while the tap mutes it
    };
    // The taps' rings, for the HAL's readers on other threads.
    struct Rings {
        std::mutex lock;
        std::map<AudioObjectID, std::shared_ptr<PipeWireTapRing>> rings; // Guarded by lock.
    };
    struct Mirrored {
        AudioObjectID object = 0;
        std::string shape; // What can't change without the device being made anew.
        std::string name;
        // The node's volumes and mutes last put into the world: only a change of the node's own is put
        // there again, so a pass never undoes a value set here that has not reached the graph yet.
        std::map<std::pair<AudioObjectPropertyScope, AudioObjectPropertyElement>, Float32> toldVolumes;
        std::map<AudioObjectPropertyScope, bool> toldMutes;
    };

    std::shared_ptr<HAL> hal;
    Options options;

    pw_thread_loop* thread = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    spa_hook coreListener {};
    spa_hook registryListener {};
    spa_source* retryTimer = nullptr;
    spa_source* changed = nullptr;

    // Everything below belongs to the loop's thread, or to whoever holds its lock.
    bool isConnected = false;
    bool broken = false;
    bool saidMissing = false;
    uint64_t syncsAsked = 0; // Round trips started, and finished: done answers a sync only
    uint64_t syncsDone = 0;  // once a second one, after the binds of the first, has come back.
    int pendingSeq = -1;
    bool secondLeg = false;
    // A connection's first picture waits, a few round trips at most, for the volumes of devices whose
    // parameters were asked for at their first info: a device is mirrored only with them, and a server
    // that serves once the picture is in promises its first client the machine's devices.
    static constexpr unsigned kFirstPictureParamLegs = 8;
    bool firstPictureTaken = false;
    unsigned paramLegs = 0;
    bool awaitsDeviceParams() const;
    std::map<uint32_t, std::unique_ptr<Node>> nodes;
    std::map<uint32_t, std::unique_ptr<Device>> devices;
    std::map<uint32_t, std::unique_ptr<Client>> clients;
    std::map<uint32_t, std::unique_ptr<Metadata>> metadata;
    std::map<uint32_t, Link> links;
    std::map<uint32_t, Port> ports;
    std::map<std::string, std::string> defaults; // metadata key -> node name
    // The graph's defaults last put into the world, as for a device's volumes (Mirrored::toldVolumes).
    std::map<DefaultDevice, AudioObjectID> toldDefaults;
    // Process taps on the client streams: their nodes (by node name, as the
    // registry tells them), the links we asked the server to destroy and have
    // not seen go yet, and the links we made again for streams let go, which
    // outlive us.
    std::map<AudioObjectID, Tap> taps;
    std::map<std::string, uint32_t> tapNodes;
    std::set<uint32_t> destroying;
    std::vector<pw_proxy*> restored;
    // The guard of the links taken (guardLinks), started with the first one.
    int guard = -1;
    pid_t guardPid = -1;
    void tellGuard(char change, uint32_t stream, const Taken& link);
    // A guard that dies is replaced at once and told every link still taken:
    // a server killed after it would otherwise leave those streams on no device.
    spa_source* guardWatch = nullptr;
    void replaceGuard();
    // The links taken, as the "default" metadata keeps them on each stream
    // (PipeWireSystem::kTakenKey): stream node -> key -> value, every owner's.
    std::map<uint32_t, std::map<std::string, std::string>> takenRecords;
    void recordTaken(uint32_t stream);
    // What a recorded owner no longer on the graph took from a stream, read once it is seen gone.
    std::vector<Taken> untendedLinks(uint32_t stream) const;
    void restoreUntended();
    std::set<std::pair<uint32_t, std::string>> restoring; // (stream, key) whose links were asked for again
    bool ownerOnGraph(SInt32 owner) const;
    // Links made again whose making the server has not yet answered
    // (givenBackSeq): the guard keeps them until it has, since a link asked
    // for is only written out when the loop next runs, and a server that ends
    // or is killed before then would leave the stream on no device.
    std::vector<std::pair<uint32_t, Taken>> givingBack;
    int givenBackSeq = -1;
    void letGuardGo();
    // Set while the server goes: what the world still holds is not tapped again.
    bool closing = false;
    std::shared_ptr<Rings> rings = std::make_shared<Rings>();
    // The graph's rate and quantum: a forced one (0: none) over the configured one.
    uint32_t rate = 48000;
    uint32_t configuredRate = 48000;
    uint32_t forcedRate = 0;
    std::vector<uint32_t> allowedRates;
    uint32_t quantum = 1024;
    uint32_t configuredQuantum = 1024;
    uint32_t forcedQuantum = 0;
    // The devices' IO procedures, on streams of this client's.
    std::shared_ptr<PipeWireIO> io;
    std::map<uint32_t, Mirrored> mirroredDevices; // node id -> the HAL's device
    // The aggregates that run on the graph, and what each tells of its drift
    // correction (kAudioAggregateDevicePropertyDriftCorrection): how many
    // members its description has, which member each ring it reads stands
    // for, and the values told last. The timer tells them anew each second.
    struct OnGraph {
        size_t members = 0;
        std::vector<size_t> ringMembers;
        std::vector<Float64> told;
    };
    std::map<AudioObjectID, OnGraph> aggregates;
    // Aggregates of devices of the graph and of the simulated world, told once (mirrorAggregates).
    std::set<AudioObjectID> toldSimulated;
    // An aggregate's input sub-device (by the aggregate and its place in the
    // composition): a node of ours linked from the device's capture ports, so
    // that it runs on the device's own driver, whose ring the aggregate's
    // cycle reads as it reads a tap's.
    struct SubDeviceInput {
        uint32_t deviceNode = 0;
        std::unique_ptr<PipeWireTapNode> node;
        std::string nodeName;
        std::vector<pw_proxy*> links;
    };
    std::map<std::pair<AudioObjectID, size_t>, SubDeviceInput> subDeviceInputs;
    // Lets go of the inputs `which` chooses, their nodes leaving the graph with their links.
    void releaseSubDeviceInputs(const std::function<bool(AudioObjectID aggregate, size_t member)>& which);
    spa_source* correctionTimer = nullptr;
    std::map<SInt32, AudioObjectID> mirroredProcesses;

    // An observer the world calls while the graph closes (it may have taken a
    // copy of the observer before it was removed) finds it closed.
    struct Gate {
        std::shared_mutex lock;
        bool closed = false; // Guarded by lock.
    };
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    uint64_t observer = 0;

    ~Graph();
    bool connect();
    void disconnect();
    void scheduleRetry(std::chrono::milliseconds after);
    void startSync();
    void mirror();
    void mirrorDevices();
    void mirrorDefaults();
    void mirrorProcesses();
    // Process taps on the graph (the loop's thread).
    void syncTaps();
    void releaseTap(AudioObjectID object, Tap& tap, bool giveBack);
    void releaseStream(Tap& tap, uint32_t stream, bool giveBack);
    void releaseTaps(bool giveBack);
    // Aggregates of output devices of ours, with input devices and taps of ours, run on their outputs' nodes (PipeWireIO).
    void mirrorAggregates();
    void tellCorrections();
    bool isTapNode(uint32_t node) const;
    // The node name of the tap's node: its UID, else its object's number; node names of ours start "tonara-tap." or
    // "tonara-input." (tapNodes holds both).
    std::string tapNodeName(AudioObjectID tap) const;
    SInt32 pidOf(const Node& node) const;
    DeviceDescription describe(const Node& node) const;
    void pushToGraph(AudioObjectID object, const std::vector<AudioObjectPropertyAddress>& addresses);
    void writeProps(Node& node, const std::vector<float>& volumes, bool mute);

    static const pw_core_events coreEvents;
    static const pw_registry_events registryEvents;
    static const pw_node_events nodeEvents;
    static const pw_device_events deviceEvents;
    static const pw_client_events clientEvents;
    static const pw_metadata_events metadataEvents;
};

} // namespace platform::coreaudio
