// netreceiver: the entries receiver processes wrote, announced on this process's simulated network.
#include "NetReceiverWorld.h"

#include "platform/Network/TXTRecord.h"

namespace netreceiver {

platform::network::SimulatedReceiver simulatedReceiver(const ReceiverEntry& entry)
{
    platform::network::SimulatedReceiver receiver;
    receiver.type = entry.type;
    receiver.name = entry.name;
    receiver.hostName = "localhost";
    receiver.port = entry.controlPort;
    receiver.addresses = {"127.0.0.1"};
    platform::network::TXTDictionary txt;
    for (const auto& [key, value] : entry.txt)
        txt.emplace(key, platform::network::TXTValue(value.begin(), value.end()));
    receiver.txt = platform::network::dataFromTXTRecordDictionary(txt);
    return receiver;
}

std::vector<ReceiverEntry> announceEntries(const std::filesystem::path& folder)
{
    std::vector<ReceiverEntry> entries = readEntries(folder);
    for (const ReceiverEntry& entry : entries)
        platform::network::SimulatedNetwork::shared().announce(simulatedReceiver(entry));
    return entries;
}

} // namespace netreceiver
