// TNSimulatedApplications: the audio system's simulated processes as running applications of the workspace.
#pragma once

// On this system the workspace lists the user's real processes, none with a
// bundle; the simulated audio world's processes carry the bundle identifiers
// the application's sources are made for. Followed from the audio system's
// process list, once per process, for its life. Main thread.

void TNFollowSimulatedApplications();
