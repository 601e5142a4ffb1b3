// PipeWireTaps: process taps on the graph's client streams, and the guard of the links muting taps take.
#include "platform/CoreAudio/PipeWireGraph.h"

#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/PipeWireIO.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace platform::coreaudio {

using namespace pipewire;

namespace {

// Asks the server for a link between two ports (each by number, a port of ours by name); a lingering one outlives
// this client, as the session manager's own would.
pw_proxy* makeLink(pw_core* core, uint32_t outputNode, uint32_t outputPort, uint32_t inputNode, const std::string& inputPort, bool linger)
{
    const std::string numbers[] = {std::to_string(outputNode), std::to_string(outputPort), std::to_string(inputNode)};
    pw_properties* properties = pw_properties_new(PW_KEY_LINK_OUTPUT_NODE, numbers[0].c_str(), PW_KEY_LINK_OUTPUT_PORT, numbers[1].c_str(),
        PW_KEY_LINK_INPUT_NODE, numbers[2].c_str(), PW_KEY_LINK_INPUT_PORT, inputPort.c_str(), PW_KEY_OBJECT_LINGER, linger ? "true" : "false",
        nullptr);
    auto* link = static_cast<pw_proxy*>(pw_core_create_object(core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &properties->dict, 0));
    pw_properties_free(properties);
    return link;
}

bool sameLink(const PipeWireSystem::Graph::Taken& one, const PipeWireSystem::Graph::Taken& other)
{
    return one.outputPort == other.outputPort && one.inputNode == other.inputNode && one.inputPort == other.inputPort;
}

} // namespace

std::string PipeWireSystem::Graph::tapNodeName(AudioObjectID tap) const
{
    auto stored = hal->storedProperty(tap, address("tuid", kAudioObjectPropertyScopeGlobal));
    const bool named = stored && stored->object && stored->object->string() && !stored->object->string()->empty();
    return "tonara-tap." + (named ? *stored->object->string() : std::to_string(tap));
}

bool PipeWireSystem::Graph::isTapNode(uint32_t node) const
{
    return std::any_of(tapNodes.begin(), tapNodes.end(), [node](const auto& entry) { return entry.second == node; });
}

void PipeWireSystem::Graph::syncTaps()
{
    if (closing || !isConnected || !core || !registry)
        return;
    std::map<AudioObjectID, HALPlayback::TapSelection> wanted;
    for (AudioObjectID object : hal->taps()) {
        if (auto selection = hal->playback().selectionOf(object))
            wanted[object] = std::move(*selection);
    }
    for (auto it = taps.begin(); it != taps.end();) {
        if (!wanted.contains(it->first)) {
            releaseTap(it->first, it->second, true);
            it = taps.erase(it);
        } else {
            ++it;
        }
    }
    auto processOf = [&](const Node& node) {
        auto found = mirroredProcesses.find(pidOf(node));
        return found == mirroredProcesses.end() ? kAudioObjectUnknown : found->second;
    };
    for (auto& [object, selection] : wanted) {
        Tap& tap = taps[object];
        const uint32_t channels = selection.mono ? 1 : 2;
        if (tap.node && tap.node->ring()->channels() != channels)
            releaseTap(object, tap, true);
        tap.selection = selection;
        if (!tap.node) {
            tap.nodeName = tapNodeName(object);
            tap.node = PipeWireTapNode::create(core, tap.nodeName, channels);
            if (!tap.node)
                continue;
            std::lock_guard lock(rings->lock);
            rings->rings[object] = tap.node->ring();
        }
        auto named = tapNodes.find(tap.nodeName);
        if (named == tapNodes.end())
            continue; // Linked once the registry shows the node.
        const uint32_t tapNode = named->second;
        // The streams the tap hears: those of its processes that play on its
        // device (on any device, for a mixdown), and those it holds off theirs.
        std::set<uint32_t> chosen;
        for (const auto& [id, node] : nodes) {
            if (!node->haveInfo || node->mediaClass() != "Stream/Output/Audio")
                continue;
            const AudioObjectID process = processOf(*node);
            if (process == kAudioObjectUnknown || !selection.selects(process))
                continue;
            auto isTapsDevice = [&](uint32_t deviceNode) {
                auto device = nodes.find(deviceNode);
                return device != nodes.end() && isDeviceClass(device->second->mediaClass())
                    && (tap.selection.mixdown || valueOf(device->second->properties, PW_KEY_NODE_NAME) == tap.selection.deviceUID);
            };
            bool playsThere = tap.taken.contains(id);
            for (const auto& [linkID, link] : links) {
                if (!playsThere && link.outputNode == id && !destroying.contains(linkID))
                    playsThere = isTapsDevice(link.inputNode);
            }
            // Another muting tap holding the stream off its device leaves it playing there for this one.
            for (const auto& [otherObject, other] : taps) {
                auto held = other.taken.find(id);
                if (playsThere || &other == &tap || held == other.taken.end())
                    continue;
                playsThere = std::any_of(held->second.begin(), held->second.end(), [&](const Taken& link) { return isTapsDevice(link.inputNode); });
            }
            if (playsThere)
                chosen.insert(id);
        }
        for (auto it = tap.links.begin(); it != tap.links.end();) {
            if (!chosen.contains(it->first)) {
                const uint32_t stream = (it++)->first;
                releaseStream(tap, stream, true);
            } else {
                ++it;
            }
        }
        for (uint32_t stream : chosen) {
            std::vector<pw_proxy*>& made = tap.links[stream];
            if (made.empty()) {
                for (const auto& [portID, port] : ports) {
                    if (port.node != stream || !port.output || port.monitor)
                        continue;
                    for (const std::string& input : tap.node->portsFor(port.channel)) {
                        if (pw_proxy* link = makeLink(core, stream, portID, tapNode, input, false))
                            made.push_back(link);
                    }
                }
            }
            if (!selection.muting)
                continue;
            // Off its device, and kept off: a link the session manager makes
            // for it again (a move, a new default) goes as it comes. Where it
            // was is kept from the first time, to be given back.
            const bool first = !tap.taken.contains(stream);
            std::vector<Taken>& taken = tap.taken[stream];
            auto take = [&](const Taken& link) {
                if (std::none_of(taken.begin(), taken.end(), [&](const Taken& known) { return sameLink(known, link); })) {
                    taken.push_back(link);
                    tellGuard('+', stream, link);
                }
            };
            // What a process that died took from it first is where it belongs, not the nowhere it was left.
            if (first) {
                for (const Taken& link : untendedLinks(stream))
                    take(link);
            }
            for (const auto& [linkID, link] : links) {
                if (link.outputNode != stream || isTapNode(link.inputNode) || destroying.contains(linkID))
                    continue;
                if (first)
                    take({link.outputPort, link.inputNode, link.inputPort});
                destroying.insert(linkID);
                pw_registry_destroy(registry, linkID);
            }
            if (first)
                recordTaken(stream);
        }
    }
}

void PipeWireSystem::Graph::releaseStream(Tap& tap, uint32_t stream, bool giveBack)
{
    if (auto made = tap.links.find(stream); made != tap.links.end()) {
        for (pw_proxy* link : made->second)
            pw_proxy_destroy(link);
        tap.links.erase(made);
    }
    auto taken = tap.taken.find(stream);
    if (taken == tap.taken.end())
        return;
    // Another muting tap that still holds the stream holds what this one took
    // too: it took nothing itself, the links being gone by then, and gives
    // these back when it lets the stream go.
    auto holder = std::find_if(taps.begin(), taps.end(), [&](const auto& entry) {
        return &entry.second != &tap && entry.second.selection.muting && entry.second.taken.contains(stream);
    });
    if (holder != taps.end()) {
        std::vector<Taken>& held = holder->second.taken[stream];
        for (const Taken& link : taken->second) {
            if (std::none_of(held.begin(), held.end(), [&](const Taken& other) { return sameLink(other, link); }))
                held.push_back(link);
        }
        tap.taken.erase(taken);
        recordTaken(stream);
        return;
    }
    // Only links whose ports are still there; made to outlive this client, as
    // the session manager's own would have.
    bool asked = false;
    if (giveBack && core) {
        for (const Taken& link : taken->second) {
            if (!ports.contains(link.outputPort) || !ports.contains(link.inputPort))
                continue;
            const bool there = std::any_of(links.begin(), links.end(), [&](const auto& entry) {
                return entry.second.outputPort == link.outputPort && entry.second.inputPort == link.inputPort && !destroying.contains(entry.first);
            });
            if (there)
                continue;
            if (pw_proxy* made = makeLink(core, stream, link.outputPort, link.inputNode, std::to_string(link.inputPort), true)) {
                restored.push_back(made);
                asked = true;
            }
        }
    }
    for (const Taken& link : taken->second) {
        if (asked)
            givingBack.emplace_back(stream, link);
        else
            tellGuard('-', stream, link);
    }
    // The server answers in order: its answer to this round trip says every link asked for so far is made.
    if (asked && (givenBackSeq = pw_core_sync(core, PW_ID_CORE, 0)) < 0)
        letGuardGo();
    tap.taken.erase(taken);
    recordTaken(stream);
}

void PipeWireSystem::Graph::letGuardGo()
{
    for (const auto& [stream, link] : givingBack)
        tellGuard('-', stream, link);
    givingBack.clear();
    givenBackSeq = -1;
}

void PipeWireSystem::Graph::tellGuard(char change, uint32_t stream, const Taken& link)
{
    if (options.guard.empty())
        return;
    if (guard < 0 && change == '+') {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // Nothing else of this process's, however it was opened (a pipe of a
        // daemon that started the server, say): the guard outlives us.
        posix_spawn_file_actions_addclosefrom_np(&actions, 4);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A session of its own: whatever ends our group leaves it to do its work.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        std::string program = options.guard;
        std::vector<char*> argv {program.data(), const_cast<char*>("--link-guard"), const_cast<char*>("3"), nullptr};
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(pair[1]);
        if (spawned != 0) {
            close(pair[0]);
            std::fprintf(stderr, "tonara-audio-server: no guard for the links muting taps take (%s)\n", std::strerror(spawned));
            options.guard.clear();
            return;
        }
        guard = pair[0];
        guardPid = pid;
    }
    if (guard < 0)
        return;
    if (!guardWatch) {
        guardWatch = pw_loop_add_io(
            pw_thread_loop_get_loop(thread), guard, SPA_IO_IN | SPA_IO_HUP | SPA_IO_ERR, false,
            [](void* data, int, uint32_t) { static_cast<Graph*>(data)->replaceGuard(); }, this);
    }
    // A link taken again before the server answered its giving back stays held: the guard must not hear it let go after.
    if (change == '+') {
        std::erase_if(givingBack, [&](const auto& entry) {
            return entry.first == stream && entry.second.outputPort == link.outputPort && entry.second.inputNode == link.inputNode
                && entry.second.inputPort == link.inputPort;
        });
    }
    const std::string line = std::string(1, change) + ' ' + std::to_string(stream) + ' ' + std::to_string(link.outputPort) + ' '
        + std::to_string(link.inputNode) + ' ' + std::to_string(link.inputPort) + '\n';
    (void)!send(guard, line.data(), line.size(), MSG_NOSIGNAL);
}

void PipeWireSystem::Graph::replaceGuard()
{
    // The guard only reads: its end of the socket readable is its end.
    pw_loop_destroy_source(pw_thread_loop_get_loop(thread), guardWatch);
    guardWatch = nullptr;
    close(guard);
    guard = -1;
    int status = 0;
    waitpid(guardPid, &status, WNOHANG);
    guardPid = -1;
    std::fprintf(stderr, "tonara-audio-server: the guard of the links muting taps take ended; another one takes them\n");
    // Those given back and not yet answered are still taken, for the new one as for the last.
    const std::vector<std::pair<uint32_t, Taken>> unanswered = givingBack;
    for (const auto& [object, tap] : taps) {
        for (const auto& [stream, taken] : tap.taken) {
            for (const Taken& link : taken)
                tellGuard('+', stream, link);
        }
    }
    for (const auto& [stream, link] : unanswered)
        tellGuard('+', stream, link);
    givingBack = unanswered;
}

void PipeWireSystem::Graph::recordTaken(uint32_t stream)
{
    if (!core || broken || !nodes.contains(stream))
        return;
    std::vector<std::array<uint32_t, 3>> all;
    for (const auto& [object, tap] : taps) {
        auto taken = tap.taken.find(stream);
        if (taken == tap.taken.end())
            continue;
        for (const Taken& link : taken->second) {
            const std::array<uint32_t, 3> entry {link.outputPort, link.inputNode, link.inputPort};
            if (std::find(all.begin(), all.end(), entry) == all.end())
                all.push_back(entry);
        }
    }
    const SInt32 self = SInt32(getpid());
    const std::string key = std::string(kTakenKey) + std::to_string(self);
    auto records = takenRecords.find(stream);
    const bool recorded = records != takenRecords.end() && records->second.contains(key);
    if (all.empty() && !recorded)
        return;
    const std::string value = takenRecord(self, all);
    if (recorded && records->second.at(key) == value)
        return;
    for (auto& [id, each] : metadata) {
        if (each->name != "default")
            continue;
        pw_metadata_set_property(reinterpret_cast<pw_metadata*>(each->proxy), stream, key.c_str(), nullptr, all.empty() ? nullptr : value.c_str());
        if (all.empty())
            takenRecords[stream].erase(key);
        else
            takenRecords[stream][key] = value;
    }
    if (auto emptied = takenRecords.find(stream); emptied != takenRecords.end() && emptied->second.empty())
        takenRecords.erase(emptied);
}

bool PipeWireSystem::Graph::ownerOnGraph(SInt32 owner) const
{
    if (owner == SInt32(getpid()))
        return true;
    return std::any_of(clients.begin(), clients.end(), [&](const auto& entry) {
        return numberOf(entry.second->properties, PW_KEY_SEC_PID, 0) == uint32_t(owner)
            || numberOf(entry.second->properties, PW_KEY_APP_PROCESS_ID, 0) == uint32_t(owner);
    });
}

std::vector<PipeWireSystem::Graph::Taken> PipeWireSystem::Graph::untendedLinks(uint32_t stream) const
{
    std::vector<Taken> untended;
    auto records = takenRecords.find(stream);
    if (records == takenRecords.end())
        return untended;
    for (const auto& [key, value] : records->second) {
        auto record = readTakenRecord(value);
        if (!record || ownerOnGraph(record->owner))
            continue;
        for (const auto& [outputPort, inputNode, inputPort] : record->links) {
            const Taken link {outputPort, inputNode, inputPort};
            if (std::none_of(untended.begin(), untended.end(), [&](const Taken& known) { return sameLink(known, link); }))
                untended.push_back(link);
        }
    }
    return untended;
}

void PipeWireSystem::Graph::restoreUntended()
{
    if (closing || !isConnected || broken || !core)
        return;
    std::vector<std::pair<uint32_t, std::string>> cleared;
    for (const auto& [node, records] : takenRecords) {
        // A copy the lambdas below can capture: clang before 16 cannot capture a structured binding.
        const uint32_t stream = node;
        for (const auto& [key, value] : records) {
            auto record = readTakenRecord(value);
            if (record && ownerOnGraph(record->owner))
                continue;
            const bool held = std::any_of(taps.begin(), taps.end(), [&](const auto& entry) { return entry.second.taken.contains(stream); });
            const bool onDevice = std::any_of(links.begin(), links.end(), [&](const auto& entry) {
                auto device = nodes.find(entry.second.inputNode);
                return entry.second.outputNode == stream && !destroying.contains(entry.first) && device != nodes.end()
                    && isDeviceClass(device->second->mediaClass());
            });
            // Gone, taken up by a tap of ours, or back on a device: the record has served.
            if (!record || !nodes.contains(stream) || held || onDevice) {
                cleared.emplace_back(stream, key);
                continue;
            }
            // Asked once; the record stays until the links show, so that a tap made meanwhile takes them from it.
            if (!restoring.insert({stream, key}).second)
                continue;
            for (const auto& [outputPort, inputNode, inputPort] : record->links) {
                if (!ports.contains(outputPort) || !ports.contains(inputPort))
                    continue;
                if (pw_proxy* made = makeLink(core, stream, outputPort, inputNode, std::to_string(inputPort), true))
                    restored.push_back(made);
            }
        }
    }
    for (const auto& [stream, key] : cleared) {
        restoring.erase({stream, key});
        for (auto& [id, each] : metadata) {
            if (each->name == "default")
                pw_metadata_set_property(reinterpret_cast<pw_metadata*>(each->proxy), stream, key.c_str(), nullptr, nullptr);
        }
        auto records = takenRecords.find(stream);
        records->second.erase(key);
        if (records->second.empty())
            takenRecords.erase(records);
    }
}

void PipeWireSystem::Graph::releaseTap(AudioObjectID object, Tap& tap, bool giveBack)
{
    while (!tap.links.empty() || !tap.taken.empty()) {
        const uint32_t stream = !tap.links.empty() ? tap.links.begin()->first : tap.taken.begin()->first;
        releaseStream(tap, stream, giveBack);
    }
    {
        std::lock_guard lock(rings->lock);
        rings->rings.erase(object);
    }
    // The node goes with its name: a node made again under it (a tap made anew) is linked once the registry shows
    // it, never to the one going, whose removal may come after.
    if (tap.node)
        tapNodes.erase(tap.nodeName);
    tap.node.reset();
}

void PipeWireSystem::Graph::releaseTaps(bool giveBack)
{
    for (auto& [object, tap] : taps)
        releaseTap(object, tap, giveBack);
    taps.clear();
}

namespace {

// The UIDs of one list of an aggregate's composition ("subdevices", "taps"), in its order.
std::vector<std::string> compositionUIDs(const HAL& hal, AudioObjectID aggregate, const char* key)
{
    std::vector<std::string> uids;
    auto composition = hal.storedProperty(aggregate, address("acom", kAudioObjectPropertyScopeGlobal));
    const foundation::Value* list = composition && composition->object && composition->object->dictionary() ? composition->object->find(key) : nullptr;
    if (!list || !list->array())
        return uids;
    for (const foundation::Value& entry : *list->array()) {
        const foundation::Value* uid = entry.dictionary() ? entry.find("uid") : nullptr;
        uids.push_back(uid && uid->string() ? *uid->string() : std::string());
    }
    return uids;
}

} // namespace

void PipeWireSystem::Graph::releaseSubDeviceInputs(const std::function<bool(AudioObjectID aggregate, size_t member)>& which)
{
    for (auto it = subDeviceInputs.begin(); it != subDeviceInputs.end();) {
        if (!which(it->first.first, it->first.second)) {
            ++it;
            continue;
        }
        for (pw_proxy* link : it->second.links)
            pw_proxy_destroy(link);
        if (it->second.node)
            tapNodes.erase(it->second.nodeName);
        it = subDeviceInputs.erase(it);
    }
}

void PipeWireSystem::Graph::mirrorAggregates()
{
    std::erase_if(aggregates, [&](const auto& entry) { return !hal->objectExists(entry.first); });
    std::erase_if(toldSimulated, [&](AudioObjectID aggregate) { return !hal->objectExists(aggregate); });
    releaseSubDeviceInputs([&](AudioObjectID aggregate, size_t) { return !hal->objectExists(aggregate); });
    auto nodeOf = [&](const std::string& uid) -> const Node* {
        const AudioObjectID object = hal->deviceForUID(uid);
        auto device = std::find_if(mirroredDevices.begin(), mirroredDevices.end(), [&](const auto& entry) { return object && entry.second.object == object; });
        if (device == mirroredDevices.end())
            return nullptr;
        auto node = nodes.find(device->first);
        return node == nodes.end() ? nullptr : node->second.get();
    };
    auto channelsOf = [&](const std::string& uid, bool input) {
        UInt32 channels = 0;
        for (UInt32 stream : hal->streamChannels(hal->deviceForUID(uid), input))
            channels += stream;
        return channels;
    };
    for (AudioObjectID aggregate : hal->devices()) {
        if (hal->objectClass(aggregate) != kAudioAggregateDeviceClassID)
            continue;
        // Devices of the graph (at least one output, or at least one input) and taps whose nodes are ours:
        // anything else stays on the simulated clock.
        const std::vector<std::string> subDevices = compositionUIDs(*hal, aggregate, "subdevices");
        const std::vector<std::string> tapUIDs = compositionUIDs(*hal, aggregate, "taps");
        // A device of the simulated world runs on the simulated clock, which the graph cannot drive, nor it the
        // graph: the whole aggregate stays there, where the devices of the graph in it carry nothing. Said once.
        {
            std::string simulated;
            std::string onTheGraph;
            for (const std::string& uid : subDevices) {
                if (!hal->deviceForUID(uid))
                    continue;
                std::string& list = nodeOf(uid) ? onTheGraph : simulated;
                list += (list.empty() ? "\"" : ", \"") + uid + "\"";
            }
            if (!simulated.empty() && !onTheGraph.empty() && toldSimulated.insert(aggregate).second)
                std::fprintf(stderr,
                    "PipeWire: aggregate \"%s\" holds %s of the simulated world: it runs on the simulated clock, and %s of the graph carry "
                    "nothing of it\n",
                    hal->uidOf(aggregate).c_str(), simulated.c_str(), onTheGraph.c_str());
        }
        auto stored = hal->storedProperty(aggregate, address("amst", kAudioObjectPropertyScopeGlobal));
        const std::string mainUID = stored && stored->object && stored->object->string() ? *stored->object->string() : std::string();
        PipeWireIO::DeviceNode ioNode;
        ioNode.rate = rate;
        ioNode.frames = quantum;
        OnGraph shape;
        shape.members = subDevices.size() + tapUIDs.size();
        bool onGraph = true;
        // Its output sub-devices, a stream each, in the composition's order; its output node is named after the main one.
        struct Output {
            std::string nodeName;
            uint32_t nodeID = 0;
            std::vector<std::string> positions;
        };
        std::vector<Output> outputs;
        for (size_t index = 0; index < subDevices.size() && onGraph; ++index) {
            const std::string& uid = subDevices[index];
            if (!hal->deviceForUID(uid))
                continue; // Not there yet: no channels.
            const Node* node = nodeOf(uid);
            onGraph = node != nullptr;
            const UInt32 channels = onGraph ? channelsOf(uid, false) : 0;
            if (channels == 0)
                continue;
            Output output {valueOf(node->properties, PW_KEY_NODE_NAME), node->id, channelPositions(valueOf(node->properties, "audio.position"))};
            output.positions.resize(channels);
            for (UInt32 channel = 0; channel < channels; ++channel) {
                if (output.positions[channel].empty())
                    output.positions[channel] = "AUX" + std::to_string(channel);
            }
            if (ioNode.nodeName.empty() || uid == mainUID)
                ioNode.nodeName = output.nodeName;
            outputs.push_back(std::move(output));
        }
        for (const Output& output : outputs) {
            ioNode.positions.insert(ioNode.positions.end(), output.positions.begin(), output.positions.end());
            ioNode.outputNodes.insert(ioNode.outputNodes.end(), output.positions.size(), output.nodeName == ioNode.nodeName ? std::string() : output.nodeName);
            ioNode.outputNodeIDs.insert(ioNode.outputNodeIDs.end(), output.positions.size(), output.nodeID);
            ioNode.outputStreams.push_back(uint32_t(output.positions.size()));
            ioNode.outputChannels += uint32_t(output.positions.size());
        }
        if (std::all_of(ioNode.outputNodes.begin(), ioNode.outputNodes.end(), [](const std::string& node) { return node.empty(); })) {
            ioNode.outputNodes.clear();
            ioNode.outputNodeIDs.clear();
        }
        if (outputs.size() > PipeWireIO::kMaxTaps)
            onGraph = false;
        // An aggregate with no output runs on its main input's driver, which its own node reads: the main
        // sub-device where it has inputs, else the first that has.
        std::optional<size_t> ownInput;
        if (ioNode.outputChannels == 0) {
            for (size_t index = 0; index < subDevices.size(); ++index) {
                if (!hal->deviceForUID(subDevices[index]) || channelsOf(subDevices[index], true) == 0)
                    continue;
                if (!ownInput || subDevices[index] == mainUID)
                    ownInput = index;
            }
        }
        // The input sub-devices, each read through a node of ours on its own driver, in the composition's order.
        for (size_t index = 0; index < subDevices.size() && onGraph; ++index) {
            const UInt32 inputs = hal->deviceForUID(subDevices[index]) ? channelsOf(subDevices[index], true) : 0;
            if (inputs == 0)
                continue;
            const Node* node = nodeOf(subDevices[index]);
            if (!node || inputs > PipeWireTapNode::kMaxChannels) {
                onGraph = false;
                break;
            }
            // Its ports are named after its positions (AUXn where it has none), ours after them.
            std::vector<std::string> positions = channelPositions(valueOf(node->properties, "audio.position"));
            positions.resize(inputs);
            for (UInt32 channel = 0; channel < inputs; ++channel) {
                if (positions[channel].empty())
                    positions[channel] = "AUX" + std::to_string(channel);
            }
            if (ownInput == index) {
                releaseSubDeviceInputs([&](AudioObjectID owner, size_t member) { return owner == aggregate && member == index; });
                ioNode.nodeName = valueOf(node->properties, PW_KEY_NODE_NAME);
                ioNode.positions = positions;
                ioNode.ownInput = inputs;
                ioNode.taps.push_back(nullptr);
                ioNode.inputChannels += inputs;
                shape.ringMembers.push_back(index);
                continue;
            }
            SubDeviceInput& input = subDeviceInputs[{aggregate, index}];
            if (input.node && (input.deviceNode != node->id || input.node->ring()->channels() != inputs)) {
                for (pw_proxy* link : input.links)
                    pw_proxy_destroy(link);
                tapNodes.erase(input.nodeName);
                input = SubDeviceInput {};
            }
            if (!input.node) {
                input.deviceNode = node->id;
                input.nodeName = "tonara-input." + hal->uidOf(aggregate) + "." + std::to_string(index);
                input.node = PipeWireTapNode::createInput(core, input.nodeName, positions);
                if (!input.node) {
                    onGraph = false;
                    break;
                }
            }
            auto named = tapNodes.find("tonara-input." + hal->uidOf(aggregate) + "." + std::to_string(index));
            // Linked once the registry shows our node's ports: a link to a port not there yet is refused.
            const bool portsShown = named != tapNodes.end()
                && std::count_if(ports.begin(), ports.end(), [&](const auto& entry) { return entry.second.node == named->second && !entry.second.output; })
                    >= std::ptrdiff_t(inputs);
            if (input.links.empty() && portsShown) {
                // Its capture ports: a virtual source's are the monitor ports of the sink it is made of.
                const bool source = node->mediaClass().starts_with("Audio/Source");
                for (const auto& [portID, port] : ports) {
                    if (port.node != node->id || !port.output || (port.monitor && !source))
                        continue;
                    for (const std::string& ourPort : input.node->portsFor(port.channel)) {
                        if (pw_proxy* link = makeLink(core, node->id, portID, named->second, ourPort, false))
                            input.links.push_back(link);
                    }
                }
            }
            ioNode.taps.push_back(input.node->ring());
            ioNode.inputChannels += input.node->ring()->channels();
            shape.ringMembers.push_back(index);
        }
        if (!onGraph || (ioNode.outputChannels == 0 && ioNode.ownInput == 0)) {
            releaseSubDeviceInputs([&](AudioObjectID owner, size_t) { return owner == aggregate; });
            continue;
        }
        {
            std::lock_guard lock(rings->lock);
            for (size_t index = 0; index < tapUIDs.size() && onGraph; ++index) {
                const AudioObjectID tap = hal->tapForUID(tapUIDs[index]);
                if (!tap)
                    continue;
                auto ring = rings->rings.find(tap);
                onGraph = ring != rings->rings.end();
                if (!onGraph)
                    break;
                ioNode.taps.push_back(ring->second);
                ioNode.inputChannels += ring->second->channels();
                shape.ringMembers.push_back(subDevices.size() + index);
            }
        }
        // An aggregate of outputs alone runs on the graph too, as does one with inputs or taps, or of inputs alone.
        if (!onGraph || ioNode.taps.size() > PipeWireIO::kMaxTaps)
            continue;
        shape.told = aggregates[aggregate].told;
        aggregates[aggregate] = std::move(shape);
        io->deviceAdded(aggregate, std::move(ioNode));
    }
}

// ---- the record of links taken ----

std::string PipeWireSystem::takenRecord(SInt32 owner, const std::vector<std::array<uint32_t, 3>>& links)
{
    std::string text = std::to_string(owner);
    for (const auto& link : links) {
        for (uint32_t number : link)
            text += ' ' + std::to_string(number);
    }
    return text;
}

std::optional<PipeWireSystem::TakenRecord> PipeWireSystem::readTakenRecord(std::string_view text)
{
    std::vector<uint32_t> numbers;
    const char* at = text.data();
    const char* last = text.data() + text.size();
    while (at < last) {
        uint32_t number = 0;
        auto [next, error] = std::from_chars(at, last, number);
        // One space between numbers, none after the last.
        if (error != std::errc() || (next < last && (*next != ' ' || next + 1 == last)))
            return std::nullopt;
        numbers.push_back(number);
        at = next < last ? next + 1 : next;
        // Every stream has a few ports: a record of more links than any has is none of ours.
        if (numbers.size() > 1 + 3 * 64)
            return std::nullopt;
    }
    if (numbers.empty() || numbers[0] == 0 || numbers[0] > uint32_t(INT32_MAX) || (numbers.size() - 1) % 3 != 0)
        return std::nullopt;
    TakenRecord record {SInt32(numbers[0]), {}};
    for (size_t index = 1; index < numbers.size(); index += 3)
        record.links.push_back({numbers[index], numbers[index + 1], numbers[index + 2]});
    return record;
}

// ---- the guard ----

void PipeWireSystem::takeGuardLines(std::string& pending, std::set<std::array<uint32_t, 4>>& taken)
{
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string_view line(pending.data() + start, end - start);
        if (line.size() < 2 || (line[0] != '+' && line[0] != '-') || line[1] != ' ')
            continue;
        std::array<uint32_t, 4> link {};
        const char* at = line.data() + 2;
        const char* last = line.data() + line.size();
        bool whole = true;
        for (size_t index = 0; index < link.size() && whole; ++index) {
            auto [next, error] = std::from_chars(at, last, link[index]);
            whole = error == std::errc() && (index + 1 == link.size() ? next == last : next < last && *next == ' ');
            at = next + 1;
        }
        if (!whole)
            continue;
        if (line[0] == '+')
            taken.insert(link);
        else
            taken.erase(link);
    }
    pending.erase(0, start);
    // A line longer than any the server writes is no line of its: dropped, not kept growing.
    if (pending.size() > 256)
        pending.clear();
}

int PipeWireSystem::guardLinks(int fd)
{
    std::set<std::array<uint32_t, 4>> taken;
    std::string pending;
    for (;;) {
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        pending.append(buffer, size_t(got));
        takeGuardLines(pending, taken);
    }
    close(fd);
    if (taken.empty())
        return 0;
    pw_init(nullptr, nullptr);
    pw_main_loop* loop = pw_main_loop_new(nullptr);
    pw_context* context = loop ? pw_context_new(pw_main_loop_get_loop(loop), nullptr, 0) : nullptr;
    pw_core* core = context ? pw_context_connect(context, nullptr, 0) : nullptr;
    if (!core) {
        std::fprintf(stderr, "tonara-audio-server: the links muting taps took cannot be made again: no PipeWire server\n");
        if (context)
            pw_context_destroy(context);
        if (loop)
            pw_main_loop_destroy(loop);
        return 1;
    }
    std::vector<pw_proxy*> made;
    for (const auto& link : taken) {
        if (pw_proxy* proxy = makeLink(core, link[0], link[1], link[2], std::to_string(link[3]), true))
            made.push_back(proxy);
    }
    // Done once the server has answered everything asked, or after two seconds; a link whose stream has gone meanwhile is no loss.
    struct Wait {
        pw_main_loop* loop;
        int seq;
    } wait {loop, pw_core_sync(core, PW_ID_CORE, 0)};
    spa_hook listener {};
    static const pw_core_events events = [] {
        pw_core_events events {};
        events.version = PW_VERSION_CORE_EVENTS;
        events.done = [](void* data, uint32_t id, int seq) {
            auto* wait = static_cast<Wait*>(data);
            if (id == PW_ID_CORE && seq == wait->seq)
                pw_main_loop_quit(wait->loop);
        };
        events.error = [](void* data, uint32_t id, int, int res, const char*) {
            if (id == PW_ID_CORE && res == -EPIPE)
                pw_main_loop_quit(static_cast<Wait*>(data)->loop);
        };
        return events;
    }();
    pw_core_add_listener(core, &listener, &events, &wait);
    spa_source* timeout = pw_loop_add_timer(pw_main_loop_get_loop(loop), [](void* data, uint64_t) { pw_main_loop_quit(static_cast<pw_main_loop*>(data)); }, loop);
    timespec twoSeconds {2, 0};
    pw_loop_update_timer(pw_main_loop_get_loop(loop), timeout, &twoSeconds, nullptr, false);
    pw_main_loop_run(loop);
    spa_hook_remove(&listener);
    for (pw_proxy* proxy : made)
        pw_proxy_destroy(proxy);
    pw_core_disconnect(core);
    pw_context_destroy(context);
    pw_main_loop_destroy(loop);
    return 0;
}

} // namespace platform::coreaudio
