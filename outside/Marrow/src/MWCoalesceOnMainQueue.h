// MWCoalesceOnMainQueue: one run on the main queue for a burst of requests under one key.
#pragma once

// The first request under a key schedules a run on the main queue `interval`
// later; requests under that key until the run starts join it, and the run
// performs the latest action given. A request after the run starts begins a
// new burst. Any thread.
//
//     MWCoalesceOnMainQueue("volumePop", [] { playPop(); }, 100ms);

#include <string>

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Work.h"

void MWCoalesceOnMainQueue(const std::string& key, platform::dispatch::Work action, platform::dispatch::Duration interval);
