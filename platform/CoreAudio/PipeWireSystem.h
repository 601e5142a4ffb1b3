// PipeWireSystem: the machine's PipeWire graph kept in step with a HAL world, both ways.
//
// The audio-system server runs one of these when it serves the machine's own
// audio (TONARA_AUDIO_SYSTEM=pipewire), so every process reaches PipeWire
// through the server's one client, over the same wire, listeners and IO paths
// as the simulated world. The world starts empty and this keeps it:
//
// - devices from nodes of class Audio/Sink, Audio/Source (and .../Virtual) and
//   Audio/Duplex: UID `node.name`, name `node.description`, manufacturer and
//   model from the owning device's vendor and product names, transport from
//   its API and bus (bluez5: Bluetooth, usb: USB, other hardware: built-in, no
//   device: virtual), one stream per side with the channels of
//   `audio.position` (else `audio.channels`), the graph's rate and allowed
//   rates and its quantum as the buffer size (the "settings" metadata), and
//   each side's latency from the node's ProcessLatency parameter (its share
//   of the quantum, its frames and its time at the device's rate; none: 0);
// - volume per channel and for the main element (the loudest channel) and
//   mute from the node's Props, shown with the desktop mixers' cubic mapping:
//   the HAL's scalar is the cube root of the node's linear volume. A main
//   volume written here scales every channel, keeping their balance;
// - the default output, input and system output from the "default" metadata
//   (`default.audio.sink`, `default.audio.source`; the system output follows
//   the output), set through `default.configured.audio.*`;
// - one process object per pid among the client stream nodes
//   (Stream/Output/Audio, Stream/Input/Audio), the pid the server took from
//   the client's socket (`pipewire.sec.pid`; else `application.process.id`),
//   the stream's properties read over its client's: its bundle identifier is
//   the `application.id`, else the Flatpak app id
//   (`pipewire.access.portal.app_id`), else the Snap name (`snap.name`), else
//   "process." and the executable's name (`application.process.binary`); its
//   devices are those its streams are linked to (and those a muting tap holds
//   them off), and it runs output or input while one of its streams of that
//   direction is running;
// - the devices' IO procedures run on the graph's cycles (PipeWireIO.h); a
//   buffer size or rate a client sets is asked of the graph through the
//   "settings" metadata (`clock.force-quantum`, `clock.force-rate`), and a
//   change of the graph's quantum or rate updates the devices in place, so
//   the procedures of a running device keep running;
// - process taps (ProcessTap.h) on the client streams: each tap of the world
//   has a node of ours (PipeWireTapNode.h), to which we link the output
//   ports of the streams it selects: its processes' (or all but those), on
//   its device (any device, for a mixdown), and those that start later. A
//   tap that mutes also takes each such stream off its device by destroying
//   the stream's links to it, and holds that through the links: any link
//   the session manager makes for the stream again (a move, a new default)
//   is destroyed as it comes. No metadata is written, so nothing the session
//   manager remembers for the application changes. Destroying the tap (or
//   its client's session ending, or the server ending) makes the links taken
//   again, lingering, where they were; a server that ends any other way
//   leaves that to its guard (guardLinks);
// - an aggregate of output devices of the graph (one output device and
//   process taps, as the daemon stand-in makes them, or several), with input
//   devices of any number of channels, runs on its outputs' nodes, its inputs
//   what nodes of ours on its input devices (each on its own driver) and its
//   taps' nodes heard; one of input devices alone runs on its main input's
//   node, reading the others the same way; what it corrects of their drift
//   is its property kAudioAggregateDevicePropertyDriftCorrection. One that
//   holds a device of the simulated world (a driver's device added to the
//   world) keeps the simulated clock, which the graph cannot drive nor follow:
//   its simulated devices play as they do there, its devices of the graph
//   carry nothing of it, and one line on standard error says so, once;
// - every change in the graph reaches the HAL, which tells its listeners as
//   the simulated world does; a volume, mute or default written to the HAL by
//   a client goes to the graph.
//
// Everything graph-side happens on PipeWire's own thread loop; no HAL caller
// waits on the graph. Without a server, the reason (the socket tried and how
// to start one) goes to standard error once and the world stays empty; the
// loop tries again every `retry` and fills the world when the server is back.
// A server that goes away empties the world the same way.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform::coreaudio {

class HAL;

class PipeWireSystem {
public:
    struct Options {
        // How often a missing or lost server is tried again.
        std::chrono::milliseconds retry {500};
        // How long start() waits for the first picture of the graph.
        std::chrono::milliseconds firstSync {3000};
        // The program (a tonara-audio-server) run as the guard of the links
        // muting taps take (guardLinks); empty: none, and a process that ends
        // without giving them back leaves those streams off their devices.
        std::string guard;
    };

    // Starts the client on its own thread loop, keeping `hal` (an empty world)
    // in step; returns once the graph is mirrored, the server is found
    // missing, or `firstSync` has passed.
    static std::unique_ptr<PipeWireSystem> start(std::shared_ptr<HAL> hal, Options options);
    static std::unique_ptr<PipeWireSystem> start(std::shared_ptr<HAL> hal) { return start(std::move(hal), Options {}); }
    ~PipeWireSystem();
    PipeWireSystem(const PipeWireSystem&) = delete;
    PipeWireSystem& operator=(const PipeWireSystem&) = delete;

    bool connected() const;
    // Waits, at most `deadline`, until the server has answered everything
    // asked of it before the call and the world shows it; false when it did
    // not (no server, or the deadline passed).
    bool roundTrip(std::chrono::milliseconds deadline);
    // For each tap of a running aggregate on the graph, the drift correction
    // its reading applies, or none where it needs none (PipeWireIO.h).
    std::vector<std::optional<double>> tapCorrections(AudioObjectID aggregate) const;

    // The cubic mapping between the node's linear volume and the HAL's scalar.
    static Float32 scalarForVolume(float linear);
    static float volumeForScalar(Float32 scalar);
    // The frames of a node's process latency (`quantum` share of the graph's
    // quantum, plus `frames`, plus `nanoseconds` at `rate`), rounded.
    static UInt32 latencyFrames(float quantumShare, uint32_t frames, uint64_t nanoseconds, uint32_t quantum, Float64 rate);
    // The bundle identifier a stream's properties give (see above); empty when none can be made.
    static std::string bundleIdentifier(const std::map<std::string, std::string, std::less<>>& properties);
    // The transport type of a device node whose device has this API and bus
    // (both empty: a node without a device, which is virtual).
    static UInt32 transportType(std::string_view api, std::string_view bus);
    // The channel labels of an `audio.position` value ("[ FL FR ]", "FL,FR").
    static std::vector<AudioChannelLabel> channelLabels(std::string_view positions);
    // The same value's position names, as they stand ("FL", "AUX3").
    static std::vector<std::string> channelPositions(std::string_view positions);
    // The socket the client reaches: $PIPEWIRE_REMOTE (else "pipewire-0") in
    // $PIPEWIRE_RUNTIME_DIR, else $XDG_RUNTIME_DIR.
    static std::string socketPath();
    // Why the graph can't be reached, in the words said on standard error
    // (the socket tried, how to start a server); nothing when a server
    // answers on the socket. For a process whose server's standard error
    // nobody reads, to say it itself.
    static std::optional<std::string> missingServer();
    static std::string missingServerMessage(const std::string& reason);

    // The guard's run, in a process of its own that the server starts with
    // the reading end of a pipe: lines "+ <output node> <output port> <input
    // node> <input port>" for a link a muting tap took from a stream, "- ..."
    // for one given back or gone. When the pipe ends (the server ended in any
    // way, SIGKILL too) it makes again every link still taken, to outlive it,
    // and returns the process's exit status.
    static int guardLinks(int fd);
    // The guard's reading: applies the whole lines at the front of `pending`
    // to `taken` (output node, output port, input node, input port), and
    // keeps the part line after them; a line of another shape is skipped.
    static void takeGuardLines(std::string& pending, std::set<std::array<uint32_t, 4>>& taken);

    // Where a process that taps keeps the links it took from a stream, so
    // that no death of its (nor of its guard) can lose them: an entry of the
    // "default" metadata on the stream's node, key kTakenKey and the owner's
    // pid, value "<owner pid> <output port> <input node> <input port> ...".
    // Whoever finds the entry of an owner no longer on the graph, the stream
    // on no device, links it back and clears the entry.
    static constexpr std::string_view kTakenKey = "tonara.links-taken.";
    static std::string takenRecord(SInt32 owner, const std::vector<std::array<uint32_t, 3>>& links);
    // The record read back; nullopt where the text is of another shape.
    struct TakenRecord {
        SInt32 owner = 0;
        std::vector<std::array<uint32_t, 3>> links;
    };
    static std::optional<TakenRecord> readTakenRecord(std::string_view text);

    struct Graph;

private:
    explicit PipeWireSystem(std::unique_ptr<Graph> graph);
    std::unique_ptr<Graph> m_graph;
};

} // namespace platform::coreaudio
