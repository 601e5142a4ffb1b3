// VLAUDescriptor+TNAudioTap: how the tap engine's graphs treat a unit, by its uid (and vendor) in TNAudioUnitPolicy's lists.
#pragma once

#include "VLAUDescriptor.h"

// Any thread; the lists are read at every call.
bool isDummyGraphOnly(const VLAUDescriptor& descriptor);
bool keepDummyGraphAlive(const VLAUDescriptor& descriptor);
bool forcedGeneric(const VLAUDescriptor& descriptor);
// The uid is listed, or else the vendor: a vendor's every unit is parameter-only.
bool parameterOnly(const VLAUDescriptor& descriptor);
