// netreceiver: the entries receiver processes wrote, announced on this process's simulated network.
#pragma once

#include "NetReceiverEntry.h"

#include "platform/Network/SimulatedNetwork.h"

#include <filesystem>
#include <vector>

namespace netreceiver {

// The receiver of an entry as the simulated network holds it: on the
// loopback, at its control port, its TXT pairs as the record's bytes.
platform::network::SimulatedReceiver simulatedReceiver(const ReceiverEntry& entry);

// Announces every entry of `folder` on SimulatedNetwork::shared() (a
// receiver announced before is replaced) and answers what it announced.
std::vector<ReceiverEntry> announceEntries(const std::filesystem::path& folder);

} // namespace netreceiver
