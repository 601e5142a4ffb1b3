// PipeWireSystem: the registry, node, device and metadata listeners on PipeWire's thread loop, and the world they keep.
#include "platform/CoreAudio/PipeWireSystem.h"
#include "platform/CoreAudio/PipeWireGraph.h"

#include "platform/CoreAudio/AggregateDevice.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALPlayback.h"
#include "platform/CoreAudio/HALPropertyStore.h"
#include "platform/CoreAudio/PipeWireIO.h"
#include "platform/CoreAudio/PipeWireTapNode.h"

#include "platform/CoreAudio/PipeWireHeaders.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <sstream>
#include <utility>

namespace platform::coreaudio {

using namespace pipewire;

namespace {

// Set while the graph's thread writes to the world: what it writes came from
// the graph and must not go back to it.
thread_local bool t_mirroring = false;

// Marks the current thread for as long as one guard lives; the observer set up in start() checks
// the mark and returns at once. The flag is thread-local, so a client writing from its own thread
// meanwhile is still heard. It is no counter: the inner of two nested guards clears it for the
// outer one too, so a write that must stay unheard may not follow the inner guard.
struct Mirroring {
    Mirroring() { t_mirroring = true; }
    ~Mirroring() { t_mirroring = false; }
    Mirroring(const Mirroring&) = delete;
    Mirroring& operator=(const Mirroring&) = delete;
};

// Copies the strings, since the dictionary belongs to the event that carries it. A null dictionary
// gives an empty map, and items without a key or a value are left out.
Properties fromDict(const spa_dict* dict)
{
    Properties properties;
    if (!dict)
        return properties;
    const spa_dict_item* item;
    spa_dict_for_each(item, dict)
    {
        if (item->key && item->value)
            properties[item->key] = item->value;
    }
    return properties;
}

// The "name" of a default's JSON value ({"name": "alsa_output..."}); empty when it has none.
std::string defaultName(const char* value)
{
    // A null value is how metadata says a key was removed; the empty name returned here makes the
    // listener erase its default.
    if (!value)
        return {};
    // Exceptions are turned off: malformed text from another client comes back as a discarded
    // value instead of throwing through PipeWire's C callback.
    auto json = nlohmann::json::parse(value, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("name") || !json["name"].is_string())
        return {};
    return json["name"].get<std::string>();
}

// Brackets and commas become blanks, then numbers are read until something is not one: "[ 44100,
// 48000 ]" gives {44100, 48000}. Zeros are dropped, and empty text gives an empty list, which
// describe() takes as "the current rate only".
std::vector<uint32_t> rateList(const std::string& text)
{
    std::vector<uint32_t> rates;
    std::string cleaned = text;
    for (char& c : cleaned) {
        if (c == '[' || c == ']' || c == ',')
            c = ' ';
    }
    std::istringstream in(cleaned);
    uint32_t rate = 0;
    while (in >> rate) {
        if (rate > 0)
            rates.push_back(rate);
    }
    return rates;
}

// The nodes applications play or record through. They never become devices: mirrorProcesses()
// groups them by pid into processes.
bool isStreamClass(std::string_view mediaClass)
{
    return mediaClass == "Stream/Output/Audio" || mediaClass == "Stream/Input/Audio";
}

} // namespace


// ---- PipeWire's callbacks, on its thread ----

const pw_core_events PipeWireSystem::Graph::coreEvents = [] {
    pw_core_events events {};
    events.version = PW_VERSION_CORE_EVENTS;
    // Answers to pw_core_sync. The server handles requests in order, so an answer proves that what
    // was asked earlier has been dealt with. A round trip takes two legs, the second for the
    // events that binding the globals in the first one asked for.
    events.done = [](void* data, uint32_t id, int seq) {
        auto* graph = static_cast<Graph*>(data);
        // This number is tracked apart from pendingSeq, since giving streams back and taking a
        // picture of the graph can be under way together. The signal wakes ~Graph, which waits for
        // this answer.
        if (id == PW_ID_CORE && seq == graph->givenBackSeq) {
            graph->letGuardGo();
            pw_thread_loop_signal(graph->thread, false);
        }
        // An older or foreign sync must not advance the legs.
        if (id != PW_ID_CORE || seq != graph->pendingSeq)
            return;
        if (!graph->secondLeg) {
            // The globals are in and bound; their first info comes before this second answer.
            graph->secondLeg = true;
            graph->pendingSeq = pw_core_sync(graph->core, PW_ID_CORE, 0);
            return;
        }
        // Only the first picture waits longer: a device that announced Props but has not sent them
        // would otherwise appear later than the rest. The limit on legs keeps a node that never
        // sends them from holding up start().
        if (!graph->firstPictureTaken && graph->paramLegs < kFirstPictureParamLegs && graph->awaitsDeviceParams()) {
            ++graph->paramLegs;
            graph->pendingSeq = pw_core_sync(graph->core, PW_ID_CORE, 0);
            return;
        }
        // From here on the extra legs are skipped until disconnect() resets this. Clearing
        // pendingSeq also lets the changed event mirror again, which it leaves alone during a
        // round trip.
        graph->firstPictureTaken = true;
        graph->pendingSeq = -1;
        graph->secondLeg = false;
        // The world is brought up to date before the requests count as answered, so start() and
        // roundTrip() return to a world that shows this picture.
        graph->mirror();
        // Requests that joined while this round trip was under way are answered together with the
        // one that began it.
        graph->syncsDone = graph->syncsAsked;
        pw_thread_loop_signal(graph->thread, false);
    };
    events.error = [](void* data, uint32_t id, int, int res, const char* message) {
        auto* graph = static_cast<Graph*>(data);
        // Only a broken pipe on the core means the connection is gone. Errors on single objects
        // are passed over and leave the connection standing.
        if (id != PW_ID_CORE || res != -EPIPE)
            return;
        (void)message;
        // Torn down from the timer, never inside the core's own callback.
        graph->broken = true;
        // The retry timer sees the broken flag and does the disconnect, the emptying of the world
        // and the new connection in one go. The signal after it lets waiting threads notice the
        // flag without sitting out their deadline.
        graph->scheduleRetry(std::chrono::milliseconds(1));
        pw_thread_loop_signal(graph->thread, false);
    };
    return events;
}();

const pw_node_events PipeWireSystem::Graph::nodeEvents = [] {
    pw_node_events events {};
    events.version = PW_VERSION_NODE_EVENTS;
    // The first info makes a node eligible for mirroring. Later ones carry only what changed, as
    // the change mask says, so properties not named there keep their earlier copy.
    events.info = [](void* data, const pw_node_info* info) {
        auto* node = static_cast<Node*>(data);
        node->haveInfo = true;
        node->state = info->state;
        if (info->change_mask & PW_NODE_CHANGE_MASK_PROPS)
            node->properties = fromDict(info->props);
        if (info->change_mask & PW_NODE_CHANGE_MASK_PARAMS) {
            // Turns true only when a readable parameter is met for the first time. The node is
            // thus subscribed again when the set grows and not on each info event.
            bool more = false;
            for (uint32_t index = 0; index < info->n_params; ++index) {
                if (!(info->params[index].flags & SPA_PARAM_INFO_READ))
                    continue;
                if (info->params[index].id == SPA_PARAM_Props && !node->hasProps)
                    more = node->hasProps = true;
                else if (info->params[index].id == SPA_PARAM_ProcessLatency && !node->hasLatency)
                    more = node->hasLatency = true;
            }
            // A subscription replaces the one before, so it always names every parameter followed.
            if (more) {
                // Room for the two parameters followed here; following a third needs a larger
                // array.
                uint32_t ids[2];
                uint32_t count = 0;
                if (node->hasProps)
                    ids[count++] = SPA_PARAM_Props;
                if (node->hasLatency)
                    ids[count++] = SPA_PARAM_ProcessLatency;
                pw_node_subscribe_params(reinterpret_cast<pw_node*>(node->proxy), ids, count);
            }
        }
        // Mirroring is not done inside the listener. The event is handled later on the same loop,
        // so a burst of changes tends to end in one pass over the world instead of one for each.
        pw_loop_signal_event(pw_thread_loop_get_loop(node->graph->thread), node->graph->changed);
    };
    events.param = [](void* data, int, uint32_t id, uint32_t, uint32_t, const spa_pod* param) {
        auto* node = static_cast<Node*>(data);
        // A latency that cannot be parsed leaves the last good one in place.
        if (id == SPA_PARAM_ProcessLatency && param) {
            spa_process_latency_info latency {};
            if (spa_process_latency_parse(param, &latency) >= 0) {
                node->latency = latency;
                pw_loop_signal_event(pw_thread_loop_get_loop(node->graph->thread), node->graph->changed);
            }
            return;
        }
        if (id != SPA_PARAM_Props || !param || !spa_pod_is_object_type(param, SPA_TYPE_OBJECT_Props))
            return;
        const auto* object = reinterpret_cast<const spa_pod_object*>(param);
        const spa_pod_prop* prop;
        // Props objects also arrive with neither volumes nor mute in them; those must not count as
        // the node's first answer.
        bool any = false;
        SPA_POD_OBJECT_FOREACH(object, prop)
        {
            if (prop->key == SPA_PROP_channelVolumes) {
                float values[SPA_AUDIO_MAX_CHANNELS];
                // The copy is bounded by the local array, and the count returned is how many
                // values were really written, so only those are kept.
                const uint32_t count = spa_pod_copy_array(&prop->value, SPA_TYPE_Float, values, SPA_AUDIO_MAX_CHANNELS);
                node->volumes.assign(values, values + count);
                any = true;
            } else if (prop->key == SPA_PROP_mute) {
                bool mute = false;
                if (spa_pod_get_bool(&prop->value, &mute) == 0) {
                    node->mute = mute;
                    any = true;
                }
            }
        }
        if (any) {
            // This ends the wait in awaitsDeviceParams() and lets mirrorDevices() show the device
            // with its real volumes from the start.
            node->haveProps = true;
            pw_loop_signal_event(pw_thread_loop_get_loop(node->graph->thread), node->graph->changed);
        }
    };
    return events;
}();

const pw_device_events PipeWireSystem::Graph::deviceEvents = [] {
    pw_device_events events {};
    events.version = PW_VERSION_DEVICE_EVENTS;
    // A device record never becomes an object of the world by itself. describe() looks it up
    // through the node's device id for the vendor, the product, the API and the bus.
    events.info = [](void* data, const pw_device_info* info) {
        auto* device = static_cast<Device*>(data);
        device->haveInfo = true;
        if (info->change_mask & PW_DEVICE_CHANGE_MASK_PROPS)
            device->properties = fromDict(info->props);
        pw_loop_signal_event(pw_thread_loop_get_loop(device->graph->thread), device->graph->changed);
    };
    return events;
}();

const pw_client_events PipeWireSystem::Graph::clientEvents = [] {
    pw_client_events events {};
    events.version = PW_VERSION_CLIENT_EVENTS;
    // Clients are kept for what a stream's own properties may lack: pidOf() and mirrorProcesses()
    // fall back on them for the pid and the identifier.
    events.info = [](void* data, const pw_client_info* info) {
        auto* client = static_cast<Client*>(data);
        client->haveInfo = true;
        if (info->change_mask & PW_CLIENT_CHANGE_MASK_PROPS)
            client->properties = fromDict(info->props);
        pw_loop_signal_event(pw_thread_loop_get_loop(client->graph->thread), client->graph->changed);
    };
    return events;
}();

const pw_metadata_events PipeWireSystem::Graph::metadataEvents = [] {
    pw_metadata_events events {};
    events.version = PW_VERSION_METADATA_EVENTS;
    // One listener serves both metadata objects and tells them apart by name. Subject PW_ID_CORE
    // carries the settings of the whole graph; other subjects are single objects, for which only
    // the taken records in "default" are kept.
    events.property = [](void* data, uint32_t subject, const char* key, const char*, const char* value) -> int {
        auto* metadata = static_cast<Metadata*>(data);
        Graph& graph = *metadata->graph;
        if (subject != PW_ID_CORE) {
            // A null key means everything stored on that subject was cleared.
            if (metadata->name == "default" && !key) {
                graph.takenRecords.erase(subject);
            } else if (metadata->name == "default" && std::string_view(key).starts_with(kTakenKey)) {
                // A value sets one record and a null value removes it. The subject goes with its
                // last record, so takenRecords holds no empty entries.
                if (value)
                    graph.takenRecords[subject][key] = value;
                else if (auto found = graph.takenRecords.find(subject); found != graph.takenRecords.end() && found->second.erase(key)
                         && found->second.empty())
                    graph.takenRecords.erase(found);
                pw_loop_signal_event(pw_thread_loop_get_loop(graph.thread), graph.changed);
            }
            return 0;
        }
        if (metadata->name == "default") {
            if (!key) {
                graph.defaults.clear();
            } else if (std::string_view(key) == "default.audio.sink" || std::string_view(key) == "default.audio.source") {
                const std::string name = defaultName(value);
                // A default that was removed or cannot be read is forgotten rather than kept as an
                // empty name, which would match no device.
                if (name.empty())
                    graph.defaults.erase(key);
                else
                    graph.defaults[key] = name;
            }
        } else if (metadata->name == "settings" && key) {
            const std::string_view name = key;
            const std::string text = value ? value : "";
            // A missing value becomes empty text and so 0. For the forced settings that has the
            // same effect as an explicit 0; for the configured ones it is ignored, so the last
            // usable number stays.
            const uint32_t number = uint32_t(std::strtoul(text.c_str(), nullptr, 10));
            // A forced value of 0 lifts the force: the configured one holds again.
            if (name == "clock.rate" && number > 0)
                graph.configuredRate = number;
            else if (name == "clock.force-rate")
                graph.forcedRate = number;
            else if (name == "clock.allowed-rates")
                graph.allowedRates = rateList(text);
            else if (name == "clock.quantum" && number > 0)
                graph.configuredQuantum = number;
            else if (name == "clock.force-quantum")
                graph.forcedQuantum = number;
            // Worked out again after each setting, whatever order they come in. With 48000
            // configured, a forced 44100 gives 44100, and forcing 0 gives 48000 again.
            graph.rate = graph.forcedRate ? graph.forcedRate : graph.configuredRate;
            graph.quantum = graph.forcedQuantum ? graph.forcedQuantum : graph.configuredQuantum;
        }
        pw_loop_signal_event(pw_thread_loop_get_loop(graph.thread), graph.changed);
        return 0;
    };
    return events;
}();

const pw_registry_events PipeWireSystem::Graph::registryEvents = [] {
    pw_registry_events events {};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    // Links and ports are complete in the announcement and are only recorded. Nodes, devices,
    // clients and metadata are bound to a proxy, because their details come as events on it.
    events.global = [](void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
        auto* graph = static_cast<Graph*>(data);
        const std::string_view kind = type ? type : "";
        Properties properties = fromDict(props);
        if (kind == PW_TYPE_INTERFACE_Link) {
            // Kept as plain ids: the node or port at either end may be announced later or be gone
            // already, so whoever follows a link has to look the id up and allow for a miss.
            graph->links[id] = {numberOf(properties, PW_KEY_LINK_OUTPUT_NODE, 0), numberOf(properties, PW_KEY_LINK_INPUT_NODE, 0),
                numberOf(properties, PW_KEY_LINK_OUTPUT_PORT, 0), numberOf(properties, PW_KEY_LINK_INPUT_PORT, 0)};
            pw_loop_signal_event(pw_thread_loop_get_loop(graph->thread), graph->changed);
            return;
        }
        if (kind == PW_TYPE_INTERFACE_Port) {
            graph->ports[id] = {numberOf(properties, PW_KEY_NODE_ID, 0), valueOf(properties, PW_KEY_PORT_DIRECTION) == "out",
                valueOf(properties, PW_KEY_PORT_MONITOR) == "true", valueOf(properties, PW_KEY_AUDIO_CHANNEL)};
            pw_loop_signal_event(pw_thread_loop_get_loop(graph->thread), graph->changed);
            return;
        }
        // Moves the properties into the record, so whatever is needed from them must be read
        // before this is called, as the branches below do. Returns false when no proxy could be
        // made; the record is then dropped by its unique_ptr.
        auto bind = [&](Bound& bound, uint32_t version) {
            bound.graph = graph;
            bound.id = id;
            bound.properties = std::move(properties);
            bound.proxy = static_cast<pw_proxy*>(pw_registry_bind(graph->registry, id, type, version, 0));
            return bound.proxy != nullptr;
        };
        if (kind == PW_TYPE_INTERFACE_Node) {
            const std::string mediaClass = valueOf(properties, PW_KEY_MEDIA_CLASS);
            // Nodes with these prefixes are noted by name and not bound. They never enter the
            // nodes table, so they cannot come back into the world as devices or as streams of a
            // process.
            if (const std::string name = valueOf(properties, PW_KEY_NODE_NAME); name.starts_with("tonara-tap.") || name.starts_with("tonara-input.")) {
                graph->tapNodes[name] = id;
                pw_loop_signal_event(pw_thread_loop_get_loop(graph->thread), graph->changed);
                return;
            }
            // Other kinds of node, such as video or MIDI ones, are neither devices nor audio
            // streams and cost no proxy.
            if (!isDeviceClass(mediaClass) && !isStreamClass(mediaClass))
                return;
            auto node = std::make_unique<Node>();
            if (!bind(*node, PW_VERSION_NODE))
                return;
            // The listener is added in the same callback as the bind. The loop reads the answers
            // afterwards, so the first info cannot slip by. The record is on the heap and its
            // address stays put when the unique_ptr moves into the table.
            pw_proxy_add_object_listener(node->proxy, &node->listener, &nodeEvents, node.get());
            graph->nodes[id] = std::move(node);
        } else if (kind == PW_TYPE_INTERFACE_Device) {
            if (valueOf(properties, PW_KEY_MEDIA_CLASS) != "Audio/Device")
                return;
            auto device = std::make_unique<Device>();
            if (!bind(*device, PW_VERSION_DEVICE))
                return;
            pw_proxy_add_object_listener(device->proxy, &device->listener, &deviceEvents, device.get());
            graph->devices[id] = std::move(device);
        } else if (kind == PW_TYPE_INTERFACE_Client) {
            auto client = std::make_unique<Client>();
            if (!bind(*client, PW_VERSION_CLIENT))
                return;
            pw_proxy_add_object_listener(client->proxy, &client->listener, &clientEvents, client.get());
            graph->clients[id] = std::move(client);
        } else if (kind == PW_TYPE_INTERFACE_Metadata) {
            const std::string name = valueOf(properties, PW_KEY_METADATA_NAME);
            // Only these two metadata objects hold keys that are read or written here.
            if (name != "default" && name != "settings")
                return;
            auto metadata = std::make_unique<Metadata>();
            metadata->name = name;
            if (!bind(*metadata, PW_VERSION_METADATA))
                return;
            pw_proxy_add_object_listener(metadata->proxy, &metadata->listener, &metadataEvents, metadata.get());
            graph->metadata[id] = std::move(metadata);
        }
    };
    // The server names only an id, not its kind, so each table is tried; an id a table does not
    // hold is no error.
    events.global_remove = [](void* data, uint32_t id) {
        auto* graph = static_cast<Graph*>(data);
        auto drop = [](auto& records, uint32_t id) {
            auto found = records.find(id);
            if (found == records.end())
                return;
            // The hook lies inside the record and is linked into the proxy's listener list. It has
            // to be unlinked before the proxy and the record go, or the list would point to freed
            // memory.
            spa_hook_remove(&found->second->listener);
            pw_proxy_destroy(found->second->proxy);
            records.erase(found);
        };
        // The taps let go of the stream while its node record still exists; the drop below
        // destroys it.
        if (graph->nodes.contains(id)) {
            for (auto& [object, tap] : graph->taps)
                graph->releaseStream(tap, id, false);
        }
        drop(graph->nodes, id);
        drop(graph->devices, id);
        drop(graph->clients, id);
        drop(graph->metadata, id);
        graph->links.erase(id);
        graph->ports.erase(id);
        graph->destroying.erase(id);
        // This table is keyed by name, so the id has to be searched for among the values.
        std::erase_if(graph->tapNodes, [id](const auto& entry) { return entry.second == id; });
        pw_loop_signal_event(pw_thread_loop_get_loop(graph->thread), graph->changed);
    };
    return events;
}();

// ---- connection ----

bool PipeWireSystem::Graph::connect()
{
    // Also called again from the retry timer, always after disconnect() has cleared the earlier
    // state. A null core is the ordinary case of no server, with the reason in errno.
    core = pw_context_connect(context, nullptr, 0);
    if (!core) {
        // The retry timer comes by here for as long as the server is away, so the message is
        // printed once per absence. A connection that succeeds allows it again.
        if (!saidMissing) {
            saidMissing = true;
            std::fprintf(stderr, "%s\n", missingServerMessage(std::strerror(errno)).c_str());
        }
        return false;
    }
    saidMissing = false;
    broken = false;
    isConnected = true;
    io->attach(core);
    pw_core_add_listener(core, &coreListener, &coreEvents, this);
    registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(registry, &registryListener, &registryEvents, this);
    // Asked for after the registry, so that the server sends the existing globals before the
    // answer to this sync.
    startSync();
    return true;
}

// Brings the connection back to its starting state and leaves the graph's tables empty; a mirror()
// afterwards then takes the devices and processes out of the world. It also runs when no
// connection was ever made, hence the null checks.
void PipeWireSystem::Graph::disconnect()
{
    auto dropAll = [](auto& records) {
        for (auto& [id, record] : records) {
            spa_hook_remove(&record->listener);
            pw_proxy_destroy(record->proxy);
        }
        records.clear();
    };
    // Our streams go before the core that carries them.
    releaseTaps(false);
    releaseSubDeviceInputs([](AudioObjectID, size_t) { return true; });
    // A server we lost took the links with it; one we leave in order without
    // its answer leaves them to the guard.
    if (closing && !broken)
        givingBack.clear();
    letGuardGo();
    for (pw_proxy* link : restored)
        pw_proxy_destroy(link);
    restored.clear();
    if (io)
        io->detach();
    // The proxies belong to the core's connection and are destroyed while it is still open.
    dropAll(nodes);
    dropAll(devices);
    dropAll(clients);
    dropAll(metadata);
    takenRecords.clear();
    restoring.clear();
    links.clear();
    ports.clear();
    tapNodes.clear();
    destroying.clear();
    defaults.clear();
    // Forgotten so that the next server's defaults are applied even when they turn out to be the
    // same objects.
    toldDefaults.clear();
    if (registry) {
        spa_hook_remove(&registryListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        registry = nullptr;
    }
    if (core) {
        // Last, once nothing made on the connection is left. The null pointer keeps a second call
        // from disconnecting twice.
        spa_hook_remove(&coreListener);
        pw_core_disconnect(core);
        core = nullptr;
    }
    isConnected = false;
    pendingSeq = -1;
    secondLeg = false;
    // The next server's first picture gets its extra legs for device parameters again.
    firstPictureTaken = false;
    paramLegs = 0;
    // Whoever waits on a round trip hears that none comes.
    syncsDone = syncsAsked;
}

void PipeWireSystem::Graph::scheduleRetry(std::chrono::milliseconds after)
{
    // Splits milliseconds into seconds and nanoseconds: 1500 gives 1 s and 500000000 ns. The timer
    // is relative and fires once; a new call replaces a delay still running.
    timespec value {time_t(after.count() / 1000), long(after.count() % 1000) * 1000000L};
    pw_loop_update_timer(pw_thread_loop_get_loop(thread), retryTimer, &value, nullptr, false);
}

void PipeWireSystem::Graph::startSync()
{
    // Counted even when no new sync is sent. Callers remember this number and wait until syncsDone
    // reaches it.
    ++syncsAsked;
    if (pendingSeq >= 0)
        return; // the round trip under way answers this one too once its second leg is done
    secondLeg = false;
    pendingSeq = pw_core_sync(core, PW_ID_CORE, 0);
}

// ---- the graph into the world ----

bool PipeWireSystem::Graph::awaitsDeviceParams() const
{
    // True while some device has announced Props but sent none yet. Nodes without Props are not
    // waited for, since no answer would come.
    return std::ranges::any_of(nodes, [](const auto& entry) {
        const Node& node = *entry.second;
        return node.haveInfo && isDeviceClass(node.mediaClass()) && node.hasProps && !node.haveProps;
    });
}

// Builds the whole description afresh from the records at hand, without touching the world.
// mirrorDevices() decides which differences are worth a write and which need a new object.
DeviceDescription PipeWireSystem::Graph::describe(const Node& node) const
{
    DeviceDescription device;
    device.uid = valueOf(node.properties, PW_KEY_NODE_NAME);
    device.name = valueOf(node.properties, PW_KEY_NODE_DESCRIPTION);
    // The name falls back from the description to the nickname and then to the node's name, so it
    // is empty only when the uid is too.
    if (device.name.empty())
        device.name = valueOf(node.properties, PW_KEY_NODE_NICK);
    if (device.name.empty())
        device.name = device.uid;
    std::string api;
    std::string bus;
    // A node without an owning device, such as a virtual sink, gets the invalid id. The lookup
    // then misses and the maker and model stay empty.
    const uint32_t deviceID = numberOf(node.properties, PW_KEY_DEVICE_ID, SPA_ID_INVALID);
    if (auto owner = devices.find(deviceID); owner != devices.end()) {
        const Properties& properties = owner->second->properties;
        device.manufacturer = valueOf(properties, PW_KEY_DEVICE_VENDOR_NAME);
        device.modelName = valueOf(properties, PW_KEY_DEVICE_PRODUCT_NAME);
        device.modelUID = device.modelName;
        api = valueOf(properties, PW_KEY_DEVICE_API);
        bus = valueOf(properties, PW_KEY_DEVICE_BUS);
        if (api.empty())
            api = "unknown";
    }
    device.transportType = transportType(api, bus);
    // The node's own rate goes before the graph's.
    device.sampleRate = numberOf(node.properties, PW_KEY_AUDIO_RATE, rate);
    // Without a list of allowed rates the current one is offered alone. Each rate is a range whose
    // ends are equal, meaning that value and nothing between: 44100 and 48000 become two ranges.
    for (uint32_t allowed : allowedRates.empty() ? std::vector<uint32_t> {uint32_t(device.sampleRate)} : allowedRates)
        device.sampleRates.push_back({Float64(allowed), Float64(allowed)});
    device.bufferFrameSize = quantum;
    // The quantum limits the graph keeps by default.
    device.bufferFrameSizeRange = {16.0, Float64(PipeWireIO::kMaxFrames)};
    device.canBeSoundEffects = true;

    std::vector<AudioChannelLabel> labels = channelLabels(valueOf(node.properties, "audio.position"));
    // The channel count comes from the positions, else from the stated number, else from how many
    // volumes were sent. The format below needs at least one channel, so 0 is raised to 1 there.
    const uint32_t channels = labels.empty() ? numberOf(node.properties, PW_KEY_AUDIO_CHANNELS, uint32_t(node.volumes.size())) : uint32_t(labels.size());
    DeviceSideDescription side;
    StreamDescription stream;
    stream.format.mSampleRate = device.sampleRate;
    stream.format.mFormatID = kAudioFormatLinearPCM;
    stream.format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
    stream.format.mFramesPerPacket = 1;
    stream.format.mChannelsPerFrame = std::max<uint32_t>(channels, 1);
    stream.format.mBitsPerChannel = 32;
    // Interleaved 32-bit floats: two channels make 8 bytes per frame, and a packet is one frame,
    // so 8 bytes as well.
    stream.format.mBytesPerFrame = 4 * stream.format.mChannelsPerFrame;
    stream.format.mBytesPerPacket = stream.format.mBytesPerFrame;
    side.streams.push_back(stream);
    if (!labels.empty())
        side.layout = labels;
    // Part of the latency may be stated as a share of the quantum, so the figure can change when
    // the quantum does.
    if (node.latency)
        side.latency = latencyFrames(node.latency->quantum, node.latency->rate, node.latency->ns, quantum, device.sampleRate);
    if (node.haveProps) {
        float loudest = 0;
        // Element 0 is the main volume and takes the loudest channel; elements from 1 are the
        // channels. Linear {0.125, 0.027} becomes main 0.5 and channels 0.5 and 0.3. pushToGraph()
        // relies on the same meaning when the main volume is set.
        for (float volume : node.volumes)
            loudest = std::max(loudest, volume);
        side.volumes[0] = scalarForVolume(loudest);
        for (size_t index = 0; index < node.volumes.size(); ++index)
            side.volumes[UInt32(index + 1)] = scalarForVolume(node.volumes[index]);
        side.mute = node.mute;
    }
    const std::string mediaClass = node.mediaClass();
    // The prefix also takes in longer classes that begin this way. A duplex node gets the same
    // side twice, once for each direction.
    if (mediaClass.starts_with("Audio/Sink") || mediaClass == "Audio/Duplex")
        device.output = side;
    if (mediaClass.starts_with("Audio/Source") || mediaClass == "Audio/Duplex")
        device.input = side;
    return device;
}

void PipeWireSystem::Graph::tellCorrections()
{
    Mirroring mirroring;
    for (auto& [aggregate, shape] : aggregates) {
        // The corrections come by ring, while the property lists them by member of the aggregate,
        // so ringMembers translates. With three members, ringMembers {0, 2} and corrections {1.5,
        // none}, the list is {1.5, 0, 0}.
        std::vector<Float64> values(shape.members, 0.0);
        const std::vector<std::optional<double>> corrections = io->tapCorrections(aggregate);
        for (size_t ring = 0; ring < corrections.size() && ring < shape.ringMembers.size(); ++ring) {
            if (corrections[ring] && shape.ringMembers[ring] < values.size())
                values[shape.ringMembers[ring]] = *corrections[ring];
        }
        // Called every second, so an unchanged list is not written again.
        if (values == shape.told)
            continue;
        shape.told = values;
        hal->setProperty(aggregate, {kAudioAggregateDevicePropertyDriftCorrection, kAudioObjectPropertyScopeGlobal, 0},
            HALPropertyStore::records(values));
    }
}

// Brings the world in line with the graph's tables. It can run at any time and as often as wanted,
// since each step compares with what it did before.
void PipeWireSystem::Graph::mirror()
{
    Mirroring mirroring;
    // Comes first: the defaults and the processes look their devices up in mirroredDevices, and
    // mirrorDefaults() needs each entry there to still have its node.
    mirrorDevices();
    mirrorDefaults();
    mirrorProcesses();
    restoreUntended();
    syncTaps();
    mirrorAggregates();
}

void PipeWireSystem::Graph::mirrorDevices()
{
    // Devices whose node is gone leave first. After disconnect() the nodes are empty, so this
    // removes every mirrored device.
    for (auto it = mirroredDevices.begin(); it != mirroredDevices.end();) {
        if (!nodes.contains(it->first)) {
            hal->removeDevice(it->second.object);
            it = mirroredDevices.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [id, node] : nodes) {
        // Held back until it is known well enough: without this a device would appear with no
        // volume and be replaced a moment later, because having Props is part of its shape.
        if (!node->haveInfo || !isDeviceClass(node->mediaClass()) || (node->hasProps && !node->haveProps))
            continue;
        DeviceDescription description = describe(*node);
        // The uid is how a device is named to the world and to the graph's defaults; a node
        // without one cannot be addressed.
        if (description.uid.empty())
            continue;
        // The shape gathers what is not changed on a living object: identity, maker, transport,
        // channel counts, latency and the offered rates. When it differs the object is removed and
        // made anew. Name, volumes, mute and buffer size are left out because they are updated in
        // place below.
        std::ostringstream shape;
        shape << description.uid << '|' << description.manufacturer << '|' << description.modelName << '|' << description.transportType << '|'
              << (description.output ? description.output->channelCount() : 0)
              << '|' << (description.input ? description.input->channelCount() : 0) << '|' << node->haveProps << '|'
              << (description.output ? description.output->latency : 0) << '|' << (description.input ? description.input->latency : 0);
        for (const AudioValueRange& range : description.sampleRates)
            shape << ',' << range.mMinimum;
        auto mirrored = mirroredDevices.find(id);
        if (mirrored != mirroredDevices.end() && mirrored->second.shape != shape.str()) {
            hal->removeDevice(mirrored->second.object);
            mirroredDevices.erase(mirrored);
            mirrored = mirroredDevices.end();
        }
        // The graph's rate and quantum change while devices run: the device keeps its object, and its procedures.
        PipeWireIO::DeviceNode ioNode {description.uid, channelPositions(valueOf(node->properties, "audio.position")),
            description.output ? description.output->channelCount() : 0, description.input ? description.input->channelCount() : 0,
            uint32_t(description.sampleRate), description.bufferFrameSize};
        if (mirrored == mirroredDevices.end()) {
            const AudioObjectID object = hal->addDevice(description);
            // A device the HAL did not take is not recorded, so the next mirror tries again.
            if (object != kAudioObjectUnknown) {
                Mirrored& made = mirroredDevices[id] = {object, shape.str(), description.name};
                // The values the device was created with count as already told. The next mirror
                // then finds nothing new and writes nothing.
                for (const auto& [scope, side] : {std::pair {kAudioObjectPropertyScopeOutput, description.output},
                         std::pair {kAudioObjectPropertyScopeInput, description.input}}) {
                    if (!side)
                        continue;
                    for (const auto& [element, scalar] : side->volumes)
                        made.toldVolumes[{scope, element}] = scalar;
                    if (side->mute)
                        made.toldMutes[scope] = *side->mute;
                }
                io->deviceAdded(object, std::move(ioNode));
            }
            continue;
        }
        Mirrored& known = mirrored->second;
        {
            Float64 rate = 0;
            UInt32 size = sizeof rate;
            const AudioObjectPropertyAddress nominal = address("nsrt", kAudioObjectPropertyScopeGlobal);
            // Read first and written only when different, so that an ordinary mirror brings the
            // device's clients no needless change.
            if (hal->getPropertyData(known.object, nominal, 0, nullptr, size, &rate) == 0 && rate != description.sampleRate)
                hal->setPropertyData(known.object, nominal, 0, nullptr, sizeof description.sampleRate, &description.sampleRate);
            UInt32 frames = 0;
            size = sizeof frames;
            const AudioObjectPropertyAddress bufferSize = address("fsiz", kAudioObjectPropertyScopeGlobal);
            if (hal->getPropertyData(known.object, bufferSize, 0, nullptr, size, &frames) == 0 && frames != description.bufferFrameSize)
                hal->setPropertyData(known.object, bufferSize, 0, nullptr, sizeof description.bufferFrameSize, &description.bufferFrameSize);
        }
        // Done for a known device as well: this hands the driver the current rate, quantum and
        // channels under the same object.
        io->deviceAdded(known.object, std::move(ioNode));
        if (known.name != description.name) {
            hal->renameDevice(known.object, description.name);
            known.name = description.name;
        }
        for (const auto& [scope, side] : {std::pair {kAudioObjectPropertyScopeOutput, description.output},
                 std::pair {kAudioObjectPropertyScopeInput, description.input}}) {
            if (!side)
                continue;
            for (const auto& [element, scalar] : side->volumes) {
                // Compared with what the graph last said, not with what the world holds now. If
                // the graph has not changed its mind, a value a client has just set stands until
                // the graph answers, instead of being put back to the old one.
                auto told = known.toldVolumes.find({scope, element});
                if (told != known.toldVolumes.end() && std::fabs(told->second - scalar) <= 1e-5f)
                    continue;
                known.toldVolumes[{scope, element}] = scalar;
                Float32 current = 0;
                UInt32 size = sizeof current;
                const AudioObjectPropertyAddress volume = address("volm", scope, element);
                // When the graph only confirms what a client set, the world already has the value
                // and no write follows. The tolerance covers the rounding of the cube and cube
                // root on the way.
                if (hal->getPropertyData(known.object, volume, 0, nullptr, size, &current) == 0 && std::fabs(current - scalar) > 1e-5f)
                    hal->setPropertyData(known.object, volume, 0, nullptr, sizeof scalar, &scalar);
            }
            // The same rule as for the volumes, kept for each scope, with the comparison exact.
            if (side->mute && !(known.toldMutes.contains(scope) && known.toldMutes[scope] == *side->mute)) {
                known.toldMutes[scope] = *side->mute;
                UInt32 current = 0;
                UInt32 size = sizeof current;
                const UInt32 mute = *side->mute ? 1 : 0;
                const AudioObjectPropertyAddress muteAddress = address("mute", scope);
                if (hal->getPropertyData(known.object, muteAddress, 0, nullptr, size, &current) == 0 && current != mute)
                    hal->setPropertyData(known.object, muteAddress, 0, nullptr, sizeof mute, &mute);
            }
        }
    }
}

void PipeWireSystem::Graph::mirrorDefaults()
{
    auto objectNamed = [&](const std::string& name) -> AudioObjectID {
        for (const auto& [id, known] : mirroredDevices) {
            if (valueOf(nodes.at(id)->properties, PW_KEY_NODE_NAME) == name)
                return known.object;
        }
        return kAudioObjectUnknown;
    };
    auto apply = [&](DefaultDevice role, const char* key) {
        // When the graph names no default, the world keeps the one it has.
        auto named = defaults.find(key);
        if (named == defaults.end())
            return;
        const AudioObjectID object = objectNamed(named->second);
        // A default whose device is not mirrored yet is not marked as told, so a later mirror
        // applies it once the device is there. One already told is not applied again, which leaves
        // a client's newer choice alone until the graph names another device.
        if (object == kAudioObjectUnknown || toldDefaults[role] == object)
            return;
        toldDefaults[role] = object;
        if (hal->defaultDevice(role) != object)
            hal->setDefaultDevice(role, object);
    };
    apply(DefaultDevice::Output, "default.audio.sink");
    // The graph has no separate default for sound effects, so they follow the same sink.
    apply(DefaultDevice::SoundEffects, "default.audio.sink");
    apply(DefaultDevice::Input, "default.audio.source");
}

void PipeWireSystem::Graph::mirrorProcesses()
{
    // What one pass finds out about one pid. An application with several streams is one process in
    // the world, so their devices and running states are joined here.
    struct Seen {
        std::string bundleID;
        std::vector<AudioObjectID> inputs;
        std::vector<AudioObjectID> outputs;
        bool runningInput = false;
        bool runningOutput = false;
    };
    std::map<SInt32, Seen> seen;
    auto deviceObject = [&](uint32_t node) {
        auto found = mirroredDevices.find(node);
        return found == mirroredDevices.end() ? kAudioObjectUnknown : found->second.object;
    };
    // A stream has a link for each channel, so a stereo stream leads to the same device twice; the
    // list keeps it once. Links to nodes that are not mirrored devices give the unknown object and
    // are left out.
    auto add = [](std::vector<AudioObjectID>& list, AudioObjectID object) {
        if (object != kAudioObjectUnknown && std::find(list.begin(), list.end(), object) == list.end())
            list.push_back(object);
    };
    for (const auto& [id, node] : nodes) {
        const std::string mediaClass = node->mediaClass();
        if (!node->haveInfo || !isStreamClass(mediaClass))
            continue;
        const SInt32 pid = pidOf(*node);
        // Without a pid there is no process to hang the stream on.
        if (pid == 0)
            continue;
        Seen& process = seen[pid];
        // The first stream that yields an identifier decides; later streams of the same pid are
        // asked only while none is found.
        if (process.bundleID.empty()) {
            // The stream's own properties over its client's: the application sets its id on either.
            Properties properties;
            if (auto client = clients.find(numberOf(node->properties, PW_KEY_CLIENT_ID, SPA_ID_INVALID)); client != clients.end())
                properties = client->second->properties;
            for (const auto& [key, value] : node->properties)
                properties[key] = value;
            process.bundleID = bundleIdentifier(properties);
        }
        const bool output = mediaClass == "Stream/Output/Audio";
        const bool running = node->state == PW_NODE_STATE_RUNNING;
        // For an output stream the device is at the link's input end, for an input stream at its
        // output end.
        for (const auto& [linkID, link] : links) {
            if (output && link.outputNode == id)
                add(process.outputs, deviceObject(link.inputNode));
            if (!output && link.inputNode == id)
                add(process.inputs, deviceObject(link.outputNode));
        }
        // A stream a muting tap holds off its devices still plays on them, as
        // a muted process does in the simulated world. Left out, whoever made
        // the tap would see the application leave the device and let the tap
        // go, which gives the stream back, and then tap it again, round and round.
        for (const auto& [object, tap] : taps) {
            if (auto taken = tap.taken.find(id); output && taken != tap.taken.end()) {
                for (const Taken& link : taken->second)
                    add(process.outputs, deviceObject(link.inputNode));
            }
        }
        (output ? process.runningOutput : process.runningInput) |= running;
    }
    // A process stays in the world only while it has a stream in the graph.
    for (auto it = mirroredProcesses.begin(); it != mirroredProcesses.end();) {
        if (!seen.contains(it->first)) {
            hal->removeProcess(it->second);
            it = mirroredProcesses.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [pid, process] : seen) {
        auto known = mirroredProcesses.find(pid);
        if (known == mirroredProcesses.end()) {
            ProcessDescription description;
            description.pid = pid;
            description.bundleID = process.bundleID;
            // A new process is described by device uids, a known one below by object ids. Both
            // come from the same lists, so the two ways have to stay in step.
            for (AudioObjectID object : process.inputs)
                description.inputDeviceUIDs.push_back(hal->uidOf(object));
            for (AudioObjectID object : process.outputs)
                description.outputDeviceUIDs.push_back(hal->uidOf(object));
            description.runningInput = process.runningInput;
            description.runningOutput = process.runningOutput;
            const AudioObjectID object = hal->addProcess(description);
            if (object != kAudioObjectUnknown)
                mirroredProcesses[pid] = object;
            continue;
        }
        const AudioObjectID object = known->second;
        // The global scope lists each device once: inputs {5} and outputs {5, 7} give {5, 7}.
        std::vector<AudioObjectID> all = process.inputs;
        for (AudioObjectID device : process.outputs)
            add(all, device);
        hal->setProperty(object, address("pdv#", kAudioObjectPropertyScopeInput), HALPropertyStore::uint32Array(process.inputs));
        hal->setProperty(object, address("pdv#", kAudioObjectPropertyScopeOutput), HALPropertyStore::uint32Array(process.outputs));
        hal->setProperty(object, address("pdv#", kAudioObjectPropertyScopeGlobal), HALPropertyStore::uint32Array(all));
        hal->setProcessRunning(object, process.runningInput, process.runningOutput);
    }
}

SInt32 PipeWireSystem::Graph::pidOf(const Node& node) const
{
    // The pid the server took from the socket, not the one the client says it has; the stream's own over its client's.
    const Properties* client = nullptr;
    if (auto found = clients.find(numberOf(node.properties, PW_KEY_CLIENT_ID, SPA_ID_INVALID)); found != clients.end())
        client = &found->second->properties;
    uint32_t pid = 0;
    // The pid taken from the socket is tried on the stream and then on its client; the one the
    // application states comes after that, again stream before client. The first that is not zero
    // is used.
    for (const char* key : {PW_KEY_SEC_PID, PW_KEY_APP_PROCESS_ID}) {
        pid = numberOf(node.properties, key, 0);
        if (pid == 0 && client)
            pid = numberOf(*client, key, 0);
        if (pid != 0)
            break;
    }
    // A number that does not fit the signed type becomes 0, which mirrorProcesses() treats as no
    // pid, instead of a negative one.
    return pid > uint32_t(INT32_MAX) ? 0 : SInt32(pid);
}

// ---- the world into the graph ----

void PipeWireSystem::Graph::writeProps(Node& node, const std::vector<float>& volumes, bool mute)
{
    // The message is built in a fixed buffer that does not grow. If it did not fit, closing the
    // object gives null, and the check at the end sends nothing.
    uint8_t buffer[1024];
    spa_pod_builder builder;
    spa_pod_builder_init(&builder, buffer, sizeof buffer);
    spa_pod_frame frame;
    spa_pod_builder_push_object(&builder, &frame, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props);
    // Without known volumes only the mute is sent, so the node is not handed an empty volume list.
    if (!volumes.empty()) {
        spa_pod_builder_prop(&builder, SPA_PROP_channelVolumes, 0);
        spa_pod_builder_array(&builder, sizeof(float), SPA_TYPE_Float, uint32_t(volumes.size()), volumes.data());
    }
    spa_pod_builder_prop(&builder, SPA_PROP_mute, 0);
    spa_pod_builder_bool(&builder, mute);
    auto* pod = static_cast<spa_pod*>(spa_pod_builder_pop(&builder, &frame));
    if (pod)
        pw_node_set_param(reinterpret_cast<pw_node*>(node.proxy), SPA_PARAM_Props, 0, pod);
}

// Runs on the thread that made the change, with the loop's lock held by the observer, so the
// tables stand still meanwhile. The values are not in the call: it gets addresses and reads the
// present state from the HAL.
void PipeWireSystem::Graph::pushToGraph(AudioObjectID object, const std::vector<AudioObjectPropertyAddress>& addresses)
{
    // Nothing is queued while no server is there; the next server's own state is mirrored when it
    // comes.
    if (!isConnected)
        return;
    // Taps can appear, change or go with either kind of change, so both lead to a new look at
    // them.
    if (object == kAudioObjectSystemObject || hal->objectClass(object) == kAudioTapClassID) {
        syncTaps();
        // Before anyone runs a procedure on a new aggregate: it runs on the graph from its first cycle.
        mirrorAggregates();
    }
    if (object == kAudioObjectSystemObject) {
        for (const AudioObjectPropertyAddress& changed : addresses) {
            const bool output = changed.mSelector == kFourCC("dOut");
            if (!output && changed.mSelector != kFourCC("dIn "))
                continue;
            const std::string uid = hal->uidOf(hal->defaultDevice(output ? DefaultDevice::Output : DefaultDevice::Input));
            const char* key = output ? "default.audio.sink" : "default.audio.source";
            // Skips a choice the graph already made, which also ends the circle when the graph's
            // own default has just reached the world.
            if (uid.empty() || (defaults.contains(key) && defaults[key] == uid))
                continue;
            for (auto& [id, metadata] : metadata) {
                if (metadata->name != "default")
                    continue;
                // Written under the configured key, which is a wish. The default in force is
                // published under another key, and that one is what metadataEvents reads back.
                const std::string value = nlohmann::json {{"name", uid}}.dump();
                pw_metadata_set_property(reinterpret_cast<pw_metadata*>(metadata->proxy), PW_ID_CORE,
                    output ? "default.configured.audio.sink" : "default.configured.audio.source", "Spa:String:JSON", value.c_str());
            }
        }
        return;
    }
    // The table is keyed by node id, so the object is searched for among the values. Objects that
    // are not mirrored devices end here.
    auto mirrored = std::find_if(mirroredDevices.begin(), mirroredDevices.end(), [&](const auto& entry) { return entry.second.object == object; });
    if (mirrored == mirroredDevices.end())
        return;
    Node& node = *nodes.at(mirrored->first);
    // A buffer size or rate a client sets is asked of the graph, which all its
    // devices share; the world shows what the graph then runs at.
    for (const AudioObjectPropertyAddress& changed : addresses) {
        const bool frames = changed.mSelector == kFourCC("fsiz");
        if (!frames && changed.mSelector != kFourCC("nsrt"))
            continue;
        std::string value;
        if (frames) {
            UInt32 wanted = 0;
            UInt32 size = sizeof wanted;
            // Asking for what the graph already runs at would turn the configured value into a
            // forced one for nothing.
            if (hal->getPropertyData(object, changed, 0, nullptr, size, &wanted) != 0 || wanted == quantum)
                continue;
            value = std::to_string(wanted);
        } else {
            Float64 wanted = 0;
            UInt32 size = sizeof wanted;
            if (hal->getPropertyData(object, changed, 0, nullptr, size, &wanted) != 0 || uint32_t(wanted) == rate)
                continue;
            value = std::to_string(uint32_t(wanted));
        }
        for (auto& [id, each] : metadata) {
            // A client setting 512 frames sends "512" as the forced quantum. The answer comes back
            // through metadataEvents, and the next mirror shows it on all devices.
            if (each->name == "settings")
                pw_metadata_set_property(reinterpret_cast<pw_metadata*>(each->proxy), PW_ID_CORE,
                    frames ? "clock.force-quantum" : "clock.force-rate", nullptr, value.c_str());
        }
    }
    // Starts from the graph's last values and applies every changed address to the copy, so that
    // several changes go out as one write.
    std::vector<float> volumes = node.volumes;
    bool mute = node.mute;
    for (const AudioObjectPropertyAddress& changed : addresses) {
        if (changed.mSelector == kFourCC("mute")) {
            UInt32 value = 0;
            UInt32 size = sizeof value;
            if (hal->getPropertyData(object, changed, 0, nullptr, size, &value) == 0)
                mute = value != 0;
        } else if (changed.mSelector == kFourCC("volm")) {
            Float32 scalar = 0;
            UInt32 size = sizeof scalar;
            if (hal->getPropertyData(object, changed, 0, nullptr, size, &scalar) != 0)
                continue;
            const float wanted = volumeForScalar(scalar);
            // The main volume moves the loudest channel to the wanted level and the others in
            // proportion, which keeps the balance. Linear {0.125, 0.064} with scalar 1 becomes {1,
            // 0.512}. From silence there is no proportion, so each channel takes the wanted level.
            if (changed.mElement == 0) {
                float loudest = 0;
                for (float volume : volumes)
                    loudest = std::max(loudest, volume);
                for (float& volume : volumes)
                    volume = loudest > 0 ? volume * wanted / loudest : wanted;
            } else if (changed.mElement <= volumes.size()) {
                // Channel elements count from 1 and the list from 0. Elements past the last
                // channel are ignored.
                volumes[changed.mElement - 1] = wanted;
            }
        }
    }
    // Nothing is sent when the graph already has these values. Without this a volume that came
    // from the graph could go back to it slightly rounded.
    bool same = mute == node.mute && volumes.size() == node.volumes.size();
    for (size_t index = 0; same && index < volumes.size(); ++index)
        same = std::fabs(volumes[index] - node.volumes[index]) <= 1e-6f;
    if (!same)
        writeProps(node, volumes, mute);
}

// Takes down what start() built, and also a graph start() gave up halfway, so the pieces are
// tested before use. The order matters: no more changes from the world, streams given back,
// connection closed, thread stopped, and then what the thread used.
PipeWireSystem::Graph::~Graph()
{
    if (observer)
        hal->removeNotificationObserver(observer);
    // The world's devices lose their procedures as they go, below; none is handed to us afterwards.
    {
        // Waits out an observer that is pushing a change; later ones find the graph closed.
        std::unique_lock closing(gate->lock);
        // Set under the exclusive lock, which is let go before the loop's lock is taken. An
        // observer holds the gate while it waits for the loop, so holding both here in the other
        // order could lock the two threads against each other.
        gate->closed = true;
    }
    hal->playback().setTapSource(nullptr);
    if (thread) {
        pw_thread_loop_lock(thread);
        // A server that ends in order gives every stream back where it was,
        // and leaves its guard nothing to do once the graph has made them: a
        // link asked for is only written out as the loop runs, and this
        // process may end right after.
        closing = true;
        releaseTaps(true);
        timespec until;
        // The wait ends after two seconds at the latest, so a server that does not answer cannot
        // keep the process from ending. While waiting, the lock is released and the loop can write
        // the links and read the answer.
        pw_thread_loop_get_time(thread, &until, 2 * int64_t(SPA_NSEC_PER_SEC));
        while (givenBackSeq >= 0 && isConnected && !broken) {
            if (pw_thread_loop_timed_wait_full(thread, &until) != 0)
                break;
        }
        disconnect();
        if (guardWatch)
            pw_loop_destroy_source(pw_thread_loop_get_loop(thread), guardWatch);
        guardWatch = nullptr;
        // Released before the stop: stopping joins the thread, which may need the lock to finish
        // its turn.
        pw_thread_loop_unlock(thread);
        if (guard >= 0) {
            // Our end is closed before the wait, so the guard process is not left waiting on it
            // while we wait for it to end. waitpid then collects it, leaving no finished child
            // behind.
            close(guard);
            int status = 0;
            waitpid(guardPid, &status, 0);
        }
        pw_thread_loop_stop(thread);
        {
            // The world forgets what came from the graph, as when the server goes.
            Mirroring mirroring;
            // The thread has stopped and the tables are empty, so this runs here without the lock
            // and only removes.
            mirror();
        }
        // After the mirror, so that devices are removed while their driver is still in place.
        hal->io().setDriver(nullptr);
        if (io)
            io->shutdown();
        if (retryTimer)
            pw_loop_destroy_source(pw_thread_loop_get_loop(thread), retryTimer);
        if (correctionTimer)
            pw_loop_destroy_source(pw_thread_loop_get_loop(thread), correctionTimer);
        if (changed)
            pw_loop_destroy_source(pw_thread_loop_get_loop(thread), changed);
        if (context)
            pw_context_destroy(context);
        // Comes last, since the event, the timers and the context all live on this loop.
        pw_thread_loop_destroy(thread);
    }
}

// ---- the public side ----

PipeWireSystem::PipeWireSystem(std::unique_ptr<Graph> graph)
    : m_graph(std::move(graph))
{
}

// Destroying the pointer needs Graph's full definition, which the headers above bring in. All the
// teardown is in ~Graph.
PipeWireSystem::~PipeWireSystem() = default;

// Returns null only when the loop, the context or the thread cannot be made. A missing server is
// no failure: the system starts with no devices, and the retry timer keeps looking for one.
std::unique_ptr<PipeWireSystem> PipeWireSystem::start(std::shared_ptr<HAL> hal, Options options)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
    // Owned from the start, so each early return below goes through ~Graph and undoes what was
    // built up to then.
    auto graph = std::make_unique<Graph>();
    graph->hal = std::move(hal);
    graph->options = options;
    graph->thread = pw_thread_loop_new("tonara-pipewire", nullptr);
    if (!graph->thread)
        return nullptr;
    pw_loop* loop = pw_thread_loop_get_loop(graph->thread);
    // The real-time client's configuration: its module puts the data loop, where our nodes' cycles run, at the
    // graph's real-time priority (the default one leaves it a thread like any other, late under load).
    graph->context = pw_context_new(loop, pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    if (!graph->context)
        return nullptr;
    graph->io = std::make_shared<PipeWireIO>(graph->hal, graph->thread);
    graph->hal->io().setDriver(graph->io);
    // Holds the rings and not the graph, so playback never reaches into the graph's tables or
    // waits for its loop lock.
    graph->hal->playback().setTapSource([rings = graph->rings](AudioObjectID tap, float* destination, uint32_t channels, uint32_t frames) {
        std::shared_ptr<PipeWireTapRing> ring;
        {
            // Held only for the lookup. The copied pointer keeps the ring alive while it is read,
            // even if the tap goes meanwhile. Without a ring the answer is false and the
            // destination stays untouched.
            std::lock_guard lock(rings->lock);
            auto found = rings->rings.find(tap);
            if (found == rings->rings.end())
                return false;
            ring = found->second;
        }
        // Two cycles of the largest quantum may wait; more is the past, skipped.
        ring->addTo(destination, channels, frames, 2 * PipeWireIO::kMaxFrames / 4);
        return true;
    });
    Graph* raw = graph.get();
    graph->changed = pw_loop_add_event(
        loop,
        [](void* data, uint64_t) {
            auto* graph = static_cast<Graph*>(data);
            // During a round trip the tables may be half filled. Its last leg mirrors anyway, so
            // the event does nothing then.
            if (graph->isConnected && graph->pendingSeq < 0)
                graph->mirror();
        },
        raw);
    graph->retryTimer = pw_loop_add_timer(
        loop,
        [](void* data, uint64_t) {
            auto* graph = static_cast<Graph*>(data);
            // A timer that fires on a healthy connection does nothing.
            if (graph->broken || !graph->isConnected) {
                // The old state goes and the world is emptied before the new connection, because a
                // new server hands out its own ids and an old entry could be taken for a new node.
                graph->disconnect();
                graph->mirror();
                pw_thread_loop_signal(graph->thread, false);
                if (!graph->connect())
                    graph->scheduleRetry(graph->options.retry);
            }
        },
        raw);
    // What the aggregates on the graph correct changes with every cycle: told to the world once a second.
    graph->correctionTimer = pw_loop_add_timer(loop, [](void* data, uint64_t) { static_cast<Graph*>(data)->tellCorrections(); }, raw);
    timespec second {1, 0};
    pw_loop_update_timer(loop, graph->correctionTimer, &second, &second, false);
    std::shared_ptr<Graph::Gate> gate = graph->gate;
    // Captures the gate by shared ownership: an observer called late can still find it closed and
    // return before it touches the graph.
    graph->observer = graph->hal->addNotificationObserver([raw, gate](AudioObjectID object, const std::vector<AudioObjectPropertyAddress>& addresses) {
        // Tested before either lock. These changes came out of mirror() or tellCorrections(), and
        // pushing them back would start the circle again.
        if (t_mirroring)
            return;
        // Shared, so several client threads may pass at once and queue at the loop's lock. The
        // destructor takes it exclusively and thereby waits for all of them.
        std::shared_lock open(gate->lock);
        if (gate->closed)
            return;
        pw_thread_loop_lock(raw->thread);
        raw->pushToGraph(object, addresses);
        pw_thread_loop_unlock(raw->thread);
    });

    // Taken before the thread starts, so the loop cannot handle events until the connection is set
    // up and the wait below releases the lock.
    pw_thread_loop_lock(graph->thread);
    if (pw_thread_loop_start(graph->thread) != 0) {
        pw_thread_loop_unlock(graph->thread);
        return nullptr;
    }
    if (!graph->connect()) {
        graph->scheduleRetry(options.retry);
    } else {
        // Waits for the first picture so the caller normally finds the devices there. Past the
        // deadline it goes on without them, and they appear when the round trip ends.
        timespec until;
        pw_thread_loop_get_time(graph->thread, &until, int64_t(options.firstSync.count()) * SPA_NSEC_PER_MSEC);
        while (graph->syncsDone < graph->syncsAsked && graph->isConnected) {
            if (pw_thread_loop_timed_wait_full(graph->thread, &until) != 0)
                break;
        }
    }
    pw_thread_loop_unlock(graph->thread);
    return std::unique_ptr<PipeWireSystem>(new PipeWireSystem(std::move(graph)));
}

bool PipeWireSystem::connected() const
{
    pw_thread_loop_lock(m_graph->thread);
    // Between the loss of the server and the timer's teardown the graph still counts as connected,
    // so the broken flag is asked too.
    const bool connected = m_graph->isConnected && !m_graph->broken;
    pw_thread_loop_unlock(m_graph->thread);
    return connected;
}

// Must be called from a thread other than the loop's own, which has to be free to read the answers
// awaited here.
bool PipeWireSystem::roundTrip(std::chrono::milliseconds deadline)
{
    Graph& graph = *m_graph;
    pw_thread_loop_lock(graph.thread);
    bool answered = false;
    if (graph.isConnected && !graph.broken) {
        graph.startSync();
        // Read after startSync(), so it is this call's own number even when an earlier round trip
        // is joined.
        const uint64_t wanted = graph.syncsAsked;
        timespec until;
        pw_thread_loop_get_time(graph.thread, &until, int64_t(deadline.count()) * SPA_NSEC_PER_MSEC);
        while (graph.syncsDone < wanted && graph.isConnected && !graph.broken) {
            if (pw_thread_loop_timed_wait_full(graph.thread, &until) != 0)
                break;
        }
        // disconnect() also sets the count to done to free the waiters, so the connection is
        // checked again: a released wait is no answer.
        answered = graph.syncsDone >= wanted && graph.isConnected && !graph.broken;
    }
    pw_thread_loop_unlock(graph.thread);
    return answered;
}

// One entry per ring of the aggregate, with none where there is no correction. Without a driver
// the list is empty.
std::vector<std::optional<double>> PipeWireSystem::tapCorrections(AudioObjectID aggregate) const
{
    return m_graph->io ? m_graph->io->tapCorrections(aggregate) : std::vector<std::optional<double>> {};
}

// Adds three ways of stating a delay, all turned into frames. A share of 0.5 at a quantum of 1024,
// plus 64 frames, plus 1000000 ns at 48000 Hz, is 512 + 64 + 48 = 624.
UInt32 PipeWireSystem::latencyFrames(float quantumShare, uint32_t frames, uint64_t nanoseconds, uint32_t quantum, Float64 rate)
{
    // Each part is clamped on its own: a negative or absurd share from a peer is no latency, not a wrapped one.
    const double fromQuantum = std::isfinite(quantumShare) && quantumShare > 0 ? double(quantumShare) * quantum : 0.0;
    const double fromTime = rate > 0 ? double(nanoseconds) * rate / 1e9 : 0.0;
    const double total = std::round(fromQuantum + double(frames) + fromTime);
    // Held at the largest value, since converting a larger double to an integer is undefined.
    return total >= double(UINT32_MAX) ? UINT32_MAX : UInt32(total);
}

// The inverse of volumeForScalar(): the graph multiplies samples by a linear factor, while a
// client's slider follows its cube root, so 0.125 shows as 0.5. A factor above 1 is not capped and
// gives a scalar above 1.
Float32 PipeWireSystem::scalarForVolume(float linear)
{
    return Float32(std::cbrt(std::max(linear, 0.0f)));
}

// The cube, so 0.5 becomes 0.125. The clamp keeps a client from asking for more than full level or
// for a negative one.
float PipeWireSystem::volumeForScalar(Float32 scalar)
{
    const float clamped = std::clamp(scalar, 0.0f, 1.0f);
    return clamped * clamped * clamped;
}

namespace {

// What a client names itself reaches the settings, property lists and the
// command line's answers, so only what the headless reader takes as an
// identifier is taken: 1 to 128 of letters, digits and . - _ :
constexpr size_t kMaximumIdentifierLength = 128;

// Plain ASCII ranges, so the result does not depend on the locale as the character functions of
// the C library do.
bool identifierCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_'
        || c == ':';
}

bool isIdentifier(std::string_view word)
{
    return !word.empty() && word.size() <= kMaximumIdentifierLength && std::all_of(word.begin(), word.end(), identifierCharacter);
}

} // namespace

// The first key with a usable value wins. A value that is no identifier is passed over, not
// repaired, and the next key gets its turn. The name of the executable is the last resort, and an
// empty result means nothing was known.
std::string PipeWireSystem::bundleIdentifier(const Properties& properties)
{
    for (const char* key : {PW_KEY_APP_ID, "pipewire.access.portal.app_id", "snap.name"}) {
        std::string value = valueOf(properties, key);
        if (isIdentifier(value))
            return value;
    }
    std::string binary = valueOf(properties, PW_KEY_APP_PROCESS_BINARY);
    // Only the part after the last slash counts, so the folder does not matter: "/usr/bin/my
    // player" ends up as "process.my_player".
    if (auto slash = binary.rfind('/'); slash != std::string::npos)
        binary.erase(0, slash + 1);
    if (binary.empty())
        return {};
    // The executable's name is the kernel's, any bytes but "/": each other one becomes "_".
    std::string name = "process.";
    // The prefix takes 8 of the 128 characters, leaving 120 bytes for the name, so the whole still
    // passes isIdentifier().
    binary.resize(std::min(binary.size(), kMaximumIdentifierLength - name.size()));
    // Works byte by byte: a letter of several bytes becomes as many underscores.
    for (char c : binary)
        name += identifierCharacter(c) ? c : '_';
    return name;
}

UInt32 PipeWireSystem::transportType(std::string_view api, std::string_view bus)
{
    if (api.empty() && bus.empty())
        return kAudioDeviceTransportTypeVirtual;
    if (api == "bluez5" || bus == "bluetooth")
        return kAudioDeviceTransportTypeBluetooth;
    // Asked before the API, because a USB sound card is driven through ALSA as well and would
    // otherwise pass for built in.
    if (bus == "usb")
        return kAudioDeviceTransportTypeUSB;
    if (api == "alsa" || bus == "pci" || bus == "isa")
        return kAudioDeviceTransportTypeBuiltIn;
    return kAudioDeviceTransportTypeVirtual;
}

// One label for each position, in order: "FL,FR" gives {1, 2}. Empty text gives an empty list,
// which tells describe() to look for the channel count elsewhere.
std::vector<AudioChannelLabel> PipeWireSystem::channelLabels(std::string_view positions)
{
    static const std::map<std::string, AudioChannelLabel, std::less<>> labels {
        {"FL", 1}, {"FR", 2}, {"FC", 3}, {"LFE", 4}, {"RL", 5}, {"RR", 6}, {"FLC", 7}, {"FRC", 8}, {"RC", 9}, {"SL", 10}, {"SR", 11},
        {"TC", 12}, {"TFL", 13}, {"TFC", 14}, {"TFR", 15}, {"TRL", 16}, {"TRC", 17}, {"TRR", 18}, {"MONO", 42}};
    std::vector<AudioChannelLabel> result;
    for (const std::string& position : channelPositions(positions)) {
        auto found = labels.find(position);
        // An unfamiliar position still takes its place in the list, since describe() uses the
        // length as the number of channels and the order as theirs.
        result.push_back(found == labels.end() ? kAudioChannelLabel_Unknown : found->second);
    }
    return result;
}

// Takes lists with or without brackets, parted by commas or blanks: "[ FL, FR ]" and "FL,FR" both
// give {"FL", "FR"}.
std::vector<std::string> PipeWireSystem::channelPositions(std::string_view positions)
{
    std::vector<std::string> result;
    std::string token;
    // Does nothing on an empty token, so separators in a row add no empty positions. The exchange
    // leaves the token empty for the next one.
    auto flush = [&] {
        if (!token.empty())
            result.push_back(std::exchange(token, {}));
    };
    for (char c : positions) {
        if (c == '[' || c == ']' || c == ',' || c == ' ' || c == '\t')
            flush();
        else
            token += c;
    }
    // The last position may end with the text and no separator.
    flush();
    return result;
}

std::string PipeWireSystem::missingServerMessage(const std::string& reason)
{
    return "PipeWire is not running (no server at " + socketPath() + ": " + reason
        + "); running with no devices until it starts (start it with \"systemctl --user start pipewire wireplumber\")";
}

// Tries the socket directly, without the PipeWire library or a running system. No value means
// something accepted the connection; otherwise the result is the message to show.
std::optional<std::string> PipeWireSystem::missingServer()
{
    const std::string path = socketPath();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Equal length is refused as well, because the terminating zero copied below needs a byte of
    // its own.
    if (path.size() >= sizeof address.sun_path)
        return missingServerMessage("the path is too long for a socket");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return missingServerMessage(std::strerror(errno));
    const bool reached = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // Kept before close(), which may change errno.
    const int error = errno;
    close(socket);
    if (reached)
        return std::nullopt;
    return missingServerMessage(std::strerror(error));
}

// An absolute PIPEWIRE_REMOTE is the whole path. Otherwise the name is looked for in the first
// folder variable that is set, and an empty variable counts as unset. With only
// XDG_RUNTIME_DIR=/run/user/1000 the result is "/run/user/1000/pipewire-0".
std::string PipeWireSystem::socketPath()
{
    const char* remote = std::getenv("PIPEWIRE_REMOTE");
    std::string name = remote && *remote ? remote : "pipewire-0";
    if (name.starts_with('/'))
        return name;
    for (const char* variable : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR"}) {
        if (const char* folder = std::getenv(variable); folder && *folder)
            return std::string(folder) + "/" + name;
    }
    // Without a folder the bare name is returned, which a connect would take relative to the
    // working directory.
    return name;
}

} // namespace platform::coreaudio
