// netreceiver: the entries receiver processes wrote, announced on this process's simulated network.
#pragma once

#include "NetReceiverEntry.h"

#include "platform/Network/SimulatedNetwork.h"
#include "platform/Routing/OutputContext.h"

#include <filesystem>
#include <vector>

namespace netreceiver {

// The receiver of an entry as the simulated network holds it: on the
// loopback, at its control port, its TXT pairs as the record's bytes.
platform::network::SimulatedReceiver simulatedReceiver(const ReceiverEntry& entry);

// The receiver as the routing sees it once chosen, an output device: its
// name; its ID, the TXT record's "deviceid" (else its name), which is also
// the MAC it identifies with and the unique ID of the media output that
// streams to it; its TXT record as AirPlay properties; its TXT "model".
platform::routing::OutputDeviceDescription outputDeviceDescription(const ReceiverEntry& entry);

// Announces every entry of `folder` on SimulatedNetwork::shared() (a
// receiver announced before is replaced) and answers what it announced.
std::vector<ReceiverEntry> announceEntries(const std::filesystem::path& folder);

} // namespace netreceiver
