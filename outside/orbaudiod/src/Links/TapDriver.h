// TapDriver: the daemon's run of a registered tap: an IO context asked for, its shared area, IO cycles, stop.
#pragma once

#include "Wire.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Mach/MachTypes.h"

#include <optional>

namespace orbaudiod {

class Links;

// The stand-in has no mixer feeding taps, so a client asks for a run through
// the control command {"command": "driveTap", "uid": tap UID, "context": the
// tap IO context configuration to send, "cycles": n, "gain": g, "latency":
// frames, "firstSequence": s}. The daemon then sends 5000 with the context
// configuration to the tap's port, reads 5100, hands the context an area of
// its own making (5200), and runs n cycles: each writes the input block (a
// fixed test signal) and its sample time, signals the context on the signal
// port with the sequence number (from s, 1 by default, up to 2^31 - 2 and
// then 1 again), waits until the output block carries the cycle's sample
// time and checks that it holds the input delayed by `latency` frames times
// `gain`. Then 5201, and the context's rights are given up, which
// invalidates it. The answer: {"cycles", "matched", "firstMismatch" (-1 when
// none), "lastSequence"}, or an "error". Serving thread; it waits for the
// client, with a time-out at every step.
class TapDriver {
public:
    // Nothing for any other command.
    static std::optional<Answer> control(const platform::foundation::Dictionary& command, Links& links);
};

} // namespace orbaudiod
