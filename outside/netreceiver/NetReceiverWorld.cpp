// netreceiver: the entries receiver processes wrote, announced on this process's simulated network.
#include "NetReceiverWorld.h"

#include "platform/Network/TXTRecord.h"

namespace netreceiver {

namespace {

// Both the announcement and the output device's properties are built from these bytes, so the two
// views of a receiver agree.
std::vector<uint8_t> txtRecord(const ReceiverEntry& entry)
{
    platform::network::TXTDictionary txt;
    for (const auto& [key, value] : entry.txt)
        txt.emplace(key, platform::network::TXTValue(value.begin(), value.end()));
    return platform::network::dataFromTXTRecordDictionary(txt).value();
}

} // namespace

platform::network::SimulatedReceiver simulatedReceiver(const ReceiverEntry& entry)
{
    platform::network::SimulatedReceiver receiver;
    receiver.type = entry.type;
    receiver.name = entry.name;
    receiver.hostName = "localhost";
    // Only the control port is announced; a sender learns the audio port from the Accepted reply
    // to its hello.
    receiver.port = entry.controlPort;
    receiver.addresses = {"127.0.0.1"};
    receiver.txt = txtRecord(entry);
    return receiver;
}

platform::routing::OutputDeviceDescription outputDeviceDescription(const ReceiverEntry& entry)
{
    platform::routing::OutputDeviceDescription description;
    description.name = entry.name;
    auto deviceID = entry.txt.find("deviceid");
    // An empty "deviceid" counts as a missing one: an entry named Kitchen without a usable value
    // gets the ID "Kitchen". ReceiverRoute::open connects with this same ID, so a change here also
    // changes the name its output is registered under.
    description.ID = deviceID != entry.txt.end() && !deviceID->second.empty() ? deviceID->second : entry.name;
    description.identifyingMACAddress = description.ID;
    description.airPlayProperties = platform::routing::airPlayPropertiesWithTXTRecord(txtRecord(entry));
    if (auto model = entry.txt.find("model"); model != entry.txt.end())
        description.modelID = model->second;
    return description;
}

std::vector<ReceiverEntry> announceEntries(const std::filesystem::path& folder)
{
    // The entries are read anew on each call, and the list returned is exactly the one announced.
    std::vector<ReceiverEntry> entries = readEntries(folder);
    for (const ReceiverEntry& entry : entries)
        platform::network::SimulatedNetwork::shared().announce(simulatedReceiver(entry));
    return entries;
}

} // namespace netreceiver
