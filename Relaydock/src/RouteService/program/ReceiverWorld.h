// ReceiverWorld: the simulated world's receiver processes as the route service's picker meets them.
#pragma once

// When $TONARA_RECEIVER_WORLD names the folder receiver processes write their
// entries into, the entries are announced on this process's simulated
// network, and a press on a receiver's row asks the receiver itself over its
// control connection (at most 1 s to connect and 1 s for the answer): an
// acceptance connects, a password request shows the agent's prompt, a
// refusal (or no answer) the agent's alert. Once, before the picker is used.
void joinReceiverWorld();
