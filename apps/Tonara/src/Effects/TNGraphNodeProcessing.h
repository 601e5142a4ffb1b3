// Whether a shipped effect's graph node changes the sound, which an effect's processing state and its badge rest on.
#pragma once

// A bypassed node never does. Otherwise, by kind: the 10-band equaliser
// when a band has gain or its preamp is off the neutral middle of its range
// (by more than 0.0001 of the range); the volume node when its overdrive is
// not exactly 1; the headphone EQ when a band shapes the sound; balance and
// pan when not centred; every other node always.

#include "PXNode.h"
#include "WLNode.h"

// The preamp's place in its range, 0 … 1; 0.5 is neutral.
double TNEqualizerPreampPosition(double preampGainDB);
double TNEqualizerPreampGainDB(double position);

bool TNGraphNodeIsProcessing(const WLNode& graphNode);
// A node whose graph node changes the sound, whether or not a graph here runs it.
bool TNNodeIsProcessing(const PXNode& node);
