// HDXSource+TNAudioMerge: bringing a daemon meter's existing source up to date with a newly built one.
#pragma once

#include "HDXSource.h"

// Copies into `source` what differs in `newer`: the channel mappings (when
// the maps differ), the device reference (when it or its on-demand flag
// differs), the process references (when their custom hashes differ as
// sets: order and repeats do not count), the muting mode, and the volume
// (when it is off by more than 0.001). The uid and the exclusive flag stay.
// True when anything was copied.
bool merge(HDXSource& source, const HDXSource& newer);
