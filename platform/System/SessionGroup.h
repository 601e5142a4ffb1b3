#pragma once

namespace platform::system {

// Where the kernel schedules each session as a group of its own (autogroup), a
// process that leads a session of its own competes with every other session at
// the weight of a whole one, whatever its own nice value: a server a lowered
// run started (tests at nice 19 beside ones measuring audio on the real clock)
// would take as much of a core as everything else together. This gives the
// session's group the nice value the process runs at.
//
// Does nothing unless this process leads its session and runs below normal
// priority, or where the kernel has no such groups.
void lowerSessionGroupToNiceValue();

} // namespace platform::system
