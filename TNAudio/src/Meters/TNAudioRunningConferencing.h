// TNAudioRunningConferencing: the running applications as the device library's snapshot announces them, and the conferencing ones among them.
#pragma once

#include "NSRunningApplication+HDX.h"

#include "platform/Combine/Publisher.h"

#include <sys/types.h>
#include <vector>

// The snapshot now, then after every refresh that changed it, on the main queue.
platform::combine::Publisher<HDXRunningApplications> TNAudioRunningApplicationsSnapshotPublisher();
// The pids of the running applications whose bundle identifier is one of the
// conferencing ones, in the snapshot's order; a list equal to the one before
// is not sent again.
platform::combine::Publisher<std::vector<pid_t>> TNAudioRunningConferencingProcessIDs();
