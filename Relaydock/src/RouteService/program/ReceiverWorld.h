// ReceiverWorld: the simulated world's receiver processes as the route service's picker meets them.
#pragma once

#include <functional>
#include <memory>

namespace platform::routing {
class OutputContext;
}

// The system's context the service routes through, when there is one.
using RoutedContext = std::function<std::shared_ptr<platform::routing::OutputContext>()>;

// When $TONARA_RECEIVER_WORLD names the folder receiver processes write their
// entries into, the entries are announced on this process's simulated
// network, and a press on a receiver's row says hello to the receiver itself
// (at most 3 s to connect and 3 s for the answer): an acceptance connects and
// routes the process's audio to the receiver, a password request shows the
// agent's prompt, a refusal (or no answer) the agent's alert. When an
// accepted receiver goes, the system stops routing to it: its output device
// leaves the context `routedContext` answered at the press. Once, before the
// picker is used.
//
// The world's user answers the prompt 2 s after it shows: with
// $TONARA_RECEIVER_WORLD_PASSWORD when set, else by cancelling it. The
// receiver itself judges the password, with a new hello.
void joinReceiverWorld(RoutedContext routedContext);
