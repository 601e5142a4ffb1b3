// HdxtoolMeter: `hdxtool meter`, live level bars of what a simulated device or application plays.
#pragma once

#include "HdxtoolCommandLine.h"

// The meter of `command`'s device or application, for its seconds (else until
// interrupted). Returns the exit status.
int hdxtoolMeter(const HdxtoolCommand& command);
