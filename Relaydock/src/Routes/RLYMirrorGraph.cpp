// RLYMirrorGraph: FNV-1a of the UID and the concatenations of the graph and node names.
#include "RLYMirrorGraph.h"

#include <cstdio>
#include <unistd.h>

#include "HDXDevice.h"

namespace {

// Builds identifier texts from a hash of the device UID and process ids, with no state and no
// lookup beyond the device's UID and getpid. The overloads that take a device fetch both and pass
// them to the overloads that take a UID, where the graph, receiver node and address formats are
// written once. Equal inputs give equal texts in whichever process they are formed, so the
// literals and the order of the parts must stay as they are for separately formed names to agree.
int32_t callingProcess()
{
    return static_cast<int32_t>(::getpid());
}

std::string uidOf(const HDXDevice& device)
{
    // A device without a UID hashes as the empty text, so all such devices share one hash.
    return device.deviceUID().value_or("");
}

} // namespace

std::string RLYDeviceHash(std::string_view deviceUID)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    // Bytes are taken unsigned, so one above 0x7f is not sign-extended into the upper bits. The
    // multiplication wraps modulo 2^64, as FNV-1a requires; "a" gives af63dc4c8601ec8c.
    for (unsigned char byte : deviceUID) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    // Sixteen digits and the terminating zero; %016llx keeps leading zeros, so the length is
    // fixed.
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string RLYMirrorGraph::graphUID(std::string_view deviceUID, bool activity, int32_t processID)
{
    return std::string("WLGraph:RLYMirror") + (activity ? "Activity" : "") + "::" + std::to_string(processID) + "::"
        + RLYDeviceHash(deviceUID);
}

std::string RLYMirrorGraph::activityGraphUID(std::string_view deviceUID, int32_t audiodProcessID, int32_t processID)
{
    // The calling process comes before audiod's: 501 and 88 give "...Activity::501::88::" and the
    // hash. graphUID with `activity` set carries one process id only, so the two texts differ.
    return "WLGraph:RLYMirrorActivity::" + std::to_string(processID) + "::" + std::to_string(audiodProcessID) + "::"
        + RLYDeviceHash(deviceUID);
}

std::string RLYMirrorGraph::receiverNodeUID(std::string_view deviceUID, bool activity, int32_t appProcessID)
{
    // The hash follows the node name with no separator, and the process id comes last, unlike in
    // the graph UIDs.
    return std::string("WLNode:RLYMirrorReceiver") + (activity ? "Activity" : "") + RLYDeviceHash(deviceUID) + "::"
        + std::to_string(appProcessID);
}

std::string RLYMirrorGraph::receiverAddress(std::string_view deviceUID, bool activity, int32_t processID)
{
    // One process id serves both halves, so the address names a graph and a receiver node of the
    // same process.
    return "graph://" + graphUID(deviceUID, activity, processID) + "/" + receiverNodeUID(deviceUID, activity, processID);
}

std::string RLYMirrorGraph::activityReceiverAddress(std::string_view deviceUID, int32_t audiodProcessID, int32_t processID)
{
    return "graph://" + activityGraphUID(deviceUID, audiodProcessID, processID) + "/" + receiverNodeUID(deviceUID, true, processID);
}

std::string RLYMirrorGraph::graphUID(const HDXDevice& device, bool activity)
{
    return graphUID(uidOf(device), activity, callingProcess());
}

std::string RLYMirrorGraph::activityGraphUID(const HDXDevice& device, int32_t audiodProcessID)
{
    return activityGraphUID(uidOf(device), audiodProcessID, callingProcess());
}

std::string RLYMirrorGraph::receiverNodeUID(const HDXDevice& device, bool activity, int32_t appProcessID)
{
    return receiverNodeUID(uidOf(device), activity, appProcessID);
}

std::string RLYMirrorGraph::sinkNodeUID(const HDXDevice& device)
{
    return "WLNode:RLYMirrorSink" + RLYDeviceHash(uidOf(device));
}

std::string RLYMirrorGraph::activitySourceNodeUID(const HDXDevice& device)
{
    return "WLNode:RLYMirrorActivitySource" + RLYDeviceHash(uidOf(device));
}

std::string RLYMirrorGraph::activityMeterNodeUID(const HDXDevice& device)
{
    return "WLNode:RLYMirrorActivityMeter" + RLYDeviceHash(uidOf(device));
}

std::string RLYMirrorGraph::receiverAddress(const HDXDevice& device, bool activity)
{
    return receiverAddress(uidOf(device), activity, callingProcess());
}

std::string RLYMirrorGraph::activityReceiverAddress(const HDXDevice& device, int32_t audiodProcessID)
{
    return activityReceiverAddress(uidOf(device), audiodProcessID, callingProcess());
}
